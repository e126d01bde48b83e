#pragma once

// The event handler behind the feed reader: it collects one RSS item or Atom entry at a time from the
// streaming XML reader's start, text and end events, and turns each finished one into a candidate with a
// chosen download address. Items without a usable address are left out. One instance serves one parse.

#include "rss/RSSFeedCandidate.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

#include <optional>

namespace fernwake {

class SafeTorrentRSSXMLDelegate {
public:
    // The description kept per item stops growing once it holds this many characters.
    static constexpr qsizetype kDescriptionLimit = 8192;
    // The other texts of an item stop growing once they hold this many characters.
    static constexpr qsizetype kFieldLimit = 65536;
    // Items or entries read from one document; the reading stops after the last of them.
    static constexpr int kMaxItemsPerFeed = 10000;

    SafeTorrentRSSXMLDelegate(QString feedName, QString internetArchiveHost);

    // Reader events. Element names arrive qualified as written ("media:content"); attribute names are
    // matched exactly as written. The start event reads the attributes from the reader only for the few
    // elements that use them.
    void didStartElement(QStringView qualifiedName, const QXmlStreamReader& reader);
    void foundCharacters(QStringView text);
    void didEndElement(QStringView qualifiedName);

    const QList<RSSFeedCandidate>& candidates() const noexcept { return m_candidates; }
    // Items and entries ended so far, with or without a usable address.
    int finishedEntries() const noexcept { return m_finishedEntries; }
    QList<RSSFeedCandidate> takeCandidates() { return std::move(m_candidates); }

    // A magnet link that MagnetURI accepts, or an http/https address with a host.
    static bool isAllowedDownloadURL(const QString& text);
    // The archive's torrent for an item page (".../details/<identifier>") on archiveHost or a subdomain.
    static std::optional<QString> internetArchiveTorrentURL(const QString& text, const QString& archiveHost);
    static bool isLikelyTorrentLink(const QString& text);
    static std::optional<QString> extractEmbeddedMagnet(const QString& text);
    static bool isDirectPlayableMediaEnclosure(const QString& url, const QString& mime);
    // "1.4 GiB", "1,234.5 MB", "700"; nothing for zero, unknown units or sizes beyond 64 bits.
    static std::optional<qint64> parseHumanReadableSize(const QString& text);

private:
    // What the element most recently started is, as far as routing its text is concerned.
    enum class Element {
        none,
        other,
        title,
        guid,
        link,
        magnetURI,
        infoHash,
        size,
        pubDate,
        description,
        contentLength,
    };

    void resetEntry();
    void finalizeEntry();
    void handleIndexerAttribute(const QXmlStreamAttributes& attributes);
    void handlePeerLink(const QXmlStreamAttributes& attributes);
    void handleEnclosure(const QXmlStreamAttributes& attributes);
    void handleLink(const QXmlStreamAttributes& attributes);

    const QString m_feedName;
    const QString m_internetArchiveHost;
    QList<RSSFeedCandidate> m_candidates;

    int m_finishedEntries = 0;
    bool m_insideEntry = false;
    Element m_currentElement = Element::none;
    QString m_currentTitle;
    QString m_currentGUID;
    QString m_currentLink;
    QString m_currentEnclosureURL;
    QString m_currentEnclosureMime;
    QString m_currentPeerTorrentURL;
    std::optional<qint64> m_currentEnclosureLength;
    QString m_currentSizeText;
    QString m_currentMagnetURI;
    QString m_currentInfoHash;
    QString m_currentPubDate;
    QString m_currentDescription;
};

} // namespace fernwake
