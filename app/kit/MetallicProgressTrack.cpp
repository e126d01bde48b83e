/*
 * Draws a capsule track with a fill whose width follows a progress value and whose brush follows
 * the paused and finished flags. The setters ignore an unchanged value, otherwise store it and ask
 * for a repaint; paintEvent() hands the fields to the static paint(), which goes through a cache
 * to paintDirect(). The progress is stored as given, and shownFraction() limits it when the width
 * or the accessible text is worked out.
 */
#include "kit/MetallicProgressTrack.h"

#include "kit/KitPainting.h"
#include "kit/MetallicTheme.h"

#include <QPainter>
#include <QtMath>

#include <cmath>

namespace fernwake {

MetallicProgressTrack::MetallicProgressTrack(double progress, bool isFinished, bool isPaused, QWidget* parent)
    : QWidget(parent)
    , m_progress(progress)
    , m_isFinished(isFinished)
    , m_isPaused(isPaused)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Progress"));
    updateAccessibleValue();
}

void MetallicProgressTrack::updateAccessibleValue()
{
    // Rounded to a whole per cent: 0.427 reads as 43%, and 1.3 as 100%.
    setAccessibleDescription(QStringLiteral("%1%").arg(qRound(shownFraction(m_progress) * 100)));
}

void MetallicProgressTrack::setProgress(double progress)
{
    // A stored NaN is unequal to itself, so setting NaN again simply repaints.
    if (progress == m_progress)
        return;
    m_progress = progress;
    updateAccessibleValue();
    update();
}

void MetallicProgressTrack::setFinished(bool isFinished)
{
    if (isFinished == m_isFinished)
        return;
    m_isFinished = isFinished;
    update();
}

void MetallicProgressTrack::setPaused(bool isPaused)
{
    if (isPaused == m_isPaused)
        return;
    m_isPaused = isPaused;
    update();
}

QSize MetallicProgressTrack::sizeHint() const
{
    return {120, qCeil(height)};
}

QSize MetallicProgressTrack::minimumSizeHint() const
{
    return {qCeil(minimumFillWidth), qCeil(height)};
}

double MetallicProgressTrack::shownFraction(double progress)
{
    // A comparison with NaN is false, so a value that is not a number shows as 0 too.
    const double p = progress >= 0 ? progress : 0;
    return std::min(p, 1.0);
}

qreal MetallicProgressTrack::fillWidth(double progress, qreal trackWidth)
{
    const double p = shownFraction(progress);
    if (!(p > 0))
        return 0;
    // On a track 200 wide, 0.01 would give 2 and is raised to 4, while 0.5 gives 100.
    return std::max(qreal(p * trackWidth), minimumFillWidth);
}

void MetallicProgressTrack::paint(
    QPainter& painter, const QRectF& rect, double progress, bool isFinished, bool isPaused)
{
    // In a widget 6 high the track starts at 0.25, which is 3 - 2.75.
    const QRectF track(rect.left(), rect.center().y() - height / 2, rect.width(), height);
    // The fill's width, in quarter device pixels, is all the progress value changes.
    const qreal ratio = devicePixelRatioOf(painter);
    // At a ratio of 2, a fill of 50.3 gives 100.6 device pixels, kept as 100.5; progress values
    // that round alike share one key while the flags are the same.
    const qreal fill = std::round(fillWidth(progress, track.width()) * ratio * 4) / 4;
    paintCached(painter, track, QStringLiteral("progress|%1|%2|%3").arg(fill).arg(isFinished).arg(isPaused),
        [&](QPainter& p, const QRectF& r) { paintDirect(p, r, progress, isFinished, isPaused); });
}

void MetallicProgressTrack::paintDirect(
    QPainter& painter, const QRectF& track, double progress, bool isFinished, bool isPaused)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    fillContinuousRect(painter, track, height / 2, withOpacity(Qt::white, 0.08));
    const qreal width = fillWidth(progress, track.width());
    if (width > 0) {
        const QRectF fill(track.left(), track.top(), width, height);
        QBrush brush;
        // Paused is tested first, so a bar both paused and finished shows the flat white fill and
        // not the completed gradient.
        if (isPaused)
            brush = withOpacity(Qt::white, 0.32);
        else if (isFinished)
            brush = MetallicTheme::completedProgressGradient().brush(fill);
        else
            brush = MetallicTheme::activeProgressGradient().brush(fill);
        fillContinuousRect(painter, fill, height / 2, brush);
    }
    painter.restore();
}

void MetallicProgressTrack::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), m_progress, m_isFinished, m_isPaused);
}

} // namespace fernwake
