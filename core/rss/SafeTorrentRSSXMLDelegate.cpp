/*
 * Turns an RSS or Atom document into download candidates, reading it as a stream instead of
 * building a tree. parseXMLData() at the end drives the work: it pulls tokens from the guarded
 * reader and hands start, text and end events to one delegate. Between the start and end of an
 * item the handlers gather values into the m_current fields, and finalizeEntry() then picks one
 * download address from them by a fixed order of preference. The static helpers judge or rewrite
 * addresses without touching that state. Events must arrive in document order, because text is
 * filed under the element started last.
 */
#include "rss/SafeTorrentRSSXMLDelegate.h"

#include "model/MagnetURI.h"
#include "model/TolerantURL.h"
#include "rss/GuardedXmlReader.h"
#include "rss/RSSAutomationError.h"
#include "rss/RSSAutomationService.h"

#include <QByteArrayView>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace fernwake {

namespace {

// Every element name the reader acts on, matched without regard to letter case.
enum class Tag {
    // Stays first, so that a zero-initialised table row means no known element.
    other,
    item,
    indexerAttr,
    peerLink,
    enclosure,
    link,
    title,
    guid,
    magnetURI,
    infoHash,
    size,
    pubDate,
    description,
    contentLength,
};

struct TagName {
    QLatin1StringView name;
    Tag tag;
};

// Names are matched with their prefix, so "media:title" does not count as a title. A name of 21
// characters added here would never be found, because classify() settles that length before it
// reaches the table.
constexpr std::array<TagName, 27> kTagNames{{
    {QLatin1StringView("item"), Tag::item},
    {QLatin1StringView("entry"), Tag::item},
    {QLatin1StringView("torznab:attr"), Tag::indexerAttr},
    {QLatin1StringView("newznab:attr"), Tag::indexerAttr},
    {QLatin1StringView("media:peerlink"), Tag::peerLink},
    {QLatin1StringView("peerlink"), Tag::peerLink},
    {QLatin1StringView("enclosure"), Tag::enclosure},
    {QLatin1StringView("media:content"), Tag::enclosure},
    {QLatin1StringView("link"), Tag::link},
    {QLatin1StringView("title"), Tag::title},
    {QLatin1StringView("guid"), Tag::guid},
    {QLatin1StringView("id"), Tag::guid},
    {QLatin1StringView("magneturi"), Tag::magnetURI},
    {QLatin1StringView("torrent:magneturi"), Tag::magnetURI},
    {QLatin1StringView("infohash"), Tag::infoHash},
    {QLatin1StringView("torrent:infohash"), Tag::infoHash},
    {QLatin1StringView("nyaa:infohash"), Tag::infoHash},
    {QLatin1StringView("size"), Tag::size},
    {QLatin1StringView("nyaa:size"), Tag::size},
    {QLatin1StringView("pubdate"), Tag::pubDate},
    {QLatin1StringView("published"), Tag::pubDate},
    {QLatin1StringView("updated"), Tag::pubDate},
    {QLatin1StringView("description"), Tag::description},
    {QLatin1StringView("summary"), Tag::description},
    {QLatin1StringView("content"), Tag::description},
    {QLatin1StringView("content:encoded"), Tag::description},
    {QLatin1StringView("contentlength"), Tag::contentLength},
}};

Tag classify(QStringView name)
{
    // torrent:contentlength is the only name longer than any in the table's fast path.
    static const QLatin1StringView torrentContentLength("torrent:contentlength");
    if (name.size() == torrentContentLength.size())
        return name.compare(torrentContentLength, Qt::CaseInsensitive) == 0 ? Tag::contentLength : Tag::other;
    for (const TagName& entry : kTagNames) {
        if (entry.name.size() == name.size() && name.compare(entry.name, Qt::CaseInsensitive) == 0)
            return entry.tag;
    }
    return Tag::other;
}

// A decimal signed 64-bit integer written exactly: an optional sign, then digits only.
std::optional<qint64> parseInt64(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    qsizetype index = 0;
    if (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) {
        negative = text[0] == QLatin1Char('-');
        index = 1;
    }
    if (index == text.size())
        return std::nullopt;
    // Accumulate negatively so that the most negative value reads too.
    qint64 value = 0;
    constexpr qint64 minValue = std::numeric_limits<qint64>::min();
    for (; index < text.size(); ++index) {
        const char16_t c = text[index].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tested before the multiplication, since signed overflow is undefined. With value at
        // -922337203685477580, a next digit of 8 gives the bound -922337203685477580 and passes,
        // reaching the minimum exactly; a 9 gives -922337203685477579 and is refused.
        if (value < (minValue + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The minimum has no positive counterpart, so "9223372036854775808" without a minus sign is
    // out of range.
    if (value == minValue)
        return std::nullopt;
    return -value;
}

// What a magnet link's display name may hold unescaped: the query characters less "&", "=" and "+", so
// that a title such as "Tom & Jerry" or "C++" stays one value instead of ending the name or turning
// into spaces.
const QByteArray kDisplayNameAllowedExtras = QByteArrayLiteral("!$'()*,;:@/?");

// An absent attribute and an empty one both come back as an empty string; callers that must tell
// them apart use hasAttribute() or attributeView(). The letter case of the name counts.
QString attributeValue(const QXmlStreamAttributes& attributes, QLatin1StringView name)
{
    for (const QXmlStreamAttribute& attribute : attributes) {
        if (attribute.qualifiedName() == name)
            return attribute.value().toString();
    }
    return {};
}

// The attribute's value, or nothing when it is absent; the view lives as long as the attributes.
std::optional<QStringView> attributeView(const QXmlStreamAttributes& attributes, QLatin1StringView name)
{
    for (const QXmlStreamAttribute& attribute : attributes) {
        if (attribute.qualifiedName() == name)
            return attribute.value();
    }
    return std::nullopt;
}

bool hasAttribute(const QXmlStreamAttributes& attributes, QLatin1StringView name)
{
    for (const QXmlStreamAttribute& attribute : attributes) {
        if (attribute.qualifiedName() == name)
            return true;
    }
    return false;
}

// Expects text that is already lower-case. It also accepts "magnet:" without the "?", so
// handleLink() still puts the address through isAllowedDownloadURL().
bool startsWithMagnet(const QString& lowered)
{
    return lowered.startsWith(QLatin1String("magnet:"));
}

} // namespace

// An empty archive host turns off the rewriting of item pages in finalizeEntry().
SafeTorrentRSSXMLDelegate::SafeTorrentRSSXMLDelegate(QString feedName, QString internetArchiveHost)
    : m_feedName(std::move(feedName))
    , m_internetArchiveHost(std::move(internetArchiveHost))
{ }

// Runs at every item start. A per-item field that is not cleared here would carry its value into
// the next item that lacks one.
void SafeTorrentRSSXMLDelegate::resetEntry()
{
    m_currentTitle.clear();
    m_currentGUID.clear();
    m_currentLink.clear();
    m_currentEnclosureURL.clear();
    m_currentEnclosureMime.clear();
    m_currentPeerTorrentURL.clear();
    m_currentEnclosureLength.reset();
    m_currentSizeText.clear();
    m_currentMagnetURI.clear();
    m_currentInfoHash.clear();
    m_currentPubDate.clear();
    m_currentDescription.clear();
}

// Works in two steps: it notes where the following text belongs, outside entries too, and then
// reads attributes, but only inside an entry. A link takes part in both steps, since RSS writes
// the address as text and Atom writes it in "href".
void SafeTorrentRSSXMLDelegate::didStartElement(QStringView qualifiedName, const QXmlStreamReader& reader)
{
    const Tag tag = classify(qualifiedName);
    switch (tag) {
    case Tag::title:
        m_currentElement = Element::title;
        break;
    case Tag::guid:
        m_currentElement = Element::guid;
        break;
    case Tag::link:
        m_currentElement = Element::link;
        break;
    case Tag::magnetURI:
        m_currentElement = Element::magnetURI;
        break;
    case Tag::infoHash:
        m_currentElement = Element::infoHash;
        break;
    case Tag::size:
        m_currentElement = Element::size;
        break;
    case Tag::pubDate:
        m_currentElement = Element::pubDate;
        break;
    case Tag::description:
        m_currentElement = Element::description;
        break;
    case Tag::contentLength:
        m_currentElement = Element::contentLength;
        break;
    // Unknown elements and those whose data sits in attributes end up here, so their text is
    // dropped instead of joining the field of the element around them.
    default:
        m_currentElement = Element::other;
        break;
    }

    if (tag == Tag::item) {
        m_insideEntry = true;
        resetEntry();
        return;
    }
    // A channel has a title and a link of its own; outside an entry they are ignored.
    if (!m_insideEntry)
        return;

    // attributes() returns a temporary that lives until the handler returns, so views taken from
    // it inside a handler stay valid that long.
    switch (tag) {
    case Tag::indexerAttr:
        handleIndexerAttribute(reader.attributes());
        break;
    case Tag::peerLink:
        handlePeerLink(reader.attributes());
        break;
    case Tag::enclosure:
        handleEnclosure(reader.attributes());
        break;
    case Tag::link:
        handleLink(reader.attributes());
        break;
    default:
        break;
    }
}

void SafeTorrentRSSXMLDelegate::handleIndexerAttribute(const QXmlStreamAttributes& attributes)
{
    const QString name = attributeValue(attributes, QLatin1StringView("name")).toLower();
    const QString value = attributeValue(attributes, QLatin1StringView("value")).trimmed();
    if (value.isEmpty())
        return;
    if (name == QLatin1String("magneturl")) {
        if (isAllowedDownloadURL(value))
            m_currentMagnetURI = value;
    } else if (name == QLatin1String("infohash")) {
        // Stored unchecked; finalizeEntry() tests its length before using it.
        m_currentInfoHash = value;
    } else if (name == QLatin1String("size")) {
        const std::optional<qint64> size = parseInt64(value);
        if (size && *size >= 1)
            m_currentEnclosureLength = size;
    }
}

void SafeTorrentRSSXMLDelegate::handlePeerLink(const QXmlStreamAttributes& attributes)
{
    // Presence decides, not content: an "href" that is there but empty keeps "url" from being
    // tried, and the empty address is then refused.
    QString url;
    if (hasAttribute(attributes, QLatin1StringView("href")))
        url = attributeValue(attributes, QLatin1StringView("href"));
    else if (hasAttribute(attributes, QLatin1StringView("url")))
        url = attributeValue(attributes, QLatin1StringView("url"));
    else
        return;
    if (!isAllowedDownloadURL(url))
        return;

    // A 2160 link beats a 1080 link, which beats any other; among other links the first stays.
    static const QLatin1String uhd("-2160.torrent");
    static const QLatin1String fullHD("-1080.torrent");
    // With "a-1080.torrent" stored, "a-2160.torrent" replaces it, and a later "b-1080.torrent"
    // does not displace that. Between two 2160 links, or two 1080 links, the later one is kept.
    if (m_currentPeerTorrentURL.isEmpty() || url.contains(uhd)
        || (url.contains(fullHD) && !m_currentPeerTorrentURL.contains(uhd)))
        m_currentPeerTorrentURL = url;
}

void SafeTorrentRSSXMLDelegate::handleEnclosure(const QXmlStreamAttributes& attributes)
{
    const std::optional<QStringView> urlView = attributeView(attributes, QLatin1StringView("url"));
    if (!urlView)
        return;
    const QString url = urlView->toString();
    if (!isAllowedDownloadURL(url))
        return;
    const QStringView type = attributeView(attributes, QLatin1StringView("type")).value_or(QStringView());
    // One of the three signs is enough to mark a torrent. Its address overwrites the peer link
    // slot without the resolution ranking of handlePeerLink(). Other enclosures go to a second
    // slot, where the first one stays.
    if (url.startsWith(QLatin1String("magnet:"), Qt::CaseInsensitive)
        || url.contains(QLatin1String(".torrent"), Qt::CaseInsensitive)
        || type.contains(QLatin1String("bittorrent"), Qt::CaseInsensitive)) {
        m_currentPeerTorrentURL = url;
    } else if (m_currentEnclosureURL.isEmpty()) {
        m_currentEnclosureURL = url;
        m_currentEnclosureMime = type.toString().toLower();
    }

    // "fileSize" is how "media:content" names its length, and it is read only when "length" is
    // absent. A value that is zero, negative or not a plain number leaves a size found earlier in
    // place.
    std::optional<QStringView> length = attributeView(attributes, QLatin1StringView("length"));
    if (!length)
        length = attributeView(attributes, QLatin1StringView("fileSize"));
    const std::optional<qint64> size = length ? parseInt64(*length) : std::nullopt;
    if (size && *size >= 1)
        m_currentEnclosureLength = size;
}

void SafeTorrentRSSXMLDelegate::handleLink(const QXmlStreamAttributes& attributes)
{
    const QString href = attributeValue(attributes, QLatin1StringView("href"));
    if (href.isEmpty())
        return;
    const QString rel = attributeValue(attributes, QLatin1StringView("rel")).toLower();
    const QString type = attributeValue(attributes, QLatin1StringView("type")).toLower();
    const QString lowered = href.toLower();
    const bool torrentType = type.contains(QLatin1String("bittorrent"));

    // An ordinary page link, such as one with rel="alternate". The first allowed one is kept,
    // because finalizeEntry() may still get a download address out of it.
    if (rel != QLatin1String("enclosure") && !torrentType && !startsWithMagnet(lowered)) {
        if (m_currentLink.isEmpty() && isAllowedDownloadURL(href))
            m_currentLink = href;
        return;
    }
    if (!isAllowedDownloadURL(href))
        return;
    // A rel="enclosure" link with no sign of a torrent lands in the enclosure slot. Its type is
    // kept with it, because isDirectPlayableMediaEnclosure() may need it later.
    if (torrentType || startsWithMagnet(lowered) || lowered.contains(QLatin1String(".torrent"))) {
        m_currentPeerTorrentURL = href;
    } else if (m_currentEnclosureURL.isEmpty()) {
        m_currentEnclosureURL = href;
        m_currentEnclosureMime = type;
    }
}

namespace {

void appendBounded(QString& field, QStringView text)
{
    // The size test is more than a shortcut: the link, magnet and hash fields can be filled whole
    // from an attribute and may already exceed the limit, and first() must not get a negative
    // count. With 65530 characters held, at most 6 more are added.
    if (field.size() < SafeTorrentRSSXMLDelegate::kFieldLimit)
        field.append(text.first(std::min(text.size(), SafeTorrentRSSXMLDelegate::kFieldLimit - field.size())));
}

} // namespace

// The reader may deliver the text of one element in several pieces, which is why the text fields
// are appended to and not assigned.
void SafeTorrentRSSXMLDelegate::foundCharacters(QStringView text)
{
    if (!m_insideEntry)
        return;
    switch (m_currentElement) {
    case Element::title:
        appendBounded(m_currentTitle, text);
        break;
    case Element::guid:
        appendBounded(m_currentGUID, text);
        break;
    case Element::link:
        appendBounded(m_currentLink, text);
        break;
    case Element::magnetURI:
        appendBounded(m_currentMagnetURI, text);
        break;
    case Element::infoHash:
        appendBounded(m_currentInfoHash, text);
        break;
    case Element::size:
        appendBounded(m_currentSizeText, text);
        break;
    case Element::pubDate:
        appendBounded(m_currentPubDate, text);
        break;
    case Element::description:
        // The piece that crosses the limit is added whole: 8000 characters and a piece of 500 make
        // 8500, and nothing is added after that.
        if (m_currentDescription.size() < kDescriptionLimit)
            m_currentDescription.append(text);
        break;
    case Element::contentLength: {
        // A positive length replaces one taken from an enclosure earlier in the item; zero or
        // unreadable text changes nothing.
        const std::optional<qint64> length = parseInt64(text.trimmed());
        if (length && *length > 0)
            m_currentEnclosureLength = length;
        break;
    }
    case Element::none:
    case Element::other:
        break;
    }
}

void SafeTorrentRSSXMLDelegate::didEndElement(QStringView qualifiedName)
{
    if (classify(qualifiedName) == Tag::item) {
        finalizeEntry();
        // Counts the items finalizeEntry() leaves out as well, so that the cap in parseXMLData()
        // limits the items read and not just the candidates kept.
        ++m_finishedEntries;
        m_insideEntry = false;
    }
    // Text after a closed element, such as the line breaks between elements, belongs to no field
    // until the next start.
    m_currentElement = Element::none;
}

// Takes the first usable address in this order: magnet field, torrent slot, archive item page,
// torrent-like link, torrent-like enclosure, magnet in the description, magnet built from the
// hash, playable media enclosure. An item with just a plain page link and a 40-character hash thus
// falls through to the built magnet. The values are trimmed first because the handlers store them
// with any surrounding white space.
void SafeTorrentRSSXMLDelegate::finalizeEntry()
{
    const QString title = m_currentTitle.trimmed();
    const QString guid = m_currentGUID.trimmed();
    const QString magnet = m_currentMagnetURI.trimmed();
    const QString peerTorrent = m_currentPeerTorrentURL.trimmed();
    const QString enclosure = m_currentEnclosureURL.trimmed();
    const QString link = m_currentLink.trimmed();
    const QString infoHash = m_currentInfoHash.trimmed();
    const QString pubDate = m_currentPubDate.trimmed();

    QString downloadURL;
    bool isDirectMedia = false;
    // The slot can hold element text that no handler has checked, so it is tested here. The test
    // also admits an http or https address in this slot.
    if (isAllowedDownloadURL(magnet)) {
        downloadURL = magnet;
    } else if (!peerTorrent.isEmpty()) {
        // Only addresses that passed isAllowedDownloadURL ever fill this slot.
        downloadURL = peerTorrent;
    } else if (const auto archive = internetArchiveTorrentURL(link, m_internetArchiveHost)) {
        downloadURL = *archive;
    } else if (isLikelyTorrentLink(link) && isAllowedDownloadURL(link)) {
        // Link text from an RSS element arrives unchecked too, so the guess from its look is
        // paired with the address test.
        downloadURL = link;
    } else if (isLikelyTorrentLink(enclosure)) { // the slot only holds allowed addresses
        downloadURL = enclosure;
    } else if (const auto embedded = extractEmbeddedMagnet(m_currentDescription)) {
        downloadURL = *embedded;
    } else {
        // Only the length of the hash is tested here; MagnetURI::parse() decides about the rest.
        // The title goes in escaped: "Tom & Jerry" becomes "Tom%20%26%20Jerry".
        std::optional<QString> built;
        if (infoHash.size() == 40 || infoHash.size() == 32) {
            const QString candidate = QStringLiteral("magnet:?xt=urn:btih:") + infoHash + QStringLiteral("&dn=")
                + QString::fromLatin1(QUrl::toPercentEncoding(title, kDisplayNameAllowedExtras));
            if (MagnetURI::parse(candidate))
                built = candidate;
        }
        if (built) {
            downloadURL = *built;
        } else if (!enclosure.isEmpty() && isDirectPlayableMediaEnclosure(enclosure, m_currentEnclosureMime)) {
            downloadURL = enclosure;
            // Set in this branch alone, where the address is the media file itself and not a
            // torrent or magnet link.
            isDirectMedia = true;
        } else {
            return; // no usable address: the item is left out
        }
    }

    // A 40-character hash from the feed is used directly in lower case. One of any other length is
    // not copied; the hash then comes from the parsed magnet link, and with an http address the
    // candidate has none.
    std::optional<QString> resolvedHash;
    if (infoHash.size() == 40) {
        resolvedHash = infoHash.toLower();
    } else if (downloadURL.startsWith(QLatin1String("magnet:"), Qt::CaseInsensitive)) {
        if (const auto parsed = MagnetURI::parse(downloadURL))
            resolvedHash = parsed->infoHash();
    }

    // A byte count from an attribute or length element goes before the size text, which may be
    // rounded, as "1.4 GiB" is.
    std::optional<qint64> size = m_currentEnclosureLength;
    if (!size)
        size = parseHumanReadableSize(m_currentSizeText);

    QString finalTitle = title;
    // An untitled item is named after the last path component of its address, so
    // "/get/Show.torrent" gives "Show.torrent". A magnet link has no path and ends up with the
    // fixed text.
    if (finalTitle.isEmpty()) {
        if (const std::optional<QUrl> url = readTolerantURL(downloadURL)) {
            const QStringList components = url->path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
            if (!components.isEmpty())
                finalTitle = components.last();
        }
        if (finalTitle.isEmpty())
            finalTitle = QStringLiteral("Untitled Release");
    }

    // The download address stands in for a missing guid. It is never empty at this point, since
    // each branch above either set it or returned.
    m_candidates.append(RSSFeedCandidate(guid.isEmpty() ? downloadURL : guid, finalTitle, downloadURL, resolvedHash,
        pubDate.isEmpty() ? std::nullopt : std::optional(pubDate), size, m_feedName, isDirectMedia));
}

// Trims only its own copy, so callers that store the text must trim it themselves. A link that
// starts with "magnet:" but lacks the "?" falls through to the scheme test and is refused there.
bool SafeTorrentRSSXMLDelegate::isAllowedDownloadURL(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    if (trimmed.startsWith(QLatin1String("magnet:?"), Qt::CaseInsensitive))
        return MagnetURI::parse(trimmed).has_value();
    const std::optional<QUrl> url = readTolerantURL(trimmed);
    if (!url)
        return false;
    const QString scheme = url->scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url->host().isEmpty();
}

std::optional<QString> SafeTorrentRSSXMLDelegate::internetArchiveTorrentURL(
    const QString& text, const QString& archiveHost)
{
    const QString trimmed = text.trimmed();
    // Without the test for an empty archive host, an address that has no host would compare equal
    // to it below.
    if (trimmed.isEmpty() || archiveHost.isEmpty())
        return std::nullopt;
    const std::optional<QUrl> url = readTolerantURL(trimmed);
    if (!url)
        return std::nullopt;
    const QString host = url->host().toLower();
    const QString archive = archiveHost.toLower();
    if (host != archive && !host.endsWith(QLatin1Char('.') + archive))
        return std::nullopt;
    const QStringList components = url->path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (components.size() < 2 || components[0].compare(QLatin1String("details"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString& identifier = components[1];

    QUrl result;
    result.setScheme(QStringLiteral("https"));
    result.setHost(archiveHost);
    // The identifier was decoded above, and setPath() takes decoded text by default, so special
    // characters are escaped again on output: a space comes out as "%20".
    result.setPath(
        QStringLiteral("/download/") + identifier + QLatin1Char('/') + identifier + QStringLiteral("_archive.torrent"));
    if (!result.isValid())
        return std::nullopt;
    return result.toString(QUrl::FullyEncoded);
}

// Judges by the text alone and looks anywhere in it, the query included. It does not test whether
// the address is allowed; finalizeEntry() ensures that separately.
bool SafeTorrentRSSXMLDelegate::isLikelyTorrentLink(const QString& text)
{
    const QString lowered = text.trimmed().toLower();
    if (lowered.isEmpty())
        return false;
    return lowered.startsWith(QLatin1String("magnet:?")) || lowered.contains(QLatin1String(".torrent"))
        || lowered.contains(QLatin1String("action=download")) || lowered.contains(QLatin1String("/torrent/"))
        || lowered.contains(QLatin1String("/download/"));
}

std::optional<QString> SafeTorrentRSSXMLDelegate::extractEmbeddedMagnet(const QString& text)
{
    static const QLatin1String marker("magnet:?xt=urn:btih:");
    // A cheap test that spares most descriptions the copy and the pattern search below.
    if (!text.contains(marker, Qt::CaseInsensitive))
        return std::nullopt;
    QString unescaped = text;
    // HTML inside a description keeps its own escapes after the XML has been read. Left alone,
    // "&amp;tr=" would make a parameter named "amp;tr" instead of "tr".
    unescaped.replace(QLatin1String("&amp;"), QLatin1String("&"));
    unescaped.replace(QLatin1String("&#38;"), QLatin1String("&"));

    // The match runs on to white space, a quote or an angle bracket, so a link inside an href
    // attribute ends at the closing quote. The Unicode option makes "\s" cover characters such as
    // the no-break space.
    static const QRegularExpression pattern(QStringLiteral("magnet:\\?xt=urn:btih:[A-Za-z0-9]{32,40}[^\\s\"'<>]*"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = pattern.match(unescaped);
    if (!match.hasMatch())
        return std::nullopt;
    const QString link = match.captured(0);
    // Only the first match is tried; if it is refused, links further on in the text are not looked
    // at.
    if (!MagnetURI::parse(link))
        return std::nullopt;
    return link;
}

// A video or audio type is enough by itself. Otherwise the file extension decides, so
// "/v/Show.S01.MKV/" passes through "mkv". The query is not part of the path, and a file name
// given there does not count.
bool SafeTorrentRSSXMLDelegate::isDirectPlayableMediaEnclosure(const QString& url, const QString& mime)
{
    const QString type = mime.toLower();
    if (type.startsWith(QLatin1String("video/")) || type.startsWith(QLatin1String("audio/")))
        return true;
    const std::optional<QUrl> parsed = readTolerantURL(url.trimmed());
    if (!parsed)
        return false;
    // The last path component, as a trailing "/" does not end the file name.
    const QString path = parsed->path(QUrl::FullyDecoded);
    qsizetype end = path.size();
    while (end > 0 && path[end - 1] == QLatin1Char('/'))
        --end;
    const QString last = path.left(end).mid(path.left(end).lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // Covers both a name without a dot (-1) and one that is nothing but an extension, such as
    // ".mp4" (0).
    if (dot <= 0)
        return false;
    static const std::array<QLatin1StringView, 10> extensions{
        QLatin1StringView("mp4"),
        QLatin1StringView("mkv"),
        QLatin1StringView("m4v"),
        QLatin1StringView("mov"),
        QLatin1StringView("webm"),
        QLatin1StringView("mp3"),
        QLatin1StringView("m4a"),
        QLatin1StringView("flac"),
        QLatin1StringView("aac"),
        QLatin1StringView("ogg"),
    };
    const QString extension = last.mid(dot + 1).toLower();
    for (const QLatin1StringView known : extensions) {
        if (extension == known)
            return true;
    }
    return false;
}

std::optional<qint64> SafeTorrentRSSXMLDelegate::parseHumanReadableSize(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // A bare number counts as bytes. Zero and negative numbers fall through and yield nothing, as
    // they have no second piece for a unit.
    if (const std::optional<qint64> whole = parseInt64(trimmed)) {
        if (*whole > 0)
            return whole;
    }

    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    // Number and unit must be separated by white space, so "1.4GiB" is a single piece and yields
    // nothing. Pieces after the second are ignored.
    const QStringList pieces = trimmed.split(whiteSpace, Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;

    QString number = pieces[0];
    number.remove(QLatin1Char(','));
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !(value > 0))
        return std::nullopt;

    // Decimal and binary unit names share the binary factors: "1,234.5 MB" and "1,234.5 MiB" both
    // give 1294467072.
    const QString unit = pieces[1].toLower();
    double multiplier = 0;
    if (unit == QLatin1String("tib") || unit == QLatin1String("tb"))
        multiplier = std::ldexp(1.0, 40);
    else if (unit == QLatin1String("gib") || unit == QLatin1String("gb"))
        multiplier = std::ldexp(1.0, 30);
    else if (unit == QLatin1String("mib") || unit == QLatin1String("mb"))
        multiplier = std::ldexp(1.0, 20);
    else if (unit == QLatin1String("kib") || unit == QLatin1String("kb"))
        multiplier = 1024;
    else if (unit == QLatin1String("b") || unit == QLatin1String("bytes"))
        multiplier = 1;
    else
        return std::nullopt;

    // Converting a double outside the 64-bit range is undefined, so the limit is tested first:
    // 8388608 TiB is exactly 2^63 and is refused. The cast drops the fraction, so "1.4 GiB" gives
    // 1503238553.
    const double product = value * multiplier;
    if (!std::isfinite(product) || product >= std::ldexp(1.0, 63))
        return std::nullopt;
    return static_cast<qint64>(product);
}

// ---------------------------------------------------------------------------------------------------

QList<RSSFeedCandidate> RSSAutomationService::parseXMLData(
    const QByteArray& data, const QString& feedName, const QString& internetArchiveHost)
{
    if (data.isEmpty())
        throw RSSAutomationError::parseFailure(QStringLiteral("Empty response."));

    // A document that declares entities near its start is refused before it is read at all.
    constexpr qsizetype kEntityScanBytes = 4096;
    const QByteArrayView head = QByteArrayView(data).first(std::min(data.size(), kEntityScanBytes));
    if (head.isValidUtf8() && QString::fromUtf8(head).toUpper().contains(QLatin1String("<!ENTITY")))
        throw RSSAutomationError::parseFailure(QStringLiteral("XML entity declarations are blocked."));

    // Declarations the scan above misses (after the first 4096 bytes, or behind another encoding) are
    // refused by the reader itself.
    GuardedXmlReader guarded(data);
    SafeTorrentRSSXMLDelegate delegate(feedName, internetArchiveHost);
    // The name and text views are only good until the next readNext(), so the delegate copies what
    // it keeps during each call. CDATA sections arrive as Characters too.
    while (!guarded.atEnd()) {
        switch (guarded.readNext()) {
        case QXmlStreamReader::StartElement:
            delegate.didStartElement(guarded.reader().qualifiedName(), guarded.reader());
            break;
        case QXmlStreamReader::Characters:
            delegate.foundCharacters(guarded.reader().text());
            break;
        case QXmlStreamReader::EndElement:
            delegate.didEndElement(guarded.reader().qualifiedName());
            break;
        default:
            break;
        }
        // The items past the cap are left out as a document that broke off there.
        if (delegate.finishedEntries() >= SafeTorrentRSSXMLDelegate::kMaxItemsPerFeed)
            return delegate.takeCandidates();
    }

    // Candidates finished before the refusal are still returned; the refusal becomes an error only
    // when there are none.
    if (const std::optional<QString> refusal = guarded.refusal()) {
        if (!delegate.candidates().isEmpty())
            return delegate.takeCandidates();
        throw RSSAutomationError::parseFailure(*refusal);
    }
    const QXmlStreamReader& reader = guarded.reader();
    // Broken XML is treated the same way: a feed cut off after its third usable item yields three
    // candidates. A well-formed document without usable items gives an empty list, not an error.
    if (!reader.hasError() || !delegate.candidates().isEmpty())
        return delegate.takeCandidates();
    const QString reason = reader.errorString();
    throw RSSAutomationError::parseFailure(reason.isEmpty() ? QStringLiteral("Malformed XML.") : reason);
}

} // namespace fernwake
