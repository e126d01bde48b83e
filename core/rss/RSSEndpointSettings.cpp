#include "rss/RSSEndpointSettings.h"

#include "model/StoredSetting.h"

#include <QSettings>

namespace fernwake {

RSSEndpointSettings RSSEndpointSettings::fromSettings(const QSettings& settings)
{
    RSSEndpointSettings result;
    overrideFromSetting(settings, QStringLiteral("internetArchiveHost"), result.internetArchiveHost);
    // The search feed lives on the archive's host, so a mirror set as the host serves the live search
    // too, unless a template of its own is stored.
    if (result.internetArchiveHost != RSSEndpointSettings{}.internetArchiveHost) {
        const QUrl origin = originForHost(result.internetArchiveHost);
        if (!origin.isEmpty())
            result.archiveSearchFeedTemplate =
                origin.toString(QUrl::FullyEncoded) + QStringLiteral("/services/collection-rss.php?query={query}");
    }
    overrideFromSetting(settings, QStringLiteral("archiveSearchFeedTemplate"), result.archiveSearchFeedTemplate);
    overrideFromSetting(settings, QStringLiteral("aniListGraphQLHost"), result.aniListGraphQLHost);
    overrideFromSetting(settings, QStringLiteral("podcastDirectoryHost"), result.podcastDirectoryHost);
    return result;
}

QUrl RSSEndpointSettings::originForHost(const QString& hostSetting)
{
    const QString host = hostSetting.trimmed();
    if (host.isEmpty())
        return {};
    const QString text = host.contains(QLatin1String("://")) ? host : QStringLiteral("https://") + host;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return {};
    // Only the origin counts: requests choose their own path.
    url.setPath(QString());
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

} // namespace fernwake
