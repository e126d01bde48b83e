#pragma once

// The desktop's chooser for OpenPanelOptions. QFileDialog picks either files or folders; a chooser that
// may return both (the rules import: a download_rules.json, or the whole rss folder) runs Qt's own dialog
// and takes the folders selected in its list when the user confirms, while opening a folder by a double
// click still goes into it. The options' message is shown above the list.

#include "state/PlatformCalls.h"

#include <QFileDialog>
#include <QList>
#include <QUrl>

namespace fernwake {

class OpenPanelDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit OpenPanelDialog(const OpenPanelOptions& options, QWidget* parent = nullptr);

    // What the user chose, once the dialog was accepted.
    QList<QUrl> chosenUrls() const { return m_chosen; }

    void accept() override;

private:
    // The entries selected in the dialog's visible list, folders included.
    QStringList selectedEntries() const;

    bool m_filesAndFolders = false;
    QList<QUrl> m_chosen;
};

} // namespace fernwake
