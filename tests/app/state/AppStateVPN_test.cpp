// The VPN lock against a real interface: inside a private network namespace this program runs again
// with a dummy wg0 link, binds the real engine to it, and takes the link down and up while the real
// path monitor watches; the controller freezes the swarm and resumes it.

#include "StateTestSupport.h"

#include "engine/NetworkAndMemoryInspector.h"
#include "fakes/TorrentMaker.h"

#include <QProcess>

using namespace fernwake;
using namespace fernwake::testing;
using namespace std::chrono_literals;

namespace {

constexpr const char* kInsideVariable = "FERNWAKE_STATE_VPN_INSIDE";

bool ipCommand(const QStringList& arguments)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), arguments);
    return ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

} // namespace

TEST(AppStateVPN, FreezeAndResumeInAPrivateNetwork)
{
    if (!canUseNetworkNamespaces())
        GTEST_SKIP() << "needs root and network namespaces (unshare --net); not available here";
    if (!bundledEngineBuilt())
        GTEST_SKIP() << "the bundled engine is not built";
    const PrivateNetworkRun inside = rerunInPrivateNetworkWithTunnel(
        QStringLiteral("AppStateVPNInside.*"), QString::fromLatin1(kInsideVariable), 240000);
    ASSERT_TRUE(inside.finished);
    EXPECT_EQ(inside.exitCode, 0) << inside.output.toStdString();
    EXPECT_TRUE(inside.output.contains("[  PASSED  ] 1 test")) << inside.output.toStdString();
}

TEST(AppStateVPNInside, BoundInterfaceGoesAndComesBack)
{
    if (qEnvironmentVariableIsEmpty(kInsideVariable))
        GTEST_SKIP() << "runs inside the private network of AppStateVPN";
    ControllerHarness h{controllerTestSetup()};
    h.interfaceSource = [] { return NetworkAndMemoryInspector::activeNetworkInterfaces(); };
    EngineConfiguration config = h.baseConfig();
    config.bindNetworkInterface = QStringLiteral("wg0");
    config.sleepEngineWhenIdle = false;
    h.storeConfig(config);
    const QList<TorrentFileSpec> files{{"Show/E01.mkv", QByteArray(40000, 'a')}};
    writeTorrentData(torrentFolder(config.defaultDownloadFolder, "Show", files), files);
    const QString torrent = h.temp.filePath("show.torrent");
    ASSERT_TRUE(writeBytes(torrent, makeTorrent("Show", files)));

    AppState& s = h.start();
    ASSERT_EQ(s.vpnLockStatus(), VPNTunnelLockStatus::lockedActive("wg0", "10.9.0.2"));
    ASSERT_TRUE(waitUntil([&] { return s.globalStats().isDaemonOnline; })) << s.daemonErrorMessage().value_or("");
    s.handleDroppedOrOpenedURLs({QUrl::fromLocalFile(torrent)});
    ASSERT_TRUE(waitUntil([&] {
        h.snapshot();
        const auto show = findByName(s, "Show");
        return show && show->phase == TransferPhase::seeding;
    }));
    const qint64 pid = *h.daemon->currentPID();

    // The link drops: the path monitor's report freezes the swarm at once.
    ASSERT_TRUE(ipCommand({"link", "set", "wg0", "down"}));
    ASSERT_TRUE(waitUntil([&] { return s.vpnLockStatus().isFrozen(); }));
    ASSERT_TRUE(waitUntil([&] { return s.daemonErrorMessage().has_value(); }));
    EXPECT_EQ(*s.daemonErrorMessage(),
        QStringLiteral("VPN Lock froze swarm \u2014 \u2018wg0\u2019 disconnected (0 B Wi-Fi leak)."));
    EXPECT_TRUE(waitUntil([&] { return processGone(pid); }));
    EXPECT_FALSE(s.globalStats().isDaemonOnline);
    EXPECT_EQ(s.globalStats().downloadSpeedBps, 0);
    EXPECT_EQ(s.globalStats().uploadSpeedBps, 0);
    EXPECT_FALSE(s.isEngineSleeping());
    EXPECT_EQ(s.networkStatus(), NetworkConnectivityStatus::offline);

    // Each poll while frozen stops the engine again and waits 12 s.
    ASSERT_TRUE(waitUntil([&] { return h.clock->pendingDurationMs("poll") >= 0; }));
    const auto rounds = h.clock->requestedDurationsMs("poll").size();
    h.clock->advance(std::chrono::milliseconds(h.clock->pendingDurationMs("poll")));
    ASSERT_TRUE(waitUntil([&] { return h.clock->requestedDurationsMs("poll").size() > rounds; }));
    EXPECT_EQ(h.clock->requestedDurationsMs("poll").back(), 12000);
    EXPECT_FALSE(h.daemon->currentPID());

    // The link returns: the message goes, the engine is relaunched, the transfer seeds again.
    ASSERT_TRUE(ipCommand({"link", "set", "wg0", "up"}));
    ASSERT_TRUE(waitUntil([&] { return h.sawToast(QStringLiteral("VPN reconnected \u2014 transfers resumed.")); }));
    EXPECT_FALSE(s.daemonErrorMessage());
    EXPECT_EQ(s.vpnLockStatus(), VPNTunnelLockStatus::lockedActive("wg0", "10.9.0.2"));
    EXPECT_TRUE(s.globalStats().isDaemonOnline);
    EXPECT_EQ(s.networkStatus(), NetworkConnectivityStatus::online);
    ASSERT_TRUE(h.daemon->currentPID());
    EXPECT_NE(*h.daemon->currentPID(), pid);
    ASSERT_TRUE(waitUntil([&] {
        h.snapshot();
        const auto show = findByName(s, "Show");
        return show && show->phase == TransferPhase::seeding;
    }));
}
