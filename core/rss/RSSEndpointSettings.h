#pragma once

// Where the feed service's outside lookups go. The application ships with the public services below;
// each value can be overridden in the settings under the member's name (a self-hosted mirror, or a
// local server in tests).

#include <QString>
#include <QUrl>

class QSettings;

namespace fernwake {

struct RSSEndpointSettings {
    // The public archive's host: item pages on it (or on a subdomain) become torrent addresses.
    QString internetArchiveHost = QStringLiteral("archive.org");
    // The archive's collection-search feed; "{query}" is filled with the search text.
    QString archiveSearchFeedTemplate = QStringLiteral("https://archive.org/services/collection-rss.php?query={query}");
    // The anime database's GraphQL endpoint; requests are posted to its root.
    QString aniListGraphQLHost = QStringLiteral("graphql.anilist.co");
    // The podcast directory whose "/search" answers with feed addresses.
    QString podcastDirectoryHost = QStringLiteral("itunes.apple.com");

    // The values stored under "internetArchiveHost", "archiveSearchFeedTemplate", "aniListGraphQLHost"
    // and "podcastDirectoryHost"; a missing or blank value keeps the default. Without a stored template,
    // an archive host of its own also moves the search feed to that host.
    static RSSEndpointSettings fromSettings(const QSettings& settings);

    // The https origin of a host setting. A value that already names a scheme ("http://127.0.0.1:8080")
    // is taken as the origin itself. An empty result when no URL can be formed.
    static QUrl originForHost(const QString& hostSetting);

    bool operator==(const RSSEndpointSettings& other) const = default;
};

} // namespace fernwake
