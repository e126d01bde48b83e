#pragma once

// The modal layer: a dimming scrim over the window with one card centred on it that fades in with a
// scale from 0.97. Transitions are drawn from a grabbed picture of the content while they run.

#include "kit/KitEscape.h"

#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace fernwake {

// Fades and scales or moves a grabbed picture of a widget while a transition runs.
class OverlayTransition : public QObject {
    Q_OBJECT
public:
    enum class Kind { fadeScale, moveFromBottom };
    OverlayTransition(QWidget* host, QWidget* content, Kind kind);

    // progress 0 (gone) to 1 (in place).
    void run(double to, int durationMs, std::function<void()> finished = {});
    bool isRunning() const { return m_animation.state() == QAbstractAnimation::Running; }
    double progress() const { return m_progress; }
    // Paints the picture at the present progress; returns false when nothing runs.
    bool paint(QPainter& painter) const;

private:
    QWidget* m_host;
    QWidget* m_content;
    Kind m_kind;
    QPixmap m_picture;
    QRect m_pictureGeometry;
    double m_progress = 0;
    QVariantAnimation m_animation;
    std::function<void()> m_finished;
};

// A dimming scrim over its parent with one card centred on it, padded 28. A tap on the scrim calls
// onScrimTap; Escape calls onEscape when set.
class ModalOverlay : public QWidget {
    Q_OBJECT
public:
    ModalOverlay(QWidget* content, std::function<void()> onScrimTap, QWidget* parent);

    // Escape anywhere in the window closes the layer while it is the topmost one that answers Escape
    // (the install prompt above the inspector or the feed preview, those above the add bar).
    void setOnEscape(std::function<void()> onEscape, KitEscape::Rank rank = KitEscape::Rank::panel);
    QWidget* content() const { return m_content; }
    // Animates in (ease-out 0.16 s).
    void present();
    // Animates out, then deletes itself.
    void dismiss();
    bool isDismissing() const { return m_dismissing; }
    double scrimOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void placeContent();
    void freezeWindowBeneath();
    void thawWindowBeneath();

    QWidget* m_content;
    // While a transition runs, a picture of the window beneath: the layer then paints it itself and
    // the widgets under it are not drawn again at every frame.
    QPixmap m_beneath;
    std::function<void()> m_onScrimTap;
    std::function<void()> m_onEscape;
    OverlayTransition* m_transition;
    bool m_dismissing = false;
    bool m_pendingStart = false;
};

} // namespace fernwake
