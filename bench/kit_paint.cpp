// Painting cost of the interface kit: a transfer row's worth of components (card, two pills, progress
// track, three icon buttons) across a 1240 pt wide row, and the speed sparkline with 120 samples, at
// device pixel ratios 1 and 2 with warm caches. Targets: a row under 0.5 ms at ratio 2 (12 rows under
// 6 ms), the sparkline under 0.2 ms.
#include "kit/KitFonts.h"
#include "kit/KitIcons.h"
#include "kit/MetallicCard.h"
#include "kit/MetallicCircleIconButton.h"
#include "kit/MetallicGlassGlarePill.h"
#include "kit/MetallicProgressTrack.h"
#include "kit/MetallicTagPill.h"
#include "kit/SpeedSparklineView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>

using namespace fernwake;

namespace {

// Logical units, not pixels. The images are made larger by the device pixel ratio and the painter
// scales to it, so the drawing code uses the same numbers at ratio 1 and 2.
constexpr qreal rowWidth = 1240;
constexpr qreal rowHeight = 88;

// Draws the parts at fixed places in the row's own coordinates, with its top left corner at 0, 0.
// A caller that wants it elsewhere moves the painter first.
void paintRow(QPainter& painter, bool highlighted)
{
    MetallicCardLook::paint(painter, QRectF(0, 0, rowWidth, rowHeight), 16, highlighted);
    const QString status = QStringLiteral("Downloading");
    // The size is worked out from the same text and symbol that are painted next; the two calls
    // have to agree or the pill would not fit its content. The tag starts at 30 plus this width,
    // 12 units after the pill's right edge.
    const QSizeF pill = MetallicGlassGlarePill::sizeFor(status, QStringLiteral("arrow.down"), false);
    MetallicGlassGlarePill::paint(
        painter, QRectF(QPointF(18, 14), pill), status, QStringLiteral("arrow.down"), false, true, false);
    const QString tag = QStringLiteral("1080p");
    MetallicTagPill::paint(painter, QRectF(QPointF(30 + pill.width(), 16), MetallicTagPill::sizeFor(tag)), tag, false);
    // The track runs from 18 to 1098, which leaves 16 units before the first button. The buttons
    // start at 1114, 1152 and 1190, 8 units apart, and the last ends at 1220. Their top at 29
    // centres 30 units in the row's 88.
    MetallicProgressTrack::paint(painter, QRectF(18, 62, rowWidth - 160, 6), 0.42, false, false);
    const QString symbols[] = {QStringLiteral("pause.fill"), QStringLiteral("folder"), QStringLiteral("trash")};
    for (int i = 0; i < 3; ++i)
        MetallicCircleIconButton::paint(painter, QRectF(rowWidth - 126 + i * 38, 29, 30, 30), symbols[i], false, {});
}

// The benchmark's argument is the device pixel ratio. The image is made once and painted over in
// each pass without clearing, so only the painting is timed, along with opening and ending the
// painter.
void rowBenchmark(benchmark::State& state, bool highlighted)
{
    const qreal ratio = qreal(state.range(0));
    // Sixteen units more than the row's height leave room for drawing that reaches below the card.
    // At ratio 2 the image is 2480 by 208 pixels.
    QImage image(int(rowWidth * ratio), int((rowHeight + 16) * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage has undefined content, and translucent parts blend with what lies beneath, so
    // it is filled first.
    image.fill(Qt::black);
    {
        // The inner scope ends this painter before the loop opens another: an image can have only
        // one active painter at a time.
        QPainter warm(&image);
        paintRow(warm, highlighted); // fills the icon and shadow caches
    }
    for (auto _ : state) {
        QPainter painter(&image);
        paintRow(painter, highlighted);
        // Ended explicitly, so that the drawing is complete before the pixels are handed over as
        // used. constBits() reads them without detaching the image.
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_TransferRowKit(benchmark::State& state)
{
    rowBenchmark(state, false);
}
BENCHMARK(BM_TransferRowKit)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_TransferRowKitHighlighted(benchmark::State& state)
{
    rowBenchmark(state, true);
}
BENCHMARK(BM_TransferRowKitHighlighted)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The row's parts one by one, to see where its time goes.
void partBenchmark(benchmark::State& state, const std::function<void(QPainter&)>& paint)
{
    // Fixed at 2, so the parts compare with the row benchmark's run at ratio 2. The image has the
    // same size and format for the same reason.
    const qreal ratio = 2;
    QImage image(int(rowWidth * ratio), int((rowHeight + 16) * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    {
        QPainter warm(&image);
        paint(warm);
    }
    for (auto _ : state) {
        QPainter painter(&image);
        paint(painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_PartCard(benchmark::State& state)
{
    // The geometry in this and the other part benchmarks repeats that of paintRow(). A change
    // there has to be made here too, or the parts no longer explain the row's time.
    partBenchmark(state, [](QPainter& p) { MetallicCardLook::paint(p, QRectF(0, 0, rowWidth, rowHeight), 16, false); });
}
BENCHMARK(BM_PartCard)->Unit(benchmark::kMicrosecond);

void BM_PartPills(benchmark::State& state)
{
    partBenchmark(state, [](QPainter& p) {
        const QString status = QStringLiteral("Downloading");
        const QSizeF pill = MetallicGlassGlarePill::sizeFor(status, QStringLiteral("arrow.down"), false);
        MetallicGlassGlarePill::paint(
            p, QRectF(QPointF(18, 14), pill), status, QStringLiteral("arrow.down"), false, true, false);
        const QString tag = QStringLiteral("1080p");
        MetallicTagPill::paint(p, QRectF(QPointF(30 + pill.width(), 16), MetallicTagPill::sizeFor(tag)), tag, false);
    });
}
BENCHMARK(BM_PartPills)->Unit(benchmark::kMicrosecond);

void BM_PartTrack(benchmark::State& state)
{
    partBenchmark(state,
        [](QPainter& p) { MetallicProgressTrack::paint(p, QRectF(18, 62, rowWidth - 160, 6), 0.42, false, false); });
}
BENCHMARK(BM_PartTrack)->Unit(benchmark::kMicrosecond);

void BM_PartIconButtons(benchmark::State& state)
{
    partBenchmark(state, [](QPainter& p) {
        const QString symbols[] = {QStringLiteral("pause.fill"), QStringLiteral("folder"), QStringLiteral("trash")};
        for (int i = 0; i < 3; ++i)
            MetallicCircleIconButton::paint(p, QRectF(rowWidth - 126 + i * 38, 29, 30, 30), symbols[i], false, {});
    });
}
BENCHMARK(BM_PartIconButtons)->Unit(benchmark::kMicrosecond);

// Twelve rows into one screen-sized image, as a repaint of the transfer list.
void BM_TwelveRows(benchmark::State& state)
{
    const qreal ratio = qreal(state.range(0));
    // Each row takes its height plus a gap of 10, so twelve rows need 1,176 units, or 2,352 pixels
    // at ratio 2.
    QImage image(int(rowWidth * ratio), int(12 * (rowHeight + 10) * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    for (auto _ : state) {
        QPainter painter(&image);
        for (int row = 0; row < 12; ++row) {
            // Each offset counts from the image's top, so the previous translation has to be
            // undone first. Without save and restore they would add up, and the third row would
            // land at 98 + 196 = 294 instead of 196.
            painter.save();
            painter.translate(0, row * (rowHeight + 10));
            paintRow(painter, false);
            painter.restore();
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_TwelveRows)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_Sparkline120(benchmark::State& state)
{
    const qreal ratio = qreal(state.range(0));
    QList<SpeedSample> samples;
    // Smooth made-up curves, the same in every run: the first value swings between 300,000 and
    // 1,500,000, the second between 130,000 and 370,000.
    for (int i = 0; i < 120; ++i)
        samples.append({qint64(900000 + 600000 * std::sin(i / 7.0)), qint64(250000 + 120000 * std::cos(i / 5.0))});
    const QSizeF size(280, 44);
    QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    // The samples and the size never change here, so this is the cost of repainting the same
    // curve.
    for (auto _ : state) {
        QPainter painter(&image);
        SpeedSparklineView::paint(painter, QRectF(QPointF(0, 0), size), samples);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_Sparkline120)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A paint after a poll brought a new sample: the drawing is made afresh, not copied.
void BM_Sparkline120NewSample(benchmark::State& state)
{
    const qreal ratio = qreal(state.range(0));
    QList<SpeedSample> samples;
    for (int i = 0; i < 120; ++i)
        samples.append({qint64(900000 + 600000 * std::sin(i / 7.0)), qint64(250000 + 120000 * std::cos(i / 5.0))});
    const QSizeF size(280, 44);
    QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    qint64 tick = 0;
    for (auto _ : state) {
        // One sample leaves and one enters, so the count stays at 120 while the content changes
        // before every paint. The first new value is 900,000 + 600,000 × sin(1/7), about 985,400.
        // The list update is inside the timing.
        samples.removeFirst();
        samples.append({qint64(900000 + 600000 * std::sin(double(++tick) / 7.0)), 250000});
        QPainter painter(&image);
        SpeedSparklineView::paint(painter, QRectF(QPointF(0, 0), size), samples);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_Sparkline120NewSample)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The cold path of a symbol: SVG parse, tint and render, as the first paint of a new size or colour.
void BM_SymbolCold(benchmark::State& state)
{
    for (auto _ : state) {
        // Cleared in every pass, because otherwise only the first would be cold. The cost of
        // clearing is therefore part of the result.
        KitIcons::clearCache();
        benchmark::DoNotOptimize(
            KitIcons::symbolPixmap(QStringLiteral("folder"), 12, FontWeight::Semibold, Qt::white, 2).cacheKey());
    }
}
BENCHMARK(BM_SymbolCold)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to happen before QApplication is constructed, since that is when Qt picks its platform
    // plugin. A value already set by the caller is kept; an unset or empty one becomes offscreen,
    // which needs no display.
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Loaded after the application object, which Qt's font handling needs, and before any
    // benchmark measures or paints text.
    KitFonts::loadBundledFonts(QStringLiteral(FERNWAKE_APP_FONTS_DIR));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
