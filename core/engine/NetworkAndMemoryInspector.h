#pragma once

// Small synchronous probes of the machine. They keep no state, may run on any thread, never throw, and
// give a neutral value (empty list, 0, absent) where the system call fails.

#include "engine/NetworkInterfaceOption.h"
#include "engine/VPNTunnelLockStatus.h"
#include "platform/NetworkInterfaces.h"
#include "platform/PowerSource.h"

#include <QList>
#include <QString>

#include <optional>

namespace fernwake::NetworkAndMemoryInspector {

// Interfaces that are up and running, not loopback, with an IPv4 or a non-link-local IPv6 address;
// one entry per name, sorted by name.
QList<NetworkInterfaceOption> activeNetworkInterfaces();

// The same rule over a given address list (what activeNetworkInterfaces reads from the system).
QList<NetworkInterfaceOption> interfacesFromAddresses(const QList<NetworkInterfaces::AddressEntry>& entries);

// With a bound name (trimmed): lockedActive when that interface is in the list, else killSwitchFrozen.
// With none: unlocked, carrying the first tunnel of the list if there is one.
VPNTunnelLockStatus evaluateVPNStatus(
    const QString& boundInterface, const QList<NetworkInterfaceOption>& activeInterfaces);

// This process's resident memory in MB.
double currentResidentMemoryMB();

// Another process's resident memory in MB; 0 for an absent pid or one below 1, without asking the system.
double processFootprintMB(std::optional<qint32> pid);

// Battery, charge and the low-power flag.
PowerState currentPowerState();

} // namespace fernwake::NetworkAndMemoryInspector
