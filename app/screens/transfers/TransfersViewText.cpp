/*
 * Turns the engine status, VPN lock, memory telemetry and list counts into the words, icon names
 * and yes/no conditions that the transfers screen displays. The functions keep no state and depend
 * only on their arguments, so they can be called in any order. Some pairs must agree: the header
 * text with its live flag, and the overflow menu with the clear-completed condition.
 */
#include "screens/transfers/TransfersViewText.h"

#include <QDir>

#include <cmath>

namespace fernwake::TransfersViewText {

using Kind = VPNTunnelLockStatus::Kind;

QString headerRatioText(const VPNTunnelLockStatus& vpn, const GlobalSessionStats& stats, bool isEngineSleeping)
{
    // The freeze is tested first, so it wins even when the engine is offline as well.
    if (vpn.kind() == Kind::killSwitchFrozen)
        return QStringLiteral("Frozen");
    if (!stats.isDaemonOnline && !isEngineSleeping)
        return QStringLiteral("Starting");
    // With nothing fetched yet the ratio is 0.00 instead of a division by zero; 1500 bytes
    // uploaded over 1000 fetched gives "Ratio: 1.50".
    const double ratio = stats.totalFetchedBytes < 1
        ? 0.0
        : static_cast<double>(stats.totalUploadedBytes) / static_cast<double>(stats.totalFetchedBytes);
    return QStringLiteral("Ratio: ") + QString::asprintf("%.2f", ratio);
}

// True in exactly the cases where headerRatioText reaches its ratio, so "Frozen" and "Starting" go
// with a dot that is not live. Change both together.
bool headerIsLive(const VPNTunnelLockStatus& vpn, const GlobalSessionStats& stats, bool isEngineSleeping)
{
    return (stats.isDaemonOnline || isEngineSleeping) && vpn.kind() != Kind::killSwitchFrozen;
}

QString vpnPillLabel(const VPNTunnelLockStatus& vpn)
{
    switch (vpn.kind()) {
    case Kind::unlocked:
        return QStringLiteral("VPN");
    case Kind::lockedActive:
        return vpn.interfaceName();
    case Kind::killSwitchFrozen:
        return vpn.interfaceName() + QStringLiteral(" Off");
    }
    return QStringLiteral("VPN");
}

QString vpnPillIcon(const VPNTunnelLockStatus& vpn)
{
    switch (vpn.kind()) {
    case Kind::unlocked:
        return QStringLiteral("shield");
    case Kind::lockedActive:
        return QStringLiteral("lock.shield.fill");
    case Kind::killSwitchFrozen:
        return QStringLiteral("exclamationmark.shield.fill");
    }
    return QStringLiteral("shield");
}

bool vpnPillIsGreen(const VPNTunnelLockStatus& vpn)
{
    return vpn.kind() == Kind::lockedActive;
}

bool vpnPillIsWarning(const VPNTunnelLockStatus& vpn)
{
    return vpn.kind() == Kind::killSwitchFrozen;
}

long long residentTotalMB(const RuntimeMemoryTelemetry& telemetry)
{
    const double sum = telemetry.appResidentMB + telemetry.daemonResidentMB;
    // The finite test has to come before the conversion: NaN fails both range comparisons and
    // would reach the cast, which is undefined for it. For example, 40.6 + 21.9 = 62.5 gives 62,
    // while 5 + 6 = 11 gives 18.
    if (!std::isfinite(sum) || sum < 18.0)
        return 18;
    // Far beyond any real figure; keeps the conversion defined.
    if (sum > 1e15)
        return 1000000000000000LL;
    return static_cast<long long>(std::trunc(sum));
}

QString batteryPillLabel(bool isEngineSleeping, const RuntimeMemoryTelemetry& telemetry)
{
    if (isEngineSleeping)
        return QStringLiteral("0% Idle");
    return QString::number(residentTotalMB(telemetry)) + QStringLiteral(" MB");
}

QString batteryPillIcon(bool isEngineSleeping)
{
    return isEngineSleeping ? QStringLiteral("leaf.fill") : QStringLiteral("memorychip");
}

// Wider than the sleep test behind the label and icon: an awake engine on battery power gives a
// green pill that still shows the megabyte figure.
bool batteryPillIsGreen(bool isEngineSleeping, const RuntimeMemoryTelemetry& telemetry)
{
    return isEngineSleeping || telemetry.onBatteryPower || telemetry.isLowPowerMode;
}

QString folderButtonHelp(const QString& downloadFolder)
{
    return QStringLiteral("Open Downloads folder (") + downloadFolder + QStringLiteral(")");
}

QString addButtonSymbol(bool showInlineAddBar)
{
    return showInlineAddBar ? QStringLiteral("xmark") : QStringLiteral("plus");
}

QString openTorrentHelp()
{
    return QStringLiteral("Open .torrent file (Ctrl+O)");
}

QString addButtonHelp(bool showInlineAddBar)
{
    return showInlineAddBar ? QStringLiteral("Close") : QStringLiteral("Add magnet or .torrent URL (Ctrl+L)");
}

ListArea listArea(bool transfersEmpty, bool pendingEmpty, bool filteredEmpty)
{
    // Tested before the no-match case, because an empty list also has an empty filter result and
    // would otherwise be reported as a failed search.
    if (transfersEmpty && pendingEmpty)
        return ListArea::onboarding;
    // Pending links keep the rows area even when the filter hides all transfers.
    if (filteredEmpty && pendingEmpty)
        return ListArea::noMatch;
    return ListArea::rows;
}

QString sortMenuLabel(TransferSortOrder order)
{
    return order.rawValue();
}

QString sortMenuItemTitle(TransferSortOrder order)
{
    return QStringLiteral("Sort by ") + order.rawValue();
}

bool showsOverflowMenu(bool transfersEmpty)
{
    return !transfersEmpty;
}

bool showsClearCompleted(int completedCount)
{
    return completedCount >= 1;
}

// Names the mode a click switches to, not the current one: while raw filenames show, the entry
// offers clean titles.
QString titleModeMenuTitle(bool showRawFilenames)
{
    return showRawFilenames ? QStringLiteral("Clean Media Titles") : QStringLiteral("Raw Release Filenames");
}

QString titleModeHelp(bool showRawFilenames)
{
    return showRawFilenames ? QStringLiteral("Show clean titles (Ctrl+Shift+D)")
                            : QStringLiteral("Show raw filenames (Ctrl+Shift+D)");
}

// The order here is the menu order. With no completed transfers there are four entries; with one
// or more, the clear entry comes third and makes five.
QList<OverflowEntry> overflowMenuEntries(int completedCount, bool showRawFilenames)
{
    QList<OverflowEntry> entries;
    entries.append({OverflowAction::pauseAll, QStringLiteral("Pause All")});
    entries.append({OverflowAction::resumeAll, QStringLiteral("Resume All")});
    if (showsClearCompleted(completedCount))
        entries.append({OverflowAction::clearCompleted, QStringLiteral("Clear Completed (Keep Files)")});
    entries.append({OverflowAction::divider, QString()});
    entries.append({OverflowAction::toggleTitles, titleModeMenuTitle(showRawFilenames)});
    return entries;
}

QString abbreviatingHome(const QString& path, const QString& homePath)
{
    QString home = QDir::cleanPath(homePath);
    // An empty home would make the prefix below "/", turning "/srv" into "~/srv"; a home of "/"
    // would turn the root path into "~".
    if (home.isEmpty() || home == QStringLiteral("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    // The added slash stops a home of "/home/ann" from matching "/home/annex". The slash stays in
    // the remainder, so "/home/ann/Downloads" becomes "~/Downloads".
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

QString freeSpaceSuffix(const std::optional<QString>& freeDiskSpaceLabel)
{
    if (!freeDiskSpaceLabel)
        return QString();
    return QStringLiteral("· ") + *freeDiskSpaceLabel;
}

QString demoRowIcon(const QString& url)
{
    return url.startsWith(QStringLiteral("magnet:")) ? QStringLiteral("link") : QStringLiteral("film");
}

QString demoRowHelp(const QString& title)
{
    return QStringLiteral("Download ") + title;
}

} // namespace fernwake::TransfersViewText
