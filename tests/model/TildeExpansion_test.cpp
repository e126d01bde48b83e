/*
 * Runs expandTilde over a table of paths and compares the results with home folders looked up at
 * run time, so no real account or folder is fixed in the test.
 */
#include "model/TildeExpansion.h"

#include <gtest/gtest.h>

#include <QDir>

#include <pwd.h>
#include <unistd.h>

using fernwake::expandTilde;

TEST(TildeExpansion, HomeFoldersReplaceTheLeadingTilde)
{
    // QDir::homePath() goes by HOME while "~name" is checked against the passwd entry, so the two
    // folders may differ.
    const QString home = QDir::homePath();
    const passwd* me = ::getpwuid(::getuid());
    ASSERT_NE(me, nullptr);
    const QString myName = QString::fromLocal8Bit(me->pw_name);
    const QString myHome = QString::fromLocal8Bit(me->pw_dir);

    const struct {
        QString input;
        QString expected;
    } cases[] = {
        {QStringLiteral("/srv/downloads"), QStringLiteral("/srv/downloads")},
        {QStringLiteral("relative/~/x"), QStringLiteral("relative/~/x")},
        {QStringLiteral("~"), home},
        {QStringLiteral("~/Anime/Frieren"), home + QStringLiteral("/Anime/Frieren")},
        {QStringLiteral("~") + myName + QStringLiteral("/Watch"), myHome + QStringLiteral("/Watch")},
        {QStringLiteral("~no-such-user-here/x"), QStringLiteral("~no-such-user-here/x")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expandTilde(c.input), c.expected) << c.input.toStdString();
}
