/*
 * Checks the record of a parsed release name: its JSON form, the badge list made from it, and
 * equality. The tests mostly start from fullRecord(), which fills every field, and alter a copy.
 * The record stores what it is given; empty texts are sorted out when badges are made, not when it
 * is built or decoded.
 */
#include "model/JsonCoding.h"
#include "model/ParsedReleaseTitle.h"

#include <gtest/gtest.h>

using namespace fernwake;

namespace {

// The values go by position, so they must follow the field order of the record; swapping two
// neighbours of the same type would still compile.
ParsedReleaseTitle fullRecord()
{
    return ParsedReleaseTitle{
        QStringLiteral("[Grp] Show (Alt) - 05 [1080p].mkv"),
        QStringLiteral("Show"),
        QStringLiteral("Alt"),
        QStringLiteral("Grp"),
        QStringLiteral("E05"),
        QStringLiteral("1080p"),
        QStringLiteral("HEVC 10-bit"),
        QStringLiteral("WEB-DL"),
        {QStringLiteral("Dual-Audio"), QStringLiteral("Multi-Sub")},
        true,
    };
}

} // namespace

TEST(ParsedReleaseTitle, JsonRoundTripKeepsEveryField)
{
    const ParsedReleaseTitle full = fullRecord();
    EXPECT_EQ(ParsedReleaseTitle::fromJson(json::parseObject(json::serialize(full.toJson()))), full);

    const ParsedReleaseTitle bare{QStringLiteral("  raw  "), QString(), {}, {}, {}, {}, {}, {}, {}, false};
    const QJsonObject object = bare.toJson();
    QStringList keys = object.keys();
    keys.sort();
    // An unset optional leaves its key out, while the badge list is written even when it is empty.
    EXPECT_EQ(keys, (QStringList{"audioSubBadges", "displayTitle", "isLikelyVideo", "rawName"}));
    EXPECT_EQ(object.value("audioSubBadges"), QJsonArray());
    // Stored values come back exactly, untrimmed and unchecked.
    EXPECT_EQ(ParsedReleaseTitle::fromJson(object), bare);
}

TEST(ParsedReleaseTitle, DecodingIsLenientWithOptionalsAndStrictWithRequiredKeys)
{
    QJsonObject object = fullRecord().toJson();
    // A null codec and, further down, a missing one must decode alike.
    object.insert("codec", QJsonValue::Null);
    object.insert("futureKey", 12);
    ParsedReleaseTitle expected = fullRecord();
    expected.codec.reset();
    EXPECT_EQ(ParsedReleaseTitle::fromJson(object), expected);
    object.remove("codec");
    EXPECT_EQ(ParsedReleaseTitle::fromJson(object), expected);

    for (const char* key : {"rawName", "displayTitle", "audioSubBadges", "isLikelyVideo"}) {
        QJsonObject missing = fullRecord().toJson();
        missing.remove(key);
        EXPECT_THROW(ParsedReleaseTitle::fromJson(missing), JsonDecodingError) << key;
    }

    // One wrong element, the 2 after HDR, rejects the whole list, and a single text is not taken
    // for a list of one.
    const std::pair<const char*, QJsonValue> wrongTypes[] = {
        {"rawName", 1},
        {"isLikelyVideo", "true"},
        {"audioSubBadges", "HDR"},
        {"audioSubBadges", QJsonArray{"HDR", 2}},
        {"resolution", 1080},
    };
    for (const auto& [key, value] : wrongTypes) {
        QJsonObject wrong = fullRecord().toJson();
        wrong.insert(key, value);
        EXPECT_THROW(ParsedReleaseTitle::fromJson(wrong), JsonDecodingError) << key;
    }
}

TEST(ParsedReleaseTitle, SummaryBadgesOrderAndEmptiness)
{
    // The order is marker, resolution, codec, source, at most two audio badges, then group. DD+
    // and HDR come third and fourth and fall away; the marker is set but empty and is skipped like
    // an unset one.
    ParsedReleaseTitle record{QStringLiteral("x"), QStringLiteral("x"), {}, QStringLiteral("Grp"), QString(),
        QStringLiteral("1080p"), {}, {}, {"Dual-Audio", "Multi-Sub", "DD+", "HDR"}, true};
    EXPECT_EQ(record.summaryBadges(), (QStringList{"1080p", "Dual-Audio", "Multi-Sub", "Grp"}));

    // All seven places filled; an empty audio badge is kept, an empty group is not.
    record = fullRecord();
    // The empty badge uses up one of the two audio places, so FLAC is cut off.
    record.audioSubBadges = {QString(), "HDR", "FLAC"};
    EXPECT_EQ(record.summaryBadges(), (QStringList{"E05", "1080p", "HEVC 10-bit", "WEB-DL", "", "HDR", "Grp"}));
    record.releaseGroup = QString();
    record.audioSubBadges = {"HDR"};
    EXPECT_EQ(record.summaryBadges(), (QStringList{"E05", "1080p", "HEVC 10-bit", "WEB-DL", "HDR"}));
}

TEST(ParsedReleaseTitle, EqualityComparesEveryField)
{
    const ParsedReleaseTitle base = fullRecord();
    // Applies one change to a copy and tells whether it shows. The change that does nothing, at
    // the end, proves that the helper does not report a difference by itself.
    auto differs = [&](auto change) {
        ParsedReleaseTitle other = base;
        change(other);
        return !(other == base);
    };
    EXPECT_TRUE(differs([](ParsedReleaseTitle& r) { r.rawName += u' '; }));
    EXPECT_TRUE(differs([](ParsedReleaseTitle& r) { r.alternateTitle.reset(); }));
    EXPECT_TRUE(differs([](ParsedReleaseTitle& r) { r.alternateTitle = QString(); }));
    EXPECT_TRUE(differs([](ParsedReleaseTitle& r) { r.codec = QStringLiteral("hevc 10-bit"); }));
    EXPECT_TRUE(differs([](ParsedReleaseTitle& r) { r.audioSubBadges.swapItemsAt(0, 1); }));
    EXPECT_TRUE(differs([](ParsedReleaseTitle& r) { r.isLikelyVideo = false; }));
    EXPECT_FALSE(differs([](ParsedReleaseTitle&) {}));
}
