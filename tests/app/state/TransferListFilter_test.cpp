// The transfer list as the screen shows it: filter chips, search and the five sort orders, as a table.

#include "state/TransferListFilter.h"

#include "fakes/TransferBuilder.h"

#include <gtest/gtest.h>

using namespace fernwake;
using fernwake::testing::TransferBuilder;

namespace {

// The item gets a single readme.txt that holds all its bytes, so file and transfer agree on size
// and progress, yet even a finished item has nothing to stream. Item 1, at 100 of 100, therefore
// stays out of the stream-ready row.
TransferItem transfer(qint64 engineID, const QString& rawName, TransferPhase phase, qint64 total, qint64 done,
    qint64 down = 0, qint64 up = 0, const QString& infoHash = {})
{
    // Raw name and display title start out equal, so a name search or sort gives the same result
    // whichever of the two it reads, except for the video, whose title is replaced below.
    ParsedReleaseTitle release;
    release.rawName = rawName;
    release.displayTitle = rawName;
    return TransferBuilder(rawName)
        .id(engineID)
        .hash(infoHash)
        .release(release)
        .files({{0, QStringLiteral("readme.txt"), total, done, true}})
        .phase(phase)
        .bytes(total, done)
        .speeds(down, up);
}

// Comparing ids in list order checks membership and sorting at once.
QList<qint64> ids(const QList<TransferItem>& list)
{
    QList<qint64> out;
    for (const auto& t : list)
        out << t.engineID;
    return out;
}

} // namespace

TEST(TransferListFilter, FiltersSearchAndSortOrders)
{
    // Only item 3 carries this hash. The query F722F2 matches its digits 9 to 14, so the search
    // has to look inside the hash, not just at its start, and ignore case.
    const QString hash = QStringLiteral("c9e15763f722f23e98a29decdfae341b98d53056");
    TransferItem video = transfer(4, "Show.S01E02.1080p.WEB-DL.x265-GRP", TransferPhase::downloading, 100, 40, 50, 5);
    // Swapping the readme for an .mkv with the same 40 of 100 bytes makes this the one
    // stream-ready item, although it is still downloading.
    video.files = {{0, "Show.S01E02.mkv", 100, 40, true}};
    video.parsedRelease.displayTitle = "Show";
    video.parsedRelease.releaseGroup = "GRP";
    // Ids rise with position, so newest-first really has to reorder the list, while ties show up
    // as rising ids.
    const QList<TransferItem> list{
        transfer(1, "Alpha 10", TransferPhase::paused, 100, 100),
        transfer(2, "Alpha 2", TransferPhase::seeding, 0, 0, 0, 70),
        transfer(3, "Beta Movie", TransferPhase::initializing, 0, 0, 0, 0, hash),
        video,
        transfer(5, "Gamma", TransferPhase::failed, 100, 10),
        transfer(6, "Delta", TransferPhase::completed, 100, 100),
        transfer(7, "Epsilon", TransferPhase::paused, 100, 30),
        transfer(8, "Ünïcode Shöw", TransferPhase::paused, 100, 30),
    };

    struct Case {
        const char* name;
        TransferFilter filter;
        QString query;
        TransferSortOrder order;
        QList<qint64> expected;
    };
    // Progress order traced: 1, 2 and 6 count as full, then 4 at 0.4, 7 and 8 at 0.3, 5 at 0.1 and
    // 3 at zero. Speed order: 2 moves 70, 4 moves 50 + 5 = 55, and the idle rest keep their
    // places.
    const QList<Case> cases{
        {"all, newest engine id first", TransferFilter::all, "", TransferSortOrder::recent, {8, 7, 6, 5, 4, 3, 2, 1}},
        {"letters beyond ASCII are lower-cased too", TransferFilter::all, "ÜNÏCODE", TransferSortOrder::recent, {8}},
        {"downloading includes connecting", TransferFilter::downloading, "", TransferSortOrder::recent, {4, 3}},
        {"seeding", TransferFilter::seeding, "", TransferSortOrder::recent, {2}},
        {"completed: full, seeding or completed", TransferFilter::completed, "", TransferSortOrder::recent, {6, 2, 1}},
        {"paused, done or not", TransferFilter::paused, "", TransferSortOrder::recent, {8, 7, 1}},
        {"stream-ready", TransferFilter::streamReady, "", TransferSortOrder::recent, {4}},
        {"query in upper case with blanks finds the release group", TransferFilter::all, "  GRP ",
            TransferSortOrder::recent, {4}},
        {"a few upper-case hash digits", TransferFilter::all, "F722F2", TransferSortOrder::recent, {3}},
        {"a blank must occur as typed", TransferFilter::all, "beta movie", TransferSortOrder::recent, {3}},
        {"words in another order do not match", TransferFilter::all, "movie beta", TransferSortOrder::recent, {}},
        {"names: digits by value, case folded", TransferFilter::all, "alpha", TransferSortOrder::name, {2, 1}},
        {"progress: seeding without size counts as done, ties keep order", TransferFilter::all, "",
            TransferSortOrder::progress, {1, 2, 6, 4, 7, 8, 5, 3}},
        {"speed: down plus up", TransferFilter::all, "", TransferSortOrder::speed, {2, 4, 1, 3, 5, 6, 7, 8}},
        {"size: equal sizes keep snapshot order", TransferFilter::all, "", TransferSortOrder::size,
            {1, 4, 5, 6, 7, 8, 2, 3}},
    };
    for (const Case& c : cases) {
        // A failed expectation does not stop the loop, so the row name is what identifies the
        // failing case.
        EXPECT_EQ(ids(TransferListFilter::apply(list, c.filter, c.query, c.order)), c.expected) << c.name;
    }
}
