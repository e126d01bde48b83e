/*
 * Checks how a transfer is handed to the Glowreel player: which file is chosen, whether it is
 * opened from disk or streamed, and what the links look like. buildHandoffPlan takes the transfer,
 * an optional chosen file, the engine port, the player's location and a function that tells
 * whether a path exists, so tests can set each condition without an engine or real media files. An
 * absent player ends the choice early; otherwise a complete file on disk comes before the stream,
 * and a local path is the fallback when there is no port. The remaining tests cover web addresses
 * read from settings, the add-feed link and the search for the installed player.
 */
#include "engine/GlowreelBridge.h"

#include "fakes/TransferBuilder.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace fernwake;
using fernwake::testing::TransferBuilder;

namespace {

// Passed as the location of an installed player; std::nullopt in its place means that none was
// found.
const QUrl kApp = QUrl::fromLocalFile(QStringLiteral("/opt/Glowreel.app"));

// By default 0 of 100 bytes are present, so a file counts as unfinished unless a test gives a
// downloaded size.
TransferFileItem file(qint64 index, const char* path, qint64 length = 100, qint64 downloaded = 0)
{
    return TransferFileItem{index, QString::fromUtf8(path), length, downloaded, true};
}

// The id 4 and the folder "/data/out" reappear in the expected links and paths below. The title
// differs from the raw name on purpose of comparison: results show which of the two was used. A
// transfer that is downloading has 10 of 1000 bytes, and one in another phase has them all.
TransferItem transfer(
    const char* rawName, QList<TransferFileItem> files, TransferPhase phase = TransferPhase::downloading)
{
    TransferItem item = TransferBuilder(QString::fromUtf8(rawName))
                            .id(4)
                            .hash(QStringLiteral("0123456789abcdef0123456789abcdef01234567"))
                            .title(QStringLiteral("Show Title"))
                            .phase(phase)
                            .bytes(1000, phase == TransferPhase::downloading ? 10 : 1000)
                            .folder(QStringLiteral("/data/out"))
                            .files(std::move(files));
    item.parsedRelease.isLikelyVideo = true;
    return item;
}

// These replace the check of the disk, so a plan does not depend on what the test machine holds.
const auto kAlwaysMissing = [](const QString&) { return false; };
const auto kAlwaysThere = [](const QString&) { return true; };

QString text(const QUrl& url)
{
    // The default form of toString() decodes some escapes for display. The fully encoded form lets
    // the tests compare the escapes themselves.
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

TEST(GlowreelBridge, StreamLinks)
{
    // The link ends in the last part of the file's path, so "Season 1/Episode 2.mkv" gives
    // "Episode%202.mkv". An empty path becomes "stream.mkv" and a lone "/" becomes "_". The
    // characters "#", "?" and "%" must be escaped, or the name would be cut off as a fragment or
    // query, or be read as an escape.
    struct Case {
        const char* name;
        const char* tail;
    } cases[] = {
        {"Show S01E02.mkv", "Show%20S01E02.mkv"},
        {"Season 1/Episode 2.mkv", "Episode%202.mkv"},
        {"", "stream.mkv"},
        {"dir/", "dir"},
        {"/", "_"},
        {"Ep #1 [x]?.mkv", "Ep%20%231%20%5Bx%5D%3F.mkv"},
        {"Amélie & co+(1).mkv", "Am%C3%A9lie%20&%20co+(1).mkv"},
        {"100%.mkv", "100%25.mkv"},
    };
    for (const auto& c : cases) {
        const auto url = GlowreelBridge::buildSequentialStreamURL(53122, 4, 0, QString::fromUtf8(c.name));
        ASSERT_TRUE(url) << c.name;
        EXPECT_EQ(text(*url), QStringLiteral("http://127.0.0.1:53122/torrents/4/stream/0/") + QString::fromUtf8(c.tail))
            << c.name;
    }
}

TEST(GlowreelBridge, NotInstalledCarriesTheTitle)
{
    // The missing player decides the plan even though a port is given and the file is reported as
    // present. The plan carries the file's last path part as its title; with no files, as below,
    // it carries the transfer's title.
    const auto chosen = GlowreelBridge::buildHandoffPlan(
        transfer("Show.S01", {file(0, "S1/E1.mkv")}), std::nullopt, 5000, std::nullopt, kAlwaysThere);
    EXPECT_EQ(chosen, GlowreelHandoffPlan::glowreelNotInstalled(GlowreelBridge::glowreelDownloadURL(), "E1.mkv"));
    EXPECT_EQ(GlowreelBridge::glowreelDownloadURL().path(), QStringLiteral("/download"));
    EXPECT_EQ(GlowreelBridge::glowreelDownloadURL().scheme(), QStringLiteral("https"));

    const auto whole = GlowreelBridge::buildHandoffPlan(transfer("Show.S01", {}), std::nullopt, 5000, std::nullopt);
    EXPECT_EQ(whole.episodeTitle(), QStringLiteral("Show Title"));
}

TEST(GlowreelBridge, WebAddressesAreSettings)
{
    // An INI file in a temporary folder keeps the test away from the user's real settings.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    const GlowreelBridge::GlowreelWebAddresses defaults;
    EXPECT_EQ(GlowreelBridge::GlowreelWebAddresses::fromSettings(settings), defaults);

    // Spaces around an address are trimmed. The file: address is refused and its default kept,
    // without affecting the other setting.
    settings.setValue(QStringLiteral("glowreelDownloadURL"), QStringLiteral(" https://mirror.example/get "));
    settings.setValue(QStringLiteral("glowreelWebsiteURL"), QStringLiteral("file:///etc/passwd"));
    const auto read = GlowreelBridge::GlowreelWebAddresses::fromSettings(settings);
    EXPECT_EQ(read.downloadURL, QUrl(QStringLiteral("https://mirror.example/get")));
    EXPECT_EQ(read.websiteURL, defaults.websiteURL);
}

TEST(GlowreelBridge, LocalFileWhenCompleteOnDisk)
{
    // The transfer as a whole is still downloading, but this file has 100 of 100 bytes, and the
    // file's own state is what counts. The function records the path it was asked about, which
    // must be the output folder plus the relative path.
    const auto item = transfer("Show", {file(0, "Season 1/E1.mkv", 100, 100)});
    QString checked;
    const auto plan = GlowreelBridge::buildHandoffPlan(item, std::nullopt, 5000, kApp, [&](const QString& path) {
        checked = path;
        return true;
    });
    EXPECT_EQ(checked, QStringLiteral("/data/out/Season 1/E1.mkv"));
    EXPECT_EQ(plan, GlowreelHandoffPlan::openLocalFile(kApp, QUrl::fromLocalFile(checked), "E1.mkv"));

    // A file checked as missing is streamed while an engine runs, even though the transfer is finished.
    const auto finished = transfer("Show", {file(0, "E1.mkv", 100, 100)}, TransferPhase::seeding);
    const auto streamed = GlowreelBridge::buildHandoffPlan(finished, std::nullopt, 5000, kApp, kAlwaysMissing);
    EXPECT_EQ(streamed.kind(), GlowreelHandoffPlan::Kind::openLiveSequentialStream);

    // With no engine the fallback is the output folder plus the transfer's name, not the file's path.
    const auto fallback = GlowreelBridge::buildHandoffPlan(finished, std::nullopt, std::nullopt, kApp, kAlwaysMissing);
    EXPECT_EQ(fallback, GlowreelHandoffPlan::openLocalFile(kApp, QUrl::fromLocalFile("/data/out/Show"), "E1.mkv"));

    // An unfinished file on disk is not opened locally.
    const auto partial = transfer("Show", {file(0, "E1.mkv", 100, 50)});
    // The file is reported as present, so it is the 50 of 100 bytes that rule out opening it
    // locally.
    EXPECT_EQ(GlowreelBridge::buildHandoffPlan(partial, std::nullopt, 5000, kApp, kAlwaysThere).kind(),
        GlowreelHandoffPlan::Kind::openLiveSequentialStream);
}

TEST(GlowreelBridge, StreamFocusesTheFileAndFourSubtitles)
{
    // E2 stands before E1 in the list and both have the same length, yet E1 at index 4 is picked.
    // Of the seven subtitle files the first four are kept, in list order, after the video: 4, then
    // 0, 2, 3, 5.
    QList<TransferFileItem> files{file(0, "a.srt"), file(1, "Show/E2.mkv"), file(2, "b.vtt"), file(3, "c.ass"),
        file(4, "Show/E1.mkv"), file(5, "d.ssa"), file(6, "e.srt"), file(7, "f.srt"), file(8, "g.srt")};
    const auto item = transfer("Show", files);
    const auto plan = GlowreelBridge::buildHandoffPlan(item, std::nullopt, 5000, kApp, kAlwaysMissing);
    EXPECT_EQ(plan,
        GlowreelHandoffPlan::openLiveSequentialStream(
            kApp, QUrl(QStringLiteral("http://127.0.0.1:5000/torrents/4/stream/4/E1.mkv")), {4, 0, 2, 3, 5}, "E1.mkv"));

    // An explicit choice replaces the automatic one, while the subtitles stay the same.
    const auto chosen = GlowreelBridge::buildHandoffPlan(item, file(1, "Show/E2.mkv"), 5000, kApp, kAlwaysMissing);
    EXPECT_EQ(chosen.focusFileIndices(), (QList<int>{1, 0, 2, 3, 5}));
    EXPECT_EQ(text(chosen.streamURL()), QStringLiteral("http://127.0.0.1:5000/torrents/4/stream/1/E2.mkv"));

    // The chosen file's index is used even though the transfer lists no files, and its empty path
    // falls back to the default name.
    const auto empty = GlowreelBridge::buildHandoffPlan(transfer("Show", {}), file(2, ""), 5000, kApp, kAlwaysMissing);
    EXPECT_EQ(text(empty.streamURL()), QStringLiteral("http://127.0.0.1:5000/torrents/4/stream/2/stream.mkv"));
    EXPECT_EQ(empty.focusFileIndices(), (QList<int>{2}));
}

TEST(GlowreelBridge, WholeTransferStreamWithoutPlayableFile)
{
    // A text file is not playable, so the stream is for the whole transfer at file index 0. The
    // raw name already ends in ".mkv" and is used as it is; "Show Pack" below has no such ending,
    // so the link takes the title plus ".mkv".
    const auto dotted = GlowreelBridge::buildHandoffPlan(
        transfer("Show.S01E02.mkv", {file(0, "notes.txt")}), std::nullopt, 5000, kApp, kAlwaysMissing);
    EXPECT_EQ(dotted,
        GlowreelHandoffPlan::openLiveSequentialStream(kApp,
            QUrl(QStringLiteral("http://127.0.0.1:5000/torrents/4/stream/0/Show.S01E02.mkv")), {0}, "Show Title"));

    const auto plain = GlowreelBridge::buildHandoffPlan(transfer("Show Pack", {}), std::nullopt, 5000, kApp);
    EXPECT_EQ(text(plain.streamURL()), QStringLiteral("http://127.0.0.1:5000/torrents/4/stream/0/Show%20Title.mkv"));

    // Without a port there is nothing to stream from, so the plan points at the output folder plus
    // the raw name, while the title shown is still the transfer's own.
    const auto noEngine = GlowreelBridge::buildHandoffPlan(transfer("Show Pack", {}), std::nullopt, std::nullopt, kApp);
    EXPECT_EQ(
        noEngine, GlowreelHandoffPlan::openLocalFile(kApp, QUrl::fromLocalFile("/data/out/Show Pack"), "Show Title"));
}

TEST(GlowreelBridge, AddFeedLinkReadsBackEveryValue)
{
    // The values hold the characters that separate or end query items. The feed address also has a
    // "%20" of its own, which must come back as written and not as a space.
    const QString name = QStringLiteral("Anime & Co = Best + More #1");
    const QString feed = QStringLiteral("https://example.org/rss?q=a+b&c=d%20e");
    const auto url = GlowreelBridge::buildGlowreelAddFeedURL(name, feed, QStringLiteral("1080p HEVC"), true);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), QStringLiteral("glowreel"));
    EXPECT_EQ(url->host(), QStringLiteral("add-feed"));
    const QUrlQuery query(*url);
    QStringList keys;
    for (const auto& item : query.queryItems())
        keys.append(item.first);
    EXPECT_EQ(keys, (QStringList{"name", "url", "kind", "auto", "filter"}));
    EXPECT_EQ(query.queryItemValue("name", QUrl::FullyDecoded), name);
    EXPECT_EQ(query.queryItemValue("url", QUrl::FullyDecoded), feed);
    EXPECT_EQ(query.queryItemValue("kind"), QStringLiteral("torrentRSS"));
    EXPECT_EQ(query.queryItemValue("auto"), QStringLiteral("1"));
    EXPECT_EQ(query.queryItemValue("filter", QUrl::FullyDecoded), QStringLiteral("1080p HEVC"));
    // Many readers of form data turn a bare "+" into a space, so it has to be escaped.
    EXPECT_FALSE(text(*url).contains('+'));

    // An empty filter is still written as a key, and "auto" is written as 0 rather than left out.
    const auto off = GlowreelBridge::buildGlowreelAddFeedURL("n", "https://x/f", QString(), false);
    ASSERT_TRUE(off);
    EXPECT_TRUE(text(*off).endsWith(QStringLiteral("&auto=0&filter=")));
}

TEST(GlowreelBridge, LocatesThePlayer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ApplicationLookup::SearchPaths paths{{dir.path() + QStringLiteral("/applications")},
        {dir.path() + QStringLiteral("/opt"), dir.path() + QStringLiteral("/home-apps")}};
    // None of the searched folders exists yet, which must simply give no result.
    EXPECT_EQ(GlowreelBridge::locateGlowreelApp(paths), std::nullopt);

    // The match is in the second folder of its list, so the search has to go on past the missing
    // first one.
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/home-apps/Glowreel.app/bin")));
    EXPECT_EQ(GlowreelBridge::locateGlowreelApp(paths),
        QUrl::fromLocalFile(dir.path() + QStringLiteral("/home-apps/Glowreel.app")));

    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/applications")));
    QFile entry(dir.path() + QStringLiteral("/applications/com.glowreel.macos.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nExec=sh -c true %U\n");
    // Closing writes the buffered text to disk, so the search below can read the entry.
    entry.close();
    // The Glowreel.app folder is still there, so this shows that the desktop entry comes first.
    EXPECT_EQ(GlowreelBridge::locateGlowreelApp(paths), QUrl::fromLocalFile(entry.fileName()));
}
