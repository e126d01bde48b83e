// The engine manager driving the real bundled engine on loopback. Every engine is bound to the loopback
// interface, with DHT off and no bootstrap trackers, so nothing leaves this machine.

#include "fakes/EngineTestSupport.h"
#include "fakes/MiniHttpServer.h"
#include "fakes/TorrentMaker.h"

#include "engine/RqbitDaemonManager.h"
#include "support/TestSupport.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

bool pidGone(qint64 pid)
{
    return !EngineSupervisor::processIsAlive(pid);
}

void pumpEvents(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The engine under test; FERNWAKE_TEST_RQBIT may point at another build of it.
QString enginePath()
{
    return qEnvironmentVariable("FERNWAKE_TEST_RQBIT", QStringLiteral(FERNWAKE_RQBIT_PATH));
}

class RealEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo(enginePath()).isExecutable())
            GTEST_SKIP() << "the bundled engine is not built";
        ASSERT_TRUE(temp.isValid());
        interfaces = {{"lo", "127.0.0.1", QStringLiteral("127.0.0.1"), false}};
        config = localConfiguration(temp.filePath("downloads"));
        config.bindNetworkInterface = "lo";
        config.listenPort = freeLoopbackPort();
        manager = std::make_unique<RqbitDaemonManager>(RqbitDaemonManager::Options{
            .persistenceDirectory = temp.filePath("support/Fernwake/rqbit-session"),
            .interfaceProvider = [this] { return interfaces; },
            .binaryLocator = [] { return std::optional<QString>(enginePath()); },
            .bootstrapTrackers = QStringList(),
        });
    }

    void TearDown() override
    {
        if (manager)
            manager->shutdown();
    }

    // Polls snapshots until the predicate holds for the transfer with this id.
    TransferItem waitForTransfer(
        qint64 id, const std::function<bool(const TransferItem&)>& predicate, int timeoutMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        std::optional<TransferItem> last;
        while (timer.elapsed() < timeoutMs) {
            const auto snapshot = run(manager->fetchSnapshot(config));
            for (const TransferItem& item : snapshot.transfers) {
                if (item.engineID == id) {
                    last = item;
                    if (predicate(item))
                        return item;
                }
            }
            pumpEvents(100);
        }
        ADD_FAILURE() << "transfer " << id << " never reached the expected state; last phase "
                      << (last ? last->phase.rawValue().toStdString() : std::string("none"));
        return last.value_or(TransferItem());
    }

    QTemporaryDir temp;
    QList<NetworkInterfaceOption> interfaces;
    EngineConfiguration config;
    std::unique_ptr<RqbitDaemonManager> manager;
};

} // namespace

TEST_F(RealEngineTest, LaunchReuseRelaunchAndInterfaceLock)
{
    const quint16 port = run(manager->ensureRunning(config));
    const qint64 pid = *manager->currentPID();
    EXPECT_EQ(run(manager->ensureRunning(config)), port);
    EXPECT_EQ(*manager->currentPID(), pid);

    // Representative settings, one at a time; each relaunches and the old engine is gone.
    const QList<std::function<void(EngineConfiguration&)>> changes{
        [](EngineConfiguration& c) { c.rssRefreshMinutes += 5; },
        [](EngineConfiguration& c) { c.sleepEngineWhenIdle = !c.sleepEngineWhenIdle; },
        [](EngineConfiguration& c) { c.downloadLimitKBps = 100; },
        [](EngineConfiguration& c) { c.listenPort = freeLoopbackPort(); },
        [this](EngineConfiguration& c) { c.watchFolder = temp.filePath("watch"); },
    };
    qint64 previous = pid;
    for (const auto& change : changes) {
        change(config);
        run(manager->ensureRunning(config));
        const qint64 now = *manager->currentPID();
        EXPECT_NE(now, previous);
        EXPECT_TRUE(waitUntil([previous] { return pidGone(previous); }));
        previous = now;
    }
    EXPECT_TRUE(QFileInfo(temp.filePath("watch")).isDir());

    // The bound interface keeps its name but moves: relaunch.
    interfaces = {{"lo", "127.0.0.2", QStringLiteral("127.0.0.2"), false}};
    run(manager->ensureRunning(config));
    EXPECT_NE(*manager->currentPID(), previous);
    EXPECT_EQ(manager->activeBoundAddress(), "127.0.0.2");
    previous = *manager->currentPID();

    // The interface disappears: the engine stops and the launch is refused while it is missing.
    interfaces.clear();
    EXPECT_EQ(runExpectingError<TorrentDaemonError>(manager->fetchSnapshot(config)),
        TorrentDaemonError::vpnInterfaceUnavailable("lo"));
    EXPECT_TRUE(waitUntil([previous] { return pidGone(previous); }));
    EXPECT_FALSE(manager->currentPID());
    EXPECT_EQ(runExpectingError<TorrentDaemonError>(manager->ensureRunning(config)),
        TorrentDaemonError::vpnInterfaceUnavailable("lo"));

    interfaces = {{"lo", "127.0.0.1", QStringLiteral("127.0.0.1"), false}};
    run(manager->ensureRunning(config));
    EXPECT_TRUE(manager->currentPID());
}

// A second application on the same session folder (another copy started behind the single instance's
// back) must not run a second engine over it: the launch fails and says why.
TEST_F(RealEngineTest, ASecondEngineOnTheSameSessionFolderIsRefusedAndSaysWhy)
{
    const quint16 port = run(manager->ensureRunning(config));
    const qint64 pid = *manager->currentPID();
    const QString folder = temp.filePath("support/Fernwake/rqbit-session");
    RqbitDaemonManager other(RqbitDaemonManager::Options{
        .persistenceDirectory = folder,
        .interfaceProvider = [this] { return interfaces; },
        .binaryLocator = [] { return std::optional<QString>(enginePath()); },
        .bootstrapTrackers = QStringList(),
    });
    EngineConfiguration otherConfig = config;
    otherConfig.listenPort = freeLoopbackPort();
    otherConfig.defaultDownloadFolder = temp.filePath("other-downloads");
    EXPECT_EQ(runExpectingError<TorrentDaemonError>(other.ensureRunning(otherConfig)),
        TorrentDaemonError::startupFailed(
            "Another engine is using the session folder " + folder + ". Quit the other Fernwake and try again."));
    EXPECT_FALSE(other.currentPID());
    EXPECT_EQ(run(manager->ensureRunning(config)), port);
    EXPECT_EQ(*manager->currentPID(), pid);
}

TEST_F(RealEngineTest, AddsSnapshotActionsAndRemoval)
{
    // A .torrent file whose data is already on disk: it checks and seeds.
    const QString library = temp.filePath("library/A+B %");
    // A torrent of several files lies in a folder of its own below the one it is added with.
    const QString showFolder = library + "/Show";
    writeTorrentData(showFolder, kShowFiles);
    const QString torrentPath = temp.filePath("show.torrent");
    ASSERT_TRUE(writeBytes(torrentPath, makeTorrent("Show", kShowFiles)));
    const qint64 showID = run(manager->addLocalTorrentFile(torrentPath, config, library));
    // The literal "+" survived the query: the engine reports the folder as sent.
    EXPECT_EQ(manager->detailCache().value(showID).outputFolder, showFolder);
    EXPECT_EQ(manager->detailCache().value(showID).files.size(), 3);

    // A magnet: listed at once, no files until metadata (which never comes here).
    const QString magnet = "magnet:?xt=urn:btih:c9e15763f722f23e98a29decdfae341b98d53056&dn=Waiting+Magnet";
    const qint64 magnetID = run(manager->addMagnetOrRemoteTorrent(magnet, config));
    EXPECT_NE(magnetID, showID);

    // A remote link served on loopback.
    const QList<TorrentFileSpec> single{{"remote.bin", QByteArray(20000, 'r')}};
    const QByteArray remoteTorrent = makeTorrent("remote.bin", single);
    MiniHttpServer site([&remoteTorrent](const HttpRequest&, HttpResponse& res) {
        res.set_content(remoteTorrent.toStdString(), "application/x-bittorrent");
    });
    const int sitePort = site.bind(0);
    const qint64 remoteID = run(
        manager->addMagnetOrRemoteTorrent(QStringLiteral("http://127.0.0.1:%1/remote.torrent").arg(sitePort), config));

    const TransferItem show =
        waitForTransfer(showID, [](const TransferItem& t) { return t.phase == TransferPhase::seeding; });
    EXPECT_EQ(show.rawName, "Show");
    EXPECT_EQ(show.infoHash.size(), 40);
    EXPECT_EQ(show.outputFolder, showFolder);
    EXPECT_EQ(show.downloadedBytes, show.totalBytes);
    ASSERT_EQ(show.files.size(), 3);
    EXPECT_EQ(show.files.at(0).relativePath, "Season 1/E01.mkv");
    EXPECT_EQ(show.files.at(0).downloadedBytes, 40000);
    EXPECT_EQ(show.files.at(2).relativePath, "notes.txt");

    const auto snapshot = run(manager->fetchSnapshot(config));
    ASSERT_EQ(snapshot.transfers.size(), 3);
    EXPECT_TRUE(snapshot.stats.isDaemonOnline);
    for (const TransferItem& item : snapshot.transfers) {
        if (item.engineID == magnetID) {
            EXPECT_EQ(item.rawName, "Waiting Magnet");
            EXPECT_TRUE(item.files.isEmpty());
            EXPECT_EQ(item.phase, TransferPhase::initializing);
        }
        if (item.engineID == remoteID) {
            EXPECT_EQ(item.rawName, "remote.bin");
            EXPECT_EQ(item.outputFolder, config.defaultDownloadFolder);
        }
    }

    // Pause and resume.
    run(manager->pauseTransfer(showID, config));
    waitForTransfer(showID, [](const TransferItem& t) { return t.phase == TransferPhase::completed; });
    const auto twice = runExpectingError<TorrentDaemonError>(manager->pauseTransfer(showID));
    EXPECT_TRUE(twice.description().contains("already paused")) << twice.what();
    run(manager->resumeTransfer(showID, config));
    waitForTransfer(showID, [](const TransferItem& t) { return t.phase == TransferPhase::seeding; });

    // File selection: the cached detail is dropped and the next snapshot shows the new flags.
    run(manager->updateIncludedFiles(showID, {1}, config));
    EXPECT_FALSE(manager->detailCache().contains(showID));
    const TransferItem selected = waitForTransfer(showID, [](const TransferItem& t) {
        return t.files.size() == 3 && !t.files.at(0).isIncluded && t.files.at(1).isIncluded;
    });
    EXPECT_FALSE(selected.files.at(2).isIncluded);

    // An unknown transfer: the engine's text reaches the caller.
    const auto unknown = runExpectingError<TorrentDaemonError>(manager->pauseTransfer(9999));
    EXPECT_TRUE(unknown.description().contains("not found")) << unknown.what();

    // Removal keeping the data, then removal with it.
    run(manager->removeTransfer(remoteID, false, config));
    EXPECT_FALSE(manager->detailCache().contains(remoteID));
    run(manager->removeTransfer(showID, true, config));
    const auto after = run(manager->fetchSnapshot(config));
    ASSERT_EQ(after.transfers.size(), 1);
    EXPECT_EQ(after.transfers.front().engineID, magnetID);
    // libtorrent deletes the files after the engine has answered: each one goes, then its folder.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(showFolder + "/Season 1/E01.mkv"); }));
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(showFolder + "/notes.txt"); }));
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(showFolder); }));
    EXPECT_TRUE(QFileInfo(library).isDir());
}

TEST_F(RealEngineTest, HibernateAndWakeKeepTransfers)
{
    writeTorrentData(torrentFolder(config.defaultDownloadFolder, "Show", kShowFiles), kShowFiles);
    const QString torrentPath = temp.filePath("show.torrent");
    ASSERT_TRUE(writeBytes(torrentPath, makeTorrent("Show", kShowFiles)));
    const qint64 id = run(manager->addLocalTorrentFile(torrentPath, config));
    waitForTransfer(id, [](const TransferItem& t) { return t.phase == TransferPhase::seeding; });
    const qint64 pid = *manager->currentPID();

    manager->hibernateForIdle();
    EXPECT_TRUE(waitUntil([pid] { return pidGone(pid); }));
    EXPECT_FALSE(manager->currentPID());
    EXPECT_TRUE(manager->detailCache().contains(id));

    // The next request wakes a fresh engine that restores the transfer under its id.
    const TransferItem restored =
        waitForTransfer(id, [](const TransferItem& t) { return t.phase == TransferPhase::seeding; });
    EXPECT_EQ(restored.rawName, "Show");
    EXPECT_NE(*manager->currentPID(), pid);
}

TEST_F(RealEngineTest, ShutdownLeavesNothingRunning)
{
    run(manager->ensureRunning(config));
    const qint64 first = *manager->currentPID();
    manager->shutdownSync();
    EXPECT_TRUE(waitUntil([first] { return pidGone(first); }));

    // Destroying the manager stops an engine that still runs.
    run(manager->restart(config));
    const qint64 second = *manager->currentPID();
    manager.reset();
    EXPECT_TRUE(waitUntil([second] { return pidGone(second); }));
}
