/*
 * A file dialog that can return files and folders from one selection. The constructor turns the
 * options into Qt's modes; accept steps in when both kinds are allowed and a folder is selected,
 * and otherwise leaves the choice to Qt. Either way the result ends up in m_chosen, filled before
 * closing or by the accepted handler.
 */
#include "state/desktop/OpenPanelDialog.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLabel>

#include <algorithm>

namespace fernwake {

namespace {

// Opens in the asked folder or at home, never where the process was started.
QString startFolderFor(const OpenPanelOptions& options)
{
    return !options.startFolder.isEmpty() && QFileInfo(options.startFolder).isDir() ? options.startFolder
                                                                                    : QDir::homePath();
}

} // namespace

OpenPanelDialog::OpenPanelDialog(const OpenPanelOptions& options, QWidget* parent)
    : QFileDialog(parent, options.title, startFolderFor(options))
    , m_filesAndFolders(options.canChooseFiles && options.canChooseDirectories)
{
    // With both kinds allowed a file mode is used, since Directory mode would rule out files;
    // accept adds the folders.
    if (options.canChooseDirectories && !options.canChooseFiles) {
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly, true);
    } else if (options.allowsMultipleSelection) {
        setFileMode(QFileDialog::ExistingFiles);
    } else {
        setFileMode(QFileDialog::ExistingFile);
    }
    setOption(QFileDialog::ReadOnly, !options.canCreateDirectories);
    // Qt's own dialog draws in the application's dark palette (a portal's or GTK's does not), and the
    // platform's dialogs can neither return files and folders together nor show a message.
    setOption(QFileDialog::DontUseNativeDialog, true);
    if (!options.nameFilters.isEmpty())
        setNameFilters(options.nameFilters);
    if (!options.message.isEmpty()) {
        // Relies on the grid that Qt's own dialog builds, so this has to follow the switch away
        // from the native one. Without a grid the message is left out.
        if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
            auto* message = new QLabel(options.message, this);
            message->setObjectName(QStringLiteral("openPanelMessage"));
            message->setWordWrap(true);
            // Row indexes start at 0, so rowCount is the first free row: below four rows the label
            // goes into row 4, across all columns.
            grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    // Fills in the choice when accept left it to Qt; a list already set there is kept.
    connect(this, &QFileDialog::accepted, this, [this] {
        if (m_chosen.isEmpty())
            m_chosen = selectedUrls();
    });
}

// Reads the selection from Qt's inner views, found by their object names. The visibility check
// skips whichever of the list and detail views is not showing.
QStringList OpenPanelDialog::selectedEntries() const
{
    QStringList paths;
    for (const QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
        if (!view->isVisibleTo(this) || !view->selectionModel()
            || (view->objectName() != QLatin1String("listView") && view->objectName() != QLatin1String("treeView")))
            continue;
        // selectedRows gives one index per row, so the detail view's other columns do not repeat
        // an entry.
        for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
            const QString path = index.data(QFileSystemModel::FilePathRole).toString();
            if (!path.isEmpty() && !paths.contains(path))
                paths.append(path);
        }
    }
    return paths;
}

void OpenPanelDialog::accept()
{
    if (m_filesAndFolders) {
        const QStringList entries = selectedEntries();
        const bool anyFolder =
            std::any_of(entries.begin(), entries.end(), [](const QString& path) { return QFileInfo(path).isDir(); });
        // Qt's dialog would open a selected folder instead of returning it.
        if (anyFolder) {
            // Selecting a folder and a file returns both. Filling the list before done matters,
            // because done triggers the accepted handler, which would otherwise take Qt's
            // selection.
            m_chosen.clear();
            for (const QString& path : entries)
                m_chosen.append(QUrl::fromLocalFile(path));
            done(QDialog::Accepted);
            return;
        }
    }
    QFileDialog::accept();
}

} // namespace fernwake
