/*
 * Draws a full ring with an arc turning over it once every 900 ms. A SpinnerLook gives the sizes,
 * colours and resting angles. The animation runs only while the widget is shown and writes
 * m_angle, which paintEvent() subtracts from the start angle.
 */
#include "kit/KitSpinner.h"

#include "kit/KitMotion.h"
#include "kit/MetallicTheme.h"

#include <QPainter>
#include <QPen>
#include <QVariantAnimation>
#include <QtMath>

namespace fernwake {

SpinnerLook SpinnerLook::settings()
{
    SpinnerLook look;
    look.track = withOpacity(Qt::white, 0.16);
    look.arc = withOpacity(MetallicTheme::primaryText(), 0.85);
    // 90 is the top of the circle and a negative span runs clockwise, so at rest the arc reaches
    // from 90 to -10 degrees.
    look.startDegrees = 90;
    look.spanDegrees = -100;
    return look;
}

SpinnerLook SpinnerLook::rss(int frame, int diameter)
{
    SpinnerLook look;
    look.frame = frame;
    // The pen is 2 wide and centred on the ring, so a diameter of 16 gives a ring of 14 that
    // measures 16 across its outer edge.
    look.ring = diameter - 2;
    look.track = withOpacity(MetallicTheme::secondaryText(), 0.22);
    look.arc = MetallicTheme::secondaryText();
    return look;
}

KitSpinner::KitSpinner(const SpinnerLook& look, QWidget* parent)
    : QWidget(parent)
    , m_look(look)
    , m_turn(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(look.frame, look.frame);
    m_turn->setStartValue(0.0);
    // A full turn ends where it began, so the endless loop shows no jump.
    m_turn->setEndValue(360.0);
    m_turn->setDuration(900);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toReal();
        update();
    });
}

void KitSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // With animations off, the ring and the arc are still painted, but stand still.
    if (KitAnimations::enabled())
        m_turn->start();
}

void KitSpinner::hideEvent(QHideEvent* event)
{
    m_turn->stop();
    QWidget::hideEvent(event);
}

void KitSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal ring = m_look.ring;
    const QRectF rect((width() - ring) / 2, (height() - ring) / 2, ring, ring);
    painter.setPen(QPen(m_look.track, 2));
    painter.drawEllipse(rect);
    QPen arc(m_look.arc, 2);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts angles anticlockwise in sixteenths of a degree; the arc turns clockwise.
    painter.drawArc(rect, qRound((m_look.startDegrees - m_angle) * 16), qRound(m_look.spanDegrees * 16));
}

} // namespace fernwake
