/*
 * Builds feed candidates in two stages, so that the costly part is paid only for items somebody
 * looks at. Construction lower-cases the title and info-hash, computes the title's signature and
 * leaves copies of the fields needed later in a record that all copies of the candidate share. The
 * first call of derived() on any of them turns that record into the parsed title, flags and
 * de-duplication keys. Writing JSON and comparing otherwise equal candidates can trigger this
 * step, while reading JSON hands over a finished parse.
 */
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
    // Full Unicode lower-casing can change the length: "İ" becomes two units. The in-place path
    // below relies on equal lengths, so it is open to ASCII alone.
    if (!isAscii(text)) {
        out.append(text.toString().toLower());
        return;
    }
    // The old length is noted before resizing and the pointer taken after it, because resize() may
    // move the buffer. The loop then overwrites each added position.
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
    // Looks for the first capital letter only to decide whether a new string is needed; the
    // conversion then starts again from the beginning.
    for (QChar c : text) {
        if (c >= u'A' && c <= u'Z') {
            QString result;
            appendLowered(result, text);
            return result;
        }
    }
    return text; // shares the text: nothing to change
}

// Absent stays absent and empty stays empty, since the two mean different things to readers of the
// info-hash.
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
    // Exact for ASCII text; a non-ASCII text that grows in lower case may still need a second
    // allocation.
    key.reserve(prefix.size() + text.size());
    key.append(prefix);
    appendLowered(key, text);
    return key;
}

} // namespace

// Members are initialised in the order the class declares them. The lowered title reads m_title
// because the parameter has been moved out by then, and the signature reads the lowered title, so
// these three must stay declared in this order.
RSSFeedCandidate::RSSFeedCandidate(QString guid, QString title, QString downloadURL, std::optional<QString> infoHash,
    std::optional<QString> pubDateText, std::optional<qint64> sizeBytes, QString feedName, bool isDirectMedia)
    : m_guid(std::move(guid))
    , m_title(std::move(title))
    , m_downloadURL(std::move(downloadURL))
    , m_infoHash(lowered(std::move(infoHash)))
    , m_pubDateText(std::move(pubDateText))
    , m_sizeBytes(sizeBytes)
    , m_feedName(std::move(feedName))
    , m_isDirectMedia(isDirectMedia)
    , m_loweredTitle(lowered(m_title))
    , m_loweredTitleSignature(TextSignature::of(m_loweredTitle))
    , m_derived(std::make_shared<LazyDerived>())
{
    // The record gets its own copies, not references, because a copy of the candidate may outlive
    // the one that made it. No lock is needed yet, as nobody else can see the record.
    m_derived->title = m_title;
    m_derived->guid = m_guid;
    m_derived->downloadURL = m_downloadURL;
    m_derived->infoHash = m_infoHash;
}

RSSFeedCandidate::RSSFeedCandidate(QString guid, QString title, ParsedReleaseTitle parsedRelease, QString downloadURL,
    std::optional<QString> infoHash, std::optional<QString> pubDateText, std::optional<qint64> sizeBytes,
    QString feedName, bool isDirectMedia)
    : RSSFeedCandidate(std::move(guid), std::move(title), std::move(downloadURL), std::move(infoHash),
        std::move(pubDateText), sizeBytes, std::move(feedName), isDirectMedia)
{
    // Set before the candidate can be shared, so derive() finds it and skips the parser.
    m_derived->givenParse = std::move(parsedRelease);
}

const RSSFeedCandidate::Derived& RSSFeedCandidate::derived() const
{
    // Moving a candidate away leaves its pointer null. The shared empty record then answers with
    // no keys and all flags false.
    if (!m_derived) {
        static const Derived empty;
        return empty;
    }
    LazyDerived& lazy = *m_derived;
    // The acquire load pairs with the release store below: a thread that sees true also sees the
    // finished value, without taking the lock.
    if (!lazy.made.load(std::memory_order_acquire)) {
        const std::lock_guard<std::mutex> lock(lazy.making);
        // Another thread may have done the work while this one waited for the lock. The mutex
        // already orders the two, so a relaxed load is enough.
        if (!lazy.made.load(std::memory_order_relaxed)) {
            derive(lazy);
            lazy.made.store(true, std::memory_order_release);
        }
    }
    return lazy.value;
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
    // True while inside a run of other characters, so the run yields one dash. "Mob: 100!" becomes
    // "mob-100-"; a dash at either end is kept.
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
        // Two words hold 128 bits: 'a' is 97, which is word 1, bit 33. Other characters set no bit
        // here and count only through their pairs.
        if (u < 128)
            signature.characters[u >> 6] |= quint64(1) << (u & 63);
        if (i > 0) {
            // For "ab" this is 97 * 31 + 98 = 3105, and 3105 & 255 = 33: word 0, bit 33. Title and
            // keyword must both go through this function, lower-cased alike, or mayContain could
            // rule out a real match.
            const unsigned bit = (unsigned(previous) * 31u + unsigned(u)) & 255u;
            signature.pairs[bit >> 6] |= quint64(1) << (bit & 63);
        }
        previous = u;
    }
    return signature;
}

// Runs under the record's lock and once only, which is why it may consume the given parse and
// clear its inputs at the end.
void RSSFeedCandidate::derive(LazyDerived& lazy)
{
    Derived& d = lazy.value;
    if (lazy.givenParse) {
        d.parsedRelease = std::move(*lazy.givenParse);
        lazy.givenParse.reset();
    } else {
        d.parsedRelease = ReleaseMetadataParser::parse(lazy.title);
    }
    const ParsedReleaseTitle& parsed = d.parsedRelease;
    const auto& resolution = parsed.resolution;
    d.parsedFlags.resolution1080p = resolution == QStringLiteral("1080p");
    d.parsedFlags.resolution4K = resolution == QStringLiteral("4K");
    d.parsedFlags.resolution720p = resolution == QStringLiteral("720p");
    d.parsedFlags.codecHEVC = parsed.codec && parsed.codec->contains(QLatin1String("HEVC"));
    d.parsedFlags.multiSubOrDualAudio = parsed.audioSubBadges.contains(QStringLiteral("Multi-Sub"))
        || parsed.audioSubBadges.contains(QStringLiteral("Dual-Audio"));
    QStringList& keys = d.deduplicationKeys;
    keys.reserve(4);
    // The info-hash is lower-cased already.
    if (lazy.infoHash && !lazy.infoHash->isEmpty())
        keys.append(QStringLiteral("hash:") + *lazy.infoHash);
    if (!lazy.guid.isEmpty())
        keys.append(loweredKey(QLatin1StringView("guid:"), lazy.guid));
    // Added without a test, so a derived candidate has at least this key. The prefixes keep a guid
    // from matching an equal address.
    keys.append(loweredKey(QLatin1StringView("url:"), lazy.downloadURL));
    if (parsed.seasonEpisode) {
        // "Show Name" with the marker "S01E05" gives "ep:show-name:s01e05", so the same episode
        // from different feeds can be recognised.
        QString key = QStringLiteral("ep:") + titleSlug(parsed.displayTitle) + QLatin1Char(':');
        appendLowered(key, *parsed.seasonEpisode);
        keys.append(std::move(key));
    }
    // Only the derived record is needed from here on.
    lazy.title.clear();
    lazy.guid.clear();
    lazy.downloadURL.clear();
    lazy.infoHash.reset();
}

QJsonObject RSSFeedCandidate::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("guid"), m_guid);
    object.insert(QStringLiteral("title"), m_title);
    // Forces the parse if nobody has asked for it yet.
    object.insert(QStringLiteral("parsedRelease"), parsedRelease().toJson());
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
    // Must come before the title is moved into the constructor below, since the parser reads it
    // when no parse was stored.
    ParsedReleaseTitle parsed =
        parsedObject ? ParsedReleaseTitle::fromJson(*parsedObject) : ReleaseMetadataParser::parse(title);
    QString downloadURL = json::requireString(object, QStringLiteral("downloadURL"));
    auto infoHash = json::optionalString(object, QStringLiteral("infoHash"));
    auto pubDateText = json::optionalString(object, QStringLiteral("pubDateText"));
    auto sizeBytes = json::optionalInt64(object, QStringLiteral("sizeBytes"));
    QString feedName = json::requireString(object, QStringLiteral("feedName"));
    const bool isDirectMedia = json::optionalBool(object, QStringLiteral("isDirectMedia")).value_or(false);
    return RSSFeedCandidate(std::move(guid), std::move(title), std::move(parsed), std::move(downloadURL),
        std::move(infoHash), std::move(pubDateText), sizeBytes, std::move(feedName), isDirectMedia);
}

// Copies share one derived record, so equal pointers settle the last test without parsing. Two
// candidates with equal fields can still differ if they were given different parses.
bool RSSFeedCandidate::operator==(const RSSFeedCandidate& other) const
{
    // The parsed titles last: comparing them may have to parse first.
    return m_guid == other.m_guid && m_title == other.m_title && m_downloadURL == other.m_downloadURL
        && m_infoHash == other.m_infoHash && m_pubDateText == other.m_pubDateText && m_sizeBytes == other.m_sizeBytes
        && m_feedName == other.m_feedName && m_isDirectMedia == other.m_isDirectMedia
        && (m_derived == other.m_derived || parsedRelease() == other.parsedRelease());
}

} // namespace fernwake
