#include "kit/KitScrollIndicator.h"

#include "kit/KitPainting.h"
#include "kit/MetallicTheme.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>

namespace fernwake {

KitScrollIndicator::KitScrollIndicator(QWidget* parent)
    : QScrollBar(Qt::Vertical, parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(11);
}

void KitScrollIndicator::install(QAbstractScrollArea* area)
{
    area->setVerticalScrollBar(new KitScrollIndicator(area));
}

void KitScrollIndicator::paintEvent(QPaintEvent*)
{
    if (maximum() <= minimum())
        return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect slider = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule(width() - 3.0 - 6.0, slider.top() + 2.0, 6.0, std::max(slider.height() - 4.0, 12.0));
    fillContinuousRect(painter, capsule, 3, withOpacity(Qt::white, isSliderDown() ? 0.42 : 0.26));
}

} // namespace fernwake
