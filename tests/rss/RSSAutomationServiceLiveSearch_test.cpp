/*
 * Runs the service's live search against a loopback HTTP server and checks both the requests it
 * sends and what it makes of the replies. The LiveSearchParsing tests need no server: they call
 * the static parsers, the deduplication and the endpoint settings directly. LiveSearchTest sets up
 * a server with canned replies and points the archive, anime and podcast endpoints at it; each of
 * its tests then builds a service from those endpoints. Asynchronous lookups go through run(), and
 * the requests the server recorded are read afterwards.
 */
#include "rss/CuratedTorrentFeedDirectory.h"
#include "rss/RSSAutomationService.h"
#include "support/TestSupport.h"

#include "fakes/LocalHttpServer.h"
#include "harness/RunTask.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

using namespace fernwake;
using fernwake::testing::LocalHttpServer;
using fernwake::testing::readFixture;
using fernwake::testing::run;

namespace {

// Sample info hashes. The first one appears in both the archive and the first template feed, so it
// drives the merging; the second belongs to the third rule alone.
const QString kHashA = QStringLiteral("c12fe1c06bba254a9dc9f519b335aa7c1367a88a");
const QString kHashB = QStringLiteral("dd8255ecdc7ca55fb0bbf81323d87062db1f6d1c");

// Opens the four lookups to the tests.
class ExposedService : public RSSAutomationService {
public:
    using RSSAutomationService::fetchCustomQueryRuleTorrents;
    using RSSAutomationService::fetchDynamicArchiveTorrents;
    using RSSAutomationService::queryAniList;
    using RSSAutomationService::RSSAutomationService;
    using RSSAutomationService::searchGlobalRSSDirectory;
};

// Joins the items in the given order without escaping, so titles and addresses passed to the item
// helpers must already be valid XML text.
QByteArray feedOf(const QList<QByteArray>& items)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>t</title>";
    for (const QByteArray& item : items)
        xml += item;
    return xml + "</channel></rss>";
}

// An empty hash leaves the element out, and such an item can be matched by address only. The
// "torrent" prefix is not declared in feedOf's root element, so these feeds rely on a reader that
// accepts that.
QByteArray torrentItem(const QByteArray& title, const QByteArray& url, const QByteArray& infoHash = {})
{
    QByteArray item =
        "<item><title>" + title + "</title><enclosure url=\"" + url + "\" type=\"application/x-bittorrent\"/>";
    if (!infoHash.isEmpty())
        item += "<torrent:infoHash>" + infoHash + "</torrent:infoHash>";
    return item + "</item>";
}

// An item that links to a video file instead of a torrent. The merged search keeps such items from
// template rules and drops them from the archive.
QByteArray mediaItem(const QByteArray& title, const QByteArray& url)
{
    return "<item><title>" + title + "</title><enclosure url=\"" + url + "\" type=\"video/mp4\"/></item>";
}

// Fills in only what a search needs. It is the "{query}" placeholder in the address that makes a
// rule a template; without it the rule takes no part.
RSSSubscriptionRule templateRule(const QString& name, const QString& feedURL, bool enabled = true)
{
    RSSSubscriptionRule rule;
    rule.id = QUuid::createUuid();
    rule.name = name;
    rule.feedURL = feedURL;
    rule.isEnabled = enabled;
    return rule;
}

// Keeps the order, so list comparisons also check the ranking of the results.
QStringList titlesOf(const QList<RSSFeedCandidate>& candidates)
{
    QStringList titles;
    for (const RSSFeedCandidate& candidate : candidates)
        titles << candidate.title();
    return titles;
}

// GoogleTest builds a new object for each test, so the server, its recorded requests and the reply
// status start afresh every time.
class LiveSearchTest : public ::testing::Test {
protected:
    // Registers the replies, starts the server and only then takes its addresses for the
    // endpoints.
    void SetUp() override
    {
        // Archive: one torrent shared with a template rule (hash in other letter case), one direct media
        // file, then plenty more.
        QList<QByteArray> archive{
            torrentItem("Archive Shared", "https://archive.example/shared.torrent", kHashA.toUpper().toLatin1()),
            mediaItem("Archive Clip", "https://archive.example/clip.mp4"),
        };
        // Makes 15 torrent items with the shared one, more than the 12 that the archive lookup
        // keeps.
        for (int i = 1; i <= 14; ++i)
            archive << torrentItem(
                "Archive " + QByteArray::number(i), "https://archive.example/" + QByteArray::number(i) + ".torrent");
        server.serve("/services/collection-rss.php", feedOf(archive));

        // First template: ten items, a direct media one among them, and the release the archive has too.
        QList<QByteArray> first{torrentItem("Template Shared", "https://tpl.example/shared.torrent", kHashA.toLatin1()),
            mediaItem("Template Clip", "https://tpl.example/clip.mp4")};
        // Makes ten items in all, two more than a rule may contribute, so "Template 7" and
        // "Template 8" must be cut off.
        for (int i = 1; i <= 8; ++i)
            first << torrentItem(
                "Template " + QByteArray::number(i), "https://tpl.example/" + QByteArray::number(i) + ".torrent");
        server.serve("/tpl1", feedOf(first));
        // One failing source, to show that the others still deliver.
        server.serve("/tpl2", "nope", 500, "text/plain");
        server.serve("/tpl3", feedOf({torrentItem("Third Rule", "https://tpl3.example/a.torrent", kHashB.toLatin1())}));
        // Used by the fourth and fifth rules. A request here would mean that the limit of three
        // template rules was not kept.
        server.serve("/tpl4", feedOf({torrentItem("Fourth Rule", "https://tpl4.example/a.torrent")}));
        server.serve("/plain", feedOf({torrentItem("Plain Rule", "https://plain.example/a.torrent")}));

        // The status is read when a request arrives, so a test can change it while the server is
        // running. It is a plain int without a lock; change it only between lookups.
        server.on("/", [this](const LocalHttpServer::Request&) {
            return LocalHttpServer::Response{
                aniListStatus, readFixture(QStringLiteral("fixtures/anilist-reply.json")), "application/json"};
        });
        server.serve(
            "/search", readFixture(QStringLiteral("fixtures/podcast-directory-reply.json")), 200, "application/json");
        server.start();

        // The placeholder stays in the address as literal text; the service puts the encoded query
        // in its place.
        endpoints.archiveSearchFeedTemplate = server.url(QStringLiteral("/services/collection-rss.php?query={query}"));
        endpoints.aniListGraphQLHost = server.origin();
        endpoints.podcastDirectoryHost = server.origin();
    }

    // Gives the JSON body of the n-th anime request, counted from zero in the order recorded. With
    // too few requests, at() throws and the test fails instead of reading past the end.
    QJsonObject aniListRequest(size_t index) const
    {
        const auto requests = server.requestsTo("/");
        return QJsonDocument::fromJson(QByteArray::fromStdString(requests.at(index).body)).object();
    }

    LocalHttpServer server;
    RSSEndpointSettings endpoints;
    // The HTTP status of the anime reply; the body stays the same, so 500 tests that the status
    // alone counts as a failure.
    int aniListStatus = 200;
};

} // namespace

// The subtitles show two choices. The first part is the airing state, else the year, else "Anime";
// the second is the episode count, else "1080p".
TEST(LiveSearchParsing, aniListReply)
{
    const auto picks =
        RSSAutomationService::parseAniListQuickPicks(readFixture(QStringLiteral("fixtures/anilist-reply.json")));
    ASSERT_EQ(picks.size(), 5);

    EXPECT_EQ(picks[0],
        SeasonalAnimeQuickPick(QStringLiteral("anilist-154587"), QStringLiteral("Frieren: Beyond Journey's End"),
            QStringLiteral("Airing · 12 ep"), QStringLiteral("Frieren: Beyond Journey's End"),
            QStringLiteral("https://anilist.co/anime/154587")));
    // The upper-case duplicate is skipped; an empty english title falls back to romaji, whose season
    // suffix is left out of the filter keyword in any letter case.
    EXPECT_EQ(picks[1],
        SeasonalAnimeQuickPick(QStringLiteral("anilist-21"), QStringLiteral("Oshi no Ko Season 2"),
            QStringLiteral("2023 · 1080p"), QStringLiteral("Oshi no Ko"), std::nullopt));
    EXPECT_EQ(picks[2].subtitle, QStringLiteral("Anime · 1080p"));
    EXPECT_EQ(picks[2].filterKeyword, QStringLiteral("Mushoku Tensei"));

    EXPECT_EQ(picks[3].title, QStringLiteral("No Identifier"));
    EXPECT_EQ(picks[3].subtitle, QStringLiteral("Anime · 3 ep"));
    // Without a number in the reply, the id ends in text shaped like a UUID in capitals. Its value
    // cannot be known beforehand, so only the shape is checked.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^anilist-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
            .match(picks[3].id)
            .hasMatch())
        << picks[3].id.toStdString();

    EXPECT_EQ(picks[4].filterKeyword, QStringLiteral("Season 2")) << "a title that is only the suffix keeps itself";

    // A wrong type at any of these levels gives an empty list, not an exception. The last case has
    // a usable entry next to the number 3: one bad element discards the whole reply.
    for (const char* bad : {"", "not json", "[]", "{\"data\": []}", "{\"data\": {\"Page\": {\"media\": {}}}}",
             "{\"data\": {\"Page\": {\"media\": [{\"title\": {\"english\": \"A\"}}, 3]}}}"})
        EXPECT_TRUE(RSSAutomationService::parseAniListQuickPicks(bad).isEmpty()) << bad;
}

// Checks the fields built from a directory entry. The detail joins publisher and genre, as in
// "Open Lab · Science", and is the genre alone when only that is there.
TEST(LiveSearchParsing, podcastDirectoryReply)
{
    const auto feeds = RSSAutomationService::parseGlobalDirectoryJSON(
        readFixture(QStringLiteral("fixtures/podcast-directory-reply.json")));
    ASSERT_EQ(feeds.size(), 3);

    EXPECT_EQ(feeds[0],
        (DiscoveredRSSFeed{QStringLiteral("dir-1001"), QStringLiteral("Open Science Hour"),
            QStringLiteral("https://feeds.example/science.xml"), QStringLiteral("Science"),
            QStringLiteral("Open Lab · Science"), QStringLiteral("RSS")}));

    // No genre text gives "RSS"; no collection number gives a hash of the address.
    EXPECT_EQ(feeds[1].name, QStringLiteral("Video Lectures"));
    EXPECT_EQ(feeds[1].category, QStringLiteral("RSS"));
    EXPECT_EQ(feeds[1].detail, QStringLiteral("RSS"));
    EXPECT_EQ(feeds[1].badge, QStringLiteral("VIDEO RSS"));
    // Only the form of the hashed id is pinned, not its value.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^dir-[0-9]+$")).match(feeds[1].id).hasMatch())
        << feeds[1].id.toStdString();

    EXPECT_EQ(feeds[2].id, QStringLiteral("dir-1009"));
    EXPECT_EQ(feeds[2].detail, QStringLiteral("Technology"));
    EXPECT_EQ(feeds[2].badge, QStringLiteral("VIDEO RSS"));

    // "{}" and a "results" of the wrong type both count as no feeds, and so does a list holding
    // something other than objects.
    for (const char* bad : {"", "{}", "{\"results\": {}}", "{\"results\": [1]}", "[{\"results\": []}]"})
        EXPECT_TRUE(RSSAutomationService::parseGlobalDirectoryJSON(bad).isEmpty()) << bad;
}

// Two candidates are the same release if either the address or the hash matches, both without
// regard to letter case; the earlier one stays.
TEST(LiveSearchParsing, deduplicationByHashOrAddress)
{
    const auto candidate = [](const char* title, const char* url, std::optional<QString> hash) {
        return RSSFeedCandidate(QString(), QString::fromUtf8(title), QString::fromUtf8(url), hash, std::nullopt,
            std::nullopt, QStringLiteral("f"), false);
    };
    const QList<RSSFeedCandidate> list{
        candidate("a", "https://x.example/A.torrent", std::nullopt),
        candidate("b", "HTTPS://X.EXAMPLE/a.TORRENT", std::nullopt),
        candidate("c", "https://y.example/c.torrent", kHashA.toUpper()),
        candidate("d", "https://z.example/d.torrent", kHashA),
        candidate("e", "https://z.example/e.torrent", std::nullopt),
    };
    // "b" repeats the address of "a" and "d" repeats the hash of "c", so both go. "e" shares
    // neither and stays.
    EXPECT_EQ(titlesOf(RSSAutomationService::deduplicateCandidates(list, 16)),
        (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("e")}));
    // The limit counts the candidates kept. Cutting the list to two before removing duplicates
    // would leave only "a".
    EXPECT_EQ(titlesOf(RSSAutomationService::deduplicateCandidates(list, 2)),
        (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_TRUE(RSSAutomationService::deduplicateCandidates({}, 16).isEmpty());
}

TEST(LiveSearchParsing, endpointSettings)
{
    // A bare host name gets https.
    EXPECT_EQ(RSSEndpointSettings::originForHost(QStringLiteral("graphql.anilist.co")).toString(),
        QStringLiteral("https://graphql.anilist.co"));
    // A full origin keeps its scheme and port, which lets the tests point the service at a plain
    // HTTP server on loopback.
    EXPECT_EQ(RSSEndpointSettings::originForHost(QStringLiteral("http://127.0.0.1:8080")).toString(),
        QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_TRUE(RSSEndpointSettings::originForHost(QString()).isEmpty());
    // A scheme other than http or https gives an empty address, the same as an empty host.
    EXPECT_TRUE(RSSEndpointSettings::originForHost(QStringLiteral("ftp://host")).isEmpty());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An INI file in the temporary folder keeps the test away from the settings of the user
    // running it.
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("aniListGraphQLHost"), QStringLiteral("anime.mirror.example"));
    // A value of spaces counts as not set, so the default is expected below.
    settings.setValue(QStringLiteral("podcastDirectoryHost"), QStringLiteral("  "));
    const RSSEndpointSettings loaded = RSSEndpointSettings::fromSettings(settings);
    EXPECT_EQ(loaded.aniListGraphQLHost, QStringLiteral("anime.mirror.example"));
    EXPECT_EQ(loaded.podcastDirectoryHost, RSSEndpointSettings{}.podcastDirectoryHost);
    EXPECT_EQ(loaded.internetArchiveHost, QStringLiteral("archive.org"));
    EXPECT_EQ(loaded.archiveSearchFeedTemplate, RSSEndpointSettings{}.archiveSearchFeedTemplate);

    // A mirror as the archive's host carries the search feed along, unless a template is stored too.
    settings.setValue(QStringLiteral("internetArchiveHost"), QStringLiteral("archive.mirror.example"));
    EXPECT_EQ(RSSEndpointSettings::fromSettings(settings).archiveSearchFeedTemplate,
        QStringLiteral("https://archive.mirror.example/services/collection-rss.php?query={query}"));
    // The mirror host is still stored at this point, so this checks that an explicit template wins
    // over the one derived from the host.
    settings.setValue(
        QStringLiteral("archiveSearchFeedTemplate"), QStringLiteral("https://search.example/rss?q={query}"));
    EXPECT_EQ(RSSEndpointSettings::fromSettings(settings).archiveSearchFeedTemplate,
        QStringLiteral("https://search.example/rss?q={query}"));
}

// Follows one search through all sources: the merged order, the limits, and the exact requests
// sent.
TEST_F(LiveSearchTest, searchesFourSourcesAndMergesReleases)
{
    RSSAutomationService service(nullptr, endpoints);
    // "Plain" comes first but has no placeholder, so it uses up none of the three places. Those go
    // to "First", "Failing" and "Third"; a disabled or failing rule still takes one.
    const QList<RSSSubscriptionRule> rules{
        templateRule(QStringLiteral("Plain"), server.url(QStringLiteral("/plain"))),
        templateRule(QStringLiteral("First"), server.url(QStringLiteral("/tpl1?q={query}"))),
        templateRule(QStringLiteral("Failing"), server.url(QStringLiteral("/tpl2?q={query}")), false),
        templateRule(QStringLiteral("Third"), server.url(QStringLiteral("/tpl3?q={query}"))),
        templateRule(QStringLiteral("Fourth"), server.url(QStringLiteral("/tpl4?q={query}"))),
        templateRule(QStringLiteral("Fifth"), server.url(QStringLiteral("/tpl4?q={query}&5"))),
    };

    // Spaces and the line break around the query are trimmed before it is used or returned.
    const RSSDynamicSearchResults results = run(service.searchDynamic(QStringLiteral("  frieren 1080p \n"), rules));
    EXPECT_EQ(results.query, QStringLiteral("frieren 1080p"));

    // Template items first (8 of the first rule, the direct media one included; the failing rule adds
    // nothing), then the third rule's, then archive items; the archive's copy of the shared release and
    // its clip are gone, and the list stops at 16.
    QStringList expected{QStringLiteral("Template Shared"), QStringLiteral("Template Clip")};
    // The shared release and the clip take two of the first rule's eight places, which leaves six.
    for (int i = 1; i <= 6; ++i)
        expected << QStringLiteral("Template %1").arg(i);
    expected << QStringLiteral("Third Rule");
    // Eight items from the first rule and one from the third leave seven places of the 16 for the
    // archive.
    for (int i = 1; i <= 7; ++i)
        expected << QStringLiteral("Archive %1").arg(i);
    EXPECT_EQ(titlesOf(results.torrentReleases), expected);
    // Of two copies, the one from the template rule survives along with its feed name. Index 9 is
    // the first archive item, after the nine from template rules.
    EXPECT_EQ(results.torrentReleases[0].feedName(), QStringLiteral("First"));
    EXPECT_EQ(results.torrentReleases[9].feedName(), QStringLiteral("Open Archive"));

    // Disabled template rules take part; rules past the third and rules without a placeholder do not.
    EXPECT_EQ(server.requestsTo("/tpl2").size(), 1u);
    EXPECT_TRUE(server.requestsTo("/tpl4").empty());
    EXPECT_TRUE(server.requestsTo("/plain").empty());
    // The raw query text is compared, so a space has to be sent as %20 and not as a plus sign.
    EXPECT_EQ(server.requestsTo("/tpl1").at(0).query, "q=frieren%201080p");
    EXPECT_EQ(server.requestsTo("/services/collection-rss.php").at(0).query, "query=frieren%201080p");

    ASSERT_EQ(results.animeMatches.size(), 5);
    const QJsonObject anime = aniListRequest(0);
    EXPECT_EQ(anime.value(QStringLiteral("query")).toString(), RSSAutomationService::aniListQueryText(true, false));
    // Comparing the whole object also shows that no other variables are sent.
    EXPECT_EQ(anime.value(QStringLiteral("variables")).toObject(),
        (QJsonObject{{QStringLiteral("perPage"), 6}, {QStringLiteral("search"), QStringLiteral("frieren 1080p")}}));
    const auto animeRequest = server.requestsTo("/").at(0);
    EXPECT_EQ(animeRequest.method, "POST");
    EXPECT_EQ(animeRequest.headers.at("user-agent"), "Fernwake/1.1.2 (Linux)");
    EXPECT_EQ(animeRequest.headers.at("accept"), "application/json");
    EXPECT_EQ(animeRequest.headers.at("content-type"), "application/json");

    ASSERT_EQ(results.discoveredFeeds.size(), 3);
    const auto podcastRequest = server.requestsTo("/search").at(0);
    // Pins the order of the parameters too, since the recorded text is compared as it was sent.
    EXPECT_EQ(podcastRequest.query, "media=podcast&limit=8&term=frieren%201080p");
    EXPECT_EQ(podcastRequest.headers.at("user-agent"), "Fernwake/1.1.2 (Linux)");
}

// Proves that the lookups overlap by making the replies depend on one another, without measuring
// time.
TEST_F(LiveSearchTest, sourcesAreInFlightTogether)
{
    // The archive, the anime database and the directory only answer once all three are waiting; a
    // search that asked them one after another would see each time out instead.
    server.hold("/services/collection-rss.php");
    server.hold("/");
    server.hold("/search");
    // Must equal the number of held paths that the search calls, and must be set before the search
    // starts.
    server.holdUntil(3);
    RSSServiceLimits limits;
    // Short limits let a search that is not parallel fail after a few seconds instead of waiting
    // out the defaults.
    limits.requestTimeout = limits.lookupTimeout = std::chrono::milliseconds(1500);
    RSSAutomationService service(nullptr, endpoints, limits);

    const auto results = run(service.searchDynamic(QStringLiteral("frieren"), {}));
    // The archive's own limit: the shared release and "Archive 1" to "Archive 11". The clip is
    // dropped, and with no template rules there is nothing to merge.
    EXPECT_EQ(results.torrentReleases.size(), 12);
    EXPECT_EQ(results.animeMatches.size(), 5);
    EXPECT_EQ(results.discoveredFeeds.size(), 3);
}

// A query below two characters sends nothing, and a longer one with every source down gives an
// empty result instead of an error.
TEST_F(LiveSearchTest, shortQueriesAndUnreachableSources)
{
    RSSAutomationService service(nullptr, endpoints);
    const auto tiny = run(service.searchDynamic(QStringLiteral(" a "), {}));
    // The trimmed query is reported back even when no search is made.
    EXPECT_EQ(tiny.query, QStringLiteral("a"));
    EXPECT_TRUE(tiny.isEmpty());
    EXPECT_TRUE(server.requests().empty());

    // One user-perceived character made of several code units is still one character.
    EXPECT_TRUE(run(service.searchDynamic(QString::fromUtf8("e\u0301"), {})).isEmpty());
    EXPECT_TRUE(server.requests().empty());

    // The endpoints still point at the stopped server, so each lookup fails to connect. The
    // recorded requests were checked before this.
    server.stop();
    const auto nothing = run(service.searchDynamic(
        QStringLiteral("ab"), {templateRule(QStringLiteral("T"), QStringLiteral("http://127.0.0.1:1/{query}"))}));
    EXPECT_EQ(nothing.query, QStringLiteral("ab"));
    EXPECT_TRUE(nothing.isEmpty());
}

// Calls the single lookups through ExposedService, because searchDynamic passes fixed limits and
// would not reach the bounds.
TEST_F(LiveSearchTest, lookupLimitsAndQueryForms)
{
    ExposedService service(nullptr, endpoints);
    // The page size is held between 1 and 12, so 0 is sent as 1 and 30 as 12. The calls run one
    // after the other, which fixes their request indexes as 0 and 1.
    run(service.queryAniList(std::nullopt, false, 0));
    // An empty search text is treated like none: the query sent has no search variable.
    run(service.queryAniList(QString(), true, 30));
    EXPECT_EQ(
        aniListRequest(0).value(QStringLiteral("variables")).toObject(), (QJsonObject{{QStringLiteral("perPage"), 1}}));
    EXPECT_EQ(aniListRequest(0).value(QStringLiteral("query")).toString(),
        RSSAutomationService::aniListQueryText(false, false));
    EXPECT_EQ(aniListRequest(1).value(QStringLiteral("variables")).toObject(),
        (QJsonObject{{QStringLiteral("perPage"), 12}}));
    EXPECT_EQ(aniListRequest(1).value(QStringLiteral("query")).toString(),
        RSSAutomationService::aniListQueryText(false, true));

    // Index 2 is the line with the media filter, the part that differs for airing shows.
    EXPECT_EQ(RSSAutomationService::aniListQueryText(false, true).split(QLatin1Char('\n')).at(2),
        QStringLiteral(
            "    media(type: ANIME, status: RELEASING, sort: [TRENDING_DESC, POPULARITY_DESC], isAdult: false) {"));
    // Pins the full text, spaces and line breaks included, because the other tests only compare
    // requests with this same function.
    EXPECT_EQ(RSSAutomationService::aniListQueryText(true, false),
        QStringLiteral("query ($search: String, $perPage: Int) {\n  Page(page: 1, perPage: $perPage) {\n"
                       "    media(type: ANIME, search: $search, sort: [POPULARITY_DESC], isAdult: false) {\n"
                       "      id siteUrl seasonYear episodes status\n      title { english romaji }\n    }\n  }\n}"));

    // The directory limit is held between 1 and 15: 0 is sent as 1, and 40 below as 15.
    run(service.searchGlobalRSSDirectory(QStringLiteral("tom & jerry+c"), 0));
    run(service.searchGlobalRSSDirectory(QStringLiteral("x"), 40));
    const auto directory = server.requestsTo("/search");
    ASSERT_EQ(directory.size(), 2u);
    // The term stays one value: "&" and "+" inside it are encoded.
    EXPECT_EQ(directory[0].query, "media=podcast&limit=1&term=tom%20%26%20jerry%2Bc");
    EXPECT_EQ(directory[1].query, "media=podcast&limit=15&term=x");

    // The archive keeps the first 12 torrent items; a bad template address gives nothing.
    EXPECT_EQ(run(service.fetchDynamicArchiveTorrents(QStringLiteral("x"), 12)).size(), 12);
    // The address has a placeholder and so counts as a template, but its scheme is not one that
    // can be fetched.
    EXPECT_TRUE(run(service.fetchCustomQueryRuleTorrents(
                        QStringLiteral("x"), {templateRule(QStringLiteral("Bad"), QStringLiteral("feed://x/{query}"))}))
                    .isEmpty());
}

// Moves a fake clock across the cache's lifetime and counts the requests to see when the service
// asks again.
TEST_F(LiveSearchTest, airingAnimeIsCachedAndFallsBack)
{
    RSSAutomationService service(nullptr, endpoints);
    QDateTime clock = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    // The lambda refers to the local variable, so changing the variable moves the service's time
    // without waiting.
    service.setClock([&] { return clock; });

    const auto first = run(service.fetchAiringAnime(3));
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first[0].id, QStringLiteral("anilist-154587"));
    // Eight entries are requested although the caller wanted three; the caller's count only
    // shortens what is returned.
    EXPECT_EQ(
        aniListRequest(0).value(QStringLiteral("variables")).toObject(), (QJsonObject{{QStringLiteral("perPage"), 8}}));
    EXPECT_EQ(aniListRequest(0).value(QStringLiteral("query")).toString(),
        RSSAutomationService::aniListQueryText(false, true));

    // At 899 seconds the answer is still fresh. The two seconds added below make 901, which is
    // past the lifetime.
    clock = clock.addSecs(899);
    EXPECT_EQ(run(service.fetchAiringAnime(8)).size(), 5) << "the cache holds the whole answer";
    EXPECT_EQ(server.requestsTo("/").size(), 1u);

    // Stale and the database fails: the built-in picks stand in, and nothing is cached.
    clock = clock.addSecs(2);
    aniListStatus = 500;
    // The caller's count applies to the built-in picks as well.
    const auto fallback = run(service.fetchAiringAnime(2));
    EXPECT_EQ(fallback, CuratedTorrentFeedDirectory::fallbackSeasonalAnime().mid(0, 2));
    // The second request shows that the database was really asked before the fallback was used.
    EXPECT_EQ(server.requestsTo("/").size(), 2u);
    ASSERT_TRUE(service.airingAnimeCache().has_value());
    // The old entry keeps its first timestamp, so the fallback has not replaced it or renewed it.
    EXPECT_EQ(service.airingAnimeCache()->timestamp, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));

    aniListStatus = 200;
    // The clock has not moved since the failure, yet the service asks again, because the failed
    // attempt left no fresh entry behind.
    EXPECT_EQ(run(service.fetchAiringAnime(1)).at(0).id, QStringLiteral("anilist-154587"));
    EXPECT_EQ(server.requestsTo("/").size(), 3u);
    // A successful reply renews the entry with the current time, 901 seconds after the first one.
    EXPECT_EQ(service.airingAnimeCache()->timestamp, clock);
}
