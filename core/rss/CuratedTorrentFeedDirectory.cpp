/*
 * Supplies fixed tables of feeds, reference sites, seasonal picks and demo torrents, with the
 * archive's host and search template taken from RSSEndpointSettings. The functions without
 * arguments build their table on first use and return a reference to it. The overloads that take
 * endpoints return a copy of that shared table when the archive settings are the defaults, and
 * otherwise build a new list on each call. Both ways go through the same builders, so the rows
 * differ only in the archive's addresses.
 */
#include "rss/CuratedTorrentFeedDirectory.h"

#include "rss/RSSEndpointSettings.h"

namespace fernwake::CuratedTorrentFeedDirectory {

namespace {

// The archive's origin for the endpoints, "https://" and the default host when the setting names none
// that can be used.
QString archiveOrigin(const RSSEndpointSettings& endpoints)
{
    // An empty origin means the host could not be used. The second call then passes the host of
    // default-constructed settings, so that the feed links are not left without a host.
    QUrl origin = RSSEndpointSettings::originForHost(endpoints.internetArchiveHost);
    if (origin.isEmpty())
        origin = RSSEndpointSettings::originForHost(RSSEndpointSettings{}.internetArchiveHost);
    return origin.toString(QUrl::FullyEncoded);
}

// Decides whether the shared tables may be reused, so it has to compare each setting the builders
// read: the host, used by both, and the search template, used by the reference sites. If a builder
// starts to read another setting, it must be compared here too, or callers with a custom value
// would get the default rows.
bool usesDefaultArchive(const RSSEndpointSettings& endpoints)
{
    const RSSEndpointSettings defaults;
    // The stored values are compared, not the origins made from them. An unusable host therefore
    // counts as custom: a new table is built, though archiveOrigin() fills it with the default
    // origin.
    return endpoints.internetArchiveHost == defaults.internetArchiveHost
        && endpoints.archiveSearchFeedTemplate == defaults.archiveSearchFeedTemplate;
}

// Rows are grouped in the order of categories(), and their third field repeats one of its strings
// letter for letter; another spelling here would name a category which that list does not have.
// Fields are set by position, so their order must follow the struct.
QList<CuratedTorrentFeedEntry> buildEntries(const RSSEndpointSettings& endpoints)
{
    const QString archive = archiveOrigin(endpoints);
    // The collection name is appended as it stands, without percent-encoding, so it must already
    // fit a URL; the names below hold only letters and underscores. With "nasa" the link ends in
    // "collection=nasa".
    const auto archiveCollectionFeed = [&archive](const QString& collection) {
        return archive + QStringLiteral("/services/collection-rss.php?collection=") + collection;
    };
    // The rows whose id starts with "ia-" follow the configured host; the others carry fixed
    // addresses and come out the same for all settings.
    return {

        {QStringLiteral("blender-open-films"), QStringLiteral("Blender Studio — Open Films"),
            QStringLiteral("Anime & Cinema"), QStringLiteral("1080P TORRENT"),
            QStringLiteral("1080p/4K Creative Commons animated films via PeerTube BitTorrent."),
            QStringLiteral("https://video.blender.org/feeds/videos.xml"), true, QString()},
        {QStringLiteral("ia-cc-animation"), QStringLiteral("Animation & Classic Anime Vault"),
            QStringLiteral("Anime & Cinema"), QStringLiteral("TORRENT"),
            QStringLiteral("Public-domain & Creative Commons animation resolved to _archive.torrent."),
            archiveCollectionFeed(QStringLiteral("animationandcartoons")), true, QString()},
        {QStringLiteral("ia-feature-films"), QStringLiteral("Feature Films & World Cinema"),
            QStringLiteral("Anime & Cinema"), QStringLiteral("TORRENT"),
            QStringLiteral("Full-length public-domain cinema distributed via BitTorrent."),
            archiveCollectionFeed(QStringLiteral("feature_films")), true, QString()},
        {QStringLiteral("ia-scifi-cinema"), QStringLiteral("Sci-Fi & Cult Cinema Archive"),
            QStringLiteral("Anime & Cinema"), QStringLiteral("TORRENT"),
            QStringLiteral("Classic sci-fi features and restored archival prints via BitTorrent."),
            archiveCollectionFeed(QStringLiteral("SciFi_Horror")), true, QString()},
        {QStringLiteral("crunchyroll-anime-effect"), QStringLiteral("Crunchyroll — The Anime Effect"),
            QStringLiteral("Anime & Cinema"), QStringLiteral("ANIME RSS"),
            QStringLiteral("Weekly seasonal anime premieres & studio discussions (Glowreel sync)."),
            QStringLiteral("https://feeds.podtrac.com/the-anime-effect"), false, QString()},
        {QStringLiteral("academic-torrents"), QStringLiteral("Academic Torrents — MIT & AI Datasets"),
            QStringLiteral("Courses & Science"), QStringLiteral("TORRENT"),
            QStringLiteral("University lectures, ML weights, and research datasets over BitTorrent."),
            QStringLiteral("https://academictorrents.com/rss.xml"), true, QString()},
        {QStringLiteral("oxford-eng-video"), QStringLiteral("Oxford — Engineering Video Lectures"),
            QStringLiteral("Courses & Science"), QStringLiteral("HD VIDEO"),
            QStringLiteral("Oxford Department of Engineering Science direct MP4 lectures."),
            QStringLiteral("https://podcasts.ox.ac.uk/feeds/7159a0e5-cc47-4912-a525-f7a78ccf7e7e/video.xml"), true,
            QString()},
        {QStringLiteral("ia-nasa-torrents"), QStringLiteral("NASA — Space & Mission Video Archive"),
            QStringLiteral("Courses & Science"), QStringLiteral("TORRENT"),
            QStringLiteral("Official NASA 4K/HD mission footage & scientific archives via BitTorrent."),
            archiveCollectionFeed(QStringLiteral("nasa")), true, QString()},
        {QStringLiteral("ia-computer-chronicles"), QStringLiteral("The Computer Chronicles Vault"),
            QStringLiteral("Courses & Science"), QStringLiteral("TORRENT"),
            QStringLiteral("Classic computing & Silicon Valley broadcast episodes via BitTorrent."),
            archiveCollectionFeed(QStringLiteral("computerchronicles")), true, QString()},
        {QStringLiteral("linuxtracker-isos"), QStringLiteral("LinuxTracker — ARM64 & Desktop ISOs"),
            QStringLiteral("Linux & OS"), QStringLiteral("ISO TORRENT"),
            QStringLiteral("Official Ubuntu, Debian, Fedora, Arch, and BSD BitTorrent ISOs."),
            QStringLiteral("https://linuxtracker.org/rss.php"), false, QStringLiteral("arm64")},
        {QStringLiteral("tilvids-tech-peertube"), QStringLiteral("TILvids — Linux & Tech Channels"),
            QStringLiteral("Linux & OS"), QStringLiteral("PEERTUBE"),
            QStringLiteral("Independent Linux, self-hosting, and hardware creators over PeerTube."),
            QStringLiteral("https://tilvids.com/feeds/videos.xml"), true, QString()},
        {QStringLiteral("ia-open-software"), QStringLiteral("Open-Source & Retro OS Archive"),
            QStringLiteral("Linux & OS"), QStringLiteral("TORRENT"),
            QStringLiteral("Historic workstation images, open tools, and retro software torrents."),
            archiveCollectionFeed(QStringLiteral("open_source_software")), false, QString()},
        {QStringLiteral("ia-librivox"), QStringLiteral("LibriVox — Public-Domain Audiobooks"),
            QStringLiteral("Audio & Archives"), QStringLiteral("TORRENT"),
            QStringLiteral("Complete unabridged audiobooks packaged as direct BitTorrent archives."),
            archiveCollectionFeed(QStringLiteral("librivoxaudio")), false, QString()},
        {QStringLiteral("ia-live-music"), QStringLiteral("Live Music Archive — Lossless Concerts"),
            QStringLiteral("Audio & Archives"), QStringLiteral("FLAC TORRENT"),
            QStringLiteral("Trade-friendly lossless FLAC/SHN concert recordings via BitTorrent."),
            archiveCollectionFeed(QStringLiteral("etree")), false, QString()},
    };
}

// The third field is not tied to categories() here: values such as "Archives" or "Cinema" do not
// occur in that list, so it cannot serve to filter this table.
QList<TorrentReferenceSite> buildReferenceSites(const RSSEndpointSettings& endpoints)
{
    // Only the page link of the archive row uses this origin. Its feed template comes straight
    // from the settings without a fallback, so changing the host alone leaves the template as it
    // was.
    const QString archive = archiveOrigin(endpoints);
    // The last field is the feed address, or nullopt for a site listed without one, so a reader
    // has to test it first. The text {query} stays in as a placeholder, since nothing here fills
    // it; other rows hold a complete address.
    return {
        {QStringLiteral("ref-anilist"), QStringLiteral("AniList Seasonal Chart"), QStringLiteral("Anime"),
            QStringLiteral("SCHEDULE"),
            QStringLiteral("Live airing anime calendar, episode counts & studio schedules."),
            QStringLiteral("https://anilist.co/search/anime/this-season"), std::nullopt},
        {QStringLiteral("ref-animetosho"), QStringLiteral("AnimeTosho RSS"), QStringLiteral("Anime"),
            QStringLiteral("{QUERY} RSS"),
            QStringLiteral("Open anime release & subtitle mirror with dynamic ?q={query} RSS."),
            QStringLiteral("https://animetosho.org"), QStringLiteral("https://feed.animetosho.org/rss2?q={query}")},
        {QStringLiteral("ref-subsplease"), QStringLiteral("SubsPlease 1080p RSS"), QStringLiteral("Anime"),
            QStringLiteral("1080P RSS"), QStringLiteral("Simulcast 1080p seasonal anime RSS feed."),
            QStringLiteral("https://subsplease.org"), QStringLiteral("https://subsplease.org/rss/?r=1080")},
        {QStringLiteral("ref-nyaa"), QStringLiteral("Nyaa RSS Template"), QStringLiteral("Anime"),
            QStringLiteral("{QUERY} RSS"),
            QStringLiteral("Standard <nyaa:infoHash> XML search template for anime rules."),
            QStringLiteral("https://nyaa.si"), QStringLiteral("https://nyaa.si/?page=rss&q={query}")},
        {QStringLiteral("ref-archive-query"), QStringLiteral("Internet Archive Search RSS"), QStringLiteral("Archives"),
            QStringLiteral("{QUERY} RSS"),
            QStringLiteral("Dynamic {query} BitTorrent RSS across 40M+ films, books & software."), archive,
            endpoints.archiveSearchFeedTemplate},
        {QStringLiteral("ref-academic"), QStringLiteral("Academic Torrents"), QStringLiteral("Science"),
            QStringLiteral("150+ TB"),
            QStringLiteral("Peer-to-peer repository for AI weights, papers & university courses."),
            QStringLiteral("https://academictorrents.com"), QStringLiteral("https://academictorrents.com/rss.xml")},
        {QStringLiteral("ref-linuxtracker"), QStringLiteral("LinuxTracker"), QStringLiteral("Linux & OS"),
            QStringLiteral("OFFICIAL ISO"), QStringLiteral("Verified checksummed Linux & BSD distribution torrents."),
            QStringLiteral("https://linuxtracker.org"), QStringLiteral("https://linuxtracker.org/rss.php")},
        {QStringLiteral("ref-pd-torrents"), QStringLiteral("Public Domain Torrents"), QStringLiteral("Cinema"),
            QStringLiteral("CLASSIC FILM"),
            QStringLiteral("Classic public-domain movies encoded for desktop & portable playback."),
            QStringLiteral("https://www.publicdomaintorrents.info"), std::nullopt},
        {QStringLiteral("ref-legit-torrents"), QStringLiteral("Legit Torrents"), QStringLiteral("Software & Media"),
            QStringLiteral("OPEN TRACKER"),
            QStringLiteral("Freeware games, indie films, Creative Commons music & Linux ISOs."),
            QStringLiteral("https://www.legittorrents.info"), std::nullopt},
        {QStringLiteral("ref-prowlarr"), QStringLiteral("Prowlarr / Torznab"), QStringLiteral("Indexer Bridge"),
            QStringLiteral("TORZNAB XML"),
            QStringLiteral("Self-hosted indexer manager; paste any Torznab RSS URL directly."),
            QStringLiteral("https://prowlarr.com"), std::nullopt},
    };
}

} // namespace

const QStringList& categories()
{
    // A local static is built on the first call, once even if several threads arrive together, and
    // lives until the program ends, so the returned reference stays valid.
    static const QStringList table{
        QStringLiteral("Anime & Cinema"),
        QStringLiteral("Courses & Science"),
        QStringLiteral("Linux & OS"),
        QStringLiteral("Audio & Archives"),
    };
    return table;
}

const QList<CuratedTorrentFeedEntry>& entries()
{
    static const QList<CuratedTorrentFeedEntry> table = buildEntries(RSSEndpointSettings{});
    return table;
}

QList<CuratedTorrentFeedEntry> entries(const RSSEndpointSettings& endpoints)
{
    // Copying the shared QList is cheap, as Qt shares the data until one side changes it. The
    // custom branch does the full build each time, so a caller that asks often does better to keep
    // the list.
    return usesDefaultArchive(endpoints) ? entries() : buildEntries(endpoints);
}

const QList<TorrentReferenceSite>& referenceSites()
{
    static const QList<TorrentReferenceSite> table = buildReferenceSites(RSSEndpointSettings{});
    return table;
}

QList<TorrentReferenceSite> referenceSites(const RSSEndpointSettings& endpoints)
{
    // Here the template matters as well as the host: a custom template with the default host has
    // to take the second branch, or the archive row would show the default search feed.
    return usesDefaultArchive(endpoints) ? referenceSites() : buildReferenceSites(endpoints);
}

const QList<SeasonalAnimeQuickPick>& fallbackSeasonalAnime()
{
    static const QList<SeasonalAnimeQuickPick> table = [] {
        // Plain C strings let the rows be constexpr; the QString objects are made once, when the
        // static list is filled.
        struct Row {
            const char* id;
            const char* title;
            const char* subtitle;
            int page;
        };
        static constexpr Row rows[] = {
            {"sa-one-piece", "ONE PIECE", "Airing · 1080p HEVC", 21},
            {"sa-blue-box", "Blue Box", "Seasonal · 1080p HEVC", 189123},
            {"sa-frieren", "Frieren", "Fantasy · 1080p HEVC", 154587},
            {"sa-solo-leveling", "Solo Leveling", "Action · 1080p HEVC", 151807},
            {"sa-apothecary", "The Apothecary Diaries", "Mystery · 1080p HEVC", 161645},
            {"sa-dandadan", "DAN DA DAN", "Sci-Fi · 1080p HEVC", 171018},
        };
        QList<SeasonalAnimeQuickPick> picks;
        // The strings need UTF-8 decoding because of the "·" in the subtitles; read as Latin-1,
        // its two bytes would become two characters.
        for (const Row& row : rows) {
            const QString title = QString::fromUtf8(row.title);
            // The title is passed twice, so editing a row changes both arguments. The page number
            // replaces %1: 21 gives a link that ends in "anime/21".
            picks.append(SeasonalAnimeQuickPick(QString::fromUtf8(row.id), title, QString::fromUtf8(row.subtitle),
                title, QStringLiteral("https://anilist.co/anime/%1").arg(row.page)));
        }
        return picks;
    }();
    return table;
}

// The third field comes in two forms, a magnet link or the address of a .torrent file, so whoever
// uses the list has to accept both.
const QList<OpenCinemaDemoTorrent>& openCinemaDemoTorrents()
{
    // The adjacent literals join into one link, each later piece adding a tracker with "&tr=".
    // Tracker addresses are percent-encoded, %3A for ":" and %2F for "/", as they are values
    // inside the link's query. The btih hash identifies the content, so a changed digit would name
    // a different torrent.
    static const QList<OpenCinemaDemoTorrent> table{
        {QStringLiteral("Sintel — Open Cinema (1080p Multi-Sub)"), QStringLiteral("Magnet · DHT + UDP · CC-BY"),
            QStringLiteral("magnet:?xt=urn:btih:08ada5a7a6183aae1e09d831df6748d566095a10&dn=Sintel"
                           "&tr=udp%3A%2F%2Ftracker.opentrackr.org%3A1337%2Fannounce"
                           "&tr=udp%3A%2F%2Ftracker.openbittorrent.com%3A80%2Fannounce"
                           "&tr=udp%3A%2F%2Fexodus.desync.com%3A6969%2Fannounce")},
        {QStringLiteral("Tears of Steel — Sci-Fi Open Film (1080p)"), QStringLiteral(".torrent + WebSeed · CC-BY"),
            QStringLiteral("https://webtorrent.io/torrents/tears-of-steel.torrent")},
        {QStringLiteral("Cosmos Laundromat — Blender Animation (1080p)"), QStringLiteral(".torrent + WebSeed · CC-BY"),
            QStringLiteral("https://webtorrent.io/torrents/cosmos-laundromat.torrent")},
    };
    return table;
}

} // namespace fernwake::CuratedTorrentFeedDirectory
