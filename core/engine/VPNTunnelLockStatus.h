#pragma once

#include "engine/NetworkInterfaceOption.h"

#include <QString>

#include <optional>

namespace fernwake {

// Whether peer traffic is bound to one interface, and whether that interface is there.
class VPNTunnelLockStatus {
public:
    enum class Kind { unlocked, lockedActive, killSwitchFrozen };

    // Nothing bound; detectedVPN is the first tunnel found, if any.
    static VPNTunnelLockStatus unlocked(std::optional<NetworkInterfaceOption> detectedVPN = std::nullopt);
    // Bound to an interface that is up.
    static VPNTunnelLockStatus lockedActive(QString interfaceName, QString address);
    // Bound to an interface that is missing: the engine must stay frozen.
    static VPNTunnelLockStatus killSwitchFrozen(QString interfaceName);

    Kind kind() const { return m_kind; }
    const std::optional<NetworkInterfaceOption>& detectedVPN() const { return m_detectedVPN; }
    // lockedActive and killSwitchFrozen; empty for unlocked.
    const QString& interfaceName() const { return m_interfaceName; }
    // lockedActive only.
    const QString& address() const { return m_address; }

    // "VPN Ready" / "VPN Off", "VPN <name>", "<name> Frozen".
    QString badgeText() const;
    // "Standard", "Encrypted", "Frozen Instantly".
    QString swarmStatusText() const;

    bool isLocked() const { return m_kind != Kind::unlocked; }
    bool isFrozen() const { return m_kind == Kind::killSwitchFrozen; }

    bool operator==(const VPNTunnelLockStatus& other) const = default;

private:
    VPNTunnelLockStatus() = default;

    Kind m_kind = Kind::unlocked;
    std::optional<NetworkInterfaceOption> m_detectedVPN;
    QString m_interfaceName;
    QString m_address;
};

} // namespace fernwake
