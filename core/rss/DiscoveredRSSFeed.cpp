/*
 * Converts a discovered feed to and from a JSON object with six string keys; the writer and the
 * reader must keep the same key names, or stored feeds stop loading.
 */
#include "rss/DiscoveredRSSFeed.h"

#include "model/JsonCoding.h"

namespace fernwake {

QJsonObject DiscoveredRSSFeed::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("feedURL"), feedURL);
    object.insert(QStringLiteral("category"), category);
    object.insert(QStringLiteral("detail"), detail);
    object.insert(QStringLiteral("badge"), badge);
    return object;
}

// The fields are read in order, so the first key that fails ends the read and no half-filled feed
// is returned.
DiscoveredRSSFeed DiscoveredRSSFeed::fromJson(const QJsonObject& object)
{
    DiscoveredRSSFeed feed;
    feed.id = json::requireString(object, QStringLiteral("id"));
    feed.name = json::requireString(object, QStringLiteral("name"));
    feed.feedURL = json::requireString(object, QStringLiteral("feedURL"));
    feed.category = json::requireString(object, QStringLiteral("category"));
    feed.detail = json::requireString(object, QStringLiteral("detail"));
    feed.badge = json::requireString(object, QStringLiteral("badge"));
    return feed;
}

} // namespace fernwake
