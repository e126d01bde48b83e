// The transfers screen's list model with 10,000 transfers: applying a snapshot in which 500 rows changed
// their progress (the diff and the change signals reaching an attached list view), and the cases around
// it (nothing changed, a new sort order, a filter chip that removes and brings back half the rows).

#include "screens/transfers/TransferListModel.h"

#include "fakes/TransferBuilder.h"

#include <QApplication>
#include <QListView>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace fernwake;
using fernwake::testing::TransferBuilder;

namespace {

constexpr int kTransfers = 10000;
constexpr int kChanged = 500;

// Builds the same list on every call. Ids run down from 10,000 to 1, and the hash is the row
// number as 40 hex digits, so row 255 ends in "00ff"; both are unique to a row.
QList<TransferItem> makeTransfers()
{
    QList<TransferItem> list;
    list.reserve(kTransfers);
    for (int i = 0; i < kTransfers; ++i) {
        const QString name = QStringLiteral("Show.Name.S01E%1.1080p.WEB-DL.x265-GRP").arg(i);
        ParsedReleaseTitle release;
        release.rawName = name;
        release.displayTitle = QStringLiteral("Show Name %1").arg(i);
        release.seasonEpisode = QStringLiteral("S01E%1").arg(i);
        release.resolution = QStringLiteral("1080p");
        // Cycles from 0 to 999,000,000, so row 1500 has 500,000,000 bytes done. That stays well
        // below the total of 1,500,000,000, even after the steps withChangedProgress adds.
        const qint64 done = qint64(1000000) * (i % 1000);
        list.append(TransferBuilder(name)
                        .id(kTransfers - i)
                        .hash(QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0')))
                        .release(release)
                        .phase(TransferPhase::downloading)
                        .bytes(1500000000, done)
                        .folder(QStringLiteral("/home/user/Downloads/Fernwake"))
                        .eta(QStringLiteral("12m"))
                        .files({TransferFileItem{0, name + QStringLiteral(".mkv"), 1500000000, done, true}}));
    }
    return list;
}

// Takes the list by value, so the caller's snapshot keeps its old progress. The fixed seed picks
// the same rows on every run; a row drawn twice advances by 32,768 bytes.
QList<TransferItem> withChangedProgress(QList<TransferItem> list, int seed)
{
    QRandomGenerator random(seed);
    for (int n = 0; n < kChanged; ++n) {
        TransferItem& item = list[random.bounded(kTransfers)];
        // The transfer and its single file advance together, because makeTransfers gave both the
        // same progress.
        item.downloadedBytes += 16384;
        item.files[0].downloadedBytes += 16384;
    }
    return list;
}

// A shown view is attached so that the model's signals reach a real receiver. The model is
// declared first and so outlives the view that points to it.
struct Fixture {
    TransferListModel model;
    QListView view;
    Fixture()
    {
        view.setModel(&model);
        view.setUniformItemSizes(false);
        view.resize(1240, 790);
        view.show();
    }
};

void ApplySnapshot500Changed(benchmark::State& state)
{
    Fixture fixture;
    const QList<TransferItem> a = makeTransfers();
    const QList<TransferItem> b = withChangedProgress(a, 7);
    // The first fill and the events it posts are dealt with before timing starts.
    fixture.model.setRows({}, a);
    QCoreApplication::processEvents();
    bool flip = false;
    for (auto _ : state) {
        // a is already in, so the first pass applies b and each later pass swaps back: no pass
        // repeats the rows before it. Events are not processed in the loop, so work the view posts
        // for later is not timed.
        fixture.model.setRows({}, flip ? a : b);
        flip = !flip;
    }
    state.counters["rows"] = fixture.model.rowCount();
}
BENCHMARK(ApplySnapshot500Changed)->Unit(benchmark::kMillisecond);

void ApplySnapshotUnchanged(benchmark::State& state)
{
    Fixture fixture;
    const QList<TransferItem> a = makeTransfers();
    fixture.model.setRows({}, a);
    QCoreApplication::processEvents();
    // Hands over the rows the model already shows, so this is the cost of a snapshot that brings
    // nothing new.
    for (auto _ : state)
        fixture.model.setRows({}, a);
}
BENCHMARK(ApplySnapshotUnchanged)->Unit(benchmark::kMillisecond);

void ApplyReversedOrder(benchmark::State& state)
{
    Fixture fixture;
    const QList<TransferItem> a = makeTransfers();
    QList<TransferItem> reversed = a;
    // With an even number of rows there is no middle one to stay put, so every row changes its
    // position.
    std::reverse(reversed.begin(), reversed.end());
    fixture.model.setRows({}, a);
    bool flip = false;
    for (auto _ : state) {
        fixture.model.setRows({}, flip ? a : reversed);
        flip = !flip;
    }
}
BENCHMARK(ApplyReversedOrder)->Unit(benchmark::kMillisecond);

void ApplyFilterHalfAndBack(benchmark::State& state)
{
    Fixture fixture;
    const QList<TransferItem> a = makeTransfers();
    QList<TransferItem> half;
    // Keeps the even positions, so the 5,000 removed rows are single gaps spread over the list and
    // not one block.
    for (int i = 0; i < a.size(); i += 2)
        half.append(a[i]);
    fixture.model.setRows({}, a);
    bool flip = false;
    for (auto _ : state) {
        // Passes alternate between removing half the rows and bringing them back, so the reported
        // time is the mean of the two.
        fixture.model.setRows({}, flip ? a : half);
        flip = !flip;
    }
}
BENCHMARK(ApplyFilterHalfAndBack)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform when QApplication is constructed, so this has to come first. A value
    // already set is kept; otherwise the benchmark runs without a display.
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
