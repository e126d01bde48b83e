// The VPN lock against a real interface: inside a private network namespace this program runs again
// with a dummy wg0 link, binds the real engine to it, and takes the link down and up while the real
// path monitor watches; the controller freezes the swarm and resumes it.

#include "StateTestSupport.h"

#include "engine/NetworkAndMemoryInspector.h"
#include "engine/TorrentMaker.h"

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

std::optional<TransferItem> transferNamed(const AppState& s, const QString& name)
{
    for (const TransferItem& t : s.transfers()) {
        if (t.rawName == name)
            return t;
    }
    return std::nullopt;
}

} // namespace

TEST(AppStateVPN, FreezeAndResumeInAPrivateNetwork)
{
    if (!canUseNetworkNamespaces())
        GTEST_SKIP() << "needs root and network namespaces (unshare --net); not available here";
    if (!engineBuilt())
        GTEST_SKIP() << "the bundled engine is not built";
    const QString script =
        QStringLiteral("set -e\n"
                       "ip link set lo up\n"
                       "ip link add wg0 type dummy 2>/dev/null || ip link add wg0 type veth peer name wg0p\n"
                       "ip addr add 10.9.0.2/24 dev wg0\n"
                       "if ip link show wg0p >/dev/null 2>&1; then ip link set wg0p up; fi\n"
                       "ip link set wg0 up\n"
                       "for i in $(seq 50); do ip link show wg0 | grep -q LOWER_UP && break; sleep 0.05; done\n"
                       "exec \"$1\" --gtest_filter=AppStateVPNInside.*\n");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kInsideVariable), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("unshare"),
        {QStringLiteral("--net"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
            QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(process.waitForFinished(240000));
    const QByteArray output = process.readAll();
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(AppStateVPNInside, BoundInterfaceGoesAndComesBack)
{
    if (qEnvironmentVariableIsEmpty(kInsideVariable))
        GTEST_SKIP() << "runs inside the private network of AppStateVPN";
    StateHarness h;
    h.interfaceSource = [] { return NetworkAndMemoryInspector::activeNetworkInterfaces(); };
    EngineConfiguration config = h.baseConfig();
    config.bindNetworkInterface = QStringLiteral("wg0");
    config.sleepEngineWhenIdle = false;
    h.storeConfig(config);
    const QList<TorrentFileSpec> files{{"Show/E01.mkv", QByteArray(40000, 'a')}};
    writeTorrentData(config.defaultDownloadFolder, files);
    const QString torrent = h.temp.filePath("show.torrent");
    ASSERT_TRUE(writeBytes(torrent, makeTorrent("Show", files)));

    AppState& s = h.start();
    ASSERT_EQ(s.vpnLockStatus(), VPNTunnelLockStatus::lockedActive("wg0", "10.9.0.2"));
    ASSERT_TRUE(waitUntil([&] { return s.globalStats().isDaemonOnline; })) << s.daemonErrorMessage().value_or("");
    s.handleDroppedOrOpenedURLs({QUrl::fromLocalFile(torrent)});
    ASSERT_TRUE(waitUntil([&] {
        h.snapshot();
        const auto show = transferNamed(s, "Show");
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
        const auto show = transferNamed(s, "Show");
        return show && show->phase == TransferPhase::seeding;
    }));
}
