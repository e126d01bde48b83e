/*
 * Draws a small glass capsule with an optional symbol or dot before its text, as a passive widget
 * and as a clickable button. Both go through the static sizeFor and paint of the pill, so
 * measuring and drawing rest on the same padding, spacing and choice of mark. The pill's setters
 * store a value and then either repaint or, where the size may change, go through changed(). On a
 * repaint the widget works out its natural area, paint builds a cache key from the look, and
 * paintDirect lays out mark and text from left to right.
 */
#include "kit/MetallicGlassGlarePill.h"

#include "kit/KitFonts.h"
#include "kit/KitIcons.h"
#include "kit/KitPainting.h"

#include <QPainter>
#include <QtMath>

namespace fernwake {

namespace {

constexpr qreal spacing = 5.5;
constexpr qreal dotSide = 5.5;
constexpr qreal symbolPointSize = 10;
constexpr qreal horizontalPadding = 10;
constexpr qreal verticalPadding = 4;
constexpr qreal rimWidth = 0.85;

QFont pillFont()
{
    return kitFont(10.5, FontWeight::Semibold, FontDesign::Monospaced);
}

enum class Mark { None, Symbol, Dot };

// A symbol wins over the dot: with both given, showDot has no effect. Sizing and drawing both ask
// this function, so the space kept fits the mark drawn.
Mark markFor(const std::optional<QString>& systemImage, bool showDot)
{
    if (systemImage)
        return Mark::Symbol;
    return showDot ? Mark::Dot : Mark::None;
}

qreal markWidth(Mark mark)
{
    switch (mark) {
    case Mark::Symbol:
        return KitIcons::symbolBoxSize(symbolPointSize);
    case Mark::Dot:
        return dotSide;
    case Mark::None:
        break;
    }
    return 0;
}

// Colour of the symbol. Warning is tested first, so it wins when both flags are set.
QColor tint(bool isSecondaryGreen, bool isWarning)
{
    if (isWarning)
        return MetallicTheme::accentWarning();
    if (isSecondaryGreen)
        return MetallicTheme::accentMint();
    return MetallicTheme::secondaryText();
}

// Follows the same order as tint(); the two differ in the neutral case, where the dot takes the
// muted colour.
QColor dotColor(bool isSecondaryGreen, bool isWarning)
{
    if (isWarning)
        return MetallicTheme::accentWarning();
    if (isSecondaryGreen)
        return MetallicTheme::accentMint();
    return MetallicTheme::mutedText();
}

} // namespace

MetallicGlassGlarePill::MetallicGlassGlarePill(const QString& text, std::optional<QString> systemImage, bool showDot,
    bool isSecondaryGreen, bool isWarning, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_systemImage(std::move(systemImage))
    , m_showDot(showDot)
    , m_isSecondaryGreen(isSecondaryGreen)
    , m_isWarning(isWarning)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Maximum lets a layout make the pill narrower than sizeHint(), down to minimumSizeHint(), but
    // not wider; the height is fixed.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(text);
}

// For changes that can alter the size: the layout has to ask for the hints again before the new
// look fits. Changes of colour alone call update() directly.
void MetallicGlassGlarePill::changed()
{
    setAccessibleName(m_text);
    updateGeometry();
    update();
}

void MetallicGlassGlarePill::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    changed();
}

void MetallicGlassGlarePill::setSystemImage(std::optional<QString> systemImage)
{
    m_systemImage = std::move(systemImage);
    changed();
}

void MetallicGlassGlarePill::setShowDot(bool showDot)
{
    m_showDot = showDot;
    changed();
}

void MetallicGlassGlarePill::setSecondaryGreen(bool isSecondaryGreen)
{
    m_isSecondaryGreen = isSecondaryGreen;
    update();
}

void MetallicGlassGlarePill::setWarning(bool isWarning)
{
    m_isWarning = isWarning;
    update();
}

QColor MetallicGlassGlarePill::textColor()
{
    return themeColor(0.9, 0.93, 0.93);
}

// Three stops along the diagonal, starting from white in each variant. Warning wins over green, in
// step with tint() and dotColor().
ThemeGradient MetallicGlassGlarePill::rimGradient(bool isSecondaryGreen, bool isWarning)
{
    const QColor white = Qt::white;
    if (isWarning) {
        const QColor& warning = MetallicTheme::accentWarning();
        return {ThemeGradient::Direction::Diagonal,
            {withOpacity(white, 0.28), withOpacity(warning, 0.45), withOpacity(warning, 0.22)}};
    }
    if (isSecondaryGreen) {
        const QColor& mint = MetallicTheme::accentMint();
        return {ThemeGradient::Direction::Diagonal,
            {withOpacity(white, 0.32), withOpacity(mint, 0.38), withOpacity(mint, 0.22)}};
    }
    return {ThemeGradient::Direction::Diagonal,
        {withOpacity(white, 0.32), withOpacity(white, 0.14), withOpacity(white, 0.08)}};
}

// The spacing counts only when there is a mark. A dot with text 40 wide gives 5.5 + 5.5 + 40 = 51,
// plus 2 * 10 of padding, so 71. A symbol can raise the height above the text line; the dot is
// left out of the height.
QSizeF MetallicGlassGlarePill::sizeFor(const QString& text, const std::optional<QString>& systemImage, bool showDot)
{
    const QFont font = pillFont();
    const Mark mark = markFor(systemImage, showDot);
    const qreal mw = markWidth(mark);
    const qreal content = (mw > 0 ? mw + spacing : 0) + textWidth(font, text);
    const qreal height = std::max(lineHeight(font), mark == Mark::Symbol ? mw : 0.0);
    return {content + 2 * horizontalPadding, height + 2 * verticalPadding};
}

QSize MetallicGlassGlarePill::sizeHint() const
{
    const QSizeF size = sizeFor(m_text, m_systemImage, m_showDot);
    return {qCeil(size.width()), qCeil(size.height())};
}

QSize MetallicGlassGlarePill::minimumSizeHint() const
{
    // The text may be cut, down to its mark and padding.
    const QSizeF size = sizeFor(QString(), m_systemImage, m_showDot);
    return {qCeil(size.width()), qCeil(size.height())};
}

void MetallicGlassGlarePill::paint(QPainter& painter, const QRectF& rect, const QString& text,
    const std::optional<QString>& systemImage, bool showDot, bool isSecondaryGreen, bool isWarning)
{
    // has_value() is part of the key because value_or maps a missing symbol and an empty one to
    // the same text, while the empty one still takes up a mark's width.
    const QString key = QStringLiteral("glass|%1|%2|%3|%4|%5|%6")
                            .arg(text, systemImage.value_or(QString()))
                            .arg(systemImage.has_value())
                            .arg(showDot)
                            .arg(isSecondaryGreen)
                            .arg(isWarning);
    paintCached(painter, rect, key, [&](QPainter& p, const QRectF& r) {
        paintDirect(p, r, text, systemImage, showDot, isSecondaryGreen, isWarning);
    });
}

void MetallicGlassGlarePill::paintDirect(QPainter& painter, const QRectF& rect, const QString& text,
    const std::optional<QString>& systemImage, bool showDot, bool isSecondaryGreen, bool isWarning)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = rect.height() / 2;
    fillContinuousRect(painter, rect, radius, MetallicTheme::glassGlareFill().brush(rect));
    strokeRimInside(painter, rect, radius, rimGradient(isSecondaryGreen, isWarning).brush(rect), rimWidth);

    const Mark mark = markFor(systemImage, showDot);
    // x is the left edge of the next item and moves past the mark and its spacing, matching the
    // sum in sizeFor.
    qreal x = rect.left() + horizontalPadding;
    const qreal centreY = rect.center().y();
    if (mark == Mark::Symbol) {
        const qreal side = markWidth(mark);
        // Mark::Symbol is chosen only when systemImage is set, so the dereference has a value to
        // read.
        KitIcons::paintSymbol(painter, QRectF(x, centreY - side / 2, side, side), *systemImage, symbolPointSize,
            FontWeight::Semibold, tint(isSecondaryGreen, isWarning));
        x += side + spacing;
    } else if (mark == Mark::Dot) {
        // Without a pen the dot keeps its exact 5.5 width; an outline would make it larger.
        painter.setPen(Qt::NoPen);
        painter.setBrush(dotColor(isSecondaryGreen, isWarning));
        painter.drawEllipse(QRectF(x, centreY - dotSide / 2, dotSide, dotSide));
        x += dotSide + spacing;
    }
    // The text gets what is left before the right padding. At the natural width of 71 with a dot,
    // x is 21 and 71 - 10 - 21 = 40 remains, the full text; at 50 it is 19. The max keeps a very
    // narrow pill from giving a negative width.
    const QRectF textRect(x, rect.top(), std::max(0.0, rect.right() - horizontalPadding - x), rect.height());
    paintTextLine(painter, textRect, text, pillFont(), isWarning ? MetallicTheme::accentWarning() : textColor(), true);
    painter.restore();
}

void MetallicGlassGlarePill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QSizeF natural = sizeFor(m_text, m_systemImage, m_showDot);
    QRectF area = centredToHeight(rect(), natural.height());
    // A widget wider than the pill does not stretch it, and a narrower one passes its own width
    // on, which leaves less room for the text.
    area.setWidth(std::min(area.width(), natural.width()));
    paint(painter, area, m_text, m_systemImage, m_showDot, m_isSecondaryGreen, m_isWarning);
}

MetallicGlassPillButton::MetallicGlassPillButton(const QString& helpText, QWidget* parent)
    : QAbstractButton(parent)
{
    setToolTip(helpText);
    setAccessibleName(helpText);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MetallicGlassPillButton::setLook(const QString& text, const QString& symbol, bool green, bool warning)
{
    // A repeated call with the same look costs neither a layout pass nor a repaint, so callers may
    // pass the current look freely.
    if (text == m_text && symbol == m_symbol && green == m_green && warning == m_warning)
        return;
    m_text = text;
    m_symbol = symbol;
    m_green = green;
    m_warning = warning;
    updateGeometry();
    update();
}

QSize MetallicGlassPillButton::sizeHint() const
{
    // toSize() rounds to the nearest whole number and may round down, so one pixel is added: a
    // width of 71.4 becomes 71 + 1 = 72 and the pill still fits.
    return MetallicGlassGlarePill::sizeFor(m_text, m_symbol, false).toSize() + QSize(1, 1);
}

void MetallicGlassPillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pill's paint takes no pressed state, so the dimming is set on the painter beforehand.
    if (isDown())
        painter.setOpacity(0.75);
    // The size must be computed with the same arguments as in sizeHint(), or the pill would no
    // longer match the room the button asked for.
    MetallicGlassGlarePill::paint(painter,
        QRectF(QPointF(0, 0), MetallicGlassGlarePill::sizeFor(m_text, m_symbol, false)), m_text, m_symbol, false,
        m_green, m_warning);
}

} // namespace fernwake
