#pragma once

// Every text and condition of the transfers screen's header, strip, list area and onboarding card, as
// plain functions of what the controller publishes, so the widgets only place them.

#include "engine/RuntimeMemoryTelemetry.h"
#include "engine/VPNTunnelLockStatus.h"
#include "model/GlobalSessionStats.h"
#include "model/TransferFilter.h"
#include "model/TransferSortOrder.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace fernwake::TransfersViewText {

// "Frozen" while the kill switch holds, "Starting" while the engine is neither online nor asleep, else
// "Ratio: <x.xx>" of the session's uploaded over fetched bytes.
QString headerRatioText(const VPNTunnelLockStatus& vpn, const GlobalSessionStats& stats, bool isEngineSleeping);
// The header's status dot is live while the engine answers or sleeps, unless the swarm is frozen.
bool headerIsLive(const VPNTunnelLockStatus& vpn, const GlobalSessionStats& stats, bool isEngineSleeping);

QString vpnPillLabel(const VPNTunnelLockStatus& vpn);
QString vpnPillIcon(const VPNTunnelLockStatus& vpn);
bool vpnPillIsGreen(const VPNTunnelLockStatus& vpn);
bool vpnPillIsWarning(const VPNTunnelLockStatus& vpn);

// Application plus engine resident megabytes, cut toward zero and at least 18; a non-finite sum gives 18.
long long residentTotalMB(const RuntimeMemoryTelemetry& telemetry);
QString batteryPillLabel(bool isEngineSleeping, const RuntimeMemoryTelemetry& telemetry);
QString batteryPillIcon(bool isEngineSleeping);
bool batteryPillIsGreen(bool isEngineSleeping, const RuntimeMemoryTelemetry& telemetry);

QString folderButtonHelp(const QString& downloadFolder);
QString addButtonSymbol(bool showInlineAddBar);
QString addButtonHelp(bool showInlineAddBar);
// The open button's help text, with the shortcut as the menu shows it.
QString openTorrentHelp();

enum class ListArea { onboarding, noMatch, rows };
ListArea listArea(bool transfersEmpty, bool pendingEmpty, bool filteredEmpty);

// The strip.
QString sortMenuLabel(TransferSortOrder order);
QString sortMenuItemTitle(TransferSortOrder order);
bool showsOverflowMenu(bool transfersEmpty);
bool showsClearCompleted(int completedCount);
QString titleModeMenuTitle(bool showRawFilenames);
QString titleModeHelp(bool showRawFilenames);

enum class OverflowAction { pauseAll, resumeAll, clearCompleted, divider, toggleTitles };
struct OverflowEntry {
    OverflowAction action;
    QString title; // empty for the divider
};
QList<OverflowEntry> overflowMenuEntries(int completedCount, bool showRawFilenames);

// The onboarding card.
// path with the home folder (and anything below it) written as "~"; other paths unchanged.
QString abbreviatingHome(const QString& path, const QString& homePath);
// The free-space part of the folder line ("· <label>"), or empty without a label.
QString freeSpaceSuffix(const std::optional<QString>& freeDiskSpaceLabel);
QString demoRowIcon(const QString& url);
QString demoRowHelp(const QString& title);

} // namespace fernwake::TransfersViewText
