#pragma once

#include "kit/KitFonts.h"
#include "kit/MetallicTheme.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace fernwake {

// A rounded rectangle with continuous corners: each corner eases out of the straight edge through
// cubic curves around a short circular arc, so the curvature has no jump where edge and corner meet.
// A radius of half the shorter side or more gives a capsule.
QPainterPath continuousRoundedRect(const QRectF& rect, qreal cornerRadius);
QPainterPath continuousCapsule(const QRectF& rect);

// Fills the continuous rounded rectangle `rect` with `brush`.
void fillContinuousRect(QPainter& painter, const QRectF& rect, qreal cornerRadius, const QBrush& brush);
// A rim inside the edge of the continuous rounded rectangle `rect`: the stroke is inset by half its
// width, so it never grows the shape. A gradient brush is laid over `rect`, the shape, not the inset.
void strokeRimInside(QPainter& painter, const QRectF& rect, qreal cornerRadius, const QBrush& brush, qreal lineWidth);

// The keyboard-focus ring of the kit's controls, inside the control's edge.
void paintFocusRing(QPainter& painter, const QRectF& rect, qreal cornerRadius);

// The small rounded chevron of the steppers and pickers, pointing up or down, centred on `centre`.
void paintChevron(QPainter& painter, QPointF centre, bool up, const QColor& color);

// Where a control laid out taller than it needs draws: its rectangle cut to `naturalHeight`, centred
// down the control.
QRectF centredToHeight(const QRect& bounds, qreal naturalHeight);

// A soft shadow under a continuous rounded rectangle, as a blurred pixmap cached per size, radius,
// blur, colour and device pixel ratio. `blurRadius` follows the design's shadow radius.
void paintShadow(QPainter& painter, const QRectF& shapeRect, qreal cornerRadius, qreal blurRadius, QPointF offset,
    const QColor& color);
// The shadow pixmap itself, covering `shapeSize` grown by the blur on every side.
QPixmap shadowPixmap(
    QSizeF shapeSize, qreal cornerRadius, qreal blurRadius, const QColor& color, qreal devicePixelRatio);

// Device pixels per logical pixel of what `painter` draws on: the device's ratio, or the scale that a
// redirection (rendering a widget into an image of another ratio) puts in between.
qreal devicePixelRatioOf(const QPainter& painter);

// Draws what `paint` draws into `rect` through a pixmap cached under `key` (which must name every
// parameter the drawing depends on), per size, device pixel ratio and sub-pixel position. Lists repaint
// the same rows over and over, and antialiased shapes cost far more to rasterize than to copy. Under a
// rotating or scaling transform it paints directly.
void paintCached(QPainter& painter, const QRectF& rect, const QString& key,
    const std::function<void(QPainter& painter, const QRectF& rect)>& paint);
// Empties the cache of paintCached (benchmarks measure the cold path with it).
void clearPaintCache();

// Text filled with a gradient, laid over the text's own frame. `baseline` is the left end of the
// baseline.
void paintGradientText(
    QPainter& painter, QPointF baseline, const QString& text, const QFont& font, const ThemeGradient& gradient);

// Width of `text` in `font`, in logical pixels, fractional.
qreal textWidth(const QFont& font, const QString& text);
// Height of one line of `font` (ascent plus descent), fractional.
qreal lineHeight(const QFont& font);
// Draws one line of text vertically centred in `rect`, starting at its left edge, elided at the right
// when it does not fit and `elide` is true.
void paintTextLine(
    QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color, bool elide);

// Lays text out over `width` in lines: at spaces, and inside a word that alone is wider than a line
// (a link, a path, a long release name). With `maxLines` above 0, the lines past it are dropped and
// the last kept one ends in "…". Line tops count down from 0 at one line height each.
struct KitTextLine {
    QString text;
    qreal top = 0;
};
QList<KitTextLine> wrapTextLines(const QString& text, const QFont& font, qreal width, int maxLines = 0);
// Paints the lines of wrapTextLines from the top-left of `rect`; returns their height.
qreal paintWrappedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
    const QColor& color, int maxLines = 0);

} // namespace fernwake
