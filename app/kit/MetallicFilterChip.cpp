/*
 * Implements a selectable capsule whose look fades between a plain and a silver style. The
 * selected flag changes at once, while a separate eased value runs to 0 or 1 and asks for a
 * repaint on each change; painting reads the eased value, not the flag. A click runs the stored
 * action and leaves the selection alone, so the owner has to call setSelected. The static paint
 * uses the cache for the two resting looks and draws the frames between them directly.
 */
#include "kit/MetallicFilterChip.h"

#include "kit/KitFonts.h"
#include "kit/KitKeyboard.h"
#include "kit/KitMetrics.h"
#include "kit/KitMotion.h"
#include "kit/KitPainting.h"
#include "kit/MetallicTheme.h"

#include <QPainter>
#include <QtMath>

namespace fernwake {

namespace {

constexpr qreal horizontalPadding = 13;
constexpr qreal verticalPadding = 6;
constexpr qreal rimWidth = 0.75;
constexpr int selectionDurationMs = 140;
constexpr qreal pressedOpacity = 0.72;

QFont chipFont(bool selected)
{
    return kitFont(12, selected ? FontWeight::Semibold : FontWeight::Medium, FontDesign::Rounded);
}

// Blends the four channels, alpha included, in a straight line: 0.2 to 0.8 at amount 0.5 gives
// 0.5. The amount is expected within 0 to 1, which paintDirect ensures by clamping.
QColor mix(const QColor& from, const QColor& to, qreal amount)
{
    const auto lerp = [amount](float a, float b) { return a + (b - a) * float(amount); };
    return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
        lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}

} // namespace

MetallicFilterChip::MetallicFilterChip(
    const QString& title, bool isSelected, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_title(title)
    , m_isSelected(isSelected)
    , m_action(std::move(action))
    , m_selection(new EasedValue(isSelected ? 1 : 0, selectionDurationMs, kitEaseInOut(), this))
{
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_selection, &EasedValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

MetallicFilterChip::~MetallicFilterChip() = default;

// Painting and sizing use m_title, while the base class keeps its own text, so both are set
// together. The width follows the title, hence updateGeometry.
void MetallicFilterChip::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    setText(title);
    setAccessibleName(title);
    updateGeometry();
    update();
}

void MetallicFilterChip::setSelected(bool isSelected)
{
    if (isSelected == m_isSelected)
        return;
    m_isSelected = isSelected;
    // No update() is needed here, since valueChanged repaints the chip. Until the run ends,
    // isSelected() already gives the new state while selectionAmount() lies on the way to it.
    m_selection->animateTo(isSelected ? 1 : 0);
}

void MetallicFilterChip::setAction(std::function<void()> action)
{
    m_action = std::move(action);
}

qreal MetallicFilterChip::selectionAmount() const
{
    return m_selection->value();
}

// Measures the title in both weights and keeps the wider, so the size does not depend on the
// selection. Widths of 40 and 38 give 40 + 2 * 13 = 66.
QSizeF MetallicFilterChip::sizeFor(const QString& title)
{
    const qreal width = std::max(textWidth(chipFont(true), title), textWidth(chipFont(false), title));
    return {width + 2 * horizontalPadding, lineHeight(chipFont(true)) + 2 * verticalPadding};
}

QSize MetallicFilterChip::sizeHint() const
{
    const QSizeF size = sizeFor(m_title);
    return {qCeil(size.width()), qCeil(size.height())};
}

void MetallicFilterChip::paint(
    QPainter& painter, const QRectF& rect, const QString& title, qreal selectionAmount, const KitControlState& state)
{
    const auto draw = [&](QPainter& p, const QRectF& r) { paintDirect(p, r, title, selectionAmount, state); };
    // A frame of the fade has its own amount, so its picture would hardly be used again and would
    // only fill the cache.
    if (selectionAmount == 0 || selectionAmount == 1)
        paintCached(
            painter, rect, QStringLiteral("chip|%1|%2|%3").arg(title).arg(selectionAmount).arg(stateKey(state)), draw);
    else
        draw(painter, rect);
}

void MetallicFilterChip::paintDirect(
    QPainter& painter, const QRectF& rect, const QString& title, qreal selectionAmount, const KitControlState& state)
{
    const qreal s = std::clamp(selectionAmount, qreal(0), qreal(1));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    qreal opacity = state.enabled ? 1.0 : KitOpacity::disabled;
    opacity *= 1 - (1 - pressedOpacity) * std::clamp(state.pressAmount, qreal(0), qreal(1));
    painter.setOpacity(painter.opacity() * opacity);
    const qreal radius = rect.height() / 2;
    // The state's dimming is already in `base`, and the two layers share it out: at s = 0.25 the
    // plain look is drawn at 0.75 * base and the silver one at 0.25 * base. At rest one of the two
    // is skipped.
    const qreal base = painter.opacity();
    if (s < 1) {
        painter.setOpacity(base * (1 - s));
        fillContinuousRect(painter, rect, radius, MetallicTheme::subtlePillFill());
        strokeRimInside(painter, rect, radius, MetallicTheme::subtleBorder(), rimWidth);
    }
    if (s > 0) {
        painter.setOpacity(base * s);
        fillContinuousRect(painter, rect, radius, MetallicTheme::primaryButtonGradient().brush(rect));
        strokeRimInside(painter, rect, radius, withOpacity(Qt::white, 0.55), rimWidth);
    }
    // Back to the full base, or the title would keep the opacity of the last layer.
    painter.setOpacity(base);
    // A weight cannot be blended, so the font switches halfway while the ink changes gradually.
    // The width is measured in the current font to keep the title centred after the switch.
    const QFont font = chipFont(s >= 0.5);
    const QColor ink = mix(MetallicTheme::secondaryText(), MetallicTheme::inkOnSilver(), s);
    const qreal width = textWidth(font, title);
    paintTextLine(
        painter, QRectF(rect.center().x() - width / 2, rect.top(), width + 1, rect.height()), title, font, ink, false);
    if (state.focused)
        paintFocusRing(painter, rect, radius);
    painter.restore();
}

void MetallicFilterChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The widget's height is rounded up to whole pixels, so the capsule is fitted to the exact
    // natural height instead of the widget's.
    const QRectF area = centredToHeight(rect(), sizeFor(m_title).height());
    paint(painter, area, m_title, selectionAmount(), {isDown() ? 1.0 : 0.0, isEnabled(), hasFocus()});
}

void MetallicFilterChip::keyPressEvent(QKeyEvent* event)
{
    if (!clickOnReturn(*this, event))
        QAbstractButton::keyPressEvent(event);
}

} // namespace fernwake
