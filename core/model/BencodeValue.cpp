/*
 * Wraps the four bencode types in one variant, filled by the factories and read back through typed
 * accessors. An accessor asks the variant for its own alternative and returns a copy, or nothing
 * on a mismatch, so callers can probe a value without checking its type first.
 */
#include "model/BencodeValue.h"

namespace fernwake {

BencodeValue BencodeValue::integer(qint64 value)
{
    return {Tag{}, value};
}
BencodeValue BencodeValue::bytes(QByteArray value)
{
    return {Tag{}, std::move(value)};
}
BencodeValue BencodeValue::list(List value)
{
    return {Tag{}, std::move(value)};
}
BencodeValue BencodeValue::dictionary(Dictionary value)
{
    return {Tag{}, std::move(value)};
}

std::optional<QString> BencodeValue::stringValue() const
{
    const QByteArray* payload = std::get_if<QByteArray>(&m_value);
    // The null test must come first, as the pointer is null for other types. Bytes refused here
    // remain readable through bytesValue.
    if (!payload || !payload->isValidUtf8())
        return std::nullopt;
    return QString::fromUtf8(*payload);
}

std::optional<QByteArray> BencodeValue::bytesValue() const
{
    if (const QByteArray* payload = std::get_if<QByteArray>(&m_value))
        return *payload;
    return std::nullopt;
}

std::optional<qint64> BencodeValue::intValue() const
{
    if (const qint64* payload = std::get_if<qint64>(&m_value))
        return *payload;
    return std::nullopt;
}

std::optional<BencodeValue::List> BencodeValue::listValue() const
{
    if (const List* payload = std::get_if<List>(&m_value))
        return *payload;
    return std::nullopt;
}

std::optional<BencodeValue::Dictionary> BencodeValue::dictValue() const
{
    if (const Dictionary* payload = std::get_if<Dictionary>(&m_value))
        return *payload;
    return std::nullopt;
}

bool BencodeValue::operator==(const BencodeValue& other) const
{
    // Variants are equal only when they hold the same alternative, so the integer 0 never equals
    // an empty byte string.
    return m_value == other.m_value;
}

} // namespace fernwake
