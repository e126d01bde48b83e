/*
 * Gives the shell's views one thin layer over the kit for fonts, text, symbols and fills; apart
 * from the single-line text and the wrapped height, each function just passes its arguments on.
 */
#include "shell/ShellPaint.h"

#include "kit/KitIcons.h"
#include "kit/KitPainting.h"

#include <QFontMetricsF>
#include <QPainter>

namespace fernwake::ShellPaint {

QFont font(qreal size, FontWeight weight, FontDesign design)
{
    return kitFont(size, weight, design);
}

void text(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
    Qt::Alignment alignment)
{
    const QFontMetricsF metrics(font);
    // The spare 0.5 stops a text measured at exactly the rect's width from being elided through
    // rounding.
    const QString shown = metrics.elidedText(text, Qt::ElideRight, rect.width() + 0.5);
    // Font and pen are put back afterwards, so callers can go on drawing with their own.
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, static_cast<int>(alignment | Qt::TextSingleLine), shown);
    painter.restore();
}

qreal wrappedText(
    QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color, int maxLines)
{
    return paintWrappedText(painter, rect, text, font, color, maxLines);
}

qreal wrappedHeight(const QString& text, const QFont& font, qreal width, int maxLines)
{
    const auto lines = wrapTextLines(text, font, width, maxLines);
    // Whole lines times the font's height: two lines of 15 give 30. No lines give 0, so an empty
    // result takes no room.
    return lines.isEmpty() ? 0 : lines.size() * QFontMetricsF(font).height();
}

qreal width(const QFont& font, const QString& text)
{
    return textWidth(font, text);
}

qreal height(const QFont& font)
{
    return lineHeight(font);
}

void symbol(
    QPainter& painter, const QRectF& rect, const QString& name, qreal size, FontWeight weight, const QColor& color)
{
    KitIcons::paintSymbol(painter, rect, name, size, weight, color);
}

qreal symbolBox(qreal size)
{
    return KitIcons::symbolBoxSize(size);
}

void roundedFill(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill)
{
    fillContinuousRect(painter, rect, radius, QBrush(fill));
}

} // namespace fernwake::ShellPaint
