#pragma once

#include <QRectF>
#include <QWidget>

class QPainter;

namespace fernwake {

// The thin capsule bar of a transfer's progress: 5.5 high, the full width offered; the fill is never
// narrower than 4 once there is any progress.
class MetallicProgressTrack : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal height = 5.5;
    static constexpr qreal minimumFillWidth = 4;

    MetallicProgressTrack(double progress, bool isFinished, bool isPaused, QWidget* parent = nullptr);

    void setProgress(double progress);
    void setFinished(bool isFinished);
    void setPaused(bool isPaused);
    double progress() const { return m_progress; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The fraction shown: negative and not-a-number give 0, more than 1 gives 1.
    static double shownFraction(double progress);
    // Width of the fill on a track `trackWidth` wide; 0 means no fill is drawn.
    static qreal fillWidth(double progress, qreal trackWidth);
    // Draws the track across `rect` (height 5.5, vertically centred in it).
    static void paint(QPainter& painter, const QRectF& rect, double progress, bool isFinished, bool isPaused);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateAccessibleValue();
    static void paintDirect(QPainter& painter, const QRectF& track, double progress, bool isFinished, bool isPaused);

    double m_progress;
    bool m_isFinished;
    bool m_isPaused;
};

} // namespace fernwake
