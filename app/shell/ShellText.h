#pragma once

// Every text and condition the shell's views show, as plain functions of the controller's values, so
// that they are tested without a window.

#include "engine/RuntimeMemoryTelemetry.h"
#include "engine/VPNTunnelLockStatus.h"
#include "model/GlobalSessionStats.h"
#include "model/TransferItem.h"
#include "update/AppUpdateState.h"

#include <QList>
#include <QString>

#include <optional>

namespace fernwake::ShellText {

// Uploaded over fetched with two decimals; "0.00" while nothing was fetched.
QString shareRatioText(const GlobalSessionStats& stats);

// The pop-over header's status line: VPN frozen, then idle, then online, else starting.
QString popoverStatusLine(const VPNTunnelLockStatus& vpn, bool isEngineSleeping, const GlobalSessionStats& stats);

// The first four transfers, in the controller's order.
QList<TransferItem> popoverTransfers(const QList<TransferItem>& transfers);

// "42% · Downloading" (the percentage cut, not rounded).
QString popoverRowLeftText(const TransferItem& transfer);
// The speed while downloading, else the total size.
QString popoverRowRightText(const TransferItem& transfer);
// "play.fill" for a paused transfer, "pause.fill" otherwise.
QString pauseResumeSymbol(const TransferItem& transfer);

struct SpeedCapItem {
    qint64 valueKBps;
    QString title; // with "✓ " while current
};
// "Speed" without a limit, else "Cap <MB>M" by integer division.
QString speedCapLabel(qint64 downloadLimitKBps);
QList<SpeedCapItem> speedCapItems(qint64 downloadLimitKBps);

// The tray icon: filled while anything downloads (pending links count); the speed text rides in the
// tooltip only while the engine moves at least 1 byte a second.
bool trayIconFilled(int activeDownloadCount);
QString trayToolTip(qint64 downloadSpeedBps);

// The sidebar engine card.
enum class StatusTone { warning, active, muted };
struct EngineStatus {
    StatusTone tone;
    QString word;
};
EngineStatus expandedEngineStatus(
    const VPNTunnelLockStatus& vpn, bool isEngineSleeping, const GlobalSessionStats& stats);
// Application plus engine memory, cut to a whole number.
qint64 memoryFigure(const RuntimeMemoryTelemetry& telemetry);
// "<figure> MB", never below 18.
QString expandedMemoryText(const RuntimeMemoryTelemetry& telemetry);
// "RAM <figure> MB", unfloored.
QString compactMemoryHelp(const RuntimeMemoryTelemetry& telemetry);

struct EngineCardSecondLine {
    enum class Kind { none, vpn, freeSpace } kind = Kind::none;
    QString text;
};
// A bound interface wins over the free-space line; neither gives none.
EngineCardSecondLine engineCardSecondLine(const QString& bindNetworkInterface,
    const std::optional<QString>& freeDiskSpaceLabel, const GlobalSessionStats& stats);
QString companionButtonTitle(bool linked);
QString companionCompactHelp(bool linked);

// The sidebar update pill.
enum class UpdatePillForm { none, offer, progress, restart };
UpdatePillForm updatePillForm(const AppUpdateState& state, bool isCompact);
QString updateOfferTitle(const AppUpdateState& state); // "Update v1.2.0"
QString updateProgressTitle(const AppUpdateState& state); // "Updating v1.2.0…"
QString updateProgressPercent(double progress); // "56%"
QString updateRestartTitle(const AppUpdateState& state); // "Restart (v1.2.0)"

// The application menu's update item.
struct UpdateMenuItem {
    QString title;
    bool enabled = true;
    bool isRestart = false;
};
UpdateMenuItem updateMenuItem(const AppUpdateState& state);

// The companion install prompt's line under its heading.
QString installPromptSubtitle();
// The companion install prompt's message, the title inserted as it is.
QString installPromptMessage(const QString& episodeTitle);

// The delete confirmation.
QString deleteDialogTitle();
QString deleteDialogMessage(const std::optional<TransferItem>& pending);

// The toast's symbol by kind.
QString toastSymbol(bool isError);

} // namespace fernwake::ShellText
