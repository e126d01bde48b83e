/*
 * Turns the published tunnel lock status, interface list and memory reading into the texts, flags
 * and picker entries of two pop-overs. Each function computes its result from its arguments alone
 * and keeps no state, so it can be called again at each change. The memory total comes from
 * TransfersViewText, and both the figure and the bar start from it.
 */
#include "screens/transfers/PopoverText.h"

#include "screens/transfers/TransfersViewText.h"

#include <algorithm>

namespace fernwake::VPNPopoverText {

using Kind = VPNTunnelLockStatus::Kind;

StatusPill statusPill(const VPNTunnelLockStatus& status)
{
    // Both flags test the same kind, so at most one is set; any other kind leaves both false.
    return {status.swarmStatusText(), status.kind() == Kind::lockedActive, status.kind() == Kind::killSwitchFrozen};
}

QString tunnelTileValue(const QString& boundInterface)
{
    return boundInterface.isEmpty() ? QStringLiteral("Automatic") : boundInterface;
}

QString leakTileValue(const VPNTunnelLockStatus& status)
{
    // A fixed text picked by the lock state, not a measured byte count.
    return status.isLocked() ? QStringLiteral("0 Bytes") : QStringLiteral("Unbound");
}

bool leakTileHighlighted(const VPNTunnelLockStatus& status)
{
    return status.isLocked();
}

QList<PickerEntry> pickerEntries(const QString& boundInterface, const QList<NetworkInterfaceOption>& interfaces)
{
    QList<PickerEntry> entries;
    entries.append({QStringLiteral("Automatic (All Interfaces)"), QString()});
    bool boundIsListed = false;
    for (const NetworkInterfaceOption& option : interfaces) {
        entries.append({option.displayLabel(), option.name});
        boundIsListed = boundIsListed || option.name == boundInterface;
    }
    // With "utun4" bound and only "en0" present, the list is Automatic, en0, "utun4 (Offline)";
    // the tag keeps the bare name.
    if (!boundInterface.isEmpty() && !boundIsListed)
        entries.append({boundInterface + QStringLiteral(" (Offline)"), boundInterface});
    return entries;
}

LockButton lockButton(const VPNTunnelLockStatus& status)
{
    LockButton button;
    // The lock is tested first, so a locked tunnel offers Unlock even while a VPN is detected.
    // With neither, kind stays none.
    if (status.isLocked()) {
        button.kind = LockButton::Kind::unlock;
        button.title = QStringLiteral("Unlock");
    } else if (status.detectedVPN()) {
        button.kind = LockButton::Kind::lock;
        button.title = QStringLiteral("Lock ") + status.detectedVPN()->name;
        button.argument = status.detectedVPN()->name;
    }
    return button;
}

} // namespace fernwake::VPNPopoverText

namespace fernwake::BatteryPopoverText {

long long totalMB(const RuntimeMemoryTelemetry& telemetry)
{
    return TransfersViewText::residentTotalMB(telemetry);
}

QString totalText(const RuntimeMemoryTelemetry& telemetry)
{
    return QString::asprintf("%lld MB", totalMB(telemetry));
}

double ownBarFraction(const RuntimeMemoryTelemetry& telemetry)
{
    // 104 MB gives 0.2; 26 MB gives 0.05, raised to 0.07; 300 MB gives about 0.58, cut to 0.45.
    return std::min(std::max(static_cast<double>(totalMB(telemetry)) / 520.0, 0.07), 0.45);
}

QString engineLine(bool isEngineSleeping)
{
    return isEngineSleeping ? QStringLiteral("Engine: Sleeping (0% CPU)") : QStringLiteral("Engine: Active");
}

} // namespace fernwake::BatteryPopoverText
