/*
 * Checks how an RSS subscription rule decides which feed items to take, how it remembers what it
 * took, how it labels itself and how it is stored as JSON. Most tests start from one neutral rule,
 * change the fields they are about, and then call the rule. Matching reads both the item's title
 * and its parsed release, then the rule's history of seen keys, which the second argument of the
 * match call can switch off. The history tests depend on order, because marking an item changes
 * the answer for later items.
 */
#include "rss/RSSSubscriptionRule.h"

#include "model/JsonCoding.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace fernwake;

namespace {

// This rule filters nothing: any resolution, no codec or subtitle demand, no keywords and an empty
// history. A test that sets one field can therefore put a changed result down to that field. The
// last-checked time and last error start absent, which the JSON test relies on.
RSSSubscriptionRule makeRule()
{
    return RSSSubscriptionRule(QUuid::fromString(QStringLiteral("6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F")),
        QStringLiteral("Frieren"), QStringLiteral("https://www.nyaa.si/?page=rss"), true, RSSResolutionFilter::any,
        false, false, QString(), QString(), QStringLiteral("/downloads"), true, {}, std::nullopt, 0, std::nullopt);
}

// A candidate with a hand-made parsed title, so each case states exactly what the parser would have found.
RSSFeedCandidate item(const QString& title, std::optional<QString> resolution = std::nullopt,
    std::optional<QString> codec = std::nullopt, QStringList badges = {},
    const QString& url = QStringLiteral("magnet:?xt=urn:btih:aaaa"))
{
    // The parsed release is handed to the candidate ready-made, so a case can disagree with its
    // own title, such as the title "Show" with a parsed "1080p". That separates a match on the
    // parsed field from a match on the title text. The guid is empty and no hash is given, which
    // leaves the address as the item's own identity.
    ParsedReleaseTitle parsed;
    parsed.rawName = title;
    parsed.displayTitle = title;
    parsed.resolution = std::move(resolution);
    parsed.codec = std::move(codec);
    parsed.audioSubBadges = std::move(badges);
    return RSSFeedCandidate(
        QString(), title, parsed, url, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("Feed"), false);
}

} // namespace

// Keywords are plain UTF-8 C strings and are converted to QString in the loop, so non-ASCII terms
// can be written directly in the table.
struct MatchCase {
    const char* name;
    RSSResolutionFilter filter;
    bool hevc;
    bool multiSub;
    const char* include;
    const char* exclude;
    RSSFeedCandidate candidate;
    bool expected;
};

// Covers the resolution, codec and subtitle filters first, then include groups, then exclude
// tokens. In the include text a comma separates alternatives and blanks separate terms that must
// all occur; in the exclude text both separate tokens, and one hit is enough to reject.
TEST(RSSSubscriptionRule, MatchesItemsAgainstFiltersAndKeywords)
{
    using F = RSSResolutionFilter;
    // Several rows tell two readings of a dash apart. Exclude "--raw" loses one dash and looks for
    // "-raw", so "Show -raw" is rejected and "Show raw" passes. A dash carrying U+0301 stays
    // whole: as an include it is not found in "Show - 05", which gives false, while reading it as
    // "not U+0301" would give true. As an exclude it lets "Show U+0301 05" through, which a
    // stripped dash would reject. "Show 1720p" passes the 720 filter because "720p" lies inside
    // "1720p".
    const QList<MatchCase> cases{
        {"any quality passes anything", F::any, false, false, "", "", item("Show 480p"), true},
        {"1080 by parsed resolution", F::p1080, false, false, "", "", item("Show", "1080p"), true},
        {"1080 by title when parser found none", F::p1080, false, false, "", "", item("Show 1080p"), true},
        {"1080 rejects 720", F::p1080, false, false, "", "", item("Show 720p", "720p"), false},
        {"2160 by parsed 4K without 2160p in title", F::p2160, false, false, "", "", item("Show 4K", "4K"), true},
        {"2160 by capitalised title", F::p2160, false, false, "", "", item("Show 2160P"), true},
        {"2160 rejects a parsed 1080p", F::p2160, false, false, "", "", item("Show", "1080p"), false},
        {"720 is a plain substring test", F::p720, false, false, "", "", item("Show 1720p"), true},
        {"hevc by x265 in title", F::any, true, false, "", "", item("Show x265"), true},
        {"hevc by parsed codec with suffix", F::any, true, false, "", "", item("Show", {}, "HEVC 10-bit"), true},
        {"hevc rejects AV1", F::any, true, false, "", "", item("Show AV1", {}, "AV1"), false},
        {"hevc by h265 in title", F::any, true, false, "", "", item("Show H265"), true},
        {"multi-sub by parsed badge", F::any, false, true, "", "", item("Show", {}, {}, {"Multi-Sub"}), true},
        {"dual audio by parsed badge", F::any, false, true, "", "", item("Show", {}, {}, {"Dual-Audio"}), true},
        {"dual audio by title with blank", F::any, false, true, "", "", item("Show Dual Audio"), true},
        {"multi-sub missing", F::any, false, true, "", "", item("Show", {}, {}, {"AAC"}), false},
        {"blank include imposes nothing", F::any, false, false, "  ", "", item("Anything"), true},
        {"commas-only include imposes nothing", F::any, false, false, " , ,, ", "", item("Anything"), true},
        {"second alternative matches", F::any, false, false, "frieren 1080p, frieren 720p", "",
            item("[Sub] Frieren - 05 (720p)"), true},
        {"no alternative matches", F::any, false, false, "frieren 1080p, frieren 720p", "",
            item("[Sub] Frieren - 05 (480p)"), false},
        {"all terms of a group are required", F::any, false, false, "frieren 1080p", "", item("Frieren 720p"), false},
        {"negated token alone accepts titles without it", F::any, false, false, "-raw", "", item("Show 1080p"), true},
        {"negated token alone rejects titles with it", F::any, false, false, "-raw", "", item("Show RAW 1080p"), false},
        {"lone dash must occur", F::any, false, false, "-", "", item("Show 05"), false},
        {"lone dash occurs", F::any, false, false, "-", "", item("Show - 05"), true},
        {"include terms are case-insensitive", F::any, false, false, "FRIEREN", "", item("frieren 01"), true},
        {"include split at tabs and line breaks", F::any, false, false, "frieren\t\n01", "", item("Frieren 01"), true},
        {"exclude any case", F::any, false, false, "", "-480p -CAM", item("Show 480P"), false},
        {"exclude is substring, Camera included", F::any, false, false, "", "-480p -CAM", item("Camera Obscura"),
            false},
        {"exclude passes clean title", F::any, false, false, "", "-480p -CAM", item("Show 1080p"), true},
        {"double dash excludes the single-dash token", F::any, false, false, "", "--raw", item("Show -raw"), false},
        {"double dash does not exclude the bare word", F::any, false, false, "", "--raw", item("Show raw"), true},
        {"comma-only separated exclude tokens", F::any, false, false, "", "cam,ts", item("Show TS"), false},
        {"lone dash in exclude is dropped", F::any, false, false, "", "- ", item("Show - 05"), true},
        {"dash with a combining mark is one character, not a negation", F::any, false, false, "-\u0301", "",
            item("Show - 05"), false},
        {"negated non-ASCII term", F::any, false, false, "-\u00e9t\u00e9", "", item("Show 2024"), true},
        {"exclude keeps a dash that carries a mark", F::any, false, false, "", "-\u0301", item("Show \u0301 05"), true},
        {"non-ASCII include lowers fully", F::any, false, false, "ÉTÉ", "", item("été 2024"), true},
        {"include ok but exclude hits", F::p1080, true, false, "show", "batch", item("Show Batch 1080p x265"), false},
    };
    for (const MatchCase& c : cases) {
        // A new rule for each row keeps filters and keywords of one row out of the next, and its
        // empty history means a false result comes from the filters.
        RSSSubscriptionRule rule = makeRule();
        rule.resolutionFilter = c.filter;
        rule.requireHEVC = c.hevc;
        rule.requireMultiOrDualSub = c.multiSub;
        rule.includeKeywords = QString::fromUtf8(c.include);
        rule.excludeKeywords = QString::fromUtf8(c.exclude);
        EXPECT_EQ(rule.matches(c.candidate, false), c.expected) << c.name;
    }
}

TEST(RSSSubscriptionRule, SeenHistoryTakesEachEpisodeOnce)
{
    // The candidates here are built without a parsed release, so the candidate derives show and
    // episode from the title itself.
    RSSSubscriptionRule rule = makeRule();
    const RSSFeedCandidate first(QStringLiteral("guid-1"), QStringLiteral("[GroupA] Frieren - S01E05 [1080p]"),
        QStringLiteral("https://a.example/1.torrent"), QStringLiteral("AAAA"), std::nullopt, std::nullopt,
        QStringLiteral("Feed"), false);
    // Preconditions for what follows: without a season and episode marker the check on the other
    // release would have nothing to match on, and without a first match the later rejections would
    // prove nothing.
    ASSERT_TRUE(first.parsedRelease().seasonEpisode.has_value());
    ASSERT_TRUE(rule.matches(first, false));

    rule.markDownloaded(first);
    EXPECT_FALSE(rule.matches(first, false));
    EXPECT_TRUE(rule.matches(first, true)) << "the history can be ignored";

    // Another release of the same episode: other group, address, guid and hash, same show and marker.
    const RSSFeedCandidate otherRelease(QStringLiteral("guid-2"), QStringLiteral("[GroupB] Frieren - S01E05 [720p]"),
        QStringLiteral("https://b.example/2.torrent"), QStringLiteral("BBBB"), std::nullopt, std::nullopt,
        QStringLiteral("Feed"), false);
    // The show name has to come out the same for both groups, since guid, address and hash all
    // differ. Show and episode are then the one thing left that can cause the rejection below.
    ASSERT_EQ(otherRelease.parsedRelease().displayTitle, first.parsedRelease().displayTitle);
    EXPECT_FALSE(rule.matches(otherRelease, false));

    // The next episode is still taken.
    const RSSFeedCandidate nextEpisode(QStringLiteral("guid-3"), QStringLiteral("[GroupA] Frieren - S01E06 [1080p]"),
        QStringLiteral("https://a.example/3.torrent"), std::nullopt, std::nullopt, std::nullopt, QStringLiteral("Feed"),
        false);
    // Same show and group as the first item, but S01E06 instead of S01E05, so remembering an
    // episode must not block the whole show.
    EXPECT_TRUE(rule.matches(nextEpisode, false));

    // A re-posted address in another letter case is the same item.
    const RSSFeedCandidate repost(QString(), QStringLiteral("Something else"),
        QStringLiteral("HTTPS://A.EXAMPLE/1.TORRENT"), std::nullopt, std::nullopt, std::nullopt, QStringLiteral("Feed"),
        false);
    // The repost has no guid, no hash and an unrelated title, so the address alone makes the
    // match, compared without regard to letter case.
    EXPECT_FALSE(rule.matches(repost, false));

    // Marking twice changes nothing.
    const QSet<QString> afterFirst = rule.seenKeys;
    // The keys live in a set, so inserting them again leaves it equal. The history began empty, so
    // its size also shows that marking stored exactly the candidate's deduplication keys.
    rule.markDownloaded(first);
    EXPECT_EQ(rule.seenKeys, afterFirst);
    EXPECT_EQ(afterFirst.size(), first.deduplicationKeys().size());
}

TEST(RSSSubscriptionRule, SeenUrlKeyRejectsOtherwisePassingItem)
{
    // Pins the written form of a stored address key, the prefix "url:" followed by the address.
    // Stored histories hold such strings, so another prefix would make old entries stop matching.
    // The key is inserted by hand to keep the check independent of how marking builds it.
    RSSSubscriptionRule rule = makeRule();
    const RSSFeedCandidate candidate = item(QStringLiteral("Plain item"));
    rule.seenKeys.insert(QStringLiteral("url:magnet:?xt=urn:btih:aaaa"));
    EXPECT_FALSE(rule.matches(candidate, false));
    EXPECT_TRUE(rule.matches(candidate, true));
}

TEST(RSSSubscriptionRule, HostLabelAndPills)
{
    RSSSubscriptionRule rule = makeRule();
    EXPECT_EQ(rule.hostLabel(), QStringLiteral("nyaa.si"));
    rule.feedURL = QStringLiteral("https://feeds.www.example.org/rss?q={query}");
    EXPECT_EQ(rule.hostLabel(), QStringLiteral("feeds.example.org"));
    rule.feedURL = QStringLiteral("not a url at all");
    // Text without a usable host is shown as it is, so the label is not blank for a damaged
    // address. The unclosed bracket below takes the same way out.
    EXPECT_EQ(rule.hostLabel(), QStringLiteral("not a url at all"));
    rule.feedURL = QStringLiteral("http://[::1");
    EXPECT_EQ(rule.hostLabel(), QStringLiteral("http://[::1"));

    // Include text is trimmed and gets a "+". Exclude text gets a "-" unless it already begins
    // with one, so "raw" becomes "-raw" while "-raw -cam" stays unchanged and does not turn into
    // "--raw -cam".
    rule.includeKeywords = QStringLiteral("  frieren  ");
    rule.excludeKeywords = QStringLiteral("raw");
    EXPECT_EQ(rule.pillSummary(), (QStringList{QStringLiteral("+frieren"), QStringLiteral("-raw")}));
    rule.excludeKeywords = QStringLiteral("-raw -cam");
    EXPECT_EQ(rule.pillSummary().last(), QStringLiteral("-raw -cam"));

    // Blank keywords give no pill, just as the "any" filter gave none above. The remaining pills
    // come in a fixed order: resolution, HEVC, subtitles.
    rule.includeKeywords.clear();
    rule.excludeKeywords = QStringLiteral("  ");
    rule.resolutionFilter = RSSResolutionFilter::p2160;
    rule.requireHEVC = true;
    rule.requireMultiOrDualSub = true;
    EXPECT_EQ(
        rule.pillSummary(), (QStringList{QStringLiteral("4K"), QStringLiteral("HEVC"), QStringLiteral("Multi-Sub")}));
}

TEST(RSSSubscriptionRule, JsonRoundTripAndStrictDecoding)
{
    // Fills the optional fields and uses values that a careless round trip would alter: outer
    // blanks in the keywords, milliseconds in the time and several seen keys.
    RSSSubscriptionRule rule = makeRule();
    rule.resolutionFilter = RSSResolutionFilter::p2160;
    rule.includeKeywords = QStringLiteral("  kept as given ");
    rule.seenKeys = {QStringLiteral("url:b"), QStringLiteral("url:a"), QStringLiteral("hash:c")};
    rule.lastCheckedAt = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    rule.lastMatchedCount = 7;
    rule.lastError = QStringLiteral("Feed returned HTTP 503.");

    const QJsonObject object = rule.toJson();
    // The id is written in upper case without braces, unlike the default text of QUuid, which is
    // lower case in braces.
    EXPECT_EQ(object.value(QStringLiteral("id")).toString(), QStringLiteral("6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F"));
    EXPECT_EQ(object.value(QStringLiteral("resolutionFilter")).toString(), QStringLiteral("4K / 2160p"));
    // Times are stored as seconds counted from a point 978307200 seconds after the Unix epoch,
    // with the fraction kept: 1700000000.123 - 978307200 = 721692800.123.
    EXPECT_DOUBLE_EQ(object.value(QStringLiteral("lastCheckedAt")).toDouble(), 1700000000.123 - 978307200.0);
    EXPECT_EQ(RSSSubscriptionRule::fromJson(object), rule);

    // The two rules differ in their optional fields, so the list check covers present and absent
    // values and also the order of the elements.
    const QList<RSSSubscriptionRule> list{rule, makeRule()};
    EXPECT_EQ(RSSSubscriptionRule::decodeList(RSSSubscriptionRule::encodeList(list)), list);

    // Optional keys left out when absent, and read back as absent when missing or null.
    QJsonObject fresh = makeRule().toJson();
    EXPECT_FALSE(fresh.contains(QStringLiteral("lastCheckedAt")));
    EXPECT_FALSE(fresh.contains(QStringLiteral("lastError")));
    // An empty history is still written as an array, because decoding refuses an object without
    // that key.
    EXPECT_TRUE(fresh.value(QStringLiteral("seenKeys")).isArray());
    fresh.insert(QStringLiteral("lastError"), QJsonValue::Null);
    // An unknown key has to be ignored, so data with additional fields still decodes.
    fresh.insert(QStringLiteral("somethingNew"), 1);
    const RSSSubscriptionRule decoded = RSSSubscriptionRule::fromJson(fresh);
    EXPECT_FALSE(decoded.lastError.has_value());
    EXPECT_FALSE(decoded.lastCheckedAt.has_value());

    struct Broken {
        const char* name;
        std::function<void(QJsonObject&)> change;
    };
    // Each row damages one key of an otherwise valid object. Filters are matched by their exact
    // stored text, so "2160p" fails where "4K / 2160p" is right, and so does a different letter
    // case. Null counts as absent for optional keys but is an error for required ones such as the
    // name.
    const QList<Broken> broken{
        {"no seenKeys", [](QJsonObject& o) { o.remove(QStringLiteral("seenKeys")); }},
        {"filter 2160p", [](QJsonObject& o) { o.insert(QStringLiteral("resolutionFilter"), QStringLiteral("2160p")); }},
        {"filter lower case",
            [](QJsonObject& o) { o.insert(QStringLiteral("resolutionFilter"), QStringLiteral("any quality")); }},
        {"filter null", [](QJsonObject& o) { o.insert(QStringLiteral("resolutionFilter"), QJsonValue::Null); }},
        {"id not a UUID", [](QJsonObject& o) { o.insert(QStringLiteral("id"), QStringLiteral("rule-1")); }},
        {"name null", [](QJsonObject& o) { o.insert(QStringLiteral("name"), QJsonValue::Null); }},
        {"isEnabled as string", [](QJsonObject& o) { o.insert(QStringLiteral("isEnabled"), QStringLiteral("true")); }},
        {"count fractional", [](QJsonObject& o) { o.insert(QStringLiteral("lastMatchedCount"), 1.5); }},
        {"seen key not text", [](QJsonObject& o) { o.insert(QStringLiteral("seenKeys"), QJsonArray{1}); }},
        {"date as text", [](QJsonObject& o) { o.insert(QStringLiteral("lastCheckedAt"), QStringLiteral("2024")); }},
    };
    for (const Broken& b : broken) {
        QJsonObject changed = makeRule().toJson();
        b.change(changed);
        EXPECT_THROW(RSSSubscriptionRule::fromJson(changed), JsonDecodingError) << b.name;
    }

    // A rule whose id is the all-zero UUID is a valid one, and the stored list holding it reads whole.
    RSSSubscriptionRule zero = makeRule();
    // QUuid::fromString returns this same value for text it cannot read. A decoder that took a
    // null QUuid as the sign of failure would refuse this rule, yet "rule-1" above must still be
    // refused.
    zero.id = QUuid();
    const QList<RSSSubscriptionRule> withZero{makeRule(), zero};
    EXPECT_EQ(RSSSubscriptionRule::decodeList(RSSSubscriptionRule::encodeList(withZero)), withZero);

    // One bad element fails the whole stored list.
    QJsonArray array{makeRule().toJson(), QJsonObject{{QStringLiteral("id"), QStringLiteral("x")}}};
    EXPECT_THROW(RSSSubscriptionRule::decodeList(QJsonDocument(array).toJson()), JsonDecodingError);
}

TEST(RSSSubscriptionRule, EverySubstringOfATitleIsFound)
{
    // The matcher rules keywords out by a summary of the title before it searches; that summary must
    // never rule out a keyword that does occur.
    const QStringList titles{
        QStringLiteral("[SubsPlease] Sousou no Frieren - 28 (1080p) [A1B2C3D4].mkv"),
        QStringLiteral("Été à Paris — 2160p HDR x265 Multi-Sub"),
        QStringLiteral("葬送のフリーレン 第05話 1080p 😀 emoji"),
    };
    // One rule serves all needles, so the keywords have to be cleared after each use.
    RSSSubscriptionRule rule = makeRule();
    for (const QString& title : titles) {
        const RSSFeedCandidate candidate = item(title);
        // Needles are cut from the lower-cased title while the candidate keeps its original case,
        // so each match also passes through case folding.
        const QString lowered = title.toLower();
        for (qsizetype start = 0; start < lowered.size(); ++start) {
            // Lengths count UTF-16 units, from 1 to 6 at each start. Some needles therefore hold
            // just half of the emoji's surrogate pair, and these must be found too.
            for (qsizetype length = 1; length <= 6 && start + length <= lowered.size(); ++length) {
                const QString needle = lowered.mid(start, length);
                // Such needles would not be searched for as one piece: a comma or blank splits the
                // keyword text, and a leading dash negates or is stripped.
                if (needle.contains(QLatin1Char(',')) || needle.startsWith(QLatin1Char('-'))
                    || std::any_of(needle.begin(), needle.end(), [](QChar c) { return c.isSpace(); }))
                    continue;
                rule.includeKeywords = needle;
                EXPECT_TRUE(rule.matches(candidate, false)) << needle.toStdString();
                // Cleared so that the next result rests on the exclude text alone. The second
                // clearing matters more: with "f" still excluded, the following include check for
                // "fr" would fail, since the title contains "f".
                rule.includeKeywords.clear();
                rule.excludeKeywords = needle;
                EXPECT_FALSE(rule.matches(candidate, false)) << needle.toStdString();
                rule.excludeKeywords.clear();
            }
        }
    }
}
