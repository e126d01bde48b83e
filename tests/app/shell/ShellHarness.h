#pragma once

// A real controller for window tests: defaults in a temporary folder, the recording platform calls,
// a loopback-only interface list, and the real bundled engine bound to lo with DHT, UPnP and trackers
// off (or no engine at all), so nothing leaves this machine.

#include "support/TestSupport.h"

#include "engine/MiniHttpServer.h"

#include "platform/MemoryPressureMonitor.h"
#include "platform/NetworkPathMonitor.h"
#include "platform/PowerStateObserver.h"
#include "rss/RSSAutomationService.h"
#include "rss/RSSEndpointSettings.h"
#include "state/AppClock.h"
#include "state/AppState.h"
#include "state/RecordingPlatformCalls.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

namespace fernwake::testing {

// Pumps events until the condition holds or the safety limit passes.
inline bool pumpUntil(const std::function<bool()>& condition, int limitMs = 60000)
{
    QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Outside an event loop, deleteLater() waits for this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}

class ShellHarness {
public:
    enum class Engine { real, missing };

    ShellHarness()
    {
        store = std::make_shared<UserDefaultsStore>(temp.filePath(QStringLiteral("config/defaults.json")));
        platform = std::make_shared<RecordingPlatformCalls>();
        interfaces = {{QStringLiteral("lo"), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), false}};
    }
    ~ShellHarness() { stop(); }

    EngineConfiguration localConfig() const
    {
        EngineConfiguration config;
        config.defaultDownloadFolder = temp.filePath(QStringLiteral("downloads"));
        config.enableDHT = false;
        config.enableUPnP = false;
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
        RqbitDaemonOptions engineOptions;
        engineOptions.persistenceDirectory = temp.filePath(QStringLiteral("session"));
        engineOptions.interfaceProvider = [this] { return interfaces; };
        const QString path = engineBinary.value_or(QStringLiteral(FERNWAKE_RQBIT_PATH));
        if (engine == Engine::real) {
            engineOptions.binaryLocator = [path] { return std::optional<QString>(path); };
        } else {
            engineOptions.binaryLocator = [] { return std::optional<QString>(); };
        }
        engineOptions.bootstrapTrackers = QStringList();
        s.daemon = std::make_unique<RqbitDaemonManager>(std::move(engineOptions));
        s.defaults = store;
        s.platform = platform;
        // The RSS section's look-ups go to a closed loopback port, never to the public services.
        RSSEndpointSettings endpoints;
        endpoints.internetArchiveHost = QStringLiteral("http://127.0.0.1:1");
        endpoints.archiveSearchFeedTemplate = QStringLiteral("http://127.0.0.1:1/archive?q={query}");
        endpoints.aniListGraphQLHost = QStringLiteral("http://127.0.0.1:1");
        endpoints.podcastDirectoryHost = QStringLiteral("http://127.0.0.1:1");
        s.rssService = std::make_unique<RSSAutomationService>(nullptr, endpoints);
        if (useVirtualClock) {
            clock = std::make_shared<VirtualAppClock>();
            s.clock = clock;
            // The launch check then finds this release current and ends visibly, before the controller goes.
            manifestServer = std::make_unique<MiniHttpServer>([](const HttpRequest&, HttpResponse& res) {
                res.set_content(R"({"version":"1.1.2","build":6})", "application/json");
            });
            const int port = manifestServer->bind(0);
            s.manifestEndpoints = {QUrl(QStringLiteral("http://127.0.0.1:%1/api/health").arg(port))};
        }
        s.interfaceProvider = [this] { return interfaces; };
        s.residentMemoryMB = [] { return 42.4; };
        s.processMemoryMB = [](std::optional<qint32> pid) { return pid ? 10.6 : 0.0; };
        MemoryPressureMonitor::Options pressure;
        pressure.pressureFile = temp.filePath(QStringLiteral("no-pressure-file"));
        s.memoryPressure = std::make_unique<MemoryPressureMonitor>(pressure);
        PowerStateObserver::Options powerOptions;
        powerOptions.busAddress = QStringLiteral("none");
        powerOptions.reader = [] { return PowerState{}; };
        powerOptions.pollInterval = std::chrono::hours(1);
        s.powerObserver = std::make_unique<PowerStateObserver>(powerOptions);
        s.powerStateReader = [] { return PowerState{}; };
        s.bundleShortVersion = QStringLiteral("1.1.2");
        s.bundleVersion = QStringLiteral("6");
        s.updateCacheParentDirectory = temp.filePath(QStringLiteral("update-cache"));
        s.manifestEndpoints = manifestEndpoints;
        s.defaultAnimeFeedTemplate = QStringLiteral("https://127.0.0.1:1/rss2?q={query}");
        return s;
    }

    AppState& start(Engine engine = Engine::real)
    {
        if (!store->contains(QString::fromLatin1(AppStateKeys::engineConfig))) {
            storeConfig(localConfig());
        }
        state = std::make_unique<AppState>(services(engine));
        return *state;
    }

    void stop()
    {
        if (state) {
            state->shutdownForTermination();
            if (clock) {
                // The launch update check is not kept by the controller: let it wake and end (its request
                // is refused at once) so no suspended task outlives the controller.
                clock->advance(std::chrono::seconds(10));
                pumpUntil([this] { return state->updateState().kind() == AppUpdateState::Kind::upToDate; }, 10000);
            }
            QCoreApplication::processEvents();
            state.reset();
        }
    }

    QTemporaryDir temp;
    // A clock that moves only when told (window tests); the system clock otherwise.
    bool useVirtualClock = false;
    std::shared_ptr<VirtualAppClock> clock;
    std::unique_ptr<MiniHttpServer> manifestServer;
    // Another engine program (a scripted stand-in) instead of the bundled one.
    std::optional<QString> engineBinary;
    // Where the update check asks; nothing answers by default.
    QList<QUrl> manifestEndpoints{QUrl(QStringLiteral("https://127.0.0.1:1/api/health"))};
    std::shared_ptr<UserDefaultsStore> store;
    std::shared_ptr<RecordingPlatformCalls> platform;
    QList<NetworkInterfaceOption> interfaces;
    std::unique_ptr<AppState> state;
};

} // namespace fernwake::testing
