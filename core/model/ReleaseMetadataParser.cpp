#include "model/ReleaseMetadataParser.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>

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
    const QRegularExpression dashEpisode =
        make(R"((*ANY))" WS "-" WS R"((\d{2,3})(?:)" WS R"(|\[|\(|v\d|$))");
    const QRegularExpression seasonInner = make(R"((*ANY)^(?i)season)" WS R"(*\d+$)");
    const QRegularExpression yearInner = make(R"((*ANY)^(19|20)\d{2}$)");
    // The look-behind and the possessive quantifiers change no result (the leftmost match starts where a
    // run of white space starts; no token starts with white space; "." never matches what ends "$"), but
    // they keep long runs from being retried position by position.
    const QRegularExpression technicalTail = make(
        R"((*ANY)(?i)(?<!)" WS ")" WS R"(++(?:S\d{1,2}(?:E\d{1,3})?|1080p|2160p|720p|480p|WEBRip|WEB-DL|BluRay)"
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
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000;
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

bool isTechnicalTag(QStringView text)
{
    const QString lower = text.toString().toLower();
    return std::any_of(technicalTagTokens.begin(), technicalTagTokens.end(),
                       [&](QLatin1String token) { return lower.contains(token); });
}

bool containsAny(const QString& text, std::initializer_list<const char*> needles)
{
    return std::any_of(needles.begin(), needles.end(),
                       [&](const char* needle) { return text.contains(QLatin1String(needle)); });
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

std::optional<QString> detectResolution(const QString& tags)
{
    const Patterns& p = patterns();
    if (tags.contains(QLatin1String("2160p")) || (tags.contains(QLatin1String("4k")) && matches(p.resolution4k, tags)))
        return QStringLiteral("4K");
    for (const char* value : {"1440p", "1080p", "720p", "540p", "480p"}) {
        if (tags.contains(QLatin1String(value)))
            return QString::fromLatin1(value);
    }
    return std::nullopt;
}

std::optional<QString> detectCodec(const QString& tags)
{
    const Patterns& p = patterns();
    QString codec;
    if (containsAny(tags, {"hevc", "x265", "h265", "h.265"}))
        codec = QStringLiteral("HEVC");
    else if (tags.contains(QLatin1String("av1")) && matches(p.codecAv1, tags))
        codec = QStringLiteral("AV1");
    else if (containsAny(tags, {"x264", "h264", "h.264", "avc"}))
        codec = QStringLiteral("H.264");
    else
        return std::nullopt;
    if (containsAny(tags, {"10bit", "10-bit", "hi10p"}))
        codec += QLatin1String(" 10-bit");
    return codec;
}

std::optional<QString> detectSource(const QString& tags)
{
    const Patterns& p = patterns();
    if (containsAny(tags, {"bd", "blu"}) && matches(p.sourceBluray, tags))
        return QStringLiteral("Blu-ray");
    if (containsAny(tags, {"web-dl", "webdl"}))
        return QStringLiteral("WEB-DL");
    if (tags.contains(QLatin1String("webrip")))
        return QStringLiteral("WEBRip");
    if (tags.contains(QLatin1String("hdtv")))
        return QStringLiteral("HDTV");
    return std::nullopt;
}

QStringList detectBadges(const QString& tags)
{
    const Patterns& p = patterns();
    QStringList badges;
    if (containsAny(tags, {"dual audio", "dual-audio"}))
        badges.append(QStringLiteral("Dual-Audio"));

    if (containsAny(tags, {"multi-sub", "multisub", "multi subs"}))
        badges.append(QStringLiteral("Multi-Sub"));
    else if (containsAny(tags, {"eng-sub", "eng sub", "esub"}))
        badges.append(QStringLiteral("Eng-Sub"));

    if (containsAny(tags, {"dd+", "eac3", "e-ac-3"}))
        badges.append(QStringLiteral("DD+"));
    else if (tags.contains(QLatin1String("flac")) && matches(p.badgeFlac, tags))
        badges.append(QStringLiteral("FLAC"));
    else if (tags.contains(QLatin1String("atmos")) && matches(p.badgeAtmos, tags))
        badges.append(QStringLiteral("Atmos"));

    if (containsAny(tags, {"hdr10", "dolby vision", "dv"}) && matches(p.badgeHdr, tags))
        badges.append(QStringLiteral("HDR"));
    return badges;
}

std::optional<QString> detectSeasonEpisode(const QString& title)
{
    const Patterns& p = patterns();
    if (const auto m = p.seasonEpisode.match(title); m.hasMatch())
        return m.captured(0).toUpper();
    if (const auto m = p.seasonWord.match(title); m.hasMatch())
        return formattedMarker('S', m.capturedView(1));
    if (const auto m = p.seasonOnly.match(title); m.hasMatch())
        return formattedMarker('S', m.capturedView(1));
    if (title.contains(u'-')) {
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
        const QString innerText = inner.toString();
        if (isTechnicalTag(inner) || matches(p.seasonInner, innerText) || matches(p.yearInner, innerText)) {
            part->remove = true;
        } else if (!alternateTitle && hasAtLeastCharacters(inner, 4)) {
            alternateTitle = innerText;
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
    return std::any_of(nonGroupSuffixes.begin(), nonGroupSuffixes.end(),
                       [&](QLatin1String suffix) { return upper == suffix; });
}

} // namespace

const QSet<QString>& videoExtensions()
{
    static const QSet<QString> set{
        QStringLiteral("mkv"), QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mov"),
        QStringLiteral("webm"), QStringLiteral("avi"), QStringLiteral("ts"), QStringLiteral("m2ts"),
        QStringLiteral("flv"), QStringLiteral("ogv"),
    };
    return set;
}

const QSet<QString>& nonVideoExtensions()
{
    static const QSet<QString> set{
        QStringLiteral("iso"), QStringLiteral("dmg"), QStringLiteral("pkg"), QStringLiteral("zip"),
        QStringLiteral("tar"), QStringLiteral("gz"), QStringLiteral("xz"), QStringLiteral("7z"),
        QStringLiteral("rar"), QStringLiteral("pdf"), QStringLiteral("epub"), QStringLiteral("exe"),
        QStringLiteral("deb"), QStringLiteral("rpm"),
    };
    return set;
}

ParsedReleaseTitle parse(const QString& name)
{
    const Patterns& p = patterns();

    // 1. Trim; nothing left gives the placeholder record.
    const QString trimmed = withoutLoneSurrogates(name).trimmed();
    if (trimmed.isEmpty())
        return ParsedReleaseTitle{name, QStringLiteral("Untitled Transfer"), {}, {}, {}, {}, {}, {}, {}, false};

    // 2. Extension of the last path component; only a video extension is cut from the title.
    const QStringView lastComponent = QStringView(trimmed).sliced(trimmed.lastIndexOf(u'/') + 1);
    const qsizetype dot = lastComponent.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : lastComponent.sliced(dot + 1).toString().toLower();
    const bool hasVideoExtension = videoExtensions().contains(extension);
    const bool hasNonVideoExtension = nonVideoExtensions().contains(extension);
    QString title = hasVideoExtension ? trimmed.left(trimmed.size() - (lastComponent.size() - dot)) : trimmed;

    // 3. Dotted or underscored names read as words.
    if (title.count(u' ') < 2 && !hasNonVideoExtension) {
        title.replace(u'_', u' ');
        title.replace(u'.', u' ');
    }

    // 4. Every quality test reads the lower-cased full name, extension included.
    const QString tags = trimmed.toLower();

    // 5. A short, non-technical "[Group]" at the start.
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

    // 6-10. Quality.
    const std::optional<QString> resolution = detectResolution(tags);
    const std::optional<QString> codec = detectCodec(tags);
    const std::optional<QString> sourceQuality = detectSource(tags);
    QStringList badges = detectBadges(tags);

    // 11. A "-GROUP" at the end counts only on a name that carries quality tags.
    if (!releaseGroup && !hasNonVideoExtension && title.contains(u'-')) {
        if (const auto m = p.trailingGroup.match(title); m.hasMatch()) {
            const QString candidate = m.captured(0).mid(1);
            if (!isNonGroupSuffix(candidate) && (resolution || codec || sourceQuality)) {
                releaseGroup = candidate;
                title.truncate(m.capturedStart(0));
            }
        }
    }

    // 12. Season and episode.
    const std::optional<QString> seasonEpisode = detectSeasonEpisode(title);

    // 13. Cleanup.
    if (title.contains(u'['))
        title = replaceBracketed(title);
    std::optional<QString> alternateTitle;
    if (title.contains(u'('))
        title = removeParenthesised(title, alternateTitle);
    if (!hasNonVideoExtension) {
        if (const auto m = p.technicalTail.match(title, technicalTailSearchStart(title)); m.hasMatch())
            title.remove(m.capturedStart(0), m.capturedLength(0));
        if (title.contains(u'-')) {
            if (const auto m = p.trailingEpisode.match(title); m.hasMatch())
                title.remove(m.capturedStart(0), m.capturedLength(0));
        }
    }
    title = collapseSpaceRuns(title);
    QString displayTitle = trimmedDecoration(title).toString();
    if (displayTitle.isEmpty())
        displayTitle = trimmed;

    // 14. Likely video.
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
