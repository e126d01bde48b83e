#include "model/TransferFilter.h"

#include "model/TransferItem.h"

namespace fernwake {

QString TransferFilter::rawValue() const
{
    switch (m_value) {
    case all:
        return QStringLiteral("All");
    case downloading:
        return QStringLiteral("Downloading");
    case seeding:
        return QStringLiteral("Seeding");
    case completed:
        return QStringLiteral("Completed");
    case paused:
        return QStringLiteral("Paused");
    case streamReady:
        return QStringLiteral("Stream-Ready");
    }
    return QStringLiteral("All");
}

bool TransferFilter::admits(const TransferItem& transfer) const
{
    switch (m_value) {
    case all:
        return true;
    case downloading:
        return transfer.phase.isActivelyDownloading();
    case seeding:
        return transfer.phase == TransferPhase::seeding;
    case completed:
        return transfer.isFinished();
    case paused:
        return transfer.phase == TransferPhase::paused;
    case streamReady:
        return transfer.canWatchInGlowreel();
    }
    return true;
}

const QList<TransferFilter>& TransferFilter::allCases()
{
    static const QList<TransferFilter> cases{all, downloading, seeding, completed, paused, streamReady};
    return cases;
}

std::optional<TransferFilter> TransferFilter::fromRawValue(const QString& text)
{
    for (const TransferFilter filter : allCases()) {
        if (filter.rawValue() == text)
            return filter;
    }
    return std::nullopt;
}

} // namespace fernwake
