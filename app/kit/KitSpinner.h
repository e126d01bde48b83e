#pragma once

// The kit's indeterminate progress indicator: a faint ring with a turning arc, centred in a square
// frame, still while kit animations are off. Screens differ in size and ink, so each passes a look.

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace fernwake {

struct SpinnerLook {
    int frame = 16;
    qreal ring = 12;
    QColor track;
    QColor arc;
    // Where the arc starts at rest and how far it reaches, in degrees anticlockwise from three o'clock.
    qreal startDegrees = 0;
    qreal spanDegrees = 100;

    // The settings screen's spinner: a light arc from twelve o'clock, reaching clockwise.
    static SpinnerLook settings();
    // The RSS screen's spinner: a ring of `diameter` in a `frame`, in the secondary ink.
    static SpinnerLook rss(int frame, int diameter);
};

class KitSpinner : public QWidget {
    Q_OBJECT
public:
    explicit KitSpinner(const SpinnerLook& look, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {m_look.frame, m_look.frame}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    SpinnerLook m_look;
    QVariantAnimation* m_turn;
    qreal m_angle = 0;
};

} // namespace fernwake
