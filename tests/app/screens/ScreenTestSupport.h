#pragma once

// A real controller for the settings and companion screens' tests and screenshots: a virtual clock (the
// loops run only when a test lets them), defaults in a temporary folder, the recording platform calls, a
// loopback-only interface list, and the real bundled engine bound to lo with DHT, UPnP and trackers off
// (or another engine program, or none), so nothing leaves this machine.

#include "engine/EngineTestSupport.h"
#include "support/RunTask.h"
#include "support/TestSupport.h"

#include "platform/MemoryPressureMonitor.h"
#include "platform/NetworkPathMonitor.h"
#include "platform/PowerStateObserver.h"
#include "state/AppClock.h"
#include "state/AppState.h"
#include "state/RecordingPlatformCalls.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

// Texts in failure messages.
inline std::ostream& operator<<(std::ostream& os, const QString& text)
{
    return os << text.toStdString();
}

namespace fernwake::testing {

inline QString bundledEnginePath()
{
    return qEnvironmentVariable("FERNWAKE_TEST_RQBIT", QStringLiteral(FERNWAKE_RQBIT_PATH));
}

inline bool bundledEngineBuilt()
{
    return QFileInfo(bundledEnginePath()).isExecutable();
}

struct ScreenToast {
    QString message;
    bool isError = false;
};

class ScreenHarness {
public:
    enum class Engine { real, missing };

    ScreenHarness()
        : clock(std::make_shared<VirtualAppClock>())
        , store(std::make_shared<UserDefaultsStore>(temp.filePath(QStringLiteral("config/defaults.json"))))
        , platform(std::make_shared<RecordingPlatformCalls>())
    {
        interfaces = {{QStringLiteral("lo"), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), false}};
    }

    ~ScreenHarness() { stop(); }

    // Settings that keep the engine on this machine, in the harness's folders.
    EngineConfiguration baseConfig() const
    {
        EngineConfiguration config = localConfiguration(temp.filePath(QStringLiteral("downloads")));
        config.bindNetworkInterface = QStringLiteral("lo");
        config.listenPort = freeLoopbackPort();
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
        options.interfaceProvider = [this] { return interfaces; };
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
        s.interfaceProvider = [this] { return interfaces; };
        s.powerStateReader = [] { return PowerState{}; };
        s.residentMemoryMB = [] { return 42.4; };
        s.processMemoryMB = [](std::optional<qint32> pid) { return pid ? 10.6 : 0.0; };
        MemoryPressureMonitor::Options pressure;
        pressure.pressureFile = temp.filePath(QStringLiteral("no-pressure-file"));
        s.memoryPressure = std::make_unique<MemoryPressureMonitor>(pressure);
        PowerStateObserver::Options power;
        power.busAddress = QStringLiteral("none");
        power.reader = [] { return PowerState{}; };
        power.pollInterval = std::chrono::hours(1);
        s.powerObserver = std::make_unique<PowerStateObserver>(power);
        s.pathMonitor = std::make_unique<NetworkPathMonitor>();
        s.bundleShortVersion = QStringLiteral("1.1.2");
        s.bundleVersion = QStringLiteral("6");
        s.updateCacheParentDirectory = temp.filePath(QStringLiteral("update-cache"));
        s.manifestEndpoints = manifestEndpoints;
        s.defaultAnimeFeedTemplate = QStringLiteral("https://127.0.0.1:1/rss2?q={query}");
        if (customize)
            customize(s);
        return s;
    }

    AppState& start(Engine engine = Engine::real)
    {
        if (!store->contains(QString::fromLatin1(AppStateKeys::engineConfig)))
            storeConfig(baseConfig());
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
            QCoreApplication::processEvents();
            state.reset();
            // The one-shot update check still sleeps until its time; past it, it finds the controller
            // gone and ends.
            clock->advance(std::chrono::milliseconds(AppState::kLaunchUpdateCheckDelayMs));
            QCoreApplication::processEvents();
        }
    }

    // Runs one poll round's snapshot to its end.
    void snapshot() { run(state->refreshEngineSnapshot()); }

    bool sawToast(const QString& message) const
    {
        for (const ScreenToast& toast : toasts) {
            if (toast.message == message)
                return true;
        }
        return false;
    }
    QStringList toastTexts() const
    {
        QStringList out;
        for (const ScreenToast& toast : toasts)
            out << toast.message;
        return out;
    }

    QTemporaryDir temp;
    std::shared_ptr<VirtualAppClock> clock;
    std::shared_ptr<UserDefaultsStore> store;
    std::shared_ptr<RecordingPlatformCalls> platform;
    QList<NetworkInterfaceOption> interfaces;
    QList<QUrl> manifestEndpoints{QUrl(QStringLiteral("https://127.0.0.1:1/api/health"))};
    // Another engine program (a scripted stand-in) instead of the bundled one.
    std::optional<QString> engineBinary;
    std::function<void(AppStateServices&)> customize;

    RqbitDaemonManager* daemon = nullptr;
    std::unique_ptr<AppState> state;
    QList<ScreenToast> toasts;
};

} // namespace fernwake::testing
