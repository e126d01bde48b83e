/*
 * Parses a magnet link into an info hash, a display name, trackers and web seeds. The link's
 * prefix and URL form are checked first; then the still encoded query is cut at each "&", and
 * every item's name and value are decoded separately, so an escaped "&" or "=" stays part of its
 * value. Items that cannot be read or are not known are skipped, and the link as a whole is
 * accepted only if a usable info hash was found.
 */
#include "model/MagnetURI.h"

#include <QByteArray>

#include <cstring>

namespace fernwake {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Both callers read a negative result as "not a hexadecimal digit".
    return -1;
}

// Percent-decodes every escape; nothing when a "%" is not followed by two hexadecimal digits or the
// result is not valid UTF-8.
std::optional<QString> strictPercentDecode(QByteArrayView text)
{
    QByteArray decoded;
    decoded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded.append(text[i]);
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2, and 0 + 2 >= 2 refuses it before
        // anything is read past the end.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // For "%2B" this is 2 * 16 + 11 = 43, the plus sign.
        decoded.append(char(high * 16 + low));
        i += 2;
    }
    // Has to be checked before the conversion, because fromUtf8 would replace bad sequences
    // instead of reporting them.
    if (!decoded.isValidUtf8())
        return std::nullopt;
    return QString::fromUtf8(decoded);
}

std::optional<QString> normalizeInfoHash(const QString& text)
{
    if (text.size() != 40)
        return std::nullopt;
    for (const QChar c : text) {
        // The range is tested before narrowing to char; otherwise U+0141 would be cut to 0x41 and
        // pass as "A".
        if (c.unicode() > 0x7f || hexValue(char(c.unicode())) < 0)
            return std::nullopt;
    }
    // Lower case matches the output of decodeBase32ToHex, so one hash has one spelling whichever
    // way the link wrote it.
    return text.toLower();
}

// Each character carries 5 bits, so 32 characters give 160 bits, which are 20 bytes or 40
// hexadecimal digits.
std::optional<QString> decodeBase32ToHex(const QString& text)
{
    // A character's position is its value: "A" is 0, "Z" is 25, "2" is 26 and "7" is 31.
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    const QString upper = text.toUpper();
    QByteArray bytes;
    quint32 buffer = 0;
    int bits = 0;
    for (const QChar c : upper) {
        const char* found = c.unicode() != 0 && c.unicode() <= 0x7f
            ? static_cast<const char*>(std::memchr(alphabet, char(c.unicode()), 32))
            : nullptr;
        if (!found)
            return std::nullopt;
        buffer = (buffer << 5) | quint32(found - alphabet);
        bits += 5;
        // At most 7 bits wait from earlier rounds, so 5 more complete one byte at the most. Bits
        // already used stay in the buffer above the waiting ones; the mask drops them here and
        // later shifts push them out.
        if (bits >= 8) {
            bytes.append(char((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    if (bytes.size() != 20)
        return std::nullopt;
    return QString::fromLatin1(bytes.toHex());
}

bool isWebURL(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

namespace {

// Only a "+" written literally in the link stands for a blank. A "+" that arrives escaped as %2B is a
// plus sign: turning it into a blank after the first decoding would read "C%2B%2B" as "C  ". The
// literal signs are marked before decoding so the blank rule applies to them alone; everything else
// (trimming, the second decoding and its fallback) stays as it was.
QString decodeDisplayName(QByteArrayView rawItemValue, const QString& onceDecoded)
{
    static constexpr char16_t kLiteralPlus = 0xE000;
    const QByteArray marker = QString(QChar(kLiteralPlus)).toUtf8();
    // Turns every plus sign into a blank, escaped or not, then decodes a second time. If that
    // fails, the text decoded once is returned with its plus signs.
    const auto fallback = [&] {
        QString spaced = onceDecoded;
        spaced.replace(QLatin1Char('+'), QLatin1Char(' '));
        return strictPercentDecode(spaced.toUtf8()).value_or(onceDecoded);
    };
    // A link that already contains the marker character would have it turned into a blank below,
    // so it takes the simpler route.
    if (rawItemValue.contains(QByteArrayView(marker)))
        return fallback();
    QByteArray marked = rawItemValue.toByteArray();
    // "C%2B%2B+Guide" gets the marker in place of its one literal plus, decodes to "C++", marker,
    // "Guide", and ends as "C++ Guide".
    marked.replace('+', marker);
    const std::optional<QString> decoded = strictPercentDecode(marked);
    if (!decoded)
        return fallback();
    QString spaced = decoded->trimmed();
    spaced.replace(QChar(kLiteralPlus), QLatin1Char(' '));
    // The second decoding serves names that were escaped twice: "My%2520File" is "My%20File" after
    // the first and "My File" after this one. A name such as "100%" is no valid escape and falls
    // back to the text decoded once.
    return strictPercentDecode(spaced.toUtf8()).value_or(onceDecoded);
}

} // namespace

std::optional<MagnetURI> MagnetURI::parse(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.toLower().startsWith(QLatin1String("magnet:?")))
        return std::nullopt;
    if (!QUrl(trimmed, QUrl::StrictMode).isValid())
        return std::nullopt;

    // The URL is known to be well formed, so its query is the text between the first "?" and a "#".
    const QByteArray encoded = trimmed.toUtf8();
    // The prefix check guarantees a "?", at index 7, so the query starts at 8.
    const qsizetype queryStart = encoded.indexOf('?') + 1;
    const qsizetype fragment = encoded.indexOf('#', queryStart);
    const QByteArrayView query =
        QByteArrayView(encoded).sliced(queryStart, (fragment < 0 ? encoded.size() : fragment) - queryStart);

    MagnetURI magnet;
    magnet.m_rawURI = trimmed;
    std::optional<QString> infoHash;

    // After the last item itemStart is one past the size, which ends the loop. An empty query or a
    // trailing "&" gives one empty item, dropped below for having no "=".
    for (qsizetype itemStart = 0; itemStart <= query.size();) {
        qsizetype itemEnd = query.indexOf('&', itemStart);
        if (itemEnd < 0)
            itemEnd = query.size();
        const QByteArrayView item = query.sliced(itemStart, itemEnd - itemStart);
        itemStart = itemEnd + 1;
        // Only the first "=" separates name from value; later ones belong to the value.
        const qsizetype equals = item.indexOf('=');
        if (equals < 0)
            continue;
        const std::optional<QString> name = strictPercentDecode(item.first(equals));
        const QByteArrayView rawItemValue = item.sliced(equals + 1);
        const std::optional<QString> rawValue = strictPercentDecode(rawItemValue);
        // A bad escape costs only its own item, not the whole link.
        if (!name || !rawValue)
            continue;
        const QString value = rawValue->trimmed();
        if (value.isEmpty())
            continue;
        const QString key = name->toLower();

        if (key == QLatin1String("xt") || key.startsWith(QLatin1String("xt."))) {
            if (!value.toLower().startsWith(QLatin1String("urn:btih:")))
                continue;
            // 9 is the length of "urn:btih:", matched above in any case.
            const QString hash = value.mid(9).trimmed();
            std::optional<QString> normalized;
            if (hash.size() == 40)
                normalized = normalizeInfoHash(hash);
            else if (hash.size() == 32)
                normalized = decodeBase32ToHex(hash);
            // The last usable hash wins, and an unusable one leaves an earlier hash in place.
            if (normalized)
                infoHash = std::move(normalized);
        } else if (key == QLatin1String("dn")) {
            // The first name that is not empty wins, unlike the hash.
            if (magnet.m_displayName)
                continue;
            // The raw bytes go along because value no longer shows which plus signs were escaped.
            magnet.m_displayName = decodeDisplayName(rawItemValue, value);
        } else if (key == QLatin1String("tr")) {
            magnet.m_trackers.append(value);
        } else if (key == QLatin1String("ws") || key == QLatin1String("as")) {
            const QUrl url(value, QUrl::StrictMode);
            // A seed with another scheme or a malformed address is left out without failing the
            // link.
            if (isWebURL(url))
                magnet.m_webSeeds.append(url);
        }
    }

    if (!infoHash)
        return std::nullopt;
    magnet.m_infoHash = *infoHash;
    return magnet;
}

} // namespace fernwake
