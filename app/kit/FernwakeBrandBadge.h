#pragma once

#include "kit/KitMotion.h"

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>

class QPainter;

namespace fernwake {

// The square silver badge with the dark droplet and the mint arrow. The droplet swells to 1.04 while
// hovered; with a callback, each tap squashes it (1.16 by 0.84, released 0.16 s later) and every fifth
// tap calls the callback. Without one, taps are ignored.
class FernwakeBrandBadge : public QWidget {
    Q_OBJECT
public:
    FernwakeBrandBadge(
        qreal size, qreal cornerRadius, std::function<void()> onEasterEggUnlocked, QWidget* parent = nullptr);

    qreal badgeSize() const { return m_size; }
    qreal cornerRadius() const { return m_cornerRadius; }
    bool isSquished() const { return m_isSquished; }
    int tapStreak() const { return m_tapStreak; }
    bool isHovered() const { return m_isHovered; }
    // The droplet's scale now (animated) and the one its state asks for.
    QPointF dropletScale() const;
    QPointF targetDropletScale() const;

    // A completed tap, as the pointer gives it (tests and keyboard activation call it directly).
    void tap();
    void setHovered(bool isHovered);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static QPointF scaleFor(bool isSquished, bool isHovered);
    // Draws the badge in the square `rect` with the droplet scaled by `dropletScale`.
    static void paint(QPainter& painter, const QRectF& rect, qreal cornerRadius, QPointF dropletScale);

    static constexpr double releaseDelaySeconds = 0.16;
    static constexpr int tapsPerUnlock = 5;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setSquished(bool isSquished, SpringParameters spring);
    void animateScale(SpringParameters spring);

    qreal m_size;
    qreal m_cornerRadius;
    std::function<void()> m_onEasterEggUnlocked;
    bool m_isSquished = false;
    int m_tapStreak = 0;
    bool m_isHovered = false;
    bool m_pressInside = false;
    SpringAnimator* m_scaleX;
    SpringAnimator* m_scaleY;
};

} // namespace fernwake
