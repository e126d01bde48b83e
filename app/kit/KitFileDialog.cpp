/*
 * Picks an existing folder for a file dialog and applies it.
 */
#include "kit/KitFileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace fernwake {

QString fileDialogStartFolder(const QString& preferred, const QString& home)
{
    if (!preferred.isEmpty() && QFileInfo(preferred).isDir())
        return QDir::cleanPath(preferred);
    return home;
}

void prepareFileDialog(QFileDialog& dialog, const QString& preferredFolder)
{
    // Qt wants this option set before other properties of the dialog change, so it precedes the
    // folder.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setDirectory(fileDialogStartFolder(preferredFolder, QDir::homePath()));
}

} // namespace fernwake
