/*
 * Checks the values that transfers and their files derive from their fields, such as identity,
 * progress, playable files, magnet link and local path, together with the phase, filter and sort
 * enumerations. The file and transfer helpers supply the inputs, and a test then overwrites the
 * fields it is about. Derived values follow the current fields, which is why one item can be
 * changed and asked again within a test.
 */
#include "model/MagnetURI.h"
#include "model/PendingMagnetItem.h"
#include "model/TransferFilter.h"
#include "model/TransferItem.h"
#include "model/TransferSortOrder.h"

#include "fakes/TransferBuilder.h"

#include <gtest/gtest.h>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace fernwake;
using fernwake::testing::TransferBuilder;

namespace {

// The defaults describe an included file of 100 bytes with nothing downloaded, so a test spells
// out only what it depends on.
TransferFileItem file(qint64 index, const char* path, qint64 length = 100, qint64 downloaded = 0, bool included = true)
{
    return TransferFileItem{index, QString::fromUtf8(path), length, downloaded, included};
}

// The item starts with a hash, so a test of the state without one has to clear infoHash itself.
// Byte counts go to the builder unchecked, which lets a test ask for pairs such as 150 of 100 or
// -5 of 100.
TransferItem transfer(TransferPhase phase, qint64 total, qint64 downloaded, qint64 uploaded = 0)
{
    return TransferBuilder(QStringLiteral("Show.S01E02.1080p.mkv"))
        .id(3)
        .hash(QStringLiteral("0123456789abcdef0123456789abcdef01234567"))
        .phase(phase)
        .bytes(total, downloaded)
        .uploaded(uploaded);
}

// Keeps the order of the list, so comparing the result checks sorting as well as selection.
QStringList paths(const QList<TransferFileItem>& files)
{
    QStringList out;
    for (const auto& f : files)
        out.append(f.relativePath);
    return out;
}

} // namespace

TEST(TransferItem, IdentifierAndMagnetWithoutHash)
{
    TransferItem item = transfer(TransferPhase::downloading, 0, 0);
    item.infoHash.clear();
    item.engineID = 7;
    // Without a hash the id is built from the engine's number and no magnet link can be formed.
    // Once a hash is set, id() switches to it, so an id kept as a key goes stale at that moment.
    EXPECT_EQ(item.id(), QStringLiteral("engine-7"));
    EXPECT_EQ(item.magnetURI(), QString());
    item.infoHash = QStringLiteral("abc");
    EXPECT_EQ(item.id(), QStringLiteral("abc"));
}

// With a total of zero the phase decides progress: 1.0 when completed or seeding, 0.0 when
// downloading. Otherwise it is downloaded over total, held between 0 and 1, so 150 of 100 gives
// 1.0 and -5 gives 0.0. Seeding counts as finished even at 10 of 100 bytes. The ratio for 200
// uploaded with 400 downloaded of 100 is 200 / 400 = 0.5, and it is 0 when there are no bytes to
// divide by.
TEST(TransferItem, ProgressFinishedAndRatio)
{
    // Three times this value exceeds a signed 32-bit integer, so the case using it also catches
    // byte counts that get narrowed.
    const qint64 GiB = 1LL << 30;
    struct Case {
        TransferPhase phase;
        qint64 total, downloaded, uploaded;
        double progress;
        bool finished;
        double ratio;
    } cases[] = {
        {TransferPhase::completed, 0, 0, 0, 1.0, true, 0.0},
        {TransferPhase::seeding, 0, 0, 0, 1.0, true, 0.0},
        {TransferPhase::downloading, 0, 0, 0, 0.0, false, 0.0},
        {TransferPhase::downloading, 100, 150, 0, 1.0, true, 0.0},
        {TransferPhase::downloading, 100, -5, 0, 0.0, false, 0.0},
        {TransferPhase::downloading, 200, 50, 0, 0.25, false, 0.0},
        {TransferPhase::paused, GiB, GiB, 3 * GiB, 1.0, true, 3.0},
        {TransferPhase::paused, 100, 400, 200, 1.0, true, 0.5}, // ratio over the larger of total and downloaded
        {TransferPhase::seeding, 100, 10, 0, 0.1, true, 0.0},
    };
    for (const auto& c : cases) {
        const TransferItem item = transfer(c.phase, c.total, c.downloaded, c.uploaded);
        EXPECT_DOUBLE_EQ(item.progress(), c.progress) << c.total << "/" << c.downloaded;
        EXPECT_EQ(item.isFinished(), c.finished) << c.total << "/" << c.downloaded;
        EXPECT_DOUBLE_EQ(item.shareRatio(), c.ratio) << c.total << "/" << c.uploaded;
    }
}

TEST(TransferItem, PlayableFilesInFinderOrder)
{
    TransferItem item = transfer(TransferPhase::downloading, 0, 0);
    // Numbers compare by value and case is ignored, which puts E2 before e3 and e3 before E10. The
    // picture and the subtitle file drop out because neither is playable.
    item.files = {file(0, "Show/E10.mkv"), file(1, "Show/E2.mkv"), file(2, "Show/cover.jpg"), file(3, "Show/E1.srt"),
        file(4, "Show/e3.MP4"), file(5, "Show/Extras/a.mkv")};
    EXPECT_EQ(
        paths(item.playableFiles()), (QStringList{"Show/E2.mkv", "Show/e3.MP4", "Show/E10.mkv", "Show/Extras/a.mkv"}));

    // Paths that compare the same keep the engine's order.
    item.files = {file(0, "A/ep1.mkv"), file(1, "a/EP1.mkv"), file(2, "A/Ep1.mkv")};
    // The three paths differ in case alone, so the comparison finds no order among them and an
    // unstable sort could shuffle them.
    const auto playable = item.playableFiles();
    ASSERT_EQ(playable.size(), 3);
    EXPECT_EQ(playable[0].index, 0);
    EXPECT_EQ(playable[1].index, 1);
    EXPECT_EQ(playable[2].index, 2);
}

TEST(TransferItem, PrimaryPlayableFileAndWatchability)
{
    TransferItem item = transfer(TransferPhase::downloading, 0, 0);
    // A file that is not included is passed over while an included one exists: E1 sorts first, yet
    // E2 at index 1 is chosen.
    item.files = {file(0, "E1.mkv", 100, 0, false), file(1, "E2.mkv", 100, 0, true), file(2, "E3.mkv")};
    ASSERT_TRUE(item.primaryPlayableFile());
    EXPECT_EQ(item.primaryPlayableFile()->index, 1);

    // With nothing included the choice falls back to the first playable file in sorted order, not
    // to none: E1 at index 1 comes before E2 at index 0.
    item.files = {file(0, "E2.mkv", 100, 0, false), file(1, "E1.mkv", 100, 0, false)};
    EXPECT_EQ(item.primaryPlayableFile()->index, 1);
    EXPECT_TRUE(item.canWatchInGlowreel());

    // Known files overrule the guess from the title, so a lone text file is not watchable even
    // when isLikelyVideo is set. Only with the list empty, as below, does that flag decide.
    item.files = {file(0, "readme.txt")};
    item.parsedRelease.isLikelyVideo = true;
    EXPECT_FALSE(item.primaryPlayableFile());
    EXPECT_FALSE(item.canWatchInGlowreel());

    item.files.clear();
    EXPECT_TRUE(item.canWatchInGlowreel());
    item.parsedRelease.isLikelyVideo = false;
    EXPECT_FALSE(item.canWatchInGlowreel());
}

TEST(TransferItem, MagnetLinkEncodesTheName)
{
    TransferItem item = transfer(TransferPhase::seeding, 0, 0);
    item.rawName = QStringLiteral("[Group] Show 01 (1080p).mkv");
    EXPECT_EQ(item.magnetURI(),
        QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"
                       "&dn=%5BGroup%5D%20Show%2001%20(1080p).mkv"));

    // "&", "=" and "+" are escaped too: a magnet reader splits items at "&" and reads a bare "+" as a blank.
    item.rawName = QStringLiteral("A+B=C&D");
    EXPECT_TRUE(item.magnetURI().endsWith(QStringLiteral("&dn=A%2BB%3DC%26D")));

    // Names holding the reader's separators, non-ASCII text or a percent sign read back intact.
    for (const char* name : {"Tom & Jerry = Fun", "Amélie 100% 東京", "a?b/c:d@e"}) {
        item.rawName = QString::fromUtf8(name);
        // The round trip ties the writer to MagnetURI::parse: a change of escaping on one side has
        // to stay readable on the other.
        const auto parsed = MagnetURI::parse(item.magnetURI());
        ASSERT_TRUE(parsed) << name;
        EXPECT_EQ(parsed->displayName(), item.rawName) << item.magnetURI().toStdString();
    }
}

TEST(TransferItem, LocalFileURLStaysUnderTheOutputFolder)
{
    TransferItem item = transfer(TransferPhase::seeding, 0, 0);
    // The trailing slash must not produce a doubled one, and a file path that begins with a slash
    // is joined below this folder instead of starting again at the root.
    item.outputFolder = QStringLiteral("/data/out/");
    EXPECT_EQ(item.localFileURL(file(0, "Show/E 1.mkv")).toLocalFile(), QStringLiteral("/data/out/Show/E 1.mkv"));
    EXPECT_EQ(item.localFileURL(file(0, "/etc/passwd")).toLocalFile(), QStringLiteral("/data/out/etc/passwd"));
}

TEST(TransferItem, DesignatedInitialisersLeaveTheOtherFieldsAtTheirDefaults)
{
    ParsedReleaseTitle given;
    given.displayTitle = QStringLiteral("Given");
    // Designated initialisers work on aggregates only and must follow declaration order, so
    // declaring a constructor in TransferItem or reordering these fields stops this from
    // compiling.
    const TransferItem item{
        .engineID = 1,
        .rawName = QStringLiteral("x.mkv"),
        .parsedRelease = given,
        .phase = TransferPhase::paused,
        .etaText = QStringLiteral("1m"),
        .outputFolder = QStringLiteral("/o"),
    };
    EXPECT_EQ(item.parsedRelease, given);
    EXPECT_EQ(item.etaText, QStringLiteral("1m"));
    EXPECT_EQ(item.id(), QStringLiteral("engine-1"));
    EXPECT_EQ(item.totalBytes, 0);
    EXPECT_FALSE(item.errorMessage.has_value());
    EXPECT_TRUE(item.files.isEmpty());
}

TEST(TransferFileItem, DerivedMembers)
{
    // The extension is lower-cased and taken after the last dot of the last path component:
    // "archive.tar.gz" gives "gz", and "dir.mkv/file" gives none because its dot belongs to the
    // folder.
    struct Case {
        const char* path;
        const char* name;
        const char* ext;
        bool playable;
        bool subtitle;
    } cases[] = {
        {"Show/S01/E01.mkv", "E01.mkv", "mkv", true, false},
        {"Movie.MKV", "Movie.MKV", "mkv", true, false},
        {"notes.txt", "notes.txt", "txt", false, false},
        {"subs/en.SRT", "en.SRT", "srt", false, true},
        {"archive.tar.gz", "archive.tar.gz", "gz", false, false},
        {"README", "README", "", false, false},
        {"dir.mkv/file", "file", "", false, false},
        {"", "", "", false, false},
    };
    for (const auto& c : cases) {
        const auto f = file(0, c.path);
        EXPECT_EQ(f.fileName(), QString::fromUtf8(c.name)) << c.path;
        EXPECT_EQ(f.fileExtension(), QString::fromUtf8(c.ext)) << c.path;
        EXPECT_EQ(f.isPlayableVideoOrAudio(), c.playable) << c.path;
        EXPECT_EQ(f.isSubtitleFile(), c.subtitle) << c.path;
    }
    // These counts pin the two extension sets, so adding or removing an extension means changing
    // the number here as well.
    EXPECT_EQ(TransferFileItem::playableExtensions().size(), 16);
    EXPECT_EQ(TransferFileItem::subtitleExtensions().size(), 4);

    // A file of length zero reports no progress and is not finished, unlike a completed transfer
    // with a zero total, which reports 1.0.
    EXPECT_DOUBLE_EQ(file(0, "a", 0, 0).progress(), 0.0);
    EXPECT_FALSE(file(0, "a", 0, 0).isFinished());
    EXPECT_DOUBLE_EQ(file(0, "a", 200, 50).progress(), 0.25);
    EXPECT_DOUBLE_EQ(file(0, "a", 200, 500).progress(), 1.0);
    EXPECT_TRUE(file(0, "a", 200, 200).isFinished());
}

TEST(TransferEnumerations, TextsAndExactMatching)
{
    // The texts are not the enumerator names: "Connecting" belongs to initializing and "Error" to
    // failed. Matching is case-sensitive, so a differently cased text gives nullopt.
    EXPECT_EQ(TransferPhase::fromText(QStringLiteral("Connecting")), TransferPhase(TransferPhase::initializing));
    EXPECT_EQ(TransferPhase::fromText(QStringLiteral("connecting")), std::nullopt);
    EXPECT_EQ(TransferPhase::fromText(QStringLiteral("Error")), TransferPhase(TransferPhase::failed));
    // Surviving the trip to text and back also rules out two phases that share one text.
    for (const auto phase : TransferPhase::allCases())
        EXPECT_EQ(TransferPhase::fromText(phase.rawValue()), phase);
    EXPECT_TRUE(TransferPhase(TransferPhase::seeding).isActiveTransfer());
    EXPECT_FALSE(TransferPhase(TransferPhase::seeding).isActivelyDownloading());
    EXPECT_TRUE(TransferPhase(TransferPhase::initializing).isActivelyDownloading());
    EXPECT_FALSE(TransferPhase(TransferPhase::paused).isActiveTransfer());

    // Both texts and order are compared, so renaming, inserting or moving a case shows up here.
    QStringList filters;
    for (const auto f : TransferFilter::allCases())
        filters.append(f.id());
    EXPECT_EQ(filters, (QStringList{"All", "Downloading", "Seeding", "Completed", "Paused", "Stream-Ready"}));
    QStringList orders;
    for (const auto o : TransferSortOrder::allCases())
        orders.append(o.rawValue());
    EXPECT_EQ(orders, (QStringList{"Recent", "Name", "Progress", "Speed", "Size"}));
    EXPECT_EQ(TransferSortOrder::fromText(QStringLiteral("Speed")), TransferSortOrder(TransferSortOrder::speed));
    EXPECT_EQ(TransferSortOrder::fromText(QStringLiteral("speed")), std::nullopt);
    EXPECT_EQ(TransferFilter::fromText(QStringLiteral("Stream-Ready")), TransferFilter(TransferFilter::streamReady));
}

TEST(TransferFilter, WhatEachChipAdmits)
{
    TransferItem connecting = transfer(TransferPhase::initializing, 100, 0);
    TransferItem seeding = transfer(TransferPhase::seeding, 100, 100);
    TransferItem paused = transfer(TransferPhase::paused, 100, 10);
    // A text file leaves this item with nothing playable for the stream-ready check below.
    paused.files = {file(0, "notes.txt")};
    EXPECT_TRUE(TransferFilter(TransferFilter::downloading).admits(connecting));
    EXPECT_FALSE(TransferFilter(TransferFilter::downloading).admits(seeding));
    // A seeding transfer passes as completed and not as downloading, while one paused at 10 of 100
    // bytes is not completed.
    EXPECT_TRUE(TransferFilter(TransferFilter::completed).admits(seeding));
    EXPECT_FALSE(TransferFilter(TransferFilter::completed).admits(paused));
    EXPECT_TRUE(TransferFilter(TransferFilter::paused).admits(paused));
    EXPECT_FALSE(TransferFilter(TransferFilter::streamReady).admits(paused));
    EXPECT_TRUE(TransferFilter(TransferFilter::all).admits(paused));
}

TEST(PendingMagnetItem, EqualityOverAllFields)
{
    const PendingMagnetItem a{QUuid::createUuid(), QStringLiteral("Magnet 0123456789…"), QStringLiteral("magnet:?x"),
        QDateTime::fromSecsSinceEpoch(1000, Qt::UTC)};
    PendingMagnetItem b = a;
    EXPECT_EQ(a, b);
    // The copy shares the id, so a single second in startedAt is enough to make two items unequal.
    b.startedAt = b.startedAt.addSecs(1);
    EXPECT_NE(a, b);
}
