/*
 * Mirrors a scroll area's own vertical bar in a second, painted bar laid over the viewport.
 * install() hides the area's bar and makes the indicator watch the area and its viewport, so that
 * place() and follow() run when either is resized or moved. follow() copies the range, steps and
 * position from the source, while a drag goes the other way, through setValue() on the source.
 */
#include "kit/KitScrollIndicator.h"

#include "kit/KitPainting.h"
#include "kit/MetallicTheme.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>

namespace fernwake {

KitScrollIndicator::KitScrollIndicator(QScrollBar* source, QWidget* parent)
    : QScrollBar(Qt::Vertical, parent)
    , m_source(source)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(kWidth);
    if (!m_source)
        return;
    connect(m_source, &QScrollBar::rangeChanged, this, &KitScrollIndicator::follow);
    connect(m_source, &QScrollBar::valueChanged, this, &KitScrollIndicator::follow);
    // Dragging the indicator moves the area; the area's bar then tells the indicator back.
    connect(this, &QScrollBar::valueChanged, this, [this](int value) {
        if (m_source && m_source->value() != value)
            m_source->setValue(value);
    });
    follow();
}

KitScrollIndicator* KitScrollIndicator::install(QAbstractScrollArea* area)
{
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* indicator = new KitScrollIndicator(area->verticalScrollBar(), area);
    indicator->setObjectName(QStringLiteral("fernwakeScrollIndicator"));
    // The constructor does not know the area, and place() does nothing until this is set.
    indicator->m_area = area;
    area->installEventFilter(indicator);
    area->viewport()->installEventFilter(indicator);
    indicator->place();
    return indicator;
}

KitScrollIndicator* KitScrollIndicator::of(const QAbstractScrollArea* area)
{
    // The class has no Q_OBJECT, so findChild() can tell it only as a QScrollBar; the object name
    // is what singles it out, and it must match the one set in install().
    return area->findChild<KitScrollIndicator*>(QStringLiteral("fernwakeScrollIndicator"), Qt::FindDirectChildrenOnly);
}

void KitScrollIndicator::follow()
{
    if (!m_source)
        return;
    // The page step has no signal of its own; it is read with the range and the position.
    const QSignalBlocker quiet(this);
    // setRange() may clamp the old value. With signals blocked, that passing position is not
    // written back to the source by the constructor's valueChanged handler.
    setRange(m_source->minimum(), m_source->maximum());
    setPageStep(m_source->pageStep());
    setSingleStep(m_source->singleStep());
    setValue(m_source->value());
    setVisible(m_source->maximum() > m_source->minimum());
    update();
}

void KitScrollIndicator::place()
{
    if (!m_area)
        return;
    const QRect viewport = m_area->viewport()->geometry();
    // QRect::right() is left plus width minus 1, hence the added 1: a viewport 300 wide at 0 puts
    // the indicator at 289.
    setGeometry(viewport.right() + 1 - kWidth, viewport.top(), kWidth, viewport.height());
    // The indicator and the viewport are siblings, so it has to be on top to be seen.
    raise();
}

bool KitScrollIndicator::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::LayoutRequest:
        place();
        follow();
        break;
    default:
        break;
    }
    return QScrollBar::eventFilter(watched, event);
}

void KitScrollIndicator::paintEvent(QPaintEvent*)
{
    // Catches up with a page step that changed alone, before the slider is measured from it.
    if (m_source && (m_source->pageStep() != pageStep() || m_source->maximum() != maximum()))
        follow();
    if (maximum() <= minimum())
        return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect slider = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // 6 wide, 3 in from the right edge and 2 short at each end, but at least 12 tall: a slider of
    // 50 gives 46, one of 10 gives 12.
    const QRectF capsule(width() - 3.0 - 6.0, slider.top() + 2.0, 6.0, std::max(slider.height() - 4.0, 12.0));
    fillContinuousRect(painter, capsule, 3, withOpacity(Qt::white, isSliderDown() ? 0.42 : 0.26));
}

} // namespace fernwake
