// The desktop's chooser as the rules import asks for it: files and folders with a message. Confirming
// with a folder selected returns the folder (Qt's dialog alone would open it), a file returns the file,
// and the message is on the dialog.

#include "state/desktop/OpenPanelDialog.h"

#include "support/TestSupport.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

// Allows files and folders together, the mix that needs more than Qt's own dialog. The message is
// compared as a whole with the labels in the test below, including its typographic apostrophe.
OpenPanelOptions importOptions(const QString& folder)
{
    OpenPanelOptions options;
    options.title = QStringLiteral("Import qBittorrent RSS Rules, Feeds, or OPML");
    options.message =
        QStringLiteral("Select qBittorrent\u2019s download_rules.json, feeds.json, rss folder, or any .opml file.");
    options.canChooseFiles = true;
    options.canChooseDirectories = true;
    options.allowsMultipleSelection = true;
    options.startFolder = folder;
    return options;
}

// Selects the entry named `name` in the dialog's visible list, once the folder has been read.
bool selectInList(OpenPanelDialog& dialog, const QString& name)
{
    QAbstractItemView* list = nullptr;
    for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>()) {
        // The file dialog has several item views, such as its list and its detail tree, so the
        // list is picked by its object name.
        if (view->objectName() == QLatin1String("listView"))
            list = view;
    }
    if (!list)
        return false;
    auto* model = list->model();
    QModelIndex found;
    // The file system model reads folders in the background, so rows turn up only while events are
    // processed. A name that has not appeared after 10 s gives false.
    const bool loaded = waitUntil(
        [&] {
            // The root is asked for on each try because the list may move to another folder, or
            // have its rows renewed, while loading.
            const QModelIndex root = list->rootIndex();
            for (int row = 0; row < model->rowCount(root); ++row) {
                const QModelIndex index = model->index(row, 0, root);
                if (index.data().toString() == name) {
                    found = index;
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(10));
    if (!loaded)
        return false;
    // Sets the selection as well as the current entry, as a click would, so the dialog finds the
    // entry whichever of the two it asks for.
    list->selectionModel()->select(found, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->setCurrentIndex(found);
    return true;
}

} // namespace

TEST(OpenPanelDialog, TheImportChooserReturnsAFolderOrAFileAndShowsItsMessage)
{
    QTemporaryDir dir;
    // The temporary folder holds exactly one folder and one file, the two kinds that the chooser
    // has to return.
    QDir(dir.path()).mkpath(QStringLiteral("rss"));
    QFile file(dir.filePath(QStringLiteral("feeds.opml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<opml/>");
    file.close();
    const OpenPanelOptions options = importOptions(dir.path());

    {
        OpenPanelDialog dialog(options);
        dialog.show();
        bool shown = false;
        // The label must be there with the full message and must not be hidden within the dialog.
        // A label that exists but is not shown does not count.
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            shown = shown || (label->text() == options.message && label->isVisibleTo(&dialog));
        EXPECT_TRUE(shown);
        ASSERT_TRUE(selectInList(dialog, QStringLiteral("rss")));
        // Stands for the confirm button. The dialog is shown without its own event loop, so the
        // outcome can be read from result() right away.
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.chosenUrls(), QList<QUrl>{QUrl::fromLocalFile(dir.filePath(QStringLiteral("rss")))});
    }
    {
        OpenPanelDialog dialog(options);
        dialog.show();
        ASSERT_TRUE(selectInList(dialog, QStringLiteral("feeds.opml")));
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.chosenUrls(), QList<QUrl>{QUrl::fromLocalFile(dir.filePath(QStringLiteral("feeds.opml")))});
    }
    {
        // A chooser of files only still opens a selected folder instead of returning it.
        OpenPanelOptions filesOnly = options;
        filesOnly.canChooseDirectories = false;
        // Leaves a plain request for files, so neither folders nor a message ask for special
        // handling.
        filesOnly.message.clear();
        OpenPanelDialog dialog(filesOnly);
        // Makes sure the dialog is made of Qt's own widgets, as selectInList() has to find its
        // list view.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.show();
        ASSERT_TRUE(selectInList(dialog, QStringLiteral("rss")));
        dialog.accept();
        // Entering the folder is not a choice: the dialog is not accepted and reports no URLs.
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(dialog.chosenUrls().isEmpty());
    }
}

TEST(OpenPanelDialog, OpensInTheAskedFolderOrAtHomeInQtsOwnDialog)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Both sides are compared as canonical paths, since the home or the temporary folder may be
    // reached through a symbolic link.
    const QString home = QDir(QDir::homePath()).canonicalPath();
    struct Case {
        QString asked;
        QString expected;
    };
    // An existing folder is taken with or without a trailing slash. A missing folder and an empty
    // path both lead to the home folder, not to the process's working directory.
    const QList<Case> cases = {
        {dir.path(), QDir(dir.path()).canonicalPath()},
        {dir.path() + QStringLiteral("/"), QDir(dir.path()).canonicalPath()},
        {dir.path() + QStringLiteral("/missing"), home},
        {QString(), home},
    };
    for (const Case& c : cases) {
        OpenPanelOptions options;
        // With files ruled out, the dialog must list folders only, which the ShowDirsOnly check
        // below confirms.
        options.canChooseFiles = false;
        options.canChooseDirectories = true;
        options.startFolder = c.asked;
        OpenPanelDialog dialog(options);
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_TRUE(dialog.testOption(QFileDialog::ShowDirsOnly));
        // Prints the asked folder on a failure, as otherwise the cases of the loop could not be
        // told apart.
        EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), c.expected) << c.asked.toStdString();
    }
}
