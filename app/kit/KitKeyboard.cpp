/*
 * Turns Return and Enter presses into animated button clicks.
 */
#include "kit/KitKeyboard.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace fernwake {

bool clickOnReturn(QAbstractButton& button, QKeyEvent* event)
{
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) || event->isAutoRepeat())
        return false;
    // The click itself follows a moment later, after this function has returned.
    button.animateClick();
    event->accept();
    return true;
}

} // namespace fernwake
