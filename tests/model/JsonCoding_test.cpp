/*
 * Fixes the JSON forms of dates, UUIDs, optional values and whole numbers, and which inputs make
 * the readers throw JsonDecodingError.
 */
#include "model/JsonCoding.h"

#include <gtest/gtest.h>

using namespace fernwake;

TEST(JsonCoding, DatesAreSecondsSinceReferenceDate)
{
    // Zero is midnight UTC on 1 January 2001. 86400.5 is one day and half a second later, or
    // 86400500 ms, and the Unix epoch lies 978307200 s before it.
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_DOUBLE_EQ(json::fromDate(reference), 0.0);
    EXPECT_EQ(json::toDate(86400.5), reference.addMSecs(86400500));
    EXPECT_DOUBLE_EQ(json::fromDate(QDateTime::fromSecsSinceEpoch(0, Qt::UTC)), -978307200.0);
}

TEST(JsonCoding, UuidsAreUpperCaseAndStrict)
{
    const QUuid id = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    EXPECT_EQ(json::fromUuid(id), QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    // Reading takes lower case but no braces. QUuid::fromString() would parse the braced text, so
    // the refusal has to come from the reader.
    QJsonObject o{{"id", "0f8fad5b-d9cb-469f-a165-70867728950e"}, {"braced", "{0F8FAD5B-D9CB-469F-A165-70867728950E}"}};
    EXPECT_EQ(json::requireUuid(o, "id"), id);
    EXPECT_THROW(json::requireUuid(o, "braced"), JsonDecodingError);

    // The all-zero UUID is a valid one; text of the right length that is no UUID is not.
    const QJsonObject edge{{"zero", json::fromUuid(QUuid())}, {"junk", "zzzzzzzz-zzzz-zzzz-zzzz-zzzzzzzzzzzz"},
        {"short", "0f8fad5b-d9cb-469f-a165-70867728950"}};
    EXPECT_EQ(edge.value("zero").toString(), QStringLiteral("00000000-0000-0000-0000-000000000000"));
    // QUuid::fromString() returns this same null id for text it cannot parse, so a null result
    // alone cannot tell bad input from a real zero id.
    EXPECT_EQ(json::requireUuid(edge, "zero"), QUuid());
    EXPECT_THROW(json::requireUuid(edge, "junk"), JsonDecodingError);
    EXPECT_THROW(json::requireUuid(edge, "short"), JsonDecodingError);
}

TEST(JsonCoding, OptionalsAreLeftOutAndReadLeniently)
{
    QJsonObject o;
    // An empty optional writes no key at all. On reading, null and a missing key both give
    // nullopt, but a value of the wrong type still throws.
    json::putOptional(o, "absent", std::optional<QString>{});
    json::putOptional(o, "count", std::optional<qint64>{42});
    EXPECT_FALSE(o.contains("absent"));
    o.insert("nothing", QJsonValue::Null);
    EXPECT_EQ(json::optionalString(o, "nothing"), std::nullopt);
    EXPECT_EQ(json::optionalString(o, "missing"), std::nullopt);
    EXPECT_EQ(json::optionalInt64(o, "count"), 42);
    EXPECT_THROW(json::optionalString(o, "count"), JsonDecodingError);
    EXPECT_THROW(json::requireString(o, "missing"), JsonDecodingError);
}

TEST(JsonCoding, IntegersMustBeWhole)
{
    // 5.0 is whole and passes, 5.5 is not. 9007199254740993 is 2^53 + 1, which a double would
    // round to 9007199254740992, so the value must not pass through one.
    const QJsonObject o = json::parseObject(R"({"a": 5, "b": 5.0, "c": 5.5, "d": 9007199254740993})");
    EXPECT_EQ(json::requireInt64(o, "a"), 5);
    EXPECT_EQ(json::requireInt64(o, "b"), 5);
    EXPECT_THROW(json::requireInt64(o, "c"), JsonDecodingError);
    EXPECT_EQ(json::requireInt64(o, "d"), 9007199254740993LL);
}
