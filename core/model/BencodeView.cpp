#include "model/BencodeView.h"

namespace fernwake {

// Everything below runs over bytes that BencodeView::read has checked, so every container is closed,
// every length is in range and every integer fits: no bounds tests are needed.

BencodeView::Type BencodeView::type() const
{
    switch (*m_pos) {
    case 'i':
        return Type::Integer;
    case 'l':
        return Type::List;
    case 'd':
        return Type::Dictionary;
    default:
        return Type::Bytes;
    }
}

qsizetype BencodeView::readLength(const char*& p)
{
    qsizetype length = 0;
    while (*p != ':')
        length = length * 10 + (*p++ - '0');
    ++p;
    return length;
}

const char* BencodeView::skip(const char* p)
{
    int depth = 0;
    do {
        switch (*p) {
        case 'i':
            while (*++p != 'e') { }
            ++p;
            break;
        case 'l':
        case 'd':
            ++depth;
            ++p;
            break;
        case 'e':
            --depth;
            ++p;
            break;
        default: {
            const qsizetype length = readLength(p);
            p += length;
            break;
        }
        }
    } while (depth > 0);
    return p;
}

std::optional<qint64> BencodeView::intValue() const
{
    if (*m_pos != 'i')
        return std::nullopt;
    const char* p = m_pos + 1;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    qint64 value = 0;
    // The reader has proved the value fits, so accumulating towards the sign cannot overflow.
    for (; *p != 'e'; ++p)
        value = negative ? value * 10 - (*p - '0') : value * 10 + (*p - '0');
    return value;
}

std::optional<QByteArrayView> BencodeView::bytesValue() const
{
    if (type() != Type::Bytes)
        return std::nullopt;
    const char* p = m_pos;
    const qsizetype length = readLength(p);
    return QByteArrayView(p, length);
}

std::optional<QByteArrayView> BencodeView::utf8Value() const
{
    std::optional<QByteArrayView> bytes = bytesValue();
    if (bytes && !bytes->isValidUtf8())
        return std::nullopt;
    return bytes;
}

} // namespace fernwake
