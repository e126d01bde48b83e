/*
 * Builds and draws two round icon buttons, a quiet one and a silver one. Their shared base holds
 * the symbol name, help text and action, and turns the widget's down, enabled and focus flags into
 * a KitControlState. On a repaint, paintEvent hands that state to the static paint, which centres
 * a square in the given rect, builds a cache key and leaves the drawing to paintCircle. Since
 * paint takes the whole look as arguments, it can also draw a button where no widget exists.
 */
#include "kit/MetallicCircleIconButton.h"

#include "kit/KitIcons.h"
#include "kit/KitKeyboard.h"
#include "kit/KitMetrics.h"
#include "kit/KitPainting.h"
#include "kit/MetallicTheme.h"

#include <QPainter>
#include <QtMath>

namespace fernwake {

namespace {

// The plain button style dims its label while held.
constexpr qreal pressedOpacity = 0.72;

// The square may reach outside `rect` when `side` is larger than it. A 40 by 30 rect at the origin
// with side 30 has its centre at (20, 15), so the square starts at (5, 0).
QRectF centredSquare(const QRectF& rect, qreal side)
{
    return QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
}

// Multiplies into the opacity the painter already has, so a faded caller stays faded. An enabled
// button gets 1 - 0.28 * pressAmount: 0.86 at half press, 0.72 at full press. Callers save and
// restore the painter around it.
void applyState(QPainter& painter, const KitControlState& state)
{
    qreal opacity = state.enabled ? 1.0 : KitOpacity::disabled;
    opacity *= 1 - (1 - pressedOpacity) * std::clamp(state.pressAmount, qreal(0), qreal(1));
    painter.setOpacity(painter.opacity() * opacity);
}

} // namespace

// A state field that comes to affect the look has to be added here too, or two different looks
// would share one cache key.
QString stateKey(const KitControlState& state)
{
    return QStringLiteral("%1|%2|%3").arg(state.pressAmount).arg(state.enabled).arg(state.focused);
}

KitIconButtonBase::KitIconButtonBase(
    const QString& systemName, const QString& helpText, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_systemName(systemName)
    , m_action(std::move(action))
{
    // Tab reaches the button, but a mouse click does not move focus to it, so a click alone brings
    // up no focus ring.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setHelpText(helpText);
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
    // m_action is read at click time, so setAction takes effect without a new connection; an empty
    // function is skipped.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

void KitIconButtonBase::setSystemName(const QString& systemName)
{
    if (systemName == m_systemName)
        return;
    m_systemName = systemName;
    update();
}

void KitIconButtonBase::setHelpText(const QString& helpText)
{
    m_helpText = helpText;
    setToolTip(helpText);
    setAccessibleName(helpText);
}

void KitIconButtonBase::setAction(std::function<void()> action)
{
    m_action = std::move(action);
}

// Return is tried first; a key that clickOnReturn does not take goes on to QAbstractButton, which
// handles Space.
void KitIconButtonBase::keyPressEvent(QKeyEvent* event)
{
    if (!clickOnReturn(*this, event))
        QAbstractButton::keyPressEvent(event);
}

// isDown() is a yes or no, so the press amount is 0 or 1 here, with no steps between.
KitControlState KitIconButtonBase::controlState() const
{
    return {isDown() ? 1.0 : 0.0, isEnabled(), hasFocus()};
}

MetallicCircleIconButton::MetallicCircleIconButton(const QString& systemName, const QString& helpText,
    bool isHighlighted, std::function<void()> action, QWidget* parent)
    : KitIconButtonBase(systemName, helpText, std::move(action), parent)
    , m_isHighlighted(isHighlighted)
{ }

void MetallicCircleIconButton::setHighlighted(bool isHighlighted)
{
    if (isHighlighted == m_isHighlighted)
        return;
    m_isHighlighted = isHighlighted;
    update();
}

QSize MetallicCircleIconButton::sizeHint() const
{
    return {qCeil(side), qCeil(side)};
}

void MetallicCircleIconButton::paint(
    QPainter& painter, const QRectF& rect, const QString& systemName, bool isHighlighted, const KitControlState& state)
{
    const QRectF frame = centredSquare(rect, side);
    // The key has to name each argument that changes the drawing; the prefix keeps it apart from
    // the silver button's key.
    paintCached(painter, frame,
        QStringLiteral("circle|%1|%2|%3").arg(systemName).arg(isHighlighted).arg(stateKey(state)),
        [&](QPainter& p, const QRectF& r) { paintCircle(p, r, systemName, isHighlighted, state); });
}

void MetallicCircleIconButton::paintCircle(QPainter& painter, const QRectF& circle, const QString& systemName,
    bool isHighlighted, const KitControlState& state)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    applyState(painter, state);
    const QColor& mint = MetallicTheme::accentMint();
    fillContinuousRect(painter, circle, side / 2,
        isHighlighted ? QBrush(withOpacity(mint, 0.14)) : QBrush(MetallicTheme::subtlePillFill()));
    strokeRimInside(painter, circle, side / 2,
        isHighlighted ? QBrush(withOpacity(mint, 0.38)) : MetallicTheme::chromeStroke().brush(circle), 0.75);
    KitIcons::paintSymbol(
        painter, circle, systemName, 12, FontWeight::Semibold, isHighlighted ? mint : MetallicTheme::secondaryText());
    if (state.focused)
        paintFocusRing(painter, circle, side / 2);
    painter.restore();
}

void MetallicCircleIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), systemName(), m_isHighlighted, controlState());
}

MetallicPrimaryIconButton::MetallicPrimaryIconButton(
    const QString& systemName, const QString& helpText, std::function<void()> action, QWidget* parent)
    : KitIconButtonBase(systemName, helpText, std::move(action), parent)
{ }

QSize MetallicPrimaryIconButton::sizeHint() const
{
    return {qCeil(side), qCeil(side)};
}

void MetallicPrimaryIconButton::paint(
    QPainter& painter, const QRectF& rect, const QString& systemName, const KitControlState& state)
{
    const QRectF frame = centredSquare(rect, side);
    paintCached(painter, frame, QStringLiteral("primaryIcon|%1|%2").arg(systemName).arg(stateKey(state)),
        [&](QPainter& p, const QRectF& r) { paintCircle(p, r, systemName, state); });
}

void MetallicPrimaryIconButton::paintCircle(
    QPainter& painter, const QRectF& circle, const QString& systemName, const KitControlState& state)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    applyState(painter, state);
    // Half the side as corner radius makes the square a circle, and fill, rim and focus ring share
    // it so that their edges line up.
    fillContinuousRect(painter, circle, side / 2, MetallicTheme::primaryButtonGradient().brush(circle));
    strokeRimInside(painter, circle, side / 2, withOpacity(Qt::white, 0.72), 0.8);
    KitIcons::paintSymbol(painter, circle, systemName, 12.5, FontWeight::Bold, MetallicTheme::inkOnSilver());
    if (state.focused)
        paintFocusRing(painter, circle, side / 2);
    painter.restore();
}

void MetallicPrimaryIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), systemName(), controlState());
}

} // namespace fernwake
