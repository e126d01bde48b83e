/*
 * Checks how raw interface addresses become a sorted list of choices, how a wanted interface name
 * is judged against that list, and how memory and connectivity states are read and shown. The
 * interface tests build their addresses by hand, so they do not depend on the machine's network.
 * The memory probes, in contrast, read the running test and a real child process, so they check
 * ranges instead of exact values. The remaining tests cover the texts and equality of small value
 * types.
 */
#include "engine/NetworkAndMemoryInspector.h"
#include "engine/NetworkConnectivityStatus.h"
#include "engine/RuntimeMemoryTelemetry.h"

#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <unistd.h>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace fernwake;
using NetworkInterfaces::AddressEntry;
using NetworkInterfaces::Family;

namespace {

// The flags mean up, running and not loopback, which is what an entry needs to be listed. Tests
// that want another state change one flag afterwards.
AddressEntry up(const char* name, Family family, const char* address)
{
    return AddressEntry{QString::fromLatin1(name), true, true, false, family, QString::fromLatin1(address)};
}

// Uses one address as both the summary and the optional IPv4 address, as for an interface that has
// IPv4. An interface with IPv6 alone has no value in the optional field.
NetworkInterfaceOption option(const char* name, const char* summary, bool vpn)
{
    return NetworkInterfaceOption{
        QString::fromLatin1(name), QString::fromLatin1(summary), QString::fromLatin1(summary), vpn};
}

} // namespace

TEST(NetworkAndMemoryInspector, InterfaceListingRules)
{
    // Each of these three entries differs from a listable one in a single flag, so each shows that
    // its flag alone is enough to leave it out.
    AddressEntry down = up("eth9", Family::ipv4, "10.0.0.9");
    down.isUp = false;
    AddressEntry notRunning = up("eth8", Family::ipv4, "10.0.0.8");
    notRunning.isRunning = false;
    AddressEntry loopback = up("lo", Family::ipv4, "127.0.0.1");
    loopback.isLoopback = true;

    // The entries are out of order, and en2 appears three times, to show that the result is sorted
    // and has one choice for each name.
    const QList<AddressEntry> entries{
        up("en2", Family::ipv6, "2001:db8::2"),
        up("en2", Family::ipv4, "192.168.1.2"),
        up("en2", Family::ipv4, "192.168.1.3"),
        up("en10", Family::ipv6, "FE80::1%en10"), // link-local only: not listed
        up("utun5", Family::ipv6, "fd00::5%utun5"), // zone suffix dropped
        up("utun2", Family::ipv4, "10.8.0.2"),
        up("WG0", Family::ipv4, "10.9.0.2"),
        up("bridge0", Family::ipv4, "172.16.0.1"),
        down,
        notRunning,
        loopback,
    };
    const auto options = NetworkAndMemoryInspector::interfacesFromAddresses(entries);

    QStringList names;
    for (const auto& o : options)
        names.append(o.name);
    // Upper case sorts before lower case in plain text order, so "WG0" comes first.
    EXPECT_EQ(names, (QStringList{"WG0", "bridge0", "en2", "utun2", "utun5"}));

    // IPv4 wins over the IPv6 address listed before it, and the first IPv4 address wins over the
    // second, 192.168.1.3.
    EXPECT_EQ(options[2], (NetworkInterfaceOption{"en2", "192.168.1.2", QStringLiteral("192.168.1.2"), false}));
    EXPECT_EQ(options[4], (NetworkInterfaceOption{"utun5", "fd00::5", std::nullopt, true}));
    EXPECT_TRUE(options[0].isVPNTunnel);
    EXPECT_FALSE(options[1].isVPNTunnel);

    EXPECT_TRUE(NetworkAndMemoryInspector::interfacesFromAddresses({}).isEmpty());
    // en10 sorts before en2 in plain text order.
    const auto ordered = NetworkAndMemoryInspector::interfacesFromAddresses(
        {up("en2", Family::ipv4, "10.0.0.2"), up("en10", Family::ipv4, "10.0.0.10")});
    ASSERT_EQ(ordered.size(), 2);
    EXPECT_EQ(ordered[0].name, QStringLiteral("en10"));
}

TEST(NetworkAndMemoryInspector, VPNTunnelNamesAndLabels)
{
    // A tunnel is recognised by how its name begins, without regard to case. That is why "Tun7"
    // counts, while "vwg0", with "wg" further in, does not.
    for (const char* name : {"utun3", "ppp0", "ipsec1", "wg0", "WG0", "tun0", "Tun7"})
        EXPECT_TRUE(NetworkInterfaceOption::isVPNTunnelName(QString::fromLatin1(name))) << name;
    for (const char* name : {"bridge0", "en0", "eth0", "vwg0", ""})
        EXPECT_FALSE(NetworkInterfaceOption::isVPNTunnelName(QString::fromLatin1(name))) << name;

    EXPECT_EQ(option("utun3", "10.8.0.2", true).displayLabel(), QStringLiteral("utun3 \u00B7 VPN (10.8.0.2)"));
    EXPECT_EQ(option("en0", "192.168.1.4", false).displayLabel(), QStringLiteral("en0 (192.168.1.4)"));
}

TEST(NetworkAndMemoryInspector, VPNLockEvaluation)
{
    const QList<NetworkInterfaceOption> active{
        option("en0", "192.168.1.4", false), option("utun2", "10.8.0.2", true), option("utun5", "10.8.0.5", true)};

    // Spaces and line breaks around the wanted name are trimmed before the comparison, so "
    // utun5\n" finds utun5.
    const auto locked = NetworkAndMemoryInspector::evaluateVPNStatus(QStringLiteral("  utun5\n"), active);
    EXPECT_EQ(locked, VPNTunnelLockStatus::lockedActive("utun5", "10.8.0.5"));
    EXPECT_EQ(locked.badgeText(), QStringLiteral("VPN utun5"));
    EXPECT_EQ(locked.swarmStatusText(), QStringLiteral("Encrypted"));
    EXPECT_TRUE(locked.isLocked());
    EXPECT_FALSE(locked.isFrozen());

    // A wanted interface that is not in the list gives the frozen state, which still counts as
    // locked. It does not fall back to another tunnel, although two are active.
    const auto frozen = NetworkAndMemoryInspector::evaluateVPNStatus(QStringLiteral(" wg0 "), active);
    EXPECT_EQ(frozen, VPNTunnelLockStatus::killSwitchFrozen("wg0"));
    EXPECT_EQ(frozen.badgeText(), QStringLiteral("wg0 Frozen"));
    EXPECT_EQ(frozen.swarmStatusText(), QStringLiteral("Frozen Instantly"));
    EXPECT_TRUE(frozen.isLocked() && frozen.isFrozen());
    // The name must match exactly.
    EXPECT_TRUE(NetworkAndMemoryInspector::evaluateVPNStatus(QStringLiteral("UTUN5"), active).isFrozen());

    // A name of nothing but white space means that no lock is wanted. The status then carries the
    // first tunnel in the list, utun2, which turns the badge from "VPN Off" to "VPN Ready".
    const auto ready = NetworkAndMemoryInspector::evaluateVPNStatus(QStringLiteral(" \t"), active);
    EXPECT_EQ(ready, VPNTunnelLockStatus::unlocked(active[1]));
    EXPECT_EQ(ready.badgeText(), QStringLiteral("VPN Ready"));
    EXPECT_EQ(ready.swarmStatusText(), QStringLiteral("Standard"));

    const auto off = NetworkAndMemoryInspector::evaluateVPNStatus(QString(), {active[0]});
    EXPECT_EQ(off, VPNTunnelLockStatus::unlocked());
    EXPECT_EQ(off.badgeText(), QStringLiteral("VPN Off"));
    EXPECT_FALSE(off.isLocked());
    // The carried interface is part of equality, so a change of the available tunnel is seen as a
    // change of status.
    EXPECT_NE(VPNTunnelLockStatus::unlocked(active[1]), VPNTunnelLockStatus::unlocked(active[2]));
}

TEST(NetworkAndMemoryInspector, MemoryProbes)
{
    // The bounds are wide because the real figure varies, but they would still catch a wrong unit:
    // a value in bytes would be far above 100000.
    const double self = NetworkAndMemoryInspector::currentResidentMemoryMB();
    EXPECT_GT(self, 1.0);
    EXPECT_LT(self, 100000.0);
    // An absent, zero or negative process id gives 0 instead of an error.
    EXPECT_EQ(NetworkAndMemoryInspector::processFootprintMB(std::nullopt), 0.0);
    EXPECT_EQ(NetworkAndMemoryInspector::processFootprintMB(0), 0.0);
    EXPECT_EQ(NetworkAndMemoryInspector::processFootprintMB(-4), 0.0);

    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("5")});
    // The process id is valid once the child has started, so the probe must wait for this.
    ASSERT_TRUE(child.waitForStarted());
    EXPECT_GT(NetworkAndMemoryInspector::processFootprintMB(static_cast<qint32>(child.processId())), 0.0);
    child.kill();
    child.waitForFinished();
    // A process that is gone reads as 0.
    EXPECT_EQ(NetworkAndMemoryInspector::processFootprintMB(static_cast<qint32>(child.processId())), 0.0);
}

TEST(RuntimeMemoryTelemetry, PowerModeLabelAndTotals)
{
    // The total is the sum of the first two values, 120.5 + 80.25 = 200.75.
    RuntimeMemoryTelemetry t{120.5, 80.25, false, false, std::nullopt, false, false};
    EXPECT_DOUBLE_EQ(t.residentMB(), 200.75);
    EXPECT_EQ(t.powerModeLabel(), QStringLiteral("AC Power"));
    t.onBatteryPower = true;
    EXPECT_EQ(t.powerModeLabel(), QStringLiteral("Battery"));
    t.batteryPercent = 57;
    EXPECT_EQ(t.powerModeLabel(), QStringLiteral("Battery 57%"));
    // The copy is taken before the next change, so the two values then differ in the low power
    // flag alone.
    RuntimeMemoryTelemetry other = t;
    EXPECT_EQ(other, t);
    t.isLowPowerMode = true;
    // Low power mode wins over the battery text, although the battery flag and the 57 percent are
    // still set.
    EXPECT_EQ(t.powerModeLabel(), QStringLiteral("Low Power"));
    EXPECT_NE(other, t);
}

TEST(NetworkConnectivityStatus, ExactTexts)
{
    QStringList texts;
    for (const auto status : NetworkConnectivityStatus::allCases())
        texts.append(status.rawValue());
    EXPECT_EQ(texts, (QStringList{"Online", "Constrained", "Offline"}));
    EXPECT_EQ(NetworkConnectivityStatus::fromText(QStringLiteral("Offline")),
        NetworkConnectivityStatus(NetworkConnectivityStatus::offline));
    // The text must match exactly, including its case; anything else gives no status.
    EXPECT_EQ(NetworkConnectivityStatus::fromText(QStringLiteral("online")), std::nullopt);
    // Both iterators below must come from the same list, so it is held under one name. A set size
    // of 3 shows that equality and hashing keep the cases apart.
    const auto& all = NetworkConnectivityStatus::allCases();
    EXPECT_EQ(QSet<NetworkConnectivityStatus>(all.begin(), all.end()).size(), 3);
}
