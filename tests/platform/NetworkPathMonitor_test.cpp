// The path monitor against real link changes: inside a private network namespace this program runs
// again, watches the netlink reports while a dummy link comes up with an address and goes down again.

#include "platform/NetworkPathMonitor.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

using namespace fernwake;

namespace {

constexpr const char* kInsideVariable = "FERNWAKE_PATH_MONITOR_INSIDE";

bool ip(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

// Waits for a report that satisfies the condition; reports arrive through the event loop.
::testing::AssertionResult waitForPath(
    QList<NetworkPath>& seen, const std::function<bool(const NetworkPath&)>& condition)
{
    return fernwake::testing::waitUntil([&] { return std::any_of(seen.cbegin(), seen.cend(), condition); },
        std::chrono::seconds(20), "a matching path");
}

} // namespace

TEST(NetworkPathMonitor, ReportsLinksComingAndGoingInAPrivateNetwork)
{
    if (!fernwake::testing::canUseNetworkNamespaces())
        GTEST_SKIP() << "needs root and network namespaces (unshare --net); not available here";
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kInsideVariable), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("unshare"),
        {QStringLiteral("--net"), QCoreApplication::applicationFilePath(),
            QStringLiteral("--gtest_filter=NetworkPathMonitorInside.*")});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QByteArray output = process.readAll();
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(NetworkPathMonitorInside, FirstPathThenEachChange)
{
    if (qEnvironmentVariableIsEmpty(kInsideVariable))
        GTEST_SKIP() << "runs inside the private network of NetworkPathMonitor";
    NetworkPathMonitor monitor;
    QList<NetworkPath> seen;
    QObject::connect(&monitor, &NetworkPathMonitor::pathUpdated, [&](NetworkPath path) { seen.append(path); });
    ASSERT_TRUE(monitor.start());
    EXPECT_TRUE(monitor.isRunning());

    // Only a loopback link here: the first report says no path.
    ASSERT_TRUE(waitForPath(seen, [](const NetworkPath&) { return true; }));
    EXPECT_FALSE(seen.front().isSatisfied);
    EXPECT_FALSE(NetworkPathMonitor::currentPath().isSatisfied);

    seen.clear();
    // A dummy link where the kernel has the driver, else one end of a veth pair (its peer keeps only a
    // link-local address, which is no path).
    if (!ip({"link", "add", "dummy7", "type", "dummy"})) {
        ASSERT_TRUE(ip({"link", "add", "dummy7", "type", "veth", "peer", "name", "dummy7p"}));
        ASSERT_TRUE(ip({"link", "set", "dummy7p", "up"}));
    }
    ASSERT_TRUE(ip({"addr", "add", "10.77.0.2/24", "dev", "dummy7"}));
    ASSERT_TRUE(ip({"link", "set", "dummy7", "up"}));
    ASSERT_TRUE(waitForPath(seen, [](const NetworkPath& p) { return p.isSatisfied; }));
    EXPECT_FALSE(seen.back().isConstrained);

    seen.clear();
    ASSERT_TRUE(ip({"link", "set", "dummy7", "down"}));
    ASSERT_TRUE(waitForPath(seen, [](const NetworkPath& p) { return !p.isSatisfied; }));

    // Cancelled: no further report, and a second cancel is harmless.
    monitor.cancel();
    monitor.cancel();
    EXPECT_FALSE(monitor.isRunning());
    seen.clear();
    ASSERT_TRUE(ip({"link", "set", "dummy7", "up"}));
    // A fresh monitor sees the change that the cancelled one must not report.
    NetworkPathMonitor witness;
    QList<NetworkPath> witnessed;
    QObject::connect(&witness, &NetworkPathMonitor::pathUpdated, [&](NetworkPath path) { witnessed.append(path); });
    ASSERT_TRUE(witness.start());
    ASSERT_TRUE(waitForPath(witnessed, [](const NetworkPath& p) { return p.isSatisfied; }));
    EXPECT_TRUE(seen.isEmpty());
}
