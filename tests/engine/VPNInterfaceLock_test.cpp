// The interface lock against a real interface: inside a private network namespace an interface named
// wg0 is brought up and then down, and this program, started again inside the namespace, reports what
// the probes see at each stage.

#include "engine/NetworkAndMemoryInspector.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace fernwake;

namespace {

// Parent and child are the same binary: a static initialiser checks this variable before main, and
// when it is set the process prints one JSON reading and exits without reaching the test runner.
// The test sets it for a shell script that runs the binary twice, once with the interface up and
// once with it down. The readings come back through standard output, and their order there is the
// only thing that tells the two stages apart.
constexpr const char* kProbeVariable = "FERNWAKE_VPN_PROBE";

QJsonObject probeNow()
{
    const auto interfaces = NetworkAndMemoryInspector::activeNetworkInterfaces();
    QJsonArray list;
    for (const auto& i : interfaces)
        list.append(QJsonObject{{"name", i.name}, {"summary", i.addressSummary},
            {"ipv4", i.ipv4Address.value_or(QString())}, {"vpn", i.isVPNTunnel}});
    // Both evaluations use the one snapshot taken above, so the bound and unbound results can't
    // differ because the interface changed between them.
    const auto bound = NetworkAndMemoryInspector::evaluateVPNStatus(QStringLiteral("wg0"), interfaces);
    const auto unbound = NetworkAndMemoryInspector::evaluateVPNStatus(QString(), interfaces);
    return QJsonObject{{"interfaces", list}, {"boundBadge", bound.badgeText()}, {"boundFrozen", bound.isFrozen()},
        {"boundAddress", bound.address()}, {"unboundBadge", unbound.badgeText()}};
}

// Started inside the namespace with the variable set: print one reading and leave before the tests run.
const bool kProbeMode = [] {
    // Unset and empty both count as a normal test run.
    if (qEnvironmentVariableIsEmpty(kProbeVariable))
        return false;
    const QByteArray line = QJsonDocument(probeNow()).toJson(QJsonDocument::Compact);
    std::fprintf(stdout, "PROBE %s\n", line.constData());
    // _exit skips the stdio flush, so without this a line buffered for the pipe would be lost.
    std::fflush(stdout);
    ::_exit(0);
}();

QList<QJsonObject> readings(const QByteArray& output)
{
    QList<QJsonObject> out;
    for (const QByteArray& line : output.split('\n')) {
        // Other output is ignored. A marked line with broken JSON still counts as a reading, but
        // as an empty object, so the value checks fail rather than the count.
        if (line.startsWith("PROBE "))
            out.append(QJsonDocument::fromJson(line.mid(6)).object());
    }
    return out;
}

} // namespace

TEST(VPNInterfaceLock, InterfaceComingAndGoingChangesTheLock)
{
    (void)kProbeMode;
    if (!fernwake::testing::canUseNetworkNamespaces())
        GTEST_SKIP() << "needs root and network namespaces (unshare --net); not available here";

    // A dummy interface where the kernel has the driver, else one end of a veth pair (its peer keeps
    // only a link-local address, so it must not be listed).
    const QString script =
        QStringLiteral("set -e\n"
                       "ip link add wg0 type dummy 2>/dev/null || ip link add wg0 type veth peer name wg0p\n"
                       "ip addr add 10.9.0.2/24 dev wg0\n"
                       "ip -6 addr add fd00:9::2/64 dev wg0 nodad\n"
                       "if ip link show wg0p >/dev/null 2>&1; then ip link set wg0p up; fi\n"
                       "ip link set wg0 up\n"
                       "for i in $(seq 50); do ip link show wg0 | grep -q LOWER_UP && break; sleep 0.05; done\n"
                       "\"$1\"\n"
                       "ip link set wg0 down\n"
                       "\"$1\"\n");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The shell and both probe runs inherit this; without it each probe would run the whole test
    // suite again.
    env.insert(QString::fromLatin1(kProbeVariable), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    // After the script, the second "sh" becomes $0 and this program's path becomes $1, which the
    // script calls twice.
    process.start(QStringLiteral("unshare"),
        {QStringLiteral("--net"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
            QCoreApplication::applicationFilePath()});
    // The script's own wait for the link is at most 50 × 0.05 = 2.5 seconds, well within this
    // limit.
    ASSERT_TRUE(process.waitForFinished(30000));
    const QByteArray output = process.readAllStandardOutput();
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const auto stages = readings(output);
    // Must stop the test here, since both stages are indexed below.
    ASSERT_EQ(stages.size(), 2) << output.toStdString();

    const QJsonObject upStage = stages[0];
    const QJsonArray upList = upStage.value("interfaces").toArray();
    // The namespace's loopback is never brought up, so wg0 stands alone.
    ASSERT_EQ(upList.size(), 1) << output.toStdString();
    const QJsonObject wg0 = upList[0].toObject();
    EXPECT_EQ(wg0.value("name").toString(), QStringLiteral("wg0"));
    // wg0 also has fd00:9::2, yet the summary shows just the IPv4 address.
    EXPECT_EQ(wg0.value("summary").toString(), QStringLiteral("10.9.0.2"));
    EXPECT_EQ(wg0.value("ipv4").toString(), QStringLiteral("10.9.0.2"));
    EXPECT_TRUE(wg0.value("vpn").toBool());
    EXPECT_EQ(upStage.value("boundBadge").toString(), QStringLiteral("VPN wg0"));
    EXPECT_EQ(upStage.value("boundAddress").toString(), QStringLiteral("10.9.0.2"));
    EXPECT_FALSE(upStage.value("boundFrozen").toBool());
    EXPECT_EQ(upStage.value("unboundBadge").toString(), QStringLiteral("VPN Ready"));

    const QJsonObject downStage = stages[1];
    // The interface still exists and keeps its IPv4 address; being down is enough to drop it from
    // the list.
    EXPECT_TRUE(downStage.value("interfaces").toArray().isEmpty()) << output.toStdString();
    EXPECT_EQ(downStage.value("boundBadge").toString(), QStringLiteral("wg0 Frozen"));
    EXPECT_TRUE(downStage.value("boundFrozen").toBool());
    EXPECT_EQ(downStage.value("unboundBadge").toString(), QStringLiteral("VPN Off"));
}
