#include "shell/ShellPaint.h"

#include "kit/KitIcons.h"
#include "kit/KitPainting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace fernwake::ShellPaint {

QFont font(qreal size, FontWeight weight, FontDesign design)
{
    return kitFont(size, weight, design);
}

void text(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
    Qt::Alignment alignment)
{
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, rect.width() + 0.5);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, static_cast<int>(alignment | Qt::TextSingleLine), shown);
    painter.restore();
}

namespace {

// Lays text out over width; lines beyond maxLines (when set) are dropped and the last one elided.
QList<QPair<QString, qreal>> wrap(const QString& text, const QFont& font, qreal width, int maxLines)
{
    QList<QPair<QString, qreal>> lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    qreal y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        lines.append({text.mid(line.textStart(), line.textLength()), y});
        y += line.height();
    }
    layout.endLayout();
    if (maxLines > 0 && lines.size() > maxLines) {
        const QString rest = text.mid(text.indexOf(lines.at(maxLines - 1).first));
        lines.resize(maxLines);
        lines.last().first = QFontMetricsF(font).elidedText(rest.simplified(), Qt::ElideRight, width);
    }
    return lines;
}

} // namespace

qreal wrappedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color)
{
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetricsF metrics(font);
    qreal bottom = 0;
    for (const auto& [line, y] : wrap(text, font, rect.width(), 0)) {
        painter.drawText(QPointF(rect.left(), rect.top() + y + metrics.ascent()), line.trimmed());
        bottom = y + metrics.height();
    }
    painter.restore();
    return bottom;
}

qreal wrappedHeight(const QString& text, const QFont& font, qreal width, int maxLines)
{
    const auto lines = wrap(text, font, width, maxLines);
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
