/*
 * Paints a capsule with a symbol and a title, and hands clicks to a callback without changing its
 * own state. The owner answers a click by calling setOn(), which repaints only when the value
 * differs. sizeHint() and paintEvent() repeat the same font, padding and symbol size, so a change
 * in one has to be made in the other.
 */
#include "kit/KitPillToggle.h"

#include "kit/KitFonts.h"
#include "kit/KitIcons.h"
#include "kit/KitPainting.h"
#include "kit/MetallicTheme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace fernwake {

KitPillToggle::KitPillToggle(const QString& title, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_title(title)
{
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void KitPillToggle::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    update();
}

QSize KitPillToggle::sizeHint() const
{
    const QFontMetricsF fm(kitFont(11.5, FontWeight::Semibold, FontDesign::Default));
    // Left padding, symbol, gap, title, right padding: a title 40 wide gives 74.5, rounded up to
    // 75 so that the hint never falls short of the text.
    return QSize(static_cast<int>(std::ceil(10 + 10.5 + 4 + fm.horizontalAdvance(m_title) + 10)),
        static_cast<int>(std::ceil(5 + std::max(fm.height(), 10.5) + 5)));
}

void KitPillToggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline is centred on its path, so the half-pixel inset keeps its 0.75 width inside the
    // widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = r.height() / 2;
    const QColor mint = MetallicTheme::accentMint();
    p.fillPath(continuousRoundedRect(r, radius), m_on ? withOpacity(mint, 0.13) : MetallicTheme::subtlePillFill());
    p.setPen(QPen(m_on ? withOpacity(mint, 0.35) : MetallicTheme::subtleBorder(), 0.75));
    p.drawPath(continuousRoundedRect(r, radius));
    const QColor ink = m_on ? mint : MetallicTheme::secondaryText();
    // Set after the fill and the outline, so only the symbol and the title dim while pressed.
    if (isDown())
        p.setOpacity(0.7);
    const QRectF symbol(10, (height() - 10.5) / 2, 10.5, 10.5);
    KitIcons::paintSymbol(p, symbol, m_on ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), 10.5,
        FontWeight::Semibold, ink);
    p.setFont(kitFont(11.5, FontWeight::Semibold, FontDesign::Default));
    p.setPen(ink);
    p.drawText(QRectF(symbol.right() + 4, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
}

} // namespace fernwake
