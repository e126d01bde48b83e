#include "model/ReleaseMetadataParser.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace fernwake::ReleaseMetadataParser {

namespace {

// The patterns follow ICU's reading of the same expressions, which is what release names out in the
// wild were tuned against:
// - "\s" is ICU's White_Space set; PCRE2's Unicode \s lacks only NEL (U+0085), hence [\s\x{85}].
// - "(*ANY)" makes "." stop at, and "$" also match before, any of ICU's line terminators at the end.
// - UseUnicodePropertiesOption makes \b \d \w Unicode-aware, as they are in ICU.
#define WS "[\\s\\x{85}]"

struct Patterns {
    static QRegularExpression make(const char* pattern)
    {
        QRegularExpression re(QString::fromLatin1(pattern), QRegularExpression::UseUnicodePropertiesOption);
        Q_ASSERT_X(re.isValid(), "ReleaseMetadataParser", qPrintable(re.errorString()));
        // Compile (and JIT) now, so concurrent callers only ever read the compiled form.
        re.optimize();
        return re;
    }

    const QRegularExpression resolution4k = make(R"(\b4k\b)");
    const QRegularExpression codecAv1 = make(R"(\bav1\b)");
    const QRegularExpression sourceBluray = make(R"(\bbd\b|blu-?ray|bdrip|bdremux)");
    const QRegularExpression badgeFlac = make(R"(\bflac\b)");
    const QRegularExpression badgeAtmos = make(R"(\batmos\b)");
    const QRegularExpression badgeHdr = make(R"(\bhdr10\+?\b|\bdolby vision\b|\bdv\b)");
    const QRegularExpression trailingGroup = make(R"((*ANY)-(?:[A-Za-z0-9]{2,14})$)");
    const QRegularExpression seasonEpisode = make(R"((?i)\bS(\d{1,2})E(\d{1,3})\b)");
    const QRegularExpression seasonWord = make(R"((?i)\(?\bSeason)" WS R"(*+(\d{1,2})\b\)?)");
    const QRegularExpression seasonOnly = make(R"((?i)\bS(\d{1,2})\b)");
    const QRegularExpression dashEpisode = make(R"((*ANY))" WS "-" WS R"((\d{2,3})(?:)" WS R"(|\[|\(|v\d|$))");
    const QRegularExpression seasonInner = make(R"((*ANY)^(?i)season)" WS R"(*\d+$)");
    const QRegularExpression yearInner = make(R"((*ANY)^(19|20)\d{2}$)");
    // The look-behind and the possessive quantifiers change no result (the leftmost match starts where a
    // run of white space starts; no token starts with white space; "." never matches what ends "$"), but
    // they keep long runs from being retried position by position.
    const QRegularExpression technicalTail =
        make(R"((*ANY)(?i)(?<!)" WS ")" WS R"(++(?:S\d{1,2}(?:E\d{1,3})?|1080p|2160p|720p|480p|WEBRip|WEB-DL|BluRay)"
             R"(|BDRip|HDTV|Dual[\s\x{85}-]Audio|HEVC|x265|x264)\b.*+$)");
    const QRegularExpression trailingEpisode = make(R"((*ANY))" WS R"(-)" WS R"(\d{2,3}(?:v\d)?)" WS R"(*+$)");
};

#undef WS

const Patterns& patterns()
{
    static const Patterns instance;
    return instance;
}

// "White space" without line breaks: tab and the space separators.
bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c == u' ' || c.category() == QChar::Separator_Space;
}

QStringView trimmedHorizontal(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text[begin]))
        ++begin;
    while (end > begin && isHorizontalSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// ICU's White_Space property, which is what "\s" means in the patterns.
bool isIcuSpace(char16_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Cheap tests that rule a pattern out before it runs. Each one errs only towards running the pattern:
// any code unit outside ASCII counts as possibly a space, a digit or a case variant (such as U+017F, which
// matches "s" without regard to case), so the answer never differs from running the pattern itself.
bool mayBeSpace(char16_t c)
{
    return c >= 0x80 || isIcuSpace(c);
}

bool mayBeDigit(char16_t c)
{
    return c >= 0x80 || (c >= u'0' && c <= u'9');
}

bool isAsciiAlphanumeric(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// "S" (either case) right before a digit: what "\bS(\d" needs.
bool mayHaveSeasonMarker(QStringView text)
{
    const char16_t* data = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        const char16_t c = data[i];
        if ((c == u's' || c == u'S' || c >= 0x80) && mayBeDigit(data[i + 1]))
            return true;
    }
    return false;
}

// needle is lower-case ASCII letters without case variants outside ASCII (so not "k" or "s").
bool containsAsciiCaseless(QStringView text, std::u16string_view needle)
{
    const char16_t* data = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype last = text.size() - qsizetype(needle.size());
    for (qsizetype i = 0; i <= last; ++i) {
        std::size_t j = 0;
        while (j < needle.size()) {
            char16_t c = data[i + qsizetype(j)];
            if (c >= u'A' && c <= u'Z')
                c += u'a' - u'A';
            if (c != needle[j])
                break;
            ++j;
        }
        if (j == needle.size())
            return true;
    }
    return false;
}

// A "-" between two (possible) spaces: what the dash-episode patterns start with.
bool mayHaveSpacedDash(QStringView text)
{
    const char16_t* data = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        if (data[i] == u'-' && mayBeSpace(data[i - 1]) && mayBeSpace(data[i + 1]))
            return true;
    }
    return false;
}

// The trailing "-GROUP" pattern ends in a letter or digit at the end, or before one final line
// terminator (two code units for CR LF).
bool mayEndWithGroup(QStringView text)
{
    for (qsizetype i = std::max<qsizetype>(0, text.size() - 3); i < text.size(); ++i) {
        if (isAsciiAlphanumeric(text[i].unicode()))
            return true;
    }
    return false;
}

// The trailing episode pattern ends in a digit followed by nothing but white space.
bool mayEndWithEpisode(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0 && isIcuSpace(text[end - 1].unicode()))
        --end;
    return end > 0 && mayBeDigit(text[end - 1].unicode());
}

// The technical tail starts with white space and then one of its tokens, whose first letters are these
// (any case; U+017F and others outside ASCII count as possible).
bool mayStartTechnicalToken(char16_t c)
{
    if (c >= 0x80)
        return true;
    if (c >= u'A' && c <= u'Z')
        c += u'a' - u'A';
    switch (c) {
    case u's':
    case u'1':
    case u'2':
    case u'7':
    case u'4':
    case u'w':
    case u'b':
    case u'h':
    case u'd':
    case u'x':
        return true;
    default:
        return false;
    }
}

bool mayHaveTechnicalTail(QStringView text, qsizetype from)
{
    const char16_t* data = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = from; i + 1 < text.size(); ++i) {
        if (mayBeSpace(data[i]) && mayStartTechnicalToken(data[i + 1]))
            return true;
    }
    return false;
}

// Counting user-perceived characters is only needed when the code-unit count leaves the answer open:
// there are never more graphemes than UTF-16 code units.
qsizetype graphemeCountUpTo(QStringView text, qsizetype limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    while (count < limit && finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool hasAtMostCharacters(QStringView text, qsizetype limit)
{
    return text.size() <= limit || graphemeCountUpTo(text, limit + 1) <= limit;
}

bool hasAtLeastCharacters(QStringView text, qsizetype minimum)
{
    return text.size() >= minimum && graphemeCountUpTo(text, minimum) >= minimum;
}

// QString::toLower, with a fast path for ASCII text, where only A-Z change.
QString lowered(QStringView text)
{
    const char16_t* data = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] >= 0x80)
            return text.toString().toLower();
    }
    QString result(size, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i];
        out[i] = (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
    }
    return result;
}

// Which of 256 buckets a pair of adjacent code units falls in.
constexpr unsigned pairBucket(char16_t first, char16_t second) noexcept
{
    return (unsigned(first) * 31u + unsigned(second)) & 255u;
}

// An ASCII needle with the set of its characters and of its adjacent pairs, known at compile time.
struct Needle {
    std::u16string_view text;
    quint64 characters[2] = {0, 0};
    quint64 pairs[4] = {0, 0, 0, 0};

    template <std::size_t N>
    consteval Needle(const char16_t (&literal)[N])
        : text(literal, N - 1)
    {
        for (std::size_t i = 0; i < text.size(); ++i) {
            characters[text[i] >> 6] |= quint64(1) << (text[i] & 63);
            if (i > 0) {
                const unsigned bucket = pairBucket(text[i - 1], text[i]);
                pairs[bucket >> 6] |= quint64(1) << (bucket & 63);
            }
        }
    }
};

// A text searched for many ASCII needles. Which ASCII characters and which pairs of adjacent code units
// it holds are gathered in one pass, so a needle with a character or pair the text lacks is settled
// without a scan; the others are plain code-unit searches, exactly what QString::contains does for a
// Latin-1 needle.
class SearchText {
public:
    explicit SearchText(QStringView text) noexcept
        : m_text(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()))
    {
        char16_t previous = 0;
        for (std::size_t i = 0; i < m_text.size(); ++i) {
            const char16_t c = m_text[i];
            if (c < 128)
                m_characters[c >> 6] |= quint64(1) << (c & 63);
            if (i > 0) {
                const unsigned bucket = pairBucket(previous, c);
                m_pairs[bucket >> 6] |= quint64(1) << (bucket & 63);
            }
            previous = c;
        }
    }

    bool contains(const Needle& needle) const noexcept
    {
        quint64 missing = (needle.characters[0] & ~m_characters[0]) | (needle.characters[1] & ~m_characters[1]);
        for (int i = 0; i < 4; ++i)
            missing |= needle.pairs[i] & ~m_pairs[i];
        if (missing)
            return false;
        return m_text.find(needle.text) != std::u16string_view::npos;
    }

    bool containsAny(std::initializer_list<Needle> needles) const noexcept
    {
        return std::any_of(needles.begin(), needles.end(), [&](const Needle& needle) { return contains(needle); });
    }

private:
    std::u16string_view m_text;
    quint64 m_characters[2] = {0, 0};
    quint64 m_pairs[4] = {0, 0, 0, 0};
};

// The same tokens as technicalTagTokens, in the same order.
constexpr Needle kTechnicalTagNeedles[] = {
    u"1080p",
    u"720p",
    u"2160p",
    u"480p",
    u"4k",
    u"hevc",
    u"x265",
    u"x264",
    u"av1",
    u"10bit",
    u"10-bit",
    u"8bit",
    u"multi-sub",
    u"multisub",
    u"dual-audio",
    u"dual audio",
    u"eng-sub",
    u"bd",
    u"bluray",
    u"webrip",
    u"web-dl",
    u"aac",
    u"flac",
    u"dd+",
    u"eac3",
    u"batch",
};
static_assert(std::size(kTechnicalTagNeedles) == technicalTagTokens.size());

bool containsTechnicalToken(QStringView lower)
{
    const SearchText search(lower);
    return std::any_of(std::begin(kTechnicalTagNeedles), std::end(kTechnicalTagNeedles),
        [&](const Needle& needle) { return search.contains(needle); });
}

bool isTechnicalTag(QStringView text)
{
    // Short ASCII text, the usual bracketed tag, is lower-cased on the stack.
    constexpr qsizetype kStackSize = 128;
    const char16_t* data = reinterpret_cast<const char16_t*>(text.utf16());
    if (text.size() <= kStackSize && std::all_of(data, data + text.size(), [](char16_t c) { return c < 0x80; })) {
        char16_t lower[kStackSize];
        for (qsizetype i = 0; i < text.size(); ++i)
            lower[i] = (data[i] >= u'A' && data[i] <= u'Z') ? char16_t(data[i] + (u'a' - u'A')) : data[i];
        return containsTechnicalToken(QStringView(lower, text.size()));
    }
    return containsTechnicalToken(lowered(text));
}

bool matches(const QRegularExpression& re, const QString& text)
{
    return re.match(text).hasMatch();
}

// A captured number, read as a decimal integer the way only ASCII digits can be; Unicode digits that the
// pattern accepts give no number.
std::optional<int> asciiNumber(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    int value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

std::optional<QString> formattedMarker(char prefix, QStringView digits)
{
    const std::optional<int> number = asciiNumber(digits);
    if (!number)
        return std::nullopt;
    QString marker = QString::number(*number);
    if (marker.size() < 2)
        marker.prepend(u'0');
    return marker.prepend(QLatin1Char(prefix));
}

// Unpaired surrogates cannot be matched or lower-cased meaningfully; they become U+FFFD, as they would
// in any text decoded from bytes.
QString withoutLoneSurrogates(const QString& text)
{
    QString result;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        bool lone = false;
        if (c.isHighSurrogate()) {
            if (i + 1 < size && text[i + 1].isLowSurrogate()) {
                ++i;
                continue;
            }
            lone = true;
        } else if (c.isLowSurrogate()) {
            lone = true;
        }
        if (lone) {
            if (result.isNull())
                result = text;
            result[i] = QChar::ReplacementCharacter;
        }
    }
    return result.isNull() ? text : result;
}

std::optional<QString> detectResolution(const QString& tags, const SearchText& search)
{
    const Patterns& p = patterns();
    if (search.contains(u"2160p") || (search.contains(u"4k") && matches(p.resolution4k, tags)))
        return QStringLiteral("4K");
    if (search.contains(u"1440p"))
        return QStringLiteral("1440p");
    if (search.contains(u"1080p"))
        return QStringLiteral("1080p");
    if (search.contains(u"720p"))
        return QStringLiteral("720p");
    if (search.contains(u"540p"))
        return QStringLiteral("540p");
    if (search.contains(u"480p"))
        return QStringLiteral("480p");
    return std::nullopt;
}

std::optional<QString> detectCodec(const QString& tags, const SearchText& search)
{
    const Patterns& p = patterns();
    QString codec;
    if (search.containsAny({u"hevc", u"x265", u"h265", u"h.265"}))
        codec = QStringLiteral("HEVC");
    else if (search.contains(u"av1") && matches(p.codecAv1, tags))
        codec = QStringLiteral("AV1");
    else if (search.containsAny({u"x264", u"h264", u"h.264", u"avc"}))
        codec = QStringLiteral("H.264");
    else
        return std::nullopt;
    if (search.containsAny({u"10bit", u"10-bit", u"hi10p"}))
        codec += QLatin1String(" 10-bit");
    return codec;
}

std::optional<QString> detectSource(const QString& tags, const SearchText& search)
{
    const Patterns& p = patterns();
    if (search.containsAny({u"bd", u"blu"}) && matches(p.sourceBluray, tags))
        return QStringLiteral("Blu-ray");
    if (search.containsAny({u"web-dl", u"webdl"}))
        return QStringLiteral("WEB-DL");
    if (search.contains(u"webrip"))
        return QStringLiteral("WEBRip");
    if (search.contains(u"hdtv"))
        return QStringLiteral("HDTV");
    return std::nullopt;
}

QStringList detectBadges(const QString& tags, const SearchText& search)
{
    const Patterns& p = patterns();
    QStringList badges;
    if (search.containsAny({u"dual audio", u"dual-audio"}))
        badges.append(QStringLiteral("Dual-Audio"));

    if (search.containsAny({u"multi-sub", u"multisub", u"multi subs"}))
        badges.append(QStringLiteral("Multi-Sub"));
    else if (search.containsAny({u"eng-sub", u"eng sub", u"esub"}))
        badges.append(QStringLiteral("Eng-Sub"));

    if (search.containsAny({u"dd+", u"eac3", u"e-ac-3"}))
        badges.append(QStringLiteral("DD+"));
    else if (search.contains(u"flac") && matches(p.badgeFlac, tags))
        badges.append(QStringLiteral("FLAC"));
    else if (search.contains(u"atmos") && matches(p.badgeAtmos, tags))
        badges.append(QStringLiteral("Atmos"));

    if (search.containsAny({u"hdr10", u"dolby vision", u"dv"}) && matches(p.badgeHdr, tags))
        badges.append(QStringLiteral("HDR"));
    return badges;
}

std::optional<QString> detectSeasonEpisode(const QString& title)
{
    const Patterns& p = patterns();
    const bool seasonMarker = mayHaveSeasonMarker(title);
    if (seasonMarker) {
        if (const auto m = p.seasonEpisode.match(title); m.hasMatch())
            return m.captured(0).toUpper();
    }
    if (containsAsciiCaseless(title, u"eason")) {
        if (const auto m = p.seasonWord.match(title); m.hasMatch())
            return formattedMarker('S', m.capturedView(1));
    }
    if (seasonMarker) {
        if (const auto m = p.seasonOnly.match(title); m.hasMatch())
            return formattedMarker('S', m.capturedView(1));
    }
    if (mayHaveSpacedDash(title)) {
        if (const auto m = p.dashEpisode.match(title); m.hasMatch())
            return formattedMarker('E', m.capturedView(1));
    }
    return std::nullopt;
}

// Each "[...]" (up to the first "]") becomes a space: what "\[[^\]]*\]" replaces, in one linear pass.
QString replaceBracketed(const QString& title)
{
    QString result;
    result.reserve(title.size());
    qsizetype position = 0;
    for (;;) {
        const qsizetype open = title.indexOf(u'[', position);
        if (open < 0)
            break;
        const qsizetype close = title.indexOf(u']', open + 1);
        if (close < 0)
            break;
        result.append(QStringView(title).sliced(position, open - position));
        result.append(u' ');
        position = close + 1;
    }
    result.append(QStringView(title).sliced(position));
    return result;
}

bool isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Where a match of the technical-tail pattern can start at the earliest. Its ".*+$" cannot cross a line
// terminator other than a final one, so the token must end after the last inner terminator; only the
// white space run around that terminator (or "Dual" just before it, for "Dual\nAudio") may come before.
// Starting there gives the same leftmost match without scanning to each inner line break again.
qsizetype technicalTailSearchStart(const QString& title)
{
    qsizetype end = title.size();
    if (end > 0 && isLineTerminator(title[end - 1])) {
        --end;
        if (end > 0 && title[end] == u'\n' && title[end - 1] == u'\r')
            --end;
    }
    qsizetype inner = end - 1;
    while (inner >= 0 && !isLineTerminator(title[inner]))
        --inner;
    if (inner < 0)
        return 0;
    const auto runStart = [&](qsizetype position) {
        while (position > 0 && isIcuSpace(title[position - 1].unicode()))
            --position;
        return position;
    };
    qsizetype start = runStart(inner);
    if (inner >= 4 && QStringView(title).sliced(inner - 4, 4).compare(QLatin1String("dual"), Qt::CaseInsensitive) == 0)
        start = std::min(start, runStart(inner - 4));
    return start;
}

// Drops parenthesised parts that are technical, a season or a year, and takes the last remaining one of
// at least four characters as the alternate title. Decisions are made from the last part to the first;
// the title is then rebuilt in one pass, so many parentheses stay linear.
QString removeParenthesised(const QString& title, std::optional<QString>& alternateTitle)
{
    const Patterns& p = patterns();
    struct Part {
        qsizetype start;
        qsizetype length;
        bool remove;
    };
    // Every "(" followed by at least one character other than ")" up to the next ")": what "\(([^)]+)\)"
    // finds, scanned by hand because the pattern retries every "(" of a long unclosed run.
    QList<Part> parts;
    const qsizetype size = title.size();
    for (qsizetype from = 0;;) {
        const qsizetype open = title.indexOf(u'(', from);
        if (open < 0 || open + 1 >= size)
            break;
        if (title[open + 1] == u')') {
            from = open + 1;
            continue;
        }
        const qsizetype close = title.indexOf(u')', open + 2);
        if (close < 0)
            break;
        parts.append({open, close - open + 1, false});
        from = close + 1;
    }
    if (parts.isEmpty())
        return title;

    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        // The group is everything between the parentheses.
        const QStringView inner = trimmedHorizontal(QStringView(title).sliced(part->start + 1, part->length - 2));
        if (isTechnicalTag(inner)
            || (containsAsciiCaseless(inner, u"eason") && matches(p.seasonInner, inner.toString()))
            || ((inner.startsWith(u"19") || inner.startsWith(u"20")) && matches(p.yearInner, inner.toString()))) {
            part->remove = true;
        } else if (!alternateTitle && hasAtLeastCharacters(inner, 4)) {
            alternateTitle = inner.toString();
            part->remove = true;
        }
    }

    QString result;
    result.reserve(title.size());
    qsizetype position = 0;
    for (const Part& part : parts) {
        if (!part.remove)
            continue;
        result.append(QStringView(title).sliced(position, part.start - position));
        result.append(u' ');
        position = part.start + part.length;
    }
    result.append(QStringView(title).sliced(position));
    return result;
}

QString collapseSpaceRuns(const QString& text)
{
    QString result;
    result.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        if (isIcuSpace(text[i].unicode())) {
            qsizetype end = i + 1;
            while (end < size && isIcuSpace(text[end].unicode()))
                ++end;
            if (end - i >= 2)
                result.append(u' ');
            else
                result.append(text[i]);
            i = end;
        } else {
            result.append(text[i]);
            ++i;
        }
    }
    return result;
}

QStringView trimmedDecoration(QStringView text)
{
    const auto isDecoration = [](QChar c) { return c == u' ' || c == u'-' || c == u'_' || c == u'\u00B7'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isDecoration(text[begin]))
        ++begin;
    while (end > begin && isDecoration(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool isNonGroupSuffix(const QString& candidate)
{
    const QString upper = candidate.toUpper();
    return std::any_of(
        nonGroupSuffixes.begin(), nonGroupSuffixes.end(), [&](QLatin1String suffix) { return upper == suffix; });
}

} // namespace

const QSet<QString>& videoExtensions()
{
    static const QSet<QString> set{
        QStringLiteral("mkv"),
        QStringLiteral("mp4"),
        QStringLiteral("m4v"),
        QStringLiteral("mov"),
        QStringLiteral("webm"),
        QStringLiteral("avi"),
        QStringLiteral("ts"),
        QStringLiteral("m2ts"),
        QStringLiteral("flv"),
        QStringLiteral("ogv"),
    };
    return set;
}

const QSet<QString>& nonVideoExtensions()
{
    static const QSet<QString> set{
        QStringLiteral("iso"),
        QStringLiteral("dmg"),
        QStringLiteral("pkg"),
        QStringLiteral("zip"),
        QStringLiteral("tar"),
        QStringLiteral("gz"),
        QStringLiteral("xz"),
        QStringLiteral("7z"),
        QStringLiteral("rar"),
        QStringLiteral("pdf"),
        QStringLiteral("epub"),
        QStringLiteral("exe"),
        QStringLiteral("deb"),
        QStringLiteral("rpm"),
    };
    return set;
}

ParsedReleaseTitle parse(const QString& name)
{
    const Patterns& p = patterns();

    // Trim; nothing left gives the placeholder record.
    const QString trimmed = withoutLoneSurrogates(name).trimmed();
    if (trimmed.isEmpty())
        return ParsedReleaseTitle{name, QStringLiteral("Untitled Transfer"), {}, {}, {}, {}, {}, {}, {}, false};

    // Extension of the last path component; only a video extension is cut from the title.
    const QStringView lastComponent = QStringView(trimmed).sliced(trimmed.lastIndexOf(u'/') + 1);
    const qsizetype dot = lastComponent.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : lowered(lastComponent.sliced(dot + 1));
    const bool hasVideoExtension = videoExtensions().contains(extension);
    const bool hasNonVideoExtension = nonVideoExtensions().contains(extension);
    QString title = hasVideoExtension ? trimmed.left(trimmed.size() - (lastComponent.size() - dot)) : trimmed;

    // Dotted or underscored names read as words.
    if (title.count(u' ') < 2 && !hasNonVideoExtension) {
        title.replace(u'_', u' ');
        title.replace(u'.', u' ');
    }

    // Every quality test reads the lower-cased full name, extension included.
    const QString tags = lowered(trimmed);

    // A short, non-technical "[Group]" at the start.
    std::optional<QString> releaseGroup;
    if (title.startsWith(u'[')) {
        const qsizetype close = title.indexOf(u']');
        if (close > 0) {
            const QStringView candidate = trimmedHorizontal(QStringView(title).sliced(1, close - 1));
            if (!candidate.isEmpty() && hasAtMostCharacters(candidate, 24) && !isTechnicalTag(candidate)) {
                releaseGroup = candidate.toString();
                title = trimmedHorizontal(QStringView(title).sliced(close + 1)).toString();
            }
        }
    }

    // Quality: resolution, codec, source and the audio, subtitle and HDR badges.
    const SearchText tagSearch(tags);
    const std::optional<QString> resolution = detectResolution(tags, tagSearch);
    const std::optional<QString> codec = detectCodec(tags, tagSearch);
    const std::optional<QString> sourceQuality = detectSource(tags, tagSearch);
    QStringList badges = detectBadges(tags, tagSearch);

    // A "-GROUP" at the end counts only on a name that carries quality tags.
    if (!releaseGroup && !hasNonVideoExtension && title.contains(u'-') && mayEndWithGroup(title)) {
        if (const auto m = p.trailingGroup.match(title); m.hasMatch()) {
            const QString candidate = m.captured(0).mid(1);
            if (!isNonGroupSuffix(candidate) && (resolution || codec || sourceQuality)) {
                releaseGroup = candidate;
                title.truncate(m.capturedStart(0));
            }
        }
    }

    // Season and episode.
    const std::optional<QString> seasonEpisode = detectSeasonEpisode(title);

    // Cleanup.
    if (title.contains(u'['))
        title = replaceBracketed(title);
    std::optional<QString> alternateTitle;
    if (title.contains(u'('))
        title = removeParenthesised(title, alternateTitle);
    if (!hasNonVideoExtension) {
        const qsizetype tailStart = technicalTailSearchStart(title);
        if (mayHaveTechnicalTail(title, tailStart)) {
            if (const auto m = p.technicalTail.match(title, tailStart); m.hasMatch())
                title.remove(m.capturedStart(0), m.capturedLength(0));
        }
        if (title.contains(u'-') && mayEndWithEpisode(title)) {
            if (const auto m = p.trailingEpisode.match(title); m.hasMatch())
                title.remove(m.capturedStart(0), m.capturedLength(0));
        }
    }
    title = collapseSpaceRuns(title);
    QString displayTitle = trimmedDecoration(title).toString();
    if (displayTitle.isEmpty())
        displayTitle = trimmed;

    // Likely video.
    bool isLikelyVideo = false;
    if (hasNonVideoExtension)
        isLikelyVideo = false;
    else if (hasVideoExtension)
        isLikelyVideo = true;
    else
        isLikelyVideo = resolution || codec || sourceQuality || !badges.isEmpty() || seasonEpisode;

    return ParsedReleaseTitle{
        trimmed,
        std::move(displayTitle),
        std::move(alternateTitle),
        std::move(releaseGroup),
        seasonEpisode,
        resolution,
        codec,
        sourceQuality,
        std::move(badges),
        isLikelyVideo,
    };
}

} // namespace fernwake::ReleaseMetadataParser
