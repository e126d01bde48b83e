/*
 * Paints a rounded fill and, depending on the look, one kind of edge over it. The four factories
 * of RoundedBoxLook fill in the fields that their edge needs, and paintEvent() picks the inset and
 * the stroke from the same edge value.
 */
#include "kit/KitRoundedBox.h"

#include "kit/KitPainting.h"
#include "kit/MetallicTheme.h"

#include <QPainter>

namespace fernwake {

RoundedBoxLook RoundedBoxLook::filled(qreal radius, const QColor& fill)
{
    return {radius, fill, Edge::None, QColor(), 0};
}

RoundedBoxLook RoundedBoxLook::rimmed(qreal radius, const QColor& fill)
{
    // The rim colour is read from the theme here and kept in the look, whereas paintEvent() asks
    // for the chrome gradient at each paint.
    return {radius, fill, Edge::Rim, MetallicTheme::subtleBorder(), 0.7};
}

RoundedBoxLook RoundedBoxLook::lined(qreal radius, const QColor& fill, const QColor& line, qreal width)
{
    return {radius, fill, Edge::Line, line, width};
}

RoundedBoxLook RoundedBoxLook::chromeLined(qreal radius, const QColor& fill, qreal width)
{
    // The edge colour stays unset, since paintEvent() takes this line's brush from the theme and
    // lays it over the box.
    return {radius, fill, Edge::ChromeLine, QColor(), width};
}

KitRoundedBox::KitRoundedBox(const RoundedBoxLook& look, QWidget* parent)
    : QWidget(parent)
    , m_look(look)
{ }

void KitRoundedBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool line = m_look.edge == RoundedBoxLook::Edge::Line || m_look.edge == RoundedBoxLook::Edge::ChromeLine;
    const qreal inset = line ? m_look.edgeWidth / 2 : 0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    fillContinuousRect(painter, box, m_look.radius, m_look.fill);
    switch (m_look.edge) {
    case RoundedBoxLook::Edge::None:
        break;
    case RoundedBoxLook::Edge::Rim:
        strokeRimInside(painter, box, m_look.radius, m_look.edgeColor, m_look.edgeWidth);
        break;
    case RoundedBoxLook::Edge::Line:
        painter.setPen(QPen(m_look.edgeColor, m_look.edgeWidth));
        painter.drawPath(continuousRoundedRect(box, m_look.radius));
        break;
    case RoundedBoxLook::Edge::ChromeLine:
        painter.setPen(QPen(MetallicTheme::chromeStroke().brush(box), m_look.edgeWidth));
        painter.drawPath(continuousRoundedRect(box, m_look.radius));
        break;
    }
}

} // namespace fernwake
