#pragma once

// Escape belongs to the topmost layer of a window only. Each piece that Escape closes registers itself
// as a layer of a rank; one application-wide filter hands an Escape press to the highest-ranked layer
// that is visible in the window the key went to, and to no other. A window without such a layer (a
// pop-over, a menu, a dialog) keeps Escape for itself.

#include <QWidget>

#include <functional>

namespace fernwake::KitEscape {

enum class Rank { addBar = 10, popover = 20, panel = 30, prompt = 40 };

// `onEscape` returns whether it took the key (a layer on its way out passes it on). The registration
// ends with the widget.
void addLayer(QWidget* layer, Rank rank, std::function<bool()> onEscape);
void removeLayer(QWidget* layer);

// Runs the topmost layer of `window`; false when none took the key.
bool dispatch(const QWidget* window);

} // namespace fernwake::KitEscape
