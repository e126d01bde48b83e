/*
 * A button without a look of its own: each paint hands a supplied function the painter, the whole
 * rectangle and the hover and pressed state, and a click runs a supplied action. Either function
 * can be replaced later, and a new painter also schedules a repaint.
 */
#include "kit/KitPaintedButton.h"

#include <QEvent>
#include <QPainter>

namespace fernwake {

KitPaintedButton::KitPaintedButton(QSize size, Painter painter, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_size(size)
    , m_painter(std::move(painter))
    , m_action(std::move(action))
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    setFixedSize(size);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Read at click time, so setAction takes effect without reconnecting, and an empty action
        // is ignored.
        if (m_action) {
            m_action();
        }
    });
}

void KitPaintedButton::setPainter(Painter painter)
{
    m_painter = std::move(painter);
    update();
}

void KitPaintedButton::setAction(std::function<void()> action)
{
    m_action = std::move(action);
}

void KitPaintedButton::setFixedButtonSize(QSize size)
{
    if (size == m_size) {
        return;
    }
    m_size = size;
    setFixedSize(size);
    updateGeometry();
}

void KitPaintedButton::setHelpText(const QString& text)
{
    setToolTip(text);
    setAccessibleName(text);
}

void KitPaintedButton::paintEvent(QPaintEvent*)
{
    if (!m_painter) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const KitPaintedButtonState state{underMouse(), isDown()};
    if (state.pressed) {
        // Set before the drawing function runs, so everything it draws is dimmed unless it sets an
        // opacity itself.
        painter.setOpacity(0.72);
    }
    m_painter(painter, QRectF(rect()), state);
}

bool KitPaintedButton::event(QEvent* event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
        update();
    }
    return QAbstractButton::event(event);
}

} // namespace fernwake
