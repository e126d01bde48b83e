// The controller's start-up reading of the stored state, its toasts and interface preferences on the
// virtual clock, and the store it keeps them in. No engine is installed here: the first poll only
// reports that.

#include "StateTestSupport.h"
#include "state/BuildInfo.h"

#include "fakes/LocalHttpServer.h"
#include "model/JsonCoding.h"
#include "rss/CuratedTorrentFeedDirectory.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace fernwake;
using namespace fernwake::testing;
using namespace std::chrono_literals;

namespace {

// Builds one rule as a bare JSON object, so callers add the brackets and commas of the stored
// array themselves. The id is taken as plain text, which lets a case pass one that is no UUID. Two
// fixed values matter to the checks: isEnabled true makes the rule count as active, and seenKeys
// holds the single key "a".
QByteArray ruleJSON(const QString& id, const QString& name)
{
    return QJsonDocument(
        QJsonObject{{"id", id}, {"name", name}, {"feedURL", "https://feeds.example/rss"}, {"isEnabled", true},
            {"resolutionFilter", "1080p"}, {"requireHEVC", false}, {"requireMultiOrDualSub", false},
            {"includeKeywords", "show"}, {"excludeKeywords", ""}, {"destinationFolder", "/tmp/x"},
            {"streamReadyPriority", true}, {"seenKeys", QJsonArray{"a"}}, {"lastMatchedCount", 2}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

// Nothing is put in the store before the start. The order of the checks matters: those made before
// the wait see the state left by the start alone, and the wait then lets the first poll set the
// error line.
TEST(AppStateStartup, FirstRunStartsFromTheDefaults)
{
    ControllerHarness h{controllerTestSetup()};
    AppState& s = h.start(ControllerHarness::Engine::missing);

    // The record is compared as a whole first. The literals after it pin single defaults, since a
    // changed default would alter both sides of the comparison and still pass.
    const EngineConfiguration defaults;
    EXPECT_EQ(s.config(), defaults);
    EXPECT_EQ(s.config().defaultDownloadFolder, EngineConfiguration::defaultDownloadsPath());
    EXPECT_EQ(s.config().listenPort, 4248);
    EXPECT_EQ(s.config().rssRefreshMinutes, 15);
    EXPECT_TRUE(s.config().sleepEngineWhenIdle);
    EXPECT_EQ(s.addCustomDestinationFolder(), s.config().defaultDownloadFolder);
    EXPECT_TRUE(s.rssRules().isEmpty());
    EXPECT_TRUE(s.rssMatchedHistory().isEmpty());
    EXPECT_EQ(s.sidebarMode(), SidebarDisplayMode::expanded);
    EXPECT_EQ(s.sortOrder(), TransferSortOrder::recent);
    EXPECT_FALSE(s.showRawFilenames());
    EXPECT_EQ(s.selectedSection(), AppSection::transfers);
    EXPECT_EQ(s.airingAnimePicks(), CuratedTorrentFeedDirectory::fallbackSeasonalAnime());
    EXPECT_EQ(s.updateState(), AppUpdateState::idle());
    EXPECT_EQ(s.networkStatus(), NetworkConnectivityStatus::online);

    // Before the first snapshot: offline, nothing listed, the first telemetry taken without the engine.
    EXPECT_FALSE(s.globalStats().isDaemonOnline);
    EXPECT_TRUE(s.transfers().isEmpty());
    EXPECT_FALSE(s.daemonErrorMessage());
    EXPECT_EQ(s.memoryTelemetry().appResidentMB, 42);
    EXPECT_EQ(s.memoryTelemetry().daemonResidentMB, 0);
    EXPECT_EQ(s.availableInterfaces(), h.interfaces);

    // The first poll runs once the initializer has returned; a missing engine is its error line.
    ASSERT_TRUE(waitUntil([&] { return s.daemonErrorMessage().has_value(); }));
    EXPECT_EQ(*s.daemonErrorMessage(), TorrentDaemonError::helperBinaryMissing().description());
    // Starting from defaults does not write them: the settings key is still absent after the first
    // poll has reported.
    EXPECT_FALSE(h.store->contains(QString::fromLatin1(AppStateKeys::engineConfig)));
}

// Each case fills the store before the controller exists, because the entries are read during the
// start. Most cases expect the default for that one entry, whether the value is malformed, of
// another stored kind or not an exact match.
TEST(AppStateStartup, StoredEntriesThatCannotBeReadKeepTheirStartValues)
{
    // The check receives the harness as well as the controller, so it can compare the value in use
    // with what is still stored.
    struct Case {
        const char* name;
        std::function<void(ControllerHarness&)> prepare;
        std::function<void(const AppState&, const ControllerHarness&)> check;
    };
    const QString goodID = QStringLiteral("6F0B1C1E-35D2-4F27-9C54-2B6E2C3C8E11");
    const QList<Case> cases{
        {"settings that are not JSON stay stored and unused",
            [](ControllerHarness& h) { h.store->setData(AppStateKeys::engineConfig, "{not json"); },
            [](const AppState& s, const ControllerHarness& h) {
                EXPECT_EQ(s.config(), EngineConfiguration());
                // The unreadable bytes must survive the start; writing the defaults back over them
                // would lose the user's entry.
                EXPECT_EQ(h.store->data(AppStateKeys::engineConfig), QByteArray("{not json"));
            }},
        {"settings stored as text are another type",
            [](ControllerHarness& h) { h.store->setString(AppStateKeys::engineConfig, "{\"listenPort\":5000}"); },
            [](const AppState& s, const ControllerHarness&) { EXPECT_EQ(s.config().listenPort, 4248); }},
        {"settings with a wrong value type",
            [](ControllerHarness& h) { h.store->setData(AppStateKeys::engineConfig, "{\"listenPort\":\"5000\"}"); },
            [](const AppState& s, const ControllerHarness&) { EXPECT_EQ(s.config(), EngineConfiguration()); }},
        {"decoded settings are clamped and fill missing keys",
            [](ControllerHarness& h) {
                // Three keys are given and each takes a different way: 720 minutes is reduced to
                // 360, port 80 comes back as the default 4248, and the folder is kept as written.
                // Keys that are left out, such as enableDHT, take their defaults.
                h.store->setData(AppStateKeys::engineConfig,
                    "{\"rssRefreshMinutes\":720,\"listenPort\":80,\"defaultDownloadFolder\":\"/srv/dl\"}");
            },
            [](const AppState& s, const ControllerHarness&) {
                EXPECT_EQ(s.config().rssRefreshMinutes, 360);
                EXPECT_EQ(s.config().listenPort, 4248);
                EXPECT_EQ(s.config().defaultDownloadFolder, "/srv/dl");
                // The folder offered when adding a transfer follows the stored download folder
                // from the start, without a save in between.
                EXPECT_EQ(s.addCustomDestinationFolder(), "/srv/dl");
                EXPECT_TRUE(s.config().enableDHT);
            }},
        {"one bad rule costs that rule only",
            [goodID](ControllerHarness& h) {
                // Both objects have the same fields and differ in id and name, so the malformed id
                // is what drops the second one.
                h.store->setData(
                    AppStateKeys::rssRules, "[" + ruleJSON(goodID, "Good") + "," + ruleJSON("not-a-uuid", "Bad") + "]");
            },
            [](const AppState& s, const ControllerHarness& h) {
                ASSERT_EQ(s.rssRules().size(), 1);
                EXPECT_EQ(s.rssRules().front().name, "Good");
                // The bad rule is skipped in memory only. Reading must not write the shortened
                // list back, so its text is still in the stored array.
                EXPECT_TRUE(h.store->data(AppStateKeys::rssRules)->contains("Bad"));
            }},
        {"good rules are read in order",
            [goodID](ControllerHarness& h) {
                h.store->setData(AppStateKeys::rssRules, "[" + ruleJSON(goodID, "Good") + "]");
            },
            [goodID](const AppState& s, const ControllerHarness&) {
                ASSERT_EQ(s.rssRules().size(), 1);
                EXPECT_EQ(s.rssRules().front().id, QUuid::fromString(goodID));
                EXPECT_EQ(s.rssRules().front().seenKeys, QSet<QString>{"a"});
                EXPECT_EQ(s.activeRSSRuleCount(), 1);
            }},
        {"history that is not an array",
            [](ControllerHarness& h) { h.store->setData(AppStateKeys::rssMatchedHistory, "{}"); },
            [](const AppState& s, const ControllerHarness&) { EXPECT_TRUE(s.rssMatchedHistory().isEmpty()); }},
        {"sidebar mode is matched exactly",
            [](ControllerHarness& h) { h.store->setString(AppStateKeys::sidebarMode, "Compact"); },
            [](const AppState& s, const ControllerHarness&) {
                // The stored word is lower case "compact"; with a capital it matches no mode and
                // the start value stays.
                EXPECT_EQ(s.sidebarMode(), SidebarDisplayMode::expanded);
            }},
        {"sidebar mode compact", [](ControllerHarness& h) { h.store->setString(AppStateKeys::sidebarMode, "compact"); },
            [](const AppState& s, const ControllerHarness&) {
                EXPECT_EQ(s.sidebarMode(), SidebarDisplayMode::compact);
            }},
        {"sort order in lower case is no order",
            [](ControllerHarness& h) { h.store->setString(AppStateKeys::sortOrder, "size"); },
            [](const AppState& s, const ControllerHarness&) { EXPECT_EQ(s.sortOrder(), TransferSortOrder::recent); }},
        {"sort order Size", [](ControllerHarness& h) { h.store->setString(AppStateKeys::sortOrder, "Size"); },
            [](const AppState& s, const ControllerHarness&) { EXPECT_EQ(s.sortOrder(), TransferSortOrder::size); }},
        {"sort order stored as a Boolean",
            [](ControllerHarness& h) { h.store->setBool(AppStateKeys::sortOrder, true); },
            [](const AppState& s, const ControllerHarness&) { EXPECT_EQ(s.sortOrder(), TransferSortOrder::recent); }},
        {"raw file names stored as text read as false",
            [](ControllerHarness& h) { h.store->setString(AppStateKeys::showRawFilenames, "true"); },
            [](const AppState& s, const ControllerHarness&) { EXPECT_FALSE(s.showRawFilenames()); }},
        {"raw file names on", [](ControllerHarness& h) { h.store->setBool(AppStateKeys::showRawFilenames, true); },
            [](const AppState& s, const ControllerHarness&) { EXPECT_TRUE(s.showRawFilenames()); }},
    };
    // A harness per case keeps one case's stored entries and virtual time out of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness h{controllerTestSetup()};
        c.prepare(h);
        const AppState& s = h.start(ControllerHarness::Engine::missing);
        // The checks run inside lambdas, so a failed ASSERT there leaves only the lambda and the
        // loop goes on to the next case. The trace above is what ties such a failure to its case.
        c.check(s, h);
    }
}

// The lock status is known as soon as the start returns, but the message about it comes only with
// the first poll, so the status and the empty message are checked before anything waits.
TEST(AppStateStartup, MissingBoundInterfaceIsFrozenWithoutMessageUntilThePoll)
{
    ControllerHarness h{controllerTestSetup()};
    EngineConfiguration config = h.baseConfig();
    // This name has to be absent from the harness's interface list; a listed interface would not
    // give the frozen status.
    config.bindNetworkInterface = QStringLiteral("wg9");
    h.storeConfig(config);
    AppState& s = h.start(ControllerHarness::Engine::missing);
    EXPECT_EQ(s.vpnLockStatus(), VPNTunnelLockStatus::killSwitchFrozen("wg9"));
    EXPECT_FALSE(s.daemonErrorMessage());
    ASSERT_TRUE(waitUntil([&] { return s.daemonErrorMessage().has_value(); }));
    EXPECT_EQ(*s.daemonErrorMessage(),
        QStringLiteral("VPN Lock froze swarm \u2014 \u2018wg9\u2019 disconnected (0 B Wi-Fi leak)."));
    // Frozen: the next round waits 12 s.
    ASSERT_TRUE(waitUntil([&] { return h.clock->pendingDurationMs("poll") >= 0; }));
    // The clock answers -1 while no poll wait is pending. The error line alone does not show that
    // the round has reached its wait, so the wait is awaited first and its length read afterwards.
    EXPECT_EQ(h.clock->pendingDurationMs("poll"), 12000);
}

// A banner's time is 4.2 s on the virtual clock. Every advance is chosen to fall between the end
// of an older banner's time and the end of the newer one's, so a dismissal that hit the wrong
// banner would show.
TEST(AppStateToasts, EachBannerStaysItsOwnTimeAndOnlyItsOwnDismissalRemovesIt)
{
    ControllerHarness h{controllerTestSetup()};
    AppState& s = h.start(ControllerHarness::Engine::missing);

    s.showToast("First");
    // Kept to show further down that a later banner does not get this id again.
    const QUuid first = s.toastBanner()->id;
    h.clock->advance(1000ms);
    s.showToast("Second", true);
    ASSERT_TRUE(s.toastBanner());
    EXPECT_EQ(s.toastBanner()->message, "Second");
    EXPECT_TRUE(s.toastBanner()->isError);
    // 4.2 s after the second, not after the first.
    h.clock->advance(3300ms);
    // The clock is at 4.3 s: the first banner's time ran out at 4.2 s, while the second, shown at
    // 1.0 s, is due at 5.2 s.
    EXPECT_TRUE(s.toastBanner());
    h.clock->advance(900ms);
    // 3.3 s and 0.9 s make exactly 4.2 s since the second banner, so it goes on the boundary
    // itself.
    EXPECT_FALSE(s.toastBanner());

    // The same text twice: two banners, the first's dismissal cancelled.
    s.showToast("Same");
    const QUuid a = s.toastBanner()->id;
    h.clock->advance(2000ms);
    s.showToast("Same");
    EXPECT_NE(s.toastBanner()->id, a);
    EXPECT_NE(s.toastBanner()->id, first);
    h.clock->advance(2500ms);
    // Counted from the first "Same", this is 4.5 s, past its 4.2 s. The second was shown at 2.0 s
    // and is due at 6.2 s, so the next advance, to 6.5 s, removes it.
    EXPECT_TRUE(s.toastBanner());
    h.clock->advance(2000ms);
    EXPECT_FALSE(s.toastBanner());

    // Dismissed by the user after 1 s; a banner shown then is not removed by the old dismissal.
    s.showToast("Dismissed");
    h.clock->advance(1000ms);
    s.setToastBanner(std::nullopt);
    // This banner is set directly, not through showToast, and gets no dismissal of its own. The
    // one left from "Dismissed" would have been due 3.2 s later, well within the 5 s that follow,
    // and must not take it away.
    const ToastBanner foreign{QUuid::createUuid(), "Placed by the overlay", false};
    s.setToastBanner(foreign);
    h.clock->advance(5000ms);
    EXPECT_EQ(s.toastBanner(), foreign);
}

TEST(AppStateToasts, InterfacePreferencesAreStoredAndReadBack)
{
    ControllerHarness h{controllerTestSetup()};
    {
        AppState& s = h.start(ControllerHarness::Engine::missing);
        // Starting from hidden lets two toggles show both steps: hidden goes to compact, and
        // compact to expanded.
        s.setSidebarMode(SidebarDisplayMode::hidden);
        s.toggleSidebar();
        EXPECT_EQ(s.sidebarMode(), SidebarDisplayMode::compact);
        s.toggleSidebar();
        EXPECT_EQ(s.sidebarMode(), SidebarDisplayMode::expanded);
        s.setSortOrder(TransferSortOrder::size);
        // The capitalised form matters, since the start-up reading accepts "Size" and treats
        // "size" as no order.
        EXPECT_EQ(h.store->string(AppStateKeys::sortOrder), QStringLiteral("Size"));
        s.toggleFilenameDisplayMode();
        s.toggleFilenameDisplayMode();
        // Two toggles return to the start value, yet the entry now holds an explicit false instead
        // of being absent.
        EXPECT_EQ(h.store->boolean(AppStateKeys::showRawFilenames), false);
        EXPECT_EQ(h.store->string(AppStateKeys::sidebarMode), QStringLiteral("expanded"));
        h.stop();
    }
    // A fresh store on the same file: what was written reached the disk with its types.
    h.store->flush();
    // The new store is built before the assignment releases the old one, so anything the old store
    // wrote only on its destruction could come too late. That is why it is flushed first.
    h.store = std::make_shared<UserDefaultsStore>(h.store->filePath());
    AppState& again = h.start(ControllerHarness::Engine::missing);
    EXPECT_EQ(again.sortOrder(), TransferSortOrder::size);
    // The value alone would prove little, because false is also the default; the stored kind shows
    // that the entry itself was read back.
    EXPECT_EQ(h.store->kind(AppStateKeys::showRawFilenames), UserDefaultsStore::Kind::boolean);
    EXPECT_FALSE(again.showRawFilenames());
}

TEST(AppStateStore, KeepsKindsAndSurvivesDamage)
{
    QTemporaryDir dir;
    // The subfolder does not exist yet in the temporary directory, so the store has to create it
    // when it writes.
    const QString path = dir.filePath("Fernwake/defaults.json");
    {
        // No flush is called in this block. The write is still pending at its end, and leaving the
        // scope is what brings it to disk.
        UserDefaultsStore store(path);
        // The length is given because the first byte is zero, and a plain C string would end
        // there. The eight bytes are the two escapes, the space and the five letters.
        store.setData("d", QByteArray("\x00\x01 bytes", 8));
        store.setString("s", "text");
        store.setBool("b", true);
        store.remove("missing");
        EXPECT_TRUE(store.hasPendingWrite());
    }
    // The file must not be readable by the group or by others; the owner's bits are left out of
    // the check.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    UserDefaultsStore reread(path);
    EXPECT_EQ(reread.data("d"), QByteArray("\x00\x01 bytes", 8));
    EXPECT_EQ(reread.string("s"), QStringLiteral("text"));
    EXPECT_EQ(reread.boolean("b"), true);
    // Each kind is read only through its own accessor. Asking for the wrong kind yields nothing
    // and does not convert.
    EXPECT_FALSE(reread.data("s"));
    EXPECT_FALSE(reread.string("d"));
    EXPECT_FALSE(reread.boolValue("s"));
    EXPECT_FALSE(reread.contains("missing"));

    // One damaged entry is passed over; the others stay.
    QFile file(path);
    // Opening with WriteOnly alone truncates, so the entries written by the store are gone and
    // only the text below is read.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The two unusable entries fail differently: "bad" has the right shape but a value that cannot
    // be read as data, and "odd" is a number where an object is expected.
    file.write(R"({"good":{"kind":"string","value":"kept"},"bad":{"kind":"data","value":"%%%"},"odd":7})");
    file.close();
    UserDefaultsStore damaged(path);
    EXPECT_EQ(damaged.string("good"), QStringLiteral("kept"));
    EXPECT_FALSE(damaged.contains("bad"));
    EXPECT_FALSE(damaged.contains("odd"));

    // A file that is no JSON at all is an empty store.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not json");
    file.close();
    // The reopened file lost the entry "good" as well, so finding it here would mean the content
    // came from somewhere other than the file.
    EXPECT_FALSE(UserDefaultsStore(path).contains("good"));
}

// The two entries are judged separately: an unusable build number falls back to 6 while the
// supplied version "2.0" stays in use.
TEST(AppStateUpdateVersion, VersionAndBuildFallBackWhenTheEntriesAreUnusable)
{
    // An empty optional means that the entry is absent, which is not the same as an empty text. A
    // build is accepted only if the whole text is a number that fits: "+7" gives 7, while "12a", a
    // leading space and a value beyond 64 bits all fall back.
    struct Case {
        std::optional<QString> shortVersion;
        std::optional<QString> build;
        QString version;
        std::int64_t buildNumber;
    };
    const QList<Case> cases{
        // Nothing supplied: the build's own version and build number.
        {std::nullopt, std::nullopt, QStringLiteral(FERNWAKE_APP_VERSION), FERNWAKE_APP_BUILD_NUMBER},
        {QStringLiteral("2.0.1"), QStringLiteral("41"), "2.0.1", 41},
        {QStringLiteral("2.0"), QStringLiteral("+7"), "2.0", 7},
        {QStringLiteral("2.0"), QStringLiteral("-3"), "2.0", -3},
        {QStringLiteral("2.0"), QStringLiteral("12a"), "2.0", 6},
        {QStringLiteral("2.0"), QStringLiteral(""), "2.0", 6},
        {QStringLiteral("2.0"), QStringLiteral(" 12"), "2.0", 6},
        {QStringLiteral("2.0"), QStringLiteral("99999999999999999999"), "2.0", 6},
    };
    for (const Case& c : cases) {
        ControllerHarness h{controllerTestSetup()};
        // The services have to be altered before the start that uses them. Capturing the case by
        // reference is fine here because the harness lives no longer than this pass of the loop.
        h.customize = [&c](AppStateServices& s) {
            s.bundleShortVersion = c.shortVersion;
            s.bundleVersion = c.build;
        };
        const AppState& s = h.start(ControllerHarness::Engine::missing);
        EXPECT_EQ(s.currentAppVersion(), c.version);
        EXPECT_EQ(s.currentBuildNumber(), c.buildNumber) << c.build.value_or("(none)").toStdString();
    }
}

// A poll wait and a toast dismissal are made pending first, as otherwise finding none after the
// shutdown would prove nothing.
TEST(AppStateLifecycle, ShutdownLeavesNoLoopAndCanBeRepeated)
{
    ControllerHarness h{controllerTestSetup()};
    AppState& s = h.start(ControllerHarness::Engine::missing);
    ASSERT_TRUE(waitUntil([&] { return h.clock->pendingDurationMs("poll") >= 0; }));
    s.showToast("Bye");
    s.shutdownForTermination();
    // No virtual time passes in this step, so the waits found missing below were cancelled and did
    // not simply run out.
    h.clock->advance(0ms);
    EXPECT_EQ(h.clock->pendingDurationMs("poll"), -1);
    EXPECT_EQ(h.clock->pendingDurationMs("feedTimer"), -1);
    EXPECT_EQ(h.clock->pendingDurationMs("toast"), -1);
    // The requests made so far are counted, so that a loop that asked for another wait after the
    // shutdown would show even if that wait had already ended.
    const auto polls = h.clock->requestedDurationsMs("poll").size();
    h.clock->advance(3500ms);
    EXPECT_EQ(h.clock->requestedDurationsMs("poll").size(), polls);
    // One request in the whole run: the feed loop asked for its first wait and never came round
    // again.
    EXPECT_EQ(h.clock->requestedDurationsMs("feedTimer").size(), 1);
    EXPECT_TRUE(s.toastBanner()); // the cancelled dismissal leaves the banner
    s.shutdownForTermination();
    EXPECT_FALSE(h.pathMonitorRunning());
}

// Quitting while a .torrent link is still downloading, pasted (with its pending row) or dropped: the add
// ends with the controller, and nothing reports back into a controller that is being destroyed.
TEST(AppStateLifecycle, QuitWhileALinkDownloadsReportsNothingBack)
{
    struct Case {
        const char* name;
        std::function<void(AppState&, const QString&)> add;
    };
    // The same address enters by two routes, as text typed or pasted into the field and as a URL
    // handed over by a drop.
    const QList<Case> cases{
        {"pasted", [](AppState& s, const QString& url) { s.submitInlineMagnetOrURL(url); }},
        {"dropped", [](AppState& s, const QString& url) { s.handleDroppedOrOpenedURLs({QUrl(url)}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer site;
        // The server accepts the request but holds back the answer, which keeps the download in
        // progress for as long as the case needs it. It is declared before the harness, so it also
        // outlives the controller.
        site.stall("/held.torrent");
        site.start();
        ControllerHarness h{controllerTestSetup()};
        AppState& s = h.start(ControllerHarness::Engine::missing);
        c.add(s, site.url(QStringLiteral("/held.torrent")));
        ASSERT_TRUE(waitUntil([&] { return !site.requestsTo("/held.torrent").empty(); }));

        // The slots record only once this is set. Changes to the pending rows or the toast during
        // the shutdown itself are allowed; those during destruction are not.
        bool destroying = false;
        QStringList lateReports;
        QObject::connect(&s, &AppState::pendingMagnetsChanged, [&] {
            if (destroying)
                lateReports << QStringLiteral("pending rows");
        });
        QObject::connect(&s, &AppState::toastBannerChanged, [&] {
            if (destroying)
                lateReports << QStringLiteral("toast");
        });
        s.shutdownForTermination();
        destroying = true;
        // This destroys the controller, so the reference to it must not be used from here on.
        h.state.reset();
        EXPECT_TRUE(lateReports.isEmpty()) << lateReports.join(QStringLiteral(", "));
    }
}

TEST(AppStateLifecycle, PressureAndPowerEventsRefreshTheTelemetry)
{
    ControllerHarness h{controllerTestSetup()};
    AppState& s = h.start(ControllerHarness::Engine::missing);
    EXPECT_FALSE(s.memoryTelemetry().pressureWarning);

    emit h.pressureSource->pressureEvent(MemoryPressureLevel::warning);
    // There is no wait between the signal and this check: the controller has to handle the event
    // before emit returns.
    EXPECT_TRUE(s.memoryTelemetry().pressureWarning);
    // Nothing tells the controller of a return to normal: the warning stays for the run.
    ASSERT_TRUE(waitUntil([&] { return s.daemonErrorMessage().has_value(); }));
    h.snapshot();
    EXPECT_TRUE(s.memoryTelemetry().pressureWarning);

    // Changing the readings announces nothing by itself; the controller takes them up when the
    // power source signals.
    h.power.onBattery = true;
    h.power.batteryPercent = 41;
    h.power.isLowPowerMode = true;
    int changes = 0;
    QObject::connect(&s, &AppState::memoryTelemetryChanged, [&] { ++changes; });
    emit h.powerSource->powerStateChanged();
    // Three values changed together, but they are announced as one change.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(s.memoryTelemetry().onBatteryPower);
    EXPECT_EQ(s.memoryTelemetry().batteryPercent, 41);
    EXPECT_TRUE(s.memoryTelemetry().isLowPowerMode);
    // The same reading again announces nothing.
    emit h.powerSource->powerStateChanged();
    EXPECT_EQ(changes, 1);
}
