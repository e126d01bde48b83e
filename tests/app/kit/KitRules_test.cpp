// The kit's plain rules: labels, where file dialogs open, and the layout arithmetic of long texts.
#include "KitTestSupport.h"

#include "kit/KitFileDialog.h"
#include "kit/KitMenus.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace fernwake;

TEST(KitRules, WidgetLabelsShowAmpersandsAsWritten)
{
    for (const QString& text : {QStringLiteral("Delete Transfer & Local Files…"),
             QStringLiteral("Inspect Files & Episodes…"), QStringLiteral("A && B"), QStringLiteral("Plain")}) {
        QAction action(widgetLabel(text));
        EXPECT_EQ(action.iconText(), text);
    }
}

TEST(KitRules, FileDialogsOpenInThePreferredFolderOrAtHome)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = QStringLiteral("/home/someone");
    struct Case {
        QString preferred;
        QString expected;
    };
    const QList<Case> cases = {
        {dir.path(), dir.path()},
        {dir.path() + QStringLiteral("/"), dir.path()},
        {dir.path() + QStringLiteral("/missing"), home},
        {QString(), home},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileDialogStartFolder(c.preferred, home), c.expected) << c.preferred.toStdString();
    }

    QFileDialog dialog;
    prepareFileDialog(dialog, dir.path());
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
}
