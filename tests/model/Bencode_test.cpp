/*
 * Checks what the bencode decoder accepts and refuses, mostly with tables of raw inputs run in a
 * loop under a trace naming the input. Malformed, oversized and too deeply nested inputs also go
 * through TorrentDescriptor::parse, whose error must equal the decoder's, so a change to the
 * checks of one reader, or to their order, has to be matched in the other. Well-formed inputs are
 * compared as whole BencodeValue trees, or by the byte offsets of their info value.
 */
#include "model/BencodeDecoder.h"
#include "model/TorrentDescriptor.h"

#include <gtest/gtest.h>

#include <functional>

using namespace fernwake;

namespace {

// Turns a throw into a value that can be compared, with nullopt when run returned normally. An
// exception of another type is not caught here and fails the calling test.
std::optional<BencodeError> errorOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const BencodeError& error) {
        return error;
    }
    return std::nullopt;
}

// Wraps innermost in that many lists: nested(2, "i1e") is "lli1eee". The outermost list counts as
// depth 0, so innermost starts at the depth given.
QByteArray nested(int depth, const QByteArray& innermost = {})
{
    return QByteArray(depth, 'l') + innermost + QByteArray(depth, 'e');
}

// Only for text without a zero byte, since a plain char pointer carries no length; other values
// pass a sized QByteArray.
BencodeValue bytes(const char* text)
{
    return BencodeValue::bytes(text);
}

} // namespace

// Each bad input fails with its own description, and the allocation-free reader behind
// TorrentDescriptor reports exactly the same error as the tree-building one.
TEST(BencodeDecoder, MalformedInputsGiveTheirErrors)
{
    const QString syntax = QStringLiteral("Malformed bencode syntax: ");
    const QString eof = QStringLiteral("Unexpected end of bencoded torrent payload.");
    // The two long integers are one beyond the qint64 range. A length of 10485761 is refused by
    // itself, while 10485760 is allowed and then runs out of input. Offsets count from zero: in
    // "l1:ax" the list takes byte 0 and the string bytes 1 to 3, so x is reported at 4. Dictionary
    // keys are read as byte strings, which is why an integer key fails as a bad length.
    const struct {
        QByteArray input;
        QString description;
    } cases[] = {
        {"", "Torrent payload is empty."},
        {"ie", syntax + "Empty integer"},
        {"i-0e", syntax + "Invalid integer literal"},
        {"i03e", syntax + "Invalid integer literal"},
        {"i-03e", syntax + "Invalid integer literal"},
        {"i9223372036854775808e", syntax + "Invalid integer literal"},
        {"i-9223372036854775809e", syntax + "Invalid integer literal"},
        {"i-e", syntax + "Invalid integer literal"},
        {"i+-5e", syntax + "Invalid integer literal"},
        {"i1.5e", syntax + "Invalid integer literal"},
        {"i\xd9\xa3"
         "e",
            syntax + "Invalid integer literal"},
        {"i12", eof},
        {"03:abc", syntax + "Invalid byte string length"},
        {"10485761:", syntax + "Invalid byte string length"},
        {"99999999999999999999:", syntax + "Invalid byte string length"},
        {"10485760:abc", eof},
        {"3:ab", eof},
        {"3x:abc", syntax + "Non-digit in byte string length"},
        {"12345", eof},
        {"d:e", eof},
        {"d3:foo", eof},
        {"d3:fooi1e", eof},
        {"l", eof},
        {"li1e", eof},
        {"di1ei2ee", syntax + "Non-digit in byte string length"},
        {"x", syntax + "Unexpected token byte 120 at offset 0"},
        {"l1:ax", syntax + "Unexpected token byte 120 at offset 4"},
        {"-1:a", syntax + "Unexpected token byte 45 at offset 0"},
        {QByteArray("l\0e", 3), syntax + "Unexpected token byte 0 at offset 1"},
        {"l\xe9", syntax + "Unexpected token byte 233 at offset 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        const std::optional<BencodeError> decoded = errorOf([&] { BencodeDecoder::decode(c.input); });
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->description(), c.description);
        const std::optional<BencodeError> viaTorrent = errorOf([&] { TorrentDescriptor::parse(c.input); });
        ASSERT_TRUE(viaTorrent);
        EXPECT_EQ(*viaTorrent, *decoded);
    }
}

TEST(BencodeDecoder, WellFormedInputsGiveTheirValues)
{
    using Dict = BencodeValue::Dictionary;
    using List = BencodeValue::List;
    // A plus sign is accepted and lets a leading zero through, though i03e is refused. Reading
    // ends with the first complete value, so the junk after i1e is ignored. String lengths count
    // raw bytes, which makes the zero byte and second colon in the five-byte string content. A
    // repeated key keeps its last value, so foo is 2.
    const struct {
        QByteArray input;
        BencodeValue expected;
    } cases[] = {
        {"i0e", BencodeValue::integer(0)},
        {"i-7e", BencodeValue::integer(-7)},
        {"i+5e", BencodeValue::integer(5)},
        {"i+05e", BencodeValue::integer(5)},
        {"i9223372036854775807e", BencodeValue::integer(std::numeric_limits<qint64>::max())},
        {"i-9223372036854775808e", BencodeValue::integer(std::numeric_limits<qint64>::min())},
        {"0:", bytes("")},
        {QByteArray("5:a\0:ce", 7), BencodeValue::bytes(QByteArray("a\0:ce", 5))},
        {"i1ejunk", BencodeValue::integer(1)},
        {"le", BencodeValue::list({})},
        {"de", BencodeValue::dictionary({})},
        {"d3:fooi1e3:fooi2ee", BencodeValue::dictionary(Dict{{"foo", BencodeValue::integer(2)}})},
        // Keys need not be sorted; bytes that are not UTF-8 are fine as values.
        {"d1:bl1:\xffi3ee1:adee",
            BencodeValue::dictionary(Dict{{"a", BencodeValue::dictionary({})},
                {"b", BencodeValue::list(List{BencodeValue::bytes("\xff"), BencodeValue::integer(3)})}})},
        {"d2:\xc3\xa9i1ee", BencodeValue::dictionary(Dict{{"\xc3\xa9", BencodeValue::integer(1)}})},
        // Keys that are not UTF-8 (raw hashes, as hybrid torrents hold them) are kept as their bytes, and
        // the duplicate rule compares those bytes.
        {"d1:\xffi1e2:\xc0\xafi2e1:\xffi3ee",
            BencodeValue::dictionary(Dict{{"\xff", BencodeValue::integer(3)}, {"\xc0\xaf", BencodeValue::integer(2)}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(BencodeDecoder::decode(c.input), c.expected);
    }
}

TEST(BencodeDecoder, PayloadCapHoldsAtItsEdge)
{
    const qsizetype cap = BencodeDecoder::maxPayloadBytes;
    // Pinned because the arithmetic below relies on its size: 10485760 - 9 is 10485751, whose
    // eight digits and colon take those nine bytes.
    ASSERT_EQ(cap, 10'485'760);
    // "10485751:" plus that many bytes fills the cap exactly.
    QByteArray exact = QByteArray::number(cap - 9) + ':';
    exact.append(QByteArray(cap - exact.size(), 'x'));
    ASSERT_EQ(exact.size(), cap);
    EXPECT_EQ(BencodeDecoder::decode(exact).bytesValue()->size(), cap - 9);

    // One byte more is refused before anything is read, even though it starts with a valid value.
    QByteArray over = "i1e" + QByteArray(cap + 1 - 3, ' ');
    EXPECT_EQ(errorOf([&] { BencodeDecoder::decode(over); }), BencodeError::payloadTooLarge());
    EXPECT_EQ(errorOf([&] { TorrentDescriptor::parse(over); }), BencodeError::payloadTooLarge());
}

TEST(BencodeDecoder, NestingDepthIsCapped)
{
    EXPECT_EQ(BencodeDecoder::maxNestingDepth, 32);
    // 33 lists put the innermost at depth 32, allowed while it is empty. In the next line the
    // empty dictionary and the integer both sit at depth 32.
    EXPECT_NO_THROW(BencodeDecoder::decode(nested(33)));
    EXPECT_NO_THROW(BencodeDecoder::decode(nested(32, "dei1e")));
    // Each input reaches for something at depth 33. In the d1:a row the innermost key has no
    // value, yet the depth error must come first.
    const QByteArray tooDeep[] = {
        nested(34),
        nested(33, "i1e"), // a non-empty container at depth 32
        nested(33, "0:"),
        QByteArray(100'000, 'l') + QByteArray(100'000, 'e'),
        QByteArray(100'000, 'l'), // never closed: the depth cap comes before the end of input
        QByteArray("d1:a").repeated(40) + QByteArray(40, 'e'),
    };
    for (const QByteArray& input : tooDeep) {
        SCOPED_TRACE(input.left(12).toStdString());
        const std::optional<BencodeError> error = errorOf([&] { BencodeDecoder::decode(input); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->description(), "Torrent metadata exceeded maximum nesting depth (32).");
        EXPECT_EQ(errorOf([&] { TorrentDescriptor::parse(input); }), *error);
    }
}

TEST(BencodeDecoder, InfoRangeIsTheLastTopLevelInfoValue)
{
    // Ranges are half-open and leave out the key: in the first row d4:info takes bytes 0 to 6 and
    // its value bytes 7 to 14, giving 7 and 15. An info key in a nested dictionary, or below a
    // root list, does not count, and the value need not be a dictionary.
    const struct {
        QByteArray input;
        std::optional<BencodeDecoder::ByteRange> range;
    } cases[] = {
        {"d4:infod1:ai1eee", BencodeDecoder::ByteRange{7, 15}},
        {"d4:infoi1e4:infod1:ai1eee", BencodeDecoder::ByteRange{16, 24}},
        {"d1:xd4:infoi1eee", std::nullopt},
        {"ld4:infoi1eee", std::nullopt},
        {"d4:infoli1ee1:zi0eetrailing", BencodeDecoder::ByteRange{7, 12}},
        {"de", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(BencodeDecoder::decodeWithInfoRange(c.input).infoRange, c.range);
    }
}

TEST(BencodeValue, AccessorsAreAbsentForOtherCases)
{
    // The literal is split because a hex escape takes in every hex digit after it, so \xfe
    // followed directly by 1 would become one longer escape.
    const BencodeValue value = BencodeDecoder::decode("d1:ai7e1:b3:abc1:c2:\xff\xfe"
                                                      "1:dlee");
    const BencodeValue::Dictionary dict = *value.dictValue();
    EXPECT_EQ(dict["a"].intValue(), 7);
    EXPECT_EQ(dict["a"].stringValue(), std::nullopt);
    EXPECT_EQ(dict["b"].stringValue(), QStringLiteral("abc"));
    EXPECT_EQ(dict["b"].listValue(), std::nullopt);
    // Bytes that are not UTF-8 give no string but stay readable as bytes.
    EXPECT_EQ(dict["c"].stringValue(), std::nullopt);
    EXPECT_EQ(dict["c"].bytesValue(), QByteArray("\xff\xfe"));
    EXPECT_EQ(dict["d"].listValue(), BencodeValue::List{});
    EXPECT_EQ(dict["d"].dictValue(), std::nullopt);
    EXPECT_EQ(value.intValue(), std::nullopt);
    EXPECT_NE(BencodeValue::integer(1), BencodeValue::bytes("1"));
}
