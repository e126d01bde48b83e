/*
 * Derives what the companion screen shows from the optional player URL and the list of transfers.
 * The header functions take the mere presence of the URL as the test for an installed player,
 * while the transfer functions filter the list and format counts and percentages. Apart from the
 * fixed feature cards nothing is kept between calls, so a caller has to ask again when an input
 * changes.
 */
#include "screens/companion/CompanionRules.h"

#include <algorithm>
#include <cmath>

namespace fernwake {

CompanionHeaderAction companionHeaderAction(const std::optional<QUrl>& installedGlowreelURL, const QUrl& downloadURL)
{
    if (installedGlowreelURL) {
        return {CompanionHeaderAction::Kind::openPlayer, QStringLiteral("Open"), QStringLiteral("play.fill"),
            QStringLiteral("Launch Glowreel")};
    }
    // Only the host goes into the help text; the rest of the download URL is left out.
    return {CompanionHeaderAction::Kind::getFree, QStringLiteral("Get Free"), QStringLiteral("arrow.down.circle.fill"),
        QStringLiteral("Download Glowreel free from ") + downloadURL.host()};
}

QString companionHeaderStatus(const std::optional<QUrl>& installedGlowreelURL)
{
    return installedGlowreelURL ? QStringLiteral("Linked") : QStringLiteral("Free");
}

bool companionHeaderStatusIsLive(const std::optional<QUrl>& installedGlowreelURL)
{
    return installedGlowreelURL.has_value();
}

QList<TransferItem> streamableTransfers(const QList<TransferItem>& transfers)
{
    QList<TransferItem> playable;
    std::copy_if(transfers.cbegin(), transfers.cend(), std::back_inserter(playable),
        [](const TransferItem& transfer) { return transfer.canWatchInGlowreel(); });
    return playable;
}

QString playableTransfersHeading(qsizetype count)
{
    return QStringLiteral("PLAYABLE TRANSFERS (%1)").arg(count);
}

int companionProgressPercent(const TransferItem& transfer)
{
    const double progress = transfer.progress();
    // Has to come before the clamp: std::clamp passes NaN through, and converting NaN to int is
    // undefined. An infinite progress also reads 0, not 100.
    if (!std::isfinite(progress))
        return 0;
    // Clamping first keeps the result within 0 to 100: a progress of 1.2 gives 100 and -0.1 gives
    // 0.
    return static_cast<int>(std::clamp(progress, 0.0, 1.0) * 100.0);
}

QString companionRowDetail(const TransferItem& transfer)
{
    // Both values go into one arg() call, which fills the two placeholders in a single pass. The
    // percent sign after %1 is followed by a space, so it stays as text.
    return QStringLiteral("%1% · %2 episode(s)")
        .arg(QString::number(companionProgressPercent(transfer)), QString::number(transfer.playableFiles().size()));
}

const QList<CompanionFeature>& companionFeatures()
{
    static const QList<CompanionFeature> features{
        {QStringLiteral("bolt.horizontal.fill"), QStringLiteral("Watch at 3%"),
            QStringLiteral("Play MKV & MP4 while downloading.")},
        {QStringLiteral("captions.bubble.fill"), QStringLiteral("Home-Language Audio"),
            QStringLiteral("Auto-selects your language & subtitles.")},
        {QStringLiteral("forward.end.fill"), QStringLiteral("+85s OP Skip"), QStringLiteral("17 MB 4K HDR player.")},
    };
    return features;
}

} // namespace fernwake
