// The RSS side alone, over a loopback feed and a stand-in engine loop whose engine cannot start: the
// search template it prefers, what a new rule is checked for, and a match the engine refuses.

#include "fakes/FakeEngineWork.h"
#include "fakes/RecordingPlatformCalls.h"
#include "state/RSSController.h"

#include "rss/StoredTextBounds.h"

#include "fakes/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace fernwake {
namespace {

using testing::LocalHttpServer;

// Writes the highest episode first, down to 1; a count of 0 gives a valid channel with no items.
// For a count of 3 the first title is "Show S01E03 1080p".
QByteArray episodeFeed(int count)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Feed</title>";
    for (int i = count; i >= 1; --i) {
        // The number is padded to two digits with zeros, so 3 becomes 03.
        const QString title = QStringLiteral("Show S01E%1 1080p").arg(i, 2, 10, QLatin1Char('0'));
        // A SHA-1 digest in hex is 40 digits, the form a btih magnet takes. It depends on the
        // title alone, so each episode has its own hash and the same one at every fetch.
        const QString hash =
            QString::fromLatin1(QCryptographicHash::hash(title.toUtf8(), QCryptographicHash::Sha1).toHex());
        xml += "<item><title>" + title.toUtf8() + "</title><guid>" + title.toUtf8().toHex()
            + "</guid><enclosure url=\"magnet:?xt=urn:btih:" + hash.toUtf8()
            + "\" type=\"application/x-bittorrent\"/></item>";
    }
    return xml + "</channel></rss>";
}

// The controller is declared last, so it is destroyed first, while the feed service it holds by
// pointer and the other members still exist.
struct RSSFixture {
    QTemporaryDir folder;
    LocalHttpServer server;
    std::shared_ptr<VirtualAppClock> clock = std::make_shared<VirtualAppClock>();
    std::shared_ptr<UserDefaultsStore> store =
        std::make_shared<UserDefaultsStore>(folder.filePath(QStringLiteral("defaults.json")));
    RSSAutomationService feeds;
    testing::FakeEngineWork engine;
    ShellState shell{clock, store};
    DurableSaves saves{store, shell, CancellationToken()};
    std::unique_ptr<RSSController> rss;

    RSSFixture()
    {
        server.start();
        // Set before the controller is built; a rule added without a folder takes this one as its
        // destination.
        engine.configuration.defaultDownloadFolder = folder.filePath(QStringLiteral("downloads"));
        RSSController::Services services{&feeds, store, clock, std::make_shared<RecordingPlatformCalls>(),
            QStringLiteral("https://default/{query}")};
        rss = std::make_unique<RSSController>(services, engine, shell, saves, CancellationToken());
    }

    // Builds a rule directly, without the checks of addRSSRule, for tests that restore a
    // ready-made list.
    RSSSubscriptionRule rule(const QString& feedURL)
    {
        RSSSubscriptionRule r;
        r.id = QUuid::createUuid();
        r.name = QStringLiteral("r");
        r.feedURL = feedURL;
        return r;
    }

    // Returns nothing when the rule is accepted and the refusal text otherwise. Acceptance says
    // nothing about the feed check, which finishes later.
    std::optional<QString> add(const QString& name, const QString& feedURL, const QString& include = QString())
    {
        return rss->addRSSRule(
            name, feedURL, RSSResolutionFilter::any, false, false, include, QString(), std::nullopt, false);
    }
};

TEST(RSSController, SearchTemplateIsARuleWithAQueryThenAnIndexerThenTheBuiltIn)
{
    const QString withQuery = QStringLiteral("https://a.example/search?q={query}");
    const QString indexer = QStringLiteral("https://NYAA.example/rss");
    const QString plain = QStringLiteral("https://b.example/rss");
    // In the last case the indexer comes first and the query rule still wins, so the kind of feed
    // decides and not its place in the list. The upper-case host in the indexer address shows that
    // case is ignored.
    const QList<std::pair<QStringList, QString>> cases{
        {{}, QStringLiteral("https://default/{query}")},
        {{plain}, QStringLiteral("https://default/{query}")},
        {{plain, indexer}, indexer},
        {{indexer, withQuery}, withQuery},
    };
    for (const auto& [feeds, expected] : cases) {
        RSSFixture f;
        QList<RSSSubscriptionRule> rules;
        for (const QString& feed : feeds)
            rules.append(f.rule(feed));
        f.rss->restore(rules, {});
        EXPECT_EQ(f.rss->preferredAnimeFeedTemplate(), expected) << feeds.join(' ').toStdString();
    }
}

TEST(RSSController, ANewRuleIsCheckedNamedStoredAndSynced)
{
    RSSFixture f;
    // The feed has no items, so the check can complete without a match and without asking the
    // engine for anything.
    f.server.serve("/feed", episodeFeed(0));
    const QString feed = f.server.url(QStringLiteral("/feed"));
    // The 18 characters of scheme and host come on top of the maximum, so the address is over the
    // limit whatever its value.
    EXPECT_EQ(f.add(QString(),
                  QStringLiteral("https://x.example/") + QString(StoredTextBounds::maxURLChars, QLatin1Char('a'))),
        QStringLiteral("The feed address is too long."));
    EXPECT_TRUE(f.add(QString(), QStringLiteral("ftp://x.example/feed")).has_value());
    // Neither refused address left a rule behind.
    EXPECT_TRUE(f.rss->rssRules().isEmpty());

    EXPECT_EQ(f.add(QStringLiteral("  "), feed, QStringLiteral("Show")), std::nullopt);
    ASSERT_EQ(f.rss->rssRules().size(), 1);
    const RSSSubscriptionRule rule = f.rss->rssRules().front();
    // A name of blanks counts as none, and the feed's host alone takes its place, without the
    // path.
    EXPECT_EQ(rule.name, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(rule.destinationFolder, f.engine.configuration.defaultDownloadFolder);
    ASSERT_TRUE(f.shell.toastBanner());
    EXPECT_EQ(f.shell.toastBanner()->message, QStringLiteral("Subscribed to \u201C127.0.0.1\u201D."));
    // The same feed and keywords, in another case, are the same subscription.
    EXPECT_EQ(f.add(QString(), feed.toUpper(), QStringLiteral("SHOW")),
        QStringLiteral("This RSS subscription already exists."));
    // The check runs after the add has returned, so the list is read anew each time; the copy
    // taken above would never show the change.
    ASSERT_TRUE(testing::waitUntil([&] { return f.rss->rssRules().front().lastCheckedAt.has_value(); }));

    // Stored at once: a later start reads the rule back.
    f.store->flush();
    // A second store on the same path has to read the file, so it can't pass on values held in the
    // first store's memory. The flush must come before it.
    UserDefaultsStore reread(f.folder.filePath(QStringLiteral("defaults.json")));
    const auto stored = reread.data(QString::fromLatin1(RSSController::kRulesKey));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->contains(feed.toUtf8())) << stored->toStdString();
}

TEST(RSSController, AMatchTheEngineRefusesBecomesTheRulesError)
{
    RSSFixture f;
    // All three titles contain the keyword, so the feed gives matches to hand to an engine that
    // can't start.
    f.server.serve("/feed", episodeFeed(3));
    EXPECT_EQ(
        f.add(QStringLiteral("Show"), f.server.url(QStringLiteral("/feed")), QStringLiteral("Show")), std::nullopt);
    ASSERT_TRUE(testing::waitUntil([&] { return f.rss->rssRules().front().lastError.has_value(); }));
    // The rule's error can appear while engine actions are still running, so the counts are read
    // only once none is left.
    ASSERT_TRUE(testing::waitUntil([&] { return *f.engine.inFlight == 0; }));
    const RSSSubscriptionRule rule = f.rss->rssRules().front();
    // Three items fit the keyword, yet the count stays 0 and the history empty: a match the engine
    // didn't take isn't recorded as one.
    EXPECT_EQ(rule.lastMatchedCount, 0);
    EXPECT_TRUE(f.rss->rssMatchedHistory().isEmpty());
    // Shows that the controller did try to wake the engine; the exact number of tries is left
    // open.
    EXPECT_GE(f.engine.wakes, 1);
}

} // namespace
} // namespace fernwake
