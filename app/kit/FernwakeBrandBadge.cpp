/*
 * Draws a square badge whose droplet reacts to the pointer through two springs, one for each axis.
 * Hover and squash flags only choose a target scale; animateScale sends both springs there, and
 * each change of their values schedules a repaint that reads them back. A press and release are
 * paired into a tap, which squashes the droplet, adds to the streak and leaves a timer to undo the
 * squash. The drawing itself is static and takes all its inputs as arguments, so it also works
 * without a badge widget.
 */
#include "kit/FernwakeBrandBadge.h"

#include "kit/FernwakeShapes.h"
#include "kit/KitIcons.h"
#include "kit/KitPainting.h"
#include "kit/MetallicTheme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>
#include <QtMath>

namespace fernwake {

namespace {

constexpr SpringParameters hoverSpring{0.26, 0.6};
constexpr SpringParameters squishSpring{0.22, 0.42};
constexpr SpringParameters releaseSpring{0.34, 0.5};

} // namespace

FernwakeBrandBadge::FernwakeBrandBadge(
    qreal size, qreal cornerRadius, std::function<void()> onEasterEggUnlocked, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_cornerRadius(cornerRadius)
    , m_onEasterEggUnlocked(std::move(onEasterEggUnlocked))
    , m_scaleX(new SpringAnimator(1, this))
    , m_scaleY(new SpringAnimator(1, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The widget is rounded up to whole pixels while paintEvent draws at the exact size: 30.5
    // gives a 31 pixel widget with a 30.5 badge at its top left.
    setFixedSize(qCeil(size), qCeil(size));
    setAccessibleName(QStringLiteral("Fernwake"));
    connect(m_scaleX, &SpringAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_scaleY, &SpringAnimator::valueChanged, this, qOverload<>(&QWidget::update));
}

// Squash wins over hover, so a tap under the pointer goes to 1.16 by 0.84 and then settles at
// 1.04, not at 1.
QPointF FernwakeBrandBadge::scaleFor(bool isSquished, bool isHovered)
{
    if (isSquished)
        return {1.16, 0.84};
    if (isHovered)
        return {1.04, 1.04};
    return {1, 1};
}

QPointF FernwakeBrandBadge::dropletScale() const
{
    return {m_scaleX->value(), m_scaleY->value()};
}

QPointF FernwakeBrandBadge::targetDropletScale() const
{
    return scaleFor(m_isSquished, m_isHovered);
}

QSize FernwakeBrandBadge::sizeHint() const
{
    return {qCeil(m_size), qCeil(m_size)};
}

void FernwakeBrandBadge::animateScale(SpringParameters spring)
{
    // The target comes from the flags, so callers must change their flag before calling this.
    const QPointF target = targetDropletScale();
    m_scaleX->animateTo(target.x(), spring);
    m_scaleY->animateTo(target.y(), spring);
}

void FernwakeBrandBadge::setHovered(bool isHovered)
{
    // A repeated state must not restart the springs with hoverSpring, which would replace a squash
    // or release in progress.
    if (isHovered == m_isHovered)
        return;
    m_isHovered = isHovered;
    animateScale(hoverSpring);
}

void FernwakeBrandBadge::setSquished(bool isSquished, SpringParameters spring)
{
    // There is no early return for an unchanged state: a second tap during a squash sends the
    // springs off again.
    m_isSquished = isSquished;
    animateScale(spring);
}

void FernwakeBrandBadge::tap()
{
    if (!m_onEasterEggUnlocked)
        return;
    ++m_tapStreak;
    setSquished(true, squishSpring);
    // Every tap schedules its own release; an earlier tap's release may un-squash a later tap early.
    QTimer::singleShot(
        qRound(releaseDelaySeconds * 1000), Qt::PreciseTimer, this, [this] { setSquished(false, releaseSpring); });
    // The streak has no time limit, so five taps count however far apart they are. It is cleared
    // before the callback runs, so a tap made from inside the callback is the first of the next
    // five.
    if (m_tapStreak >= tapsPerUnlock) {
        m_tapStreak = 0;
        m_onEasterEggUnlocked();
    }
}

void FernwakeBrandBadge::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void FernwakeBrandBadge::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void FernwakeBrandBadge::mousePressEvent(QMouseEvent* event)
{
    // Any other button clears the flag, so left down, right down, left up is no tap. QWidget
    // passes a double click's second press here too, so quick taps all count.
    m_pressInside = event->button() == Qt::LeftButton;
    event->accept();
}

void FernwakeBrandBadge::mouseReleaseEvent(QMouseEvent* event)
{
    const bool completed =
        m_pressInside && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared on every release, whether or not it made a tap, so one press can give at most one
    // tap.
    m_pressInside = false;
    event->accept();
    if (completed)
        tap();
}

void FernwakeBrandBadge::paint(QPainter& painter, const QRectF& rect, qreal cornerRadius, QPointF dropletScale)
{
    // The shorter side decides and the badge is centred: a 40 by 30 rectangle gives a 30 square
    // that starts 5 from the left.
    const qreal size = std::min(rect.width(), rect.height());
    const QRectF badge(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    fillContinuousRect(painter, badge, cornerRadius, MetallicTheme::liquidSilverGradient().brush(badge));

    const qreal side = size * 0.62;
    const QPointF centre = badge.center();
    const QRectF frame(centre.x() - side / 2, centre.y() - side / 2, side, side);
    // Moving to the centre and back makes the droplet scale about its middle. The silver square is
    // already drawn and keeps its size; the arrow and glint below stretch with the droplet.
    painter.translate(centre);
    painter.scale(dropletScale.x(), dropletScale.y());
    painter.translate(-centre);

    const QPainterPath droplet = FernwakeDropletShape::path(frame);
    const ThemeGradient dropletFill{
        ThemeGradient::Direction::Diagonal, {themeColor(0.14, 0.18, 0.24), themeColor(0.05, 0.07, 0.1)}};
    painter.fillPath(droplet, dropletFill.brush(frame));

    // Cuts the arrow and glint to the droplet, while intersecting keeps any clip the caller had
    // set.
    painter.setClipPath(droplet, Qt::IntersectClip);
    const qreal arrowSize = size * 0.22;
    const qreal box = KitIcons::symbolBoxSize(arrowSize);
    const QRectF arrowRect(centre.x() - box / 2, centre.y() - box / 2 + size * 0.035, box, box);
    const qreal ratio = devicePixelRatioOf(painter);
    const QPixmap arrow = KitIcons::symbolPixmap(QStringLiteral("arrow.down"), arrowSize, FontWeight::Bold,
        withOpacity(MetallicTheme::accentMint(), 0.9), ratio);
    // The target is in painter units and the source in the pixmap's own pixels, so a denser pixmap
    // still fills the same box.
    if (!arrow.isNull())
        painter.drawPixmap(arrowRect, arrow, QRectF(arrow.rect()));

    // Moves the origin to the glint's middle, so the ellipse and its gradient can both be centred
    // on 0, 0 and turned together.
    painter.save();
    painter.translate(centre + QPointF(-size * 0.07, -size * 0.1));
    painter.rotate(-26);
    const QRectF glint(-size * 0.11, -size * 0.045, size * 0.22, size * 0.09);
    // The radius is a little more than the ellipse's half width (0.13 against 0.11 of the size),
    // so the glow is faint but not quite gone at the long ends.
    QRadialGradient glow(QPointF(0, 0), size * 0.13);
    glow.setColorAt(0, themeColor(0.86, 0.96, 0.93, 0.44));
    glow.setColorAt(1, Qt::transparent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(glint);
    painter.restore();
    painter.restore();
}

void FernwakeBrandBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(0, 0, m_size, m_size), m_cornerRadius, dropletScale());
}

} // namespace fernwake
