/*
 * Builds transparent containers and captioned field columns, and keeps a wrapping label's minimum
 * height in step with its width through an event filter.
 */
#include "kit/KitLayout.h"

#include "kit/KitFonts.h"
#include "kit/KitLabel.h"
#include "kit/KitMetrics.h"
#include "kit/MetallicTheme.h"

#include <QEvent>
#include <QVBoxLayout>

namespace fernwake {

namespace {

// The label is its parent, so the keeper lives as long as the label and nobody has to hold a
// pointer to it.
class WrappedHeightKeeper : public QObject {
public:
    explicit WrappedHeightKeeper(QWidget* label)
        : QObject(label)
    {
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            auto* label = static_cast<QWidget*>(watched);
            const int needed = label->heightForWidth(label->width());
            // Setting the minimum can cause another resize; the comparison ends that cycle once
            // the height fits. A widget without a height for its width reports -1 and is left
            // alone.
            if (needed > 0 && label->minimumHeight() != needed)
                label->setMinimumHeight(needed);
        }
        return false;
    }
};

} // namespace

void keepWrappedHeight(QWidget* wrappingLabel)
{
    new WrappedHeightKeeper(wrappingLabel);
}

QWidget* transparentContainer(QWidget* parent)
{
    auto* widget = new QWidget(parent);
    widget->setAttribute(Qt::WA_TranslucentBackground);
    return widget;
}

QWidget* captionedField(const QString& caption, QWidget* field, QWidget* parent)
{
    auto* column = transparentContainer(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(KitSpacing::tight);
    // Left alignment keeps the caption at its own width, while the field below fills the column.
    layout->addWidget(new KitLabel(caption, kitFont(KitFontRole::FieldCaption), MetallicTheme::secondaryText(), column),
        0, Qt::AlignLeft);
    layout->addWidget(field);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return column;
}

} // namespace fernwake
