/*
 * Turns the palette's colour components into QColor values and evenly spaced linear gradients. A
 * gradient is stored as a direction and a list of colours; over() takes the unit points from
 * startPoint() and endPoint() and the positions from stops(), and maps them onto the rectangle to
 * be painted. Each palette accessor keeps its value in a function-local static and returns a const
 * reference, so callers share one object and painting does not rebuild it.
 */
#include "kit/MetallicTheme.h"

namespace fernwake {

// The casts make the narrowing explicit: Qt 6 takes colour components as float.
QColor themeColor(double red, double green, double blue, double opacity)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(opacity));
}

// Works on a copy and replaces the alpha instead of multiplying it: a colour already at 0.5 that
// is given 0.34 ends at 0.34, not 0.17.
QColor withOpacity(const QColor& color, double opacity)
{
    QColor result = color;
    result.setAlphaF(float(opacity));
    return result;
}

QPointF ThemeGradient::startPoint() const
{
    switch (direction) {
    case Direction::Diagonal:
        return {0, 0};
    case Direction::TopToBottom:
        return {0.5, 0};
    case Direction::LeadingToTrailing:
        return {0, 0.5};
    }
    // Reached only when `direction` holds a value outside the enum. The switch has no default
    // case, so a compiler can warn when a new direction is not handled here.
    return {0, 0};
}

QPointF ThemeGradient::endPoint() const
{
    switch (direction) {
    case Direction::Diagonal:
        return {1, 1};
    case Direction::TopToBottom:
        return {0.5, 1};
    case Direction::LeadingToTrailing:
        return {1, 0.5};
    }
    return {1, 1};
}

QGradientStops ThemeGradient::stops() const
{
    QGradientStops result;
    const qsizetype count = colors.size();
    for (qsizetype i = 0; i < count; ++i) {
        // Dividing by count - 1 puts the last colour exactly on 1: four colours give 0, 1/3, 2/3
        // and 1. A single colour sits at 0, which avoids a division by zero, and an empty list
        // gives no stops.
        const double position = count > 1 ? double(i) / double(count - 1) : 0.0;
        result.append({position, colors[i]});
    }
    return result;
}

QLinearGradient ThemeGradient::over(const QRectF& rect) const
{
    // Scales a unit point by the rectangle's size, then offsets it by the top-left corner. For a
    // 200 by 40 rectangle at (10, 20), the unit point (1, 0.5) becomes (210, 40).
    const auto map = [&rect](QPointF unit) {
        return QPointF(rect.left() + unit.x() * rect.width(), rect.top() + unit.y() * rect.height());
    };
    QLinearGradient gradient(map(startPoint()), map(endPoint()));
    gradient.setStops(stops());
    return gradient;
}

namespace {

// Built by this file's static initialisers, unlike the values below. Accessors that read them,
// such as subtleBorder(), must first run after that, as calls made from main() do.
const QColor white = themeColor(1, 1, 1);
const QColor black = themeColor(0, 0, 0);

} // namespace

// Function-local statics: made once at first use, safe against concurrent first use.
const QColor& MetallicTheme::accentMint()
{
    static const QColor value = themeColor(0.76, 0.88, 0.83);
    return value;
}

const QColor& MetallicTheme::accentSilverIce()
{
    static const QColor value = themeColor(0.8, 0.87, 0.95);
    return value;
}

const QColor& MetallicTheme::accentWarning()
{
    static const QColor value = themeColor(0.94, 0.78, 0.5);
    return value;
}

const QColor& MetallicTheme::accentError()
{
    static const QColor value = themeColor(0.95, 0.49, 0.51);
    return value;
}

const QColor& MetallicTheme::inkOnSilver()
{
    static const QColor value = themeColor(0.06, 0.08, 0.11);
    return value;
}

const QColor& MetallicTheme::primaryText()
{
    static const QColor value = themeColor(0.95, 0.96, 0.98);
    return value;
}

const QColor& MetallicTheme::secondaryText()
{
    static const QColor value = themeColor(0.65, 0.7, 0.78);
    return value;
}

const QColor& MetallicTheme::mutedText()
{
    static const QColor value = themeColor(0.47, 0.52, 0.6);
    return value;
}

const QColor& MetallicTheme::recessedFill()
{
    // Painted normally, black at 0.28 keeps 72 percent of the colour beneath, so the result
    // depends on the surface it is laid on.
    static const QColor value = withOpacity(black, 0.28);
    return value;
}

const QColor& MetallicTheme::subtlePillFill()
{
    static const QColor value = withOpacity(white, 0.065);
    return value;
}

const QColor& MetallicTheme::subtleBorder()
{
    static const QColor value = withOpacity(white, 0.1);
    return value;
}

const ThemeGradient& MetallicTheme::canvasGradient()
{
    static const ThemeGradient value{ThemeGradient::Direction::Diagonal,
        {themeColor(0.055, 0.063, 0.082), themeColor(0.082, 0.094, 0.118), themeColor(0.047, 0.055, 0.071)}};
    return value;
}

const ThemeGradient& MetallicTheme::surfaceGradient()
{
    // The opacity changes along with the colour, from 0.92 to 0.95, so a little of what lies
    // beneath shows through.
    static const ThemeGradient value{ThemeGradient::Direction::Diagonal,
        {themeColor(0.145, 0.161, 0.192, 0.92), themeColor(0.098, 0.11, 0.133, 0.95)}};
    return value;
}

const ThemeGradient& MetallicTheme::chromeStroke()
{
    // The four stops fall at 0, 1/3, 2/3 and 1. Opacity drops from 0.34 through 0.14 to 0.07 and
    // rises again to 0.2, so the rim is strongest at the top-left corner and faintest two thirds
    // of the way across.
    static const ThemeGradient value{ThemeGradient::Direction::Diagonal,
        {withOpacity(white, 0.34), themeColor(0.68, 0.74, 0.82, 0.14), withOpacity(white, 0.07),
            themeColor(0.78, 0.88, 0.86, 0.2)}};
    return value;
}

const ThemeGradient& MetallicTheme::liquidSilverGradient()
{
    static const ThemeGradient value{ThemeGradient::Direction::Diagonal,
        {themeColor(0.98, 0.99, 1), themeColor(0.8, 0.85, 0.9), themeColor(0.87, 0.92, 0.9),
            themeColor(0.67, 0.73, 0.8)}};
    return value;
}

const ThemeGradient& MetallicTheme::primaryButtonGradient()
{
    static const ThemeGradient value{ThemeGradient::Direction::TopToBottom,
        {themeColor(0.95, 0.96, 0.98), themeColor(0.78, 0.82, 0.87), themeColor(0.85, 0.9, 0.89)}};
    return value;
}

const ThemeGradient& MetallicTheme::activeProgressGradient()
{
    static const ThemeGradient value{
        ThemeGradient::Direction::LeadingToTrailing, {themeColor(0.82, 0.88, 0.94), themeColor(0.76, 0.88, 0.83)}};
    return value;
}

const ThemeGradient& MetallicTheme::completedProgressGradient()
{
    static const ThemeGradient value{
        ThemeGradient::Direction::LeadingToTrailing, {themeColor(0.74, 0.86, 0.81, 0.8), themeColor(0.78, 0.89, 0.84)}};
    return value;
}

const ThemeGradient& MetallicTheme::glassGlareFill()
{
    static const ThemeGradient value{ThemeGradient::Direction::Diagonal,
        {withOpacity(white, 0.145), withOpacity(white, 0.05), withOpacity(white, 0.022)}};
    return value;
}

} // namespace fernwake
