/*
 * Maps the three connectivity states to text and back, with fromRawValue comparing against
 * rawValue for each listed case so that both directions share the same strings.
 */
#include "engine/NetworkConnectivityStatus.h"

namespace fernwake {

QString NetworkConnectivityStatus::rawValue() const
{
    switch (m_value) {
    case online:
        return QStringLiteral("Online");
    case constrained:
        return QStringLiteral("Constrained");
    case offline:
        return QStringLiteral("Offline");
    }
    return QStringLiteral("Online");
}

const QList<NetworkConnectivityStatus>& NetworkConnectivityStatus::allCases()
{
    static const QList<NetworkConnectivityStatus> cases{online, constrained, offline};
    return cases;
}

std::optional<NetworkConnectivityStatus> NetworkConnectivityStatus::fromRawValue(const QString& text)
{
    for (const NetworkConnectivityStatus status : allCases()) {
        // The comparison is exact and case-sensitive: "Offline" matches, while "offline" ends in
        // nullopt.
        if (status.rawValue() == text)
            return status;
    }
    return std::nullopt;
}

} // namespace fernwake
