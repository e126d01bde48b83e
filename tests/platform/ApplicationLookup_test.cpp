/*
 * Follows the way from an application's name to a running process: a lookup finds a desktop entry
 * or an application folder, launchCommand turns the URL found into a program with arguments, and
 * openWithApplication starts it with the given links. The applications to be found are written
 * into a temporary folder that goes away with the test, so results do not hang on what is
 * installed.
 */
#include "platform/ApplicationLookup.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace fernwake;

namespace {

// Creates the parent folders first, since opening a file for writing does not. An ASSERT that
// fails here leaves only this function; the calling test records the failure and runs on.
void writeFile(const QString& path, const QByteArray& content, bool executable = false)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

} // namespace

TEST(ApplicationLookup, ExecLineSplitting)
{
    // Double quotes keep blanks within a word, and a backslash inside them yields the character
    // after it. An empty pair of quotes is a word of its own, but an unclosed quote or a line of
    // blanks gives nullopt. Field codes such as %U are left in place at this stage.
    struct Case {
        const char* exec;
        std::optional<QStringList> words;
    } cases[] = {
        {"glowreel %U", QStringList{"glowreel", "%U"}},
        {"\"/opt/My App/bin/run\" --flag  %f", QStringList{"/opt/My App/bin/run", "--flag", "%f"}},
        {"run \"say \\\"hi\\\"\" \"a\\$b\"", QStringList{"run", "say \"hi\"", "a$b"}},
        {"run \"\"", QStringList{"run", ""}},
        {"run \"unterminated", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplicationLookup::splitExecLine(QString::fromUtf8(c.exec)), c.words) << c.exec;
}

TEST(ApplicationLookup, DesktopEntriesAndApplicationFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    const QString program = root + QStringLiteral("/bin/player");
    writeFile(program, "#!/bin/sh\n", true);

    const QString entries = root + QStringLiteral("/applications");
    const QString other = root + QStringLiteral("/other-applications");
    writeFile(
        entries + QStringLiteral("/missing.desktop"), "[Desktop Entry]\nType=Application\nExec=/no/such/program %U\n");
    writeFile(entries + QStringLiteral("/hidden.desktop"),
        "[Desktop Entry]\nType=Application\nHidden=true\nExec=" + program.toUtf8() + "\n");
    // The action group comes first with an Exec of its own, so a reader that took the first Exec
    // it met would launch /bin/false.
    writeFile(other + QStringLiteral("/com.example.player.desktop"),
        "[Desktop Action x]\nExec=/bin/false\n[Desktop Entry]\nName=Player\nType=Application\nExec=\""
            + program.toUtf8() + "\" --open %U --title=100%%\n");

    // Both files exist, yet neither counts: one names a program that is not there and the other is
    // marked hidden.
    EXPECT_EQ(ApplicationLookup::findDesktopEntry({QStringLiteral("missing"), QStringLiteral("hidden")}, {entries}),
        std::nullopt);
    const auto found = ApplicationLookup::findDesktopEntry(
        {QStringLiteral("com.example.player"), QStringLiteral("missing")}, {entries, other});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->toLocalFile(), other + QStringLiteral("/com.example.player.desktop"));
    const auto command = ApplicationLookup::launchCommand(*found);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->program, program);
    // %U drops out because there are no links to put in its place, and "%%" stands for one percent
    // sign.
    EXPECT_EQ(command->arguments, (QStringList{"--open", "--title=100%"}));

    const QString apps = root + QStringLiteral("/Applications");
    EXPECT_EQ(ApplicationLookup::findApplicationFolder(QStringLiteral("Player.app"), {apps}), std::nullopt);
    writeFile(apps + QStringLiteral("/Player.app/bin/player"), "#!/bin/sh\n", true);
    const auto folder = ApplicationLookup::findApplicationFolder(QStringLiteral("Player.app"), {root + "/none", apps});
    ASSERT_TRUE(folder);
    EXPECT_EQ(ApplicationLookup::launchCommand(*folder)->program, apps + QStringLiteral("/Player.app/bin/player"));
    // A web address names no local application, so it has no launch command.
    EXPECT_EQ(ApplicationLookup::launchCommand(QUrl(QStringLiteral("https://example.com/app"))), std::nullopt);
}

TEST(ApplicationLookup, OpensWithEachLinkAsOneArgument)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.path() + QStringLiteral("/args.txt");
    // The player records its arguments one a line; a shell would have split or expanded them.
    writeFile(dir.path() + QStringLiteral("/Rec.app/bin/rec"),
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + out.toUtf8() + ".tmp\"\nmv \""
            + out.toUtf8() + ".tmp\" \"" + out.toUtf8() + "\"\n",
        true);
    const QUrl app = QUrl::fromLocalFile(dir.path() + QStringLiteral("/Rec.app"));
    // The blank, the semicolon and the $(...) would each alter the arguments if the command passed
    // through a shell.
    const QUrl file = QUrl::fromLocalFile(dir.path() + QStringLiteral("/My Show; $(touch x).mkv"));
    const QUrl stream(QStringLiteral("http://127.0.0.1:5000/torrents/1/stream/0/A%20B.mkv"));
    ASSERT_TRUE(ApplicationLookup::openWithApplication(app, {file, stream}));

    // The program may still be running when the call returns, so this waits up to 100 × 50 ms, or
    // 5 seconds. The script renames its finished .tmp file, so once the name exists the content is
    // complete.
    for (int i = 0; i < 100 && !QFile::exists(out); ++i)
        QThread::msleep(50);
    QFile result(out);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    // A local file is handed over as a plain path, any other link as an encoded URL, so %20 stays
    // as it is.
    EXPECT_EQ(QString::fromUtf8(result.readAll()).split('\n', Qt::SkipEmptyParts),
        (QStringList{file.toLocalFile(), stream.toString(QUrl::FullyEncoded)}));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/x")));
    EXPECT_FALSE(ApplicationLookup::openWithApplication(QUrl::fromLocalFile(dir.path() + "/None.app"), {stream}));
}
