// The controller's wiring and lifecycle: the services, the collaborators and the forwarding of their
// signals, the start of the loops, shutdown, and the routing of links opened with the application.

#include "state/AppState.h"

#include "state/BuildInfo.h"

#include "engine/NetworkAndMemoryInspector.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSettings>

namespace fernwake {

namespace {

// The anime indexer's host for the built-in search template; the setting "animeFeedTemplateHost"
// overrides it (a mirror, or a local server in tests).
constexpr const char* kDefaultAnimeFeedHost = "feed.animetosho.org";

// Takes the host from the settings or the default, turns it into an origin and appends the search
// path. If originForHost() yields nothing usable, the host text simply gets an https prefix. The
// {query} part stays in the result as literal text.
QString animeFeedTemplateFromSettings()
{
    // A default-constructed QSettings finds its store through the organisation and application
    // names, so these must be set before the services are filled.
    const QSettings settings;
    QString host = settings.value(QStringLiteral("animeFeedTemplateHost")).toString().trimmed();
    if (host.isEmpty())
        host = QString::fromLatin1(kDefaultAnimeFeedHost);
    const QUrl origin = RSSEndpointSettings::originForHost(host);
    QString base = origin.isValid() && !origin.isEmpty() ? origin.toString() : QStringLiteral("https://") + host;
    // The appended path brings its own slash, so all trailing ones go first, however many the
    // setting holds.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/rss2?q={query}");
}

// One query item of a link: its name and, when it has "=", its percent-decoded value.
struct LinkQueryItem {
    QString name;
    std::optional<QString> value;
};

QList<LinkQueryItem> linkQueryItems(const QUrl& url)
{
    QList<LinkQueryItem> items;
    // The query is split while still encoded and each part is decoded afterwards, so an escaped
    // separator stays inside its value: url=a%26b&name=c gives url as "a&b" and name as "c". A
    // plus sign stays a plus sign, because fromPercentEncoding() does not read it as a space.
    const QString query = url.query(QUrl::FullyEncoded);
    if (query.isEmpty())
        return items;
    for (const QString& part : query.split(QLatin1Char('&'))) {
        // Only the first equals sign divides, so a=b=c has the value "b=c". A part without one
        // leaves the value unset, while "url=" gives an empty string; handleIncomingURL() treats
        // the two differently.
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        LinkQueryItem item;
        item.name = QUrl::fromPercentEncoding((equals < 0 ? part : part.left(equals)).toUtf8());
        if (equals >= 0)
            item.value = QUrl::fromPercentEncoding(part.mid(equals + 1).toUtf8());
        items.append(item);
    }
    return items;
}

// Names are compared with case, and the first of several equal names wins. The result points into
// the given list, so the list must outlive it unchanged; null means no such item.
const LinkQueryItem* firstItem(const QList<LinkQueryItem>& items, const QString& name)
{
    for (const LinkQueryItem& item : items) {
        if (item.name == name)
            return &item;
    }
    return nullptr;
}

} // namespace

// --- Services ------------------------------------------------------------------------------------------

AppStateServices AppStateServices::standard(std::shared_ptr<PlatformCalls> platform)
{
    AppStateServices services;
    services.platform = std::move(platform);
    services.fillMissing();
    return services;
}

// Fills only what is still unset, so substitutes given by a caller are kept, and running it again,
// as the AppState constructor does after standard(), replaces nothing already there. The platform
// is the one service it does not supply; the constructor insists on that one.
void AppStateServices::fillMissing()
{
    if (!daemon)
        daemon = std::make_unique<RqbitDaemonManager>();
    if (!rssService)
        rssService = std::make_unique<RSSAutomationService>();
    if (!updateService) {
        // The network session is made only when the update service has to be made too. It keeps no
        // cookies and no cache, and ownership stays with sharedSession, as the service is handed a
        // plain pointer.
        if (!sharedSession) {
            sharedSession = std::make_unique<QNetworkAccessManager>();
            sharedSession->setCookieJar(nullptr);
            sharedSession->setCache(nullptr);
        }
        updateService = std::make_unique<AppUpdateService>(sharedSession.get());
    }
    if (!defaults)
        defaults = std::make_shared<UserDefaultsStore>(UserDefaultsStore::standardFilePath());
    if (!clock)
        clock = std::make_shared<SystemAppClock>();
    if (!pathMonitor)
        pathMonitor = std::make_unique<NetworkPathMonitor>();
    if (!memoryPressure)
        memoryPressure = std::make_unique<MemoryPressureMonitor>();
    if (!powerObserver)
        powerObserver = std::make_unique<PowerStateObserver>();
    if (!interfaceProvider)
        interfaceProvider = [] { return NetworkAndMemoryInspector::activeNetworkInterfaces(); };
    if (!powerStateReader)
        powerStateReader = [] { return NetworkAndMemoryInspector::currentPowerState(); };
    if (!residentMemoryMB)
        residentMemoryMB = [] { return NetworkAndMemoryInspector::currentResidentMemoryMB(); };
    if (!processMemoryMB)
        processMemoryMB = [](std::optional<qint32> pid) { return NetworkAndMemoryInspector::processFootprintMB(pid); };
    if (!bundleShortVersion)
        bundleShortVersion = QStringLiteral(FERNWAKE_APP_VERSION);
    if (!bundleVersion)
        bundleVersion = QString::number(FERNWAKE_APP_BUILD_NUMBER);
    // The application path is known only once a QCoreApplication exists; before that the URL stays
    // empty and a later call can fill it. The bundle is the parent of the executable's directory,
    // so /opt/fernwake/bin gives /opt/fernwake.
    if (currentBundleURL.isEmpty() && QCoreApplication::instance())
        currentBundleURL = QUrl::fromLocalFile(QDir::cleanPath(QCoreApplication::applicationDirPath() + "/.."));
    // Zero stands for "not set", which is why it is replaced by the running process's own id.
    if (currentPID == 0 && QCoreApplication::instance())
        currentPID = static_cast<qint32>(QCoreApplication::applicationPid());
    if (updateCacheParentDirectory.isEmpty())
        updateCacheParentDirectory = QDir::tempPath();
    if (manifestEndpoints.isEmpty())
        manifestEndpoints = AppUpdateService::manifestEndpoints();
    if (defaultAnimeFeedTemplate.isEmpty())
        defaultAnimeFeedTemplate = animeFeedTemplateFromSettings();
}

// --- Construction --------------------------------------------------------------------------------------

AppState::AppState(AppStateServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_services.fillMissing();
    // qFatal() ends the process, so nothing below runs without a platform.
    if (!m_services.platform)
        qFatal("AppState: no platform calls given (the application passes the desktop's, tests the recording ones)");
    makeCollaborators();
    // Stored state and machine readings come in before the signals are forwarded, so changes made
    // by these steps raise no signal on AppState. The loops start last, once the state is loaded
    // and each of their later changes has a way out.
    loadPersistedState();
    m_engine->readMachineAtStart();
    forwardSignals();

    m_engine->start();
    m_rss->startFeedTimer();
    m_updates->startLaunchCheck();
}

// Builds the collaborators in the order of their dependencies: each constructor takes references
// to objects made above it, so moving one up would dereference an empty pointer. They all share
// the flag of m_teardown except the shell, which is not given it.
void AppState::makeCollaborators()
{
    const AppStateServices& s = m_services;
    m_shell = std::make_unique<ShellState>(s.clock, s.defaults);
    m_saves = std::make_unique<DurableSaves>(s.defaults, *m_shell, m_teardown);

    // The daemon and the monitors are passed as plain pointers and remain owned by m_services, so
    // the services have to outlive the engine loop.
    EngineLoop::Machine machine{s.daemon.get(), s.clock, s.defaults, s.pathMonitor.get(), s.memoryPressure.get(),
        s.powerObserver.get(), s.interfaceProvider, s.powerStateReader, s.residentMemoryMB, s.processMemoryMB};
    m_engine = std::make_unique<EngineLoop>(std::move(machine), *m_shell, *m_saves, m_teardown);
    m_transfers =
        std::make_unique<TransfersController>(*m_engine, *m_shell, s.platform, s.defaults, s.clock, m_teardown);
    // The engine and the transfers controller need each other. The controller gets the engine in
    // its constructor, so the engine can learn of the controller only afterwards, and this must
    // happen before the engine is started.
    m_engine->attachListing(*m_transfers);

    RSSController::Services feeds{s.rssService.get(), s.defaults, s.clock, s.platform, s.defaultAnimeFeedTemplate};
    m_rss = std::make_unique<RSSController>(std::move(feeds), *m_engine, *m_shell, *m_saves, m_teardown);

    UpdateController::Bundle bundle{s.bundleShortVersion, s.bundleVersion, s.currentBundleURL, s.currentPID,
        s.updateCacheParentDirectory, s.manifestEndpoints};
    // The callback lets the update controller shut the application's work down without knowing
    // AppState.
    m_updates = std::make_unique<UpdateController>(*s.updateService, std::move(bundle), s.clock, s.platform, *m_shell,
        m_teardown, [this] { shutdownForTermination(); });

    // Made last because its callback leads to handleIncomingURL(), which uses the shell, transfers
    // and RSS objects; a link delivered earlier would meet an empty pointer.
    m_inbox = std::make_unique<HandoffInbox>(
        s.defaults, *m_saves, *m_engine, *m_transfers, [this](const QUrl& url) { handleIncomingURL(url); }, m_teardown);
}

void AppState::forwardSignals()
{
    // Connects signal to signal, so AppState emits its own whenever the source does. The AppState
    // signals take no parameters, so listeners read the new value from the state. A signal added
    // to a collaborator stays unheard here until it gets a line of its own below.
    const auto forward = [this](auto* source, auto signal, void (AppState::*own)()) {
        connect(source, signal, this, own);
    };
    ShellState* shell = m_shell.get();
    forward(shell, &ShellState::selectedSectionChanged, &AppState::selectedSectionChanged);
    forward(shell, &ShellState::sidebarModeChanged, &AppState::sidebarModeChanged);
    forward(shell, &ShellState::sidebarCustomWidthChanged, &AppState::sidebarCustomWidthChanged);
    forward(shell, &ShellState::toastBannerChanged, &AppState::toastBannerChanged);

    TransfersController* transfers = m_transfers.get();
    forward(transfers, &TransfersController::transfersChanged, &AppState::transfersChanged);
    forward(transfers, &TransfersController::pendingMagnetsChanged, &AppState::pendingMagnetsChanged);
    forward(transfers, &TransfersController::transferFilterChanged, &AppState::transferFilterChanged);
    forward(transfers, &TransfersController::sortOrderChanged, &AppState::sortOrderChanged);
    forward(transfers, &TransfersController::searchQueryChanged, &AppState::searchQueryChanged);
    forward(transfers, &TransfersController::showRawFilenamesChanged, &AppState::showRawFilenamesChanged);
    forward(transfers, &TransfersController::showInlineAddBarChanged, &AppState::showInlineAddBarChanged);
    forward(transfers, &TransfersController::addLinkInputChanged, &AppState::addLinkInputChanged);
    forward(transfers, &TransfersController::addCustomDestinationFolderChanged,
        &AppState::addCustomDestinationFolderChanged);
    forward(transfers, &TransfersController::addLinkErrorChanged, &AppState::addLinkErrorChanged);
    forward(transfers, &TransfersController::inspectedTransferIDChanged, &AppState::inspectedTransferIDChanged);
    forward(transfers, &TransfersController::pendingDeleteTransferChanged, &AppState::pendingDeleteTransferChanged);
    forward(
        transfers, &TransfersController::glowreelPromoEpisodeTitleChanged, &AppState::glowreelPromoEpisodeTitleChanged);
    forward(transfers, &TransfersController::installedGlowreelURLChanged, &AppState::installedGlowreelURLChanged);

    RSSController* rss = m_rss.get();
    forward(rss, &RSSController::previewedFeedTitleChanged, &AppState::previewedFeedTitleChanged);
    forward(rss, &RSSController::previewedFeedURLChanged, &AppState::previewedFeedURLChanged);
    forward(rss, &RSSController::previewedFeedItemsChanged, &AppState::previewedFeedItemsChanged);
    forward(rss, &RSSController::isLoadingFeedPreviewChanged, &AppState::isLoadingFeedPreviewChanged);
    forward(rss, &RSSController::feedPreviewErrorChanged, &AppState::feedPreviewErrorChanged);
    forward(rss, &RSSController::rssRulesChanged, &AppState::rssRulesChanged);
    forward(rss, &RSSController::rssMatchedHistoryChanged, &AppState::rssMatchedHistoryChanged);
    forward(rss, &RSSController::isSyncingRSSChanged, &AppState::isSyncingRSSChanged);
    forward(rss, &RSSController::airingAnimePicksChanged, &AppState::airingAnimePicksChanged);
    forward(rss, &RSSController::dynamicSearchResultsChanged, &AppState::dynamicSearchResultsChanged);
    forward(rss, &RSSController::isSearchingDynamicRSSChanged, &AppState::isSearchingDynamicRSSChanged);

    EngineLoop* engine = m_engine.get();
    forward(engine, &EngineLoop::configChanged, &AppState::configChanged);
    forward(engine, &EngineLoop::globalStatsChanged, &AppState::globalStatsChanged);
    forward(engine, &EngineLoop::daemonErrorMessageChanged, &AppState::daemonErrorMessageChanged);
    forward(engine, &EngineLoop::freeDiskSpaceLabelChanged, &AppState::freeDiskSpaceLabelChanged);
    forward(engine, &EngineLoop::networkStatusChanged, &AppState::networkStatusChanged);
    forward(engine, &EngineLoop::availableInterfacesChanged, &AppState::availableInterfacesChanged);
    forward(engine, &EngineLoop::vpnLockStatusChanged, &AppState::vpnLockStatusChanged);
    forward(engine, &EngineLoop::memoryTelemetryChanged, &AppState::memoryTelemetryChanged);
    forward(engine, &EngineLoop::isEngineSleepingChanged, &AppState::isEngineSleepingChanged);

    forward(m_updates.get(), &UpdateController::updateStateChanged, &AppState::updateStateChanged);
}

AppState::~AppState()
{
    // The loops hold their owners weakly and end by themselves; cancelling here only spares them a last
    // wake-up. The engine manager stops its process when it is destroyed.
    m_engine->cancelTasks();
    m_rss->cancelTasks();
    m_shell->cancelTasks();
    m_transfers->cancelTasks();
    m_updates->cancelTasks();
    // Copies of a token share one flag, so this reaches the collaborators that were handed
    // m_teardown.
    m_teardown.cancel();
    // Flushed after the cancellations, so that anything a task stores while it ends is still
    // included.
    m_services.defaults->flush();
}

// Stops the work while the objects stay alive. The update controller can call this through its
// callback, and its own tasks are not cancelled here, as that could end the very task that asked
// for the shutdown.
void AppState::shutdownForTermination()
{
    m_engine->cancelTasks();
    m_rss->cancelTasks();
    m_shell->cancelTasks();
    m_engine->stopPowerObserver();
    // Handed-over links still on their way stay in the inbox for the next start.
    m_inbox->keepForNextStart();
    // The inbox has been told to keep its links by now, so an add that ends through this
    // cancellation does not come before that decision.
    m_transfers->cancelTasks();
    // The engine goes last, after the tasks that may still be talking to it have been cancelled.
    m_engine->stopMonitorsAndEngine();
}

// --- Opened links --------------------------------------------------------------------------------------

void AppState::handleIncomingURL(const QUrl& url)
{
    // Tested before the schemes, so a file URL opened directly takes the same path as a dropped
    // file and is not submitted as link text.
    if (url.isLocalFile()) {
        m_transfers->handleDroppedOrOpenedURLs({url});
        return;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("magnet")) {
        // The fully encoded form keeps the percent escapes, so spaces and non-ASCII characters in
        // a magnet's name reach the parser still escaped.
        m_transfers->submitInlineMagnetOrURL(url.toString(QUrl::FullyEncoded), std::nullopt);
        return;
    }
    if (scheme == QLatin1String("fernwake")) {
        // The host part of a fernwake link names the action. An unknown action, or one whose url
        // item is absent or has no equals sign, matches neither branch and falls through to the
        // last line, which submits the whole link.
        const QString host = url.host().toLower();
        const QList<LinkQueryItem> items = linkQueryItems(url);
        const LinkQueryItem* link = firstItem(items, QStringLiteral("url"));
        if (host == QLatin1String("add") && link && link->value) {
            // A web page can open this link: it may hand over a magnet link or a remote address, never
            // make the application read a local file (file:, or a path) on its behalf.
            const QString value = link->value->trimmed();
            const QString lower = value.toLower();
            // Compared on a trimmed lower-case copy, so a capitalised scheme or leading spaces
            // still match. An empty value passes as well and is left to submitInlineMagnetOrURL()
            // to answer.
            const bool allowed = value.isEmpty() || lower.startsWith(QLatin1String("magnet:"))
                || lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"));
            if (!allowed) {
                m_shell->showToast(
                    QStringLiteral("Refused a fernwake: link: its url may only be a magnet link or an http or "
                                   "https address."),
                    true);
                return;
            }
            // The value goes on in its original case, since paths and names in a link may depend
            // on it; the lower-case copy served only the check.
            m_transfers->submitInlineMagnetOrURL(*link->value, std::nullopt);
            return;
        }
        if (host == QLatin1String("add-rss") && link && link->value) {
            const LinkQueryItem* nameItem = firstItem(items, QStringLiteral("name"));
            // The default name applies when the item is absent or has no equals sign; "name="
            // passes an empty name on.
            const QString name = nameItem && nameItem->value ? *nameItem->value : QStringLiteral("Subscribed Feed");
            // Switched before the rule is added, so the RSS section is in view even when
            // addRSSRule() comes back with a message.
            m_shell->setSelectedSection(AppSection::rssAutomation);
            const auto message = m_rss->addRSSRule(
                name, *link->value, RSSResolutionFilter::any, false, false, QString(), QString(), std::nullopt, true);
            // An empty result means there is nothing to tell, and the new section is then the only
            // visible answer.
            if (message)
                m_shell->showToast(*message, true);
            return;
        }
    }
    // Reached by ordinary web addresses, by schemes not handled above and by fernwake links that
    // matched no action.
    m_transfers->submitInlineMagnetOrURL(url.toString(QUrl::FullyEncoded), std::nullopt);
}

} // namespace fernwake
