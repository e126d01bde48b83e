/*
 * Checks the step after a download: handing a staged application to a shell script that swaps it
 * in once the old process has ended. Two tests look at the script's text and quoting alone. The
 * others build an old application, a staged copy and a private temporary folder by hand, so they
 * need no server. They call prepareRestartAndInstall and look at the outcome it returns. Where a
 * swap is started, it goes on after the call has returned, so its results are polled for: first
 * the marker written by the relaunched application, then the removal of the staging folder and the
 * script.
 */
#include "platform/CodeSignature.h"
#include "update/AppUpdateService.h"

#include "UpdateTestSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

// While alive, access() answers for an unprivileged user, as it does for a user without root rights;
// the effective user stays root so that the test can clean up.
class UnprivilegedAccess {
public:
    // access() judges by the real user ID, so only that one is changed; -1 leaves the effective
    // and saved IDs alone. Without root rights nothing needs changing, since access() already
    // answers for an ordinary user.
    UnprivilegedAccess()
    {
        if (geteuid() == 0)
            m_dropped = setresuid(65534, uid_t(-1), uid_t(-1)) == 0;
    }
    ~UnprivilegedAccess()
    {
        // Allowed because the effective user is still root. It runs only if the change succeeded.
        // Keep the object in a narrow block, so that the real ID is back before anything else
        // depends on it.
        if (m_dropped)
            setresuid(0, uid_t(-1), uid_t(-1));
    }

private:
    bool m_dropped = false;
};

// Lays out on disk what a finished download would leave, next to an installed application of
// version "old".
class UpdateInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile::setPermissions(dir.path(), kExecutable);
        scripts = dir.filePath(QStringLiteral("tmp"));
        QDir().mkpath(scripts);
        m_oldTmp = qgetenv("TMPDIR");
        // Qt takes the temporary folder from TMPDIR, so the scripts land in a folder of this test
        // alone and scriptFiles sees no others.
        qputenv("TMPDIR", QFile::encodeName(scripts));
        apps = dir.filePath(QStringLiteral("Apps"));
        bundle = apps + QStringLiteral("/Fernwake.app");
        makeStandInApp(bundle, QStringLiteral("old"));
        staging = dir.filePath(QStringLiteral("cache/FernwakeUpdate-2.0-ABCDEF"));
        makeStandInApp(staging + QStringLiteral("/Fernwake.app"), QStringLiteral("2.0"));
        writeFile(staging + QStringLiteral("/Fernwake-2.0.dmg"), "image");
        staged = {AppReleaseInfo{QStringLiteral("2.0"), std::nullopt,
                      QUrl(QStringLiteral("https://example.test/F.dmg")), std::nullopt, std::nullopt, std::nullopt},
            QUrl::fromLocalFile(staging + QStringLiteral("/Fernwake.app")),
            QUrl::fromLocalFile(staging + QStringLiteral("/Fernwake-2.0.dmg")), QUrl::fromLocalFile(staging)};
    }
    void TearDown() override
    {
        qputenv("TMPDIR", m_oldTmp);
        // Some tests take write permission away. It has to be back before the temporary folder is
        // destroyed, as its contents could not be removed otherwise.
        QFile::setPermissions(apps, kExecutable | QFileDevice::WriteGroup);
        QFile::setPermissions(bundle, kExecutable);
    }

    QStringList scriptFiles() const { return QDir(scripts).entryList(QDir::Files); }

    QTemporaryDir dir;
    QString scripts;
    QString apps;
    QString bundle;
    QString staging;
    StagedAppUpdate staged;
    QNetworkAccessManager session;
    // The application to replace is named in each call, so the path given here need not exist for
    // these tests.
    AppUpdateService service{&session, QStringLiteral("/nonexistent")};

private:
    QByteArray m_oldTmp;
};

} // namespace

TEST(SwapScript, TextIsTheLinuxFormOfTheSwap)
{
    const QString text = AppUpdateService::swapScriptText(4242, QStringLiteral("/opt/Fernwake.app"),
        QStringLiteral("/tmp/FernwakeUpdate-2.0-ABCDEF/Fernwake.app"), QStringLiteral("/tmp/FernwakeUpdate-2.0-ABCDEF"),
        QStringLiteral("/tmp/fernwake-update-1234ABCD.sh"));
    // The loop tries 100 times with 0.1 seconds between, about ten seconds, and then goes on even
    // if the process is still there. An old backup is removed first, since mv would otherwise put
    // the application inside that folder. If moving the new copy in fails, the backup goes back to
    // its place. Each branch starts whatever then stands at the installed path, and the staging
    // folder and the script itself are removed last.
    const char* expected = "#!/bin/sh\n"
                           "OLD_PID=4242\n"
                           "i=0\n"
                           "while kill -0 \"$OLD_PID\" 2>/dev/null && [ $i -lt 100 ]; do\n"
                           "  sleep 0.1\n"
                           "  i=$((i + 1))\n"
                           "done\n"
                           "\n"
                           "rm -rf '/opt/Fernwake.app.update-backup'\n"
                           "if mv '/opt/Fernwake.app' '/opt/Fernwake.app.update-backup'; then\n"
                           "  if mv '/tmp/FernwakeUpdate-2.0-ABCDEF/Fernwake.app' '/opt/Fernwake.app'; then\n"
                           "    rm -rf '/opt/Fernwake.app.update-backup'\n"
                           "    '/opt/Fernwake.app/bin/fernwake' &\n"
                           "  else\n"
                           "    mv '/opt/Fernwake.app.update-backup' '/opt/Fernwake.app' 2>/dev/null || true\n"
                           "    '/opt/Fernwake.app/bin/fernwake' &\n"
                           "  fi\n"
                           "else\n"
                           "  '/opt/Fernwake.app/bin/fernwake' &\n"
                           "fi\n"
                           "rm -rf '/tmp/FernwakeUpdate-2.0-ABCDEF'\n"
                           "rm -f '/tmp/fernwake-update-1234ABCD.sh'";
    EXPECT_EQ(text.toStdString(), expected);
}

TEST(SwapScript, QuotingHandsTheShellEveryPathUnchanged)
{
    // Nothing can be escaped inside single quotes, so a quote in the path closes the string, adds
    // an escaped quote and opens it again: Bob's becomes 'Bob'\''s'.
    EXPECT_EQ(AppUpdateService::shellQuoted(QStringLiteral("/Apps/Bob's/Fernwake.app")),
        QStringLiteral("'/Apps/Bob'\\''s/Fernwake.app'"));
    for (const QString& path :
        {QStringLiteral("/a b/it's \"here\"/Fernwake.app"), QStringLiteral("/$(touch x)/`id`/\\n;&|*"),
            QStringLiteral("/''/'/x'"), QStringLiteral("/ü ñ/\t/Fernwake.app")}) {
        // A real shell reads the quoted text. printf %s adds no newline and leaves backslashes
        // alone, so the output must equal the path exactly. With faulty quoting the substitutions
        // would run and the separators would split the command.
        const ToolResult echoed = runTool(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("printf %s ") + AppUpdateService::shellQuoted(path)});
        EXPECT_EQ(QString::fromUtf8(echoed.output), path);
    }
}

TEST_F(UpdateInstallTest, HandsOverTheImageWhenTheBundleCannotBeReplaced)
{
    const auto handOver = UpdateRestartOutcome::openDMGInFinder(staged.dmgURL);
    // The folder is created so that it is refused for its ending and not for being absent: the
    // ending is compared with regard to case.
    const QString capitals = apps + QStringLiteral("/Fernwake.APP");
    QDir().mkpath(capitals);
    for (const QString& path :
        {capitals, apps + QStringLiteral("/Fernwake"), QStringLiteral("/Volumes/Fernwake/Fernwake.app"),
            QStringLiteral("/private/var/folders/x/AppTranslocation/ABC/d/Fernwake.app")})
        EXPECT_EQ(service.prepareRestartAndInstall(staged, QUrl::fromLocalFile(path), 1), handOver)
            << path.toStdString();

    {
        // Moving the application means renaming it within its parent, so a parent that cannot be
        // written to rules out the swap even if the bundle itself is writable.
        QFile::setPermissions(apps, kExecutable & ~QFileDevice::WriteOwner);
        // Root passes access() whatever the permission bits say, so without this the check would
        // find the folder writable when the tests run as root.
        UnprivilegedAccess unprivileged;
        EXPECT_EQ(service.prepareRestartAndInstall(staged, QUrl::fromLocalFile(bundle), endedPID()), handOver);
    }
    {
        // The parent is opened to everybody here, so that the bundle's own missing write
        // permission is the only reason left to refuse.
        QFile::setPermissions(apps, kExecutable | QFileDevice::WriteGroup | QFileDevice::WriteOther);
        QFile::setPermissions(bundle, kExecutable & ~QFileDevice::WriteOwner);
        UnprivilegedAccess unprivileged;
        EXPECT_EQ(service.prepareRestartAndInstall(staged, QUrl::fromLocalFile(bundle), endedPID()), handOver);
    }
    // Nothing was written and nothing moved.
    EXPECT_TRUE(scriptFiles().isEmpty());
    EXPECT_EQ(readFile(bundle + QStringLiteral("/share/version")), QByteArray("old"));
    EXPECT_TRUE(QFileInfo::exists(staging + QStringLiteral("/Fernwake.app")));
}

TEST_F(UpdateInstallTest, FailedSwapRestoresAndRelaunchesTheOldApplication)
{
    // The staged copy has vanished, so moving it in fails; the old application comes back.
    QDir(staging + QStringLiteral("/Fernwake.app")).removeRecursively();
    QElapsedTimer timer;
    timer.start();
    // A dot component in the bundle address is standardized away.
    const QUrl address = QUrl::fromLocalFile(apps + QStringLiteral("/./Fernwake.app"));
    // The process has already ended, so the script's loop stops at its first look. The first mv
    // then succeeds, the second finds no staged copy, and the backup is moved back and started.
    ASSERT_EQ(service.prepareRestartAndInstall(staged, address, endedPID()), UpdateRestartOutcome::restarting());
    // Read straight after the call, because the script deletes itself when it is done.
    const QStringList written = scriptFiles();
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^fernwake-update-[0-9A-F]{8}\\.sh$")).match(written.first()).hasMatch());
    // Mode 0700: only the owner may read, change or run the script. Qt reports the rights twice,
    // for the owner and for the current user, who are the same here.
    EXPECT_EQ(QFileInfo(scripts + QLatin1Char('/') + written.first()).permissions(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
            | QFileDevice::WriteUser | QFileDevice::ExeUser);

    const QString marker = apps + QStringLiteral("/relaunched.txt");
    // The file exists for a moment before its text is written, so both conditions are needed to
    // read a finished version.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(marker) && !readFile(marker).isEmpty(); }));
    // The process had ended, so the script did not wait for it: a wait lasts ten seconds, this bound only
    // tells the two apart.
    EXPECT_LT(timer.elapsed(), 9000);
    EXPECT_EQ(readFile(marker), QByteArray("old"));
    EXPECT_EQ(readFile(bundle + QStringLiteral("/share/version")), QByteArray("old"));
    // Cleaning up follows the relaunch in the script, also after a failed swap, so it may lag
    // behind the marker.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(staging) && scriptFiles().isEmpty(); }));
    EXPECT_FALSE(QFileInfo::exists(bundle + QStringLiteral(".update-backup")));
}

TEST_F(UpdateInstallTest, RelativeAddressesStartingWithADashSwapAsAbsolutePaths)
{
    // Relative paths beginning with "-" would reach sh, mv and rm as options.
    ASSERT_TRUE(QFile::link(QStringLiteral("Apps"), dir.filePath(QStringLiteral("-Apps"))));
    // The links lead to the fixture's own folders, so the results can be checked at the usual
    // absolute paths.
    ASSERT_TRUE(QFile::link(QStringLiteral("cache"), dir.filePath(QStringLiteral("-cache"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("tmp"), dir.filePath(QStringLiteral("-tmp"))));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // The folder of the script is relative as well, so the path handed to sh would begin with a
    // dash too.
    qputenv("TMPDIR", "-tmp");
    const QString relativeStaging = QStringLiteral("-cache/FernwakeUpdate-2.0-ABCDEF");
    StagedAppUpdate relative = staged;
    relative.stagedAppURL = QUrl::fromLocalFile(relativeStaging + QStringLiteral("/Fernwake.app"));
    relative.stagingDirectory = QUrl::fromLocalFile(relativeStaging);
    const auto outcome = service.prepareRestartAndInstall(
        relative, QUrl::fromLocalFile(QStringLiteral("-Apps/Fernwake.app")), endedPID());
    // The working directory belongs to the whole process. It is put back before the next
    // assertion, which could leave the test early.
    QDir::setCurrent(previous);
    ASSERT_EQ(outcome, UpdateRestartOutcome::restarting());

    const QString marker = apps + QStringLiteral("/relaunched.txt");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(marker) && !readFile(marker).isEmpty(); }));
    EXPECT_EQ(readFile(marker), QByteArray("2.0"));
    EXPECT_EQ(readFile(bundle + QStringLiteral("/share/version")), QByteArray("2.0"));
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(staging) && scriptFiles().isEmpty(); }));
}

TEST_F(UpdateInstallTest, PathWithANulCharacterWritesNoScript)
{
    // sh drops NUL characters, so the script would act on another path.
    StagedAppUpdate withNul = staged;
    // With the character dropped the path reads "cachex" in place of "cache", NUL, "x", so the
    // script's final rm -rf would go for a folder that nobody named.
    withNul.stagingDirectory =
        QUrl::fromLocalFile(dir.path() + QStringLiteral("/cache") + QChar(u'\0') + QStringLiteral("x"));
    EXPECT_THROW(service.prepareRestartAndInstall(withNul, QUrl::fromLocalFile(bundle), endedPID()), FileSystemError);
    // The path is refused before a script is written, so nothing is left that could run later.
    EXPECT_TRUE(scriptFiles().isEmpty());
    EXPECT_EQ(readFile(bundle + QStringLiteral("/share/version")), QByteArray("old"));
}

TEST_F(UpdateInstallTest, ScriptThatCannotBeWrittenLeavesEverythingInPlace)
{
    const QString notAFolder = dir.filePath(QStringLiteral("plain-file"));
    writeFile(notAFolder, "x");
    // Two ways to fail: the temporary path is a file and not a folder, or it does not exist at
    // all. Both come out as an exception and not as the outcome that hands over the image.
    for (const QString& temporary : {notAFolder, dir.filePath(QStringLiteral("no/such/folder"))}) {
        qputenv("TMPDIR", QFile::encodeName(temporary));
        EXPECT_THROW(
            service.prepareRestartAndInstall(staged, QUrl::fromLocalFile(bundle), endedPID()), FileSystemError);
    }
    EXPECT_EQ(readFile(bundle + QStringLiteral("/share/version")), QByteArray("old"));
    // The staged copy stays too, so the same update can be tried again without another download.
    EXPECT_TRUE(QFileInfo::exists(staging + QStringLiteral("/Fernwake.app")));
}
