#pragma once

#include <QBrush>
#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QPointF>
#include <QRectF>

namespace fernwake {

// A linear gradient of the palette: colours spaced evenly from the start to the end unit point of the
// shape it fills. It is laid over a concrete rectangle only when drawn, so one value serves every size.
struct ThemeGradient {
    enum class Direction {
        Diagonal, // top-leading to bottom-trailing
        TopToBottom,
        LeadingToTrailing,
    };

    Direction direction = Direction::Diagonal;
    QList<QColor> colors;

    // Unit points of the filled shape, (0, 0) top-leading and (1, 1) bottom-trailing.
    QPointF startPoint() const;
    QPointF endPoint() const;
    // Evenly spaced stops: 0 and 1 for two colours, 0, 0.5 and 1 for three, and so on.
    QGradientStops stops() const;
    // The gradient laid over `rect` in the painter's logical coordinates.
    QLinearGradient over(const QRectF& rect) const;
    QBrush brush(const QRectF& rect) const { return QBrush(over(rect)); }
};

// The application's one palette: fixed colours and gradients of the dark metallic look. Not
// configurable, no light variant, never stored. Each member is made on first use and never changes.
struct MetallicTheme {
    MetallicTheme() = delete;

    static const QColor& accentMint();
    static const QColor& accentSilverIce();
    static const QColor& accentWarning();
    static const QColor& accentError();
    static const QColor& inkOnSilver();
    static const QColor& primaryText();
    static const QColor& secondaryText();
    static const QColor& mutedText();
    static const QColor& recessedFill();
    static const QColor& subtlePillFill();
    static const QColor& subtleBorder();

    static const ThemeGradient& canvasGradient();
    static const ThemeGradient& surfaceGradient();
    static const ThemeGradient& chromeStroke();
    static const ThemeGradient& liquidSilverGradient();
    static const ThemeGradient& primaryButtonGradient();
    static const ThemeGradient& activeProgressGradient();
    static const ThemeGradient& completedProgressGradient();
    static const ThemeGradient& glassGlareFill();
};

// An sRGB colour from components 0 to 1 as written, with an opacity.
QColor themeColor(double red, double green, double blue, double opacity = 1.0);
// `color` with its opacity replaced (the platform's "colour at 0.34").
QColor withOpacity(const QColor& color, double opacity);

} // namespace fernwake
