#include "kit/MetallicCard.h"

#include "kit/KitPainting.h"
#include "kit/MetallicTheme.h"

#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

namespace fernwake {

namespace {

void drawCard(QPainter& painter, const QRectF& rect, qreal cornerRadius, bool highlighted)
{
    fillContinuousRect(painter, rect, cornerRadius, MetallicTheme::surfaceGradient().brush(rect));
    if (highlighted)
        strokeRimInside(painter, rect, cornerRadius, MetallicTheme::liquidSilverGradient().brush(rect),
            MetallicCardLook::highlightedRimWidth);
    else
        strokeRimInside(
            painter, rect, cornerRadius, MetallicTheme::chromeStroke().brush(rect), MetallicCardLook::plainRimWidth);
}

} // namespace

void MetallicCardLook::paint(QPainter& painter, const QRectF& rect, qreal cornerRadius, bool highlighted)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow is always part of the look; a plain card's is clear with radius 0, so nothing shows.
    if (highlighted)
        paintShadow(painter, rect, cornerRadius, shadowRadius, QPointF(0, shadowOffsetY),
            withOpacity(QColor(Qt::black), shadowOpacity));
    paintCached(painter, rect, QStringLiteral("card|%1|%2").arg(cornerRadius).arg(highlighted),
        [&](QPainter& p, const QRectF& r) { drawCard(p, r, cornerRadius, highlighted); });
    painter.restore();
}

QMargins MetallicCardLook::shadowMargins(bool highlighted)
{
    if (!highlighted)
        return {};
    const int side = qCeil(shadowRadius);
    return QMargins(side, qMax(0, qCeil(shadowRadius - shadowOffsetY)), side, qCeil(shadowRadius + shadowOffsetY));
}

MetallicCard::MetallicCard(qreal cornerRadius, bool highlighted, QWidget* parent)
    : QWidget(parent)
    , m_cornerRadius(cornerRadius)
    , m_highlighted(highlighted)
{
    setAttribute(Qt::WA_TranslucentBackground);
    updateMargins();
}

void MetallicCard::setCornerRadius(qreal cornerRadius)
{
    if (cornerRadius == m_cornerRadius)
        return;
    m_cornerRadius = cornerRadius;
    update();
}

void MetallicCard::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    updateMargins();
    update();
}

void MetallicCard::setReservesShadowRoom(bool reserves)
{
    m_reservesShadowRoom = reserves;
    updateMargins();
    update();
}

QRectF MetallicCard::cardRect() const
{
    const QMargins room = m_reservesShadowRoom ? MetallicCardLook::shadowMargins(m_highlighted) : QMargins();
    return QRectF(rect()).marginsRemoved(QMarginsF(room));
}

void MetallicCard::updateMargins()
{
    // The shadow's room sits outside the content, so a highlighted card and a plain one of the same
    // content have the same card size.
    setContentsMargins(m_reservesShadowRoom ? MetallicCardLook::shadowMargins(m_highlighted) : QMargins());
}

void MetallicCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    MetallicCardLook::paint(painter, cardRect(), m_cornerRadius, m_highlighted);
}

MetallicCard* metallicCard(QWidget* content, qreal cornerRadius, bool highlighted, QWidget* parent)
{
    auto* card = new MetallicCard(cornerRadius, highlighted, parent);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content)
        card->layout()->addWidget(content);
    return card;
}

} // namespace fernwake
