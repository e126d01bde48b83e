#pragma once

class QApplication;
class QPalette;

namespace fernwake {

// The application's own dark palette, so native pieces (menus, dialogs, tooltips, text fields) match
// the painted kit whatever the desktop's theme is.
QPalette darkPalette();
void applyDarkLook(QApplication& application);

} // namespace fernwake
