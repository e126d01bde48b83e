/*
 * Builds two closed outlines from cubic curves whose points are fractions of the target rectangle.
 */
#include "kit/FernwakeShapes.h"

namespace fernwake {

namespace {

// Turns fractions into points: in a 100 by 50 rectangle at the origin, (0.5, 0.12) becomes (50,
// 6).
struct UnitFrame {
    QRectF rect;
    QPointF operator()(qreal fx, qreal fy) const
    {
        return {rect.left() + fx * rect.width(), rect.top() + fy * rect.height()};
    }
};

} // namespace

// Runs clockwise from the top. The halves mirror each other about x = 0.5 (0.82 against 0.18), so
// a point moved on one side needs its partner moved too.
QPainterPath FernwakeDropletShape::path(const QRectF& rect)
{
    const UnitFrame at{rect};
    QPainterPath path;
    path.moveTo(at(0.5, 0.12));
    path.cubicTo(at(0.68, 0.12), at(0.84, 0.36), at(0.82, 0.58));
    path.cubicTo(at(0.8, 0.76), at(0.63, 0.9), at(0.5, 0.9));
    path.cubicTo(at(0.37, 0.9), at(0.2, 0.76), at(0.18, 0.58));
    path.cubicTo(at(0.16, 0.36), at(0.32, 0.12), at(0.5, 0.12));
    path.closeSubpath();
    return path;
}

// Mirrored about y = 0.5 in the same way, with its blunt side at the left.
QPainterPath OmbrixPlayMiniShape::path(const QRectF& rect)
{
    const UnitFrame at{rect};
    QPainterPath path;
    path.moveTo(at(0.14, 0.5));
    path.cubicTo(at(0.14, 0.13), at(0.28, 0.04), at(0.56, 0.23));
    path.cubicTo(at(0.88, 0.43), at(0.88, 0.57), at(0.56, 0.77));
    path.cubicTo(at(0.28, 0.96), at(0.14, 0.87), at(0.14, 0.5));
    path.closeSubpath();
    return path;
}

} // namespace fernwake
