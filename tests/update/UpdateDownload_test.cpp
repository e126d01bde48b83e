#include "platform/CodeSignature.h"
#include "update/AppUpdateService.h"

#include "UpdatePublisherTest.h"
#include "UpdateTestSupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <mutex>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

// Records what a download reports. The mutex lets the service call back from another thread; the
// tests read the fields without it, which is sound only after the download has ended.
struct Callbacks {
    std::mutex lock;
    std::vector<double> progress;
    int verifying = 0;
    bool verifyingAfterCompletion = false;

    // The returned function keeps a pointer to this object, so the object must outlive the
    // download it is handed to.
    std::function<void(double)> onProgress()
    {
        return [this](double value) {
            std::lock_guard guard(lock);
            progress.push_back(value);
        };
    }
    std::function<void()> onVerifying()
    {
        return [this] {
            std::lock_guard guard(lock);
            ++verifying;
            // Worked out again at each call, so with several calls the last one counts. It is true
            // only if the newest progress value is exactly 1.0, meaning that verifying was
            // announced after completion.
            verifyingAfterCompletion = !progress.empty() && progress.back() == 1.0;
        };
    }
};

// The pattern leaves out the end of the name, which differs per download, so an empty list means
// that no download of whatever version left a folder behind.
QStringList stagingFolders(const QString& parent)
{
    return QDir(parent).entryList({QStringLiteral("FernwakeUpdate-*")}, QDir::Dirs);
}

// Sets a running application, a cache folder and a release server around the service. The helpers
// split the work so that a test can serve one thing and describe another.
class UpdateDownloadTest : public UpdatePublisherTest {
protected:
    static void SetUpTestSuite()
    {
        // Static functions hide those of the base class instead of overriding them, so the base
        // must be called by name. It goes first because it creates the shared folder that the
        // second key is made in.
        UpdatePublisherTest::SetUpTestSuite();
        otherKey = new QString(makeKeyPair(shared->path(), QStringLiteral("other")));
    }
    static void TearDownTestSuite()
    {
        delete otherKey;
        // Comes last because it deletes the shared folder object, and with it the folder on disk.
        UpdatePublisherTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, but TearDown still runs.
        ASSERT_TRUE(dir.isValid());
        QFile::setPermissions(dir.path(), kExecutable);
        // Spaces, quotes and a dollar sign in the path show up faulty quoting in the swap script,
        // which has to move this very folder.
        apps = dir.filePath(QStringLiteral("Apps with 'quotes' and $HOME"));
        runningApp = makeRunningApp(apps, publicKeyOf(*key));
        // The baseline that TearDown compares with. A test that means to replace the application
        // must read it again at its end. An application without a manifest would give no baseline,
        // hence the check that it is not empty.
        runningManifest = CodeSignature::manifest(runningApp).value_or(QByteArray());
        ASSERT_FALSE(runningManifest.isEmpty());
        cache = dir.filePath(QStringLiteral("cache"));
        QDir().mkpath(cache);
        service = std::make_unique<AppUpdateService>(&session, runningApp);
    }

    void TearDown() override
    {
        // However a test ends, the running application is as it was.
        EXPECT_EQ(CodeSignature::manifest(runningApp), runningManifest);
    }

    // A signed release of a stand-in application, served at /r/v<version>/.
    Release publish(const QString& version, qsizetype payload = 0, const QString& signingKey = {})
    {
        // Without a signing key of its own the release is signed by the publisher, whose public
        // key the running application carries. The payload enlarges the image, for tests that need
        // several full buffers.
        Release release = makeStandInRelease(
            dir.path(), version, signingKey.isEmpty() ? *key : signingKey, server.url(QStringLiteral("/r")), payload);
        serve(version, readFile(release.image));
        return release;
    }

    // The response is taken by value and its body overwritten, so callers set only the transfer's
    // behaviour. Tests call this again for the same version to put another answer at the same
    // address.
    void serve(const QString& version, const QByteArray& image, HttpsTestServer::Response response = {})
    {
        response.body = image;
        server.route(imagePath(version).toUtf8(), response);
    }

    // One arg call fills both places: "2.0" gives /r/v2.0/Fernwake-2.0.dmg.
    static QString imagePath(const QString& version) { return QStringLiteral("/r/v%1/Fernwake-%1.dmg").arg(version); }

    // The digest is taken from the bytes passed in and not from the published release. A test that
    // serves a damaged image therefore passes the checksum and reaches the later stage it is
    // about.
    AppReleaseInfo releaseInfo(const QString& version, const QByteArray& image) const
    {
        AppReleaseInfo info;
        info.version = version;
        info.downloadURL = QUrl(server.url(imagePath(version)));
        info.sha256 = QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());
        return info;
    }

    // Waits for the download to end and gives back its result; an error of the service comes out
    // as an exception.
    StagedAppUpdate download(const AppReleaseInfo& info, Callbacks& callbacks)
    {
        return run(service->downloadAndStageUpdate(
            info, QUrl::fromLocalFile(cache), callbacks.onProgress(), callbacks.onVerifying()));
    }

    // Returns the error so that the caller can compare it in full. There is no value to return
    // when the download succeeds or fails with another type, so both cases record a test failure
    // and then leave by an exception.
    template <typename E>
    E downloadFails(const AppReleaseInfo& info, Callbacks& callbacks)
    {
        try {
            download(info, callbacks);
        } catch (const E& error) {
            return error;
        } catch (const std::exception& other) {
            ADD_FAILURE() << "failed otherwise: " << other.what();
            throw;
        }
        // Stands outside the try block, so the exception thrown next is not caught by the handlers
        // above and reported a second time.
        ADD_FAILURE() << "the download did not fail";
        throw std::runtime_error("no failure");
    }

    // An image repacked by the system's tar from a folder holding Fernwake.app.
    QByteArray repack(const QString& folder)
    {
        // The image is written beside the folder and not in it. With -C the entries start at
        // Fernwake.app, which is where the service looks for the application.
        const QString image = folder + QStringLiteral(".tar.gz");
        EXPECT_EQ(runTool(QStringLiteral("tar"), {"-czf", image, "-C", folder, "Fernwake.app"}).exitCode, 0);
        return readFile(image);
    }

    // The image is a gzipped tar archive in spite of its .dmg name, so tar can open it. Use a new
    // name for each call within a test, or two copies end up mixed in one folder.
    QString unpackRelease(const Release& release, const QString& name)
    {
        const QString folder = dir.filePath(name);
        QDir().mkpath(folder);
        EXPECT_EQ(runTool(QStringLiteral("tar"), {"-xzf", release.image, "-C", folder}).exitCode, 0);
        return folder;
    }

    static inline QString* otherKey = nullptr;

    QTemporaryDir dir;
    QString apps;
    QString runningApp;
    QByteArray runningManifest;
    QString cache;
    QNetworkAccessManager session;
    // Dereferences the suite's certificate while the fixture is being constructed, which works
    // because SetUpTestSuite runs before the first fixture exists.
    HttpsTestServer server{*tls};
    // Declared after the session it holds a pointer to. Members are destroyed in reverse order, so
    // the service goes first and never outlives the session.
    std::unique_ptr<AppUpdateService> service;
};

} // namespace

TEST_F(UpdateDownloadTest, CheckDownloadVerifyStageAndSwapIntoPlace)
{
    // 300 KiB hold four full buffers of 64 KiB (307200 / 65536 = 4.69). Four partial reports and
    // the final 1.0 make the five values that are the least expected below.
    const Release release = publish(QStringLiteral("2.0"), 300 * 1024);
    // The health answer carries the release manifest, from which the check has to read the digest
    // that is compared below.
    server.route("/api/health", {200, release.manifest});
    const auto found =
        run(service->checkForUpdates(QStringLiteral("1.1.2"), 3, {QUrl(server.url(QStringLiteral("/api/health")))}));
    ASSERT_TRUE(found);
    ASSERT_EQ(found->sha256, release.digest);
    AppReleaseInfo upperDigest = *found;
    upperDigest.sha256 = found->sha256->toUpper(); // an upper-case digest matches the computed one

    Callbacks callbacks;
    const StagedAppUpdate staged = download(upperDigest, callbacks);
    EXPECT_EQ(server.requests().last().headers.value("user-agent"), QByteArray("Fernwake/Updater (Linux)"));

    // Every full 64 KiB buffer of a ~300 KiB image moves the progress by more than 0.02.
    ASSERT_GE(callbacks.progress.size(), 5u);
    EXPECT_GT(callbacks.progress.front(), 0.0);
    // Starts at the second value and stops before the last: partial reports must rise strictly and
    // stay at or below 0.99, so 1.0 is left to mean completion alone.
    for (size_t i = 1; i + 1 < callbacks.progress.size(); ++i) {
        EXPECT_GT(callbacks.progress[i], callbacks.progress[i - 1]);
        EXPECT_LE(callbacks.progress[i], 0.99);
    }
    EXPECT_EQ(callbacks.progress.back(), 1.0);
    EXPECT_EQ(callbacks.verifying, 1);
    EXPECT_TRUE(callbacks.verifyingAfterCompletion);

    const QString staging = staged.stagingDirectory.toLocalFile();
    EXPECT_EQ(QFileInfo(staging).path(), cache);
    EXPECT_TRUE(QFileInfo(staging).fileName().startsWith(QStringLiteral("FernwakeUpdate-2.0-")));
    // Six more characters follow the version and tell apart the folders of two downloads of the
    // same release.
    EXPECT_EQ(QFileInfo(staging).fileName().size(), QStringLiteral("FernwakeUpdate-2.0-").size() + 6);
    EXPECT_EQ(staged.dmgURL.toLocalFile(), staging + QStringLiteral("/Fernwake-2.0.dmg"));
    EXPECT_EQ(readFile(staged.dmgURL.toLocalFile()), readFile(release.image));
    EXPECT_EQ(staged.stagedAppURL.toLocalFile(), staging + QStringLiteral("/Fernwake.app"));
    // The release information is handed back as it came in, with the digest still in upper case.
    EXPECT_EQ(staged.release, upperDigest);
    EXPECT_FALSE(QFileInfo::exists(staging + QStringLiteral("/mnt")));
    const QString stagedApp = staged.stagedAppURL.toLocalFile();
    EXPECT_EQ(readFile(stagedApp + QStringLiteral("/share/version")), QByteArray("2.0"));
    EXPECT_TRUE(QFileInfo(stagedApp + QStringLiteral("/bin/fernwake")).isExecutable());
    EXPECT_TRUE(QFileInfo(stagedApp + QStringLiteral("/share/version")).permissions() & QFileDevice::WriteOwner);
    EXPECT_TRUE(CodeSignature::verify(stagedApp, publicKeyOf(*key)));

    // The old process is still running when the script starts; the swap waits for it to end.
    QProcess oldProcess;
    // Stands in for the old application. It must live longer than the pause below, and the pause
    // must stay well under the ten seconds after which the script stops waiting.
    oldProcess.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(oldProcess.waitForStarted());
    const auto outcome = service->prepareRestartAndInstall(
        staged, QUrl::fromLocalFile(runningApp), std::int32_t(oldProcess.processId()));
    ASSERT_EQ(outcome, UpdateRestartOutcome::restarting());
    // Not a synchronisation: a swap that did not wait would show within this time, one that waits
    // passes however slow the machine is.
    QThread::msleep(400);
    EXPECT_EQ(readFile(runningApp + QStringLiteral("/share/version")), QByteArray("old"));
    oldProcess.kill();
    // Collects the ended child. Until then it remains as a zombie that still answers kill -0, and
    // the script would go on waiting for it.
    oldProcess.waitForFinished();

    const QString marker = apps + QStringLiteral("/relaunched.txt");
    // The new executable was started and wrote its version.
    ASSERT_TRUE(waitUntil([&] { return readFile(marker) == QByteArray("2.0"); })) << readFile(marker).toStdString();
    EXPECT_EQ(readFile(runningApp + QStringLiteral("/share/version")), QByteArray("2.0"));
    EXPECT_TRUE(CodeSignature::verify(runningApp, publicKeyOf(*key)));
    // Needs no waiting: the script removes the backup before it starts the new application, and
    // the marker shows that it has started.
    EXPECT_FALSE(QFileInfo::exists(runningApp + QStringLiteral(".update-backup")));
    // The staging folder is removed after the launch, so it may still exist when the marker
    // appears and has to be polled for.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(staging); }));
    // The installed application is the new one now.
    runningManifest = CodeSignature::manifest(runningApp).value_or(QByteArray());
}

TEST_F(UpdateDownloadTest, SmallImageReportsOnlyCompletionAndEveryDownloadGetsItsOwnFolder)
{
    const Release release = publish(QStringLiteral("2.1"));
    // An image smaller than one 64 KiB buffer never fills it, so no partial progress is reported
    // and 1.0 is the only value.
    ASSERT_LT(readFile(release.image).size(), 65536);
    Callbacks first;
    const StagedAppUpdate a = download(releaseInfo(QStringLiteral("2.1"), readFile(release.image)), first);
    EXPECT_EQ(first.progress, std::vector<double>{1.0});
    EXPECT_EQ(first.verifying, 1);
    Callbacks second;
    const StagedAppUpdate b = download(releaseInfo(QStringLiteral("2.1"), readFile(release.image)), second);
    // The same version in the same cache must not reuse or overwrite the first folder, which may
    // still be waiting to be installed.
    EXPECT_NE(a.stagingDirectory, b.stagingDirectory);
    EXPECT_EQ(stagingFolders(cache).size(), 2);
}

TEST_F(UpdateDownloadTest, VersionLabelNeverLeadsOutOfTheCacheFolder)
{
    // A label after "-" may hold anything, slashes included; it names folders and files only in a safe form.
    const Release release = publish(QStringLiteral("2.3"));
    AppReleaseInfo info = releaseInfo(QStringLiteral("2.3"), readFile(release.image));
    // Changed only after the address was built, so the download still finds the image of 2.3 while
    // the label tries to climb.
    info.version = QStringLiteral("2.3-../../../escaped");
    Callbacks callbacks;
    const StagedAppUpdate staged = download(info, callbacks);
    EXPECT_EQ(QFileInfo(staged.stagingDirectory.toLocalFile()).path(), cache);
    EXPECT_EQ(QFileInfo(staged.dmgURL.toLocalFile()).path(), staged.stagingDirectory.toLocalFile());
    // Each slash becomes an underscore, so the dots are plain text in a single name and no longer
    // steps upwards.
    EXPECT_TRUE(
        QFileInfo(staged.dmgURL.toLocalFile()).fileName().startsWith(QStringLiteral("Fernwake-2.3-.._.._.._escaped")));
    EXPECT_EQ(staged.release.version, info.version);
    // Used as it is, the label would make cache/FernwakeUpdate-2.3-../../../escaped. The first
    // dots belong to the folder name and the next two steps climb out of the cache to the test's
    // own folder, which is the one searched here.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*escaped*")}), QStringList());
}

TEST_F(UpdateDownloadTest, MissingLengthShapesProgressAgainstTenMegabytes)
{
    const Release release = publish(QStringLiteral("2.2"), 400 * 1024);
    const QByteArray image = readFile(release.image);
    // Serves the same image again, now without a length, so the service cannot know the total and
    // falls back on an assumed one.
    serve(QStringLiteral("2.2"), image, {.noLength = true});
    Callbacks callbacks;
    download(releaseInfo(QStringLiteral("2.2"), image), callbacks);
    // 64 KiB of 10,000,000 bytes first (the first full buffer is always reported), then only steps of 0.02.
    ASSERT_EQ(callbacks.progress.size(), 3u);
    EXPECT_DOUBLE_EQ(callbacks.progress[0], 65536.0 / 10000000.0);
    // One buffer is 0.0065536. The fourth lies only three buffers, or 0.0197, past the first
    // report and stays silent; the fifth lies 0.0262 past it and is reported. The next would be
    // the ninth, but 400 KiB hold only six full buffers, so 1.0 follows.
    EXPECT_DOUBLE_EQ(callbacks.progress[1], 65536.0 * 5 / 10000000.0);
    EXPECT_EQ(callbacks.progress[2], 1.0);
}

TEST_F(UpdateDownloadTest, TransferFaultsRemoveTheStagingFolder)
{
    const Release release = publish(QStringLiteral("3.0"), 200 * 1024);
    const QByteArray image = readFile(release.image);
    const AppReleaseInfo good = releaseInfo(QStringLiteral("3.0"), image);

    // One fault with the error it must give. Without a response of its own a case gets the whole
    // image as a normal answer, and the fault lies in the release information.
    struct Case {
        const char* fault;
        AppReleaseInfo info;
        std::optional<HttpsTestServer::Response> response;
        std::function<void(const AppUpdateError&)> check;
    };
    AppReleaseInfo wrongDigest = good;
    wrongDigest.sha256 = QString(64, QLatin1Char('0'));
    AppReleaseInfo noDigest = good;
    // A release without a digest is not accepted unchecked: it fails as a mismatch whose expected
    // value is empty.
    noDigest.sha256.reset();
    AppReleaseInfo missing = good;
    missing.downloadURL = QUrl(server.url(QStringLiteral("/r/v3.0/nothing.dmg")));
    AppReleaseInfo refused = good;
    refused.downloadURL = QUrl(QStringLiteral("https://127.0.0.1:%1/x.dmg").arg(freeLoopbackPort()));
    AppReleaseInfo fileAddress = good;
    // A local file can be read through the same network classes but has no HTTP status. The status
    // then counts as 0, and the download is refused although the bytes are the right ones.
    fileAddress.downloadURL = QUrl::fromLocalFile(release.image);
    const QString actual = *good.sha256;

    const Case cases[] = {
        {"wrong digest", wrongDigest, std::nullopt,
            [&](const AppUpdateError& e) {
                EXPECT_EQ(e, AppUpdateError::checksumMismatch(QString(64, QLatin1Char('0')), actual));
            }},
        {"no digest", noDigest, std::nullopt,
            [&](const AppUpdateError& e) { EXPECT_EQ(e, AppUpdateError::checksumMismatch(QString(), actual)); }},
        {"truncated download", good, HttpsTestServer::Response{.sendOnly = image.size() / 2},
            [](const AppUpdateError& e) {
                // The message comes from the network layer and its wording may differ, so only the
                // kind is fixed and the text must not be empty.
                EXPECT_EQ(e.kind(), AppUpdateError::Kind::networkFailure);
                EXPECT_FALSE(e.message().isEmpty());
            }},
        {"HTTP 404", missing, std::nullopt,
            [](const AppUpdateError& e) {
                EXPECT_EQ(e.description(), QStringLiteral("Update check failed: Download returned HTTP 404"));
            }},
        {"connection refused", refused, std::nullopt,
            [](const AppUpdateError& e) { EXPECT_EQ(e.kind(), AppUpdateError::Kind::networkFailure); }},
        {"not an HTTP reply", fileAddress, std::nullopt,
            [](const AppUpdateError& e) {
                EXPECT_EQ(e, AppUpdateError::networkFailure(QStringLiteral("Download returned HTTP 0")));
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Set again for every case, because the truncated answer would otherwise stay in place for
        // the cases after it.
        serve(QStringLiteral("3.0"), image, c.response.value_or(HttpsTestServer::Response{}));
        Callbacks callbacks;
        c.check(downloadFails<AppUpdateError>(c.info, callbacks));
        EXPECT_TRUE(stagingFolders(cache).isEmpty());
        // The two digest cases receive the whole image, so verifying is announced once before they
        // fail. An absent digest also compares unequal to the good one.
        const bool digestStage = c.info.sha256 != good.sha256;
        // Completion and verifying are announced only once the whole image is on disk.
        EXPECT_EQ(callbacks.verifying, digestStage ? 1 : 0);
    }
}

// Every image is served with its own correct digest, so the checksum passes and the refusal must
// come from unpacking or from the signature check.
TEST_F(UpdateDownloadTest, ImageAndSignatureFaultsRemoveTheStagingFolder)
{
    const Release release = publish(QStringLiteral("4.0"));

    // Unsigned: the same folder without its signature.
    const QString unsignedFolder = unpackRelease(release, QStringLiteral("unsigned"));
    QFile::remove(unsignedFolder + QStringLiteral("/Fernwake.app/share/fernwake/code-signature.ed25519"));
    // Changed after signing.
    const QString changedFolder = unpackRelease(release, QStringLiteral("changed"));
    writeFile(changedFolder + QStringLiteral("/Fernwake.app/bin/fernwake"), "#!/bin/sh\necho evil\n", kExecutable);
    // Signed by another key (a valid signature, of the wrong publisher).
    const QString otherSource = dir.filePath(QStringLiteral("other-src/Fernwake.app"));
    // Same version and same kind of content as the good release, so the signer is the only
    // difference.
    makeStandInApp(otherSource, QStringLiteral("4.0"));
    const Release otherRelease =
        makeRelease(otherSource, QStringLiteral("4.0"), *otherKey, dir.filePath(QStringLiteral("other-out")));
    // Entries leaving the image.
    const QString escaping = dir.filePath(QStringLiteral("escaping.tar.gz"));
    // The first entry is an ordinary one, so the archive does hold the expected application and is
    // refused for the second entry alone.
    writeArchive(escaping,
        {{"Fernwake.app/bin/fernwake", AE_IFREG, "x", "", false, 0755},
            {"Fernwake.app/../../../escaped", AE_IFREG, "evil"}});
    // No application at the top.
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.tar.gz"));
    writeArchive(elsewhere, {{"Other.app/bin/fernwake", AE_IFREG, "x", "", false, 0755}});

    const struct {
        const char* fault;
        QByteArray image;
        AppUpdateError expected;
    } cases[] = {
        {"unsigned archive", repack(unsignedFolder), AppUpdateError::signatureInvalid()},
        {"file changed after signing", repack(changedFolder), AppUpdateError::signatureInvalid()},
        {"signed by another key", readFile(otherRelease.image), AppUpdateError::signatureInvalid()},
        {"archive without Fernwake.app", readFile(elsewhere), AppUpdateError::appBundleMissingInDMG()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        serve(QStringLiteral("4.0"), c.image);
        Callbacks callbacks;
        // All three signature faults give the same error, so the caller cannot tell a missing
        // signature from a wrong one.
        EXPECT_EQ(downloadFails<AppUpdateError>(releaseInfo(QStringLiteral("4.0"), c.image), callbacks), c.expected);
        // Detached, and the refused image is gone with its folder.
        EXPECT_TRUE(stagingFolders(cache).isEmpty());
    }

    // Kept out of the table because the error carries a detail text; only its kind and the start
    // of its description are compared.
    const QByteArray bad = readFile(escaping);
    serve(QStringLiteral("4.0"), bad);
    Callbacks callbacks;
    const AppUpdateError mount = downloadFails<AppUpdateError>(releaseInfo(QStringLiteral("4.0"), bad), callbacks);
    EXPECT_EQ(mount.kind(), AppUpdateError::Kind::mountFailed);
    EXPECT_TRUE(mount.description().startsWith(QStringLiteral("Could not mount downloaded update archive: ")));
    // "Fernwake.app/.." cancels out, which leaves two steps up from the folder being unpacked
    // into. From a folder inside the staging folder that ends in the cache, from the staging
    // folder itself in the test's folder, so both places are checked.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("escaped"))));
    EXPECT_FALSE(QFileInfo::exists(cache + QStringLiteral("/escaped")));
    EXPECT_TRUE(stagingFolders(cache).isEmpty());
}

// An archive of a few kilobytes that unpacks to far more than an application folder can be is refused
// before it fills the disk, and leaves nothing behind.
TEST_F(UpdateDownloadTest, ArchiveBombIsRefusedAndRemoved)
{
    const QString bomb = dir.filePath(QStringLiteral("bomb.tar.gz"));
    // 8 MiB of zeros compress to a small file, so the size of the image gives no hint of what it
    // unpacks to.
    writeArchive(bomb,
        {{"Fernwake.app/bin/fernwake", AE_IFREG, "x", "", false, 0755},
            {"Fernwake.app/share/zeros", AE_IFREG, std::string(size_t(8) * 1024 * 1024, '\0')}});
    const QByteArray image = readFile(bomb);
    ASSERT_LT(image.size(), 64 * 1024);
    serve(QStringLiteral("4.1"), image);

    AppUpdateLimits limits;
    // 1 MiB, or 1048576 bytes, an eighth of what the archive holds. The low limit lets the test
    // hit it without writing much to disk.
    limits.unpack.maxTotalBytes = qint64(1024) * 1024;
    const AppUpdateService small(&session, runningApp, limits);
    Callbacks callbacks;
    // Written out because downloadFails uses the fixture's service, which has the default limits.
    try {
        run(small.downloadAndStageUpdate(releaseInfo(QStringLiteral("4.1"), image), QUrl::fromLocalFile(cache),
            callbacks.onProgress(), callbacks.onVerifying()));
        ADD_FAILURE() << "the bomb was staged";
    } catch (const AppUpdateError& error) {
        EXPECT_EQ(error, AppUpdateError::mountFailed(QStringLiteral("the image unpacks to more than 1048576 bytes")));
    }
    EXPECT_TRUE(stagingFolders(cache).isEmpty());
}

// A server that sends a byte now and then never reaches the transfer time-out; the download's deadline
// ends it all the same, and its folder goes.
TEST_F(UpdateDownloadTest, DrippingDownloadEndsByItsDeadline)
{
    server.route(imagePath(QStringLiteral("4.2")).toUtf8(), {.dribbleMs = 50});
    QTimer guard; // without the deadline the drip would go on for ever: end it with another error
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { server.stop(); });
    guard.start(15000);

    AppUpdateLimits limits;
    // Bytes arrive every 50 ms, so a time-out of 5000 ms without data is never reached. The
    // deadline of 400 ms counts from the start, whatever arrives.
    limits.downloadTimeoutMs = 5000;
    limits.downloadDeadlineMs = 400;
    const AppUpdateService impatient(&session, runningApp, limits);
    Callbacks callbacks;
    try {
        // The digest of "x" is only a filler: the transfer never completes, so nothing is compared
        // with it.
        run(impatient.downloadAndStageUpdate(releaseInfo(QStringLiteral("4.2"), "x"), QUrl::fromLocalFile(cache),
            callbacks.onProgress(), callbacks.onVerifying()));
        ADD_FAILURE() << "the download did not fail";
    } catch (const AppUpdateError& error) {
        EXPECT_EQ(error, AppUpdateError::networkFailure(QStringLiteral("The request timed out.")));
    }
    // The guard must still be waiting. Had it fired, the stopped server and not the deadline would
    // have ended the download.
    EXPECT_TRUE(guard.isActive());
    EXPECT_TRUE(stagingFolders(cache).isEmpty());
    EXPECT_EQ(callbacks.verifying, 0);
}

TEST_F(UpdateDownloadTest, RunningApplicationWithoutPublisherKeyAcceptsNothing)
{
    const Release release = publish(QStringLiteral("5.0"));
    const QString keyless = dir.filePath(QStringLiteral("keyless/Fernwake.app"));
    // Made without the publisher key that makeRunningApp puts into the fixture's application. The
    // release itself is signed correctly, so only the missing key can cause the refusal.
    makeStandInApp(keyless, QStringLiteral("old"));
    AppUpdateService keylessService(&session, keyless);
    Callbacks callbacks;
    const QByteArray image = readFile(release.image);
    try {
        run(keylessService.downloadAndStageUpdate(releaseInfo(QStringLiteral("5.0"), image), QUrl::fromLocalFile(cache),
            callbacks.onProgress(), callbacks.onVerifying()));
        ADD_FAILURE() << "staged without a publisher key";
    } catch (const AppUpdateError& error) {
        EXPECT_EQ(error, AppUpdateError::signatureInvalid());
    }
}
