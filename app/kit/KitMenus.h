#pragma once

#include <QString>

namespace fernwake {

// Qt reads "&" in a menu item's, a menu's or a stock button's label as the mark of a shortcut letter
// (and shows "_" or nothing for it). Every text that becomes such a label passes through here, so it
// shows as written: "Delete Transfer & Local Files…".
QString widgetLabel(const QString& text);

} // namespace fernwake
