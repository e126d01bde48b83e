#pragma once

#include <QPainterPath>
#include <QRectF>

namespace fernwake {

// The droplet outline inside the brand badge; every point is a fraction of the rectangle's width and
// height, so it stretches with the rectangle.
struct FernwakeDropletShape {
    FernwakeDropletShape() = delete;
    static QPainterPath path(const QRectF& rect);
};

// The companion player's small rounded play mark, drawn the same way.
struct OmbrixPlayMiniShape {
    OmbrixPlayMiniShape() = delete;
    static QPainterPath path(const QRectF& rect);
};

} // namespace fernwake
