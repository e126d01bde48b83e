/*
 * A QLabel that takes its font and colour from the caller and, unless it wraps, cuts a line that
 * is too long with an ellipsis by painting it itself.
 */
#include "kit/KitText.h"

#include "kit/KitPainting.h"

#include <QPainter>
#include <QtMath>

namespace fernwake {

KitText::KitText(
    const QString& text, qreal size, FontWeight weight, FontDesign design, const QColor& color, QWidget* parent)
    : QLabel(text, parent)
{
    setFont(kitFont(size, weight, design));
    setColor(color);
    // Plain text keeps characters that look like markup literal, so both painting paths show the
    // same string.
    setTextFormat(Qt::PlainText);
}

void KitText::setColor(const QColor& color)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    setPalette(palette);
}

void KitText::setElided(bool elided)
{
    m_elided = elided;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    updateGeometry();
    update();
}

QSize KitText::minimumSizeHint() const
{
    if (!m_elided || wordWrap())
        return QLabel::minimumSizeHint();
    // Lets a layout squeeze the label down to little more than the ellipsis: 9.2 wide becomes 10,
    // plus 4 is 14.
    return QSize(qCeil(textWidth(font(), QStringLiteral("…"))) + 4, QLabel::minimumSizeHint().height());
}

void KitText::paintEvent(QPaintEvent* event)
{
    // Text that fits is left to QLabel, which keeps its alignment and margins.
    if (!m_elided || wordWrap() || textWidth(font(), text()) <= contentsRect().width()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintTextLine(painter, QRectF(contentsRect()), text(), font(), palette().color(QPalette::WindowText), true);
}

} // namespace fernwake
