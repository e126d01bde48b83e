/*
 * Draws one named symbol through KitIcons::paintSymbol, either as a still picture or as a button
 * that runs a stored action. Both are squares sized from the point size and not from the symbol,
 * so a new symbol or colour needs a repaint but no new layout. The button leaves press, release
 * and click handling to QAbstractButton and adds Return, dimming and a focus ring.
 */
#include "kit/KitSymbolButton.h"

#include "kit/KitIcons.h"
#include "kit/KitKeyboard.h"
#include "kit/KitMetrics.h"
#include "kit/KitPainting.h"

#include <QPainter>
#include <QtMath>

namespace fernwake {

KitSymbolView::KitSymbolView(
    const QString& systemName, qreal pointSize, FontWeight weight, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_systemName(systemName)
    , m_pointSize(pointSize)
    , m_weight(weight)
    , m_color(color)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KitSymbolView::setSystemName(const QString& systemName)
{
    m_systemName = systemName;
    update();
}

void KitSymbolView::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QSize KitSymbolView::sizeHint() const
{
    const int side = qCeil(KitIcons::symbolBoxSize(m_pointSize));
    return {side, side};
}

void KitSymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    KitIcons::paintSymbol(painter, rect(), m_systemName, m_pointSize, m_weight, m_color);
}

KitSymbolButton::KitSymbolButton(const QString& systemName, qreal pointSize, FontWeight weight, const QColor& color,
    qreal padding, const QString& accessibleName, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_systemName(systemName)
    , m_pointSize(pointSize)
    , m_weight(weight)
    , m_color(color)
    , m_padding(padding)
    , m_action(std::move(action))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // The button has no text, so this name is what assistive tools have to announce.
    setAccessibleName(accessibleName);
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
    // The action is looked up at the moment of the click, so setAction can replace it without
    // reconnecting, and an empty action makes the click do nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

void KitSymbolButton::setSymbol(const QString& systemName, const QColor& color)
{
    m_systemName = systemName;
    m_color = color;
    update();
}

void KitSymbolButton::setAction(std::function<void()> action)
{
    m_action = std::move(action);
}

QSize KitSymbolButton::sizeHint() const
{
    // Padding counts on both sides before rounding up: a symbol box of 15.2 with padding 4 gives
    // 23.2, so 24.
    const int side = qCeil(KitIcons::symbolBoxSize(m_pointSize) + 2 * m_padding);
    return {side, side};
}

void KitSymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled wins over held, so the two opacities are not combined. The opacity stays set on the
    // painter for the focus ring as well.
    if (!isEnabled())
        painter.setOpacity(KitOpacity::disabled);
    else if (isDown())
        painter.setOpacity(m_pressedOpacity);
    KitIcons::paintSymbol(painter, rect(), m_systemName, m_pointSize, m_weight, m_color);
    // Half the shorter side as radius makes the ring a circle on the square button.
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()), std::min(width(), height()) / 2.0);
}

void KitSymbolButton::keyPressEvent(QKeyEvent* event)
{
    // Space is left to the base class, which clicks on its release.
    if (!clickOnReturn(*this, event))
        QAbstractButton::keyPressEvent(event);
}

} // namespace fernwake
