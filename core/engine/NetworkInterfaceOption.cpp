/*
 * Builds an interface's label and recognises tunnels by name prefix alone, ignoring case.
 */
#include "engine/NetworkInterfaceOption.h"

namespace fernwake {

QString NetworkInterfaceOption::displayLabel() const
{
    if (isVPNTunnel)
        return name + QStringLiteral(" \u00B7 VPN (") + addressSummary + QLatin1Char(')');
    return name + QStringLiteral(" (") + addressSummary + QLatin1Char(')');
}

bool NetworkInterfaceOption::isVPNTunnelName(const QString& name)
{
    const QString lower = name.toLower();
    for (const char* prefix : {"utun", "ppp", "ipsec", "wg", "tun"}) {
        // Numbered names match too: "WG0" is lowered to "wg0" and fits "wg", while "eth0" fits
        // none.
        if (lower.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

} // namespace fernwake
