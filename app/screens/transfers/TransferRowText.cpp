/*
 * Turns one transfer or file record into the strings, symbol names, enum values and small structs
 * that a row, its context menu and the inspector show. The functions keep no state between calls,
 * so their order does not matter, but a result describes the record only as it was at the call and
 * must be fetched again after a change. Shared rules sit in small helpers: transferRatio feeds
 * both the status line and the ratio tile, offersResume decides symbol, help and menu title
 * together, and filePercent supplies the number in the file detail text.
 */
#include "screens/transfers/TransferRowText.h"

#include "model/ByteFormatters.h"

#include <algorithm>

namespace fernwake::TransferRowText {

using ByteFormatters::formatBytes;
using ByteFormatters::formatSpeed;

double transferRatio(const TransferItem& item)
{
    // Taking the larger value keeps the ratio steady while a download runs: 500 bytes uploaded
    // with 200 of 1000 downloaded gives 0.50, not 2.50.
    const qint64 base = std::max(item.downloadedBytes, item.totalBytes);
    // Both counts can be zero, and the division below must not run then.
    if (base < 1)
        return 0.0;
    return static_cast<double>(item.uploadedBytes) / static_cast<double>(base);
}

QString statusLineText(const TransferItem& item)
{
    const QString separator = QStringLiteral(" · ");
    // progress() is scaled by 100 here, so 0.425 prints as "42.5%". asprintf ignores the user's
    // locale, so the decimal mark stays a point.
    return item.phase.displayText() + separator + QString::asprintf("%.1f%%", item.progress() * 100.0) + separator
        + formatBytes(item.downloadedBytes) + QStringLiteral(" / ") + formatBytes(item.totalBytes) + separator
        + QString::asprintf("Ratio %.2f", transferRatio(item));
}

QString iconSymbol(const TransferItem& item)
{
    return item.canWatchInGlowreel() ? QStringLiteral("film") : QStringLiteral("shippingbox");
}

TitleBlock titleBlock(const TransferItem& item, bool showRawFilenames)
{
    TitleBlock block;
    if (showRawFilenames) {
        // Returning early leaves the alternate title and badges empty in raw mode.
        block.isRaw = true;
        block.title = item.rawName;
        return block;
    }
    block.title = item.parsedRelease.displayTitle;
    if (item.parsedRelease.alternateTitle)
        block.alternate = QStringLiteral("(") + *item.parsedRelease.alternateTitle + QStringLiteral(")");
    block.badges = item.parsedRelease.summaryBadges();
    return block;
}

bool showsWatchPill(const TransferItem& item)
{
    return item.canWatchInGlowreel();
}

QString watchPillHelp(const TransferItem& item)
{
    return item.isFinished() ? QStringLiteral("Play in Glowreel")
                             : QStringLiteral("Watch live in Glowreel while downloading");
}

bool offersResume(const TransferItem& item)
{
    return item.phase == TransferPhase::paused || item.phase == TransferPhase::completed;
}

QString pauseResumeSymbol(const TransferItem& item)
{
    return offersResume(item) ? QStringLiteral("play.fill") : QStringLiteral("pause.fill");
}

QString pauseResumeHelp(const TransferItem& item)
{
    return offersResume(item) ? QStringLiteral("Resume") : QStringLiteral("Pause");
}

bool progressIsPaused(const TransferItem& item)
{
    return item.phase == TransferPhase::paused;
}

DotColor statusDotColor(const TransferItem& item)
{
    switch (item.phase.value()) {
    case TransferPhase::paused:
        return DotColor::muted;
    case TransferPhase::failed:
        return DotColor::error;
    // Any phase not named above, a newly added one included, falls to mint without a compiler
    // warning.
    default:
        return DotColor::mint;
    }
}

StatusRight statusRight(const TransferItem& item)
{
    StatusRight right;
    switch (item.phase.value()) {
    case TransferPhase::downloading:
        right.kind = StatusRight::Kind::downloading;
        // The trailing dot belongs to the ETA string, so an unknown ETA leaves no stray separator
        // before the speeds.
        if (item.etaText)
            right.eta = QStringLiteral("ETA ") + *item.etaText + QStringLiteral(" ·");
        right.text = QStringLiteral("↓ ") + formatSpeed(item.downloadSpeedBps) + QStringLiteral("  ↑ ")
            + formatSpeed(item.uploadSpeedBps);
        break;
    case TransferPhase::seeding:
        right.kind = StatusRight::Kind::seeding;
        right.text = QString::number(item.livePeers) + QStringLiteral(" peers · ↑ ") + formatSpeed(item.uploadSpeedBps);
        break;
    default:
        // An error message is looked at only outside downloading and seeding, whatever the phase
        // is. Without one, kind stays none and both strings stay empty.
        if (item.errorMessage) {
            right.kind = StatusRight::Kind::error;
            right.text = *item.errorMessage;
        }
        break;
    }
    return right;
}

QList<MenuEntry> contextMenuEntries(const TransferItem& item)
{
    QList<MenuEntry> entries;
    if (item.canWatchInGlowreel()) {
        entries.append({MenuAction::watch, QStringLiteral("Watch in Glowreel")});
        // Added together with the watch entry, so the menu never opens with a divider.
        entries.append({MenuAction::divider, QString()});
    }
    entries.append({MenuAction::pauseResume, offersResume(item) ? QStringLiteral("Resume") : QStringLiteral("Pause")});
    entries.append({MenuAction::inspect, QStringLiteral("Inspect Files & Episodes…")});
    entries.append({MenuAction::reveal, kRevealHelp});
    // Same condition as showsCopyMagnet; change both together so the menu and the inspector agree.
    if (!item.magnetURI().isEmpty())
        entries.append({MenuAction::copyMagnet, QStringLiteral("Copy Magnet Link")});
    entries.append({MenuAction::divider, QString()});
    entries.append({MenuAction::removeKeepFiles, QStringLiteral("Remove from List (Keep Files)")});
    // The only entry that sets isDestructive; the others keep the default false.
    entries.append({MenuAction::deleteWithFiles, QStringLiteral("Delete Transfer & Local Files…"), true});
    return entries;
}

QList<MetricTile> inspectorMetrics(const TransferItem& item)
{
    return {
        {QStringLiteral("STATUS"), item.phase.displayText(), item.phase.isActiveTransfer()},
        {QStringLiteral("SIZE"), formatBytes(item.totalBytes), false},
        {QStringLiteral("PEERS"),
            QString::number(item.livePeers) + QStringLiteral(" (") + QString::number(item.seeders)
                + QStringLiteral(" seed)"),
            false},
        {QStringLiteral("RATIO"), QString::asprintf("%.2f", transferRatio(item)), false},
    };
}

QString inspectorHashLine(const TransferItem& item)
{
    // An empty hash shows a placeholder instead of a bare label.
    return QStringLiteral("HASH: ") + (item.infoHash.isEmpty() ? QStringLiteral("Resolving…") : item.infoHash);
}

QString inspectorFolderLine(const TransferItem& item)
{
    return QStringLiteral("FOLDER: ") + item.outputFolder;
}

bool showsCopyMagnet(const TransferItem& item)
{
    return !item.magnetURI().isEmpty();
}

QString filesCaption(const TransferItem& item)
{
    return QStringLiteral("FILES (") + QString::number(item.files.size()) + QStringLiteral(")");
}

int filePercent(const TransferFileItem& file)
{
    // Besides avoiding division by zero, this keeps the clamp below valid, since its upper bound
    // must not be under 0.
    if (file.length < 1)
        return 0;
    // Whole numbers throughout: a floating-point quotient would show 29 of 100 bytes as 28 per cent.
    const qint64 done = std::clamp<qint64>(file.downloadedBytes, 0, file.length);
    // Widening before the multiplication keeps done * 100 from overflowing 64 bits on huge
    // lengths. The division truncates, so 999 of 1000 bytes gives 99, and 100 appears only when
    // the file is complete.
    return static_cast<int>(static_cast<__int128>(done) * 100 / file.length);
}

QString fileDetailText(const TransferFileItem& file)
{
    // The size shown is the file's full length, not the part already downloaded.
    return QString::number(filePercent(file)) + QStringLiteral("% · ") + formatBytes(file.length);
}

} // namespace fernwake::TransferRowText
