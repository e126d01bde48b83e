#pragma once

// Collects the feed outlines of one OPML document, in document order, each address once. Fed by the
// importer's QXmlStreamReader loop; one instance per import.

#include <QList>
#include <QSet>
#include <QString>

class QXmlStreamReader;

namespace fernwake {

class SafeOPMLImportDelegate {
public:
    struct Feed {
        QString name;
        QString url; // the validated absolute address

        bool operator==(const Feed& other) const = default;
    };

    // Called at every element start. An "outline" element (any letter case) with an acceptable address
    // in "xmlUrl", "xmlurl" or "url" adds one feed, unless its address was taken already.
    void didStartElement(const QXmlStreamReader& reader);

    const QList<Feed>& feeds() const noexcept { return m_feeds; }

private:
    QList<Feed> m_feeds;
    QSet<QString> m_seenURLs; // lower-cased absolute addresses already taken
};

} // namespace fernwake
