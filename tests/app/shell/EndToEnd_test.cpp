// The real program under Xvfb with a private home: a second start hands its magnet link to the
// running window, which downloads it from a local seeder found through a local tracker.
// The engine tests' harness still has C-style casts; they are not this test's to change.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#include "helper/EngineHarness.h"
#pragma GCC diagnostic pop

#include "model/EngineConfiguration.h"
#include "state/AppState.h"
#include "state/UserDefaultsStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

// Looks the name up on PATH, so a machine without the helper programs skips the test instead of
// failing it. An empty result from findExecutable means it was not found.
bool haveProgram(const char* name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

// An X server of our own on the first free display number from a per-process start.
struct VirtualDisplay {
    Process process;
    // Stays -1 until start() has seen the server's socket with the server still running. Only then
    // may it be put into DISPLAY.
    int number = -1;

    // Walks up from the first candidate until one server is ready. A server that exits or takes
    // longer than 20 s costs only that number, but a process that cannot be started at all ends
    // the search with false, as does running out of numbers below 1000. The caller can then print
    // the log.
    bool start(const std::string& log)
    {
        // The process id spreads parallel runs over 90 to 489: pid 1234 gives 1234 % 400 = 34 and
        // so begins at display 124.
        for (int candidate = 90 + (::getpid() % 400); candidate < 1000; ++candidate) {
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(candidate);
            const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(candidate);
            // Either file marks the number as taken, even when a dead server left it behind, so
            // such numbers are passed over and never cleaned up.
            if (QFile::exists(socket) || QFile::exists(lock)) {
                continue;
            }
            // With -noreset the server keeps its state when its last client disconnects, so a
            // client that comes and goes does not reset the display.
            if (!process.start({"Xvfb", ":" + std::to_string(candidate), "-screen", "0", "1600x1000x24", "-nolisten",
                                   "tcp", "-noreset"},
                    log)) {
                return false;
            }
            // The wait also ends when the server dies, which saves the full 20 s. The second look
            // at running() is needed because another server may win the race for this number: the
            // socket then exists, but ours has exited.
            if (waitUntil([&] { return QFile::exists(socket) || !process.running(); }, 20s, 20ms)
                && process.running()) {
                number = candidate;
                return true;
            }
            process.kill(SIGKILL);
        }
        return false;
    }
};

// A missing, unreadable or half-written file gives an empty object, so callers that poll simply
// see "not yet" and try again.
QJsonObject readProbe(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Reads the probe file afresh on each call, which makes it fit for polling. The hash is compared
// as exact text, so its letter case must match what the program writes.
std::optional<QJsonObject> probedTransfer(const QString& probe, const QString& infoHash)
{
    for (const QJsonValue& value : readProbe(probe).value(QStringLiteral("transfers")).toArray()) {
        if (value.toObject().value(QStringLiteral("infoHash")).toString() == infoHash) {
            return value.toObject();
        }
    }
    return std::nullopt;
}

// Engines started by our program: their command line names the private home.
int enginesUnder(const QString& home)
{
    // The scan goes by command line, so it also finds engines that are no longer children of the
    // program.
    int count = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // Folders in /proc that are not processes have no cmdline, and a process can end between
        // the listing and this open. Both are skipped.
        if (!cmdline.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray text = cmdline.readAll();
        // Both texts are required: the home lies in this test's own temporary folder, so other
        // engines on the machine do not count, and neither does the seeder under root/seed.
        if (text.contains("rqbit") && text.contains(home.toUtf8())) {
            ++count;
        }
    }
    return count;
}

} // namespace

TEST(EndToEnd, SecondStartHandsItsMagnetToTheRunningWindow)
{
    if (!haveProgram("Xvfb") || !haveProgram("opentracker")) {
        GTEST_SKIP() << "needs Xvfb (xvfb) and opentracker";
    }
    // Declared before the tracker, the seeder, the display and the program, so it is destroyed
    // after them and the folder outlives its users.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string root = tmp.path().toStdString();
    const QString home = tmp.filePath(QStringLiteral("home"));
    const QString runtime = tmp.filePath(QStringLiteral("run"));
    const QString downloads = tmp.filePath(QStringLiteral("downloads"));
    const QString probe = tmp.filePath(QStringLiteral("probe.json"));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.config")) && QDir().mkpath(runtime));
    // A runtime folder as the system makes it: this user's alone, else the socket goes elsewhere.
    ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // A local swarm: the tracker and one seeder on 127.0.0.2.
    Tracker tracker;
    // 3 << 20 is 3,145,728 bytes, or 3 MiB. The content is kept here to compare with the
    // downloaded file at the end.
    const std::string data = randomBytes(3 << 20, 21);
    const MadeTorrent torrent =
        makeTorrent("Fernwake.Sample.S01E01.mkv", {{{}, data}}, 65536, tracker.announce(), root + "/seed/out");
    // The torrent has to be made first: it carries the announce address, and the tracker is
    // started with the info hash that only the finished torrent has.
    ASSERT_TRUE(tracker.start(root + "/tracker", {torrent.infoHash})) << readAll(root + "/tracker/tracker.log");
    Engine seeder(root + "/seed", "127.0.0.2");
    ASSERT_TRUE(seeder.start()) << seeder.log();
    // The output folder is the one given to makeTorrent. The wait below holds the program back
    // until the seeder reports the torrent as finished, so there is a full source from the start.
    ASSERT_EQ(seeder.post("/torrents?overwrite=true&output_folder=" + root + "/seed/out", torrent.bytes).status, 200);
    ASSERT_TRUE(waitUntil([&] { return seeder.stats(0)["finished"] == true; }, 30s)) << seeder.stats(0).dump();

    VirtualDisplay display;
    ASSERT_TRUE(display.start(root + "/xvfb.log")) << readAll(root + "/xvfb.log");

    // The user's settings: everything stays on this machine.
    {
        // This path must agree with XDG_CONFIG_HOME below, and the write must be done before the
        // program starts and reads its settings.
        fernwake::UserDefaultsStore store(home + QStringLiteral("/.config/Fernwake/defaults.json"));
        fernwake::EngineConfiguration config;
        config.defaultDownloadFolder = downloads;
        // With DHT off, the local tracker in the magnet link is what leads to the seeder.
        config.enableDHT = false;
        config.enableUPnP = false;
        config.listenPort = fernwake::testing::freeLoopbackPort();
        store.setData(QString::fromLatin1(fernwake::AppStateKeys::engineConfig),
            QJsonDocument(config.toJson()).toJson(QJsonDocument::Compact));
        ASSERT_TRUE(store.lastWriteSucceeded());
    }

    // Starts from the real environment so that PATH and the like remain, then moves each per-user
    // folder into the temporary one. Both starts get the same copy, and so look for the same
    // runtime folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display.number));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("FERNWAKE_SHELL_PROBE"), probe);
    // Together with the xcb platform above, this keeps the window on the private X server when the
    // test is run from a Wayland session.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    const QString program = QStringLiteral(FERNWAKE_APP_DIR "/bin/fernwake");

    QProcess first;
    // On a failed check the program is still asked to quit, so its engine goes with it.
    struct StopAtEnd {
        QProcess& process;
        ~StopAtEnd()
        {
            // After a passing run the program has already exited and nothing happens here.
            // Otherwise it gets 20 s to quit by itself before it is killed. The guard is declared
            // after the process it refers to, so it runs while that object still exists.
            if (process.state() != QProcess::NotRunning) {
                process.terminate();
                if (!process.waitForFinished(20000)) {
                    process.kill();
                    process.waitForFinished(5000);
                }
            }
        }
    } stopAtEnd{first};
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(10000));
    const QString socket = runtime + QStringLiteral("/fernwake-%1.socket").arg(::getuid());
    // Both conditions matter: without the socket the second start would find nobody to hand its
    // link to, and the window must be up to count as the running one.
    ASSERT_TRUE(waitUntil(
        [&] { return QFile::exists(socket) && readProbe(probe).value(QStringLiteral("windowVisible")).toBool(); }, 30s))
        << first.readAll().toStdString();

    // The tracker address is percent-encoded so that its own punctuation cannot split the link.
    // All three values go into one arg() call, because chained calls would take the %2F of an
    // encoded slash for the marker %2.
    const QString magnet =
        QStringLiteral("magnet:?xt=urn:btih:%1&dn=%2&tr=%3")
            .arg(QString::fromStdString(torrent.infoHash), QStringLiteral("Fernwake.Sample.S01E01.mkv"),
                QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(tracker.announce()))));
    QProcess second;
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(program, {magnet});
    // The second start must end by itself, with code 0. One that opened its own window would run
    // into this timeout.
    ASSERT_TRUE(second.waitForFinished(30000)) << second.readAll().toStdString();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();

    const QString hash = QString::fromStdString(torrent.infoHash);
    ASSERT_TRUE(waitUntil([&] { return probedTransfer(probe, hash).has_value(); }, 60s))
        << QJsonDocument(readProbe(probe)).toJson().toStdString() << first.readAll().toStdString();
    // Only expected, not asserted, so a slow download still lets the later checks and the orderly
    // quit run.
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto transfer = probedTransfer(probe, hash);
            return transfer && transfer->value(QStringLiteral("finished")).toBool();
        },
        120s))
        << QJsonDocument(readProbe(probe)).toJson().toStdString();
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 3 MiB contents on a mismatch.
    EXPECT_TRUE(readAll(downloads.toStdString() + "/Fernwake.Sample.S01E01.mkv") == data);
    EXPECT_EQ(readProbe(probe).value(QStringLiteral("section")).toString(), QStringLiteral("Transfers"));

    // The first run wrote the desktop entry for this build into the private data home.
    EXPECT_TRUE(waitUntil(
        [&] { return QFile::exists(home + QStringLiteral("/.local/share/applications/fernwake.desktop")); }, 30s));

    // A termination request quits like the Quit command: the controller stops its engine.
    ASSERT_GE(enginesUnder(home), 1);
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    // Polled, since the engine's entry in /proc can outlast the program for a moment.
    EXPECT_TRUE(waitUntil([&] { return enginesUnder(home) == 0; }, 10s));
}
