// The transfers list painted with the kit: a full repaint of the rows visible in a 1240×790 window at
// device pixel ratio 2, and a scroll through all 10,000 rows frame by frame (the slowest frame and the
// 99th percentile), both once the kit's caches are warm.

#include "model/ReleaseMetadataParser.h"
#include "screens/transfers/TransferListModel.h"
#include "screens/transfers/TransferListView.h"

#include "kit/KitFonts.h"

#include "fakes/TransferBuilder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace fernwake;
using fernwake::testing::TransferBuilder;

namespace {

constexpr int kTransfers = 10000;

QList<TransferItem> makeTransfers()
{
    static const char* names[] = {"Orbital.Drift.S02E05.1080p.WEB-DL.DDP5.1.H.264-NTb",
        "The.Quiet.Harbour.2021.2160p.BluRay.x265.10bit.HDR-GRP", "debian-12.5.0-amd64-DVD-1.iso",
        "[SubsPlease] Starlight Courier - 07 (1080p) [A1B2C3D4].mkv", "Field.Recordings.Vol.3.FLAC"};
    QList<TransferItem> list;
    for (int i = 0; i < kTransfers; ++i) {
        const QString name = QString::fromLatin1(names[i % 5]) + QStringLiteral(".") + QString::number(i);
        const TransferPhase phase = TransferPhase::allCases().at(i % 6);
        const qint64 total = 1500000000LL + i;
        TransferBuilder item(name);
        item.id(kTransfers - i)
            .hash(QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0')))
            .parsed()
            .phase(phase)
            .bytes(total, total / 100 * (i % 101))
            .uploaded(total / 7)
            .speeds(2400000, 180000)
            .peers(12, 4, 20)
            .eta(QStringLiteral("12m 4s"))
            .folder(QStringLiteral("/home/user/Downloads/Fernwake"))
            .files({TransferFileItem{0, name + QStringLiteral(".mkv"), total, total / 2, true}});
        if (phase == TransferPhase::failed)
            item.error(QStringLiteral("Disk full"));
        list.append(item);
    }
    return list;
}

struct Fixture {
    TransferListModel model;
    TransferListView view{&model};
    QImage frame;

    Fixture()
    {
        model.setRows({}, makeTransfers());
        view.resize(1240, 790);
        view.show();
        QCoreApplication::processEvents();
        view.doItemsLayout();
        frame = QImage(view.viewport()->size() * 2, QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(2);
    }
};

// The window's own repaint path: the viewport paints every visible row into the backing store (ratio 2
// comes from QT_SCALE_FACTOR, set by main). QWidget::render into an image is not used for this: it
// detours through a temporary pixmap that Qt converts on its thread pool, which the window never does.
void RepaintVisibleRowsRatio2(benchmark::State& state)
{
    Fixture fixture;
    fixture.view.verticalScrollBar()->setValue(fixture.view.verticalScrollBar()->maximum() / 2);
    QCoreApplication::processEvents();
    struct PaintedArea : QObject {
        qint64 pixels = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                    pixels += qint64(rect.width()) * rect.height();
            }
            return false;
        }
    } painted;
    fixture.view.viewport()->installEventFilter(&painted);
    fixture.view.viewport()->repaint(); // warm the kit's caches
    painted.pixels = 0;
    qint64 frames = 0;
    for (auto _ : state) {
        fixture.view.viewport()->repaint();
        ++frames;
    }
    state.counters["ratio"] = fixture.view.viewport()->devicePixelRatioF();
    state.counters["painted_share"] = static_cast<double>(painted.pixels)
        / (static_cast<double>(frames) * fixture.view.viewport()->width() * fixture.view.viewport()->height());
}
BENCHMARK(RepaintVisibleRowsRatio2)->Unit(benchmark::kMillisecond);

// The delegate alone on the visible rows, straight into the frame (no widget machinery).
void DelegateRowsOnly(benchmark::State& state)
{
    Fixture fixture;
    fixture.view.verticalScrollBar()->setValue(fixture.view.verticalScrollBar()->maximum() / 2);
    fixture.view.viewport()->repaint(); // warm the kit's caches
    const QRect viewport = fixture.view.viewport()->rect();
    const int first = fixture.view.indexAt(viewport.topLeft()).row();
    const int last = fixture.view.indexAt(viewport.bottomLeft()).row();
    for (auto _ : state) {
        QPainter painter(&fixture.frame);
        QStyleOptionViewItem option;
        for (int row = first; row <= last; ++row) {
            option.rect = fixture.view.visualRect(fixture.model.index(row));
            fixture.view.rowDelegate()->paint(&painter, option, fixture.model.index(row));
        }
    }
}
BENCHMARK(DelegateRowsOnly)->Unit(benchmark::kMillisecond);

// Scrolling as the window does it: each frame moves the list by 48 logical pixels (a wheel step) and
// lets the window repaint what the scroll exposed, top to bottom through every row, at ratio 2.
void ScrollThroughAllRows(benchmark::State& state)
{
    TransferListModel model;
    model.setRows({}, makeTransfers());
    TransferListView view(&model);
    view.resize(1240, 790);
    view.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = view.verticalScrollBar();
    // How much of the viewport each frame repaints: a scroll should move what is drawn and paint only
    // the strip it exposes.
    struct PaintedArea : QObject {
        qint64 rows = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                    rows += rect.height();
            }
            return false;
        }
    } painted;
    view.viewport()->installEventFilter(&painted);
    const int limit = static_cast<int>(state.range(0));
    std::vector<double> frames;
    for (auto _ : state) {
        frames.clear();
        bar->setValue(0);
        QCoreApplication::processEvents();
        painted.rows = 0;
        for (int value = 48; value <= bar->maximum() && (limit == 0 || static_cast<int>(frames.size()) < limit);
             value += 48) {
            QElapsedTimer timer;
            timer.start();
            bar->setValue(value);
            QCoreApplication::processEvents();
            frames.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }
    }
    std::sort(frames.begin(), frames.end());
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["max_frame_ms"] = frames.back();
    state.counters["p99_frame_ms"] = frames[frames.size() * 99 / 100];
    state.counters["median_frame_ms"] = frames[frames.size() / 2];
    state.counters["ratio"] = view.devicePixelRatioF();
    state.counters["painted_px_per_frame"] = static_cast<double>(painted.rows) / static_cast<double>(frames.size());
}
// 0: every row of the list; 300: a short run for quick checks.
BENCHMARK(ScrollThroughAllRows)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(300)->Arg(0);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window at ratio 2 (a high-density screen), the harder case; QT_SCALE_FACTOR=1 measures ratio 1.
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    KitFonts::loadBundledFonts(QStringLiteral(FERNWAKE_APP_FONTS_DIR));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
