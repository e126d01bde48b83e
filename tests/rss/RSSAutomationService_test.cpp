/*
 * Exercises the feed service end to end against a local HTTP server: address checks, fetching,
 * limits and rule syncs. The validation test calls a static function and needs no server. The
 * other tests share a fixture that registers its routes before starting the server, then run the
 * service's coroutines to completion and compare both the returned items and the requests the
 * server recorded. A direct fetch reports failure by throwing, while a rule sync reports it inside
 * the rule it returns, so the two are checked in different ways.
 */
#include "rss/RSSAutomationError.h"
#include "rss/RSSAutomationService.h"
#include "rss/SafeTorrentRSSXMLDelegate.h"
#include "support/TestSupport.h"

#include "fakes/LocalHttpServer.h"
#include "harness/RunTask.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QElapsedTimer>
#include <QUrlQuery>

#include <optional>

using namespace fernwake;
using fernwake::testing::LocalHttpServer;
using fernwake::testing::readFixture;
using fernwake::testing::run;

namespace {

// The path is relative to the test data and is built from Latin-1, so fixture names must stay
// plain ASCII.
std::string fixture(const char* name)
{
    return readFixture(QStringLiteral("fixtures/") + QLatin1String(name)).toStdString();
}

// The error a call throws, as the user would see it, or nothing.
template <typename Call>
std::optional<QString> errorOf(Call&& call)
{
    // Catches by the common base, so one helper serves both feed errors and transport errors.
    // Anything not derived from Error passes through and fails the test. A call that succeeds
    // gives nullopt, which never equals an expected text, so a missing error cannot go unnoticed.
    try {
        call();
    } catch (const Error& error) {
        return error.description();
    }
    return std::nullopt;
}

std::optional<RSSAutomationError> automationErrorOf(const QString& text, const QString& replacement = QString())
{
    // Catches only the feed error type, because callers also look at its kind. The URL that
    // validation returns is dropped here; nullopt simply means the address was accepted.
    try {
        RSSAutomationService::validateFeedURL(text, replacement);
    } catch (const RSSAutomationError& error) {
        return error;
    }
    return std::nullopt;
}

// The fixed name matters: syncQueryHintFromTheIncludeKeywords expects "Frieren" as the search text
// when the keywords give none. The rule starts enabled, since a disabled one is skipped without a
// request.
RSSSubscriptionRule makeRule(const QString& feedURL, const QString& include = QString())
{
    RSSSubscriptionRule rule;
    rule.id = QUuid::createUuid();
    rule.name = QStringLiteral("Frieren");
    rule.feedURL = feedURL;
    rule.isEnabled = true;
    rule.includeKeywords = include;
    rule.destinationFolder = QStringLiteral("/tmp");
    return rule;
}

// Builds a valid feed of at least targetBytes. The size is tested before each item is added, so
// the result overshoots by up to one item plus the closing tags. Numbering starts at 0, so item n
// has the guid "big-n", which lets a test tell from the last guid how many items were read.
QByteArray generatedFeed(qint64 targetBytes)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Big</title>";
    // The filler makes each item a little over 1000 bytes, so 20 MB holds more than 18,000 of
    // them.
    const QByteArray filler(900, 'd');
    for (int i = 0; xml.size() < targetBytes; ++i) {
        xml += "<item><title>Big Feed Item " + QByteArray::number(i) + " 1080p</title><guid>big-"
            + QByteArray::number(i) + "</guid><description>" + filler
            + "</description><enclosure url=\"https://big.example/" + QByteArray::number(i)
            + ".torrent\" length=\"1000\"/></item>";
    }
    return xml + "</channel></rss>";
}

// GoogleTest makes a new fixture object for each test, so the server's request log starts empty
// and tests can count requests exactly.
class RSSAutomationServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.serve("/rss", fixture("rss2-feed.xml"));
        server.serve("/missing", "not here", 404, "text/plain");
        server.serve("/unavailable", "busy", 503, "text/plain");
        server.serve("/nocontent", "", 204, "text/plain");
        server.serve("/truncated", fixture("truncated-mid-item.xml"));
        server.serve("/laughs", fixture("billion-laughs.xml"));
        server.serve("/latin1", fixture("latin1-declared-utf8.xml"));
        server.serve("/search", fixture("indexer-feed.xml"));
        server.stall("/stall");
        // A byte every 50 ms: never idle long enough for the request time-out, but without end.
        server.dribble("/dribble", 50);
        server.start();
    }

    void TearDown() override { server.stop(); }

    // Waits for the coroutine to finish and lets its exception out, so callers can use errorOf or
    // a try block around it. The feed name is fixed to "Local".
    QList<RSSFeedCandidate> fetch(RSSAutomationService& service, const QString& path, const QString& hint = QString())
    {
        return run(service.fetchCandidates(server.url(path), QStringLiteral("Local"), hint));
    }

    LocalHttpServer server;
};

} // namespace

TEST(RSSAutomationServiceValidation, completesAndChecksAddresses)
{
    using Kind = RSSAutomationError::Kind;
    const QString invalidText = QStringLiteral("Enter a valid http:// or https:// feed URL.");

    // Spaces and the line break around both the address and the replacement are trimmed, while the
    // space inside the replacement becomes %20.
    EXPECT_EQ(RSSAutomationService::validateFeedURL(
                  QStringLiteral("  https://f.example/s?q={query}&cat=1\n"), QStringLiteral(" frieren 1080p "))
                  .toString(QUrl::FullyEncoded),
        QStringLiteral("https://f.example/s?q=frieren%201080p&cat=1"));
    // An empty replacement still fills the placeholder, leaving "q=" with no value rather than an
    // error.
    EXPECT_EQ(RSSAutomationService::validateFeedURL(QStringLiteral("https://f.example/s?q={query}"), QString())
                  .toString(QUrl::FullyEncoded),
        QStringLiteral("https://f.example/s?q="));
    // "&", "=" and "+" in the replacement are escaped, so the user's text stays one value and cannot add
    // or change parameters; every placeholder is filled.
    EXPECT_EQ(RSSAutomationService::validateFeedURL(
                  QStringLiteral("https://f.example/{query}?q={query}"), QStringLiteral("a&b=c+d"))
                  .toString(QUrl::FullyEncoded),
        QStringLiteral("https://f.example/a%26b%3Dc%2Bd?q=a%26b%3Dc%2Bd"));
    const QUrl search = RSSAutomationService::validateFeedURL(
        QStringLiteral("https://archive.example/services/collection-rss.php?query={query}&sort=new"),
        QStringLiteral("C++ & co"));
    // Traced by character: each "+" becomes %2B, each space %20 and "&" becomes %26, so the "&"
    // before sort is the only separator left.
    EXPECT_EQ(search.query(QUrl::FullyEncoded), QStringLiteral("query=C%2B%2B%20%26%20co&sort=new"));
    // Decoding the parameter gives back exactly what the user typed, which is what the feed's
    // server will see.
    EXPECT_EQ(
        QUrlQuery(search).queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded), QStringLiteral("C++ & co"));
    // Characters a URL may not hold as they stand are escaped, as a browser would.
    EXPECT_EQ(RSSAutomationService::validateFeedURL(QStringLiteral("https://f.example/my feed.xml"), QString())
                  .toString(QUrl::FullyEncoded),
        QStringLiteral("https://f.example/my%20feed.xml"));
    // Without a placeholder the replacement is ignored; "{QUERY}" is no placeholder.
    EXPECT_EQ(
        RSSAutomationService::validateFeedURL(QStringLiteral("http://f.example/rss"), QStringLiteral("x")).toString(),
        QStringLiteral("http://f.example/rss"));
    // Left in place, the braces are escaped like any character a URL may not hold as it stands.
    EXPECT_EQ(
        RSSAutomationService::validateFeedURL(QStringLiteral("https://f.example/s?q={QUERY}"), QStringLiteral("x"))
            .toString(QUrl::FullyEncoded),
        QStringLiteral("https://f.example/s?q=%7BQUERY%7D"));
    // The scheme is compared without regard to case, so capitals are accepted here.
    EXPECT_EQ(automationErrorOf(QStringLiteral("HTTPS://F.example/feed")), std::nullopt);

    const struct {
        const char* text;
        Kind kind;
        const char* description;
    } failures[] = {
        {"", Kind::invalidFeedURL, nullptr},
        {"   \n", Kind::invalidFeedURL, nullptr},
        {"f.example/rss", Kind::invalidFeedURL, nullptr},
        {"https:///rss", Kind::invalidFeedURL, nullptr},
        {"https://", Kind::invalidFeedURL, nullptr},
        {"http://bad host/rss", Kind::invalidFeedURL, nullptr},
        {"https://f.example/a\nb", Kind::invalidFeedURL, nullptr},
        {"feed://f.example/rss", Kind::unsupportedScheme, "Scheme 'feed' is not allowed (use http/https)."},
        {"FTP://f.example/rss", Kind::unsupportedScheme, "Scheme 'ftp' is not allowed (use http/https)."},
        {"file:///etc/passwd", Kind::unsupportedScheme, "Scheme 'file' is not allowed (use http/https)."},
    };
    for (const auto& failure : failures) {
        const auto error = automationErrorOf(QString::fromUtf8(failure.text));
        // Must be an ASSERT: going on would read an empty optional in the lines below.
        ASSERT_TRUE(error.has_value()) << failure.text;
        EXPECT_EQ(error->kind(), failure.kind) << failure.text;
        EXPECT_EQ(error->description(), failure.description ? QString::fromUtf8(failure.description) : invalidText)
            << failure.text;
    }
}

TEST_F(RSSAutomationServiceTest, fetchesAFeedWithTheServiceHeaders)
{
    RSSAutomationService service;
    const auto items = fetch(service, QStringLiteral("/rss"));
    // Stops the test on a wrong count, since items[0] is read next.
    ASSERT_EQ(items.size(), 7);
    EXPECT_EQ(items[0].feedName(), QStringLiteral("Local"));

    const auto requests = server.requestsTo("/rss");
    // One fetch makes exactly one request: no probe beforehand and no retry.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].headers.at("user-agent"), "Fernwake/1.1.2 (Linux; Native RSS Engine)");
    EXPECT_EQ(
        requests[0].headers.at("accept"), "application/rss+xml, application/atom+xml, application/xml, text/xml, */*");
    EXPECT_EQ(requests[0].headers.count("cookie"), 0u);
    EXPECT_TRUE(requests[0].body.empty());

    // The session keeps no cookies between requests.
    server.on("/cookie", [](const LocalHttpServer::Request&) {
        return LocalHttpServer::Response{200, readFixture(QStringLiteral("fixtures/atom-feed.xml")),
            "application/atom+xml", "Set-Cookie: session=abc; Path=/\r\n"};
    });
    fetch(service, QStringLiteral("/cookie"));
    fetch(service, QStringLiteral("/cookie"));
    // The first reply set a cookie, so only the second request, at index 1, can show whether it
    // was kept.
    EXPECT_EQ(server.requestsTo("/cookie").at(1).headers.count("cookie"), 0u);

    // The query hint fills a template.
    const auto found = run(service.fetchCandidates(server.url(QStringLiteral("/search?q={query}&t=1")),
        QStringLiteral("Indexer"), QStringLiteral(" frieren 1080p ")));
    EXPECT_EQ(found.size(), 7);
    EXPECT_EQ(server.requestsTo("/search").at(0).query, "q=frieren%201080p&t=1");
}

TEST_F(RSSAutomationServiceTest, failuresOfAFetch)
{
    // Short limits keep the test quick. The 1500 ms one has to end /dribble, whose bytes arrive
    // every 50 ms and so never leave a gap near 400 ms; about 30 bytes arrive before the cut. The
    // last value caps a body at 1 MiB.
    RSSAutomationService service(nullptr, {},
        RSSServiceLimits{std::chrono::milliseconds(400), std::chrono::milliseconds(1500),
            std::chrono::milliseconds(400), qint64(1024) * 1024});
    const auto failure = [&](const QString& path) { return errorOf([&] { fetch(service, path); }); };

    EXPECT_EQ(failure(QStringLiteral("/missing")), QStringLiteral("Feed returned HTTP 404."));
    EXPECT_EQ(failure(QStringLiteral("/unavailable")), QStringLiteral("Feed returned HTTP 503."));
    // 204 counts as a success status, so this reply gets past the HTTP check and is refused for
    // its empty body instead.
    EXPECT_EQ(failure(QStringLiteral("/nocontent")), QStringLiteral("Invalid feed XML: Empty response."));
    EXPECT_EQ(
        failure(QStringLiteral("/laughs")), QStringLiteral("Invalid feed XML: XML entity declarations are blocked."));
    // These two bodies are accepted: the fetch returns the items it could read instead of
    // throwing.
    EXPECT_EQ(fetch(service, QStringLiteral("/truncated")).size(), 2);
    EXPECT_EQ(fetch(service, QStringLiteral("/latin1")).size(), 1);

    // An address that fails validation sends nothing.
    const auto before = server.requests().size();
    EXPECT_EQ(errorOf([&] {
        run(service.fetchCandidates(QStringLiteral("ftp://127.0.0.1/rss"), QStringLiteral("x"), QString()));
    }),
        QStringLiteral("Scheme 'ftp' is not allowed (use http/https)."));
    EXPECT_EQ(server.requests().size(), before);

    // Transfer failures pass through as transport errors.
    QElapsedTimer timer;
    timer.start();
    // A try block is used instead of errorOf because the exact type matters here: the failure must
    // arrive as a TransportError, not wrapped in a feed error.
    try {
        fetch(service, QStringLiteral("/stall"));
        ADD_FAILURE() << "a stalled feed must fail";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("The request timed out."));
    }
    // The bound is far above the 400 ms limit so that a slow machine does not fail the test.
    EXPECT_LT(timer.elapsed(), 5000);

    timer.restart();
    EXPECT_EQ(failure(QStringLiteral("/dribble")), QStringLiteral("The request timed out."));
    // The lower bound shows which limit fired: a cut by one of the 400 ms limits would end well
    // before 1400 ms.
    EXPECT_GE(timer.elapsed(), 1400);
    EXPECT_LT(timer.elapsed(), 6000);

    const int closedPort = fernwake::testing::freeLoopbackPort();
    try {
        run(service.fetchCandidates(
            QStringLiteral("http://127.0.0.1:%1/rss").arg(closedPort), QStringLiteral("x"), QString()));
        ADD_FAILURE() << "a closed port must fail";
    } catch (const TransportError& error) {
        // Only the type and the presence of a text are checked, not its wording.
        EXPECT_FALSE(error.description().isEmpty());
    }
}

TEST_F(RSSAutomationServiceTest, largeBodies)
{
    // 20 MB is read whole and parsed up to the reader's item cap; a reply past the service's limit is cut
    // off, not buffered on.
    const QByteArray big = generatedFeed(qint64(20) * 1000 * 1000);
    // The large body is served by a separate local server, so the fixture's own is not needed;
    // TearDown calls stop on it again.
    server.stop();
    LocalHttpServer bigServer;
    bigServer.serve("/big", big);
    bigServer.start();

    RSSAutomationService service;
    const auto items =
        run(service.fetchCandidates(bigServer.url(QStringLiteral("/big")), QStringLiteral("Big"), QString()));
    // Guards the test's own data: with no more items than the cap, the next check would prove
    // nothing about it.
    ASSERT_GT(big.count("<item>"), SafeTorrentRSSXMLDelegate::kMaxItemsPerFeed);
    ASSERT_EQ(items.size(), SafeTorrentRSSXMLDelegate::kMaxItemsPerFeed);
    // Reading keeps the first items in feed order: with n items returned, the last is "big-"
    // followed by n - 1.
    EXPECT_EQ(items.last().guid(), QStringLiteral("big-%1").arg(items.size() - 1));

    RSSServiceLimits small;
    // 4 * 1024 * 1024 is the 4194304 named in the error text, and the 20 MB reply is well beyond
    // it. The other limits keep their defaults.
    small.maxBodyBytes = qint64(4) * 1024 * 1024;
    RSSAutomationService limited(nullptr, {}, small);
    const auto error = errorOf(
        [&] { run(limited.fetchCandidates(bigServer.url(QStringLiteral("/big")), QStringLiteral("Big"), QString())); });
    EXPECT_EQ(error, QStringLiteral("The response is larger than 4194304 bytes."));
}

TEST_F(RSSAutomationServiceTest, syncKeepsAcceptedTorrentItems)
{
    RSSAutomationService service;
    const QDateTime checkTime = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    // A fixed clock makes lastCheckedAt comparable exactly. The lambda refers to the local
    // variable, so it may only be called while this test body runs.
    service.setClock([&] { return checkTime; });

    // The feed's podcast item matches the keyword too, but direct media never comes back from a sync.
    RSSSubscriptionRule rule = makeRule(server.url(QStringLiteral("/rss")), QStringLiteral("frieren, science"));
    // Stale values are planted so the checks can tell what a sync changes: a success clears the
    // error but leaves the matched count at 4.
    rule.lastError = QStringLiteral("Feed returned HTTP 503.");
    rule.lastMatchedCount = 4;
    auto result = run(service.syncRule(rule));
    ASSERT_EQ(result.newMatches.size(), 1);
    EXPECT_EQ(result.newMatches[0].guid(), QStringLiteral("release-5"));
    EXPECT_EQ(result.rule.lastError, std::nullopt);
    EXPECT_EQ(result.rule.lastCheckedAt, checkTime);
    EXPECT_EQ(result.rule.lastMatchedCount, 4);
    // A sync only reports matches and does not mark them as taken. The caller must do that with
    // markDownloaded, or the same items come back next time.
    EXPECT_TRUE(result.rule.seenKeys.isEmpty());
    EXPECT_EQ(server.requestsTo("/rss").at(0).headers.at("user-agent"), "Fernwake/1.1.2 (Linux; Native RSS Engine)");

    // Items already taken are left out.
    RSSSubscriptionRule taken = result.rule;
    taken.markDownloaded(result.newMatches[0]);
    EXPECT_TRUE(run(service.syncRule(taken)).newMatches.isEmpty());
}

TEST_F(RSSAutomationServiceTest, syncFailuresAndDisabledRules)
{
    RSSAutomationService service;
    const QDateTime checkTime = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    service.setClock([&] { return checkTime; });

    RSSSubscriptionRule failing = makeRule(server.url(QStringLiteral("/missing")));
    // Unlike fetchCandidates, syncRule does not throw when the feed fails. It stores the error
    // text in the returned rule and still records the check time.
    const auto failed = run(service.syncRule(failing));
    EXPECT_TRUE(failed.newMatches.isEmpty());
    EXPECT_EQ(failed.rule.lastError, QStringLiteral("Feed returned HTTP 404."));
    EXPECT_EQ(failed.rule.lastCheckedAt, checkTime);

    RSSSubscriptionRule badAddress = makeRule(QStringLiteral("not a feed"));
    // A malformed address takes the same path as a failed download and ends up in lastError.
    EXPECT_EQ(run(service.syncRule(badAddress)).rule.lastError,
        QStringLiteral("Enter a valid http:// or https:// feed URL."));

    // Starts from the failed rule, so there is an old error to keep, and points it at a working
    // feed: a sync that did run would clear the error and add a request.
    RSSSubscriptionRule disabled = failed.rule;
    disabled.isEnabled = false;
    disabled.feedURL = server.url(QStringLiteral("/rss"));
    const auto before = server.requests().size();
    const auto skipped = run(service.syncRule(disabled));
    EXPECT_EQ(server.requests().size(), before);
    EXPECT_TRUE(skipped.newMatches.isEmpty());
    EXPECT_EQ(skipped.rule.lastError, QStringLiteral("Feed returned HTTP 404.")) << "a disabled rule keeps its error";
    EXPECT_EQ(skipped.rule.lastCheckedAt, checkTime);
}

TEST_F(RSSAutomationServiceTest, syncQueryHintFromTheIncludeKeywords)
{
    RSSAutomationService service;
    // Only the text before the first comma is used, trimmed, and a blank one falls back to the
    // rule's name. ",  ,Frieren 1080p" starts with an empty part, so the search is "Frieren" from
    // the name, not "Frieren 1080p". A leading minus sign is kept as it stands.
    const struct {
        const char* include;
        const char* query;
    } cases[] = {
        {"", "q=Frieren"},
        {",  ,Frieren 1080p", "q=Frieren"},
        {" sousou no frieren , 1080p", "q=sousou%20no%20frieren"},
        {"-raw, frieren", "q=-raw"},
    };
    for (const auto& c : cases) {
        // The server's log grows across the cases, so each one checks for exactly one more request
        // and reads the latest.
        const auto before = server.requestsTo("/search").size();
        run(service.syncRule(makeRule(server.url(QStringLiteral("/search?q={query}")), QString::fromUtf8(c.include))));
        const auto requests = server.requestsTo("/search");
        ASSERT_EQ(requests.size(), before + 1) << c.include;
        EXPECT_EQ(requests.back().query, c.query) << c.include;
    }
}
