#pragma once

// The built-in directory: the RSS screen's category tabs, curated feeds, reference sites with their feed
// templates, the anime quick picks used when the anime database cannot be reached, and the openly
// licensed films offered for a first download. Constant data; nothing here fetches or validates.

#include "rss/RSSEndpointSettings.h"
#include "rss/SeasonalAnimeQuickPick.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace fernwake {

struct TorrentReferenceSite {
    QString id; // "ref-" and a short site name
    QString name;
    QString category; // free text shown on the card
    QString badge;
    QString summary;
    QString websiteURL;
    std::optional<QString> feedTemplateURL; // may contain "{query}"; absent for sites without a feed

    bool operator==(const TorrentReferenceSite& other) const = default;
};

struct CuratedTorrentFeedEntry {
    QString id;
    QString name;
    QString category; // one of CuratedTorrentFeedDirectory::categories()
    QString badge;
    QString description;
    QString feedURL;
    bool isVideoFeed = false;
    QString suggestedFilter; // empty for none

    bool operator==(const CuratedTorrentFeedEntry& other) const = default;
};

struct OpenCinemaDemoTorrent {
    QString title;
    QString subtitle;
    QString url;

    bool operator==(const OpenCinemaDemoTorrent& other) const = default;
};

namespace CuratedTorrentFeedDirectory {

// Each table is built once, thread-safely, on first use and is constant afterwards. List order is
// display order. The public archive's addresses in these tables use the default endpoints.
const QStringList& categories();
const QList<CuratedTorrentFeedEntry>& entries();
const QList<TorrentReferenceSite>& referenceSites();

// The same tables for the endpoints in use: the archive's collection feeds and its home page on the
// archive host of `endpoints`, and its search template as the live search fills it
// (archiveSearchFeedTemplate), so that a mirror set there serves the directory as it serves the feed
// service. The constant tables above when the endpoints are the defaults.
QList<CuratedTorrentFeedEntry> entries(const RSSEndpointSettings& endpoints);
QList<TorrentReferenceSite> referenceSites(const RSSEndpointSettings& endpoints);
const QList<SeasonalAnimeQuickPick>& fallbackSeasonalAnime();
const QList<OpenCinemaDemoTorrent>& openCinemaDemoTorrents();

} // namespace CuratedTorrentFeedDirectory
} // namespace fernwake
