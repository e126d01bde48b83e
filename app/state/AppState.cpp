// The controller's record and lifecycle: services, start-up reading of the stored state, the monitors
// and loops, shutdown, the plain property setters and the derived values.

#include "state/AppState.h"

#include "state/BuildInfo.h"

#include "state/RecordingPlatformCalls.h"
#include "state/TransferListFilter.h"

#include "engine/GlowreelBridge.h"
#include "engine/NetworkAndMemoryInspector.h"
#include "model/ByteFormatters.h"
#include "model/JsonCoding.h"
#include "rss/CuratedTorrentFeedDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace fernwake {

namespace {

// The anime indexer's host for the built-in search template; the setting "animeFeedTemplateHost"
// overrides it (a mirror, or a local server in tests).
constexpr const char* kDefaultAnimeFeedHost = "feed.animetosho.org";

QString animeFeedTemplateFromSettings()
{
    const QSettings settings;
    QString host = settings.value(QStringLiteral("animeFeedTemplateHost")).toString().trimmed();
    if (host.isEmpty())
        host = QString::fromLatin1(kDefaultAnimeFeedHost);
    const QUrl origin = RSSEndpointSettings::originForHost(host);
    QString base = origin.isValid() && !origin.isEmpty() ? origin.toString() : QStringLiteral("https://") + host;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/rss2?q={query}");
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

void AppStateServices::fillMissing()
{
    if (!daemon)
        daemon = std::make_unique<RqbitDaemonManager>();
    if (!rssService)
        rssService = std::make_unique<RSSAutomationService>();
    if (!updateService) {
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
    if (!platform)
        platform = std::make_shared<RecordingPlatformCalls>();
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
    if (currentBundleURL.isEmpty() && QCoreApplication::instance())
        currentBundleURL = QUrl::fromLocalFile(QDir::cleanPath(QCoreApplication::applicationDirPath() + "/.."));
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

AppState::AppState()
    : AppState(AppStateServices::standard())
{ }

AppState::AppState(AppStateServices services, QObject* parent)
    : QObject(parent)
    , m_airingAnimePicks(CuratedTorrentFeedDirectory::fallbackSeasonalAnime())
    , m_services(std::move(services))
{
    m_services.fillMissing();
    m_daemon = m_services.daemon.get();
    m_rssService = m_services.rssService.get();
    m_shell = std::make_unique<ShellState>(m_services.clock, m_services.defaults);
    m_saves = std::make_unique<DurableSaves>(m_services.defaults, *m_shell, m_teardown);
    connect(m_shell.get(), &ShellState::selectedSectionChanged, this, &AppState::selectedSectionChanged);
    connect(m_shell.get(), &ShellState::sidebarModeChanged, this, &AppState::sidebarModeChanged);
    connect(m_shell.get(), &ShellState::sidebarCustomWidthChanged, this, &AppState::sidebarCustomWidthChanged);
    connect(m_shell.get(), &ShellState::toastBannerChanged, this, &AppState::toastBannerChanged);
    UpdateController::Bundle bundle{m_services.bundleShortVersion, m_services.bundleVersion,
        m_services.currentBundleURL, m_services.currentPID, m_services.updateCacheParentDirectory,
        m_services.manifestEndpoints};
    m_updates = std::make_unique<UpdateController>(*m_services.updateService, std::move(bundle), m_services.clock,
        m_services.platform, *m_shell, m_teardown, [this] { shutdownForTermination(); });
    connect(m_updates.get(), &UpdateController::updateStateChanged, this, &AppState::updateStateChanged);

    loadPersistedState();

    m_installedGlowreelURL = m_services.platform->locateGlowreelApp();

    m_availableInterfaces = m_services.interfaceProvider();
    m_vpnLockStatus =
        NetworkAndMemoryInspector::evaluateVPNStatus(m_config.bindNetworkInterface, m_availableInterfaces);

    m_freeDiskSpaceLabel = ByteFormatters::availableDiskSpaceText(m_config.defaultDownloadFolder);

    const PowerState power = m_services.powerStateReader();
    m_memoryTelemetry.appResidentMB = std::round(m_services.residentMemoryMB());
    m_memoryTelemetry.daemonResidentMB = 0;
    m_memoryTelemetry.pressureWarning = false;
    m_memoryTelemetry.onBatteryPower = power.onBattery;
    m_memoryTelemetry.batteryPercent = power.batteryPercent;
    m_memoryTelemetry.isLowPowerMode = power.isLowPowerMode;
    m_memoryTelemetry.isEngineSleeping = false;

    startMonitorsAndLoops();
}

AppState::~AppState()
{
    // The loops hold the controller weakly and end by themselves; cancelling here only spares them a
    // last wake-up. The engine manager stops its process when it is destroyed.
    for (auto* token : {&m_pollTask, &m_rssTimerTask}) {
        if (*token)
            (*token)->cancel();
    }
    m_shell->cancelTasks();
    if (m_dynamicSearchTask)
        m_dynamicSearchTask->cancel();
    for (const CancellationToken& token : std::as_const(m_pendingMagnetTasks))
        token.cancel();
    m_updates->cancelTasks();
    m_handoffSettle.cancel();
    m_teardown.cancel();
    m_services.defaults->flush();
}

void AppState::startMonitorsAndLoops()
{
    // Path monitor: its reports arrive on the main thread from the monitor's own thread.
    QPointer<AppState> self(this);
    connect(m_services.pathMonitor.get(), &NetworkPathMonitor::pathUpdated, this, [self](NetworkPath path) {
        if (self)
            self->onPathUpdated(path);
    });
    m_services.pathMonitor->start();

    connect(m_services.powerObserver.get(), &PowerStateObserver::powerStateChanged, this, [self] {
        if (self)
            self->refreshTelemetryOnly(std::nullopt);
    });
    m_services.powerObserver->start();
    m_powerStateObserverActive = true;

    connect(m_services.memoryPressure.get(), &MemoryPressureMonitor::pressureEvent, this, [self](MemoryPressureLevel) {
        if (self)
            self->refreshTelemetryOnly(true);
    });
    m_services.memoryPressure->start();

    m_pollTask = CancellationToken();
    runPollLoop(*m_pollTask);

    m_rssTimerTask = CancellationToken();
    runFeedTimer(*m_rssTimerTask);

    m_updates->startLaunchCheck();
}

void AppState::shutdownForTermination()
{
    for (auto* token : {&m_pollTask, &m_rssTimerTask}) {
        if (*token)
            (*token)->cancel();
    }
    m_shell->cancelTasks();
    if (m_dynamicSearchTask)
        m_dynamicSearchTask->cancel();
    if (m_powerStateObserverActive) {
        m_services.powerObserver->stop();
        disconnect(m_services.powerObserver.get(), nullptr, this, nullptr);
        m_powerStateObserverActive = false;
    }
    // Handed-over links still on their way stay in the inbox for the next start.
    m_keepHandoffInbox = true;
    for (const CancellationToken& token : std::as_const(m_pendingMagnetTasks))
        token.cancel();
    m_pendingMagnetTasks.clear();
    m_handoffSettle.cancel();
    m_services.pathMonitor->cancel();
    m_services.memoryPressure->cancel();
    m_daemon->shutdownSync();
}

// --- Property setters ----------------------------------------------------------------------------------

void AppState::setSelectedSection(AppSection section)
{
    m_shell->setSelectedSection(section);
}

void AppState::setSidebarCustomWidth(std::optional<double> width)
{
    m_shell->setSidebarCustomWidth(width);
}

void AppState::setTransferFilter(TransferFilter filter)
{
    assign(m_transferFilter, filter, &AppState::transferFilterChanged);
}

void AppState::setSearchQuery(const QString& query)
{
    assign(m_searchQuery, query, &AppState::searchQueryChanged);
}

void AppState::setShowInlineAddBar(bool show)
{
    assign(m_showInlineAddBar, show, &AppState::showInlineAddBarChanged);
}

void AppState::setAddLinkInput(const QString& text)
{
    assign(m_addLinkInput, text, &AppState::addLinkInputChanged);
}

void AppState::setAddCustomDestinationFolder(const QString& folder)
{
    assign(m_addCustomDestinationFolder, folder, &AppState::addCustomDestinationFolderChanged);
}

void AppState::setAddLinkError(const std::optional<QString>& error)
{
    assign(m_addLinkError, error, &AppState::addLinkErrorChanged);
}

void AppState::setInspectedTransferID(const std::optional<QString>& id)
{
    assign(m_inspectedTransferID, id, &AppState::inspectedTransferIDChanged);
}

void AppState::setPendingDeleteTransfer(const std::optional<TransferItem>& transfer)
{
    assign(m_pendingDeleteTransfer, transfer, &AppState::pendingDeleteTransferChanged);
}

void AppState::setGlowreelPromoEpisodeTitle(const std::optional<QString>& title)
{
    assign(m_glowreelPromoEpisodeTitle, title, &AppState::glowreelPromoEpisodeTitleChanged);
}

void AppState::setPreviewedFeedItems(const QList<RSSFeedCandidate>& items)
{
    assign(m_previewedFeedItems, items, &AppState::previewedFeedItemsChanged);
}

void AppState::setRSSRules(const QList<RSSSubscriptionRule>& rules)
{
    assign(m_rssRules, rules, &AppState::rssRulesChanged);
}

void AppState::setRSSMatchedHistory(const QList<RSSMatchedEpisodeRecord>& history)
{
    assign(m_rssMatchedHistory, history, &AppState::rssMatchedHistoryChanged);
}

void AppState::setDynamicSearchResults(const std::optional<RSSDynamicSearchResults>& results)
{
    assign(m_dynamicSearchResults, results, &AppState::dynamicSearchResultsChanged);
}

void AppState::setIsSearchingDynamicRSS(bool searching)
{
    assign(m_isSearchingDynamicRSS, searching, &AppState::isSearchingDynamicRSSChanged);
}

void AppState::setToastBanner(const std::optional<ToastBanner>& banner)
{
    m_shell->setToastBanner(banner);
}

// --- Derived values ------------------------------------------------------------------------------------

QList<TransferItem> AppState::filteredTransfers() const
{
    return TransferListFilter::apply(m_transfers, m_transferFilter, m_searchQuery, m_sortOrder);
}

std::optional<TransferItem> AppState::inspectedTransfer() const
{
    if (!m_inspectedTransferID)
        return std::nullopt;
    for (const TransferItem& transfer : m_transfers) {
        if (transfer.id() == *m_inspectedTransferID)
            return transfer;
    }
    return std::nullopt;
}

int AppState::activeDownloadCount() const
{
    int count = static_cast<int>(m_pendingMagnets.size());
    for (const TransferItem& transfer : m_transfers) {
        if (transfer.phase.isActivelyDownloading())
            ++count;
    }
    return count;
}

int AppState::completedCount() const
{
    return static_cast<int>(
        std::count_if(m_transfers.begin(), m_transfers.end(), [](const TransferItem& t) { return t.isFinished(); }));
}

int AppState::activeRSSRuleCount() const
{
    return static_cast<int>(
        std::count_if(m_rssRules.begin(), m_rssRules.end(), [](const RSSSubscriptionRule& r) { return r.isEnabled; }));
}

// --- Toasts and interface preferences ------------------------------------------------------------------

void AppState::showToast(const QString& message, bool isError)
{
    m_shell->showToast(message, isError);
}

void AppState::setSidebarMode(SidebarDisplayMode mode)
{
    m_shell->setSidebarMode(mode);
}

void AppState::toggleSidebar()
{
    m_shell->toggleSidebar();
}

void AppState::setSortOrder(TransferSortOrder order)
{
    assignAlways(m_sortOrder, order, &AppState::sortOrderChanged);
    m_services.defaults->setString(QString::fromLatin1(AppStateKeys::sortOrder), order.rawValue());
}

void AppState::toggleFilenameDisplayMode()
{
    assignAlways(m_showRawFilenames, !m_showRawFilenames, &AppState::showRawFilenamesChanged);
    m_services.defaults->setBool(QString::fromLatin1(AppStateKeys::showRawFilenames), m_showRawFilenames);
}

// --- Update control ------------------------------------------------------------------------------------

QCoro::Task<void> AppState::checkForUpdates(bool userInitiated)
{
    return m_updates->checkForUpdates(userInitiated);
}

void AppState::downloadAndPrepareUpdate()
{
    m_updates->downloadAndPrepareUpdate();
}

void AppState::restartToUpdate()
{
    m_updates->restartToUpdate();
}

} // namespace fernwake
