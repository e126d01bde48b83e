#pragma once

#include "model/BencodeDecoder.h"

#include <QByteArrayView>

#include <cstring>
#include <optional>

namespace fernwake {

// A non-owning view of one value inside a buffer that BencodeView::read has checked with exactly the
// rules of BencodeDecoder. Walking it allocates nothing, so a large .torrent is read without building a
// tree. The buffer must outlive every view into it.
class BencodeView {
public:
    using Type = BencodeValue::Type;

    struct Document;

    // Checks the whole top-level value (throws BencodeError as BencodeDecoder does) and returns a view
    // of it with the range of the top-level "info" value.
    static Document read(QByteArrayView bytes);

    Type type() const;
    // Offset of the value's first byte in the buffer.
    qsizetype offset() const { return m_pos - m_begin; }
    // Offset just past the value's last byte. Walks the value: linear in its size.
    qsizetype endOffset() const { return skip(m_pos) - m_begin; }

    std::optional<qint64> intValue() const;
    std::optional<QByteArrayView> bytesValue() const;
    // The bytes when they are valid UTF-8.
    std::optional<QByteArrayView> utf8Value() const;

    // Visits each element of a list and returns the list's end offset; does nothing for another type
    // and returns nothing.
    template <typename F>
    std::optional<qsizetype> forEachElement(F&& visit) const
    {
        if (*m_pos != 'l')
            return std::nullopt;
        const char* p = m_pos + 1;
        while (*p != 'e') {
            visit(BencodeView(m_begin, p));
            p = skip(p);
        }
        return p + 1 - m_begin;
    }

    // Visits each key and value of a dictionary in the order of the source; does nothing for another
    // type. `visit(key, value)` returns how many bytes of the value it has walked past, if it knows
    // (the value's end offset), which saves walking a large value twice.
    template <typename F>
    void forEachEntry(F&& visit) const
    {
        if (*m_pos != 'd')
            return;
        const char* p = m_pos + 1;
        while (*p != 'e') {
            const char* keyStart = p;
            const qsizetype keyLength = readLength(keyStart);
            const QByteArrayView key(keyStart, keyLength);
            const BencodeView value(m_begin, keyStart + keyLength);
            const std::optional<qsizetype> end = visit(key, value);
            p = end ? m_begin + *end : skip(value.m_pos);
        }
    }

private:
    BencodeView(const char* begin, const char* pos)
        : m_begin(begin)
        , m_pos(pos)
    { }

    // Reads the length prefix of a byte string at p and leaves p at its first byte.
    static qsizetype readLength(const char*& p);
    // The first byte after the value that starts at p.
    static const char* skip(const char* p);

    const char* m_begin;
    const char* m_pos;
};

struct BencodeView::Document {
    BencodeView root;
    std::optional<BencodeDecoder::ByteRange> infoRange;
};

} // namespace fernwake
