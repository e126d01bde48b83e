#pragma once

// What a start that cannot go on tells the user before it exits. A start from a browser or a file
// manager shows no standard error, so the reason goes into a small dialog too.

#include <QString>

#include <memory>

class QMessageBox;

namespace fernwake {

struct StartFailureNotice {
    QString text; // what did not happen
    QString reason; // why, as the single-instance check gave it

    bool operator==(const StartFailureNotice&) const = default;
};

// foundRunningInstance: a running Fernwake answered the socket (a second start); hadLinks: this start
// was given links or files to hand over.
StartFailureNotice startFailureNotice(const QString& reason, bool foundRunningInstance, bool hadLinks);

// The dialog for a notice: a critical message box with one OK button. The caller shows it (exec) and
// exits once it is closed.
std::unique_ptr<QMessageBox> makeStartFailureDialog(const StartFailureNotice& notice);

} // namespace fernwake
