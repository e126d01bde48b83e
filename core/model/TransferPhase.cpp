/*
 * Turns a phase into its display text and back. fromRawValue walks allCases() and compares each
 * rawValue() exactly, so "Error" gives failed while "error" gives nullopt. A new phase needs both
 * a switch case and an entry in allCases(), or its text is not found again.
 */
#include "model/TransferPhase.h"

namespace fernwake {

QString TransferPhase::rawValue() const
{
    switch (m_value) {
    case initializing:
        return QStringLiteral("Connecting");
    case downloading:
        return QStringLiteral("Downloading");
    case seeding:
        return QStringLiteral("Seeding");
    case paused:
        return QStringLiteral("Paused");
    case completed:
        return QStringLiteral("Completed");
    case failed:
        return QStringLiteral("Error");
    }
    return QStringLiteral("Connecting");
}

const QList<TransferPhase>& TransferPhase::allCases()
{
    static const QList<TransferPhase> cases{initializing, downloading, seeding, paused, completed, failed};
    return cases;
}

std::optional<TransferPhase> TransferPhase::fromRawValue(const QString& text)
{
    for (const TransferPhase phase : allCases()) {
        if (phase.rawValue() == text)
            return phase;
    }
    return std::nullopt;
}

} // namespace fernwake
