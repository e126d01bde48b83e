#pragma once

#include "kit/KitFonts.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <functional>

namespace fernwake::testing {

// Loads the fonts the build copied into the application folder, once per test program.
inline void loadKitFonts()
{
    static const bool loaded = [] {
        KitFonts::loadBundledFonts(QStringLiteral(FERNWAKE_APP_DIR "/share/fonts"));
        return true;
    }();
    (void)loaded;
}

// Paints into a fresh image of `logicalSize` at `ratio` over `background`.
inline QImage paintImage(
    QSize logicalSize, qreal ratio, const QColor& background, const std::function<void(QPainter&)>& paint)
{
    QImage image(logicalSize * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(background);
    QPainter painter(&image);
    paint(painter);
    painter.end();
    return image;
}

// The colour at a logical point (top-left device pixel of it), unpremultiplied.
inline QColor pixelAt(const QImage& image, QPointF logical)
{
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(int(logical.x() * ratio), int(logical.y() * ratio));
}

// `source` composited over `destination` (both with their own opacity).
inline QColor over(const QColor& source, const QColor& destination)
{
    const double sa = source.alphaF();
    const double da = destination.alphaF();
    const double a = sa + da * (1 - sa);
    if (a <= 0)
        return QColor(0, 0, 0, 0);
    const auto channel = [&](double s, double d) { return (s * sa + d * da * (1 - sa)) / a; };
    return QColor::fromRgbF(float(channel(source.redF(), destination.redF())),
        float(channel(source.greenF(), destination.greenF())), float(channel(source.blueF(), destination.blueF())),
        float(a));
}

// Largest difference of any channel, alpha included, on the 0 to 1 scale.
inline double colorDistance(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.redF() - b.redF()), std::abs(a.greenF() - b.greenF()), std::abs(a.blueF() - b.blueF()),
        std::abs(a.alphaF() - b.alphaF())});
}

} // namespace fernwake::testing
