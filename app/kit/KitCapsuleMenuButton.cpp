/*
 * Draws a capsule with a symbol and optional text, and on each click fills a new menu through the
 * caller's builder and opens it under the button. sizeHint and paintEvent use the same padding,
 * symbol box and gap of 4, so these must change together.
 */
#include "kit/KitCapsuleMenuButton.h"

#include "kit/KitFonts.h"
#include "kit/KitIcons.h"
#include "kit/KitPainting.h"
#include "kit/MetallicTheme.h"

#include <QMenu>
#include <QPainter>
#include <QtMath>

namespace fernwake {

KitCapsuleMenuButton::KitCapsuleMenuButton(
    const QString& systemName, qreal symbolSize, const QString& text, qreal horizontalPadding, QWidget* parent)
    : QAbstractButton(parent)
    , m_systemName(systemName)
    , m_symbolSize(symbolSize)
    , m_text(text)
    , m_padding(horizontalPadding)
{
    setFont(kitFont(11.5, FontWeight::Medium, FontDesign::Default));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &KitCapsuleMenuButton::openMenu);
}

void KitCapsuleMenuButton::setLabelText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    // The text decides the width, so the parent's layout must hear of it as well as the painter.
    updateGeometry();
    update();
}

void KitCapsuleMenuButton::fillMenu(QMenu& menu) const
{
    if (m_builder)
        m_builder(menu);
}

void KitCapsuleMenuButton::openMenu()
{
    // The menu lives only for this call: exec waits until it closes, and actions owned by it are
    // then destroyed. With no builder it stays empty and nothing opens.
    QMenu menu(this);
    fillMenu(menu);
    if (menu.isEmpty())
        return;
    menu.exec(mapToGlobal(QPoint(0, height() + 4)));
}

QSize KitCapsuleMenuButton::sizeHint() const
{
    // With padding 10, a symbol box of 14 and text 40 wide, the width is 20 + 14 + 4 + 40 = 78;
    // without text it is 34, with no gap.
    const qreal symbol = KitIcons::symbolBoxSize(m_symbolSize);
    qreal width = m_padding * 2 + symbol;
    if (!m_text.isEmpty())
        width += 4 + textWidth(font(), m_text);
    const qreal height = 8 * 2 + std::max(symbol, lineHeight(font()));
    return QSize(qCeil(width), qCeil(height));
}

void KitCapsuleMenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect());
    painter.fillPath(continuousCapsule(shape), MetallicTheme::subtlePillFill());
    strokeRimInside(painter, shape, shape.height() / 2, MetallicTheme::chromeStroke().brush(shape), 0.8);
    // Set after the capsule and rim are drawn, so a press dims only the symbol and text.
    if (isDown())
        painter.setOpacity(0.7);
    const qreal symbol = KitIcons::symbolBoxSize(m_symbolSize);
    const QRectF symbolRect(m_padding, (shape.height() - symbol) / 2, symbol, symbol);
    KitIcons::paintSymbol(
        painter, symbolRect, m_systemName, m_symbolSize, FontWeight::Semibold, MetallicTheme::secondaryText());
    if (!m_text.isEmpty()) {
        // Takes what is left between the gap and the right padding: in a 78 wide button with the
        // sizes above, 78 - 24 - 4 - 10 = 40.
        const QRectF textRect(
            symbolRect.right() + 4, 0, shape.width() - symbolRect.right() - 4 - m_padding, shape.height());
        paintTextLine(painter, textRect, m_text, font(), MetallicTheme::secondaryText(), true);
    }
}

} // namespace fernwake
