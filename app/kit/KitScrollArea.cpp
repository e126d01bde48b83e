/*
 * Sets up a frameless, unfilled scroll area whose content is resized with the view and whose own
 * vertical bar gives way to a KitScrollIndicator.
 */
#include "kit/KitScrollArea.h"

#include "kit/KitScrollIndicator.h"

namespace fernwake {

KitScrollArea::KitScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    KitScrollIndicator::install(this);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

void KitScrollArea::setContent(QWidget* content)
{
    setWidget(content);
    // Has to follow setWidget(), which turns this property on.
    content->setAutoFillBackground(false);
}

} // namespace fernwake
