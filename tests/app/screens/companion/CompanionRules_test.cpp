/*
 * Checks the companion screen's rules as plain functions from values to texts and lists, with no
 * widget, controller or engine involved. The header rules take the located player's address, or
 * none, and the list and row rules take transfers put together by the two helpers below. Texts are
 * compared word for word, so rewording one in the rules means changing it here as well.
 */
#include "screens/companion/CompanionRules.h"

#include "fakes/TransferBuilder.h"
#include "model/ReleaseMetadataParser.h"

#include <gtest/gtest.h>

using namespace fernwake;
using fernwake::testing::TransferBuilder;

namespace {

// The two numbers in the middle are the same for each file; cases differ in index, path and
// inclusion. Row percentages follow the byte counts given to transfer(), not these.
TransferFileItem file(qint64 index, const QString& path, bool included = true)
{
    return {index, path, 1000, 0, included};
}

// Defaults describe an unfinished download with no known total, so a case spells out only what it
// is about.
TransferItem transfer(qint64 id, const QString& name, QList<TransferFileItem> files, qint64 total = 0,
    qint64 downloaded = 0, TransferPhase phase = TransferPhase::downloading)
{
    // Repeating the id and cutting at 40 gives a hash of the right length for an id of one or more
    // digits: 3 becomes forty threes. Ids such as 1 and 11 would share a hash, so ids within one
    // list should not be repeats of the same digit.
    return TransferBuilder(name)
        .id(id)
        .hash(QString::number(id).repeated(40).left(40))
        .parsed()
        .phase(phase)
        .bytes(total, downloaded)
        .folder(QStringLiteral("/d"))
        .files(std::move(files));
}

} // namespace

TEST(CompanionRules, HeaderOffersOpenOrGetFreeFromTheLocatedPlayer)
{
    // An empty optional stands for a player that was not found. The host in the help text is taken
    // from this address, without scheme or path.
    const QUrl download(QStringLiteral("https://glowreel.app/download"));
    const CompanionHeaderAction missing = companionHeaderAction(std::nullopt, download);
    EXPECT_EQ(missing.kind, CompanionHeaderAction::Kind::getFree);
    EXPECT_EQ(missing.label, QStringLiteral("Get Free"));
    EXPECT_EQ(missing.symbol, QStringLiteral("arrow.down.circle.fill"));
    EXPECT_EQ(missing.helpText, QStringLiteral("Download Glowreel free from glowreel.app"));
    EXPECT_EQ(companionHeaderStatus(std::nullopt), QStringLiteral("Free"));
    EXPECT_FALSE(companionHeaderStatusIsLive(std::nullopt));

    const std::optional<QUrl> installed =
        QUrl::fromLocalFile(QStringLiteral("/usr/share/applications/com.glowreel.macos.desktop"));
    // Once a player is located, kind, label, symbol and help text change together, and the
    // download address passed in no longer shows in the help text.
    const CompanionHeaderAction found = companionHeaderAction(installed, download);
    EXPECT_EQ(found.kind, CompanionHeaderAction::Kind::openPlayer);
    EXPECT_EQ(found.label, QStringLiteral("Open"));
    EXPECT_EQ(found.symbol, QStringLiteral("play.fill"));
    EXPECT_EQ(found.helpText, QStringLiteral("Launch Glowreel"));
    EXPECT_EQ(companionHeaderStatus(installed), QStringLiteral("Linked"));
    EXPECT_TRUE(companionHeaderStatusIsLive(installed));

    // The help text names whatever host the download page is set to.
    EXPECT_EQ(companionHeaderAction(std::nullopt, QUrl(QStringLiteral("https://dl.example.org/get"))).helpText,
        QStringLiteral("Download Glowreel free from dl.example.org"));
}

TEST(CompanionRules, StreamableTransfersKeepTheControllersOrder)
{
    // The ids run 3, 1, 7, 2, 5 so that order can be told from sorting: the expected result is 1,
    // 7, 2, where sorting by id would give 1, 2, 7. The disk image and the plain name without
    // files drop out, while the album stays for its audio track despite the picture beside it.
    const QList<TransferItem> transfers{
        transfer(3, QStringLiteral("Ubuntu 24.04 Desktop ISO"), {file(0, QStringLiteral("ubuntu.iso"))}),
        transfer(1, QStringLiteral("Show S01E01 1080p"), {file(0, QStringLiteral("Show.S01E01.mkv"))}),
        // No files listed yet, but the name looks like a video.
        transfer(7, QStringLiteral("Big.Buck.Bunny.2008.1080p.BluRay.x264"), {}),
        transfer(
            2, QStringLiteral("Album"), {file(0, QStringLiteral("01.flac")), file(1, QStringLiteral("cover.jpg"))}),
        transfer(5, QStringLiteral("notes"), {}),
    };
    const QList<TransferItem> playable = streamableTransfers(transfers);
    // Ends the test before the indexing below if the filter kept too few.
    ASSERT_EQ(playable.size(), 3);
    EXPECT_EQ(playable[0].engineID, 1);
    EXPECT_EQ(playable[1].engineID, 7);
    EXPECT_EQ(playable[2].engineID, 2);
    EXPECT_EQ(playableTransfersHeading(playable.size()), QStringLiteral("PLAYABLE TRANSFERS (3)"));
    EXPECT_EQ(playableTransfersHeading(0), QStringLiteral("PLAYABLE TRANSFERS (0)"));
    EXPECT_TRUE(streamableTransfers({}).isEmpty());
}

TEST(CompanionRules, RowDetailCutsThePercentAndCountsEveryPlayableFile)
{
    struct Case {
        TransferItem item;
        QString detail;
    };
    // The percentage is downloaded over total, cut down and limited to 100: 999 of 1000 is 99.9
    // and reads 99, 1000 of 4000 reads 25, and 5000 of 1000 would be 500 but reads 100. With a
    // total of 0 there is no ratio to take, so the phase decides between 0 and 100. The episode
    // count comes from the file list alone and is 0 when no files are listed, even if the name
    // looks like a video.
    const QList<Case> cases{
        // 99.9% reads 99.
        {transfer(1, QStringLiteral("a"), {file(0, QStringLiteral("a.mkv"))}, 1000, 999),
            QStringLiteral("99% · 1 episode(s)")},
        {transfer(1, QStringLiteral("a"), {file(0, QStringLiteral("a.mkv"))}, 1000, 1000),
            QStringLiteral("100% · 1 episode(s)")},
        // Excluded files count too; other files do not.
        {transfer(1, QStringLiteral("a"),
             {file(0, QStringLiteral("e1.mkv")), file(1, QStringLiteral("e2.mp4"), false),
                 file(2, QStringLiteral("e3.m4a")), file(3, QStringLiteral("e3.srt"))},
             4000, 1000),
            QStringLiteral("25% · 3 episode(s)")},
        {transfer(1, QStringLiteral("Movie.2020.1080p.WEB.x264"), {}), QStringLiteral("0% · 0 episode(s)")},
        // No total known: a seeding transfer counts as whole.
        {transfer(1, QStringLiteral("Movie.2020.1080p.WEB.x264"), {}, 0, 0, TransferPhase::seeding),
            QStringLiteral("100% · 0 episode(s)")},
        // More downloaded than announced never reads above 100.
        {transfer(1, QStringLiteral("a"), {file(0, QStringLiteral("a.mkv"))}, 1000, 5000),
            QStringLiteral("100% · 1 episode(s)")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(companionRowDetail(c.item), c.detail);
}

TEST(CompanionRules, ThreeFixedFeatureCards)
{
    const QList<CompanionFeature>& features = companionFeatures();
    // Cards are compared by position, so their order is fixed along with their number, and the
    // count is checked before indexing.
    ASSERT_EQ(features.size(), 3);
    EXPECT_EQ(features[0].icon, QStringLiteral("bolt.horizontal.fill"));
    EXPECT_EQ(features[0].title, QStringLiteral("Watch at 3%"));
    EXPECT_EQ(features[0].detail, QStringLiteral("Play MKV & MP4 while downloading."));
    EXPECT_EQ(features[1].icon, QStringLiteral("captions.bubble.fill"));
    EXPECT_EQ(features[1].title, QStringLiteral("Home-Language Audio"));
    EXPECT_EQ(features[1].detail, QStringLiteral("Auto-selects your language & subtitles."));
    EXPECT_EQ(features[2].icon, QStringLiteral("forward.end.fill"));
    EXPECT_EQ(features[2].title, QStringLiteral("+85s OP Skip"));
    EXPECT_EQ(features[2].detail, QStringLiteral("17 MB 4K HDR player."));
}
