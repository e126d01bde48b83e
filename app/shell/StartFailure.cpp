/*
 * Picks the headline for a failed start from two facts, pairs it with the trimmed reason, and
 * builds a message box from that pair without showing it.
 */
#include "shell/StartFailure.h"

#include <QMessageBox>

namespace fernwake {

StartFailureNotice startFailureNotice(const QString& reason, bool foundRunningInstance, bool hadLinks)
{
    QString text;
    // hadLinks counts only together with foundRunningInstance: links given to a start that met no
    // running instance still get the general text.
    if (foundRunningInstance && hadLinks)
        text = QStringLiteral("The links could not be handed to the running Fernwake.");
    else if (foundRunningInstance)
        text = QStringLiteral("The running Fernwake could not be brought forward.");
    else
        text = QStringLiteral("Fernwake could not start.");
    return {text, reason.trimmed()};
}

std::unique_ptr<QMessageBox> makeStartFailureDialog(const StartFailureNotice& notice)
{
    auto dialog =
        std::make_unique<QMessageBox>(QMessageBox::Critical, QStringLiteral("Fernwake"), notice.text, QMessageBox::Ok);
    dialog->setInformativeText(notice.reason);
    return dialog;
}

} // namespace fernwake
