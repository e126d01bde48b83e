/*
 * Draws the kit's shapes, shadows and text. One corner calculation produces the rounded path that
 * fills, rims, focus rings and shadows are built on. Shadows, and drawings passed in as functions,
 * are rendered once into pixmaps and kept in two static caches with a size budget; a hit skips the
 * drawing, so a key has to name whatever changes the picture. Text is broken into lines by one
 * function, whose result the wrapped painter then draws line by line.
 */
#include "kit/KitPainting.h"

#include <QCache>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fernwake {

namespace {

// How far the corner curve reaches into the straight edge beyond the radius, as the platform's
// continuous corners do (the smoothing of the common "squircle" construction).
constexpr qreal cornerSmoothing = 0.6;

// One corner is an entry cubic, a circular arc and an exit cubic that mirrors the entry. a, b and
// c are the steps along the edge between the entry cubic's points, and d is how far it has turned
// inward at its end. a + b + c + d + arcSection equals p, so the exit lands exactly on the next
// edge.
struct CornerGeometry {
    qreal p = 0; // distance from the corner where the curve leaves the straight edge
    qreal a = 0, b = 0, c = 0, d = 0;
    qreal arcSection = 0;
    qreal arcAngle = 0; // radians
    qreal radius = 0;
    qreal beta = 0; // tangent angle where the arc starts
};

// Radius 10 with ample room gives p = 16, an arc of 36 degrees, arcSection about 4.37, c about
// 2.14, d about 1.09, b about 2.80 and a about 5.60, which add up to 16.
CornerGeometry cornerGeometry(qreal radius, qreal maxRadius)
{
    CornerGeometry g;
    radius = std::clamp(radius, qreal(0), maxRadius);
    qreal smoothing = cornerSmoothing;
    qreal p = (1 + smoothing) * radius;
    // When the full curve does not fit, smoothing is given up before the radius. Radius 40 with a
    // limit of 50 would need 64, so smoothing falls to 0.25 and p to 50. At radius 50 smoothing is
    // 0 and the corner is a plain quarter circle.
    if (p > maxRadius) {
        smoothing = std::max(qreal(0), std::min(smoothing, maxRadius / std::max(radius, qreal(1e-9)) - 1));
        p = std::min(p, maxRadius);
    }
    const qreal arcMeasure = qDegreesToRadians(90 * (1 - smoothing));
    g.arcSection = std::sin(arcMeasure / 2) * radius * std::sqrt(qreal(2));
    const qreal alpha = (M_PI / 2 - arcMeasure) / 2;
    const qreal p3ToP4 = radius * std::tan(alpha / 2);
    g.beta = qDegreesToRadians(45 * smoothing);
    g.c = p3ToP4 * std::cos(g.beta);
    g.d = g.c * std::tan(g.beta);
    g.b = (p - g.arcSection - g.c - g.d) / 3;
    g.a = 2 * g.b;
    g.p = p;
    g.arcAngle = arcMeasure;
    g.radius = radius;
    return g;
}

// Adds one corner. In the corner's own frame the path arrives along +u towards the corner point and
// leaves along +v; local (x, y) maps to corner + x·u + y·v.
void addCorner(QPainterPath& path, const CornerGeometry& g, QPointF corner, QPointF u, QPointF v)
{
    const auto at = [&](qreal x, qreal y) { return corner + x * u + y * v; };
    const qreal x0 = -g.p;
    // Draws the straight edge from the previous corner's end to where this curve begins.
    path.lineTo(at(x0, 0));
    const QPointF p1(x0 + g.a + g.b + g.c, g.d);
    path.cubicTo(at(x0 + g.a, 0), at(x0 + g.a + g.b, 0), at(p1.x(), p1.y()));
    const QPointF p2 = p1 + QPointF(g.arcSection, g.arcSection);
    // The short circular arc as one cubic: handles of 4/3·tan(θ/4)·r along the end tangents.
    const qreal handle = 4.0 / 3.0 * std::tan(g.arcAngle / 4) * g.radius;
    const QPointF t1(std::cos(g.beta), std::sin(g.beta));
    const QPointF t2(std::sin(g.beta), std::cos(g.beta));
    const QPointF c1 = p1 + handle * t1;
    const QPointF c2 = p2 - handle * t2;
    path.cubicTo(at(c1.x(), c1.y()), at(c2.x(), c2.y()), at(p2.x(), p2.y()));
    // The entry cubic mirrored, with c and d swapped between the axes. Its last three points share
    // one x, so it runs into the next edge without a kink.
    path.cubicTo(at(p2.x() + g.d, p2.y() + g.c), at(p2.x() + g.d, p2.y() + g.b + g.c),
        at(p2.x() + g.d, p2.y() + g.a + g.b + g.c));
}

} // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, qreal cornerRadius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    if (cornerRadius <= 0) {
        path.addRect(rect);
        return path;
    }
    // Half the shorter side is the most a corner may take, so two corners on one side meet but
    // never overlap.
    const qreal maxRadius = std::min(rect.width(), rect.height()) / 2;
    const CornerGeometry g = cornerGeometry(cornerRadius, maxRadius);
    // This is also the point where the top-left corner, added last, ends, so closing the path adds
    // no visible segment.
    path.moveTo(rect.left() + g.p, rect.top());
    addCorner(path, g, rect.topRight(), {1, 0}, {0, 1});
    addCorner(path, g, rect.bottomRight(), {0, 1}, {-1, 0});
    addCorner(path, g, rect.bottomLeft(), {-1, 0}, {0, -1});
    addCorner(path, g, rect.topLeft(), {0, -1}, {1, 0});
    path.closeSubpath();
    return path;
}

QPainterPath continuousCapsule(const QRectF& rect)
{
    // The radius equals the limit, which leaves no room for smoothing, so the ends are plain
    // semicircles.
    return continuousRoundedRect(rect, std::min(rect.width(), rect.height()) / 2);
}

void fillContinuousRect(QPainter& painter, const QRectF& rect, qreal cornerRadius, const QBrush& brush)
{
    painter.fillPath(continuousRoundedRect(rect, cornerRadius), brush);
}

void strokeRimInside(QPainter& painter, const QRectF& rect, qreal cornerRadius, const QBrush& brush, qreal lineWidth)
{
    // A stroke lies centred on its path, so moving the path in by half the width keeps the outer
    // edge on the rect. The radius shrinks by the same amount to stay concentric: width 1.6 and
    // radius 10 stroke a path of radius 9.2.
    const qreal half = lineWidth / 2;
    const QRectF inset = rect.adjusted(half, half, -half, -half);
    if (inset.isEmpty())
        return;
    QPen pen(brush, lineWidth);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(continuousRoundedRect(inset, std::max(qreal(0), cornerRadius - half)));
    painter.restore();
}

void paintFocusRing(QPainter& painter, const QRectF& rect, qreal cornerRadius)
{
    strokeRimInside(painter, rect, cornerRadius, withOpacity(MetallicTheme::accentSilverIce(), 0.85), 1.6);
}

QRectF centredToHeight(const QRect& bounds, qreal naturalHeight)
{
    QRectF area(bounds);
    area.setHeight(std::min(area.height(), naturalHeight));
    area.moveTop((bounds.height() - area.height()) / 2);
    return area;
}

namespace {

// One pass of a running box blur over the alpha channel, along rows or columns.
void boxBlurAlpha(std::vector<float>& alpha, int width, int height, int radius, bool horizontal)
{
    if (radius <= 0)
        return;
    const int length = horizontal ? width : height;
    const int lines = horizontal ? height : width;
    std::vector<float> line(static_cast<size_t>(length));
    const float scale = 1.0f / float(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        const auto index = [&](int i) {
            return horizontal ? size_t(l) * size_t(width) + size_t(i) : size_t(i) * size_t(width) + size_t(l);
        };
        // Works from a copy, because the results overwrite alpha while the window still needs the
        // unblurred samples behind it.
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = alpha[index(i)];
        float sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? line[size_t(i)] : 0.0f;
        for (int i = 0; i < length; ++i) {
            alpha[index(i)] = sum * scale;
            // Slides the window one step for the next sample: the oldest entry leaves and the next
            // one enters.
            const int out = i - radius;
            const int in = i + radius + 1;
            if (out >= 0)
                sum -= line[size_t(out)];
            if (in < length)
                sum += line[size_t(in)];
        }
    }
}

} // namespace

// Returns the blurred shape with a margin of blurRadius on each side; the caller has to draw it
// that much further up and left.
QPixmap shadowPixmap(
    QSizeF shapeSize, qreal cornerRadius, qreal blurRadius, const QColor& color, qreal devicePixelRatio)
{
    static QCache<QString, QPixmap> cache(qsizetype(32) * 1024); // cost in KiB
    const QString key = QStringLiteral("%1x%2|%3|%4|%5|%6")
                            .arg(shapeSize.width())
                            .arg(shapeSize.height())
                            .arg(cornerRadius)
                            .arg(blurRadius)
                            .arg(color.rgba(), 0, 16)
                            .arg(devicePixelRatio);
    // Returns a copy, which shares its pixels, because the cache may delete its own object at a
    // later insert.
    if (const QPixmap* found = cache.object(key))
        return *found;

    const qreal margin = blurRadius;
    const int width = qMax(1, qCeil((shapeSize.width() + 2 * margin) * devicePixelRatio));
    const int height = qMax(1, qCeil((shapeSize.height() + 2 * margin) * devicePixelRatio));
    // The design's shadow radius is close to two standard deviations of a Gaussian; three box passes
    // of matching width approximate it.
    const qreal sigma = blurRadius / 2 * devicePixelRatio;
    // Three box passes of width w have a variance of (w² - 1) / 4; setting that to sigma² gives w
    // = √(4·sigma² + 1), and the box radius is (w - 1) / 2. A blur radius of 12 at ratio 1 gives
    // sigma 6, w about 12.04 and a box radius of 6.
    const int box = qMax(0, qRound((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
    // Away from the corners every row (and column) of the shadow is the same, so a large card's shadow is
    // blurred at a small size and its middle stretched back out: the same pixels, at a fraction of the
    // cost (a wide card's blur took tens of milliseconds on the frame that first showed it). `edge` is
    // how far from the picture's border the corner's curve and the blur still reach.
    const int edge = qCeil((margin + 1.6 * cornerRadius) * devicePixelRatio) + 3 * box + 2;
    // Leaves two edges and one middle pixel. A shape 300 wide with blur 12 and radius 10 at ratio
    // 1 has width 324 and edge 48, so 227 columns are cut and 97 are blurred.
    const int cutX = width > 2 * edge + 1 ? width - (2 * edge + 1) : 0;
    const int cutY = height > 2 * edge + 1 ? height - (2 * edge + 1) : 0;
    const int smallWidth = width - cutX;
    const int smallHeight = height - cutY;
    // The cut is counted in device pixels and the shape in logical units, hence the division.
    const QSizeF smallShape(shapeSize.width() - cutX / devicePixelRatio, shapeSize.height() - cutY / devicePixelRatio);
    QImage shape(smallWidth, smallHeight, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(devicePixelRatio, devicePixelRatio);
        fillContinuousRect(painter, QRectF(QPointF(margin, margin), smallShape), cornerRadius, Qt::black);
    }
    std::vector<float> alpha(size_t(smallWidth) * size_t(smallHeight));
    for (int y = 0; y < smallHeight; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
        for (int x = 0; x < smallWidth; ++x)
            alpha[size_t(y) * size_t(smallWidth) + size_t(x)] = float(qAlpha(row[x])) / 255.0f;
    }
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurAlpha(alpha, smallWidth, smallHeight, box, true);
        boxBlurAlpha(alpha, smallWidth, smallHeight, box, false);
    }
    const float r = color.redF(), g = color.greenF(), b = color.blueF(), a = color.alphaF();
    std::vector<QRgb> small(alpha.size());
    for (size_t i = 0; i < alpha.size(); ++i) {
        // The running float sums can drift slightly outside 0 to 1, so they are clamped. The
        // colour is multiplied by the coverage below because the image format is premultiplied.
        const float coverage = std::clamp(alpha[i], 0.0f, 1.0f) * a;
        small[i] = qRgba(
            qRound(r * coverage * 255), qRound(g * coverage * 255), qRound(b * coverage * 255), qRound(coverage * 255));
    }
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        // Puts the cut rows back by repeating the middle one. With edge 48 and a cut of 227, rows
        // 48 to 274 read source row 48, and row 276 reads row 49. Without a cut each row reads
        // itself.
        const int sourceY = y < edge ? y : (y < edge + cutY ? edge : y - cutY);
        const QRgb* source = small.data() + size_t(sourceY) * size_t(smallWidth);
        QRgb* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        if (cutX == 0) {
            std::copy(source, source + smallWidth, row);
            continue;
        }
        std::copy(source, source + edge, row);
        // The same stretch across: the single middle pixel fills the columns that were cut out.
        std::fill(row + edge, row + edge + cutX, source[edge]);
        std::copy(source + edge, source + smallWidth, row + edge + cutX);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(result));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // The cache takes ownership of the new object and may delete it at once if it is over budget,
    // so the local copy is what gets returned.
    cache.insert(key, new QPixmap(pixmap), qMax(1, width * height * 4 / 1024));
    return pixmap;
}

void paintShadow(QPainter& painter, const QRectF& shapeRect, qreal cornerRadius, qreal blurRadius, QPointF offset,
    const QColor& color)
{
    if (color.alpha() == 0 || shapeRect.isEmpty())
        return;
    const qreal ratio = devicePixelRatioOf(painter);
    const QPixmap pixmap = shadowPixmap(shapeRect.size(), cornerRadius, blurRadius, color, ratio);
    painter.drawPixmap(shapeRect.topLeft() + offset - QPointF(blurRadius, blurRadius), pixmap);
}

namespace {

// Holds the pictures of paintCached only; clearing it leaves the shadows, which have their own
// cache.
QCache<QString, QPixmap>& paintCache()
{
    static QCache<QString, QPixmap> cache(qsizetype(64) * 1024); // cost in KiB
    return cache;
}

} // namespace

qreal devicePixelRatioOf(const QPainter& painter)
{
    const QTransform world = painter.worldTransform();
    const QTransform device = painter.deviceTransform();
    // The device transform contains the painter's own scale, so dividing that out leaves the pixel
    // ratio: a world scale of 0.97 on a ratio of 2 gives 1.94 / 0.97 = 2. Rotated, mirrored or
    // unevenly scaled painters fall through to the ratio the device reports.
    if (world.type() <= QTransform::TxScale && device.type() <= QTransform::TxScale && world.m11() > 0
        && device.m11() > 0 && qFuzzyCompare(world.m11(), world.m22()) && qFuzzyCompare(device.m11(), device.m22()))
        return device.m11() / world.m11();
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

// On a hit the paint function is not called, so the key must name everything its drawing depends
// on, such as colours and state. The painter's font and render hints are copied for the rendering
// but are not part of the key either.
void paintCached(QPainter& painter, const QRectF& rect, const QString& key,
    const std::function<void(QPainter& painter, const QRectF& rect)>& paint)
{
    const QTransform device = painter.deviceTransform();
    const qreal ratio = device.m11();
    const bool plain = painter.worldTransform().type() <= QTransform::TxTranslate
        && device.type() <= QTransform::TxScale && ratio > 0 && qFuzzyCompare(ratio, device.m22());
    // Under a scaled or rotated painter, or above 4096 device pixels a side, the drawing is done
    // directly and nothing is stored.
    if (!plain || rect.isEmpty() || rect.width() * ratio > 4096 || rect.height() * ratio > 4096) {
        paint(painter, rect);
        return;
    }
    // Where the rect lands on the device: whole pixels plus a fraction, kept in eighths so a drawing
    // at half-pixel positions is cached as drawn, not shifted.
    const QPointF at = device.map(rect.topLeft());
    const QPointF whole(std::floor(at.x()), std::floor(at.y()));
    // A left edge at device pixel 10.5 gives whole 10 and fraction 0.5. Rounding can bring the
    // fraction up to 1, as 10.97 does, which the picture's width and height allow for.
    const QPointF fraction(std::round((at.x() - whole.x()) * 8) / 8, std::round((at.y() - whole.y()) * 8) / 8);
    const QSizeF size = rect.size();
    const QString fullKey = key
        + QStringLiteral("|%1x%2|%3|%4,%5")
              .arg(size.width())
              .arg(size.height())
              .arg(ratio)
              .arg(fraction.x())
              .arg(fraction.y());
    QCache<QString, QPixmap>& cache = paintCache();
    QPixmap pixmap;
    if (const QPixmap* found = cache.object(fullKey)) {
        pixmap = *found;
    } else {
        // Includes the fraction and one spare pixel, so a shifted antialiased edge is not clipped:
        // 20 units at ratio 2 with fraction 0.5 need 42 pixels.
        const int width = qCeil(size.width() * ratio + fraction.x()) + 1;
        const int height = qCeil(size.height() * ratio + fraction.y()) + 1;
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the image is moved into the pixmap.
            QPainter local(&image);
            local.setRenderHints(painter.renderHints());
            local.setFont(painter.font());
            // The image carries the ratio, so the painter works in logical units and the device
            // fraction is divided back.
            paint(local, QRectF(fraction / ratio, size));
        }
        pixmap = QPixmap::fromImage(std::move(image));
        // Counted in 64 bits, and at least 1 so that small pictures also use up budget.
        cache.insert(fullKey, new QPixmap(pixmap), qMax(1, int(qint64(width) * height * 4 / 1024)));
    }
    // Back from device pixels to the painter's logical coordinates, at the whole-pixel corner.
    painter.drawPixmap(device.inverted().map(whole), pixmap);
}

void clearPaintCache()
{
    paintCache().clear();
}

void paintGradientText(
    QPainter& painter, QPointF baseline, const QString& text, const QFont& font, const ThemeGradient& gradient)
{
    QPainterPath path;
    path.addText(baseline, font, text);
    const QFontMetricsF metrics(font, painter.device());
    // The gradient spans the line box, not the glyph outlines, so its colours sit at the same
    // height whatever the letters are.
    const QRectF frame(
        baseline.x(), baseline.y() - metrics.ascent(), metrics.horizontalAdvance(text), metrics.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, gradient.brush(frame));
    painter.restore();
}

qreal textWidth(const QFont& font, const QString& text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

qreal lineHeight(const QFont& font)
{
    const QFontMetricsF metrics(font);
    return metrics.ascent() + metrics.descent();
}

// Each line's top is a multiple of the font height, counted from 0. Empty text gives no lines, and
// a maxLines of 0 or less means no limit.
QList<KitTextLine> wrapTextLines(const QString& text, const QFont& font, qreal width, int maxLines)
{
    QList<KitTextLine> lines;
    if (text.isEmpty())
        return lines;
    const qreal lineWidth = std::max<qreal>(width, 1);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const qreal step = QFontMetricsF(font).height();
    bool cut = false;
    int lastStart = 0;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        // Tested only once a further line exists, so text that exactly fills maxLines is not cut.
        // lastStart still points at the last kept line.
        if (maxLines > 0 && lines.size() == maxLines) {
            cut = true;
            break;
        }
        lastStart = line.textStart();
        lines.append({text.mid(line.textStart(), line.textLength()).trimmed(), lines.size() * step});
    }
    layout.endLayout();
    if (cut) {
        // The last kept line takes the rest of the text, cut with an ellipsis where it ends.
        const QFontMetricsF metrics(font);
        lines.last().text = metrics.elidedText(text.mid(lastStart).simplified(), Qt::ElideRight, lineWidth);
    }
    return lines;
}

qreal paintWrappedText(
    QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color, int maxLines)
{
    const QList<KitTextLine> lines = wrapTextLines(text, font, rect.width(), maxLines);
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    for (const KitTextLine& line : lines)
        painter.drawText(QPointF(rect.left(), rect.top() + line.top + metrics.ascent()), line.text);
    painter.restore();
    // The height used, which can exceed the rect's because only its width limits the text; no
    // lines give 0.
    return lines.isEmpty() ? 0 : lines.last().top + metrics.height();
}

void paintTextLine(
    QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color, bool elide)
{
    const QFontMetricsF metrics(font);
    // Half a unit of slack keeps text measured at the rect's own width from being cut by rounding.
    // Without elide, long text runs past the right edge.
    const QString shown = elide ? metrics.elidedText(text, Qt::ElideRight, rect.width() + 0.5) : text;
    // Centres ascent plus descent in the rect: height 20, ascent 11 and descent 3 put the baseline
    // 3 + 11 = 14 below the top.
    const qreal baseline = rect.top() + (rect.height() - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QPointF(rect.left(), baseline), shown);
    painter.restore();
}

void paintChevron(QPainter& painter, QPointF centre, bool up, const QColor& color)
{
    const qreal half = 2.6;
    // y grows downwards, so a negative rise puts the tip above the two ends. The mark is 5.2 wide
    // and 3 high before the pen's width.
    const qreal rise = up ? -1.5 : 1.5;
    QPainterPath path;
    path.moveTo(centre.x() - half, centre.y() - rise);
    path.lineTo(centre.x(), centre.y() + rise);
    path.lineTo(centre.x() + half, centre.y() - rise);
    QPen pen(color, 1.3);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.strokePath(path, pen);
}

} // namespace fernwake
