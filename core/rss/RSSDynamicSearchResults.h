#pragma once

// The answer of one live search.

#include "rss/DiscoveredRSSFeed.h"
#include "rss/RSSFeedCandidate.h"
#include "rss/SeasonalAnimeQuickPick.h"

#include <QList>
#include <QString>

namespace fernwake {

struct RSSDynamicSearchResults {
    QString query; // trimmed
    QList<RSSFeedCandidate> torrentReleases;
    QList<SeasonalAnimeQuickPick> animeMatches;
    QList<DiscoveredRSSFeed> discoveredFeeds;

    // The query does not count.
    bool isEmpty() const { return torrentReleases.isEmpty() && animeMatches.isEmpty() && discoveredFeeds.isEmpty(); }

    bool operator==(const RSSDynamicSearchResults& other) const = default;
};

} // namespace fernwake
