/*
 * Creates the lock states and turns them into short labels. Each factory starts from the default
 * status and fills in only the fields its kind uses, so the others stay empty. The label methods
 * switch on the kind alone and then read just those fields.
 */
#include "engine/VPNTunnelLockStatus.h"

#include <utility>

namespace fernwake {

VPNTunnelLockStatus VPNTunnelLockStatus::unlocked(std::optional<NetworkInterfaceOption> detectedVPN)
{
    VPNTunnelLockStatus status;
    status.m_kind = Kind::unlocked;
    status.m_detectedVPN = std::move(detectedVPN);
    return status;
}

VPNTunnelLockStatus VPNTunnelLockStatus::lockedActive(QString interfaceName, QString address)
{
    VPNTunnelLockStatus status;
    status.m_kind = Kind::lockedActive;
    status.m_interfaceName = std::move(interfaceName);
    status.m_address = std::move(address);
    return status;
}

VPNTunnelLockStatus VPNTunnelLockStatus::killSwitchFrozen(QString interfaceName)
{
    VPNTunnelLockStatus status;
    status.m_kind = Kind::killSwitchFrozen;
    status.m_interfaceName = std::move(interfaceName);
    return status;
}

QString VPNTunnelLockStatus::badgeText() const
{
    switch (m_kind) {
    case Kind::unlocked:
        // Tests only whether a tunnel was found; its name is not shown, because nothing is bound
        // to it yet.
        return m_detectedVPN ? QStringLiteral("VPN Ready") : QStringLiteral("VPN Off");
    case Kind::lockedActive:
        return QStringLiteral("VPN ") + m_interfaceName;
    case Kind::killSwitchFrozen:
        return m_interfaceName + QStringLiteral(" Frozen");
    }
    // Reached only if m_kind holds no listed value; a new kind needs its own case in both label
    // methods.
    return QString();
}

QString VPNTunnelLockStatus::swarmStatusText() const
{
    switch (m_kind) {
    case Kind::unlocked:
        return QStringLiteral("Standard");
    case Kind::lockedActive:
        return QStringLiteral("Encrypted");
    case Kind::killSwitchFrozen:
        return QStringLiteral("Frozen Instantly");
    }
    return QString();
}

} // namespace fernwake
