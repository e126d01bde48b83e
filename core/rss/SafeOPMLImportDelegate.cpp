/*
 * Collects the feeds named by the outline elements of an OPML document as a reader passes over
 * them. Each address is validated, compared with those already taken and added to m_feeds with a
 * name. An outline without a usable address is skipped silently, so one bad entry does not end the
 * import.
 */
#include "rss/SafeOPMLImportDelegate.h"

#include "rss/RSSAutomationError.h"
#include "rss/RSSAutomationService.h"

#include <QXmlStreamReader>

namespace fernwake {

void SafeOPMLImportDelegate::didStartElement(const QXmlStreamReader& reader)
{
    if (reader.qualifiedName().toString().toLower() != QLatin1String("outline"))
        return;

    const QXmlStreamAttributes attributes = reader.attributes();
    QString address;
    // The first spelling present wins, even if its value is empty.
    if (attributes.hasAttribute(QLatin1String("xmlUrl")))
        address = attributes.value(QLatin1String("xmlUrl")).toString();
    else if (attributes.hasAttribute(QLatin1String("xmlurl")))
        address = attributes.value(QLatin1String("xmlurl")).toString();
    else if (attributes.hasAttribute(QLatin1String("url")))
        address = attributes.value(QLatin1String("url")).toString();
    else
        return;

    QUrl url;
    try {
        url = RSSAutomationService::validateFeedURL(address, QString());
    } catch (const RSSAutomationError&) {
        return;
    }
    const QString absolute = url.toString(QUrl::FullyEncoded);
    // Addresses differing only in case count as one feed; the stored address keeps its case.
    const QString seenKey = absolute.toLower();
    if (m_seenURLs.contains(seenKey))
        return;
    m_seenURLs.insert(seenKey);

    const QString host = url.host();
    const QString fallback = host.isEmpty() ? QStringLiteral("Imported Feed") : host;
    QString name;
    if (attributes.hasAttribute(QLatin1String("title")))
        name = attributes.value(QLatin1String("title")).toString();
    else if (attributes.hasAttribute(QLatin1String("text")))
        name = attributes.value(QLatin1String("text")).toString();
    else
        name = fallback;
    name = name.trimmed();
    // A blank title falls back to the host, not to the text attribute.
    if (name.isEmpty())
        name = fallback;

    m_feeds.append(Feed{name, absolute});
}

} // namespace fernwake
