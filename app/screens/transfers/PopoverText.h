#pragma once

// Texts and rules of the VPN lock and the battery pop-overs, as plain functions of the published state.

#include "engine/NetworkInterfaceOption.h"
#include "engine/RuntimeMemoryTelemetry.h"
#include "engine/VPNTunnelLockStatus.h"

#include <QList>
#include <QString>

namespace fernwake::VPNPopoverText {

inline const QString kTitle = QStringLiteral("VPN Tunnel Lock");

struct StatusPill {
    QString text;
    bool isSecondaryGreen = false;
    bool isWarning = false;
};
StatusPill statusPill(const VPNTunnelLockStatus& status);

// The bound name exactly as stored, else "Automatic".
QString tunnelTileValue(const QString& boundInterface);
QString leakTileValue(const VPNTunnelLockStatus& status);
bool leakTileHighlighted(const VPNTunnelLockStatus& status);

struct PickerEntry {
    QString text;
    QString tag; // the name handed to the controller; empty unbinds
};
// "Automatic (All Interfaces)", one entry per interface, then "<name> (Offline)" for a bound name that no
// interface carries exactly.
QList<PickerEntry> pickerEntries(const QString& boundInterface, const QList<NetworkInterfaceOption>& interfaces);

struct LockButton {
    enum class Kind { none, lock, unlock } kind = Kind::none;
    QString title;
    QString argument; // what bindVPNInterface is called with
};
LockButton lockButton(const VPNTunnelLockStatus& status);

} // namespace fernwake::VPNPopoverText

namespace fernwake::BatteryPopoverText {

inline const QString kTitle = QStringLiteral("Battery & Memory");
inline const QString kReferenceLabel = QStringLiteral("Qt / Electron Clients");
inline const QString kReferenceFigure = QStringLiteral("520+ MB");
inline constexpr double kReferenceFraction = 0.86;
inline const QString kSwitchTitle = QStringLiteral("0% Idle Sleep");

long long totalMB(const RuntimeMemoryTelemetry& telemetry);
QString totalText(const RuntimeMemoryTelemetry& telemetry);
// The own bar's share of the width: totalMB / 520 within 0.07 ... 0.45.
double ownBarFraction(const RuntimeMemoryTelemetry& telemetry);
QString engineLine(bool isEngineSleeping);

} // namespace fernwake::BatteryPopoverText
