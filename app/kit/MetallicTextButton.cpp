/*
 * Draws capsule buttons in two styles, runs a stored action on click and animates the press. The
 * pressed and released signals drive m_press between 0 and 1, its changes ask for a repaint, and
 * paintEvent() packs that value with the enabled and focus state for drawing. paint() caches the
 * resting frames of plain title buttons, while paintDirect() does the drawing and also takes a
 * leading symbol and label colour. The primary and secondary classes fix the style; the symbol
 * button measures and paints its own content over the shared capsule.
 */
#include "kit/MetallicTextButton.h"

#include "kit/KitFonts.h"
#include "kit/KitIcons.h"
#include "kit/KitKeyboard.h"
#include "kit/KitMetrics.h"
#include "kit/KitMotion.h"
#include "kit/KitPainting.h"
#include "kit/MetallicTheme.h"

#include <QPainter>
#include <QtMath>

namespace fernwake {

namespace {
// A leading symbol takes the title's size (12.5 in both styles).
constexpr qreal kSymbolSize = 12.5;
} // namespace

namespace {

// At full press a capsule 100 wide is drawn 98 wide about its centre.
constexpr qreal pressedScale = 0.98;
constexpr int pressDurationMs = 130;

} // namespace

QFont MetallicTextButton::titleFont(MetallicButtonStyle style)
{
    return kitFont(
        12.5, style == MetallicButtonStyle::Primary ? FontWeight::Semibold : FontWeight::Medium, FontDesign::Rounded);
}

qreal MetallicTextButton::horizontalPadding(MetallicButtonStyle style)
{
    return style == MetallicButtonStyle::Primary ? 15 : 13;
}

MetallicTextButton::MetallicTextButton(
    MetallicButtonStyle style, const QString& title, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(style)
    , m_action(std::move(action))
    , m_press(new EasedValue(0, pressDurationMs, kitEaseOut(), this))
{
    setText(title);
    setAccessibleName(title);
    // Tab gives focus but a mouse click does not, so clicking brings up no focus ring.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // QWidget::update has several overloads; qOverload<> picks the one without arguments, which
    // repaints the whole widget.
    connect(m_press, &EasedValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::pressed, this, [this] { m_press->animateTo(1); });
    connect(this, &QAbstractButton::released, this, [this] { m_press->animateTo(0); });
    // m_action is read at the time of the click, so setAction() takes effect without a new
    // connection, and an empty action does nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

MetallicTextButton::~MetallicTextButton() = default;

void MetallicTextButton::setAction(std::function<void()> action)
{
    m_action = std::move(action);
}

qreal MetallicTextButton::pressAmount() const
{
    return m_press->value();
}

QSizeF MetallicTextButton::sizeFor(MetallicButtonStyle style, const QString& title)
{
    const QFont font = titleFont(style);
    // A title 60 wide gives 90 for the primary style and 86 for the secondary.
    return {textWidth(font, title) + 2 * horizontalPadding(style), lineHeight(font) + 2 * verticalPadding};
}

// An empty name removes the symbol, and an absent colour brings back the style's own ink. The
// symbol changes the width, so the layout is told too.
void MetallicTextButton::setLeadingSymbol(const QString& systemName, const std::optional<QColor>& labelColor)
{
    m_symbol = systemName;
    m_labelColor = labelColor;
    updateGeometry();
    update();
}

qreal MetallicTextButton::labelWidth() const
{
    const QFont font = titleFont(m_style);
    // The 6 is the gap between symbol and title; paintDirect() uses the same number, and the two
    // must agree or the content would no longer fit its padding.
    const qreal symbol = m_symbol.isEmpty() ? 0 : KitIcons::symbolBoxSize(kSymbolSize) + 6;
    return symbol + textWidth(font, text());
}

QSize MetallicTextButton::sizeHint() const
{
    const QSizeF size = sizeFor(m_style, text());
    // The title's width cancels out, leaving what the symbol and its gap add, or 0 without a
    // symbol.
    const qreal extra = labelWidth() - textWidth(titleFont(m_style), text());
    return {qCeil(size.width() + extra), qCeil(size.height())};
}

void MetallicTextButton::paint(QPainter& painter, const QRectF& rect, MetallicButtonStyle style, const QString& title,
    const KitControlState& state)
{
    // The cache key leaves out symbol and label colour, so paintEvent() sends buttons with either
    // straight to paintDirect(). Title and state go in through one arg() call, which keeps a title
    // containing %3 from being filled in as a placeholder.
    const auto draw = [&](QPainter& p, const QRectF& r) { paintDirect(p, r, style, title, state); };
    // Frames of the press animation are drawn directly: caching them would only fill the cache.
    if (state.pressAmount == 0 || state.pressAmount == 1)
        paintCached(painter, rect, QStringLiteral("text|%1|%2|%3").arg(int(style)).arg(title, stateKey(state)), draw);
    else
        draw(painter, rect);
}

void MetallicTextButton::paintDirect(QPainter& painter, const QRectF& rect, MetallicButtonStyle style,
    const QString& title, const KitControlState& state, const QString& symbol, const std::optional<QColor>& labelColor)
{
    const qreal press = std::clamp(state.pressAmount, qreal(0), qreal(1));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    qreal opacity = state.enabled ? 1.0 : KitOpacity::disabled;
    // The primary style fades to 0.84 at full press; the secondary one instead brightens its fill
    // from 0.075 to 0.14.
    if (style == MetallicButtonStyle::Primary)
        opacity *= 1 - 0.16 * press;
    // Multiplied with the painter's present opacity, so a fade set by the caller is kept.
    painter.setOpacity(painter.opacity() * opacity);
    const qreal scale = 1 - (1 - pressedScale) * press;
    if (scale != 1) {
        const QPointF centre = rect.center();
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
    }
    const qreal radius = rect.height() / 2;
    if (style == MetallicButtonStyle::Primary) {
        fillContinuousRect(painter, rect, radius, MetallicTheme::primaryButtonGradient().brush(rect));
        strokeRimInside(painter, rect, radius, withOpacity(Qt::white, 0.68), 0.8);
    } else {
        fillContinuousRect(painter, rect, radius, withOpacity(Qt::white, 0.075 + (0.14 - 0.075) * press));
        strokeRimInside(painter, rect, radius, MetallicTheme::chromeStroke().brush(rect), 0.85);
    }
    const QFont font = titleFont(style);
    const QColor ink = labelColor               ? *labelColor
        : style == MetallicButtonStyle::Primary ? MetallicTheme::inkOnSilver()
                                                : MetallicTheme::primaryText();
    const qreal box = symbol.isEmpty() ? 0 : KitIcons::symbolBoxSize(kSymbolSize);
    const qreal lead = symbol.isEmpty() ? 0 : box + 6;
    const qreal width = textWidth(font, title);
    // Symbol, gap and title are centred as one block: with a lead of 20 and a title of 40 in a
    // capsule 100 wide, the block starts at 20 and the title at 40.
    const qreal left = rect.center().x() - (lead + width) / 2;
    if (!symbol.isEmpty())
        KitIcons::paintSymbol(painter, QRectF(left, rect.center().y() - box / 2, box, box), symbol, kSymbolSize,
            FontWeight::Semibold, ink);
    const QRectF textRect(left + lead, rect.top(), width + 1, rect.height());
    paintTextLine(painter, textRect, title, font, ink, false);
    if (state.focused)
        paintFocusRing(painter, rect, radius);
    painter.restore();
}

void MetallicTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF area = centredToHeight(rect(), sizeFor(m_style, text()).height());
    const KitControlState state{pressAmount(), isEnabled(), hasFocus()};
    if (m_symbol.isEmpty() && !m_labelColor) {
        paint(painter, area, m_style, text(), state);
        return;
    }
    paintDirect(painter, area, m_style, text(), state, m_symbol, m_labelColor);
}

void MetallicTextButton::keyPressEvent(QKeyEvent* event)
{
    // Keys that clickOnReturn() does not take go on to the base class, which handles Space.
    if (!clickOnReturn(*this, event))
        QAbstractButton::keyPressEvent(event);
}

MetallicPrimaryButton::MetallicPrimaryButton(const QString& title, std::function<void()> action, QWidget* parent)
    : MetallicTextButton(MetallicButtonStyle::Primary, title, std::move(action), parent)
{ }

MetallicSecondaryButton::MetallicSecondaryButton(const QString& title, std::function<void()> action, QWidget* parent)
    : MetallicTextButton(MetallicButtonStyle::Secondary, title, std::move(action), parent)
{ }

namespace {

// The companion screen's buttons set their symbol 5 from the title.
constexpr qreal symbolGap = 5;

} // namespace

// The symbol is kept in this class and not passed to setLeadingSymbol(), so its gap is the 5 above
// and not the base's 6.
MetallicSymbolTextButton::MetallicSymbolTextButton(MetallicButtonStyle style, const QString& symbol,
    const QString& title, std::function<void()> action, QWidget* parent)
    : MetallicTextButton(style, title, std::move(action), parent)
    , m_symbol(symbol)
{ }

void MetallicSymbolTextButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

QSize MetallicSymbolTextButton::sizeHint() const
{
    const QFont font = titleFont(buttonStyle());
    const qreal symbol = KitIcons::symbolBoxSize(12.5);
    // The symbol's box and gap are counted even when the symbol name is empty.
    const qreal width = symbol + symbolGap + textWidth(font, text()) + 2 * horizontalPadding(buttonStyle());
    return {qCeil(width), qCeil(lineHeight(font) + 2 * verticalPadding)};
}

void MetallicSymbolTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = centredToHeight(rect(), sizeHint().height());
    const KitControlState state{pressAmount(), isEnabled(), hasFocus()};
    // The capsule from the kit, then the symbol and title drawn with the same press and fade.
    MetallicTextButton::paint(painter, area, buttonStyle(), QString(), state);
    const qreal press = std::clamp(state.pressAmount, qreal(0), qreal(1));
    qreal opacity = state.enabled ? 1.0 : KitOpacity::disabled;
    if (buttonStyle() == MetallicButtonStyle::Primary)
        opacity *= 1 - 0.16 * press;
    painter.setOpacity(opacity);
    // The 0.02 equals 1 - pressedScale, and the 0.16 above is the fade in paintDirect(); if either
    // differed, the content would shrink or fade out of step with the capsule.
    const qreal scale = 1 - 0.02 * press;
    const QPointF centre = area.center();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    const QFont font = titleFont(buttonStyle());
    const QColor ink =
        buttonStyle() == MetallicButtonStyle::Primary ? MetallicTheme::inkOnSilver() : MetallicTheme::primaryText();
    const qreal symbolSide = KitIcons::symbolBoxSize(12.5);
    const qreal contentWidth = symbolSide + symbolGap + textWidth(font, text());
    const qreal left = area.center().x() - contentWidth / 2;
    // The symbol follows the title's weight here; paintDirect() draws its symbol semibold in both
    // styles.
    const FontWeight weight = buttonStyle() == MetallicButtonStyle::Primary ? FontWeight::Semibold : FontWeight::Medium;
    KitIcons::paintSymbol(
        painter, QRectF(left, area.center().y() - symbolSide / 2, symbolSide, symbolSide), m_symbol, 12.5, weight, ink);
    paintTextLine(painter,
        QRectF(left + symbolSide + symbolGap, area.top(), textWidth(font, text()) + 1, area.height()), text(), font,
        ink, false);
}

} // namespace fernwake
