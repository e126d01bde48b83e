#pragma once

// The one controller of the application. It lives on the main thread for the whole run, publishes every
// value a screen shows as a property with a change signal, and takes every user action. Screens read its
// properties and call one method per action; they never reach the engine, the feeds or the updater
// themselves.
//
// It is a facade: the work and the state live in the collaborators it owns and wires together, each with
// its own tests. ShellState holds the section, the sidebar and the toast; TransfersController the
// transfer list, the adds and the transfer actions; RSSController the rules, syncs, preview, live search
// and picks; EngineLoop the poll, idle sleep, interface lock, telemetry and settings; UpdateController
// the update checks; HandoffInbox the links a later start handed over. They reach each other only
// through ShellState, DurableSaves, the two seams of EngineWork.h and a few signals. What stays here is
// the start-up reading of the stored state and the routing of opened links.
//
// Published values are assigned only when they differ from the value held (records compared field by
// field, lists element by element), so a steady state emits no change signal. Derived lists and counts
// are computed at every read.

#include "state/AppClock.h"
#include "state/AppSection.h"
#include "state/DurableSaves.h"
#include "state/EngineLoop.h"
#include "state/HandoffInbox.h"
#include "state/PlatformCalls.h"
#include "state/RSSController.h"
#include "state/ShellState.h"
#include "state/SidebarDisplayMode.h"
#include "state/ToastBanner.h"
#include "state/TransfersController.h"
#include "state/UpdateController.h"
#include "state/UserDefaultsStore.h"

#include "engine/NetworkConnectivityStatus.h"
#include "engine/NetworkInterfaceOption.h"
#include "engine/RqbitDaemonManager.h"
#include "engine/RuntimeMemoryTelemetry.h"
#include "engine/VPNTunnelLockStatus.h"
#include "model/EngineConfiguration.h"
#include "model/GlobalSessionStats.h"
#include "model/PendingMagnetItem.h"
#include "model/TransferFileItem.h"
#include "model/TransferFilter.h"
#include "model/TransferItem.h"
#include "model/TransferSortOrder.h"
#include "platform/MemoryPressureMonitor.h"
#include "platform/NetworkPathMonitor.h"
#include "platform/PowerSource.h"
#include "platform/PowerStateObserver.h"
#include "rss/RSSAutomationService.h"
#include "rss/RSSDynamicSearchResults.h"
#include "rss/RSSFeedCandidate.h"
#include "rss/RSSMatchedEpisodeRecord.h"
#include "rss/RSSResolutionFilter.h"
#include "rss/RSSSubscriptionRule.h"
#include "rss/SeasonalAnimeQuickPick.h"
#include "update/AppUpdateService.h"
#include "update/AppUpdateState.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace fernwake {

// The controller's stored-defaults keys.
namespace AppStateKeys {
inline constexpr const char* engineConfig = EngineLoop::kEngineConfigKey;
inline constexpr const char* rssRules = RSSController::kRulesKey;
inline constexpr const char* rssMatchedHistory = RSSController::kMatchedHistoryKey;
inline constexpr const char* sidebarMode = ShellState::kSidebarModeKey;
inline constexpr const char* sortOrder = TransfersController::kSortOrderKey;
inline constexpr const char* showRawFilenames = TransfersController::kShowRawFilenamesKey;
// Links a later start handed over that are not yet with the engine or in the rules.
inline constexpr const char* handoffInbox = HandoffInbox::kInboxKey;
} // namespace AppStateKeys

// Everything the controller is built from. standard() makes the real parts; tests replace what they
// need (a virtual clock, a store in a temporary folder, an engine manager pointed at a test engine, the
// recording platform calls) and keep raw pointers to the parts they inspect.
struct AppStateServices {
    std::unique_ptr<RqbitDaemonManager> daemon;
    std::unique_ptr<RSSAutomationService> rssService;
    // The session the updater runs on; owned here when the updater was made by standard().
    std::unique_ptr<QNetworkAccessManager> sharedSession;
    std::unique_ptr<AppUpdateService> updateService;
    std::shared_ptr<UserDefaultsStore> defaults;
    std::shared_ptr<AppClock> clock;
    std::shared_ptr<PlatformCalls> platform;
    std::unique_ptr<NetworkPathMonitor> pathMonitor;
    std::unique_ptr<MemoryPressureMonitor> memoryPressure;
    std::unique_ptr<PowerStateObserver> powerObserver;

    // Machine probes (NetworkAndMemoryInspector's unless replaced).
    std::function<QList<NetworkInterfaceOption>()> interfaceProvider;
    std::function<PowerState()> powerStateReader;
    std::function<double()> residentMemoryMB;
    std::function<double(std::optional<qint32>)> processMemoryMB;

    // The running application as the updater sees it: its version texts (the build's own version and
    // build number unless replaced), its folder, its process id, where staging folders go and where the manifest is asked.
    std::optional<QString> bundleShortVersion;
    std::optional<QString> bundleVersion;
    QUrl currentBundleURL;
    qint32 currentPID = 0;
    QString updateCacheParentDirectory;
    QList<QUrl> manifestEndpoints;

    // The built-in anime search feed, "https://<host>/rss2?q={query}", host from the settings.
    QString defaultAnimeFeedTemplate;

    // The real parts: the engine manager with its default folder and interface list, the feed service
    // with its own session, the updater on a shared session, the store in the user's config folder, the
    // system clock, the Linux path, pressure and power monitors. `platform` is the desktop's calls
    // (DesktopPlatformCalls in the application, the recording calls of the testing library in tests).
    static AppStateServices standard(std::shared_ptr<PlatformCalls> platform);
    // Any part left empty is filled as standard() would, except the platform calls: they are always given.
    void fillMissing();
};

class AppState : public QObject {
    Q_OBJECT

    // 1-39, in the order of their start values.
    Q_PROPERTY(fernwake::AppSection selectedSection READ selectedSection WRITE setSelectedSection NOTIFY
            selectedSectionChanged)
    Q_PROPERTY(fernwake::SidebarDisplayMode sidebarMode READ sidebarMode WRITE setSidebarMode NOTIFY sidebarModeChanged)
    Q_PROPERTY(std::optional<double> sidebarCustomWidth READ sidebarCustomWidth WRITE setSidebarCustomWidth NOTIFY
            sidebarCustomWidthChanged)
    Q_PROPERTY(QList<fernwake::TransferItem> transfers READ transfers NOTIFY transfersChanged)
    Q_PROPERTY(QList<fernwake::PendingMagnetItem> pendingMagnets READ pendingMagnets NOTIFY pendingMagnetsChanged)
    Q_PROPERTY(fernwake::TransferFilter transferFilter READ transferFilter WRITE setTransferFilter NOTIFY
            transferFilterChanged)
    Q_PROPERTY(fernwake::TransferSortOrder sortOrder READ sortOrder WRITE setSortOrder NOTIFY sortOrderChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(bool showRawFilenames READ showRawFilenames NOTIFY showRawFilenamesChanged)
    Q_PROPERTY(fernwake::GlobalSessionStats globalStats READ globalStats NOTIFY globalStatsChanged)
    Q_PROPERTY(std::optional<QString> daemonErrorMessage READ daemonErrorMessage NOTIFY daemonErrorMessageChanged)
    Q_PROPERTY(std::optional<QString> freeDiskSpaceLabel READ freeDiskSpaceLabel NOTIFY freeDiskSpaceLabelChanged)
    Q_PROPERTY(bool showInlineAddBar READ showInlineAddBar WRITE setShowInlineAddBar NOTIFY showInlineAddBarChanged)
    Q_PROPERTY(QString addLinkInput READ addLinkInput WRITE setAddLinkInput NOTIFY addLinkInputChanged)
    Q_PROPERTY(QString addCustomDestinationFolder READ addCustomDestinationFolder WRITE setAddCustomDestinationFolder
            NOTIFY addCustomDestinationFolderChanged)
    Q_PROPERTY(std::optional<QString> addLinkError READ addLinkError WRITE setAddLinkError NOTIFY addLinkErrorChanged)
    Q_PROPERTY(std::optional<QString> inspectedTransferID READ inspectedTransferID WRITE setInspectedTransferID NOTIFY
            inspectedTransferIDChanged)
    Q_PROPERTY(std::optional<fernwake::TransferItem> pendingDeleteTransfer READ pendingDeleteTransfer WRITE
            setPendingDeleteTransfer NOTIFY pendingDeleteTransferChanged)
    Q_PROPERTY(std::optional<QString> glowreelPromoEpisodeTitle READ glowreelPromoEpisodeTitle WRITE
            setGlowreelPromoEpisodeTitle NOTIFY glowreelPromoEpisodeTitleChanged)
    Q_PROPERTY(std::optional<QString> previewedFeedTitle READ previewedFeedTitle NOTIFY previewedFeedTitleChanged)
    Q_PROPERTY(std::optional<QString> previewedFeedURL READ previewedFeedURL NOTIFY previewedFeedURLChanged)
    Q_PROPERTY(QList<fernwake::RSSFeedCandidate> previewedFeedItems READ previewedFeedItems WRITE setPreviewedFeedItems
            NOTIFY previewedFeedItemsChanged)
    Q_PROPERTY(bool isLoadingFeedPreview READ isLoadingFeedPreview NOTIFY isLoadingFeedPreviewChanged)
    Q_PROPERTY(std::optional<QString> feedPreviewError READ feedPreviewError NOTIFY feedPreviewErrorChanged)
    Q_PROPERTY(QList<fernwake::RSSSubscriptionRule> rssRules READ rssRules WRITE setRSSRules NOTIFY rssRulesChanged)
    Q_PROPERTY(QList<fernwake::RSSMatchedEpisodeRecord> rssMatchedHistory READ rssMatchedHistory WRITE
            setRSSMatchedHistory NOTIFY rssMatchedHistoryChanged)
    Q_PROPERTY(bool isSyncingRSS READ isSyncingRSS NOTIFY isSyncingRSSChanged)
    Q_PROPERTY(
        QList<fernwake::SeasonalAnimeQuickPick> airingAnimePicks READ airingAnimePicks NOTIFY airingAnimePicksChanged)
    Q_PROPERTY(std::optional<fernwake::RSSDynamicSearchResults> dynamicSearchResults READ dynamicSearchResults WRITE
            setDynamicSearchResults NOTIFY dynamicSearchResultsChanged)
    Q_PROPERTY(bool isSearchingDynamicRSS READ isSearchingDynamicRSS WRITE setIsSearchingDynamicRSS NOTIFY
            isSearchingDynamicRSSChanged)
    Q_PROPERTY(fernwake::EngineConfiguration config READ config NOTIFY configChanged)
    Q_PROPERTY(fernwake::AppUpdateState updateState READ updateState NOTIFY updateStateChanged)
    Q_PROPERTY(fernwake::NetworkConnectivityStatus networkStatus READ networkStatus NOTIFY networkStatusChanged)
    Q_PROPERTY(QList<fernwake::NetworkInterfaceOption> availableInterfaces READ availableInterfaces NOTIFY
            availableInterfacesChanged)
    Q_PROPERTY(fernwake::VPNTunnelLockStatus vpnLockStatus READ vpnLockStatus NOTIFY vpnLockStatusChanged)
    Q_PROPERTY(fernwake::RuntimeMemoryTelemetry memoryTelemetry READ memoryTelemetry NOTIFY memoryTelemetryChanged)
    Q_PROPERTY(bool isEngineSleeping READ isEngineSleeping NOTIFY isEngineSleepingChanged)
    Q_PROPERTY(std::optional<QUrl> installedGlowreelURL READ installedGlowreelURL NOTIFY installedGlowreelURLChanged)
    Q_PROPERTY(std::optional<fernwake::ToastBanner> toastBanner READ toastBanner WRITE setToastBanner NOTIFY
            toastBannerChanged)

public:
    // Fixed values of the loops and messages.
    static constexpr qint64 kPollSleepingOrFrozenMs = EngineLoop::kPollSleepingOrFrozenMs;
    static constexpr qint64 kPollBusyMs = EngineLoop::kPollBusyMs;
    static constexpr qint64 kPollSeedingOnBatteryMs = EngineLoop::kPollSeedingOnBatteryMs;
    static constexpr qint64 kPollSeedingMs = EngineLoop::kPollSeedingMs;
    static constexpr qint64 kPollIdleMs = EngineLoop::kPollIdleMs;
    static constexpr qint64 kPollControllerGoneMs = EngineLoop::kPollControllerGoneMs;
    static constexpr int kIdleSnapshotsBeforeSleep = EngineLoop::kIdleSnapshotsBeforeSleep;
    static constexpr qint64 kToastVisibleMs = ShellState::kToastVisibleMs;
    static constexpr qint64 kFeedTimerFirstRunMs = RSSController::kFeedTimerFirstRunMs;
    static constexpr qint64 kLaunchUpdateCheckDelayMs = UpdateController::kLaunchUpdateCheckDelayMs;
    static constexpr qint64 kHandoffSettleMs = TransfersController::kHandoffSettleMs;
    static constexpr int kMaxDispatchPerSync = RSSController::kMaxDispatchPerSync;
    static constexpr int kMaxAiringAnimePicks = RSSController::kMaxAiringAnimePicks;
    static constexpr qint64 kMinimumFeedIntervalMinutes = RSSController::kMinimumFeedIntervalMinutes;
    static constexpr qint64 kMaximumSavedRefreshMinutes = EngineLoop::kMaximumSavedRefreshMinutes;

    // The initializer: start values, services, the stored settings, rules, history and preferences, the
    // companion player, the interfaces and VPN lock, the free-space label and a first telemetry reading;
    // then the monitors and loops start. Neither launches nor contacts the engine.
    explicit AppState(AppStateServices services, QObject* parent = nullptr);
    // Releases the members only; shutdownForTermination() is what stops the loops and the engine.
    ~AppState() override;

    // --- Collaborators, for a screen that needs only one ---------------------------------------------

    ShellState& shellState() { return *m_shell; }
    TransfersController& transfersController() { return *m_transfers; }
    RSSController& rssController() { return *m_rss; }
    EngineLoop& engineLoop() { return *m_engine; }
    UpdateController& updateController() { return *m_updates; }
    HandoffInbox& handoffInbox() { return *m_inbox; }

    // --- Published properties -------------------------------------------------------------------------

    AppSection selectedSection() const { return m_shell->selectedSection(); }
    void setSelectedSection(AppSection section) { m_shell->setSelectedSection(section); }
    SidebarDisplayMode sidebarMode() const { return m_shell->sidebarMode(); }
    std::optional<double> sidebarCustomWidth() const { return m_shell->sidebarCustomWidth(); }
    void setSidebarCustomWidth(std::optional<double> width) { m_shell->setSidebarCustomWidth(width); }
    const QList<TransferItem>& transfers() const { return m_transfers->transfers(); }
    const QList<PendingMagnetItem>& pendingMagnets() const { return m_transfers->pendingMagnets(); }
    TransferFilter transferFilter() const { return m_transfers->transferFilter(); }
    void setTransferFilter(TransferFilter filter) { m_transfers->setTransferFilter(filter); }
    TransferSortOrder sortOrder() const { return m_transfers->sortOrder(); }
    const QString& searchQuery() const { return m_transfers->searchQuery(); }
    void setSearchQuery(const QString& query) { m_transfers->setSearchQuery(query); }
    bool showRawFilenames() const { return m_transfers->showRawFilenames(); }
    const GlobalSessionStats& globalStats() const { return m_engine->globalStats(); }
    const std::optional<QString>& daemonErrorMessage() const { return m_engine->daemonErrorMessage(); }
    const std::optional<QString>& freeDiskSpaceLabel() const { return m_engine->freeDiskSpaceLabel(); }
    bool showInlineAddBar() const { return m_transfers->showInlineAddBar(); }
    void setShowInlineAddBar(bool show) { m_transfers->setShowInlineAddBar(show); }
    const QString& addLinkInput() const { return m_transfers->addLinkInput(); }
    void setAddLinkInput(const QString& text) { m_transfers->setAddLinkInput(text); }
    const QString& addCustomDestinationFolder() const { return m_transfers->addCustomDestinationFolder(); }
    void setAddCustomDestinationFolder(const QString& folder) { m_transfers->setAddCustomDestinationFolder(folder); }
    const std::optional<QString>& addLinkError() const { return m_transfers->addLinkError(); }
    void setAddLinkError(const std::optional<QString>& error) { m_transfers->setAddLinkError(error); }
    const std::optional<QString>& inspectedTransferID() const { return m_transfers->inspectedTransferID(); }
    void setInspectedTransferID(const std::optional<QString>& id) { m_transfers->setInspectedTransferID(id); }
    const std::optional<TransferItem>& pendingDeleteTransfer() const { return m_transfers->pendingDeleteTransfer(); }
    void setPendingDeleteTransfer(const std::optional<TransferItem>& transfer)
    {
        m_transfers->setPendingDeleteTransfer(transfer);
    }
    const std::optional<QString>& glowreelPromoEpisodeTitle() const { return m_transfers->glowreelPromoEpisodeTitle(); }
    void setGlowreelPromoEpisodeTitle(const std::optional<QString>& title)
    {
        m_transfers->setGlowreelPromoEpisodeTitle(title);
    }
    const std::optional<QString>& previewedFeedTitle() const { return m_rss->previewedFeedTitle(); }
    const std::optional<QString>& previewedFeedURL() const { return m_rss->previewedFeedURL(); }
    const QList<RSSFeedCandidate>& previewedFeedItems() const { return m_rss->previewedFeedItems(); }
    void setPreviewedFeedItems(const QList<RSSFeedCandidate>& items) { m_rss->setPreviewedFeedItems(items); }
    bool isLoadingFeedPreview() const { return m_rss->isLoadingFeedPreview(); }
    const std::optional<QString>& feedPreviewError() const { return m_rss->feedPreviewError(); }
    const QList<RSSSubscriptionRule>& rssRules() const { return m_rss->rssRules(); }
    void setRSSRules(const QList<RSSSubscriptionRule>& rules) { m_rss->setRSSRules(rules); }
    const QList<RSSMatchedEpisodeRecord>& rssMatchedHistory() const { return m_rss->rssMatchedHistory(); }
    // Replaces the history in memory only; clearRSSMatchedHistory() also removes the stored one.
    void setRSSMatchedHistory(const QList<RSSMatchedEpisodeRecord>& history) { m_rss->setRSSMatchedHistory(history); }
    bool isSyncingRSS() const { return m_rss->isSyncingRSS(); }
    const QList<SeasonalAnimeQuickPick>& airingAnimePicks() const { return m_rss->airingAnimePicks(); }
    const std::optional<RSSDynamicSearchResults>& dynamicSearchResults() const { return m_rss->dynamicSearchResults(); }
    void setDynamicSearchResults(const std::optional<RSSDynamicSearchResults>& results)
    {
        m_rss->setDynamicSearchResults(results);
    }
    bool isSearchingDynamicRSS() const { return m_rss->isSearchingDynamicRSS(); }
    void setIsSearchingDynamicRSS(bool searching) { m_rss->setIsSearchingDynamicRSS(searching); }
    const EngineConfiguration& config() const { return m_engine->config(); }
    // The desktop seam: choosers, links, files and applications. The views ask it too, so a test's
    // recording calls see every desktop action.
    PlatformCalls& platform() const { return *m_services.platform; }
    const AppUpdateState& updateState() const { return m_updates->updateState(); }
    NetworkConnectivityStatus networkStatus() const { return m_engine->networkStatus(); }
    const QList<NetworkInterfaceOption>& availableInterfaces() const { return m_engine->availableInterfaces(); }
    const VPNTunnelLockStatus& vpnLockStatus() const { return m_engine->vpnLockStatus(); }
    const RuntimeMemoryTelemetry& memoryTelemetry() const { return m_engine->memoryTelemetry(); }
    bool isEngineSleeping() const { return m_engine->isEngineSleeping(); }
    const std::optional<QUrl>& installedGlowreelURL() const { return m_transfers->installedGlowreelURL(); }
    const std::optional<ToastBanner>& toastBanner() const { return m_shell->toastBanner(); }
    // The overlay's own dismissal (no animation of ours; the pending dismissal then finds nothing).
    void setToastBanner(const std::optional<ToastBanner>& banner) { m_shell->setToastBanner(banner); }

    // --- Derived values, computed at every read -----------------------------------------------------

    // transfers through transferFilter, then the trimmed lower-cased searchQuery, stably sorted by sortOrder.
    QList<TransferItem> filteredTransfers() const { return m_transfers->filteredTransfers(); }
    // The first transfer whose id is inspectedTransferID.
    std::optional<TransferItem> inspectedTransfer() const { return m_transfers->inspectedTransfer(); }
    // Connecting or downloading transfers plus pending links.
    int activeDownloadCount() const { return m_transfers->activeDownloadCount(); }
    int completedCount() const { return m_transfers->completedCount(); }
    int activeRSSRuleCount() const { return m_rss->activeRSSRuleCount(); }
    // The application's version ("1.1.2" without one) and build (6 without a whole decimal number).
    QString currentAppVersion() const { return m_updates->currentAppVersion(); }
    std::int64_t currentBuildNumber() const { return m_updates->currentBuildNumber(); }

    // The feed service, for the rule builder's match test (fetchCandidates).
    RSSAutomationService& rssService() { return m_rss->rssService(); }

    // --- Lifecycle -----------------------------------------------------------------------------------

    // Cancels the loops, the toast and live-search tasks and every pending add, removes the power
    // observer, stops the path monitor and the pressure source, and stops the engine synchronously.
    // Leaves an inert controller; a second call stops nothing new.
    void shutdownForTermination();

    // --- Stored state --------------------------------------------------------------------------------

    // Links a later start handed over: on disk, where a restart finds them, before this returns true
    // (only then is the later start answered), then handled as opened links. False when they could not
    // be kept; nothing is handled then.
    bool receiveHandedOverLinks(const QList<QUrl>& urls) { return m_inbox->receive(urls); }
    // Handles the handed-over links an earlier run kept but did not finish. Once, after start.
    void resumeHandedOverLinks() { m_inbox->resume(); }
    // The stored engine settings could not be read: the engine waits until the user saves settings.
    bool isEngineHeldForSettings() const { return m_engine->isEngineHeldForSettings(); }
    // What reading the stored state at start found wrong, as the start-up toast says it; empty when
    // nothing was.
    const QString& startupStoreReport() const { return m_startupStoreReport; }

    // --- Poll loop and engine snapshot --------------------------------------------------------------

    // Interfaces and VPN lock, then (unless frozen, or asleep with nothing pending) one engine snapshot,
    // the idle test and a telemetry refresh. Never throws: failures land in daemonErrorMessage.
    QCoro::Task<void> refreshEngineSnapshot() { return m_engine->refreshEngineSnapshot(); }

    // --- Toasts and interface preferences ------------------------------------------------------------

    void showToast(const QString& message, bool isError = false) { m_shell->showToast(message, isError); }
    void setSidebarMode(SidebarDisplayMode mode) { m_shell->setSidebarMode(mode); }
    void toggleSidebar() { m_shell->toggleSidebar(); }
    void setSortOrder(TransferSortOrder order) { m_transfers->setSortOrder(order); }
    void toggleFilenameDisplayMode() { m_transfers->toggleFilenameDisplayMode(); }

    // --- Adding links and files ---------------------------------------------------------------------

    // Adds one link with a pending row: the given text, else the add bar's text.
    void submitInlineMagnetOrURL(
        std::optional<QString> text = std::nullopt, std::optional<QString> customFolder = std::nullopt)
    {
        m_transfers->submitInlineMagnetOrURL(std::move(text), std::move(customFolder));
    }
    void cancelPendingMagnet(const QUuid& id) { m_transfers->cancelPendingMagnet(id); }
    void pasteMagnetFromClipboard() { m_transfers->pasteMagnetFromClipboard(); }
    void openTorrentFilePanel() { m_transfers->openTorrentFilePanel(); }
    // Adds the files and links one after another, without pending rows.
    void handleDroppedOrOpenedURLs(const QList<QUrl>& urls) { m_transfers->handleDroppedOrOpenedURLs(urls); }
    void chooseInlineDestinationFolder() { m_transfers->chooseInlineDestinationFolder(); }
    void openDefaultDownloadsFolder() { m_transfers->openDefaultDownloadsFolder(); }
    // Routes a link opened with the application: files, magnet links, "fernwake://add" and
    // "fernwake://add-rss", anything else as a pasted link.
    void handleIncomingURL(const QUrl& url);

    // --- Transfer actions ---------------------------------------------------------------------------

    void togglePauseResume(const TransferItem& transfer) { m_transfers->togglePauseResume(transfer); }
    void pauseAllTransfers() { m_transfers->pauseAllTransfers(); }
    void resumeAllTransfers() { m_transfers->resumeAllTransfers(); }
    void clearCompletedTransfers() { m_transfers->clearCompletedTransfers(); }
    void removeTransfer(const TransferItem& transfer, bool deleteFiles)
    {
        m_transfers->removeTransfer(transfer, deleteFiles);
    }
    void toggleFileInclusion(const TransferItem& transfer, qint64 fileIndex)
    {
        m_transfers->toggleFileInclusion(transfer, fileIndex);
    }
    void revealInFinder(
        const TransferItem& transfer, const std::optional<TransferFileItem>& specificFile = std::nullopt)
    {
        m_transfers->revealInFinder(transfer, specificFile);
    }

    // --- Companion player ---------------------------------------------------------------------------

    void watchInGlowreel(const TransferItem& transfer, const std::optional<TransferFileItem>& file = std::nullopt)
    {
        m_transfers->watchInGlowreel(transfer, file);
    }
    void sendFeedToGlowreelWatchlist(const QString& name, const QString& feedURL, const QString& filterKeywords)
    {
        m_transfers->sendFeedToGlowreelWatchlist(name, feedURL, filterKeywords);
    }
    void openDirectMediaInGlowreel(const QString& urlString, const QString& title)
    {
        m_transfers->openDirectMediaInGlowreel(urlString, title);
    }

    // --- RSS rules, sync and dispatch ---------------------------------------------------------------

    QCoro::Task<void> syncAllRSSRules(bool silent) { return m_rss->syncAllRSSRules(silent); }
    QCoro::Task<void> syncSingleRSSRule(QUuid id, bool silent, bool latestOnlyBaseline)
    {
        return m_rss->syncSingleRSSRule(id, silent, latestOnlyBaseline);
    }
    // nullopt on success, else the message for the user.
    std::optional<QString> addRSSRule(const QString& name, const QString& feedURL, RSSResolutionFilter resolution,
        bool requireHEVC, bool requireMultiOrDualSub, const QString& includeKeywords, const QString& excludeKeywords,
        const std::optional<QString>& destinationFolder, bool latestOnlyOnInitialSync)
    {
        return m_rss->addRSSRule(name, feedURL, resolution, requireHEVC, requireMultiOrDualSub, includeKeywords,
            excludeKeywords, destinationFolder, latestOnlyOnInitialSync);
    }
    void toggleRSSRule(const QUuid& id) { m_rss->toggleRSSRule(id); }
    // Both texts trimmed of white space and line breaks.
    void updateRSSRuleKeywords(const QUuid& id, const QString& includeKeywords, const QString& excludeKeywords)
    {
        m_rss->updateRSSRuleKeywords(id, includeKeywords, excludeKeywords);
    }
    void deleteRSSRule(const QUuid& id) { m_rss->deleteRSSRule(id); }
    void importRSSRulesFromPanel() { m_rss->importRSSRulesFromPanel(); }
    void importRSSRules(const QList<QUrl>& urls) { m_rss->importRSSRules(urls); }
    // Stores rssRules under "fernwake.rssRules.v1".
    void persistRSSRules() { m_rss->persistRSSRules(); }
    // The recently grabbed shelf's "Clear history": empties rssMatchedHistory and removes its stored key.
    void clearRSSMatchedHistory() { m_rss->clearRSSMatchedHistory(); }

    // --- Feed preview, live search and anime picks --------------------------------------------------

    QCoro::Task<void> previewRSSFeed(QString name, QString feedURL, QString queryHint)
    {
        return m_rss->previewRSSFeed(std::move(name), std::move(feedURL), std::move(queryHint));
    }
    void closeFeedPreview() { m_rss->closeFeedPreview(); }
    void runDynamicRSSSearch(const QString& text) { m_rss->runDynamicRSSSearch(text); }
    // Cancels the running live search: its late result is dropped; the results and the flag stay as
    // they are for the caller to set.
    void cancelDynamicSearch() { m_rss->cancelDynamicSearch(); }
    QCoro::Task<void> loadAiringAnimeIfNeeded() { return m_rss->loadAiringAnimeIfNeeded(); }
    QString preferredAnimeFeedTemplate() const { return m_rss->preferredAnimeFeedTemplate(); }

    // --- Settings -----------------------------------------------------------------------------------

    QCoro::Task<void> saveAndApplyConfiguration(EngineConfiguration configuration)
    {
        return m_engine->saveAndApplyConfiguration(std::move(configuration));
    }
    void bindVPNInterface(const QString& interfaceName) { m_engine->bindVPNInterface(interfaceName); }
    void setQuickDownloadLimitKBps(qint64 kilobytesPerSecond)
    {
        m_engine->setQuickDownloadLimitKBps(kilobytesPerSecond);
    }
    void setIdleBatterySleep(bool enabled) { m_engine->setIdleBatterySleep(enabled); }

    // --- Update control -----------------------------------------------------------------------------

    QCoro::Task<void> checkForUpdates(bool userInitiated) { return m_updates->checkForUpdates(userInitiated); }
    void downloadAndPrepareUpdate() { m_updates->downloadAndPrepareUpdate(); }
    void restartToUpdate() { m_updates->restartToUpdate(); }

    // --- For tests ----------------------------------------------------------------------------------

    int consecutiveIdleSnapshots() const { return m_engine->consecutiveIdleSnapshots(); }
    int pendingMagnetTaskCount() const { return m_transfers->pendingMagnetTaskCount(); }
    // Link adds with a pending row whose task has not ended yet, cancelled ones included.
    int runningPendingAddCount() const { return m_transfers->runningPendingAddCount(); }
    bool hasLoadedInitialSession() const { return m_engine->hasLoadedInitialSession(); }
    // Main-thread time of the last snapshot's assignment step (everything after the engine's answer), and
    // the total main-thread time spent dispatching RSS matches and storing rules and history.
    qint64 lastSnapshotAssignmentNs() const { return m_engine->lastSnapshotAssignmentNs(); }
    qint64 rssDispatchMainThreadNs() const { return m_rss->rssDispatchMainThreadNs(); }
    // Live searches that have ended, whether their result was kept or dropped.
    int finishedDynamicSearchCount() const { return m_rss->finishedDynamicSearchCount(); }

signals:
    void selectedSectionChanged();
    void sidebarModeChanged();
    void sidebarCustomWidthChanged();
    void transfersChanged();
    void pendingMagnetsChanged();
    void transferFilterChanged();
    void sortOrderChanged();
    void searchQueryChanged();
    void showRawFilenamesChanged();
    void globalStatsChanged();
    void daemonErrorMessageChanged();
    void freeDiskSpaceLabelChanged();
    void showInlineAddBarChanged();
    void addLinkInputChanged();
    void addCustomDestinationFolderChanged();
    void addLinkErrorChanged();
    void inspectedTransferIDChanged();
    void pendingDeleteTransferChanged();
    void glowreelPromoEpisodeTitleChanged();
    void previewedFeedTitleChanged();
    void previewedFeedURLChanged();
    void previewedFeedItemsChanged();
    void isLoadingFeedPreviewChanged();
    void feedPreviewErrorChanged();
    void rssRulesChanged();
    void rssMatchedHistoryChanged();
    void isSyncingRSSChanged();
    void airingAnimePicksChanged();
    void dynamicSearchResultsChanged();
    void isSearchingDynamicRSSChanged();
    void configChanged();
    void updateStateChanged();
    void networkStatusChanged();
    void availableInterfacesChanged();
    void vpnLockStatusChanged();
    void memoryTelemetryChanged();
    void isEngineSleepingChanged();
    void installedGlowreelURLChanged();
    void toastBannerChanged();

private:
    void makeCollaborators();
    void forwardSignals();
    void loadPersistedState();
    void readStoredLists();
    void reportStoreAtStart(const QStringList& notes);

    AppStateServices m_services;
    // Cancelled when destruction begins: services destroyed after that resume their waiting operations
    // while the collaborators still read as alive, and those must not report back.
    CancellationToken m_teardown;
    // Declared after the services they use, so that they go first.
    std::unique_ptr<ShellState> m_shell;
    std::unique_ptr<DurableSaves> m_saves;
    std::unique_ptr<EngineLoop> m_engine;
    std::unique_ptr<TransfersController> m_transfers;
    std::unique_ptr<RSSController> m_rss;
    std::unique_ptr<UpdateController> m_updates;
    std::unique_ptr<HandoffInbox> m_inbox;

    int m_droppedStoredRecords = 0;
    QString m_startupStoreReport;
};

} // namespace fernwake
