/*
 * Pairs each kind of decoding failure with its user-facing sentence. The factories pass a kind
 * and, for syntax errors alone, a message to the private constructor, which has the sentence
 * composed for the Error base.
 */
#include "model/BencodeError.h"

namespace fernwake {

namespace {

QString describe(BencodeError::Kind kind, const QString& message)
{
    switch (kind) {
    case BencodeError::Kind::InvalidSyntax:
        return QStringLiteral("Malformed bencode syntax: ") + message;
    case BencodeError::Kind::EmptyPayload:
        return QStringLiteral("Torrent payload is empty.");
    case BencodeError::Kind::PayloadTooLarge:
        // The caps are written out in this text and the next, so changing maxPayloadBytes or
        // maxNestingDepth means changing them here too.
        return QStringLiteral("Torrent metadata exceeded the 10 MB safety cap.");
    case BencodeError::Kind::MaxDepthExceeded:
        return QStringLiteral("Torrent metadata exceeded maximum nesting depth (32).");
    case BencodeError::Kind::UnexpectedEOF:
        return QStringLiteral("Unexpected end of bencoded torrent payload.");
    }
    return {};
}

} // namespace

// The base is initialised before the members, so describe reads the message before it is moved
// into m_message.
BencodeError::BencodeError(Kind kind, QString message)
    : Error(describe(kind, message))
    , m_kind(kind)
    , m_message(std::move(message))
{ }

BencodeError BencodeError::invalidSyntax(const QString& message)
{
    return {Kind::InvalidSyntax, message};
}
BencodeError BencodeError::emptyPayload()
{
    return {Kind::EmptyPayload, {}};
}
BencodeError BencodeError::payloadTooLarge()
{
    return {Kind::PayloadTooLarge, {}};
}
BencodeError BencodeError::maxDepthExceeded()
{
    return {Kind::MaxDepthExceeded, {}};
}
BencodeError BencodeError::unexpectedEOF()
{
    return {Kind::UnexpectedEOF, {}};
}

} // namespace fernwake
