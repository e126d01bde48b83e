// Saving the settings (normalising, validating, storing, restarting the engine) and the quick controls;
// the update control against a local HTTPS release server. Without an engine a restart that is tried
// fails with the engine's own message, which is how these tests see whether the save asked for one.

#include "StateTestSupport.h"

#include "update/UpdatePublisherTest.h"
#include "update/UpdateTestSupport.h"

#include <QDir>
#include <QNetworkAccessManager>

using namespace fernwake;
using namespace fernwake::testing;
using namespace std::chrono_literals;

namespace {

const QString kProxyMessage =
    QStringLiteral("SOCKS5 Proxy must start with socks5:// or socks5h:// (e.g. socks5://127.0.0.1:1080).");
const QString kBlocklistMessage = QStringLiteral("Blocklist URL must start with https://, http://, or file://.");

QString missingEngineText()
{
    return TorrentDaemonError::helperBinaryMissing().description();
}

} // namespace

TEST(AppStateSettings, SavesNormaliseAndRejectedValuesChangeNothing)
{
    struct Case {
        const char* name;
        std::function<void(EngineConfiguration&)> edit;
        std::optional<QString> rejection;
        std::function<void(const EngineConfiguration&)> check;
    };
    const QString home = QDir::homePath();
    const QList<Case> cases{
        {"blank download folder becomes the default", [](EngineConfiguration& c) { c.defaultDownloadFolder = " \n"; },
            std::nullopt,
            [](const EngineConfiguration& c) {
                EXPECT_EQ(c.defaultDownloadFolder, EngineConfiguration::defaultDownloadsPath());
            }},
        {"tilde folders are expanded",
            [](EngineConfiguration& c) {
                c.defaultDownloadFolder = " ~/Films ";
                c.watchFolder = "~/Watch";
            },
            std::nullopt,
            [home](const EngineConfiguration& c) {
                EXPECT_EQ(c.defaultDownloadFolder, home + "/Films");
                EXPECT_EQ(c.watchFolder, home + "/Watch");
            }},
        {"refresh below 5", [](EngineConfiguration& c) { c.rssRefreshMinutes = 2; }, std::nullopt,
            [](const EngineConfiguration& c) { EXPECT_EQ(c.rssRefreshMinutes, 5); }},
        {"refresh above 1440", [](EngineConfiguration& c) { c.rssRefreshMinutes = 2000; }, std::nullopt,
            [](const EngineConfiguration& c) { EXPECT_EQ(c.rssRefreshMinutes, 1440); }},
        {"refresh 720 kept for this run", [](EngineConfiguration& c) { c.rssRefreshMinutes = 720; }, std::nullopt,
            [](const EngineConfiguration& c) { EXPECT_EQ(c.rssRefreshMinutes, 720); }},
        {"negative limits are unlimited",
            [](EngineConfiguration& c) {
                c.downloadLimitKBps = -5;
                c.uploadLimitKBps = -1;
            },
            std::nullopt,
            [](const EngineConfiguration& c) {
                EXPECT_EQ(c.downloadLimitKBps, 0);
                EXPECT_EQ(c.uploadLimitKBps, 0);
            }},
        {"proxy scheme in capitals is kept",
            [](EngineConfiguration& c) { c.socks5ProxyURL = " SOCKS5H://127.0.0.1:1080 "; }, std::nullopt,
            [](const EngineConfiguration& c) { EXPECT_EQ(c.socks5ProxyURL, "SOCKS5H://127.0.0.1:1080"); }},
        {"file blocklist in capitals", [](EngineConfiguration& c) { c.blocklistURL = "FILE:///tmp/list.p2p"; },
            std::nullopt, [](const EngineConfiguration& c) { EXPECT_EQ(c.blocklistURL, "FILE:///tmp/list.p2p"); }},
        {"bare proxy scheme has no host", [](EngineConfiguration& c) { c.socks5ProxyURL = "socks5://"; }, kProxyMessage,
            {}},
        {"web proxy", [](EngineConfiguration& c) { c.socks5ProxyURL = "http://127.0.0.1:8080"; }, kProxyMessage, {}},
        {"ftp blocklist", [](EngineConfiguration& c) { c.blocklistURL = "ftp://lists.example/x"; }, kBlocklistMessage,
            {}},
        {"both wrong: the proxy's message only",
            [](EngineConfiguration& c) {
                c.socks5ProxyURL = "proxy";
                c.blocklistURL = "ftp://x";
            },
            kProxyMessage, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness h{controllerTestSetup()};
        AppState& s = h.start(ControllerHarness::Engine::missing);
        const EngineConfiguration before = s.config();
        const QString folderBefore = s.addCustomDestinationFolder();
        EngineConfiguration edited = before;
        c.edit(edited);
        run(s.saveAndApplyConfiguration(edited));
        ASSERT_FALSE(h.toasts.isEmpty());
        if (c.rejection) {
            EXPECT_EQ(h.toasts.back().message, *c.rejection);
            EXPECT_TRUE(h.toasts.back().isError);
            EXPECT_EQ(h.toasts.size(), 1);
            EXPECT_EQ(s.config(), before);
            EXPECT_EQ(s.addCustomDestinationFolder(), folderBefore);
            EXPECT_FALSE(h.store->contains(AppStateKeys::engineConfig));
            continue;
        }
        c.check(s.config());
        EXPECT_EQ(s.addCustomDestinationFolder(), s.config().defaultDownloadFolder);
        const EngineConfiguration stored =
            EngineConfiguration::fromJson(QJsonDocument::fromJson(*h.store->data(AppStateKeys::engineConfig)).object());
        EngineConfiguration expectedStored = s.config();
        expectedStored.normalize();
        EXPECT_EQ(stored, expectedStored);
    }
}

TEST(AppStateSettings, OnlyEngineFacingChangesRestartTheEngine)
{
    ControllerHarness h{controllerTestSetup()};
    AppState& s = h.start(ControllerHarness::Engine::missing);
    const EngineConfiguration base = s.config();

    // Equal record: no restart, a snapshot, "Settings saved.".
    run(s.saveAndApplyConfiguration(base));
    EXPECT_EQ(h.toasts.back().message, "Settings saved.");
    EXPECT_FALSE(h.toasts.back().isError);

    // The five that apply without a restart.
    EngineConfiguration light = base;
    light.targetSeedRatio = 3.5;
    light.rssRefreshMinutes = 45;
    light.autoPauseAtRatio = true;
    light.streamReadySequentialFocus = false;
    run(s.saveAndApplyConfiguration(light));
    EXPECT_EQ(h.toasts.back().message, "Settings saved.");

    // An engine-facing one: the restart is tried; its failure is the error line and an error toast, and
    // the new settings stay applied and stored.
    EngineConfiguration heavy = light;
    heavy.listenPort = 5555;
    h.toasts.clear();
    run(s.saveAndApplyConfiguration(heavy));
    ASSERT_EQ(h.toasts.size(), 1);
    EXPECT_EQ(h.toasts.back().message, missingEngineText());
    EXPECT_TRUE(h.toasts.back().isError);
    EXPECT_EQ(s.daemonErrorMessage(), missingEngineText());
    EXPECT_EQ(s.config().listenPort, 5555);
    EXPECT_TRUE(h.store->data(AppStateKeys::engineConfig)->contains("5555"));

    // Each save decides against the settings applied when it starts: a second save of the same record,
    // made while the first awaits its restart, needs none.
    EngineConfiguration other = s.config();
    other.listenPort = 6001;
    h.toasts.clear();
    auto first = s.saveAndApplyConfiguration(other);
    run(s.saveAndApplyConfiguration(other));
    run(std::move(first));
    EXPECT_EQ(h.toastTexts(), (QStringList{"Settings saved.", missingEngineText()}));

    // The quick controls take the same path: the current cap only saves, another restarts.
    h.toasts.clear();
    s.setQuickDownloadLimitKBps(0);
    ASSERT_TRUE(waitUntil([&] { return !h.toasts.isEmpty(); }));
    EXPECT_EQ(h.toasts.back().message, "Settings saved.");
    h.toasts.clear();
    s.setQuickDownloadLimitKBps(2048);
    ASSERT_TRUE(waitUntil([&] { return !h.toasts.isEmpty(); }));
    EXPECT_EQ(h.toasts.back().message, missingEngineText());
    EXPECT_EQ(s.config().downloadLimitKBps, 2048);

    // Binding trims the name and re-evaluates the lock against the interfaces last listed.
    h.toasts.clear();
    s.bindVPNInterface("  utun4 \n");
    ASSERT_TRUE(waitUntil([&] { return !h.toasts.isEmpty(); }));
    EXPECT_EQ(s.config().bindNetworkInterface, "utun4");
    EXPECT_EQ(s.vpnLockStatus(), VPNTunnelLockStatus::killSwitchFrozen("utun4"));
    h.toasts.clear();
    s.bindVPNInterface("lo");
    ASSERT_TRUE(waitUntil([&] { return !h.toasts.isEmpty(); }));
    EXPECT_EQ(s.config().bindNetworkInterface, "lo");
    EXPECT_EQ(s.vpnLockStatus(), VPNTunnelLockStatus::lockedActive("lo", "127.0.0.1"));

    // 720 minutes read back as 360 at the next start.
    EngineConfiguration longInterval = s.config();
    longInterval.rssRefreshMinutes = 720;
    run(s.saveAndApplyConfiguration(longInterval));
    EXPECT_EQ(s.config().rssRefreshMinutes, 720);
    h.stop();
    h.toasts.clear();
    AppState& again = h.start(ControllerHarness::Engine::missing);
    EXPECT_EQ(again.config().rssRefreshMinutes, 360);
}

TEST(AppStateSettings, IdleSleepSwitchWakesOnlyWhenTurnedOffWhileAsleep)
{
    if (!bundledEngineBuilt())
        GTEST_SKIP() << "the bundled engine is not built";
    ControllerHarness h{controllerTestSetup()};
    h.storeConfig(h.baseConfig());
    AppState& s = h.start();
    ASSERT_TRUE(waitUntil([&] { return s.globalStats().isDaemonOnline; })) << s.daemonErrorMessage().value_or("");

    // The current value: nothing happens, nothing is stored.
    h.store->remove(AppStateKeys::engineConfig);
    s.setIdleBatterySleep(true);
    EXPECT_FALSE(h.store->contains(AppStateKeys::engineConfig));

    // Asleep after two idle snapshots (nothing is listed).
    h.snapshot();
    h.snapshot();
    ASSERT_TRUE(s.isEngineSleeping());
    ASSERT_FALSE(h.daemon->currentPID());

    // Turning it on again (it is on) does nothing; off wakes the idle state and takes a snapshot, which
    // relaunches the engine; no toast.
    h.toasts.clear();
    s.setIdleBatterySleep(false);
    EXPECT_FALSE(s.isEngineSleeping());
    EXPECT_FALSE(s.config().sleepEngineWhenIdle);
    EXPECT_TRUE(h.store->contains(AppStateKeys::engineConfig));
    ASSERT_TRUE(waitUntil([&] { return h.daemon->currentPID().has_value(); }));
    h.snapshot();
    h.snapshot();
    EXPECT_FALSE(s.isEngineSleeping());
    EXPECT_TRUE(h.toasts.isEmpty());
}

class AppStateUpdateTest : public UpdatePublisherTest {
protected:
    void SetUp() override
    {
        QFile::setPermissions(h.temp.path(), QFileDevice::Permissions(0x7700));
        apps = h.temp.filePath("apps");
        runningApp = makeRunningApp(apps, publicKeyOf(*key));
        QDir().mkpath(h.temp.filePath("update-cache"));
        h.manifestEndpoints = {QUrl(server.url("/api/health"))};
        h.customize = [this](AppStateServices& s) {
            s.sharedSession = std::make_unique<QNetworkAccessManager>();
            s.updateService = std::make_unique<AppUpdateService>(s.sharedSession.get(), runningApp);
            s.currentBundleURL = QUrl::fromLocalFile(bundle.isEmpty() ? runningApp : bundle);
            s.currentPID = endedPID();
        };
    }

    void publish(const QString& version) { publishRelease(server, h.temp.path(), version, *key); }

    ControllerHarness h{controllerTestSetup()};
    HttpsTestServer server{*tls};
    QString apps;
    QString runningApp;
    QString bundle;
};

TEST_F(AppStateUpdateTest, SilentCheckThenDownloadVerifyAndRestart)
{
    publish(QStringLiteral("9.9"));
    AppState& s = h.start(ControllerHarness::Engine::missing);
    EXPECT_EQ(s.updateState(), AppUpdateState::idle());

    // Nothing to download yet.
    s.downloadAndPrepareUpdate();
    EXPECT_EQ(s.updateState(), AppUpdateState::idle());

    // The launch check, 4 s after start, finds the release without a toast.
    h.clock->advance(4000ms);
    ASSERT_TRUE(waitUntil([&] { return s.updateState().kind() == AppUpdateState::Kind::available; }));
    EXPECT_EQ(s.updateState().release()->version, "9.9");
    EXPECT_TRUE(h.toasts.isEmpty());

    QList<AppUpdateState> states;
    QObject::connect(&s, &AppState::updateStateChanged, [&] { states << s.updateState(); });
    s.downloadAndPrepareUpdate();
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.front(), AppUpdateState::downloading(0.01, "9.9"));
    // A check while busy does nothing.
    run(s.checkForUpdates(true));
    EXPECT_EQ(s.updateState().kind(), AppUpdateState::Kind::downloading);
    ASSERT_TRUE(waitUntil([&] { return s.updateState().kind() == AppUpdateState::Kind::readyToRestart; }))
        << s.updateState().text();
    EXPECT_EQ(h.toasts.back().message, "Update v9.9 verified. Click Restart to Update.");
    EXPECT_TRUE(std::any_of(states.begin(), states.end(),
        [](const AppUpdateState& st) { return st.kind() == AppUpdateState::Kind::verifying; }));

    // The restart: the controller shuts down and the application is asked to quit; the swap script
    // replaces the running application and relaunches it.
    ASSERT_TRUE(waitUntil([&] { return h.clock->pendingDurationMs("poll") >= 0; }));
    s.restartToUpdate();
    EXPECT_EQ(h.platform->terminateCount, 1);
    h.clock->advance(0ms);
    EXPECT_EQ(h.clock->pendingDurationMs("poll"), -1);
    const QString marker = apps + "/relaunched.txt";
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(marker) && readFile(marker) == "9.9"; }));
    EXPECT_EQ(readFile(runningApp + "/share/version"), QByteArray("9.9"));
}

TEST_F(AppStateUpdateTest, UserChecksAndAnApplicationThatCannotBeReplaced)
{
    bundle = h.temp.filePath("NotAnAppFolder");
    QDir().mkpath(bundle);
    AppState& s = h.start(ControllerHarness::Engine::missing);

    // Every endpoint failing: failed with the updater's message, as an error toast.
    run(s.checkForUpdates(true));
    ASSERT_EQ(s.updateState().kind(), AppUpdateState::Kind::failed);
    EXPECT_EQ(h.toasts.back().message, s.updateState().text());
    EXPECT_TRUE(h.toasts.back().isError);
    s.downloadAndPrepareUpdate();
    EXPECT_EQ(s.updateState().kind(), AppUpdateState::Kind::failed);

    // Nothing newer.
    publish(QStringLiteral("1.1.2"));
    run(s.checkForUpdates(true));
    EXPECT_EQ(s.updateState(), AppUpdateState::upToDate("1.1.2"));
    EXPECT_EQ(h.toasts.back().message, "Up to date (v1.1.2).");

    publish(QStringLiteral("9.10"));
    run(s.checkForUpdates(true));
    EXPECT_EQ(h.toasts.back().message, "Fernwake v9.10 is ready to install.");
    s.downloadAndPrepareUpdate();
    ASSERT_TRUE(waitUntil([&] { return s.updateState().kind() == AppUpdateState::Kind::readyToRestart; }))
        << s.updateState().text();

    // The bundle cannot be replaced in place: the image is shown in the file manager, the state stays.
    s.restartToUpdate();
    EXPECT_EQ(h.toasts.back().message, "Opened verified update archive in Files.");
    EXPECT_EQ(s.updateState().kind(), AppUpdateState::Kind::readyToRestart);
    EXPECT_EQ(h.platform->callsNamed("revealFile").size(), 1);
    EXPECT_TRUE(h.platform->callsNamed("revealFile").front().text.endsWith(".dmg"));
    EXPECT_EQ(h.platform->terminateCount, 0);
}
