/*
 * Turns raw system readings into the values the engine manager decides on. Address entries are
 * filtered and grouped by interface name into options, and evaluateVPNStatus looks the bound name
 * up in such a list, so an interface the filter drops counts as gone. The memory probes divide
 * bytes by 1048576 and give 0.0 when there is no reading.
 */
#include "engine/NetworkAndMemoryInspector.h"

#include "platform/MemoryFootprint.h"

#include <QMap>
#include <QStringList>

#include <algorithm>

namespace fernwake::NetworkAndMemoryInspector {

namespace {
constexpr double kBytesPerMB = 1048576.0;
}

QList<NetworkInterfaceOption> interfacesFromAddresses(const QList<NetworkInterfaces::AddressEntry>& entries)
{
    // QMap orders names by plain text comparison, as the listing wants (en10 before en2).
    QMap<QString, QStringList> ipv4;
    QMap<QString, QStringList> ipv6;
    for (const auto& entry : entries) {
        if (!entry.isUp || !entry.isRunning || entry.isLoopback || entry.numericAddress.isEmpty())
            continue;
        if (entry.family == NetworkInterfaces::Family::ipv4) {
            ipv4[entry.name].append(entry.numericAddress);
        } else {
            if (entry.numericAddress.toLower().startsWith(QStringLiteral("fe80:")))
                continue;
            // An IPv6 zone suffix is cut off, so "fd00::1%en0" is kept as "fd00::1"; a negative
            // index means there is no suffix.
            const qsizetype zone = entry.numericAddress.indexOf(QLatin1Char('%'));
            ipv6[entry.name].append(zone < 0 ? entry.numericAddress : entry.numericAddress.left(zone));
        }
    }

    // A name with both address families occurs twice here. Sorting must come first because
    // std::unique drops only adjacent duplicates: eth0, wg0, eth0 becomes eth0, eth0, wg0 and then
    // eth0, wg0.
    QStringList names = ipv4.keys() + ipv6.keys();
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());

    QList<NetworkInterfaceOption> options;
    options.reserve(names.size());
    for (const QString& name : std::as_const(names)) {
        const QStringList v4 = ipv4.value(name);
        const QStringList v6 = ipv6.value(name);
        NetworkInterfaceOption option;
        option.name = name;
        if (!v4.isEmpty()) {
            option.ipv4Address = v4.first();
            option.addressSummary = v4.first();
        } else if (!v6.isEmpty()) {
            // ipv4Address stays unset, which tells an IPv6-only interface from one whose summary
            // is IPv4.
            option.addressSummary = v6.first();
        } else {
            continue;
        }
        option.isVPNTunnel = NetworkInterfaceOption::isVPNTunnelName(name);
        options.append(option);
    }
    return options;
}

QList<NetworkInterfaceOption> activeNetworkInterfaces()
{
    return interfacesFromAddresses(NetworkInterfaces::addressEntries());
}

VPNTunnelLockStatus evaluateVPNStatus(
    const QString& boundInterface, const QList<NetworkInterfaceOption>& activeInterfaces)
{
    const QString bound = boundInterface.trimmed();
    if (!bound.isEmpty()) {
        for (const auto& option : activeInterfaces) {
            if (option.name == bound)
                return VPNTunnelLockStatus::lockedActive(option.name, option.addressSummary);
        }
        // An empty interface list also ends here, so a failed listing freezes a bound engine
        // rather than letting it run unbound.
        return VPNTunnelLockStatus::killSwitchFrozen(bound);
    }
    for (const auto& option : activeInterfaces) {
        if (option.isVPNTunnel)
            return VPNTunnelLockStatus::unlocked(option);
    }
    return VPNTunnelLockStatus::unlocked();
}

double currentResidentMemoryMB()
{
    // Tests whether a reading exists, not its size; 52428800 bytes give 50.0.
    if (const auto bytes = MemoryFootprint::residentBytesOfSelf())
        return static_cast<double>(*bytes) / kBytesPerMB;
    return 0.0;
}

double processFootprintMB(std::optional<qint32> pid)
{
    if (!pid || *pid < 1)
        return 0.0;
    if (const auto bytes = MemoryFootprint::residentBytesOfProcess(*pid))
        return static_cast<double>(*bytes) / kBytesPerMB;
    return 0.0;
}

PowerState currentPowerState()
{
    return PowerSource::currentPowerState();
}

} // namespace fernwake::NetworkAndMemoryInspector
