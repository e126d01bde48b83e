#pragma once

// Small drawing helpers the shell's views share, on top of the kit.

#include "kit/KitFonts.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace fernwake::ShellPaint {

QFont font(qreal size, FontWeight weight = FontWeight::Regular, FontDesign design = FontDesign::Default);

// One line of text in rect with the given alignment, elided at the right when it does not fit.
void text(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
// Wrapped text from the top of rect; returns the height it took.
qreal wrappedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
    int maxLines = 0);
qreal wrappedHeight(const QString& text, const QFont& font, qreal width, int maxLines = 0);
qreal width(const QFont& font, const QString& text);
qreal height(const QFont& font);

// A system symbol set in a font of `size`, centred in rect.
void symbol(
    QPainter& painter, const QRectF& rect, const QString& name, qreal size, FontWeight weight, const QColor& color);
// The square a symbol of `size` takes.
qreal symbolBox(qreal size);

// A continuous rounded rectangle filled with `fill`.
void roundedFill(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill);

} // namespace fernwake::ShellPaint
