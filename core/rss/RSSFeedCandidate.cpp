#include "rss/RSSFeedCandidate.h"

#include "model/JsonCoding.h"
#include "model/ReleaseMetadataParser.h"

namespace fernwake {

namespace {

bool isAscii(QStringView text) noexcept
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Appends text lower-cased exactly as QString::toLower does it. Feed fields are nearly always ASCII,
// where only A-Z change, and that case skips Qt's full Unicode mapping.
void appendLowered(QString& out, QStringView text)
{
    if (!isAscii(text)) {
        out.append(text.toString().toLower());
        return;
    }
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char16_t* target = reinterpret_cast<char16_t*>(out.data()) + start;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        *target++ = (u >= u'A' && u <= u'Z') ? char16_t(u + (u'a' - u'A')) : u;
    }
}

QString lowered(const QString& text)
{
    if (!isAscii(text))
        return text.toLower();
    for (QChar c : text) {
        if (c >= u'A' && c <= u'Z') {
            QString result;
            appendLowered(result, text);
            return result;
        }
    }
    return text; // shares the text: nothing to change
}

std::optional<QString> lowered(std::optional<QString> text)
{
    if (text)
        return lowered(*text);
    return text;
}

// prefix followed by text lower-cased, in one allocation.
QString loweredKey(QLatin1StringView prefix, QStringView text)
{
    QString key;
    key.reserve(prefix.size() + text.size());
    key.append(prefix);
    appendLowered(key, text);
    return key;
}

} // namespace

RSSFeedCandidate::RSSFeedCandidate(QString guid, QString title, QString downloadURL,
                                   std::optional<QString> infoHash, std::optional<QString> pubDateText,
                                   std::optional<qint64> sizeBytes, QString feedName, bool isDirectMedia)
    : RSSFeedCandidate(guid, title, ReleaseMetadataParser::parse(title), std::move(downloadURL),
                       std::move(infoHash), std::move(pubDateText), sizeBytes, std::move(feedName),
                       isDirectMedia)
{
}

RSSFeedCandidate::RSSFeedCandidate(QString guid, QString title, ParsedReleaseTitle parsedRelease,
                                   QString downloadURL, std::optional<QString> infoHash,
                                   std::optional<QString> pubDateText, std::optional<qint64> sizeBytes,
                                   QString feedName, bool isDirectMedia)
    : m_guid(std::move(guid)),
      m_title(std::move(title)),
      m_parsedRelease(std::move(parsedRelease)),
      m_downloadURL(std::move(downloadURL)),
      m_infoHash(lowered(std::move(infoHash))),
      m_pubDateText(std::move(pubDateText)),
      m_sizeBytes(sizeBytes),
      m_feedName(std::move(feedName)),
      m_isDirectMedia(isDirectMedia)
{
    deriveKeys();
}

QString RSSFeedCandidate::id() const
{
    return m_feedName + QLatin1Char('|') + m_guid + QLatin1Char('|') + m_downloadURL;
}

QString RSSFeedCandidate::titleSlug(const QString& displayTitle)
{
    const QString lower = lowered(displayTitle);
    QString slug;
    slug.reserve(lower.size());
    bool inRun = false;
    for (QChar c : lower) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
            slug.append(c);
            inRun = false;
        } else if (!inRun) {
            slug.append(QLatin1Char('-'));
            inRun = true;
        }
    }
    return slug;
}

RSSFeedCandidate::TextSignature RSSFeedCandidate::TextSignature::of(QStringView text) noexcept
{
    TextSignature signature;
    char16_t previous = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 128)
            signature.characters[u >> 6] |= quint64(1) << (u & 63);
        if (i > 0) {
            const unsigned bit = (unsigned(previous) * 31u + unsigned(u)) & 255u;
            signature.pairs[bit >> 6] |= quint64(1) << (bit & 63);
        }
        previous = u;
    }
    return signature;
}

void RSSFeedCandidate::deriveKeys()
{
    m_loweredTitle = lowered(m_title);
    m_loweredTitleSignature = TextSignature::of(m_loweredTitle);
    const auto& resolution = m_parsedRelease.resolution;
    m_parsedFlags.resolution1080p = resolution == QStringLiteral("1080p");
    m_parsedFlags.resolution4K = resolution == QStringLiteral("4K");
    m_parsedFlags.resolution720p = resolution == QStringLiteral("720p");
    m_parsedFlags.codecHEVC = m_parsedRelease.codec && m_parsedRelease.codec->contains(QLatin1String("HEVC"));
    m_parsedFlags.multiSubOrDualAudio = m_parsedRelease.audioSubBadges.contains(QStringLiteral("Multi-Sub")) ||
                                        m_parsedRelease.audioSubBadges.contains(QStringLiteral("Dual-Audio"));
    m_deduplicationKeys.clear();
    m_deduplicationKeys.reserve(4);
    // m_infoHash is lower-cased already.
    if (m_infoHash && !m_infoHash->isEmpty())
        m_deduplicationKeys.append(QStringLiteral("hash:") + *m_infoHash);
    if (!m_guid.isEmpty())
        m_deduplicationKeys.append(loweredKey(QLatin1StringView("guid:"), m_guid));
    m_deduplicationKeys.append(loweredKey(QLatin1StringView("url:"), m_downloadURL));
    if (m_parsedRelease.seasonEpisode) {
        QString key = QStringLiteral("ep:") + titleSlug(m_parsedRelease.displayTitle) + QLatin1Char(':');
        appendLowered(key, *m_parsedRelease.seasonEpisode);
        m_deduplicationKeys.append(std::move(key));
    }
}

QJsonObject RSSFeedCandidate::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("guid"), m_guid);
    object.insert(QStringLiteral("title"), m_title);
    object.insert(QStringLiteral("parsedRelease"), m_parsedRelease.toJson());
    object.insert(QStringLiteral("downloadURL"), m_downloadURL);
    json::putOptional(object, QStringLiteral("infoHash"), m_infoHash);
    json::putOptional(object, QStringLiteral("pubDateText"), m_pubDateText);
    json::putOptional(object, QStringLiteral("sizeBytes"), m_sizeBytes);
    object.insert(QStringLiteral("feedName"), m_feedName);
    object.insert(QStringLiteral("isDirectMedia"), m_isDirectMedia);
    return object;
}

RSSFeedCandidate RSSFeedCandidate::fromJson(const QJsonObject& object)
{
    QString guid = json::requireString(object, QStringLiteral("guid"));
    QString title = json::requireString(object, QStringLiteral("title"));
    const auto parsedObject = json::optionalObject(object, QStringLiteral("parsedRelease"));
    ParsedReleaseTitle parsed =
        parsedObject ? ParsedReleaseTitle::fromJson(*parsedObject) : ReleaseMetadataParser::parse(title);
    QString downloadURL = json::requireString(object, QStringLiteral("downloadURL"));
    auto infoHash = json::optionalString(object, QStringLiteral("infoHash"));
    auto pubDateText = json::optionalString(object, QStringLiteral("pubDateText"));
    auto sizeBytes = json::optionalInt64(object, QStringLiteral("sizeBytes"));
    QString feedName = json::requireString(object, QStringLiteral("feedName"));
    const bool isDirectMedia = json::optionalBool(object, QStringLiteral("isDirectMedia")).value_or(false);
    return RSSFeedCandidate(std::move(guid), std::move(title), std::move(parsed), std::move(downloadURL),
                            std::move(infoHash), std::move(pubDateText), sizeBytes, std::move(feedName),
                            isDirectMedia);
}

bool RSSFeedCandidate::operator==(const RSSFeedCandidate& other) const
{
    return m_guid == other.m_guid && m_title == other.m_title && m_parsedRelease == other.m_parsedRelease &&
           m_downloadURL == other.m_downloadURL && m_infoHash == other.m_infoHash &&
           m_pubDateText == other.m_pubDateText && m_sizeBytes == other.m_sizeBytes &&
           m_feedName == other.m_feedName && m_isDirectMedia == other.m_isDirectMedia;
}

} // namespace fernwake
