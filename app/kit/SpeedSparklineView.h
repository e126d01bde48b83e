#pragma once

#include "model/SpeedSample.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

class QPainter;

namespace fernwake {

// A two-line chart of recent download (silver ice, on top) and upload (mint) speeds on a shared scale
// of at least 1024 bytes per second. Nothing is drawn for fewer than two samples.
class SpeedSparklineView : public QWidget {
    Q_OBJECT
public:
    // `samples` oldest first.
    SpeedSparklineView(QList<SpeedSample> samples, qreal height, QWidget* parent = nullptr);

    void setSamples(QList<SpeedSample> samples);
    void setSparklineHeight(qreal height);
    const QList<SpeedSample>& samples() const { return m_samples; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr double minimumScale = 1024;
    // max(largest download or upload of any sample, 1024).
    static double scaleFor(const QList<SpeedSample>& samples);
    // The point of value `value` at `index` of `count` samples in a drawing of `size`.
    static QPointF pointFor(double value, qsizetype index, qsizetype count, QSizeF size, double scale);
    // Draws the chart over `rect`.
    static void paint(QPainter& painter, const QRectF& rect, const QList<SpeedSample>& samples);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static void paintDirect(QPainter& painter, const QRectF& rect, const QList<SpeedSample>& samples);

    QList<SpeedSample> m_samples;
    qreal m_height;
};

} // namespace fernwake
