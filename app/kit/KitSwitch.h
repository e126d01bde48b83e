#pragma once

// The kit's on/off switch: an optional label, then a capsule track with a round knob. Screens differ in
// size and finish, so each passes a SwitchLook; the named looks below are the ones the screens use.

#include <QAbstractButton>
#include <QColor>
#include <QSizeF>

class QKeyEvent;

namespace fernwake {

class EasedValue;

struct SwitchLook {
    QSizeF track;
    qreal labelSize = 12.5;
    qreal labelGap = 8;
    // Added to the width and to the track's height when sizing the control.
    qreal widthPad = 0;
    qreal heightPad = 0;
    // The track sits this far from the trailing edge, or in the middle when centred.
    qreal trailingInset = 0;
    bool centred = false;
    QColor offFill;
    QColor onFill;
    // A rim of `rimWidth` (none at 0), drawn on the track's edge or inside it; its opacity is
    // `rimOpacity` plus `rimOffOpacity` while off (with both 1 and 0, `rim` as it stands).
    QColor rim;
    qreal rimWidth = 0;
    bool rimInside = false;
    qreal rimOpacity = 1;
    qreal rimOffOpacity = 0;
    qreal knobInset = 1;
    QColor knob = Qt::white;
    // A raised knob has a soft shadow and a continuous outline; a flat one is a plain circle.
    bool raisedKnob = false;
    bool animated = false;
    // Tab focus with a ring, Return clicks, and a faded look while disabled.
    bool keyboard = false;
    // The owner sets the state (setChecked) after the click reports; the click itself flips nothing.
    bool ownerHeld = false;

    // The settings screen's labelled toggles.
    static SwitchLook settings();
    // The transfers pop-over's small switch with its title.
    static SwitchLook compact();
    // The RSS screen's bare switch at a scale of its 38 by 22 size.
    static SwitchLook rss(qreal scale);
};

class KitSwitch : public QAbstractButton {
    Q_OBJECT
public:
    KitSwitch(const QString& label, const SwitchLook& look, QWidget* parent = nullptr);
    ~KitSwitch() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The track's rectangle (tests click it).
    QRectF switchRect() const;
    const SwitchLook& look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void nextCheckState() override;

private:
    qreal onFraction() const;

    SwitchLook m_look;
    EasedValue* m_knob = nullptr;
};

} // namespace fernwake
