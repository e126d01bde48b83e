#pragma once

#include "kit/KitFonts.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace fernwake {

// Phosphor's weights: ".fill" symbol names take the fill weight, semibold and bold symbols the bold
// weight, everything else the regular one.
enum class SymbolWeight { Regular, Bold, Fill };

// One row of the symbol table: a system symbol name of the design and the Phosphor icon drawn for it.
struct SymbolMapping {
    QString systemName;
    QString phosphorName;
};

// System symbols drawn from the vendored Phosphor SVGs (app/resources/icons), tinted and cached per
// name, weight, size, colour and device pixel ratio.
struct KitIcons {
    KitIcons() = delete;

    static const QList<SymbolMapping>& symbolTable();
    static bool hasSymbol(const QString& systemName);
    static SymbolWeight weightFor(const QString& systemName, FontWeight fontWeight);
    // The SVG file name drawn for a symbol at a font weight, such as "x-circle-fill.svg"; empty when the
    // symbol is not in the table.
    static QString fileNameFor(const QString& systemName, FontWeight fontWeight);

    // Side of the square a symbol is drawn in, for a symbol set in a font of `pointSize` pixels.
    static qreal symbolBoxSize(qreal pointSize);
    // The tinted symbol in a square of symbolBoxSize(pointSize), at `devicePixelRatio`; a null pixmap
    // for an unknown symbol.
    static QPixmap symbolPixmap(
        const QString& systemName, qreal pointSize, FontWeight fontWeight, const QColor& color, qreal devicePixelRatio);
    // Draws the symbol centred in `rect` at the painter's device pixel ratio.
    static void paintSymbol(QPainter& painter, const QRectF& rect, const QString& systemName, qreal pointSize,
        FontWeight fontWeight, const QColor& color);
    // Empties the pixmap cache (benchmarks measure the cold path with it).
    static void clearCache();
};

} // namespace fernwake
