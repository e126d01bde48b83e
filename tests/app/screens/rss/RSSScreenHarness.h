/*
 * Runs the RSS screen against a live AppState whose outside contacts are replaced by local ones.
 * The constructor starts the server and stores an engine configuration, start() builds the
 * services and the state, and showScreen() needs that state, so the calls go in that order. The
 * clock, store and platform are shared between harness and state, which lets a test drive or read
 * them from outside. stop() takes everything down again, and the feed helpers produce repeatable
 * input for the server to hand out.
 */
#pragma once

// The RSS screen over a real controller: a virtual clock (timers wait until a test moves it), a
// defaults store in a temporary folder, the recording platform calls, the bundled engine on loopback
// with DHT and trackers off, and the feed service's outside lookups pointed at a local HTTP server.

#include "screens/rss/RSSAutomationView.h"

#include "state/AppClock.h"
#include "state/AppState.h"
#include "state/RecordingPlatformCalls.h"
#include "state/UserDefaultsStore.h"

#include "engine/EngineTestSupport.h"
#include "support/LocalHttpServer.h"
#include "support/RunTask.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace fernwake::testing {

inline QString rssEnginePath()
{
    return qEnvironmentVariable("FERNWAKE_TEST_RQBIT", QStringLiteral(FERNWAKE_RQBIT_PATH));
}

inline bool rssEngineBuilt()
{
    return QFileInfo(rssEnginePath()).isExecutable();
}

inline QString hashOf(const QString& key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// An RSS 2.0 feed of `count` episodes of `show` as magnet enclosures, newest first, `resolution` in each
// title.
inline QByteArray episodeFeed(const QString& show, int count, const QString& resolution = QStringLiteral("1080p"))
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Feed</title>";
    // Counting down puts the newest first: a count of 3 gives S01E03, S01E02, S01E01, and 0 gives
    // a channel with no items. Guid and hash come from the title alone, so a later feed with a
    // higher count repeats the old episodes unchanged and adds new ones in front.
    for (int i = count; i >= 1; --i) {
        const QString title = QStringLiteral("%1 S01E%2 %3").arg(show).arg(i, 2, 10, QLatin1Char('0')).arg(resolution);
        // The ampersand is written as an entity because the link lands inside an XML attribute; a
        // bare one would make the feed malformed.
        const QString url =
            QStringLiteral("magnet:?xt=urn:btih:%1&amp;dn=%2").arg(hashOf(title), QString(title).replace(' ', '+'));
        xml += "<item><title>" + title.toUtf8() + "</title><guid>" + title.toUtf8().toHex() + "</guid><enclosure url=\""
            + url.toUtf8() + "\" type=\"application/x-bittorrent\"/></item>";
    }
    return xml + "</channel></rss>";
}

class RSSScreenHarness {
public:
    enum class Engine { real, missing };

    RSSScreenHarness()
    {
        server.start();
        clock = std::make_shared<VirtualAppClock>();
        store = std::make_shared<UserDefaultsStore>(temp.filePath(QStringLiteral("config/defaults.json")));
        platform = std::make_shared<RecordingPlatformCalls>();
        config = localConfiguration(temp.filePath(QStringLiteral("downloads")));
        config.bindNetworkInterface = QStringLiteral("lo");
        config.listenPort = freeLoopbackPort();
        store->setData(QString::fromLatin1(AppStateKeys::engineConfig),
            QJsonDocument(config.toJson()).toJson(QJsonDocument::Compact));
    }

    ~RSSScreenHarness() { stop(); }

    AppState& start(Engine engine = Engine::real)
    {
        AppStateServices s;
        RqbitDaemonOptions options;
        options.persistenceDirectory = temp.filePath(QStringLiteral("session"));
        options.interfaceProvider = [] { return interfaces(); };
        // A missing engine is played by a locator that finds no path, while the rest of the setup
        // stays the same.
        if (engine == Engine::real)
            options.binaryLocator = [] { return std::optional<QString>(rssEnginePath()); };
        else
            options.binaryLocator = [] { return std::optional<QString>(); };
        options.bootstrapTrackers = QStringList();
        s.daemon = std::make_unique<RqbitDaemonManager>(options);
        RSSEndpointSettings endpoints;
        endpoints.archiveSearchFeedTemplate = server.url(QStringLiteral("/archive?q={query}"));
        endpoints.internetArchiveHost = QStringLiteral("127.0.0.1");
        endpoints.aniListGraphQLHost = server.origin();
        endpoints.podcastDirectoryHost = server.origin();
        RSSServiceLimits limits;
        limits.requestTimeout = std::chrono::milliseconds(3000);
        limits.resourceTimeout = std::chrono::milliseconds(6000);
        limits.lookupTimeout = std::chrono::milliseconds(3000);
        s.rssService = std::make_unique<RSSAutomationService>(nullptr, endpoints, limits);
        s.clock = clock;
        s.defaults = store;
        s.platform = platform;
        s.interfaceProvider = [] { return interfaces(); };
        s.powerStateReader = [] { return PowerState{}; };
        // Fixed readings keep the memory figures independent of the machine: 42.4 + 10.6 = 53.0 MB
        // with an engine process, 42.4 without.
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
        s.pathMonitor = std::make_unique<NetworkPathMonitor>();
        s.bundleShortVersion = QStringLiteral("1.1.2");
        s.bundleVersion = QStringLiteral("6");
        s.updateCacheParentDirectory = temp.filePath(QStringLiteral("update-cache"));
        s.manifestEndpoints = {QUrl(QStringLiteral("https://127.0.0.1:1/api/health"))};
        s.defaultAnimeFeedTemplate = server.url(QStringLiteral("/anime?q={query}"));
        state = std::make_unique<AppState>(std::move(s));
        // The lambda holds the harness by pointer, so the harness must stay where it was built;
        // its destructor and unique_ptr members already rule out copies and moves. A cleared
        // banner records nothing, and the state check covers a signal sent while reset() destroys
        // the state, when the pointer is already null.
        QObject::connect(state.get(), &AppState::toastBannerChanged, [this] {
            if (state && state->toastBanner())
                toasts.append(state->toastBanner()->message);
        });
        return *state;
    }

    // The screen in a window of its own, shown off screen, laid out.
    RSSAutomationView& showScreen(QSize size = QSize(1020, 790))
    {
        window = std::make_unique<QWidget>();
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(size);
        // The window owns the view as its child, so the raw pointer is good only as long as the
        // window. start() must have run, because the state is dereferenced here.
        view = new RSSAutomationView(*state, window.get());
        view->setGeometry(QRect(QPoint(0, 0), size));
        view->setFolderChooser([] { return std::optional<QString>(); });
        view->setURLOpener([this](const QUrl& url) { openedURLs.append(url); });
        window->show();
        settle();
        return *view;
    }

    void settle()
    {
        // Handling one event can post another, so a few passes let short chains finish. Nothing
        // here waits for a reply still on its way or moves the virtual clock.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        if (view)
            view->refreshNow();
    }

    void stop()
    {
        // The view refers to the state, so the window goes first; clearing the pointer makes a
        // later settle() skip the refresh. The state is then shut down while the clock and server
        // still exist. The null check lets the destructor come through here again after a test has
        // called stop() itself.
        window.reset();
        view = nullptr;
        if (state) {
            state->shutdownForTermination();
            clock->advance(std::chrono::milliseconds(0));
            QCoreApplication::processEvents();
            state.reset();
        }
        server.stop();
    }

    // Static, so the capture-free lambdas in start() can call it. The name has to agree with the
    // interface that the constructor binds in the configuration.
    static QList<NetworkInterfaceOption> interfaces()
    {
        return {{QStringLiteral("lo"), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), false}};
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlives the store
    // and the state that use paths inside it.
    QTemporaryDir temp;
    LocalHttpServer server;
    std::shared_ptr<VirtualAppClock> clock;
    std::shared_ptr<UserDefaultsStore> store;
    std::shared_ptr<RecordingPlatformCalls> platform;
    EngineConfiguration config;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    RSSAutomationView* view = nullptr;
    QStringList toasts;
    QList<QUrl> openedURLs;
};

} // namespace fernwake::testing
