#include "kit/SpeedSparklineView.h"

#include "kit/MetallicTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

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
    const qsizetype count = samples.size();
    if (count < 2)
        return;
    const double scale = scaleFor(samples);
    const QSizeF size = rect.size();
    QPainterPath upload;
    QPainterPath download;
    for (qsizetype i = 0; i < count; ++i) {
        const QPointF up = rect.topLeft() + pointFor(double(samples[i].uploadBps), i, count, size, scale);
        const QPointF down = rect.topLeft() + pointFor(double(samples[i].downloadBps), i, count, size, scale);
        if (i == 0) {
            upload.moveTo(up);
            download.moveTo(down);
        } else {
            upload.lineTo(up);
            download.lineTo(down);
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    QPen pen(withOpacity(MetallicTheme::accentMint(), 0.55), 1.2);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawPath(upload);
    pen.setColor(withOpacity(MetallicTheme::accentSilverIce(), 0.9));
    pen.setWidthF(1.5);
    painter.setPen(pen);
    painter.drawPath(download);
    painter.restore();
}

void SpeedSparklineView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(0, 0, width(), m_height), m_samples);
}

} // namespace fernwake
