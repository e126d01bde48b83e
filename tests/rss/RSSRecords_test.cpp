/*
 * Pins down the text, key and JSON forms of the feed value types, with no network or files
 * involved. Most checks turn a value into JSON and back, then remove or spoil one entry to see
 * whether reading falls back to a default or throws JsonDecodingError. The others fix exact
 * strings, such as raw values, deduplication keys and error texts, so that a change in format
 * shows up here. Two small builders supply candidates with a chosen parsed title, which keeps the
 * title parser out of the key tests.
 */
#include "rss/DiscoveredRSSFeed.h"
#include "rss/RSSAutomationError.h"
#include "rss/RSSDynamicSearchResults.h"
#include "rss/RSSFeedCandidate.h"
#include "rss/RSSMatchedEpisodeRecord.h"
#include "rss/RSSResolutionFilter.h"
#include "rss/SeasonalAnimeQuickPick.h"

#include "model/JsonCoding.h"
#include "model/ReleaseMetadataParser.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace fernwake;

namespace {

// Sets only the fields the keys depend on and leaves the rest at their defaults. The episode
// marker is an optional because an absent marker and an empty one give different keys.
ParsedReleaseTitle parsedWith(const QString& displayTitle, std::optional<QString> seasonEpisode)
{
    ParsedReleaseTitle parsed;
    parsed.rawName = displayTitle;
    parsed.displayTitle = displayTitle;
    parsed.seasonEpisode = std::move(seasonEpisode);
    return parsed;
}

// Passes the parsed title in, so nothing is parsed from the raw name. That argument is used twice
// in the call and is therefore copied, while the hash is used once and moved. The fixed feed name
// "Feed" shows up again in the id checks.
RSSFeedCandidate candidate(
    const QString& guid, const QString& url, std::optional<QString> hash, ParsedReleaseTitle parsed)
{
    return RSSFeedCandidate(
        guid, parsed.rawName, parsed, url, std::move(hash), std::nullopt, std::nullopt, QStringLiteral("Feed"), false);
}

} // namespace

TEST(RSSResolutionFilter, TextsAndStrictLookup)
{
    const auto& all = RSSResolutionFilter::allCases();
    // Stops before the indexed reads below if the list has another length. The order itself is
    // part of the check: it is not sorted by resolution.
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[0], RSSResolutionFilter::any);
    EXPECT_EQ(all[1], RSSResolutionFilter::p1080);
    EXPECT_EQ(all[2], RSSResolutionFilter::p2160);
    EXPECT_EQ(all[3], RSSResolutionFilter::p720);
    QStringList raw, labels;
    for (auto f : all) {
        raw << f.rawValue();
        labels << f.shortLabel();
        EXPECT_EQ(RSSResolutionFilter::fromRawValue(f.rawValue()), f);
        EXPECT_EQ(RSSResolutionFilter::fromJson(f.toJson()), f);
    }
    // The raw value and the short label differ for two entries, "Any Quality" against "Any" and
    // "4K / 2160p" against "4K", so one cannot stand in for the other when reading.
    EXPECT_EQ(raw, (QStringList{"Any Quality", "1080p", "4K / 2160p", "720p"}));
    EXPECT_EQ(labels, (QStringList{"Any", "1080p", "4K", "720p"}));
    // Lookup is exact: other case, missing spaces, a leading space or a partial name gives no
    // value, with no fallback to the first entry.
    for (const char* text : {"2160p", "any quality", "4K/2160p", " 1080p", ""})
        EXPECT_FALSE(RSSResolutionFilter::fromRawValue(QString::fromUtf8(text))) << text;
    // An unreadable value throws here, where fromRawValue returns an empty result. The number 1080
    // is not accepted in place of the text "1080p".
    EXPECT_THROW(RSSResolutionFilter::fromJson(QJsonValue(1080)), JsonDecodingError);
}

TEST(RSSFeedCandidate, DeduplicationKeys)
{
    // Hash lower-cased at construction; every key lower-cased; the episode key from the parsed title.
    const RSSFeedCandidate full = candidate(QStringLiteral("GUID-7"), QStringLiteral("HTTPS://Example.org/A.torrent"),
        QStringLiteral("ABCDEF"), parsedWith(QStringLiteral("Frieren"), QStringLiteral("S01E05")));
    EXPECT_EQ(full.infoHash(), QStringLiteral("abcdef"));
    // Keys come in a fixed order: hash, guid, url, episode. The checks below rely on it when they
    // read the episode key with last().
    EXPECT_EQ(full.deduplicationKeys(),
        (QStringList{"hash:abcdef", "guid:guid-7", "url:https://example.org/a.torrent", "ep:frieren:s01e05"}));

    struct SlugCase {
        const char* displayTitle;
        const char* key;
    };
    // Each run of characters other than ASCII letters and digits becomes a single hyphen, and
    // hyphens at the ends stay. In "Sousou no Frieren: Part 2!" the colon and space merge into one
    // and the "!" leaves a trailing one. The two spaces and "É" before "dith" also merge, since
    // accents are not reduced to plain letters. A title with no such letters becomes just "-", and
    // an empty one stays empty.
    for (const SlugCase& c : std::initializer_list<SlugCase>{
             {"Sousou no Frieren: Part 2!", "ep:sousou-no-frieren-part-2-:s02e01"},
             {"  Édith Piaf ", "ep:-dith-piaf-:s02e01"},
             {"葬送のフリーレン", "ep:-:s02e01"},
             {"", "ep::s02e01"},
         }) {
        const auto c2 = candidate(QString(), QStringLiteral("u"), std::nullopt,
            parsedWith(QString::fromUtf8(c.displayTitle), QStringLiteral("S02E01")));
        EXPECT_EQ(c2.deduplicationKeys().last(), QString::fromUtf8(c.key)) << c.displayTitle;
    }

    // Empty hash and guid give no key; without an episode marker the url key is the last.
    const auto bare = candidate(
        QString(), QStringLiteral("Magnet:?XT=1"), QString(), parsedWith(QStringLiteral("Linux ISO"), std::nullopt));
    // The empty hash is kept as a present but empty value; it is only left out of the keys.
    EXPECT_EQ(bare.infoHash(), QString());
    EXPECT_EQ(bare.deduplicationKeys(), QStringList{QStringLiteral("url:magnet:?xt=1")});

    // An empty marker is still a marker.
    const auto emptyMarker =
        candidate(QString(), QStringLiteral("u"), std::nullopt, parsedWith(QStringLiteral("X"), QString()));
    // The title part is followed by nothing after the last colon, whereas an absent marker adds no
    // episode key at all, as with "bare" above.
    EXPECT_EQ(emptyMarker.deduplicationKeys().last(), QStringLiteral("ep:x:"));

    // The id joins feed name, guid and address with "|" and keeps their case, unlike the keys. An
    // empty guid leaves two bars side by side.
    EXPECT_EQ(bare.id(), QStringLiteral("Feed||Magnet:?XT=1"));
    EXPECT_EQ(full.id(), QStringLiteral("Feed|GUID-7|HTTPS://Example.org/A.torrent"));
}

TEST(RSSFeedCandidate, ParsesTitleAndCodesJson)
{
    // This constructor takes no parsed title and derives it from the title. The size, 2 to the
    // power 40 or 1099511627776, does not fit in 32 bits, so the JSON check below would expose a
    // narrowed value.
    const RSSFeedCandidate made(QStringLiteral("g"), QStringLiteral("[Grp] Show - S01E02 [1080p]"),
        QStringLiteral("magnet:?xt=urn:btih:abc"), QStringLiteral("ABC"),
        QStringLiteral("Mon, 01 Jan 2024 00:00:00 GMT"), qint64(1) << 40, QStringLiteral("Feed"), true);
    EXPECT_EQ(made.parsedRelease(), ReleaseMetadataParser::parse(made.title()));

    const QJsonObject object = made.toJson();
    EXPECT_EQ(object.value(QStringLiteral("infoHash")).toString(), QStringLiteral("abc"));
    EXPECT_EQ(object.value(QStringLiteral("sizeBytes")).toInteger(), qint64(1) << 40);
    EXPECT_EQ(RSSFeedCandidate::fromJson(object), made);

    // A stored parsed title is taken as it is, not recomputed.
    QJsonObject custom = object;
    ParsedReleaseTitle odd = parsedWith(QStringLiteral("Odd"), std::nullopt);
    custom.insert(QStringLiteral("parsedRelease"), odd.toJson());
    EXPECT_EQ(RSSFeedCandidate::fromJson(custom).parsedRelease(), odd);

    // Missing optionals: parsed again from the title, not direct media; infoHash lower-cased on reading.
    QJsonObject minimal{{"guid", ""}, {"title", made.title()}, {"downloadURL", "u"}, {"feedName", "F"},
        {"infoHash", "DEF"}, {"parsedRelease", QJsonValue::Null}};
    const RSSFeedCandidate decoded = RSSFeedCandidate::fromJson(minimal);
    EXPECT_EQ(decoded.parsedRelease(), made.parsedRelease());
    EXPECT_FALSE(decoded.isDirectMedia());
    EXPECT_EQ(decoded.infoHash(), QStringLiteral("def"));
    EXPECT_FALSE(decoded.sizeBytes().has_value());
    // An absent optional is left out when writing, not written as null.
    EXPECT_FALSE(decoded.toJson().contains(QStringLiteral("pubDateText")));

    for (const char* key : {"guid", "title", "downloadURL", "feedName"}) {
        QJsonObject broken = object;
        broken.remove(QString::fromLatin1(key));
        EXPECT_THROW(RSSFeedCandidate::fromJson(broken), JsonDecodingError) << key;
    }
    // Falling back to the title parser is only for a missing or null entry. One that is present
    // but incomplete is an error.
    QJsonObject badParsed = object;
    badParsed.insert(QStringLiteral("parsedRelease"), QJsonObject{{"rawName", "x"}});
    EXPECT_THROW(RSSFeedCandidate::fromJson(badParsed), JsonDecodingError);
}

TEST(RSSMatchedEpisodeRecord, JsonRoundTripAndEveryKeyRequired)
{
    // The time ends in half a second to show that fractions survive the round trip.
    const RSSMatchedEpisodeRecord record{QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("Rule"),
        QStringLiteral("[G] Show - 01"), ReleaseMetadataParser::parse(QStringLiteral("[G] Show - 01")),
        QStringLiteral("magnet:?xt=1"), QStringLiteral("/downloads"),
        QDateTime::fromMSecsSinceEpoch(1710000000500, Qt::UTC)};
    const QJsonObject object = record.toJson();
    // Identifiers are written in upper case without braces, while QUuid's own text form is lower
    // case.
    EXPECT_EQ(object.value(QStringLiteral("id")).toString(), record.id.toString(QUuid::WithoutBraces).toUpper());
    // The stored number counts seconds from a point 978307200 seconds after the Unix epoch, so
    // 1710000000.5 is written as 731692800.5. Reading must add the same offset back.
    EXPECT_DOUBLE_EQ(object.value(QStringLiteral("matchedAt")).toDouble(), 1710000000.5 - 978307200.0);
    EXPECT_EQ(RSSMatchedEpisodeRecord::fromJson(object), record);
    // The same record is listed twice on purpose: the list keeps both and does not remove
    // duplicates.
    EXPECT_EQ(RSSMatchedEpisodeRecord::decodeList(RSSMatchedEpisodeRecord::encodeList({record, record})),
        (QList<RSSMatchedEpisodeRecord>{record, record}));

    // The keys come from the written object, so a field added to toJson is tested here too and
    // must also be required on reading.
    for (const QString& key : object.keys()) {
        QJsonObject broken = object;
        broken.remove(key);
        EXPECT_THROW(RSSMatchedEpisodeRecord::fromJson(broken), JsonDecodingError) << key.toStdString();
    }
    QJsonObject badDate = object;
    badDate.insert(QStringLiteral("matchedAt"), QStringLiteral("2024-01-01"));
    EXPECT_THROW(RSSMatchedEpisodeRecord::fromJson(badDate), JsonDecodingError);
    // One bad entry makes the whole list fail; the valid record before it is not returned on its
    // own.
    QJsonArray list{object, QJsonObject{}};
    EXPECT_THROW(RSSMatchedEpisodeRecord::decodeList(QJsonDocument(list).toJson()), JsonDecodingError);
}

TEST(RSSRecords, QuickPickDiscoveredFeedAndSearchResults)
{
    const SeasonalAnimeQuickPick noKeyword(QStringLiteral("1"), QStringLiteral("Frieren"), QStringLiteral("Fantasy"));
    // With the keyword left out, the title takes its place. An empty keyword given explicitly is
    // kept, as the next case shows, so the two are not interchangeable.
    EXPECT_EQ(noKeyword.filterKeyword, QStringLiteral("Frieren"));
    const SeasonalAnimeQuickPick emptyKeyword(
        QStringLiteral("1"), QStringLiteral("Frieren"), QStringLiteral("Fantasy"), QString());
    EXPECT_EQ(emptyKeyword.filterKeyword, QString());
    EXPECT_FALSE(noKeyword.toJson().contains(QStringLiteral("siteURL")));
    const SeasonalAnimeQuickPick withSite(QStringLiteral("2"), QStringLiteral("T"), QStringLiteral("S"),
        QStringLiteral("k"), QStringLiteral("https://anilist.co/anime/1"));
    EXPECT_EQ(SeasonalAnimeQuickPick::fromJson(withSite.toJson()), withSite);
    EXPECT_EQ(SeasonalAnimeQuickPick::fromJson(emptyKeyword.toJson()), emptyKeyword);
    // The title fallback belongs to the constructor only; stored data without the key is refused.
    QJsonObject noFilter = withSite.toJson();
    noFilter.remove(QStringLiteral("filterKeyword"));
    EXPECT_THROW(SeasonalAnimeQuickPick::fromJson(noFilter), JsonDecodingError);

    const DiscoveredRSSFeed feed{"id", "Name", "https://example.org/feed", "Tech", "Detail", "PODCAST"};
    EXPECT_EQ(DiscoveredRSSFeed::fromJson(feed.toJson()), feed);
    QJsonObject noBadge = feed.toJson();
    noBadge.remove(QStringLiteral("badge"));
    EXPECT_THROW(DiscoveredRSSFeed::fromJson(noBadge), JsonDecodingError);

    RSSDynamicSearchResults results{QStringLiteral("frieren"), {}, {}, {}};
    // A query text alone does not count as a result; a single discovered feed is enough to change
    // the answer.
    EXPECT_TRUE(results.isEmpty());
    results.discoveredFeeds.append(feed);
    EXPECT_FALSE(results.isEmpty());
}

TEST(RSSAutomationError, DescriptionsAndEquality)
{
    // The scheme is shown in lower case however it was typed.
    EXPECT_EQ(RSSAutomationError::unsupportedScheme(QStringLiteral("FTP")).description(),
        QStringLiteral("Scheme 'ftp' is not allowed (use http/https)."));
    EXPECT_EQ(RSSAutomationError::httpFailure(404).description(), QStringLiteral("Feed returned HTTP 404."));
    EXPECT_EQ(RSSAutomationError::parseFailure(QStringLiteral("Selected file is empty.")).description(),
        QStringLiteral("Invalid feed XML: Selected file is empty."));
    EXPECT_EQ(RSSAutomationError::invalidFeedURL().description(),
        QStringLiteral("Enter a valid http:// or https:// feed URL."));
    // what() carries the same text as description(), so code that catches only std::exception
    // still reports it usefully.
    EXPECT_STREQ(RSSAutomationError::httpFailure(500).what(), "Feed returned HTTP 500.");

    EXPECT_EQ(RSSAutomationError::httpFailure(404), RSSAutomationError::httpFailure(404));
    // Equality covers the details as well as the kind: two HTTP failures with different status
    // codes are different errors.
    EXPECT_FALSE(RSSAutomationError::httpFailure(404) == RSSAutomationError::httpFailure(500));
    EXPECT_FALSE(RSSAutomationError::parseFailure(QString()) == RSSAutomationError::invalidFeedURL());
    // Schemes that differ only in case compare equal, in line with the lower-case text above.
    EXPECT_EQ(RSSAutomationError::unsupportedScheme(QStringLiteral("Ftp")),
        RSSAutomationError::unsupportedScheme(QStringLiteral("ftp")));
}
