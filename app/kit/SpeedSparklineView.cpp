#include "kit/SpeedSparklineView.h"

#include "kit/KitPainting.h"
#include "kit/MetallicTheme.h"

#include <QHash>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPolygonF>
#include <QtMath>

#include <cmath>

namespace fernwake {

SpeedSparklineView::SpeedSparklineView(QList<SpeedSample> samples, qreal height, QWidget* parent)
    : QWidget(parent)
    , m_samples(std::move(samples))
    , m_height(height)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(qCeil(m_height));
    setAccessibleName(QStringLiteral("Speed history"));
}

void SpeedSparklineView::setSamples(QList<SpeedSample> samples)
{
    if (samples == m_samples)
        return;
    m_samples = std::move(samples);
    update();
}

void SpeedSparklineView::setSparklineHeight(qreal height)
{
    m_height = height;
    setFixedHeight(qCeil(m_height));
    update();
}

QSize SpeedSparklineView::sizeHint() const
{
    return {160, qCeil(m_height)};
}

QSize SpeedSparklineView::minimumSizeHint() const
{
    return {0, qCeil(m_height)};
}

double SpeedSparklineView::scaleFor(const QList<SpeedSample>& samples)
{
    qint64 peak = 0;
    for (const SpeedSample& sample : samples)
        peak = std::max(peak, std::max(sample.downloadBps, sample.uploadBps));
    return std::max(double(peak), minimumScale);
}

QPointF SpeedSparklineView::pointFor(double value, qsizetype index, qsizetype count, QSizeF size, double scale)
{
    const double step = count > 1 ? size.width() / double(count - 1) : 0;
    const double h = size.height();
    return {double(index) * step, h - (h - 4) * (value / scale) - 2};
}

void SpeedSparklineView::paint(QPainter& painter, const QRectF& rect, const QList<SpeedSample>& samples)
{
    if (samples.size() < 2)
        return;
    // Repaints without new samples (hover, scrolling, a neighbour's change) copy the last drawing.
    const size_t hash = qHashBits(samples.constData(), size_t(samples.size()) * sizeof(SpeedSample));
    paintCached(painter, rect, QStringLiteral("sparkline|%1|%2").arg(samples.size()).arg(hash),
        [&](QPainter& p, const QRectF& r) { paintDirect(p, r, samples); });
}

namespace {

// One line, stroked opaque segment by segment into a layer and laid down at its opacity: Qt draws
// single antialiased segments on a fast path but a long polyline through its general stroker, many
// times slower.
void strokeLine(QPainter& painter, const QRectF& rect, const QPolygonF& points, const QColor& color, qreal width)
{
    const qreal ratio = devicePixelRatioOf(painter);
    QImage layer(qCeil(rect.width() * ratio), qCeil(rect.height() * ratio), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter line(&layer);
        line.setRenderHint(QPainter::Antialiasing);
        line.translate(-rect.topLeft());
        QColor opaque = color;
        opaque.setAlphaF(1);
        // Runs of points on one straight line are drawn as one segment (antialiased butt ends that
        // merely meet would leave a faint seam). At a bend each segment is lengthened by its share of a
        // mitre, so the outside of the bend has no notch.
        QPen pen(opaque, width);
        pen.setCapStyle(Qt::FlatCap);
        line.setPen(pen);
        const qsizetype count = points.size();
        // How far to lengthen the segments meeting at point i: half the width times tan(turn / 2),
        // capped as a mitre limit would.
        const auto mitre = [&](qsizetype i) -> qreal {
            if (i <= 0 || i >= count - 1)
                return 0;
            const QPointF a = points[i] - points[i - 1];
            const QPointF b = points[i + 1] - points[i];
            const qreal la = std::hypot(a.x(), a.y());
            const qreal lb = std::hypot(b.x(), b.y());
            const qreal dot = a.x() * b.x() + a.y() * b.y();
            const qreal cross = std::abs(a.x() * b.y() - a.y() * b.x());
            const qreal denominator = la * lb + dot;
            if (la == 0 || lb == 0 || denominator <= 1e-12)
                return width;
            return std::min(width / 2 * cross / denominator, width);
        };
        const auto straightOn = [&](qsizetype i) {
            const QPointF a = points[i] - points[i - 1];
            const QPointF b = points[i + 1] - points[i];
            const qreal dot = a.x() * b.x() + a.y() * b.y();
            const qreal cross = a.x() * b.y() - a.y() * b.x();
            return dot > 0 && std::abs(cross) <= 1e-9 * std::max(qreal(1), dot);
        };
        QList<QLineF> segments;
        segments.reserve(count - 1);
        qsizetype start = 0;
        for (qsizetype i = 1; i < count; ++i) {
            if (i < count - 1 && straightOn(i))
                continue;
            const QPointF from = points[start];
            const QPointF to = points[i];
            const QPointF delta = to - from;
            const qreal length = std::hypot(delta.x(), delta.y());
            if (length > 0) {
                const QPointF unit = delta / length;
                segments.append(QLineF(from - unit * mitre(start), to + unit * mitre(i)));
            }
            start = i;
        }
        line.drawLines(segments);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * color.alphaF());
    painter.drawImage(rect.topLeft(), layer);
    painter.restore();
}

} // namespace

void SpeedSparklineView::paintDirect(QPainter& painter, const QRectF& rect, const QList<SpeedSample>& samples)
{
    const qsizetype count = samples.size();
    if (count < 2)
        return;
    const double scale = scaleFor(samples);
    const QSizeF size = rect.size();
    QPolygonF upload;
    QPolygonF download;
    upload.reserve(count);
    download.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        upload.append(rect.topLeft() + pointFor(double(samples[i].uploadBps), i, count, size, scale));
        download.append(rect.topLeft() + pointFor(double(samples[i].downloadBps), i, count, size, scale));
    }
    // Upload first, download on top.
    strokeLine(painter, rect, upload, withOpacity(MetallicTheme::accentMint(), 0.55), 1.2);
    strokeLine(painter, rect, download, withOpacity(MetallicTheme::accentSilverIce(), 0.9), 1.5);
}

void SpeedSparklineView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(0, 0, width(), m_height), m_samples);
}

} // namespace fernwake
