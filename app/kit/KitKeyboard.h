#pragma once

class QAbstractButton;
class QKeyEvent;

namespace fernwake {

// Return and Enter click a kit button as Space does (held keys click once). True when the key was taken.
bool clickOnReturn(QAbstractButton& button, QKeyEvent* event);

} // namespace fernwake
