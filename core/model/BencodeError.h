#pragma once

#include "model/Error.h"

namespace fernwake {

// Why a bencoded payload (a .torrent file) could not be read. The description is shown to the user
// unchanged when adding a .torrent file fails.
class BencodeError : public Error {
public:
    enum class Kind { InvalidSyntax, EmptyPayload, PayloadTooLarge, MaxDepthExceeded, UnexpectedEOF };

    static BencodeError invalidSyntax(const QString& message);
    static BencodeError emptyPayload();
    static BencodeError payloadTooLarge();
    static BencodeError maxDepthExceeded();
    static BencodeError unexpectedEOF();

    Kind kind() const { return m_kind; }
    // The message carried by invalidSyntax; empty for the other kinds.
    const QString& message() const { return m_message; }

    bool operator==(const BencodeError& other) const { return m_kind == other.m_kind && m_message == other.m_message; }

private:
    BencodeError(Kind kind, QString message);

    Kind m_kind;
    QString m_message;
};

} // namespace fernwake
