/*
 * Draws a round button from a CircleButtonLook and, on a click, opens a menu or runs an action.
 * The static functions make ready looks by changing some of the defaults, and the button keeps its
 * look from construction on. Being active affects only the glyph's colour, and being held only the
 * opacity.
 */
#include "kit/KitCircleButton.h"

#include "kit/FernwakeShapes.h"
#include "kit/KitIcons.h"
#include "kit/MetallicTheme.h"

#include <QMenu>
#include <QPainter>
#include <QtMath>

namespace fernwake {

// The rim is left at its default, which is where the chrome edge comes from.
CircleButtonLook CircleButtonLook::quiet(const QString& symbol, qreal symbolSize)
{
    CircleButtonLook look;
    look.fill = MetallicTheme::subtlePillFill();
    look.symbol = symbol;
    look.symbolSize = symbolSize;
    look.ink = MetallicTheme::secondaryText();
    return look;
}

CircleButtonLook CircleButtonLook::quietPlay()
{
    // The empty symbol and its size are never drawn, because paintEvent returns after the play
    // glyph.
    CircleButtonLook look = quiet(QString(), 12);
    look.glyph = Glyph::Play;
    return look;
}

CircleButtonLook CircleButtonLook::mintPlay()
{
    CircleButtonLook look;
    look.diameter = 29;
    look.fill = withOpacity(MetallicTheme::accentMint(), 0.14);
    // rimColor counts only with the plain rim; the default chrome rim would ignore it.
    look.rim = Rim::Plain;
    look.rimColor = withOpacity(MetallicTheme::accentMint(), 0.35);
    look.glyph = Glyph::Play;
    look.ink = MetallicTheme::accentMint();
    return look;
}

CircleButtonLook CircleButtonLook::search(const QString& symbol)
{
    CircleButtonLook look;
    look.diameter = 26;
    // With no rim to stroke, the circle can fill its whole box.
    look.inset = 0;
    look.fill = MetallicTheme::subtlePillFill();
    look.rim = Rim::None;
    look.symbol = symbol;
    look.symbolSize = 12.5;
    look.ink = MetallicTheme::mutedText();
    look.activeInk = MetallicTheme::accentMint();
    return look;
}

KitCircleButton::KitCircleButton(
    CircleButtonLook look, const QString& helpText, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_look(std::move(look))
    , m_action(std::move(action))
{
    setToolTip(helpText);
    setAccessibleName(helpText);
    setCursor(Qt::PointingHandCursor);
    // The menu is looked up at the time of the click, so setMenu may be called later, and a menu
    // takes the place of the action.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_menu) {
            m_menu->exec(mapToGlobal(QPoint(0, height())));
            return;
        }
        if (m_action)
            m_action();
    });
}

void KitCircleButton::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    update();
}

QSize KitCircleButton::sizeHint() const
{
    const int side = qCeil(m_look.diameter);
    return {side, side};
}

void KitCircleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so the circle, rim and glyph all dim together.
    if (isDown() && m_look.pressedOpacity < 1)
        painter.setOpacity(m_look.pressedOpacity);
    // The circle is centred in the widget. At 30 across with an inset of 0.5 it is 29 wide, and
    // half of the 0.75 rim reaches 0.375 outwards, which stays inside the box.
    const qreal d = m_look.diameter;
    const QRectF circle((width() - d) / 2 + m_look.inset, (height() - d) / 2 + m_look.inset, d - 2 * m_look.inset,
        d - 2 * m_look.inset);
    switch (m_look.rim) {
    case CircleButtonLook::Rim::None:
        painter.setPen(Qt::NoPen);
        break;
    case CircleButtonLook::Rim::Plain:
        painter.setPen(QPen(m_look.rimColor, m_look.rimWidth));
        break;
    case CircleButtonLook::Rim::Chrome:
        painter.setPen(QPen(MetallicTheme::chromeStroke().brush(circle), m_look.rimWidth));
        break;
    }
    painter.setBrush(m_look.fill);
    painter.drawEllipse(circle);
    // activeInk is an invalid colour unless the look sets one, so other looks keep their ink while
    // active.
    const QColor ink = m_active && m_look.activeInk.isValid() ? m_look.activeInk : m_look.ink;
    if (m_look.glyph == CircleButtonLook::Glyph::Play) {
        // The play mark is 11 across whatever the diameter or symbolSize.
        const QRectF glyph(circle.center().x() - 5.5, circle.center().y() - 5.5, 11, 11);
        painter.fillPath(OmbrixPlayMiniShape::path(glyph), ink);
        return;
    }
    KitIcons::paintSymbol(painter, circle, m_look.symbol, m_look.symbolSize, m_look.symbolWeight, ink);
}

} // namespace fernwake
