#pragma once

#include <QString>

#include <optional>

namespace fernwake {

// One usable network interface, as the interface pickers and the VPN lock see it.
struct NetworkInterfaceOption {
    QString name; // en0, wg0, tun0...
    QString addressSummary; // first IPv4 address, else first IPv6 address
    std::optional<QString> ipv4Address; // first IPv4 address
    bool isVPNTunnel = false;

    const QString& id() const { return name; }

    // "wg0 · VPN (10.2.0.2)" for a tunnel, "eth0 (192.168.1.4)" otherwise.
    QString displayLabel() const;

    // The lower-cased name begins with "utun", "ppp", "ipsec", "wg" or "tun".
    static bool isVPNTunnelName(const QString& name);

    bool operator==(const NetworkInterfaceOption& other) const = default;
};

} // namespace fernwake
