/*
 * Keeps one list of layers for the whole application and routes plain Escape presses to them.
 * addLayer installs the event filter on first use. The filter passes the window of the pressed
 * widget to dispatch, which tries that window's visible layers from the highest rank down until
 * one returns true. A press that no layer takes goes on to its widget as usual.
 */
#include "kit/KitEscape.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace fernwake::KitEscape {

namespace {

struct Layer {
    QPointer<QWidget> widget;
    Rank rank;
    std::function<bool()> onEscape;
};

std::vector<Layer>& layers()
{
    static std::vector<Layer> all;
    return all;
}

class EscapeFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
            return false;
        // A true result swallows the press, so the watched widget does not receive it.
        return dispatch(static_cast<QWidget*>(watched)->window());
    }
};

void ensureFilter()
{
    static QPointer<EscapeFilter> filter;
    if (!filter && qApp) {
        filter = new EscapeFilter(qApp);
        qApp->installEventFilter(filter);
    }
}

} // namespace

void addLayer(QWidget* layer, Rank rank, std::function<bool()> onEscape)
{
    // Registering a widget again replaces its entry and puts it last, on top of its equals.
    removeLayer(layer);
    ensureFilter();
    layers().push_back({layer, rank, std::move(onEscape)});
    // QPointers are already null when destroyed is emitted, so purging null entries drops this
    // widget.
    QObject::connect(layer, &QObject::destroyed, qApp,
        [] { std::erase_if(layers(), [](const Layer& l) { return l.widget.isNull(); }); });
}

void removeLayer(QWidget* layer)
{
    std::erase_if(layers(), [layer](const Layer& l) { return l.widget.isNull() || l.widget == layer; });
}

bool dispatch(const QWidget* window)
{
    // The entries are copied because a handler may add or remove layers while the loop runs.
    std::vector<Layer> candidates;
    for (const Layer& l : layers()) {
        if (l.widget && l.widget->window() == window && l.widget->isVisible())
            candidates.push_back(l);
    }
    // Highest rank first; among equals the one registered last lies on top.
    std::reverse(candidates.begin(), candidates.end());
    // Stability keeps the reversed order among equals: panel A, popover B, panel C becomes C, B,
    // A, then C, A, B.
    std::stable_sort(candidates.begin(), candidates.end(),
        [](const Layer& a, const Layer& b) { return static_cast<int>(a.rank) > static_cast<int>(b.rank); });
    for (const Layer& l : candidates) {
        if (l.widget && l.onEscape && l.onEscape())
            return true;
    }
    return false;
}

} // namespace fernwake::KitEscape
