// What a feed can make the application store is bounded: seen keys per rule (oldest dropped first, never
// below what the feed carried at its last fetch) and the texts of rules and history records.

#include "rss/RSSFeedCandidate.h"
#include "rss/RSSMatchedEpisodeRecord.h"
#include "rss/RSSSubscriptionRule.h"
#include "rss/StoredTextBounds.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace fernwake;

namespace {

RSSFeedCandidate item(int n, const QString& url = {})
{
    return RSSFeedCandidate(QStringLiteral("guid-%1").arg(n), QStringLiteral("Item %1").arg(n),
        url.isEmpty() ? QStringLiteral("https://feed.example/%1.torrent").arg(n) : url, std::nullopt, std::nullopt,
        std::nullopt, QStringLiteral("Feed"), false);
}

RSSSubscriptionRule rule()
{
    RSSSubscriptionRule r;
    r.id = QUuid::createUuid();
    r.name = QStringLiteral("Rule");
    r.feedURL = QStringLiteral("https://feed.example/rss");
    return r;
}

} // namespace

TEST(StoredBounds, SeenKeysDropTheOldestFirstButNeverWhatTheFeedStillCarries)
{
    RSSSubscriptionRule r = rule();
    const int items = 10000; // two keys each: guid and link
    for (int i = 0; i < items; ++i)
        r.markDownloaded(item(i));
    EXPECT_EQ(r.seenKeys.size(), StoredTextBounds::maxSeenKeys);
    EXPECT_TRUE(r.matches(item(0))) << "the oldest went first";
    EXPECT_FALSE(r.matches(item(items - 1)));

    // Stored and read back, the ages go along: the next key drops the oldest that was stored.
    RSSSubscriptionRule reread = RSSSubscriptionRule::fromJson(r.toJson());
    const int oldestKept = items - static_cast<int>(StoredTextBounds::maxSeenKeys / 2);
    EXPECT_FALSE(reread.matches(item(oldestKept)));
    reread.markDownloaded(item(items));
    EXPECT_TRUE(reread.matches(item(oldestKept)));
    EXPECT_FALSE(reread.matches(item(oldestKept + 1)));

    // A feed that carries more than the bound keeps every one of its items seen.
    QList<RSSFeedCandidate> feed;
    for (int i = 0; i < 6000; ++i)
        feed.append(item(100000 + i));
    RSSSubscriptionRule large = rule();
    large.noteFeedItems(feed);
    for (const RSSFeedCandidate& candidate : std::as_const(feed))
        large.markDownloaded(candidate);
    EXPECT_EQ(large.seenKeys.size(), 12000);
    EXPECT_FALSE(large.matches(feed.front()));
}

TEST(StoredBounds, LongFeedTextsAreStoredShort)
{
    const QString huge(30 * 1024 * 1024 / 2, QLatin1Char('x'));
    RSSSubscriptionRule r = rule();
    r.name = huge;
    r.lastError = huge;
    // A link of megabytes is kept as its digest and still known as seen.
    const RSSFeedCandidate longLink = item(1, QStringLiteral("https://feed.example/") + huge);
    r.markDownloaded(longLink);
    EXPECT_FALSE(r.matches(longLink));
    const QByteArray storedRule = QJsonDocument(r.toJson()).toJson(QJsonDocument::Compact);
    EXPECT_LT(storedRule.size(), 8 * 1024);
    EXPECT_FALSE(RSSSubscriptionRule::fromJson(r.toJson()).matches(longLink));

    const RSSFeedCandidate candidate(QStringLiteral("g"), huge, QStringLiteral("https://feed.example/") + huge,
        std::nullopt, std::nullopt, std::nullopt, QStringLiteral("Feed"), false);
    RSSMatchedEpisodeRecord record;
    record.id = QUuid::createUuid();
    record.ruleID = r.id;
    record.ruleName = huge;
    record.title = candidate.title();
    record.parsedRelease = candidate.parsedRelease();
    record.downloadURL = candidate.downloadURL();
    record.destinationFolder = QStringLiteral("/downloads");
    record.matchedAt = QDateTime::currentDateTimeUtc();
    const QByteArray storedRecord = QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact);
    EXPECT_LT(storedRecord.size(), 64 * 1024);
    EXPECT_NO_THROW(RSSMatchedEpisodeRecord::fromJson(record.toJson()));
}
