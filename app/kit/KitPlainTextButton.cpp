/*
 * Draws a title as the whole button, measured and painted with the one font built in the
 * constructor, so the size hint and the drawing agree.
 */
#include "kit/KitPlainTextButton.h"

#include "kit/KitPainting.h"
#include "kit/MetallicTheme.h"

#include <QPainter>
#include <QtMath>

namespace fernwake {

KitPlainTextButton::KitPlainTextButton(
    const QString& title, qreal size, FontWeight weight, const QColor& color, QWidget* parent)
    : QAbstractButton(parent)
    , m_font(kitFont(size, weight, FontDesign::Default))
    , m_color(color)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize KitPlainTextButton::sizeHint() const
{
    // The 2 spare pixels cover the left inset of 1 in paintEvent() and leave 1 over: a title 40.2
    // wide gives 43, of which 42 are open to the text, so it is not elided.
    return QSize(qCeil(textWidth(m_font, text())) + 2, qCeil(lineHeight(m_font)) + 2);
}

void KitPlainTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintTextLine(painter, QRectF(rect()).adjusted(1, 0, 0, 0), text(), m_font,
        isDown() ? withOpacity(m_color, 0.6) : m_color, true);
}

} // namespace fernwake
