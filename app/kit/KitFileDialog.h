#pragma once

#include <QString>

class QFileDialog;

namespace fernwake {

// Where a file dialog opens: the preferred folder (the download folder, the current setting) when it
// is one, else the home folder; never the folder the process happened to start in.
QString fileDialogStartFolder(const QString& preferred, const QString& home);

// Qt's own dialog, opening at fileDialogStartFolder: a desktop portal's or GTK's dialog ignores the
// application's dark palette and draws in the desktop's light colours.
void prepareFileDialog(QFileDialog& dialog, const QString& preferredFolder);

} // namespace fernwake
