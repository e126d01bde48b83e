/*
 * Pins the curated feed tables: their sizes, order, unique ids, address form and the links between
 * them. Many rows are addressed by position, so inserting or moving one breaks expectations even
 * when its content is right. One test passes other endpoint settings and compares each row with
 * the constant table, to show that only the archive's addresses move. Addresses are parsed and
 * compared here, not fetched.
 */
#include "rss/CuratedTorrentFeedDirectory.h"

#include "model/MagnetURI.h"

#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace fernwake;
namespace directory = fernwake::CuratedTorrentFeedDirectory;

namespace {

// Works for any row type with a QString id. The set drops duplicates, so one repeated id makes it
// smaller than the list; an empty list counts as unique.
template <typename Row>
bool idsAreUnique(const QList<Row>& rows)
{
    QSet<QString> ids;
    for (const Row& row : rows)
        ids.insert(row.id);
    return ids.size() == rows.size();
}

bool isHttpsWithHost(const QString& address)
{
    // Strict mode rejects a malformed address instead of repairing it. The host is checked apart,
    // since an address such as "https:path" is valid without one.
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

} // namespace

TEST(CuratedTorrentFeedDirectory, CategoriesAndEntries)
{
    EXPECT_EQ(directory::categories(),
        (QStringList{"Anime & Cinema", "Courses & Science", "Linux & OS", "Audio & Archives"}));

    const auto& entries = directory::entries();
    // The size is asserted because fixed positions up to 9 are read below, and a shorter table has
    // to stop the test first.
    ASSERT_EQ(entries.size(), 14);
    EXPECT_TRUE(idsAreUnique(entries));
    QMap<QString, int> perCategory;
    QStringList videoIds;
    QStringList withFilter;
    for (const auto& entry : entries) {
        EXPECT_TRUE(directory::categories().contains(entry.category)) << entry.id.toStdString();
        ++perCategory[entry.category];
        if (entry.isVideoFeed)
            videoIds << entry.id;
        if (!entry.suggestedFilter.isEmpty())
            withFilter << entry.id;
        // A feed entry is used as it stands, so it must not hold the search placeholder; that
        // belongs to the reference sites.
        EXPECT_FALSE(entry.feedURL.contains(QLatin1String("{query}")));
        EXPECT_TRUE(isHttpsWithHost(entry.feedURL)) << entry.feedURL.toStdString();
        EXPECT_EQ(entry.badge, entry.badge.toUpper());
    }
    // The four counts add up to 5 + 4 + 3 + 2 = 14, so they cover the whole table.
    EXPECT_EQ(perCategory.value("Anime & Cinema"), 5);
    EXPECT_EQ(perCategory.value("Courses & Science"), 4);
    EXPECT_EQ(perCategory.value("Linux & OS"), 3);
    EXPECT_EQ(perCategory.value("Audio & Archives"), 2);
    // The list is gathered in table order, so this fixes the order of the video feeds as well as
    // their flags.
    EXPECT_EQ(videoIds,
        (QStringList{"blender-open-films", "ia-cc-animation", "ia-feature-films", "ia-scifi-cinema",
            "academic-torrents", "oxford-eng-video", "ia-nasa-torrents", "ia-computer-chronicles",
            "tilvids-tech-peertube"}));
    EXPECT_EQ(withFilter, QStringList{"linuxtracker-isos"});
    // Only one row has a filter, so this also fixes linuxtracker-isos at position 9.
    EXPECT_EQ(entries[9].suggestedFilter, QStringLiteral("arm64"));
    EXPECT_EQ(entries[0].name, QStringLiteral("Blender Studio \u2014 Open Films"));

    const QUrl nasa(entries[7].feedURL);
    EXPECT_EQ(nasa.path(), QStringLiteral("/services/collection-rss.php"));
    EXPECT_EQ(nasa.query(), QStringLiteral("collection=nasa"));
    EXPECT_EQ(QUrl(entries[3].feedURL).query(), QStringLiteral("collection=SciFi_Horror"));
    EXPECT_EQ(QUrl(entries[6].feedURL).path(), QStringLiteral("/feeds/7159a0e5-cc47-4912-a525-f7a78ccf7e7e/video.xml"));
}

TEST(CuratedTorrentFeedDirectory, ReferenceSites)
{
    const auto& sites = directory::referenceSites();
    ASSERT_EQ(sites.size(), 10);
    EXPECT_TRUE(idsAreUnique(sites));
    int withTemplate = 0;
    QStringList queryTemplates;
    for (const auto& site : sites) {
        EXPECT_TRUE(site.id.startsWith(QLatin1String("ref-")));
        EXPECT_TRUE(isHttpsWithHost(site.websiteURL)) << site.websiteURL.toStdString();
        if (site.feedTemplateURL) {
            ++withTemplate;
            // Only the prefix is tested here, because strict parsing would reject the braces of a
            // {query} placeholder.
            EXPECT_TRUE(site.feedTemplateURL->startsWith(QLatin1String("https://")));
            if (site.feedTemplateURL->contains(QLatin1String("{query}")))
                queryTemplates << site.id;
        }
    }
    // Six of the ten sites have a template. Three of those take a search text, and the other three
    // are feeds that work unchanged.
    EXPECT_EQ(withTemplate, 6);
    EXPECT_EQ(queryTemplates, (QStringList{"ref-animetosho", "ref-nyaa", "ref-archive-query"}));
    EXPECT_EQ(QUrl(sites[0].websiteURL).path(), QStringLiteral("/search/anime/this-season"));
    EXPECT_EQ(*sites[2].feedTemplateURL, QStringLiteral("https://subsplease.org/rss/?r=1080"));
    // This feed and the next stand in both tables, so a change of address has to be made in both
    // places.
    EXPECT_EQ(*sites[5].feedTemplateURL, directory::entries()[5].feedURL);
    EXPECT_EQ(*sites[6].feedTemplateURL, directory::entries()[9].feedURL);

    // An absent template is not an empty one.
    TorrentReferenceSite absent = sites[9];
    TorrentReferenceSite empty = absent;
    // Assigning a QString fills the optional even when the string is null, so the copy now has a
    // template that is empty.
    empty.feedTemplateURL = QString();
    EXPECT_FALSE(absent == empty);
    EXPECT_EQ(absent, sites[9]);
}

// With an archive host of its own in the settings, the directory's archive feeds and its search template
// follow it, as the feed service's requests do; every other address stays.
TEST(CuratedTorrentFeedDirectory, ArchiveAddressesFollowTheEndpointSettings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The settings live in a temporary file, so the user's own are neither read nor changed.
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("internetArchiveHost"), QStringLiteral("mirror.example"));
    const RSSEndpointSettings endpoints = RSSEndpointSettings::fromSettings(settings);

    const QList<CuratedTorrentFeedEntry> entries = directory::entries(endpoints);
    // Equal sizes let the loop pair both tables by position.
    ASSERT_EQ(entries.size(), directory::entries().size());
    int onMirror = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QUrl before(directory::entries()[i].feedURL);
        const QUrl after(entries[i].feedURL);
        SCOPED_TRACE(entries[i].id.toStdString());
        // The expected text is built from the old path and query, so a change in anything but the
        // host fails.
        if (before.host() == QLatin1String("archive.org")) {
            ++onMirror;
            EXPECT_EQ(after.toString(QUrl::FullyEncoded),
                QStringLiteral("https://mirror.example") + before.path() + QLatin1Char('?') + before.query());
        } else {
            EXPECT_EQ(entries[i], directory::entries()[i]);
        }
    }
    // The count proves that the archive branch was really taken: 8 of the 14 rows move and 6 stay.
    EXPECT_EQ(onMirror, 8);

    const QList<TorrentReferenceSite> sites = directory::referenceSites(endpoints);
    const TorrentReferenceSite& archive = sites[4];
    // The loop below leaves out position 4, so the row there must be shown to be the archive's
    // search site first.
    ASSERT_EQ(archive.id, QStringLiteral("ref-archive-query"));
    EXPECT_EQ(archive.websiteURL, QStringLiteral("https://mirror.example"));
    // The first check ties the template to the settings, the second to its literal text, so a
    // wrong value in both cannot pass.
    EXPECT_EQ(archive.feedTemplateURL, endpoints.archiveSearchFeedTemplate);
    EXPECT_EQ(archive.feedTemplateURL,
        std::optional<QString>(QStringLiteral("https://mirror.example/services/collection-rss.php?query={query}")));
    for (qsizetype i = 0; i < sites.size(); ++i) {
        if (i != 4) {
            EXPECT_EQ(sites[i], directory::referenceSites()[i]);
        }
    }

    // The default endpoints give the constant tables.
    EXPECT_EQ(directory::entries(RSSEndpointSettings{}), directory::entries());
    // Settings built without a host of their own must give equal tables, or the two ways of asking
    // would drift apart.
    EXPECT_EQ(directory::referenceSites(RSSEndpointSettings{}), directory::referenceSites());
}

TEST(CuratedTorrentFeedDirectory, FallbackPicksAndDemoFilms)
{
    const auto& picks = directory::fallbackSeasonalAnime();
    ASSERT_EQ(picks.size(), 6);
    EXPECT_TRUE(idsAreUnique(picks));
    for (const auto& pick : picks) {
        // The keyword repeats the title exactly, so renaming a pick means changing both fields.
        EXPECT_EQ(pick.filterKeyword, pick.title);
        // Asserted, not expected, because the next line reads the optional's value.
        ASSERT_TRUE(pick.siteURL);
        EXPECT_TRUE(isHttpsWithHost(*pick.siteURL));
        EXPECT_TRUE(pick.subtitle.contains(QStringLiteral(" \u00B7 ")));
    }
    EXPECT_EQ(picks[0].title, QStringLiteral("ONE PIECE"));
    EXPECT_EQ(QUrl(*picks[0].siteURL).path(), QStringLiteral("/anime/21"));
    EXPECT_EQ(picks[5].id, QStringLiteral("sa-dandadan"));

    const auto& films = directory::openCinemaDemoTorrents();
    ASSERT_EQ(films.size(), 3);
    // The first film is a magnet link and goes through the application's own parser; the other two
    // are plain .torrent addresses, so only their paths are compared.
    const auto magnet = MagnetURI::parse(films[0].url);
    ASSERT_TRUE(magnet);
    EXPECT_EQ(magnet->displayName(), QStringLiteral("Sintel"));
    EXPECT_EQ(magnet->trackers().size(), 3);
    EXPECT_TRUE(films[0].url.contains(QLatin1String("xt=urn:btih:")));
    EXPECT_EQ(QUrl(films[1].url).path(), QStringLiteral("/torrents/tears-of-steel.torrent"));
    EXPECT_EQ(QUrl(films[2].url).path(), QStringLiteral("/torrents/cosmos-laundromat.torrent"));
}
