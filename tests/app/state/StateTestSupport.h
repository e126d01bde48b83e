#pragma once

// A controller under test: a virtual clock, a defaults store in a temporary folder, the recording
// platform calls, a fixed interface list and power state, and the real bundled engine (or none) bound to
// the loopback interface with DHT and trackers off, so nothing leaves this machine.

#include "state/AppState.h"
#include "state/RecordingPlatformCalls.h"

#include "engine/EngineTestSupport.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <ostream>

// Texts in failure messages.
inline std::ostream& operator<<(std::ostream& os, const QString& text)
{
    return os << text.toStdString();
}

namespace fernwake::testing {

inline QString enginePath()
{
    return qEnvironmentVariable("FERNWAKE_TEST_RQBIT", QStringLiteral(FERNWAKE_RQBIT_PATH));
}

inline bool engineBuilt()
{
    return QFileInfo(enginePath()).isExecutable();
}

inline bool processGone(qint64 pid)
{
    if (::kill(static_cast<pid_t>(pid), 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.at(line.lastIndexOf(')') + 2) == 'Z';
}

struct RecordedToast {
    QString message;
    bool isError = false;
};

class StateHarness {
public:
    enum class Engine { real, missing };

    StateHarness()
    {
        EXPECT_TRUE(temp.isValid());
        clock = std::make_shared<VirtualAppClock>();
        store = std::make_shared<UserDefaultsStore>(temp.filePath(QStringLiteral("config/defaults.json")));
        platform = std::make_shared<RecordingPlatformCalls>();
        interfaces = {{QStringLiteral("lo"), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), false}};
    }

    ~StateHarness() { stop(); }

    // Settings that keep the engine on this machine, in the harness's folders.
    EngineConfiguration baseConfig() const
    {
        EngineConfiguration config = localConfiguration(temp.filePath(QStringLiteral("downloads")));
        config.bindNetworkInterface = QStringLiteral("lo");
        config.listenPort = 20000 + ((::getpid() * 7 + portSalt) % 20000);
        return config;
    }

    void storeConfig(const EngineConfiguration& config)
    {
        store->setData(QString::fromLatin1(AppStateKeys::engineConfig),
            QJsonDocument(config.toJson()).toJson(QJsonDocument::Compact));
    }

    AppStateServices services(Engine engine)
    {
        AppStateServices s;
        RqbitDaemonOptions options;
        options.persistenceDirectory = temp.filePath(QStringLiteral("session"));
        options.interfaceProvider = [this] { return interfaceSource(); };
        if (engine == Engine::real)
            options.binaryLocator = [] { return std::optional<QString>(enginePath()); };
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
        s.defaultAnimeFeedTemplate = QStringLiteral("https://feed.animetosho.org/rss2?q={query}");
        if (customize)
            customize(s);
        return s;
    }

    AppState& start(Engine engine = Engine::real)
    {
        state = std::make_unique<AppState>(services(engine));
        QObject::connect(state.get(), &AppState::toastBannerChanged, [this] {
            if (state && state->toastBanner())
                toasts.append({state->toastBanner()->message, state->toastBanner()->isError});
        });
        return *state;
    }

    void stop()
    {
        if (state) {
            state->shutdownForTermination();
            // Let the cancelled loops end before the controller goes.
            clock->advance(std::chrono::milliseconds(0));
            state.reset();
        }
    }

    bool sawToast(const QString& message) const
    {
        for (const RecordedToast& t : toasts) {
            if (t.message == message)
                return true;
        }
        return false;
    }
    QStringList toastTexts() const
    {
        QStringList out;
        for (const RecordedToast& t : toasts)
            out << t.message;
        return out;
    }

    bool pathMonitorRunning() const { return pathMonitor && pathMonitor->isRunning(); }

    // Runs one poll round's snapshot to its end.
    void snapshot() { run(state->refreshEngineSnapshot()); }

    QTemporaryDir temp;
    std::shared_ptr<VirtualAppClock> clock;
    std::shared_ptr<UserDefaultsStore> store;
    std::shared_ptr<RecordingPlatformCalls> platform;
    QList<NetworkInterfaceOption> interfaces;
    // What the engine manager and the controller see; the fixed list unless replaced.
    std::function<QList<NetworkInterfaceOption>()> interfaceSource = [this] { return interfaces; };
    PowerState power;
    QList<QUrl> manifestEndpoints{QUrl(QStringLiteral("https://127.0.0.1:1/api/health"))};
    std::function<void(AppStateServices&)> customize;
    int portSalt = 0;

    RqbitDaemonManager* daemon = nullptr;
    NetworkPathMonitor* pathMonitor = nullptr;
    MemoryPressureMonitor* pressureSource = nullptr;
    PowerStateObserver* powerSource = nullptr;
    std::unique_ptr<AppState> state;
    QList<RecordedToast> toasts;
};

} // namespace fernwake::testing
