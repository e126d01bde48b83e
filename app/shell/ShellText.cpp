/*
 * Turns controller values into the strings, symbol names and small choices that the shell's views
 * show. The functions keep no state and change none, so a view can call them again on each refresh
 * or paint. Some build on others: both ratio lines go through shareRatioText(), and both memory
 * texts through memoryFigure(). The two engine status functions test their conditions in the same
 * order, and that order decides which state is shown when several hold at once.
 */
#include "shell/ShellText.h"

#include "model/ByteFormatters.h"

#include <cmath>

namespace fernwake::ShellText {

QString shareRatioText(const GlobalSessionStats& stats)
{
    // The guard keeps a zero or negative total out of the division. Both totals are cast before
    // dividing, so 1536 uploaded over 1024 fetched gives "1.50" and not an integer 1.
    const double ratio = stats.totalFetchedBytes < 1
        ? 0.0
        : static_cast<double>(stats.totalUploadedBytes) / static_cast<double>(stats.totalFetchedBytes);
    return QString::asprintf("%.2f", ratio);
}

QString popoverStatusLine(const VPNTunnelLockStatus& vpn, bool isEngineSleeping, const GlobalSessionStats& stats)
{
    // A frozen tunnel is tested first, so it shows even while the engine sleeps or the daemon is
    // online. expandedEngineStatus() uses the same order; change both together or the two views
    // disagree.
    if (vpn.isFrozen()) {
        return QStringLiteral("VPN Frozen · 0 B Leak");
    }
    if (isEngineSleeping) {
        return QStringLiteral("0% Idle · Ratio ") + shareRatioText(stats);
    }
    if (stats.isDaemonOnline) {
        return QStringLiteral("Online · Ratio ") + shareRatioText(stats);
    }
    return QStringLiteral("Starting…");
}

QList<TransferItem> popoverTransfers(const QList<TransferItem>& transfers)
{
    // mid() returns what there is when the list has fewer than four entries, and an empty list
    // stays empty.
    return transfers.mid(0, 4);
}

QString popoverRowLeftText(const TransferItem& transfer)
{
    // Cutting keeps an unfinished transfer from reading as complete: 0.996 gives 99, where
    // rounding would give 100.
    const auto percent = static_cast<qint64>(std::trunc(transfer.progress() * 100.0));
    return QString::number(percent) + QStringLiteral("% · ") + transfer.phase.displayText();
}

QString popoverRowRightText(const TransferItem& transfer)
{
    if (transfer.phase == TransferPhase::downloading) {
        return ByteFormatters::formatSpeed(transfer.downloadSpeedBps);
    }
    return ByteFormatters::formatBytes(transfer.totalBytes);
}

QString pauseResumeSymbol(const TransferItem& transfer)
{
    return transfer.phase == TransferPhase::paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill");
}

QString speedCapLabel(qint64 downloadLimitKBps)
{
    // Zero and negative limits both count as no limit. Otherwise 10240 / 1024 gives "Cap 10M", and
    // 3000 gives "Cap 2M" because the remainder is dropped.
    if (downloadLimitKBps < 1) {
        return QStringLiteral("Speed");
    }
    return QStringLiteral("Cap %1M").arg(downloadLimitKBps / 1024);
}

QList<SpeedCapItem> speedCapItems(qint64 downloadLimitKBps)
{
    const QList<SpeedCapItem> base{{0, QStringLiteral("Unlimited Speed")}, {10240, QStringLiteral("Cap 10 MB/s")},
        {2048, QStringLiteral("Cap 2 MB/s")}};
    QList<SpeedCapItem> items;
    for (const SpeedCapItem& item : base) {
        // The tick needs an exact match, so a limit of 5120 leaves all three entries unticked.
        items.append(
            {item.valueKBps, item.valueKBps == downloadLimitKBps ? QStringLiteral("✓ ") + item.title : item.title});
    }
    return items;
}

bool trayIconFilled(int activeDownloadCount)
{
    return activeDownloadCount > 0;
}

QString trayToolTip(qint64 downloadSpeedBps)
{
    if (downloadSpeedBps >= 1) {
        return QStringLiteral("Fernwake · ") + ByteFormatters::formatSpeed(downloadSpeedBps);
    }
    return QStringLiteral("Fernwake");
}

EngineStatus expandedEngineStatus(
    const VPNTunnelLockStatus& vpn, bool isEngineSleeping, const GlobalSessionStats& stats)
{
    if (vpn.isFrozen()) {
        return {StatusTone::warning, QStringLiteral("VPN Frozen")};
    }
    if (isEngineSleeping) {
        return {StatusTone::active, QStringLiteral("0% Idle")};
    }
    if (stats.isDaemonOnline) {
        return {StatusTone::active, QStringLiteral("Online")};
    }
    return {StatusTone::muted, QStringLiteral("Starting")};
}

qint64 memoryFigure(const RuntimeMemoryTelemetry& telemetry)
{
    // The sum is cut once, after adding: 10.6 and 20.6 give 31, while cutting each part first
    // would give 30.
    return static_cast<qint64>(std::trunc(telemetry.appResidentMB + telemetry.daemonResidentMB));
}

QString expandedMemoryText(const RuntimeMemoryTelemetry& telemetry)
{
    // The explicit qint64 is needed because the figure and the literal 18 have different types,
    // which std::max cannot deduce.
    return QString::number(std::max<qint64>(memoryFigure(telemetry), 18)) + QStringLiteral(" MB");
}

QString compactMemoryHelp(const RuntimeMemoryTelemetry& telemetry)
{
    return QStringLiteral("RAM ") + QString::number(memoryFigure(telemetry)) + QStringLiteral(" MB");
}

EngineCardSecondLine engineCardSecondLine(const QString& bindNetworkInterface,
    const std::optional<QString>& freeDiskSpaceLabel, const GlobalSessionStats& stats)
{
    if (!bindNetworkInterface.isEmpty()) {
        return {EngineCardSecondLine::Kind::vpn, QStringLiteral("VPN ") + bindNetworkInterface};
    }
    if (freeDiskSpaceLabel) {
        return {EngineCardSecondLine::Kind::freeSpace,
            *freeDiskSpaceLabel + QStringLiteral(" · Ratio ") + shareRatioText(stats)};
    }
    // The default value has Kind::none, by which the engine card leaves out the row and its
    // height.
    return {};
}

QString companionButtonTitle(bool linked)
{
    return linked ? QStringLiteral("Glowreel Linked") : QStringLiteral("Add Glowreel");
}

QString companionCompactHelp(bool linked)
{
    return linked ? QStringLiteral("Glowreel Linked") : QStringLiteral("Get Glowreel Free");
}

UpdatePillForm updatePillForm(const AppUpdateState& state, bool isCompact)
{
    switch (state.kind()) {
    case AppUpdateState::Kind::available:
        return UpdatePillForm::offer;
    case AppUpdateState::Kind::downloading:
        // Progress has no compact form, so a compact sidebar shows nothing until the update is
        // ready to restart.
        return isCompact ? UpdatePillForm::none : UpdatePillForm::progress;
    case AppUpdateState::Kind::readyToRestart:
        return UpdatePillForm::restart;
    default:
        return UpdatePillForm::none;
    }
}

QString updateOfferTitle(const AppUpdateState& state)
{
    // The release is checked before it is read; without one the title ends after the "v".
    return QStringLiteral("Update v") + (state.release() ? state.release()->version : QString());
}

QString updateProgressTitle(const AppUpdateState& state)
{
    return QStringLiteral("Updating v") + state.text() + QStringLiteral("…");
}

QString updateProgressPercent(double progress)
{
    // The percent sign is appended separately because it would start a conversion inside the
    // format. A progress of 0.567 gives "56%".
    return QString::asprintf("%lld", static_cast<long long>(std::trunc(progress * 100.0))) + QLatin1Char('%');
}

QString updateRestartTitle(const AppUpdateState& state)
{
    return QStringLiteral("Restart (v") + (state.staged() ? state.staged()->release.version : QString())
        + QLatin1Char(')');
}

UpdateMenuItem updateMenuItem(const AppUpdateState& state)
{
    // A staged update replaces the check entry with an enabled restart entry, and isRestart tells
    // the two apart. The check entry is disabled while the state is busy.
    if (state.kind() == AppUpdateState::Kind::readyToRestart) {
        return {QStringLiteral("Restart to Update (v") + (state.staged() ? state.staged()->release.version : QString())
                + QStringLiteral(")…"),
            true, true};
    }
    return {QStringLiteral("Check for Updates…"), !state.isBusy(), false};
}

QString installPromptMessage(const QString& episodeTitle)
{
    // The title is joined on, not passed through arg(), so a "%1" inside it is no placeholder.
    return QStringLiteral("Start watching “") + episodeTitle
        + QStringLiteral("” at 3% downloaded. Plays 10-bit MKV, Dual-Audio, and automatic subtitles with one-tap OP "
                         "skip.");
}

QString installPromptSubtitle()
{
    return QStringLiteral("17 MB Native Linux Player · Free");
}

QString deleteDialogTitle()
{
    return QStringLiteral("Delete downloaded files from this computer?");
}

QString deleteDialogMessage(const std::optional<TransferItem>& pending)
{
    // Without a pending transfer there is no title or folder to name, so the message is empty.
    if (!pending) {
        return {};
    }
    return QStringLiteral("This permanently deletes “") + pending->parsedRelease.displayTitle
        + QStringLiteral("” from ") + pending->outputFolder + QStringLiteral(".");
}

QString toastSymbol(bool isError)
{
    return isError ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("checkmark.circle.fill");
}

} // namespace fernwake::ShellText
