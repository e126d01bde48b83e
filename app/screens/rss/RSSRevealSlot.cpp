#include "screens/rss/RSSRevealSlot.h"

#include "kit/KitMotion.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QPainter>

#include <algorithm>

namespace fernwake {

RSSRevealSlot::RSSRevealSlot(QWidget* content, int gap, RSSViewText::RSSPanelMotion motion, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_gap(gap)
    , m_motion(motion)
{
    m_content->setParent(this);
    setSizePolicy(m_content->sizePolicy());
    QWidget::setVisible(false);
    m_animation.setEasingCurve(kitEaseInOut());
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // A stopped animation reports a value too when its end points are set; only a running one
        // moves the slot.
        if (!isTransitionRunning())
            return;
        m_progress = value.toDouble();
        applyFrame();
    });
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        settle();
        emit transitionFinished();
    });
}

void RSSRevealSlot::setOpen(bool open, bool animated)
{
    const bool running = isTransitionRunning();
    if (open == m_open && (running || isHidden() != open))
        return;
    m_open = open;
    QWidget* parent = parentWidget();
    // A picture taken while updates are off would lack the content's children: such a caller gets the
    // change at once.
    if (!animated || !KitAnimations::enabled() || !parent || !parent->isVisible() || !updatesEnabled()) {
        m_animation.stop();
        settle();
        return;
    }
    if (!running) {
        // The picture is taken once per transition; a turn-around midway keeps it.
        if (open) {
            m_progress = 0;
            setFixedHeight(0);
            show();
            if (parent->layout())
                parent->layout()->activate();
        } else {
            m_progress = 1;
        }
        m_fullHeight = contentHeight(width());
        m_content->setGeometry(0, m_gap, width(), m_fullHeight);
        m_content->show();
        if (m_content->layout())
            m_content->layout()->activate();
        m_picture = takePicture();
        m_content->hide();
    }
    const double target = open ? 1.0 : 0.0;
    m_animation.stop();
    m_animation.setDuration(RSSViewText::revealDuration(m_motion, m_progress, target));
    m_animation.setStartValue(m_progress);
    m_animation.setEndValue(target);
    applyFrame();
    m_animation.start();
}

void RSSRevealSlot::applyFrame()
{
    m_frame = RSSViewText::revealFrame(m_progress, m_gap, m_fullHeight, m_motion.movesFromTop);
    setFixedHeight(m_frame.height);
    // Each layout above learns of the new height from a request posted by the one below, so a frame
    // could be painted halfway, the slot's neighbours squeezed into the height their container had a
    // frame ago. Settling them bottom up now (then the scroll area's request) paints every frame whole.
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (QLayout* layout = ancestor->layout())
            layout->activate();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    update();
}

void RSSRevealSlot::settle()
{
    m_picture = QPixmap();
    m_progress = m_open ? 1.0 : 0.0;
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    m_content->show();
    setVisible(m_open);
    placeContent();
    updateGeometry();
}

QPixmap RSSRevealSlot::takePicture() const
{
    // Only what the content paints: grab() would lay the palette's window colour under a panel that
    // has no background of its own.
    const qreal ratio = devicePixelRatioF();
    QPixmap picture(m_content->size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    m_content->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

int RSSRevealSlot::contentHeight(int width) const
{
    m_content->ensurePolished();
    return m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
}

void RSSRevealSlot::placeContent()
{
    if (isTransitionRunning())
        return;
    m_content->setGeometry(0, m_gap, width(), std::max(0, height() - m_gap));
}

QSize RSSRevealSlot::sizeHint() const
{
    const QSize hint = m_content->sizeHint();
    return {hint.width(), isTransitionRunning() ? m_frame.height : m_gap + hint.height()};
}

QSize RSSRevealSlot::minimumSizeHint() const
{
    const QSize hint = m_content->minimumSizeHint();
    return {hint.width(), isTransitionRunning() ? m_frame.height : m_gap + hint.height()};
}

bool RSSRevealSlot::hasHeightForWidth() const
{
    return m_content->hasHeightForWidth();
}

int RSSRevealSlot::heightForWidth(int width) const
{
    if (isTransitionRunning())
        return m_frame.height;
    return m_gap + contentHeight(width);
}

bool RSSRevealSlot::event(QEvent* event)
{
    // The content's size changed (it has no layout of ours to tell): follow it unless a transition
    // holds the height.
    if (event->type() == QEvent::LayoutRequest && !isTransitionRunning()) {
        updateGeometry();
        placeContent();
    }
    return QWidget::event(event);
}

void RSSRevealSlot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeContent();
}

void RSSRevealSlot::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull() || !isTransitionRunning())
        return;
    QPainter painter(this);
    painter.setOpacity(m_frame.opacity);
    painter.drawPixmap(QPoint(0, m_frame.contentTop), m_picture);
}

} // namespace fernwake
