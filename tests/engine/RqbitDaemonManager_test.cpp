// The engine manager against a scripted engine: the replies, failures and timings the real engine
// never produces.

#include "fakes/EngineTestSupport.h"
#include "fakes/ScriptedEngine.h"

#include "engine/RqbitDaemonManager.h"
#include "model/BencodeDecoder.h"
#include "model/BencodeError.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

// A small single-file torrent.
QByteArray sampleTorrent(const QByteArray& name = "sample.bin")
{
    // The name's length prefix is worked out from its byte count, so another name still gives
    // valid bencode: "sample.bin" becomes "10:sample.bin". The five bytes of content fit in one
    // piece of 16384, hence the single 20-byte hash. The first closing "e" ends the info
    // dictionary, the second the outer one.
    return "d8:announce20:http://127.0.0.1:1/a4:infod6:lengthi5e4:name" + QByteArray::number(name.size()) + ":" + name
        + "12:piece lengthi16384e6:pieces20:aaaaaaaaaaaaaaaaaaaae" + "e";
}

// Builds one reply for a transfer's stats/v1 path. The parameters run total, progress, uploaded,
// while the JSON takes progress, uploaded, total, so the arg calls below follow the placeholders
// and not the signature. For example, statsV1("live", true, 100, 100, 199) means 100 bytes in
// total, 100 done and 199 uploaded.
std::string statsV1(const char* state, bool finished, qint64 total, qint64 progress, qint64 uploaded)
{
    return QStringLiteral(
        R"({"state":"%1","file_progress":[],"error":null,"progress_bytes":%2,"uploaded_bytes":%3,"total_bytes":%4,"finished":%5,"live":null})")
        .arg(QLatin1String(state))
        .arg(progress)
        .arg(uploaded)
        .arg(total)
        .arg(finished ? QStringLiteral("true") : QStringLiteral("false"))
        .toStdString();
}

// Sends the headers and one byte of a promised 100, then closes the connection.
void dropConnection(const HttpRequest&, HttpResponse& res)
{
    // Gives the client a failure in transport instead of an HTTP status. The manager reports the
    // two differently, so the tests of TransportError need this handler and not one that sets
    // res.status.
    res.dropMidBody = true;
}

// Handlers run on the server's threads, with no event loop to turn while they wait.
bool waitOnServerThread(const std::function<bool()>& condition)
{
    // The deadline uses the steady clock, so a change of the system time can neither cut the wait
    // short nor stretch it. After 20 seconds the result is false, which callers check with
    // EXPECT_TRUE: a handler that waits for something that never comes fails the test instead of
    // hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // The condition is run again every 5 ms on the server's own thread, so whatever it reads
        // must be fit to share between threads; the callers here pass loads of atomics.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Answers for the moment of the call only. A process that has been told to stop may live a little
// longer, so tests either poll this in a loop or call it after a stop that is expected to have
// waited for the exit.
bool pidAlive(qint64 pid)
{
    return EngineSupervisor::processIsAlive(pid);
}

// What an open descriptor refers to ("/dev/null", "pipe:[1234]", ...).
std::string fdTarget(const QString& link)
{
    char target[512];
    // readlink writes no terminating zero, so the string is built from the returned length. A
    // negative length means that the link could not be read.
    const ssize_t length = ::readlink(QFile::encodeName(link).constData(), target, sizeof target);
    return length < 0 ? std::string("unreadable") : std::string(target, static_cast<size_t>(length));
}

// Whether a socket on 127.0.0.1:port binds; reusing, it also listens, as the engine's listener does.
bool loopbackPortBinds(quint16 port, bool reusing)
{
    // Close-on-exec keeps the probe out of an engine started at the same time. An inherited copy
    // would hold the port after the close below.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // On Linux two sockets may bind the same address and port when both set SO_REUSEADDR and
    // neither is listening. A bind with the option can therefore succeed on a port where a plain
    // bind fails, and this difference is what the port-holding test measures.
    const int one = 1;
    if (reusing)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Listening is tried only in the reusing case and only after the bind has succeeded. The probe
    // socket is closed whatever the outcome, so a successful probe does not itself occupy the port
    // for the next one.
    const bool bound =
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && (!reusing || ::listen(fd, 1) == 0);
    ::close(fd);
    return bound;
}

// Fixture of the tests below. GoogleTest makes a new one for each test, so the temporary
// directory, and with it the engine's files, the session folder and the downloads, starts empty.
// Managers and engines are locals of the test bodies and are therefore destroyed before the
// directory is removed. Declare the engine before the manager, as the tests do, so that the
// manager goes first.
class ScriptedManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with paths
        // under a directory that was not created.
        ASSERT_TRUE(temp.isValid());
        config = localConfiguration(temp.filePath("downloads"));
    }

    // A manager of the scripted engine; adjust changes its options before it is made.
    std::unique_ptr<RqbitDaemonManager> makeManager(ScriptedEngine& engine,
        RqbitDaemonManager::InterfaceProvider provider = {},
        const std::function<void(RqbitDaemonManager::Options&)>& adjust = {})
    {
        // The locator lambda captures the path by value although this is a reference, so the
        // manager keeps its own copy and can look for the executable without the engine object.
        const QString& binary = engine.binaryPath();
        // The defaults keep a launch independent of the machine: no network interfaces unless a
        // provider is given, the scripted binary instead of a search, and an empty list of
        // bootstrap trackers.
        RqbitDaemonManager::Options options{
            .persistenceDirectory = temp.filePath("support/Fernwake/rqbit-session"),
            .interfaceProvider = provider ? provider : [] { return QList<NetworkInterfaceOption>(); },
            .binaryLocator = [binary] { return std::optional<QString>(binary); },
            .bootstrapTrackers = QStringList(),
        };
        // Runs after the defaults are filled in, so a test can replace any of them, the binary
        // locator included. An empty function means no change.
        if (adjust)
            adjust(options);
        return std::make_unique<RqbitDaemonManager>(std::move(options));
    }

    // Seeds the detail cache before the manager exists, so that a test can see which operations
    // drop entries without first scripting the replies that would fill it. The hash is captured by
    // value because the returned function is called later, inside makeManager.
    static std::function<void(RqbitDaemonManager::Options&)> withDetails(
        QHash<qint64, RqbitDaemonManager::CachedTorrentDetail> details)
    {
        return [details](RqbitDaemonManager::Options& options) { options.detailCache = details; };
    }

    // The root of the paths the tests use. The configuration's download folder lies below it, and
    // a test may change its copy of the configuration freely.
    QTemporaryDir temp;
    EngineConfiguration config;
};

} // namespace

// Covers the three answers ensureRunning can give: launch when nothing runs, reuse when the
// settings are equal and the ping is answered, and relaunch when a setting differs. The number of
// recorded launches tells reuse from relaunch, since a returned port alone would not prove that
// the process stayed.
TEST_F(ScriptedManagerTest, LaunchReuseAndRelaunchOnAnySettingChange)
{
    ScriptedEngine engine(temp.filePath("engine"));
    auto manager = makeManager(engine);
    EXPECT_FALSE(manager->currentPID());

    const quint16 port = run(manager->ensureRunning(config));
    EXPECT_EQ(manager->currentAPIPort(), port);
    ASSERT_TRUE(manager->currentPID());
    EXPECT_EQ(manager->activeConfig(), config);
    EXPECT_TRUE(QFileInfo(config.defaultDownloadFolder).isDir());
    EXPECT_TRUE(QFileInfo::exists(manager->persistenceDirectory() + "/default_trackers.txt"));
    ASSERT_EQ(engine.launches().size(), 1u);
    // The download folder is passed as the engine's last argument, after its options.
    EXPECT_EQ(engine.launches().front().last(), config.defaultDownloadFolder);
    // The engine's standard input is the application's own.
    EXPECT_EQ(fdTarget(QStringLiteral("/proc/%1/fd/0").arg(*manager->currentPID())), fdTarget("/proc/self/fd/0"));

    // Same settings: the running engine answers its ping and stays.
    EXPECT_EQ(run(manager->ensureRunning(config)), port);
    EXPECT_EQ(engine.launches().size(), 1u);

    // A setting the engine never reads still relaunches it.
    EngineConfiguration changed = config;
    changed.rssRefreshMinutes = 30;
    // Must be read before the relaunch, because currentPID then names the new process and the old
    // one could no longer be checked.
    const qint64 firstPID = *manager->currentPID();
    run(manager->ensureRunning(changed));
    EXPECT_EQ(engine.launches().size(), 2u);
    EXPECT_NE(*manager->currentPID(), firstPID);
    // The old process is given up to 20 seconds to end. The loop turns the event loop instead of
    // sleeping, so that Qt work on this thread can go on meanwhile.
    QElapsedTimer wait;
    wait.start();
    while (pidAlive(firstPID) && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(pidAlive(firstPID));
}

// The changes pile up in one configuration, so each step differs from the running engine's
// settings by the one field it touches. Launches go from 1 to 17 over the sixteen steps. A new
// setting needs its own entry here, with a value that differs from the one in localConfiguration,
// or the count does not rise.
TEST_F(ScriptedManagerTest, EachOfTheSixteenSettingsRelaunches)
{
    ScriptedEngine engine(temp.filePath("engine"));
    // The step that binds to wg0, and the steps after it, which keep that binding, need an
    // interface of this name. With the default empty list the launch would be refused as
    // unavailable.
    auto manager = makeManager(engine, [] {
        return QList<NetworkInterfaceOption>{{"wg0", "10.0.0.2", QStringLiteral("10.0.0.2"), true}};
    });
    const QList<std::function<void(EngineConfiguration&)>> changes{
        [this](EngineConfiguration& c) { c.defaultDownloadFolder = temp.filePath("other-downloads"); },
        [this](EngineConfiguration& c) { c.watchFolder = temp.filePath("watch"); },
        [](EngineConfiguration& c) { c.downloadLimitKBps = 10; },
        [](EngineConfiguration& c) { c.uploadLimitKBps = 10; },
        [](EngineConfiguration& c) { c.targetSeedRatio = 1.5; },
        [](EngineConfiguration& c) { c.autoPauseAtRatio = !c.autoPauseAtRatio; },
        [](EngineConfiguration& c) { c.enableDHT = !c.enableDHT; },
        [](EngineConfiguration& c) { c.enableUPnP = !c.enableUPnP; },
        [](EngineConfiguration& c) { c.enableUTP = !c.enableUTP; },
        [](EngineConfiguration& c) { c.listenPort = 5001; },
        [](EngineConfiguration& c) { c.bindNetworkInterface = "wg0"; },
        [](EngineConfiguration& c) { c.socks5ProxyURL = "socks5://127.0.0.1:9"; },
        [](EngineConfiguration& c) { c.blocklistURL = "file:///nonexistent"; },
        [](EngineConfiguration& c) { c.rssRefreshMinutes = 60; },
        [](EngineConfiguration& c) { c.streamReadySequentialFocus = !c.streamReadySequentialFocus; },
        [](EngineConfiguration& c) { c.sleepEngineWhenIdle = !c.sleepEngineWhenIdle; },
    };
    run(manager->ensureRunning(config));
    size_t launches = 1;
    for (const auto& change : changes) {
        // Changes the fixture's configuration in place and does not restore it, which is what
        // keeps the difference between two launches to a single field.
        change(config);
        run(manager->ensureRunning(config));
        EXPECT_EQ(engine.launches().size(), ++launches);
    }
    // The last configuration once more, unchanged: the count stays at 17, so the relaunches above
    // came from the changes and not from calling again.
    run(manager->ensureRunning(config));
    EXPECT_EQ(engine.launches().size(), launches);
}

// QCoro tasks start at once and run to their first suspension, so the launch is already under way
// when the snapshot is asked for. The snapshot must wait for that launch and use its port;
// starting its own would show as a second launch.
TEST_F(ScriptedManagerTest, ConcurrentRequestsDuringLaunchShareOneEngine)
{
    ScriptedEngine engine(temp.filePath("engine"));
    auto manager = makeManager(engine);
    auto first = manager->ensureRunning(config);
    auto second = manager->fetchSnapshot(config);
    const quint16 port = run(std::move(first));
    const auto snapshot = run(std::move(second));
    EXPECT_EQ(snapshot.stats.apiPort, port);
    EXPECT_EQ(engine.launches().size(), 1u);
}

// The interface is looked up anew for each request, by exact name, and its address counts as part
// of the running engine's settings. The list is captured by reference so that the test can change
// it under a living manager.
TEST_F(ScriptedManagerTest, BoundInterfaceRules)
{
    ScriptedEngine engine(temp.filePath("engine"));
    QList<NetworkInterfaceOption> interfaces{{"wg0", "10.0.0.2", QStringLiteral("10.0.0.2"), true}};
    int locatorCalls = 0;
    const QString binary = engine.binaryPath();
    auto manager = makeManager(
        engine, [&interfaces] { return interfaces; },
        [binary, &locatorCalls](RqbitDaemonManager::Options& options) {
            // Replaces the fixture's locator with one that counts its calls, which is how the test
            // proves that the interface check comes before the search for the executable.
            options.binaryLocator = [binary, &locatorCalls] {
                ++locatorCalls;
                return std::optional<QString>(binary);
            };
        });
    config.bindNetworkInterface = "wg0";

    run(manager->ensureRunning(config));
    EXPECT_EQ(manager->activeBoundAddress(), "10.0.0.2");
    // The binding is checked as five arguments in a row, because each value must directly follow
    // its option.
    const QStringList arguments = engine.launches().back();
    EXPECT_EQ(arguments.mid(arguments.indexOf("--bind-device"), 5),
        (QStringList{"--bind-device", "wg0", "--listen-ip", "10.0.0.2", "--ipv4-only"}));

    // Same name, new address: relaunch.
    interfaces = {{"wg0", "10.0.0.3", QStringLiteral("10.0.0.3"), true}};
    run(manager->ensureRunning(config));
    EXPECT_EQ(engine.launches().size(), 2u);
    EXPECT_EQ(manager->activeBoundAddress(), "10.0.0.3");

    // Interface gone: the engine is hibernated and the engine executable is not even looked for.
    interfaces = {{"wg00", "10.0.0.3", QStringLiteral("10.0.0.3"), true}};
    locatorCalls = 0;
    // The name wg00 starts with wg0 but is not equal to it, so a prefix match would wrongly pass
    // here. The refusal takes the process, port and bound address away and keeps the active
    // configuration.
    const auto error = runExpectingError<TorrentDaemonError>(manager->ensureRunning(config));
    EXPECT_EQ(error, TorrentDaemonError::vpnInterfaceUnavailable("wg0"));
    EXPECT_EQ(locatorCalls, 0);
    EXPECT_EQ(manager->process(), nullptr);
    EXPECT_EQ(manager->apiPort(), std::nullopt);
    EXPECT_EQ(manager->activeBoundAddress(), std::nullopt);
    EXPECT_EQ(manager->activeConfig(), config);

    EXPECT_TRUE(manager->enforceVPNKillSwitch(config).isFrozen());
}

// Two failures that come before any process is started: no executable to run, and a download
// folder that cannot be made. The empty launch list at the end covers both.
TEST_F(ScriptedManagerTest, MissingHelperAndUncreatableFolder)
{
    ScriptedEngine engine(temp.filePath("engine"));
    auto manager = makeManager(engine, {},
        [](RqbitDaemonManager::Options& options) { options.binaryLocator = [] { return std::optional<QString>(); }; });
    EXPECT_FALSE(manager->isHelperInstalled());
    EXPECT_EQ(runExpectingError<TorrentDaemonError>(manager->ensureRunning(config)),
        TorrentDaemonError::helperBinaryMissing());

    // Swapping with a temporary destroys the first manager at the end of this statement, after the
    // second has been built with the fixture's working locator.
    makeManager(engine).swap(manager);
    // A plain file stands where a parent directory would have to be, so creating the folder below
    // it fails whatever the user's rights are, even for root.
    QFile blocker(temp.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    config.defaultDownloadFolder = temp.filePath("blocker/downloads");
    runExpectingError<FileSystemError>(manager->ensureRunning(config));
    EXPECT_TRUE(engine.launches().empty());
}

// The port in the message is the BitTorrent port from the configuration, 4248, and not the API
// port the manager picked. A failed start must also leave no process and no API port behind.
TEST_F(ScriptedManagerTest, EngineThatExitsAtOnceNamesTheConfiguredPort)
{
    ScriptedEngine engine(temp.filePath("engine"), true, 1);
    auto manager = makeManager(engine);
    config.listenPort = 4248;
    const auto error = runExpectingError<TorrentDaemonError>(manager->ensureRunning(config));
    EXPECT_EQ(error.description(),
        "BitTorrent engine failed to start: Helper exited with status 1. Check port 4248 or proxy/VPN settings.");
    EXPECT_EQ(manager->process(), nullptr);
    EXPECT_EQ(manager->apiPort(), std::nullopt);
}

// A crashed helper has no exit status: the signal that ended it is named instead.
TEST_F(ScriptedManagerTest, EngineKilledBySignalNamesTheSignal)
{
    // The third argument, an exit status, is left empty and the fourth gives the signal. On Linux
    // SIGKILL is 9, which is the number the message has to show.
    ScriptedEngine engine(temp.filePath("engine"), true, std::nullopt, SIGKILL);
    auto manager = makeManager(engine);
    config.listenPort = 4248;
    const auto error = runExpectingError<TorrentDaemonError>(manager->ensureRunning(config));
    EXPECT_EQ(error.description(),
        "BitTorrent engine failed to start: Helper was killed by signal 9. Check port 4248 or proxy/VPN settings.");
    EXPECT_EQ(manager->process(), nullptr);
}

TEST_F(ScriptedManagerTest, EngineThatNeverAnswersTimesOutAfterFiftyPings)
{
    // With false the process starts but does not answer its pings, so the launch can only end by
    // using up its attempts.
    ScriptedEngine engine(temp.filePath("engine"), false);
    // Fifty pings as shipped, with a shorter pause between them.
    auto manager = makeManager(engine, {}, [](RqbitDaemonManager::Options& options) {
        // One seeded entry makes the check at the end mean something: a failed launch empties the
        // detail cache, which would otherwise be empty from the start. Fifty pauses of 10 ms come
        // to about half a second.
        options.detailCache = {{1, {"h", "n", "/o", {}}}};
        options.timeouts.readinessPauseMs = 10;
    });
    const auto error = runExpectingError<TorrentDaemonError>(manager->ensureRunning(config));
    ASSERT_EQ(engine.launches().size(), 1u);
    const QStringList arguments = engine.launches().front();
    // The API port is chosen anew for a launch, so the expected message takes its address from the
    // recorded arguments: the value that follows the option.
    const QString& address = arguments.at(arguments.indexOf("--http-api-listen-addr") + 1);
    EXPECT_EQ(error.description(),
        "BitTorrent engine failed to start: Timed out waiting for local engine HTTP API on " + address + ".");
    EXPECT_EQ(manager->process(), nullptr);
    EXPECT_EQ(manager->apiPort(), std::nullopt);
    EXPECT_EQ(manager->activeBoundAddress(), std::nullopt);
    EXPECT_TRUE(manager->detailCache().isEmpty());
}

// The API port is held from its choice until the launch ends. Released at once, it went back to the pool
// other programs' binds to port 0 draw from: one of them could take it before the engine bound it, so
// the engine failed to start ("Helper exited with status 1"), or it answered the readiness ping in the
// engine's place and a launch that never came up counted as ready.
TEST_F(ScriptedManagerTest, LaunchHoldsTheApiPortUntilItEnds)
{
    // The engine stays silent so that the launch lasts long enough to probe the port while it is
    // held.
    ScriptedEngine engine(temp.filePath("engine"), false);
    auto manager =
        makeManager(engine, {}, [](RqbitDaemonManager::Options& options) { options.timeouts.readinessPauseMs = 10; });
    std::exception_ptr error;
    // capture stores a thrown exception in error and yields an empty optional, so the launch can
    // be left suspended here and judged later. The task has already run to its first suspension,
    // which is why the port can be read on the next line without turning the event loop.
    auto launch = detail::capture(manager->ensureRunning(config), &error);
    const std::optional<quint16> port = manager->apiPort();
    ASSERT_TRUE(port.has_value());
    // These two results together fix what the holder may do. It must be bound, or the plain bind
    // would succeed, and it must allow reuse without listening, or the engine's own bind and
    // listen would fail. Changing either property breaks one of the two lines.
    EXPECT_FALSE(loopbackPortBinds(*port, false)) << "another program can take the port";
    EXPECT_TRUE(loopbackPortBinds(*port, true)) << "the engine cannot listen on the port";
    EXPECT_EQ(QCoro::waitFor(std::move(launch)), std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), TorrentDaemonError);
    EXPECT_TRUE(loopbackPortBinds(*port, false)) << "the port is still held after the launch";
}

// The launch coroutine is suspended inside the manager when the manager goes away. The destructor
// must have stopped the engine by the time it returns, and the coroutine must end with an error
// instead of staying suspended.
TEST_F(ScriptedManagerTest, DestroyingTheManagerDuringItsFirstPingStopsTheEngine)
{
    ScriptedEngine engine(temp.filePath("engine"), false);
    auto manager = makeManager(engine);
    std::exception_ptr error;
    // Suspended in the first readiness ping: the engine has been started and has not answered yet.
    auto launch = detail::capture(manager->ensureRunning(config), &error);
    // Copied out before the reset, as there is no manager left to ask afterwards.
    const std::optional<qint32> pid = manager->currentPID();
    ASSERT_TRUE(pid.has_value());
    manager.reset();
    EXPECT_FALSE(pidAlive(*pid));
    // The ping ends with the manager's connections, so the launch has ended by now.
    ASSERT_TRUE(launch.isReady());
    // The task has already ended, so this only collects its result: an empty optional, with the
    // exception in error.
    EXPECT_EQ(QCoro::waitFor(std::move(launch)), std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), TorrentDaemonError);
}

// The counterpart of the previous test for the other place where a launch can be suspended, the
// pause between two pings. The 50 ms pause makes that place the likely one.
TEST_F(ScriptedManagerTest, DestroyingTheManagerBetweenPingsStopsTheEngine)
{
    ScriptedEngine engine(temp.filePath("engine"), false);
    auto manager =
        makeManager(engine, {}, [](RqbitDaemonManager::Options& options) { options.timeouts.readinessPauseMs = 50; });
    std::exception_ptr error;
    auto launch = detail::capture(manager->ensureRunning(config), &error);
    const std::optional<qint32> pid = manager->currentPID();
    ASSERT_TRUE(pid.has_value());
    // Refused pings come back at once, so by the time the script has written its arguments the launch
    // is mostly in a pause between pings; either place must end safely.
    while (engine.launches().empty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    manager.reset();
    EXPECT_FALSE(pidAlive(*pid));
    // Unlike in the previous test, the launch need not be over when the destructor returns, so the
    // event loop is turned until it is.
    EXPECT_EQ(QCoro::waitFor(std::move(launch)), std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), TorrentDaemonError);
}

// A process that is alive but does not answer must not be reused. The first engine answers
// normally during its launch, and only afterwards is its stats path replaced by one that hangs.
TEST_F(ScriptedManagerTest, PingThatNeverReturnsRelaunches)
{
    ScriptedEngine engine(temp.filePath("engine"));
    auto manager = makeManager(engine);
    run(manager->ensureRunning(config));
    // From now on the first engine holds every ping; the next engine answers.
    const std::string firstAddress =
        engine.launches().front().at(engine.launches().front().indexOf("--http-api-listen-addr") + 1).toStdString();
    const auto& stopping = engine.stopping();
    // The handler serves both engines, so it tells them apart by the port a request arrived on and
    // holds only those of the first. It holds for up to 300 times 10 ms, 3 seconds, and lets go
    // sooner when the scripted engine is stopping, so that teardown is not kept waiting.
    engine.on("GET", "/stats", [&stopping, firstAddress](const HttpRequest& req, HttpResponse& res) {
        if (firstAddress.ends_with(":" + std::to_string(req.local_port))) {
            for (int i = 0; i < 300 && !stopping; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        res.set_content("{}", "application/json");
    });
    QElapsedTimer timer;
    timer.start();
    run(manager->ensureRunning(config));
    // The lower bound shows that the manager waited for the unanswered ping before it launched
    // again, and did not replace the engine at once.
    EXPECT_GE(timer.elapsed(), 1100);
    EXPECT_EQ(engine.launches().size(), 2u);
}

// The ways to stop differ in what they leave behind. hibernateForIdle keeps the details and the
// active configuration, shutdown drops the details, and shutdownSync ends the process while the
// manager still holds its process object. In the first and last cases the process is gone by the
// time the call returns.
TEST_F(ScriptedManagerTest, StoppingKeepsOrDropsTheCache)
{
    ScriptedEngine engine(temp.filePath("engine"));
    auto manager = makeManager(engine, {}, withDetails({{1, {"h", "n", "/o", {}}}}));
    run(manager->ensureRunning(config));
    const qint64 pid = *manager->currentPID();
    manager->hibernateForIdle();
    EXPECT_EQ(manager->detailCache().size(), 1);
    EXPECT_EQ(manager->activeConfig(), config);
    EXPECT_FALSE(manager->currentPID());
    EXPECT_FALSE(manager->currentAPIPort());
    EXPECT_FALSE(pidAlive(pid));

    run(manager->ensureRunning(config));
    manager->shutdown();
    EXPECT_TRUE(manager->detailCache().isEmpty());

    // shutdownSync stops the engine without touching the fields; a second call finds nothing to stop.
    run(manager->ensureRunning(config));
    const qint64 third = *manager->currentPID();
    manager->shutdownSync();
    EXPECT_FALSE(pidAlive(third));
    // The process object is still stored, so a pointer that is not null does not mean that an
    // engine runs. The probes below look at the state of the process instead, and that changes
    // only once the exit has been noticed.
    EXPECT_NE(manager->process(), nullptr);
    manager->shutdownSync();

    // Once the stored process has exited, the probes report nothing.
    QElapsedTimer wait;
    wait.start();
    while (manager->currentPID() && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(manager->currentPID());
    EXPECT_FALSE(manager->currentAPIPort());
}

// The settings are equal, so ensureRunning would have reused the engine; restart launches a second
// one regardless and drops the cached details.
TEST_F(ScriptedManagerTest, RestartRelaunchesWithAFreshCache)
{
    ScriptedEngine engine(temp.filePath("engine"));
    auto manager = makeManager(engine, {}, withDetails({{1, {"h", "n", "/o", {}}}}));
    run(manager->ensureRunning(config));
    run(manager->restart(config));
    EXPECT_EQ(engine.launches().size(), 2u);
    EXPECT_TRUE(manager->detailCache().isEmpty());
}

TEST_F(ScriptedManagerTest, SnapshotCachesDetailsAndSpeedHistory)
{
    ScriptedEngine engine(temp.filePath("engine"));
    std::atomic<int> nameVersion{0};
    // Three kinds of transfer: 0 is complete, 1 has an empty output folder, which falls back to
    // the configured one, and 2 has neither hash nor files. The name of 1 depends on an atomic
    // because handlers run on the server's threads while the test changes it.
    engine.on("GET", "/torrents", [&nameVersion](const HttpRequest&, HttpResponse& res) {
        res.set_content(std::string(R"({"torrents":[{"id":0,"info_hash":"AA","name":"Alpha","output_folder":"/a"},)")
                + R"({"id":1,"info_hash":"bb","name":")" + (nameVersion ? "Beta2" : "Beta")
                + R"(","output_folder":""},{"id":2,"name":"Magnet"}]})",
            "application/json");
    });
    engine.on("GET", "/torrents/0", [](const HttpRequest&, HttpResponse& res) {
        res.set_content(
            R"({"info_hash":"aa","name":"Alpha","output_folder":"/a","files":[{"components":["x.mkv"],"length":10}]})",
            "application/json");
    });
    engine.on("GET", "/torrents/1", [&nameVersion](const HttpRequest&, HttpResponse& res) {
        res.set_content(std::string(R"({"info_hash":"bb","name":")") + (nameVersion ? "Beta2" : "Beta")
                + R"(","output_folder":"","files":[{"name":"y","length":4}]})",
            "application/json");
    });
    engine.on("GET", "/torrents/2", [](const HttpRequest&, HttpResponse& res) {
        res.set_content(R"({"name":"Magnet","files":[]})", "application/json");
    });
    engine.on("GET", "/torrents/\\d+/stats/v1", [](const HttpRequest& req, HttpResponse& res) {
        if (req.path == "/torrents/1/stats/v1")
            res.set_content(statsV1("live", false, 4, 1, 0), "application/json");
        else
            res.set_content(statsV1("initializing", false, 0, 0, 0), "application/json");
    });
    // The two speeds come in different forms. "2 KiB/s" is read from its text as 2 times 1024,
    // 2048 bytes per second, and an mbps of 0 gives 0, hence the sample {2048, 0} expected below.
    engine.on("GET", "/stats", [](const HttpRequest&, HttpResponse& res) {
        res.set_content(
            R"({"counters":{"fetched_bytes":9},"download_speed":{"human_readable":"2 KiB/s"},"upload_speed":{"mbps":0}})",
            "application/json");
    });
    auto manager = makeManager(engine);

    auto snapshot = run(manager->fetchSnapshot(config));
    ASSERT_EQ(snapshot.transfers.size(), 3);
    EXPECT_EQ(snapshot.stats.totalFetchedBytes, 9);
    EXPECT_EQ(snapshot.stats.speedHistory, (QList<SpeedSample>{{2048, 0}}));
    EXPECT_EQ(snapshot.transfers.at(0).infoHash, "aa");
    EXPECT_EQ(snapshot.transfers.at(1).outputFolder, config.defaultDownloadFolder);
    EXPECT_EQ(snapshot.transfers.at(1).phase, TransferPhase::downloading);
    EXPECT_EQ(snapshot.transfers.at(2).totalBytes, 0);
    // The magnet without files is not cached.
    EXPECT_EQ(manager->detailCache().keys().size(), 3);
    // value returns an empty detail for an absent id too, so it is the count of three above that
    // shows an entry for the fileless transfer. Its empty file list is what makes the next
    // snapshot read it again.
    EXPECT_TRUE(manager->detailCache().value(2).files.isEmpty());

    // Cached details with files are not read again: 2 + n requests, plus the reread of the fileless one
    // and the reuse ping (also a GET /stats).
    engine.clearRequests();
    snapshot = run(manager->fetchSnapshot(config));
    // Seven requests: the reuse ping, the session figures, the list, three transfer figures and
    // one detail. An extra read per transfer on each poll would show here first.
    EXPECT_EQ(engine.requests().size(), 2u + 3u + 1u + 1u);
    EXPECT_EQ(engine.countRequests("GET /stats"), 2u);
    EXPECT_EQ(engine.countRequests("GET /torrents"), 1u);
    EXPECT_EQ(engine.countRequests("GET /torrents/0") + engine.countRequests("GET /torrents/1"), 0u);
    EXPECT_EQ(engine.countRequests("GET /torrents/2"), 1u);
    for (const char* stats : {"GET /torrents/0/stats/v1", "GET /torrents/1/stats/v1", "GET /torrents/2/stats/v1"})
        EXPECT_EQ(engine.countRequests(stats), 1u) << stats;

    // A changed name makes the detail stale.
    nameVersion = 1;
    engine.clearRequests();
    snapshot = run(manager->fetchSnapshot(config));
    // Only the transfer whose listed name no longer equals the cached one is read again; the other
    // keeps its entry.
    EXPECT_EQ(engine.countRequests("GET /torrents/1"), 1u);
    EXPECT_EQ(engine.countRequests("GET /torrents/0"), 0u);
    EXPECT_EQ(snapshot.transfers.at(1).rawName, "Beta2");
    EXPECT_EQ(manager->detailCache().value(1).name, "Beta2");
}

// A detail without files may be final for now or already out of date, and the list's piece count
// decides. Zero pieces means that the metadata has not come, so the detail is kept; a missing
// count tells nothing, so the detail is read on each snapshot; four pieces with an empty cached
// file list means that it must be read again.
TEST_F(ScriptedManagerTest, FilelessDetailIsKeptWhileTheMetadataIsMissing)
{
    ScriptedEngine engine(temp.filePath("engine"));
    std::atomic<bool> metadata{false};
    engine.on("GET", "/torrents", [&metadata](const HttpRequest&, HttpResponse& res) {
        // Transfer 1 comes from an engine that leaves out the piece count.
        res.set_content(std::string(R"({"torrents":[{"id":0,"name":"Magnet","output_folder":")")
                + (metadata ? R"(/dl/Magnet","total_pieces":4},)" : R"(/dl","total_pieces":0},)")
                + R"({"id":1,"name":"Other","output_folder":"/dl"}]})",
            "application/json");
    });
    engine.on("GET", "/torrents/0", [&metadata](const HttpRequest&, HttpResponse& res) {
        res.set_content(metadata ? R"({"name":"Magnet","output_folder":"/dl/Magnet","files":[{"name":"a","length":4}]})"
                                 : R"({"name":"Magnet","output_folder":"/dl","files":[]})",
            "application/json");
    });
    engine.on("GET", "/torrents/1", [](const HttpRequest&, HttpResponse& res) {
        res.set_content(R"({"name":"Other","output_folder":"/dl","files":[]})", "application/json");
    });
    engine.on("GET", "/torrents/\\d+/stats/v1", [](const HttpRequest&, HttpResponse& res) {
        res.set_content(statsV1("initializing", false, 0, 0, 0), "application/json");
    });
    engine.on(
        "GET", "/stats", [](const HttpRequest&, HttpResponse& res) { res.set_content("{}", "application/json"); });
    auto manager = makeManager(engine);

    run(manager->fetchSnapshot(config));
    engine.clearRequests();
    run(manager->fetchSnapshot(config));
    EXPECT_EQ(engine.countRequests("GET /torrents/0"), 0u);
    // Without a piece count nothing tells that the metadata came: read again each time.
    EXPECT_EQ(engine.countRequests("GET /torrents/1"), 1u);

    // The metadata arrives under the same name: the list's piece count and folder tell.
    metadata = true;
    // Counted afresh so that the one detail request below can only belong to the snapshot taken
    // after the metadata arrived.
    engine.clearRequests();
    const auto snapshot = run(manager->fetchSnapshot(config));
    EXPECT_EQ(engine.countRequests("GET /torrents/0"), 1u);
    ASSERT_EQ(snapshot.transfers.at(0).files.size(), 1);
    EXPECT_EQ(snapshot.transfers.at(0).outputFolder, "/dl/Magnet");
}

TEST_F(ScriptedManagerTest, ItemsFollowEveryChangeOfTheirFiguresDetailOrFolder)
{
    // An unchanged figures reply gives the item built before; anything it was built from that changes
    // gives a new one.
    ScriptedEngine engine(temp.filePath("engine"));
    std::atomic<int> progress{0};
    std::atomic<int> nameVersion{0};
    engine.on("GET", "/torrents", [&nameVersion](const HttpRequest&, HttpResponse& res) {
        res.set_content(std::string(R"({"torrents":[{"id":0,"name":")") + (nameVersion ? "Beta" : "Alpha")
                + R"(","output_folder":"","total_pieces":1}]})",
            "application/json");
    });
    engine.on("GET", "/torrents/0", [&nameVersion](const HttpRequest&, HttpResponse& res) {
        res.set_content(std::string(R"({"name":")") + (nameVersion ? "Beta" : "Alpha")
                + R"(","output_folder":"","files":[{"name":"a","length":4}]})",
            "application/json");
    });
    engine.on("GET", "/torrents/0/stats/v1", [&progress](const HttpRequest&, HttpResponse& res) {
        res.set_content(statsV1("paused", false, 4, progress, 0), "application/json");
    });
    engine.on(
        "GET", "/stats", [](const HttpRequest&, HttpResponse& res) { res.set_content("{}", "application/json"); });
    auto manager = makeManager(engine);

    // Copied out of the temporary snapshot, which is gone at the end of the statement.
    const TransferItem first = run(manager->fetchSnapshot(config)).transfers.at(0);
    EXPECT_EQ(run(manager->fetchSnapshot(config)).transfers.at(0), first);
    progress = 2;
    EXPECT_EQ(run(manager->fetchSnapshot(config)).transfers.at(0).downloadedBytes, 2);
    // The figures reply stays byte for byte the same here, so an item chosen by that reply alone
    // would still carry the old name.
    nameVersion = 1;
    EXPECT_EQ(run(manager->fetchSnapshot(config)).transfers.at(0).rawName, "Beta");
    // The listed folder is empty, so the item's folder comes from the configuration. Its change
    // relaunches the engine and must also reach the item, though neither the detail nor the
    // figures differ.
    EngineConfiguration moved = config;
    moved.defaultDownloadFolder = temp.filePath("elsewhere");
    EXPECT_EQ(run(manager->fetchSnapshot(moved)).transfers.at(0).outputFolder, moved.defaultDownloadFolder);
    EXPECT_EQ(run(manager->fetchSnapshot(moved)).transfers.at(0).downloadedBytes, 2);
}

TEST_F(ScriptedManagerTest, DetailAnsweredFromBeforeASelectionChangeIsNotKept)
{
    // The snapshot's detail read reaches the engine before the change and its reply arrives after the
    // change's: the selection it carries is already old, and no later snapshot may be served from it.
    ScriptedEngine engine(temp.filePath("engine"));
    // These two flags force the order: the detail read arrives, the change arrives and is
    // answered, and then the old detail is answered. Each handler waits for the other's flag, so
    // the server must serve both requests at the same time.
    std::atomic<bool> detailAsked{false};
    std::atomic<bool> changed{false};
    engine.on("GET", "/torrents", [](const HttpRequest&, HttpResponse& res) {
        res.set_content(
            R"({"torrents":[{"id":0,"info_hash":"aa","name":"Show","output_folder":"/s"}]})", "application/json");
    });
    engine.on("GET", "/torrents/0", [&](const HttpRequest&, HttpResponse& res) {
        // Read before detailAsked is set. Once that flag is up the other handler may set changed
        // at any moment, and a later read could report the new selection and lose the case under
        // test.
        const bool included = changed;
        detailAsked = true;
        if (!included) {
            EXPECT_TRUE(waitOnServerThread([&] { return changed.load(); }));
            // Time for the change's reply to reach the manager first; were it later, nothing old is kept.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        res.set_content(std::string(R"({"info_hash":"aa","name":"Show","output_folder":"/s","files":[)")
                + R"({"name":"a.mkv","length":1},{"name":"b.mkv","length":1,"included":)"
                + (included ? "true" : "false") + "}]}",
            "application/json");
    });
    engine.on("POST", "/torrents/0/update_only_files", [&](const HttpRequest&, HttpResponse& res) {
        EXPECT_TRUE(waitOnServerThread([&] { return detailAsked.load(); }));
        changed = true;
        res.set_content("{}", "application/json");
    });
    engine.on("GET", "/torrents/0/stats/v1", [](const HttpRequest&, HttpResponse& res) {
        res.set_content(statsV1("live", true, 2, 2, 0), "application/json");
    });
    auto manager = makeManager(engine);
    // Launches first, so that neither of the two overlapping requests below has to wait for a
    // start.
    run(manager->ensureRunning(config));

    // The task is started and left suspended while the change runs to its end, then collected.
    // Awaiting it at once would deadlock the handlers until their 20 seconds are over, as the
    // change would not have been sent.
    QCoro::Task<RqbitDaemonManager::Snapshot> reading = manager->fetchSnapshot(config);
    run(manager->updateIncludedFiles(0, {0, 1}, config));
    run(std::move(reading));
    const auto snapshot = run(manager->fetchSnapshot(config));
    ASSERT_EQ(snapshot.transfers.size(), 1);
    ASSERT_EQ(snapshot.transfers.at(0).files.size(), 2);
    // The second snapshot has to ask the engine again and is told that b.mkv is included. Had the
    // late reply been cached, this would be false.
    EXPECT_TRUE(snapshot.transfers.at(0).files.at(1).isIncluded);
}

// One sample is added per snapshot until the history is quiet; the pings, which also read the
// stats path, add none. The sizes run 1, 2, 3, 4, then 4 again, and 5 once a speed of 5 is
// reported.
TEST_F(ScriptedManagerTest, SpeedHistoryRules)
{
    ScriptedEngine engine(temp.filePath("engine"));
    std::atomic<int> speed{0};
    engine.on("GET", "/stats", [&speed](const HttpRequest&, HttpResponse& res) {
        res.set_content(R"({"download_speed":{"human_readable":")" + std::to_string(speed.load()) + R"( B/s"}})",
            "application/json");
    });
    auto manager = makeManager(engine);
    for (int i = 0; i < 3; ++i)
        run(manager->fetchSnapshot(config));
    // Three zero samples: a fourth is still appended; after that quiet polls add nothing.
    EXPECT_EQ(run(manager->fetchSnapshot(config)).stats.speedHistory.size(), 4);
    EXPECT_EQ(run(manager->fetchSnapshot(config)).stats.speedHistory.size(), 4);
    speed = 5;
    EXPECT_EQ(run(manager->fetchSnapshot(config)).stats.speedHistory.size(), 5);

    // Samples 1 to 48 fill the history. One snapshot at speed 5 pushes out sample 1, so the size
    // stays 48, the front is 2 and the back is 5.
    QList<SpeedSample> full;
    for (int i = 0; i < 48; ++i)
        full.append({i + 1, 0});
    // A manager that carries over a full history drops the oldest sample for each new one.
    manager = makeManager(engine, {}, [full](RqbitDaemonManager::Options& options) { options.speedHistory = full; });
    const auto history = run(manager->fetchSnapshot(config)).stats.speedHistory;
    ASSERT_EQ(history.size(), 48);
    EXPECT_EQ(history.front(), (SpeedSample{2, 0}));
    EXPECT_EQ(history.back(), (SpeedSample{5, 0}));
    EXPECT_EQ(manager->speedHistory(), history);
}

TEST_F(ScriptedManagerTest, SnapshotAbsorbsPerTransferFailuresButNotSessionOnes)
{
    ScriptedEngine engine(temp.filePath("engine"));
    engine.on("GET", "/torrents", [](const HttpRequest&, HttpResponse& res) {
        res.set_content(
            R"({"torrents":[{"id":4,"info_hash":"CC","name":"Broken","output_folder":"/b"}]})", "application/json");
    });
    // The error reply carries a file list on purpose. The item must end up without files, which
    // shows that the body of a failed detail read is not used.
    engine.on("GET", "/torrents/4", [](const HttpRequest&, HttpResponse& res) {
        res.status = 500;
        res.set_content(R"({"files":[{"name":"z","length":1}]})", "application/json");
    });
    // Also an error status, but here the body counts: paused and finished together give the
    // completed phase.
    engine.on("GET", "/torrents/4/stats/v1", [](const HttpRequest&, HttpResponse& res) {
        res.status = 404;
        res.set_content(statsV1("paused", true, 1, 1, 0), "application/json");
    });
    auto manager = makeManager(engine);
    auto snapshot = run(manager->fetchSnapshot(config));
    ASSERT_EQ(snapshot.transfers.size(), 1);
    // Refers into the snapshot, so it may be read only until the snapshot is assigned again
    // further down.
    const TransferItem& item = snapshot.transfers.front();
    // The detail failed (built from the list, not cached); the stats reply counts whatever its status.
    EXPECT_EQ(item.rawName, "Broken");
    EXPECT_EQ(item.infoHash, "cc");
    EXPECT_TRUE(item.files.isEmpty());
    EXPECT_EQ(item.outputFolder, "/b");
    EXPECT_EQ(item.phase, TransferPhase::completed);
    EXPECT_TRUE(manager->detailCache().isEmpty());

    // A stats read that fails in transport gives an initializing item.
    engine.on("GET", "/torrents/4/stats/v1", dropConnection);
    snapshot = run(manager->fetchSnapshot(config));
    EXPECT_EQ(snapshot.transfers.front().phase, TransferPhase::initializing);

    // The list read failing in transport fails the whole snapshot, and leaves the history alone.
    const auto historyBefore = manager->speedHistory();
    // Without the list there is nothing to build transfers from, so the error reaches the caller.
    // The history is compared because a failed poll must not add a sample.
    engine.on("GET", "/torrents", dropConnection);
    runExpectingError<TransportError>(manager->fetchSnapshot(config));
    EXPECT_EQ(manager->speedHistory(), historyBefore);
}

// Four transfers stand around the limit of 2.0: 200 of 100 bytes uploaded reaches it, 199 of 100
// is 1.99 and does not, 900 uploaded without being finished does not count, and a total of zero
// gives no ratio at all.
TEST_F(ScriptedManagerTest, ShareRatioPause)
{
    ScriptedEngine engine(temp.filePath("engine"));
    engine.on("GET", "/torrents", [](const HttpRequest&, HttpResponse& res) {
        res.set_content(
            R"({"torrents":[{"id":1,"name":"a"},{"id":2,"name":"b"},{"id":3,"name":"c"},{"id":4,"name":"d"}]})",
            "application/json");
    });
    engine.on("GET", "/torrents/\\d+", [](const HttpRequest&, HttpResponse& res) {
        res.set_content(R"({"name":"x","files":[]})", "application/json");
    });
    engine.on("GET", "/torrents/\\d+/stats/v1", [](const HttpRequest& req, HttpResponse& res) {
        if (req.path == "/torrents/1/stats/v1")
            res.set_content(statsV1("live", true, 100, 100, 200), "application/json"); // ratio 2: pause
        else if (req.path == "/torrents/2/stats/v1")
            res.set_content(statsV1("live", true, 100, 100, 199), "application/json"); // just short
        else if (req.path == "/torrents/3/stats/v1")
            res.set_content(statsV1("live", false, 100, 50, 900), "application/json"); // not seeding
        else
            res.set_content(statsV1("live", true, 0, 0, 900), "application/json"); // no bytes
    });
    engine.on("POST", "/torrents/1/pause", [](const HttpRequest&, HttpResponse& res) {
        res.status = 500;
        res.set_content("refused", "text/plain");
    });
    auto manager = makeManager(engine);
    config.autoPauseAtRatio = true;
    config.targetSeedRatio = 2.0;
    const auto snapshot = run(manager->fetchSnapshot(config));
    // The pause was sent and its failure ignored; the item keeps its phase in this snapshot.
    EXPECT_EQ(engine.countRequests("POST /torrents/1/pause"), 1u);
    EXPECT_EQ(engine.countRequests("POST /torrents/2/pause") + engine.countRequests("POST /torrents/3/pause")
            + engine.countRequests("POST /torrents/4/pause"),
        0u);
    EXPECT_EQ(snapshot.transfers.at(0).phase, TransferPhase::seeding);

    // Cleared once for the two snapshots that follow, so the final count of zero covers both: a
    // target of 0 turns the pause off even with the switch on, and the switch turns it off even
    // with a target of 2.0.
    engine.clearRequests();
    config.targetSeedRatio = 0;
    run(manager->fetchSnapshot(config));
    config.targetSeedRatio = 2.0;
    config.autoPauseAtRatio = false;
    run(manager->fetchSnapshot(config));
    EXPECT_EQ(engine.countRequests("POST /torrents/1/pause"), 0u);
}

// What is sent to the engine, and how its answers are read. Refusals go through one text rule:
// trim, cut to 240 characters, and use the general message when nothing readable is left.
TEST_F(ScriptedManagerTest, AddRequestAndEngineRefusals)
{
    ScriptedEngine engine(temp.filePath("engine"));
    std::atomic<int> mode{0};
    engine.on("POST", "/torrents", [&mode](const HttpRequest&, HttpResponse& res) {
        switch (mode.load()) {
        case 0:
            res.set_content(R"({"id":7})", "application/json");
            break;
        case 1:
            res.status = 400;
            // Only white space, which trims to nothing, so the general message is expected.
            res.set_content("  \n ", "text/plain");
            break;
        case 2:
            res.status = 400;
            // 300 letters between blanks: the trim comes before the cut, or the blanks would take
            // up part of the 240 letters expected.
            res.set_content("\n  " + std::string(300, 'e') + "  ", "text/plain");
            break;
        case 3:
            res.status = 400;
            // These bytes are not valid UTF-8, so they are not shown, not even in part. The length
            // is passed explicitly.
            res.set_content(std::string("\xff\xfe bad", 6), "text/plain");
            break;
        default:
            // A success status without an id. The add has to fail, and it must leave the cache as
            // it was, since there is no transfer to file a detail under.
            res.set_content(R"({"no_id":true})", "application/json");
        }
    });
    auto manager = makeManager(engine);
    const QString magnet = "  MAGNET:?xt=urn:btih:c9e15763f722f23e98a29decdfae341b98d53056&dn=A+B  \n";

    // The plus and percent signs and the space have to be escaped in the query. An unescaped plus
    // would be decoded as a space and the engine would get another folder.
    const QString folder = temp.filePath("custom/A+B %");
    EXPECT_EQ(run(manager->addMagnetOrRemoteTorrent(magnet, config, "  " + folder + " ")), 7);
    const HttpRequest posted = engine.fullRequests().back();
    EXPECT_EQ(posted.body, magnet.trimmed().toStdString());
    EXPECT_EQ(posted.get_header_value("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(posted.get_param_value("overwrite"), "true");
    EXPECT_EQ(posted.get_param_value("output_folder"), folder.toStdString());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The reply held only an id, so the cached detail is made up from what is known: no hash, a
    // name built from the id, the chosen folder and no files.
    EXPECT_EQ(
        manager->detailCache().value(7), (RqbitDaemonManager::CachedTorrentDetail{"", "Transfer #7", folder, {}}));

    // A custom folder of blanks gives the configured one.
    run(manager->addMagnetOrRemoteTorrent(magnet, config, QStringLiteral("   ")));
    EXPECT_EQ(
        engine.fullRequests().back().get_param_value("output_folder"), config.defaultDownloadFolder.toStdString());

    mode = 1;
    EXPECT_EQ(runExpectingError<TorrentDaemonError>(manager->addMagnetOrRemoteTorrent(magnet, config)),
        TorrentDaemonError::engineRequestFailed("BitTorrent engine could not add transfer."));
    mode = 2;
    EXPECT_EQ(runExpectingError<TorrentDaemonError>(manager->addMagnetOrRemoteTorrent(magnet, config)),
        TorrentDaemonError::engineRequestFailed(QString(240, 'e')));
    mode = 3;
    EXPECT_EQ(runExpectingError<TorrentDaemonError>(manager->addMagnetOrRemoteTorrent(magnet, config)),
        TorrentDaemonError::engineRequestFailed("BitTorrent engine could not add transfer."));
    mode = 4;
    const auto cachedBefore = manager->detailCache();
    EXPECT_EQ(runExpectingError<TorrentDaemonError>(manager->addMagnetOrRemoteTorrent(magnet, config)),
        TorrentDaemonError::engineRequestFailed("Unexpected JSON response from BitTorrent engine."));
    EXPECT_EQ(manager->detailCache(), cachedBefore);
}

// Input is checked before the engine is launched, so a typing error costs no start. The launch
// list is looked at once at the end and covers each refusal above it.
TEST_F(ScriptedManagerTest, RefusedInputNeverStartsTheEngine)
{
    ScriptedEngine engine(temp.filePath("engine"));
    auto manager = makeManager(engine);
    const QString badTorrent = temp.filePath("bad.torrent");
    QFile file(badTorrent);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not bencode");
    file.close();

    struct Case {
        QString text;
        QString description;
    };
    // The two ftp entries show that the scheme is compared and reported in lower case. The magnet
    // has a hash of 4 characters where 40 hex digits or Base32 are needed.
    const QList<Case> cases{
        {" \n ", "Paste a magnet: link or .torrent URL."},
        {"magnet:?xt=urn:btih:1234", "Invalid magnet link: missing valid 40-hex or Base32 urn:btih hash."},
        {"hello", "Invalid URL format. Expected magnet:, https://, http://, or local .torrent file."},
        {"two words", "Invalid URL format. Expected magnet:, https://, http://, or local .torrent file."},
        {"ftp://example.invalid/a.torrent", "Unsupported URL scheme 'ftp'."},
        {"FTP://example.invalid/a.torrent", "Unsupported URL scheme 'ftp'."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            runExpectingError<TorrentDaemonError>(manager->addMagnetOrRemoteTorrent(c.text, config)).description(),
            c.description)
            << c.text.toStdString();
    EXPECT_EQ(runExpectingError<BencodeError>(
                  manager->addMagnetOrRemoteTorrent(QUrl::fromLocalFile(badTorrent).toString(), config))
                  .kind(),
        BencodeError::Kind::InvalidSyntax);
    runExpectingError<BencodeError>(manager->addLocalTorrentFile(badTorrent, config));
    runExpectingError<FileSystemError>(manager->addLocalTorrentFile(temp.filePath("missing.torrent"), config));
    // A huge file is refused with the reader's cap, without being loaded whole.
    QFile huge(temp.filePath("huge.torrent"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // The size is set without writing data, so on most Linux file systems the file takes hardly
    // any disk space. The product is 4294967296, one more than 32 bits hold, hence the qint64 on
    // the first factor.
    ASSERT_TRUE(huge.resize(qint64(4) * 1024 * 1024 * 1024));
    huge.close();
    EXPECT_EQ(runExpectingError<BencodeError>(manager->addLocalTorrentFile(huge.fileName(), config)),
        BencodeError::payloadTooLarge());
    EXPECT_TRUE(engine.launches().empty());
}

TEST_F(ScriptedManagerTest, RemoteTorrentLinks)
{
    ScriptedEngine engine(temp.filePath("engine"));
    engine.on("POST", "/torrents", [](const HttpRequest&, HttpResponse& res) {
        res.set_content(
            R"({"id":1,"details":{"name":"sample.bin","info_hash":"x","files":[{"components":["sample.bin"],"length":5}]}})",
            "application/json");
    });
    // Written by the site's thread and read by the test, so both sides take the lock.
    std::string userAgent;
    std::mutex lock;
    MiniHttpServer site([&](const HttpRequest& req, HttpResponse& res) {
        const std::string& path = req.path;
        if (path == "/ok.torrent") {
            std::lock_guard guard(lock);
            userAgent = req.get_header_value("User-Agent");
            res.set_content(sampleTorrent().toStdString(), "application/x-bittorrent");
        } else if (path == "/redirect") {
            res.set_redirect("/ok.torrent");
        } else if (path == "/video") {
            // The body is a valid torrent, so only the content type can cause the refusal. Its
            // capitals show that the type is matched in any case.
            res.set_content(sampleTorrent().toStdString(), "Video/MP4");
        } else if (path == "/page") {
            // The body begins like bencode, so the HTML type decides here, even with a charset
            // after it.
            res.set_content("d4:spam", "text/html; charset=utf-8");
        } else if (path == "/angle") {
            // No content type at all: the page is recognised by its leading angle bracket.
            res.set_content("<xml/>", "");
        } else if (path == "/junk") {
            res.set_content("junk", "application/x-bittorrent");
        } else if (path == "/missing") {
            res.status = 404;
            // The body would also pass for a web page, but the expected text names the status, so
            // the status is looked at first.
            res.set_content("<html>", "text/html");
        } else if (path == "/huge") {
            // Far past the reader's cap; the client must stop reading early.
            res.streamLength = std::size_t{256} * 1024 * 1024;
            res.set_header("Content-Type", "application/x-bittorrent");
        }
    });
    const int sitePort = site.bind(0);
    ASSERT_NE(sitePort, 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(sitePort);

    auto manager = makeManager(engine);
    struct Case {
        QString path;
        QString description;
    };
    const QList<Case> refusals{
        {"/video", "This URL is a direct media stream rather than a .torrent file. Open it directly in Glowreel."},
        {"/page",
            "The remote link returned an HTML web page instead of a .torrent file. Copy the magnet: or .torrent link "
            "directly."},
        {"/angle",
            "The remote link returned an HTML web page instead of a .torrent file. Copy the magnet: or .torrent link "
            "directly."},
        {"/missing", "Remote server returned HTTP 404 while downloading .torrent."},
    };
    for (const Case& c : refusals)
        EXPECT_EQ(runExpectingError<TorrentDaemonError>(manager->addMagnetOrRemoteTorrent(base + c.path, config))
                      .description(),
            c.description)
            << c.path.toStdString();
    runExpectingError<BencodeError>(manager->addMagnetOrRemoteTorrent(base + "/junk", config));
    EXPECT_EQ(runExpectingError<BencodeError>(manager->addMagnetOrRemoteTorrent(base + "/huge", config)),
        BencodeError::payloadTooLarge());
    EXPECT_TRUE(engine.launches().empty());

    // The scheme is matched in any case; redirects are followed.
    EXPECT_EQ(
        run(manager->addMagnetOrRemoteTorrent(QStringLiteral("HTTP://127.0.0.1:%1/redirect").arg(sitePort), config)),
        1);
    const HttpRequest posted = engine.fullRequests().back();
    EXPECT_EQ(posted.body, sampleTorrent().toStdString());
    // Torrent bytes go out as a binary body, whereas a magnet link is posted as plain text.
    EXPECT_EQ(posted.get_header_value("Content-Type"), "application/octet-stream");
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(userAgent, "Fernwake/1.0 (Linux)");
    }
    // This reply includes details with one file, so the cache is filled from the add itself and
    // needs no separate read.
    EXPECT_EQ(manager->detailCache().value(1).files.size(), 1);
}

// Transfer 1 accepts its actions, 2 refuses with readable text and 3 with bytes that are not valid
// UTF-8. The same calls are made with the engine stopped and running, with and without a
// configuration.
TEST_F(ScriptedManagerTest, ActionsAndTheirFailures)
{
    ScriptedEngine engine(temp.filePath("engine"));
    engine.on("POST", "/torrents/1/pause",
        [](const HttpRequest&, HttpResponse& res) { res.set_content("{}", "application/json"); });
    engine.on("POST", "/torrents/1/(start|forget|delete|update_only_files)",
        [](const HttpRequest&, HttpResponse& res) { res.set_content("{}", "application/json"); });
    engine.on("POST", "/torrents/2/.*", [](const HttpRequest&, HttpResponse& res) {
        res.status = 500;
        res.set_content("  " + std::string(250, 'x'), "application/json");
    });
    engine.on("POST", "/torrents/3/.*", [](const HttpRequest&, HttpResponse& res) {
        res.status = 503;
        res.set_content(std::string("\xc3\x28", 2), "application/octet-stream");
    });
    // Cached details of transfers 1 and 2, to see which actions drop them.
    const RqbitDaemonManager::CachedTorrentDetail cached{"h", "n", "/o", {{0, "f", 1, true, false}}};
    auto manager = makeManager(engine, {}, withDetails({{1, cached}, {2, cached}}));

    // Without a configuration a stopped engine is not started.
    EXPECT_EQ(runExpectingError<TorrentDaemonError>(manager->pauseTransfer(1)),
        TorrentDaemonError::engineRequestFailed("BitTorrent engine is currently offline."));
    // On a stopped engine without a configuration this returns quietly, where pausing reports that
    // the engine is offline.
    run(manager->updateIncludedFiles(1, {0, 2}));
    EXPECT_TRUE(engine.launches().empty());

    // With one it is.
    run(manager->pauseTransfer(1, config));
    EXPECT_EQ(engine.launches().size(), 1u);
    const HttpRequest pause = engine.fullRequests().back();
    EXPECT_EQ(pause.method + " " + pause.path, "POST /torrents/1/pause");
    EXPECT_EQ(pause.body, "");
    EXPECT_FALSE(pause.has_header("Content-Type"));
    EXPECT_EQ(pause.get_header_value("Content-Length"), "0");

    // A running engine is not compared with the configuration given.
    EngineConfiguration other = config;
    // An action given a configuration uses it only to start a stopped engine. A differing port
    // does not relaunch here, unlike in ensureRunning.
    other.listenPort = 5000;
    run(manager->resumeTransfer(1, other));
    EXPECT_EQ(engine.launches().size(), 1u);

    const auto refused = runExpectingError<TorrentDaemonError>(manager->removeTransfer(2, true));
    // Action errors keep their leading blanks and are cut at 200 characters: two blanks and 198
    // letters. This differs from the add, which trims and cuts at 240.
    EXPECT_EQ(refused, TorrentDaemonError::engineRequestFailed("  " + QString(198, 'x')));
    EXPECT_TRUE(manager->detailCache().contains(2));
    EXPECT_EQ(runExpectingError<TorrentDaemonError>(manager->resumeTransfer(3)),
        TorrentDaemonError::engineRequestFailed("HTTP 503"));

    // The flag picks the path: false posts forget and true posts delete. The cached detail goes
    // once the engine has agreed; the refused removal above kept it.
    run(manager->removeTransfer(1, false));
    EXPECT_EQ(engine.requests().back(), "POST /torrents/1/forget");
    EXPECT_FALSE(manager->detailCache().contains(1));
    run(manager->removeTransfer(1, true));
    EXPECT_EQ(engine.requests().back(), "POST /torrents/1/delete");

    // File selection: exact body; the cache entry goes whatever the reply.
    run(manager->updateIncludedFiles(2, {3, 0, 2}));
    EXPECT_FALSE(manager->detailCache().contains(2));
    HttpRequest selection = engine.fullRequests().back();
    EXPECT_EQ(selection.path, "/torrents/2/update_only_files");
    EXPECT_EQ(selection.body, R"({"only_files":[3,0,2]})");
    EXPECT_EQ(selection.get_header_value("Content-Type"), "application/json");
    run(manager->updateIncludedFiles(1, {}));
    EXPECT_EQ(engine.fullRequests().back().body, R"({"only_files":[]})");
}

// The reply is held for up to 20 seconds against an action limit of 300 ms, so the client has to
// give up by itself. The engine is started beforehand, since a pause without a configuration would
// otherwise fail as offline.
TEST_F(ScriptedManagerTest, ActionReplyThatNeverComesTimesOut)
{
    ScriptedEngine engine(temp.filePath("engine"));
    const auto& stopping = engine.stopping();
    engine.on("POST", "/torrents/1/pause", [&stopping](const HttpRequest&, HttpResponse& res) {
        for (int i = 0; i < 2000 && !stopping; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content("{}", "application/json");
    });
    auto manager =
        makeManager(engine, {}, [](RqbitDaemonManager::Options& options) { options.timeouts.actionMs = 300; });
    run(manager->ensureRunning(config));
    EXPECT_EQ(
        runExpectingError<TransportError>(manager->pauseTransfer(1)).description(), EngineHttpClient::kTimedOutText);
}

// Run only as the child of EngineDiesWithTheApplication: launches an engine, reports its pid, waits.
TEST_F(ScriptedManagerTest, DISABLED_ChildLaunchesAndWaits)
{
    const QString pidFile = qEnvironmentVariable("FERNWAKE_TEST_PID_FILE");
    ASSERT_FALSE(pidFile.isEmpty());
    ScriptedEngine engine(temp.filePath("engine"));
    auto manager = makeManager(engine);
    run(manager->ensureRunning(config));
    // Written under another name and then renamed. The parent waits for the final name to exist,
    // and a rename within one directory is atomic, so it cannot read a half-written pid.
    QFile out(pidFile + ".tmp");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::number(*manager->currentPID()));
    out.close();
    QFile::rename(pidFile + ".tmp", pidFile);
    // Stays alive well past the usual time the parent needs to find the file and kill it.
    // Returning would run the manager's destructor, which stops the engine and would hide what the
    // parent wants to see.
    std::this_thread::sleep_for(std::chrono::seconds(30));
}

// Needs a process that can be killed, so the test program runs itself again with a filter for the
// one disabled test above. Renaming that test means changing the filter too. The engine is then
// the child's, and its pid comes back through a file.
TEST_F(ScriptedManagerTest, EngineDiesWithTheApplication)
{
    const QString pidFile = temp.filePath("engine.pid");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("FERNWAKE_TEST_PID_FILE", pidFile);
    child.setProcessEnvironment(environment);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(
        {"--gtest_filter=ScriptedManagerTest.DISABLED_ChildLaunchesAndWaits", "--gtest_also_run_disabled_tests"});
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start();
    ASSERT_TRUE(child.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(pidFile) && timer.elapsed() < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QFile in(pidFile);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const qint64 enginePID = in.readAll().toLongLong();
    // Conversion gives 0 when the file holds no number. Zero must not go on to the checks below,
    // as it names no single process.
    ASSERT_GT(enginePID, 0);
    EXPECT_TRUE(pidAlive(enginePID));

    // The application is killed outright: no destructor, no shutdown call.
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    // Collects the killed child, so that what follows concerns the engine alone.
    child.waitForFinished(5000);
    // A fresh 20 seconds, not what was left over from waiting for the pid file.
    timer.restart();
    while (pidAlive(enginePID) && timer.elapsed() < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(pidAlive(enginePID));
}
