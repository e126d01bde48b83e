/*
 * Small builders for the RSS screen's labels, margin-free layouts and sideways scrolling strips.
 * Each builder returns a new object that Qt's parent ownership frees once it has an owner, and
 * rssClearLayout empties a layout so it can be filled again.
 */
#include "screens/rss/RSSWidgets.h"

#include "kit/KitLabel.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace fernwake {

KitLabel* rssLabel(
    const QString& text, qreal size, FontWeight weight, FontDesign design, const QColor& color, QWidget* parent)
{
    return new KitLabel(text, kitFont(size, weight, design), color, parent);
}

QHBoxLayout* rssRow(QWidget* owner, int spacing)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QVBoxLayout* rssColumn(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

void rssClearLayout(QBoxLayout* layout)
{
    // takeAt returns null once the layout is empty, which ends the loop. The widget is read from
    // the item before the item is deleted, and it is destroyed at once, so do not call this from a
    // handler of one of those widgets.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

namespace {
class SideScroller : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        const QWidget* content = widget();
        return {QScrollArea::sizeHint().width(), content ? content->sizeHint().height() : 0};
    }
    // Zero width lets the strip shrink below its content and scroll.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }
};
} // namespace

QScrollArea* rssSideScroller(QWidget* content, QWidget* parent)
{
    auto* area = new SideScroller(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(false);
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    area->viewport()->setAutoFillBackground(false);
    area->setWidget(content);
    // Has to follow setWidget, which turns the content's background filling on.
    content->setAutoFillBackground(false);
    content->adjustSize();
    return area;
}

} // namespace fernwake
