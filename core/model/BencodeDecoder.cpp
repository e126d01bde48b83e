/*
 * Parses bencoded bytes in one recursive pass, either into a BencodeValue tree or just to check
 * them before a BencodeView walks them. Both uses test the size first, then start a Reader at
 * depth 0, whose recursive calls share one position. Any broken rule throws a BencodeError that
 * ends the whole parse, so no partial tree comes back. Sharing one template keeps the inputs
 * accepted by both uses identical.
 */
#include "model/BencodeDecoder.h"
#include "model/BencodeView.h"

#include <cstring>
#include <limits>
#include <type_traits>

namespace fernwake {

namespace {

using BencodeDecoder::ByteRange;

// Stands in for BencodeValue when only checking, so both forms of Reader can share the same return
// statements and signatures.
struct NoValue { };

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads optional sign and decimal digits as a signed 64-bit integer; nothing on any other text or on
// overflow. Accumulates towards the sign so that the most negative value reads too.
std::optional<qint64> readSignedDecimal(QByteArrayView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Catches empty text and a lone sign, which would otherwise read as 0.
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
        const int digit = text[i] - '0';
        if (__builtin_mul_overflow(value, 10, &value))
            return std::nullopt;
        // Subtracting for negatives lets -9223372036854775808 through: -922337203685477580 * 10 -
        // 8 fits, while the same digits without the sign overflow on the last step and give
        // nothing.
        if (negative ? __builtin_sub_overflow(value, digit, &value) : __builtin_add_overflow(value, digit, &value))
            return std::nullopt;
    }
    return value;
}

// One reader for both uses: with Build it makes the BencodeValue tree; without, it checks the same
// rules in the same order and allocates nothing. The read position is shared by the recursive calls.
template <bool Build>
class Reader {
public:
    using Value = std::conditional_t<Build, BencodeValue, NoValue>;

    explicit Reader(QByteArrayView bytes)
        : m_data(bytes.data())
        , m_size(bytes.size())
    { }

    // Chooses the parser by the first byte and, on success, leaves m_index just past the value,
    // which the container loops rely on to find the next item.
    Value parseValue(int depth, bool captureTopInfoRange)
    {
        if (depth > BencodeDecoder::maxNestingDepth)
            throw BencodeError::maxDepthExceeded();
        if (m_index >= m_size)
            throw BencodeError::unexpectedEOF();
        const char token = m_data[m_index];
        switch (token) {
        case 'd':
            return parseDictionary(depth, captureTopInfoRange);
        case 'l':
            return parseList(depth);
        case 'i':
            // The checking form still calls parseInteger, because that call tests the literal and
            // moves the position; only the number is dropped.
            if constexpr (Build)
                return BencodeValue::integer(parseInteger());
            else
                return parseInteger(), NoValue{};
        default:
            break;
        }
        if (isDigit(token)) {
            const QByteArrayView payload = parseByteString();
            if constexpr (Build)
                return BencodeValue::bytes(payload.toByteArray());
            else
                return NoValue{};
        }
        throw BencodeError::invalidSyntax(QStringLiteral("Unexpected token byte %1 at offset %2")
                                              .arg(int(static_cast<unsigned char>(token)))
                                              .arg(m_index));
    }

    // Read this after parseValue returns; it stays empty when the top-level value is no dictionary
    // or has no such key.
    std::optional<ByteRange> infoRange;

private:
    Value parseDictionary(int depth, bool captureTopInfoRange)
    {
        ++m_index;
        [[maybe_unused]] BencodeValue::Dictionary dictionary;
        for (;;) {
            if (m_index >= m_size)
                throw BencodeError::unexpectedEOF();
            if (m_data[m_index] == 'e') {
                ++m_index;
                if constexpr (Build)
                    return BencodeValue::dictionary(std::move(dictionary));
                else
                    return NoValue{};
            }
            // Any bytes make a key; a later value under the same bytes replaces the earlier one.
            const QByteArrayView key = parseByteString();
            // Taken after the key and before the value, so the range covers the value alone: in
            // d4:infoi7ee it is [7, 10).
            const qsizetype valueStart = m_index;
            Value value = parseValue(depth + 1, false);
            // The key is a view into the input, so it is still valid after the recursive call. A
            // repeated key overwrites the range just as it replaces the map entry, keeping the two
            // in step.
            if (captureTopInfoRange && key == "info")
                infoRange = ByteRange{valueStart, m_index};
            if constexpr (Build)
                dictionary.insert(key.toByteArray(), std::move(value));
        }
    }

    Value parseList(int depth)
    {
        ++m_index;
        [[maybe_unused]] BencodeValue::List list;
        for (;;) {
            if (m_index >= m_size)
                throw BencodeError::unexpectedEOF();
            if (m_data[m_index] == 'e') {
                ++m_index;
                if constexpr (Build) {
                    // Gives back the spare capacity left by appending, as the finished list does
                    // not grow again.
                    list.squeeze();
                    return BencodeValue::list(std::move(list));
                } else {
                    return NoValue{};
                }
            }
            if constexpr (Build)
                list.append(parseValue(depth + 1, false));
            else
                parseValue(depth + 1, false);
        }
    }

    // The position is at the "i".
    qint64 parseInteger()
    {
        const char* start = m_data + m_index + 1;
        // When the "i" is the last byte the search length is 0, so nothing is found and the input
        // counts as cut short.
        const char* end = static_cast<const char*>(std::memchr(start, 'e', std::size_t(m_size - m_index - 1)));
        if (!end)
            throw BencodeError::unexpectedEOF();
        const QByteArrayView text(start, end - start);
        if (text.isEmpty())
            throw BencodeError::invalidSyntax(QStringLiteral("Empty integer"));
        const auto invalid = [] { return BencodeError::invalidSyntax(QStringLiteral("Invalid integer literal")); };
        // Refuses second spellings of a number, such as 05, -0 and -05; a plain 0 passes.
        if (text == "-0" || (text.size() >= 2 && text[0] == '0') || (text.size() >= 3 && text.startsWith("-0")))
            throw invalid();
        // Anything but sign and digits, non-ASCII bytes included, fails here.
        const std::optional<qint64> value = readSignedDecimal(text);
        if (!value)
            throw invalid();
        // Steps over the closing "e": for i-42e at offset 0, end is at offset 4 and the position
        // becomes 5.
        m_index = end - m_data + 1;
        return *value;
    }

    // The position is at the first byte of the length.
    QByteArrayView parseByteString()
    {
        if (m_index >= m_size)
            throw BencodeError::unexpectedEOF();
        const qsizetype digitsStart = m_index;
        qsizetype colon = m_index;
        // Stops at the first byte that is no digit, so a dictionary key starting with "i", "l" or
        // "d" is refused here.
        for (;; ++colon) {
            if (colon >= m_size)
                throw BencodeError::unexpectedEOF();
            if (m_data[colon] == ':')
                break;
            if (!isDigit(m_data[colon]))
                throw BencodeError::invalidSyntax(QStringLiteral("Non-digit in byte string length"));
        }
        const QByteArrayView digits(m_data + digitsStart, colon - digitsStart);
        if (digits.isEmpty())
            throw BencodeError::unexpectedEOF();
        const auto invalid = [] { return BencodeError::invalidSyntax(QStringLiteral("Invalid byte string length")); };
        if (digits.size() >= 2 && digits[0] == '0')
            throw invalid();
        const std::optional<qint64> length = readSignedDecimal(digits);
        // Bounds the length before it is used for the position; a number too large for 64 bits has
        // already come back as nothing.
        if (!length || *length > BencodeDecoder::maxPayloadBytes)
            throw invalid();
        m_index = colon + 1;
        // Compares with what remains, so the view below stays inside the buffer: 5:abc has 3 bytes
        // left for a length of 5 and fails.
        if (m_size - m_index < *length)
            throw BencodeError::unexpectedEOF();
        const QByteArrayView payload(m_data + m_index, *length);
        m_index += *length;
        return payload;
    }

    const char* m_data;
    qsizetype m_size;
    qsizetype m_index = 0;
};

// Runs before a Reader exists and measures the whole input, so bytes after the top-level value
// count towards the cap too.
void checkSize(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        throw BencodeError::emptyPayload();
    if (bytes.size() > BencodeDecoder::maxPayloadBytes)
        throw BencodeError::payloadTooLarge();
}

} // namespace

namespace BencodeDecoder {

Decoded decodeWithInfoRange(QByteArrayView bytes)
{
    checkSize(bytes);
    Reader<true> reader(bytes);
    // Must come before infoRange is read, since parsing fills it in. The tree holds its own copies
    // of the bytes, so it may outlive the input.
    BencodeValue value = reader.parseValue(0, true);
    return Decoded{std::move(value), reader.infoRange};
}

BencodeValue decode(QByteArrayView bytes)
{
    return decodeWithInfoRange(bytes).value;
}

} // namespace BencodeDecoder

BencodeView::Document BencodeView::read(QByteArrayView bytes)
{
    checkSize(bytes);
    Reader<false> reader(bytes);
    reader.parseValue(0, true);
    // The view starts at offset 0 and is made only once parsing has succeeded, because BencodeView
    // walks without bounds tests.
    return Document{BencodeView(bytes.data(), bytes.data()), reader.infoRange};
}

} // namespace fernwake
