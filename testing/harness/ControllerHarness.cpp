/*
 * Assembles an AppState from test services kept in a temporary folder, starts it and takes it down
 * again. start() stores base settings where wanted, builds the services and records each toast;
 * stop() shuts the controller down, lets pending work run, destroys it and lets the rest run. The
 * raw daemon and monitor pointers taken in services() refer to objects whose ownership leaves with
 * the returned services.
 */
#include "harness/ControllerHarness.h"

#include "fakes/EngineTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <signal.h>

namespace fernwake::testing {

QString bundledEnginePath()
{
    // The built path is used only when the variable is unset; one set to nothing still wins.
    return qEnvironmentVariable("FERNWAKE_TEST_RQBIT", QStringLiteral(FERNWAKE_RQBIT_PATH));
}

bool bundledEngineBuilt()
{
    return QFileInfo(bundledEnginePath()).isExecutable();
}

bool processGone(qint64 pid)
{
    // Signal 0 delivers nothing and only probes the pid. A zombie still answers it, hence the look
    // at its state below.
    if (::kill(static_cast<pid_t>(pid), 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // The process may end between the two checks, and its stat file goes with it.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The command name stands in parentheses and may itself hold spaces or ')', so the count
    // starts from the last one: in "42 (a) b) Z 1" the state letter is two characters past it.
    return line.at(line.lastIndexOf(')') + 2) == 'Z';
}

QList<NetworkInterfaceOption> loopbackInterfaces()
{
    return {{QStringLiteral("lo"), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), false}};
}

std::optional<TransferItem> findByName(const AppState& state, const QString& rawName)
{
    for (const TransferItem& t : state.transfers()) {
        if (t.rawName == rawName)
            return t;
    }
    return std::nullopt;
}

// temp is declared ahead of store in the class, so the folder exists when the store's path is
// formed.
ControllerHarness::ControllerHarness(HarnessSetup setup)
    : clock(std::make_shared<VirtualAppClock>())
    , store(std::make_shared<UserDefaultsStore>(temp.filePath(QStringLiteral("config/defaults.json"))))
    , platform(std::make_shared<RecordingPlatformCalls>())
    , animeFeedTemplate(std::move(setup.animeFeedTemplate))
    , storesBaseConfig(setup.storesBaseConfig)
{
    EXPECT_TRUE(temp.isValid());
}

ControllerHarness::~ControllerHarness()
{
    // Does nothing if a derived harness has stopped already, as it must when the controller uses
    // that harness's own members.
    stop();
}

EngineConfiguration ControllerHarness::baseConfig() const
{
    EngineConfiguration config = localConfiguration(temp.filePath(QStringLiteral("downloads")));
    config.bindNetworkInterface = QStringLiteral("lo");
    // Asked for anew on each call, so two base configurations need not share a port.
    config.listenPort = freeLoopbackPort();
    return config;
}

void ControllerHarness::storeConfig(const EngineConfiguration& config)
{
    store->setData(
        QString::fromLatin1(AppStateKeys::engineConfig), QJsonDocument(config.toJson()).toJson(QJsonDocument::Compact));
}

AppStateServices ControllerHarness::services(Engine engine)
{
    AppStateServices s;
    RqbitDaemonOptions options;
    options.persistenceDirectory = temp.filePath(QStringLiteral("session"));
    // Reads interfaceSource at each call, so a test can replace it while the controller runs. The
    // engine path below is copied instead and stays fixed.
    options.interfaceProvider = [this] { return interfaceSource(); };
    const QString path = engineBinary.value_or(bundledEnginePath());
    if (engine == Engine::real)
        options.binaryLocator = [path] { return std::optional<QString>(path); };
    else
        options.binaryLocator = [] { return std::optional<QString>(); };
    options.bootstrapTrackers = QStringList();
    s.daemon = std::make_unique<RqbitDaemonManager>(std::move(options));
    daemon = s.daemon.get();
    s.clock = clock;
    s.defaults = store;
    s.platform = platform;
    s.interfaceProvider = [this] { return interfaceSource(); };
    s.powerStateReader = [this] { return power; };
    s.residentMemoryMB = [] { return 42.4; };
    s.processMemoryMB = [](std::optional<qint32> pid) { return pid ? 10.6 : 0.0; };
    MemoryPressureMonitor::Options pressure;
    pressure.pressureFile = temp.filePath(QStringLiteral("no-pressure-file"));
    s.memoryPressure = std::make_unique<MemoryPressureMonitor>(pressure);
    PowerStateObserver::Options powerOptions;
    powerOptions.busAddress = QStringLiteral("none");
    powerOptions.reader = [this] { return power; };
    powerOptions.pollInterval = std::chrono::hours(1);
    s.powerObserver = std::make_unique<PowerStateObserver>(powerOptions);
    s.pathMonitor = std::make_unique<NetworkPathMonitor>();
    pathMonitor = s.pathMonitor.get();
    pressureSource = s.memoryPressure.get();
    powerSource = s.powerObserver.get();
    s.bundleShortVersion = QStringLiteral("1.1.2");
    s.bundleVersion = QStringLiteral("6");
    s.updateCacheParentDirectory = temp.filePath(QStringLiteral("update-cache"));
    s.manifestEndpoints = manifestEndpoints;
    s.defaultAnimeFeedTemplate = animeFeedTemplate;
    // Runs after the defaults are filled in, so a layer can replace them: ShellHarness may swap
    // the clock and manifest endpoint here, RSSScreenHarness the feed template.
    extendServices(s);
    if (customize)
        customize(s);
    return s;
}

AppState& ControllerHarness::start(Engine engine)
{
    // Settings stored earlier win. RSSScreenHarness stores its own in its constructor, so the port
    // in its config member stays the one in use.
    if (storesBaseConfig && !store->contains(QString::fromLatin1(AppStateKeys::engineConfig)))
        storeConfig(baseConfig());
    state = std::make_unique<AppState>(services(engine));
    QObject::connect(state.get(), &AppState::toastBannerChanged, [this] {
        // Clearing the banner also counts as a change, and unique_ptr::reset empties state before
        // the controller's destructor runs, so both may be null here.
        if (state && state->toastBanner())
            toasts.append({state->toastBanner()->message, state->toastBanner()->isError});
    });
    return *state;
}

void ControllerHarness::stop()
{
    if (!state)
        return;
    state->shutdownForTermination();
    settleBeforeRelease();
    state.reset();
    settleAfterRelease();
}

void ControllerHarness::snapshot()
{
    // Needs start() first, as state is null until then; an exception from the task reaches the
    // caller.
    run(state->refreshEngineSnapshot());
}

bool ControllerHarness::sawToast(const QString& message) const
{
    // Searches every toast recorded so far, not just the one on show, and wants the whole text
    // equal.
    for (const RecordedToast& toast : toasts) {
        if (toast.message == message)
            return true;
    }
    return false;
}

QStringList ControllerHarness::toastTexts() const
{
    QStringList out;
    for (const RecordedToast& toast : toasts)
        out << toast.message;
    return out;
}

void ControllerHarness::settleBeforeRelease()
{
    // clock is null in a harness that runs on the system clock.
    if (clock)
        clock->advance(std::chrono::milliseconds(0));
    QCoreApplication::processEvents();
}

void ControllerHarness::settleAfterRelease()
{
    // Adds the whole delay, so the check comes due however little time the test had let pass.
    if (clock)
        clock->advance(std::chrono::milliseconds(AppState::kLaunchUpdateCheckDelayMs));
    // An engine restart a test left pausing gives up once the manager has gone.
    QCoreApplication::processEvents();
}

} // namespace fernwake::testing
