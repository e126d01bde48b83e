// RSS automation through the controller: feeds served on loopback, matches added as real transfers by
// the bundled engine, rules and history stored; the feed timer on the virtual clock; rule operations,
// import, the feed preview, the live search and the anime picks.

#include "StateTestSupport.h"

#include "fakes/LocalHttpServer.h"
#include "fakes/TorrentMaker.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

using namespace fernwake;
using namespace fernwake::testing;
using namespace std::chrono_literals;

namespace {

QString hashOf(const QString& key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// A feed of `count` episodes as magnet enclosures, newest first; `failing` items point at a .torrent
// address nothing answers on.
QByteArray episodeFeed(const QString& show, int count, int failing = 0)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Feed</title>";
    for (int i = count; i >= 1; --i) {
        const QString title = QStringLiteral("%1 S01E%2 1080p").arg(show).arg(i, 2, 10, QLatin1Char('0'));
        const QString url = i <= failing
            ? QStringLiteral("http://127.0.0.1:1/%1-%2.torrent").arg(show).arg(i)
            : QStringLiteral("magnet:?xt=urn:btih:%1&amp;dn=%2").arg(hashOf(title), QString(title).replace(' ', '+'));
        xml += "<item><title>" + title.toUtf8() + "</title><guid>" + title.toUtf8().toHex() + "</guid><enclosure url=\""
            + url.toUtf8() + "\" type=\"application/x-bittorrent\"/></item>";
    }
    return xml + "</channel></rss>";
}

class AppStateRSSTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.start();
        config = h.baseConfig();
        h.storeConfig(config);
        RSSEndpointSettings endpoints;
        endpoints.archiveSearchFeedTemplate = server.url("/archive?q={query}");
        endpoints.internetArchiveHost = QStringLiteral("127.0.0.1");
        endpoints.aniListGraphQLHost = server.origin();
        endpoints.podcastDirectoryHost = server.origin();
        RSSServiceLimits limits;
        limits.requestTimeout = 1500ms;
        limits.resourceTimeout = 3000ms;
        limits.lookupTimeout = 1500ms;
        h.customize = [endpoints, limits](AppStateServices& s) {
            s.rssService = std::make_unique<RSSAutomationService>(nullptr, endpoints, limits);
        };
    }

    bool needsEngine()
    {
        if (bundledEngineBuilt())
            return true;
        return false;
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

    int transferCount() const { return static_cast<int>(h.state->transfers().size()); }

    ControllerHarness h{controllerTestSetup()};
    LocalHttpServer server;
    EngineConfiguration config;
};

} // namespace

TEST_F(AppStateRSSTest, SyncAllAddsAtMostEightPerRuleAndStoresEverything)
{
    if (!needsEngine())
        GTEST_SKIP() << "the bundled engine is not built";
    server.serve("/show", episodeFeed("Show", 12));
    server.serve("/other", episodeFeed("Other", 2));
    RSSSubscriptionRule disabled = rule("Off", "/show", "Show");
    disabled.isEnabled = false;
    h.store->setData(AppStateKeys::rssRules,
        RSSSubscriptionRule::encodeList({rule("Show", "/show", "Show"), rule("Other", "/other", "Other"), disabled}));
    AppState& s = h.start();
    ASSERT_EQ(s.rssRules().size(), 3);

    // A second sync asked for while one runs is ignored, toast and all.
    auto first = s.syncAllRSSRules(false);
    EXPECT_TRUE(s.isSyncingRSS());
    run(s.syncAllRSSRules(false));
    run(std::move(first));
    EXPECT_FALSE(s.isSyncingRSS());
    EXPECT_EQ(h.toastTexts(), QStringList{"Auto-downloading 10 new episode(s)."});
    EXPECT_EQ(server.requestsTo("/show").size(), 1);

    const RSSSubscriptionRule show = s.rssRules().at(0);
    EXPECT_EQ(show.lastMatchedCount, 8);
    EXPECT_FALSE(show.lastError);
    EXPECT_TRUE(show.lastCheckedAt);
    ASSERT_EQ(s.rssMatchedHistory().size(), 10);
    // Newest first: the other rule's two, then the show's eight, the feed's first item last of them.
    EXPECT_EQ(s.rssMatchedHistory().at(0).ruleName, "Other");
    EXPECT_EQ(s.rssMatchedHistory().at(9).title, "Show S01E12 1080p");
    EXPECT_EQ(s.rssMatchedHistory().at(2).title, "Show S01E05 1080p");
    EXPECT_EQ(s.rssMatchedHistory().at(2).destinationFolder, config.defaultDownloadFolder);
    EXPECT_EQ(s.rssRules().at(2).lastMatchedCount, 0);
    ASSERT_TRUE(waitUntil([&] { return transferCount() == 10; }));

    // Stored as they are in memory.
    EXPECT_EQ(RSSSubscriptionRule::decodeList(*h.store->data(AppStateKeys::rssRules)), s.rssRules());
    EXPECT_EQ(
        RSSMatchedEpisodeRecord::decodeList(*h.store->data(AppStateKeys::rssMatchedHistory)), s.rssMatchedHistory());

    // The other four at the next sync, then nothing new.
    run(s.syncAllRSSRules(false));
    EXPECT_EQ(h.toasts.back().message, "Auto-downloading 4 new episode(s).");
    EXPECT_EQ(s.rssRules().at(0).lastMatchedCount, 12);
    run(s.syncAllRSSRules(false));
    EXPECT_EQ(h.toasts.back().message, "Feeds are up to date.");
    EXPECT_FALSE(h.toasts.back().isError);
    EXPECT_EQ(transferCount(), 14);
}

TEST_F(AppStateRSSTest, LatestOnlyRuleTakesTheNewestAndMarksTheRestSeen)
{
    if (!needsEngine())
        GTEST_SKIP() << "the bundled engine is not built";
    server.serve("/show", episodeFeed("Show", 20));
    AppState& s = h.start();
    EXPECT_EQ(
        s.addRSSRule("  ", server.url("/show"), RSSResolutionFilter::any, false, false, "Show", "", std::nullopt, true),
        std::nullopt);
    ASSERT_EQ(s.rssRules().size(), 1);
    const RSSSubscriptionRule added = s.rssRules().front();
    EXPECT_EQ(added.name, "127.0.0.1"); // blank name: the feed's host
    EXPECT_EQ(added.destinationFolder, config.defaultDownloadFolder);
    EXPECT_TRUE(added.streamReadyPriority);
    EXPECT_EQ(h.toasts.front().message, QStringLiteral("Subscribed to \u201C127.0.0.1\u201D."));

    ASSERT_TRUE(waitUntil([&] { return h.toasts.size() == 2; }));
    EXPECT_EQ(h.toasts.back().message, QStringLiteral("Grabbed 1 episode(s) from \u201C127.0.0.1\u201D."));
    ASSERT_EQ(s.rssMatchedHistory().size(), 1);
    EXPECT_EQ(s.rssMatchedHistory().front().title, "Show S01E20 1080p");
    EXPECT_EQ(s.rssRules().front().lastMatchedCount, 1);
    // Nothing more ever comes from this feed.
    run(s.syncAllRSSRules(false));
    EXPECT_EQ(h.toasts.back().message, "Feeds are up to date.");

    // The same feed with surrounding blanks and other letter case, and the keywords in another case.
    const QString shouting = "  " + server.url("/SHOW").replace("http", "HTTP") + " \n";
    EXPECT_EQ(s.addRSSRule("Again", shouting, RSSResolutionFilter::any, false, false, "SHOW", "", std::nullopt, true),
        QStringLiteral("This RSS subscription already exists."));
    // Other keywords make a second rule; a template with "{query}" is checked with "test" and kept as is.
    EXPECT_EQ(s.addRSSRule("Tpl", server.url("/search?q={query}"), RSSResolutionFilter::any, false, false, "", "",
                  QStringLiteral("  /tmp/elsewhere "), false),
        std::nullopt);
    EXPECT_EQ(s.rssRules().front().feedURL, server.url("/search?q={query}"));
    EXPECT_EQ(s.rssRules().front().destinationFolder, "/tmp/elsewhere");
    EXPECT_EQ(s.addRSSRule(
                  "Bad", "ftp://example.org/feed", RSSResolutionFilter::any, false, false, "", "", std::nullopt, false),
        QStringLiteral("Scheme 'ftp' is not allowed (use http/https)."));
    EXPECT_EQ(s.rssRules().size(), 2);
    // The second rule's first sync is still on the network; a test ending under it would leave it
    // suspended on a reply the controller's teardown destroys.
    ASSERT_TRUE(waitUntil([&] { return s.rssRules().front().lastCheckedAt.has_value(); }));
}

TEST_F(AppStateRSSTest, ARefusedCandidateKeepsItsErrorAndIsOfferedAgain)
{
    if (!needsEngine())
        GTEST_SKIP() << "the bundled engine is not built";
    server.serve("/show", episodeFeed("Show", 1, 1));
    h.store->setData(AppStateKeys::rssRules, RSSSubscriptionRule::encodeList({rule("Show", "/show", "Show")}));
    // 59 old records: a dispatch of 3 ends with 60, the new ones first.
    QList<RSSMatchedEpisodeRecord> old;
    for (int i = 0; i < 59; ++i) {
        RSSMatchedEpisodeRecord r;
        r.id = QUuid::createUuid();
        r.ruleID = QUuid::createUuid();
        r.ruleName = "Old";
        r.title = QStringLiteral("Old %1").arg(i);
        r.parsedRelease.rawName = r.title;
        r.parsedRelease.displayTitle = r.title;
        r.downloadURL = "magnet:?xt=urn:btih:" + hashOf(r.title);
        r.matchedAt = QDateTime::fromSecsSinceEpoch(1700000000 + i, Qt::UTC);
        old << r;
    }
    h.store->setData(AppStateKeys::rssMatchedHistory, RSSMatchedEpisodeRecord::encodeList(old));
    AppState& s = h.start();

    run(s.syncAllRSSRules(false));
    EXPECT_EQ(h.toasts.back().message, "Feeds are up to date.");
    const RSSSubscriptionRule refused = s.rssRules().front();
    ASSERT_TRUE(refused.lastError);
    EXPECT_FALSE(refused.lastError->isEmpty());
    EXPECT_TRUE(refused.seenKeys.isEmpty());
    EXPECT_EQ(refused.lastMatchedCount, 0);
    EXPECT_EQ(s.rssMatchedHistory().size(), 59);

    // The feed now offers three good episodes and the refused one again.
    server.serve("/show", episodeFeed("Fixed Show", 3));
    RSSSubscriptionRule fixed = refused;
    fixed.includeKeywords = "Show";
    s.setRSSRules({fixed});
    run(s.syncAllRSSRules(true));
    EXPECT_EQ(h.toasts.back().message, "Feeds are up to date.") << "a silent sync shows nothing";
    ASSERT_EQ(s.rssMatchedHistory().size(), 60);
    EXPECT_EQ(s.rssMatchedHistory().at(0).title, "Fixed Show S01E01 1080p");
    EXPECT_EQ(s.rssMatchedHistory().at(3).title, "Old 0");
    EXPECT_EQ(s.rssMatchedHistory().at(59).title, "Old 56");
    EXPECT_EQ(RSSMatchedEpisodeRecord::decodeList(*h.store->data(AppStateKeys::rssMatchedHistory)).size(), 60);

    // Clearing the shelf removes the stored history too.
    s.clearRSSMatchedHistory();
    EXPECT_TRUE(s.rssMatchedHistory().isEmpty());
    EXPECT_FALSE(h.store->contains(AppStateKeys::rssMatchedHistory));
}

TEST_F(AppStateRSSTest, FeedTimerRunsAfterSixSecondsThenEveryIntervalOfAtLeastFiveMinutes)
{
    config.rssRefreshMinutes = 30;
    h.storeConfig(config);
    server.serve("/quiet", episodeFeed("Quiet", 0));
    RSSSubscriptionRule off = rule("Off", "/quiet", "");
    off.isEnabled = false;
    h.store->setData(AppStateKeys::rssRules, RSSSubscriptionRule::encodeList({off}));
    AppState& s = h.start(ControllerHarness::Engine::missing);
    EXPECT_EQ(h.clock->pendingDurationMs("feedTimer"), 6000);

    // Every rule disabled: the timer syncs and stores nothing.
    h.store->remove(AppStateKeys::rssRules);
    h.clock->advance(6000ms);
    ASSERT_TRUE(waitUntil([&] { return h.clock->requestedDurationsMs("feedTimer").size() == 2; }));
    EXPECT_EQ(h.clock->requestedDurationsMs("feedTimer").back(), 30 * 60 * 1000);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(h.store->contains(AppStateKeys::rssRules));

    // With a rule enabled, the round syncs silently; a short interval is held at five minutes.
    s.toggleRSSRule(off.id);
    EXPECT_TRUE(s.rssRules().front().isEnabled);
    EngineConfiguration shorter = s.config();
    shorter.rssRefreshMinutes = 2;
    run(s.saveAndApplyConfiguration(shorter));
    EXPECT_EQ(s.config().rssRefreshMinutes, 5);
    h.toasts.clear();
    h.clock->advance(30min);
    ASSERT_TRUE(waitUntil([&] { return h.clock->requestedDurationsMs("feedTimer").size() == 3; }));
    EXPECT_EQ(server.requestsTo("/quiet").size(), 1);
    EXPECT_TRUE(h.toasts.isEmpty());
    EXPECT_EQ(h.clock->requestedDurationsMs("feedTimer").back(), 5 * 60 * 1000);
}

TEST_F(AppStateRSSTest, RuleEditsImportAndTheAddRSSLink)
{
    server.serve("/a", episodeFeed("A", 0));
    server.serve("/b", episodeFeed("B", 0));
    AppState& s = h.start(ControllerHarness::Engine::missing);

    // The link without a name: "Subscribed Feed"; the same link again is refused with the section kept.
    QUrl link(QStringLiteral("fernwake://add-rss"));
    link.setQuery("url=" + QUrl::toPercentEncoding(server.url("/a")));
    s.handleIncomingURL(link);
    EXPECT_EQ(s.selectedSection(), AppSection::rssAutomation);
    ASSERT_EQ(s.rssRules().size(), 1);
    EXPECT_EQ(s.rssRules().front().name, "Subscribed Feed");
    s.setSelectedSection(AppSection::transfers);
    s.handleIncomingURL(link);
    EXPECT_EQ(h.toasts.back().message, "This RSS subscription already exists.");
    EXPECT_TRUE(h.toasts.back().isError);
    EXPECT_EQ(s.selectedSection(), AppSection::rssAutomation);

    // Keyword edit trims; toggle; delete of an unknown id stores the list all the same.
    const QUuid id = s.rssRules().front().id;
    s.updateRSSRuleKeywords(id, "  Frieren 1080p \n", "\tCAM ");
    EXPECT_EQ(s.rssRules().front().includeKeywords, "Frieren 1080p");
    EXPECT_EQ(s.rssRules().front().excludeKeywords, "CAM");
    EXPECT_EQ(h.toasts.back().message, QStringLiteral("Updated rule for \u201CSubscribed Feed\u201D."));
    s.toggleRSSRule(id);
    EXPECT_FALSE(s.rssRules().front().isEnabled);
    EXPECT_EQ(s.activeRSSRuleCount(), 0);
    h.store->remove(AppStateKeys::rssRules);
    s.deleteRSSRule(QUuid::createUuid());
    EXPECT_EQ(s.rssRules().size(), 1);
    EXPECT_TRUE(h.store->contains(AppStateKeys::rssRules));

    // Import: a qBittorrent rules file with its feeds beside it, twice; a broken file alongside a good one.
    const QString folder = h.temp.filePath("qbt");
    QDir().mkpath(folder);
    const QByteArray rules = QStringLiteral(R"({"Show":{"enabled":false,"mustContain":"Show","mustNotContain":"",
        "affectedFeeds":["%1"],"savePath":""}})")
                                 .arg(server.url("/b"))
                                 .toUtf8();
    ASSERT_TRUE(writeBytes(folder + "/download_rules.json", rules));
    ASSERT_TRUE(writeBytes(folder + "/broken.opml", "<opml><body><outline"));
    s.importRSSRules({QUrl::fromLocalFile(folder + "/broken.opml")});
    EXPECT_TRUE(h.toasts.back().isError);
    EXPECT_EQ(s.rssRules().size(), 1);
    s.importRSSRules(
        {QUrl::fromLocalFile(folder + "/broken.opml"), QUrl::fromLocalFile(folder + "/download_rules.json")});
    EXPECT_EQ(h.toasts.back().message, "Imported 1 RSS subscription.");
    EXPECT_FALSE(h.toasts.back().isError);
    ASSERT_EQ(s.rssRules().size(), 2);
    EXPECT_EQ(s.rssRules().front().feedURL, server.url("/b"));
    s.importRSSRules({QUrl::fromLocalFile(folder)});
    EXPECT_EQ(h.toasts.back().message, "All selected RSS subscriptions are already imported.");
    QDir().mkpath(h.temp.filePath("empty-folder"));
    s.importRSSRules({QUrl::fromLocalFile(h.temp.filePath("empty-folder"))});
    EXPECT_EQ(h.toasts.back().message, "No RSS rules or feeds found in selection.");

    // The panel: its texts, and a cancel does nothing.
    s.importRSSRulesFromPanel();
    ASSERT_FALSE(h.platform->callsNamed("runOpenPanel").isEmpty());
    const OpenPanelOptions panel = *h.platform->callsNamed("runOpenPanel").back().panel;
    EXPECT_EQ(panel.title, "Import qBittorrent RSS Rules, Feeds, or OPML");
    EXPECT_TRUE(panel.canChooseDirectories);
    EXPECT_TRUE(panel.allowsMultipleSelection);
    EXPECT_EQ(s.rssRules().size(), 2);
}

TEST_F(AppStateRSSTest, PreviewLiveSearchAnimePicksAndTemplate)
{
    server.serve("/feed", episodeFeed("Show", 3));
    server.serve("/gone", "missing", 404);
    server.stall("/search/slow");
    AppState& s = h.start(ControllerHarness::Engine::missing);

    run(s.previewRSSFeed("Show", server.url("/feed"), ""));
    EXPECT_EQ(s.previewedFeedTitle(), QStringLiteral("Show"));
    EXPECT_EQ(s.previewedFeedItems().size(), 3);
    EXPECT_FALSE(s.isLoadingFeedPreview());
    run(s.previewRSSFeed("Gone", server.url("/gone"), ""));
    EXPECT_TRUE(s.previewedFeedItems().isEmpty());
    EXPECT_EQ(s.feedPreviewError(), QStringLiteral("Feed returned HTTP 404."));
    EXPECT_FALSE(s.isLoadingFeedPreview());
    s.closeFeedPreview();
    EXPECT_FALSE(s.previewedFeedTitle());
    EXPECT_FALSE(s.previewedFeedURL());
    EXPECT_FALSE(s.feedPreviewError());

    // One character (blanks around it) asks nothing and clears the results.
    const auto before = server.requests().size();
    s.setDynamicSearchResults(RSSDynamicSearchResults{"old", {}, {}, {}});
    s.runDynamicRSSSearch("  x  ");
    EXPECT_FALSE(s.isSearchingDynamicRSS());
    EXPECT_FALSE(s.dynamicSearchResults());
    EXPECT_EQ(server.requests().size(), before);

    // A slow search overtaken by a second one: only the second's results are shown, even though the
    // first ends later.
    s.setRSSRules({rule("Tpl", "/search/{query}", "")});
    s.runDynamicRSSSearch("slow");
    EXPECT_TRUE(s.isSearchingDynamicRSS());
    s.runDynamicRSSSearch("fast");
    ASSERT_TRUE(waitUntil([&] { return s.finishedDynamicSearchCount() == 2; }));
    ASSERT_TRUE(s.dynamicSearchResults());
    EXPECT_EQ(s.dynamicSearchResults()->query, "fast");
    EXPECT_FALSE(s.isSearchingDynamicRSS());

    // The close button cancels a running search without clearing the results.
    s.runDynamicRSSSearch("slow");
    s.cancelDynamicSearch();
    ASSERT_TRUE(waitUntil([&] { return s.finishedDynamicSearchCount() == 3; }));
    EXPECT_EQ(s.dynamicSearchResults()->query, "fast");

    // The anime lookup runs once a run, also after an empty answer.
    const auto lookupsBefore = server.requests().size();
    run(s.loadAiringAnimeIfNeeded());
    const auto lookups = server.requests().size();
    EXPECT_GT(lookups, lookupsBefore);
    run(s.loadAiringAnimeIfNeeded());
    EXPECT_EQ(server.requests().size(), lookups);

    // The template: a rule with "{query}" wins over an earlier one that only names an indexer.
    s.setRSSRules({});
    EXPECT_EQ(s.preferredAnimeFeedTemplate(), "https://feed.animetosho.org/rss2?q={query}");
    RSSSubscriptionRule nyaa = rule("Nyaa", "/x", "");
    nyaa.feedURL = "https://NYAA.si/?page=rss";
    RSSSubscriptionRule tpl = rule("Tpl", "/t?q={query}", "");
    s.setRSSRules({nyaa});
    EXPECT_EQ(s.preferredAnimeFeedTemplate(), "https://NYAA.si/?page=rss");
    s.setRSSRules({nyaa, tpl});
    EXPECT_EQ(s.preferredAnimeFeedTemplate(), tpl.feedURL);
}
