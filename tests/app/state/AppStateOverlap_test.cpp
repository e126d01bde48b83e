// Work that overlaps in the controller: a snapshot read while an action or a freeze lands, a cancel
// while the add is still on its way, a rule edited while its feed is fetched, a preview replaced while
// it loads, a dispatch that resumes while the controller is destroyed. The engine is a scripted stand-in
// whose replies a test can hold until the overlapping work has landed; feeds and .torrent files come
// from a local server that holds its reply the same way.

#include "StateTestSupport.h"

#include "fakes/LocalHttpServer.h"
#include "fakes/ScriptedEngine.h"

#include "fakes/TorrentMaker.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>

#include <condition_variable>
#include <mutex>

using namespace fernwake;
using namespace fernwake::testing;
using namespace std::chrono_literals;

namespace {

// Where one engine request waits, on the engine's server thread, until the test lets it go. Armed, it
// stops the next request that reaches it; that request reports its arrival and waits for open().
class Gate {
public:
    explicit Gate(const std::atomic<bool>& stopping)
        : m_stopping(stopping)
    { }

    void arm()
    {
        std::lock_guard guard(m_lock);
        m_armed = true;
        m_arrived = false;
        m_open = false;
    }
    bool arrived()
    {
        std::lock_guard guard(m_lock);
        return m_arrived;
    }
    void open()
    {
        {
            std::lock_guard guard(m_lock);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // Called by a handler: returns at once unless armed.
    void pass()
    {
        std::unique_lock lock(m_lock);
        if (!m_armed)
            return;
        m_armed = false;
        m_arrived = true;
        m_changed.wait(lock, [this] { return m_open || m_stopping; });
    }

private:
    const std::atomic<bool>& m_stopping;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_armed = false;
    bool m_arrived = false;
    bool m_open = false;
};

// A scripted engine with a list of transfers that pause, resume, removal and adds change. Gates: the
// session read (GET /stats, also the launch's readiness ping), the list (GET /torrents) and a transfer's
// figures (GET /torrents/<id>/stats/v1).
class ListEngine {
public:
    struct Torrent {
        int id = 0;
        std::string name;
        std::string state = "paused";
    };

    explicit ListEngine(const QString& folder)
        : engine(folder)
    {
        engine.on("GET", "/stats", [this](const HttpRequest&, HttpResponse& res) {
            sessionGate.pass();
            res.set_content(
                R"({"counters":{"fetched_bytes":0,"uploaded_bytes":0},"download_speed":{"mbps":0},"upload_speed":{"mbps":0},"peers":{"live":0,"seen":0}})",
                "application/json");
        });
        engine.on("GET", "/torrents", [this](const HttpRequest&, HttpResponse& res) {
            listGate.pass();
            nlohmann::json list = nlohmann::json::array();
            {
                std::lock_guard guard(m_lock);
                for (const Torrent& t : m_torrents)
                    list.push_back({{"id", t.id}, {"name", t.name}, {"info_hash", hash(t.id)}});
            }
            res.set_content(nlohmann::json{{"torrents", list}}.dump(), "application/json");
        });
        engine.on("GET", "/torrents/[0-9]+", [this](const HttpRequest& req, HttpResponse& res) {
            const int id = idOf(req.path);
            std::lock_guard guard(m_lock);
            for (const Torrent& t : m_torrents) {
                if (t.id == id) {
                    res.set_content(nlohmann::json{{"id", id}, {"name", t.name}, {"info_hash", hash(id)},
                                        {"files", nlohmann::json::array()}}
                                        .dump(),
                        "application/json");
                    return;
                }
            }
            res.status = 404;
        });
        engine.on("GET", "/torrents/[0-9]+/stats/v1", [this](const HttpRequest& req, HttpResponse& res) {
            figuresGate.pass();
            const int id = idOf(req.path);
            std::string state = "paused";
            {
                std::lock_guard guard(m_lock);
                for (const Torrent& t : m_torrents) {
                    if (t.id == id)
                        state = t.state;
                }
            }
            res.set_content(
                nlohmann::json{{"state", state}, {"finished", false}, {"total_bytes", 100}, {"progress_bytes", 10},
                    {"uploaded_bytes", 0}, {"file_progress", nlohmann::json::array()}}
                    .dump(),
                "application/json");
        });
        engine.on(
            "POST", "/torrents/[0-9]+/(pause|start|forget|delete)", [this](const HttpRequest& req, HttpResponse&) {
                const int id = idOf(req.path);
                const std::string action = req.path.substr(req.path.rfind('/') + 1);
                std::lock_guard guard(m_lock);
                if (action == "forget" || action == "delete") {
                    std::erase_if(m_torrents, [id](const Torrent& t) { return t.id == id; });
                    return;
                }
                for (Torrent& t : m_torrents) {
                    if (t.id == id)
                        t.state = action == "pause" ? "paused" : "live";
                }
            });
        engine.on("POST", "/torrents", [this](const HttpRequest&, HttpResponse& res) {
            std::lock_guard guard(m_lock);
            const int id = m_nextID++;
            m_torrents.push_back({id, "Added " + std::to_string(id), "paused"});
            res.set_content(nlohmann::json{{"id", id}}.dump(), "application/json");
        });
    }
    ~ListEngine()
    {
        sessionGate.open();
        listGate.open();
        figuresGate.open();
        // The handlers read the list below: no request may still be served once it is gone.
        engine.stop();
    }

    void add(const std::string& name, const std::string& state = "paused")
    {
        std::lock_guard guard(m_lock);
        m_torrents.push_back({m_nextID++, name, state});
    }
    size_t adds() { return engine.countRequests("POST /torrents"); }

    ScriptedEngine engine;
    Gate sessionGate{engine.stopping()};
    Gate listGate{engine.stopping()};
    Gate figuresGate{engine.stopping()};

private:
    static int idOf(const std::string& path) { return std::atoi(path.c_str() + std::string("/torrents/").size()); }
    static std::string hash(int id)
    {
        std::string text = std::to_string(id);
        return std::string(40 - text.size(), 'a') + text;
    }

    std::mutex m_lock;
    std::vector<Torrent> m_torrents;
    int m_nextID = 1;
};

QString hashOf(const QString& key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// A feed of `count` episodes of `show` as magnet enclosures, newest first.
QByteArray episodeFeed(const QString& show, int count)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Feed</title>";
    for (int i = count; i >= 1; --i) {
        const QString title = QStringLiteral("%1 S01E%2 1080p").arg(show).arg(i, 2, 10, QLatin1Char('0'));
        const QString url =
            QStringLiteral("magnet:?xt=urn:btih:%1&amp;dn=%2").arg(hashOf(title), QString(title).replace(' ', '+'));
        xml += "<item><title>" + title.toUtf8() + "</title><guid>" + title.toUtf8().toHex() + "</guid><enclosure url=\""
            + url.toUtf8() + "\" type=\"application/x-bittorrent\"/></item>";
    }
    return xml + "</channel></rss>";
}

class AppStateOverlapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Held replies wait for releaseHeld().
        server.holdUntil(1 << 20);
        server.start();
        h.engineBinary = fake.engine.binaryPath();
        config = h.baseConfig();
        config.sleepEngineWhenIdle = false;
        h.storeConfig(config);
        // Every source of the feed service on this machine.
        RSSEndpointSettings endpoints;
        endpoints.archiveSearchFeedTemplate = server.url("/archive?q={query}");
        endpoints.internetArchiveHost = QStringLiteral("127.0.0.1");
        endpoints.aniListGraphQLHost = server.origin();
        endpoints.podcastDirectoryHost = server.origin();
        h.animeFeedTemplate = server.url("/anime?q={query}");
        RSSServiceLimits limits;
        limits.requestTimeout = 20s;
        limits.resourceTimeout = 30s;
        h.customize = [endpoints, limits](AppStateServices& s) {
            s.rssService = std::make_unique<RSSAutomationService>(nullptr, endpoints, limits);
        };
    }

    // The controller started, its engine launched and listed by the poll loop's first round (a
    // snapshot of the test's own begun meanwhile would give way to it).
    AppState& startOnline()
    {
        AppState& s = h.start();
        EXPECT_TRUE(waitUntil([&] {
            return s.globalStats().isDaemonOnline && h.clock->pendingDurationMs("poll") >= 0;
        })) << s.daemonErrorMessage().value_or("").toStdString();
        return s;
    }

    RSSSubscriptionRule rule(const QString& name, const QString& path, const QString& include)
    {
        RSSSubscriptionRule r;
        r.id = QUuid::createUuid();
        r.name = name;
        r.feedURL = server.url(path);
        r.includeKeywords = include;
        r.destinationFolder = config.defaultDownloadFolder;
        return r;
    }
    const RSSSubscriptionRule& ruleIn(const AppState& s, const QUuid& id)
    {
        for (const RSSSubscriptionRule& r : s.rssRules()) {
            if (r.id == id)
                return r;
        }
        ADD_FAILURE() << "no such rule";
        return s.rssRules().front();
    }

    // The names listed, in order.
    static QStringList names(const AppState& s)
    {
        QStringList out;
        for (const TransferItem& t : s.transfers())
            out << t.rawName;
        return out;
    }

    QTemporaryDir folder;
    ListEngine fake{folder.path() + QStringLiteral("/engine")};
    LocalHttpServer server;
    ControllerHarness h{controllerTestSetup()};
    EngineConfiguration config;
};

} // namespace

TEST_F(AppStateOverlapTest, ASnapshotBegunBeforeAnActionNeverUndoesIt)
{
    fake.add("Show.S01E01.mkv", "live");
    fake.add("Film.2008.mkv", "live");
    AppState& s = startOnline();
    ASSERT_EQ(names(s), (QStringList{"Show.S01E01.mkv", "Film.2008.mkv"}));

    struct Case {
        const char* what;
        std::function<void()> action;
        std::function<bool()> landed;
    };
    const QList<Case> cases{
        {"removal", [&] { s.removeTransfer(*findByName(s, "Film.2008.mkv"), false); },
            [&] { return h.sawToast("Removed (files kept)."); }},
        {"pause", [&] { s.togglePauseResume(*findByName(s, "Show.S01E01.mkv")); },
            [&] { return findByName(s, "Show.S01E01.mkv")->phase == TransferPhase::paused; }},
    };
    for (const Case& c : cases) {
        // A poll reads the list, then waits for a transfer's figures while the action and its own
        // snapshot land; the older reading lands last.
        fake.figuresGate.arm();
        QCoro::Task<void> poll = s.refreshEngineSnapshot();
        ASSERT_TRUE(waitUntil([&] { return fake.figuresGate.arrived(); })) << c.what;
        c.action();
        ASSERT_TRUE(waitUntil(c.landed)) << c.what;
        const QList<TransferItem> afterAction = s.transfers();
        fake.figuresGate.open();
        run(std::move(poll));
        EXPECT_EQ(s.transfers(), afterAction) << c.what;
    }
    EXPECT_EQ(names(s), QStringList{"Show.S01E01.mkv"});
    EXPECT_EQ(findByName(s, "Show.S01E01.mkv")->phase, TransferPhase::paused);
}

TEST_F(AppStateOverlapTest, AFreezeDuringAPollsReadKeepsItsBannerAndOfflineState)
{
    fake.add("Show.S01E01.mkv", "live");
    AppState& s = startOnline();

    fake.figuresGate.arm();
    QCoro::Task<void> poll = s.refreshEngineSnapshot();
    ASSERT_TRUE(waitUntil([&] { return fake.figuresGate.arrived(); }));
    // The bound interface goes away: the lock freezes the engine while the read is still out.
    h.interfaces.clear();
    emit h.pathMonitor->pathUpdated(NetworkPath{true, false});
    const QString freeze = QStringLiteral("VPN Lock froze swarm \u2014 \u2018lo\u2019 disconnected (0 B Wi-Fi leak).");
    ASSERT_TRUE(waitUntil([&] { return s.daemonErrorMessage() == freeze; }));
    ASSERT_FALSE(s.globalStats().isDaemonOnline);

    fake.figuresGate.open();
    run(std::move(poll));
    EXPECT_EQ(s.daemonErrorMessage(), freeze);
    EXPECT_FALSE(s.globalStats().isDaemonOnline);
    EXPECT_TRUE(s.vpnLockStatus().isFrozen());
}

TEST_F(AppStateOverlapTest, CancellingAPendingAddWithdrawsTheAddItself)
{
    const QList<TorrentFileSpec> files{{"Show/E01.mkv", QByteArray(2000, 'a')}};
    server.serve("/show.torrent", makeTorrent("Show", files), 200, "application/x-bittorrent");
    server.hold("/show.torrent");
    AppState& s = startOnline();

    // The remote .torrent is still downloading: cancelling aborts the download.
    s.submitInlineMagnetOrURL(server.url("/show.torrent"));
    ASSERT_TRUE(waitUntil([&] { return server.openHeldCount() == 1; }));
    s.cancelPendingMagnet(s.pendingMagnets().front().id);
    EXPECT_TRUE(s.pendingMagnets().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return server.openHeldCount() == 0; }, std::chrono::seconds(10)))
        << "the download runs on";
    server.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return s.runningPendingAddCount() == 0; }));

    // The engine is asleep and being relaunched for the add: cancelling during the launch keeps the add
    // from the engine.
    h.daemon->hibernateForIdle();
    fake.sessionGate.arm();
    s.submitInlineMagnetOrURL(QStringLiteral("magnet:?xt=urn:btih:%1&dn=Late").arg(hashOf("late")));
    ASSERT_TRUE(waitUntil([&] { return fake.sessionGate.arrived(); }));
    s.cancelPendingMagnet(s.pendingMagnets().front().id);
    fake.sessionGate.open();
    ASSERT_TRUE(waitUntil([&] { return s.runningPendingAddCount() == 0; }));
    // A later add that is not cancelled goes through the same engine after it.
    s.submitInlineMagnetOrURL(QStringLiteral("magnet:?xt=urn:btih:%1&dn=Kept").arg(hashOf("kept")));
    ASSERT_TRUE(waitUntil([&] { return h.sawToast("Downloading \u201CKept\u201D."); }));

    EXPECT_EQ(fake.adds(), 1u);
    EXPECT_EQ(names(s), QStringList{"Added 1"});
    EXPECT_FALSE(h.sawToast("Downloading \u201Cshow.torrent\u201D."));
    EXPECT_FALSE(h.sawToast("Downloading \u201CLate\u201D."));
}

TEST_F(AppStateOverlapTest, RuleEditsDuringASyncAreKeptAndAnOffRuleGrabsNothing)
{
    server.serve("/feed", episodeFeed("Show", 2));
    server.hold("/feed");
    const RSSSubscriptionRule stored = rule("Show", "/feed", "Show");
    h.store->setData(QString::fromLatin1(AppStateKeys::rssRules), RSSSubscriptionRule::encodeList({stored}));
    AppState& s = startOnline();

    // The header's sync: the rule is turned off and its keywords edited while the feed is fetched.
    QCoro::Task<void> sync = s.syncAllRSSRules(false);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    s.toggleRSSRule(stored.id);
    s.updateRSSRuleKeywords(stored.id, QStringLiteral("Show, Other"), QStringLiteral("720p"));
    server.releaseHeld();
    run(std::move(sync));
    {
        const RSSSubscriptionRule& now = ruleIn(s, stored.id);
        EXPECT_FALSE(now.isEnabled);
        EXPECT_EQ(now.includeKeywords, "Show, Other");
        EXPECT_EQ(now.excludeKeywords, "720p");
        EXPECT_TRUE(now.lastCheckedAt.has_value());
        EXPECT_TRUE(now.seenKeys.isEmpty());
    }
    EXPECT_EQ(fake.adds(), 0u);
    EXPECT_TRUE(s.rssMatchedHistory().isEmpty());
    EXPECT_EQ(
        RSSSubscriptionRule::decodeList(*h.store->data(QString::fromLatin1(AppStateKeys::rssRules))), s.rssRules());

    // A new rule's first sync: turned off while its feed is fetched, it grabs nothing.
    server.serve("/second", episodeFeed("Other", 1));
    server.hold("/second");
    ASSERT_FALSE(s.addRSSRule(QStringLiteral("Other"), server.url("/second"), RSSResolutionFilter::any, false, false,
        QStringLiteral("Other"), QString(), std::nullopt, false));
    const QUuid added = s.rssRules().front().id;
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    s.toggleRSSRule(added);
    server.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return ruleIn(s, added).lastCheckedAt.has_value(); }));
    EXPECT_FALSE(ruleIn(s, added).isEnabled);
    h.snapshot();
    EXPECT_EQ(fake.adds(), 0u);
    EXPECT_TRUE(s.rssMatchedHistory().isEmpty());
    EXPECT_FALSE(h.sawToast("Grabbed 1 episode(s) from \u201COther\u201D."));
}

TEST_F(AppStateOverlapTest, ALatePreviewDoesNotReplaceTheCurrentOne)
{
    server.serve("/a", episodeFeed("Alpha", 2));
    server.serve("/b", episodeFeed("Beta", 1));
    server.hold("/a");
    AppState& s = h.start(ControllerHarness::Engine::missing);

    QCoro::Task<void> first = s.previewRSSFeed(QStringLiteral("Feed A"), server.url("/a"), QString());
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    s.closeFeedPreview();
    run(s.previewRSSFeed(QStringLiteral("Feed B"), server.url("/b"), QString()));
    server.releaseHeld();
    run(std::move(first));

    EXPECT_EQ(s.previewedFeedTitle(), "Feed B");
    EXPECT_EQ(s.previewedFeedURL(), server.url("/b"));
    ASSERT_EQ(s.previewedFeedItems().size(), 1);
    EXPECT_EQ(s.previewedFeedItems().front().title(), "Beta S01E01 1080p");
    EXPECT_FALSE(s.isLoadingFeedPreview());
}

TEST_F(AppStateOverlapTest, ADispatchResumedByTeardownRaisesNoToast)
{
    server.serve("/feed", episodeFeed("Show", 1));
    AppState& s = startOnline();
    QStringList toastsDuringTeardown;
    bool tearingDown = false;
    QObject::connect(&s, &AppState::toastBannerChanged, [&] {
        if (tearingDown)
            toastsDuringTeardown << QStringLiteral("a toast");
    });

    // The first sync's dispatch adds the episode and then waits for its snapshot's list.
    fake.listGate.arm();
    ASSERT_FALSE(s.addRSSRule(QStringLiteral("Show"), server.url("/feed"), RSSResolutionFilter::any, false, false,
        QStringLiteral("Show"), QString(), std::nullopt, false));
    ASSERT_TRUE(waitUntil([&] { return fake.listGate.arrived(); }));
    ASSERT_EQ(fake.adds(), 1u);

    // Quitting now: the engine manager goes with the controller and resumes the snapshot's read.
    tearingDown = true;
    h.stop();
    fake.listGate.open();
    EXPECT_TRUE(toastsDuringTeardown.isEmpty());
}

TEST_F(AppStateOverlapTest, LiveSearchCountsUserPerceivedCharacters)
{
    AppState& s = h.start(ControllerHarness::Engine::missing);
    for (const QString& text : {QStringLiteral("\U0001F600"), QStringLiteral("e\u0301"), QStringLiteral(" \u00E9 ")}) {
        s.setIsSearchingDynamicRSS(true);
        s.runDynamicRSSSearch(text);
        EXPECT_FALSE(s.isSearchingDynamicRSS()) << text.toStdString();
        EXPECT_FALSE(s.dynamicSearchResults().has_value());
    }
    // Two of them do search.
    s.runDynamicRSSSearch(QStringLiteral("e\u0301\U0001F600"));
    EXPECT_TRUE(s.isSearchingDynamicRSS());
    ASSERT_TRUE(waitUntil([&] { return s.finishedDynamicSearchCount() == 1; }));
    EXPECT_FALSE(s.isSearchingDynamicRSS());
    EXPECT_TRUE(s.dynamicSearchResults().has_value());
}
