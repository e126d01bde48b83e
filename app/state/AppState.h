#pragma once

// The one controller of the application. It lives on the main thread for the whole run, holds every
// value a screen shows as a property with a change signal, owns the engine, feed and update services and
// the long-lived loops (poll loop, feed timer, toast dismissal, live search, pending link adds), and
// carries out every user action. Screens read its properties and call one method per action; they never
// reach the engine, the feeds or the updater themselves.
//
// Published values are assigned only when they differ from the value held (records compared field by
// field, lists element by element), so a steady state emits no change signal. Derived lists and counts
// are computed at every read.

#include "state/AppClock.h"
#include "state/AppSection.h"
#include "state/DurableSaves.h"
#include "state/PlatformCalls.h"
#include "state/ShellState.h"
#include "state/SidebarDisplayMode.h"
#include "state/StoredListEncoder.h"
#include "state/ToastBanner.h"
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

#include <QHash>
#include <QList>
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

#include <QNetworkAccessManager>

namespace fernwake {

// The controller's stored-defaults keys.
namespace AppStateKeys {
inline constexpr const char* engineConfig = "fernwake.engineConfig.v1";
inline constexpr const char* rssRules = "fernwake.rssRules.v1";
inline constexpr const char* rssMatchedHistory = "fernwake.rssMatchedHistory.v1";
inline constexpr const char* sidebarMode = ShellState::kSidebarModeKey;
inline constexpr const char* sortOrder = "fernwake.sortOrder.v1";
inline constexpr const char* showRawFilenames = "fernwake.showRawFilenames.v1";
// Links a later start handed over that are not yet with the engine or in the rules.
inline constexpr const char* handoffInbox = "fernwake.handoffInbox.v1";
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
    // (DesktopPlatformCalls in the application); absent, the recording calls stand in.
    static AppStateServices standard(std::shared_ptr<PlatformCalls> platform = {});
    // Any part left empty is filled as standard() would.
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
    static constexpr qint64 kPollSleepingOrFrozenMs = 12000;
    static constexpr qint64 kPollBusyMs = 1200;
    static constexpr qint64 kPollSeedingOnBatteryMs = 4500;
    static constexpr qint64 kPollSeedingMs = 3500;
    static constexpr qint64 kPollIdleMs = 8000;
    static constexpr qint64 kPollControllerGoneMs = 5000;
    static constexpr int kIdleSnapshotsBeforeSleep = 2;
    static constexpr qint64 kToastVisibleMs = ShellState::kToastVisibleMs;
    static constexpr qint64 kFeedTimerFirstRunMs = 6000;
    static constexpr qint64 kLaunchUpdateCheckDelayMs = UpdateController::kLaunchUpdateCheckDelayMs;
    static constexpr qint64 kHandoffSettleMs = 200;
    static constexpr int kMaxDispatchPerSync = 8;
    static constexpr int kMaxAiringAnimePicks = 8;
    static constexpr qint64 kMinimumFeedIntervalMinutes = 5;
    static constexpr qint64 kMaximumSavedRefreshMinutes = 1440;

    // The real controller without a desktop: AppStateServices::standard() with the recording platform
    // calls standing in (no clipboard, no choosers). The application passes desktopAppStateServices()
    // (app/state/desktop) instead.
    AppState();
    // The initializer: start values, services, the stored settings, rules, history and preferences, the
    // companion player, the interfaces and VPN lock, the free-space label and a first telemetry reading;
    // then the monitors and loops start. Neither launches nor contacts the engine.
    explicit AppState(AppStateServices services, QObject* parent = nullptr);
    // Releases the members only; shutdownForTermination() is what stops the loops and the engine.
    ~AppState() override;

    // --- Published properties -------------------------------------------------------------------------

    AppSection selectedSection() const { return m_shell->selectedSection(); }
    void setSelectedSection(AppSection section);
    SidebarDisplayMode sidebarMode() const { return m_shell->sidebarMode(); }
    std::optional<double> sidebarCustomWidth() const { return m_shell->sidebarCustomWidth(); }
    void setSidebarCustomWidth(std::optional<double> width);
    const QList<TransferItem>& transfers() const { return m_transfers; }
    const QList<PendingMagnetItem>& pendingMagnets() const { return m_pendingMagnets; }
    TransferFilter transferFilter() const { return m_transferFilter; }
    void setTransferFilter(TransferFilter filter);
    TransferSortOrder sortOrder() const { return m_sortOrder; }
    const QString& searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString& query);
    bool showRawFilenames() const { return m_showRawFilenames; }
    const GlobalSessionStats& globalStats() const { return m_globalStats; }
    const std::optional<QString>& daemonErrorMessage() const { return m_daemonErrorMessage; }
    const std::optional<QString>& freeDiskSpaceLabel() const { return m_freeDiskSpaceLabel; }
    bool showInlineAddBar() const { return m_showInlineAddBar; }
    void setShowInlineAddBar(bool show);
    const QString& addLinkInput() const { return m_addLinkInput; }
    void setAddLinkInput(const QString& text);
    const QString& addCustomDestinationFolder() const { return m_addCustomDestinationFolder; }
    void setAddCustomDestinationFolder(const QString& folder);
    const std::optional<QString>& addLinkError() const { return m_addLinkError; }
    void setAddLinkError(const std::optional<QString>& error);
    const std::optional<QString>& inspectedTransferID() const { return m_inspectedTransferID; }
    void setInspectedTransferID(const std::optional<QString>& id);
    const std::optional<TransferItem>& pendingDeleteTransfer() const { return m_pendingDeleteTransfer; }
    void setPendingDeleteTransfer(const std::optional<TransferItem>& transfer);
    const std::optional<QString>& glowreelPromoEpisodeTitle() const { return m_glowreelPromoEpisodeTitle; }
    void setGlowreelPromoEpisodeTitle(const std::optional<QString>& title);
    const std::optional<QString>& previewedFeedTitle() const { return m_previewedFeedTitle; }
    const std::optional<QString>& previewedFeedURL() const { return m_previewedFeedURL; }
    const QList<RSSFeedCandidate>& previewedFeedItems() const { return m_previewedFeedItems; }
    void setPreviewedFeedItems(const QList<RSSFeedCandidate>& items);
    bool isLoadingFeedPreview() const { return m_isLoadingFeedPreview; }
    const std::optional<QString>& feedPreviewError() const { return m_feedPreviewError; }
    const QList<RSSSubscriptionRule>& rssRules() const { return m_rssRules; }
    // Replaces the list as a screen edits it; not stored (persistRSSRules() stores).
    void setRSSRules(const QList<RSSSubscriptionRule>& rules);
    const QList<RSSMatchedEpisodeRecord>& rssMatchedHistory() const { return m_rssMatchedHistory; }
    // Replaces the history in memory only; clearRSSMatchedHistory() also removes the stored one.
    void setRSSMatchedHistory(const QList<RSSMatchedEpisodeRecord>& history);
    bool isSyncingRSS() const { return m_isSyncingRSS; }
    const QList<SeasonalAnimeQuickPick>& airingAnimePicks() const { return m_airingAnimePicks; }
    const std::optional<RSSDynamicSearchResults>& dynamicSearchResults() const { return m_dynamicSearchResults; }
    void setDynamicSearchResults(const std::optional<RSSDynamicSearchResults>& results);
    bool isSearchingDynamicRSS() const { return m_isSearchingDynamicRSS; }
    void setIsSearchingDynamicRSS(bool searching);
    const EngineConfiguration& config() const { return m_config; }
    const AppUpdateState& updateState() const { return m_updates->updateState(); }
    NetworkConnectivityStatus networkStatus() const { return m_networkStatus; }
    const QList<NetworkInterfaceOption>& availableInterfaces() const { return m_availableInterfaces; }
    const VPNTunnelLockStatus& vpnLockStatus() const { return m_vpnLockStatus; }
    const RuntimeMemoryTelemetry& memoryTelemetry() const { return m_memoryTelemetry; }
    bool isEngineSleeping() const { return m_isEngineSleeping; }
    const std::optional<QUrl>& installedGlowreelURL() const { return m_installedGlowreelURL; }
    const std::optional<ToastBanner>& toastBanner() const { return m_shell->toastBanner(); }
    // The overlay's own dismissal (no animation of ours; the pending dismissal then finds nothing).
    void setToastBanner(const std::optional<ToastBanner>& banner);

    // --- Derived values, computed at every read -----------------------------------------------------

    // transfers through transferFilter, then the trimmed lower-cased searchQuery, stably sorted by sortOrder.
    QList<TransferItem> filteredTransfers() const;
    // The first transfer whose id is inspectedTransferID.
    std::optional<TransferItem> inspectedTransfer() const;
    // Connecting or downloading transfers plus pending links.
    int activeDownloadCount() const;
    int completedCount() const;
    int activeRSSRuleCount() const;
    // The application's version ("1.1.2" without one) and build (6 without a whole decimal number).
    QString currentAppVersion() const { return m_updates->currentAppVersion(); }
    std::int64_t currentBuildNumber() const { return m_updates->currentBuildNumber(); }

    // --- Collaborators, for a screen that needs only one ---------------------------------------------

    ShellState& shellState() { return *m_shell; }
    UpdateController& updateController() { return *m_updates; }

    // The feed service, for the rule builder's match test (fetchCandidates).
    RSSAutomationService& rssService() { return *m_rssService; }

    // --- Lifecycle -----------------------------------------------------------------------------------

    // Cancels the loops, the toast and live-search tasks and every pending add, removes the power
    // observer, stops the path monitor and the pressure source, and stops the engine synchronously.
    // Leaves an inert controller; a second call stops nothing new.
    void shutdownForTermination();

    // --- Stored state --------------------------------------------------------------------------------

    // Links a later start handed over: on disk, where a restart finds them, before this returns true
    // (only then is the later start answered), then handled as opened links. False when they could not
    // be kept; nothing is handled then.
    bool receiveHandedOverLinks(const QList<QUrl>& urls);
    // Handles the handed-over links an earlier run kept but did not finish. Once, after start.
    void resumeHandedOverLinks();
    // The stored engine settings could not be read: the engine waits until the user saves settings.
    bool isEngineHeldForSettings() const { return m_engineHeldForSettings; }
    // What reading the stored state at start found wrong, as the start-up toast says it; empty when
    // nothing was.
    const QString& startupStoreReport() const { return m_startupStoreReport; }

    // --- Poll loop and engine snapshot --------------------------------------------------------------

    // Interfaces and VPN lock, then (unless frozen, or asleep with nothing pending) one engine snapshot,
    // the idle test and a telemetry refresh. Never throws: failures land in daemonErrorMessage.
    QCoro::Task<void> refreshEngineSnapshot();

    // --- Toasts and interface preferences ------------------------------------------------------------

    void showToast(const QString& message, bool isError = false);
    void setSidebarMode(SidebarDisplayMode mode);
    void toggleSidebar();
    void setSortOrder(TransferSortOrder order);
    void toggleFilenameDisplayMode();

    // --- Adding links and files ---------------------------------------------------------------------

    // Adds one link with a pending row: the given text, else the add bar's text.
    void submitInlineMagnetOrURL(
        std::optional<QString> text = std::nullopt, std::optional<QString> customFolder = std::nullopt);
    void cancelPendingMagnet(const QUuid& id);
    void pasteMagnetFromClipboard();
    void openTorrentFilePanel();
    // Adds the files and links one after another, without pending rows.
    void handleDroppedOrOpenedURLs(const QList<QUrl>& urls);
    void chooseInlineDestinationFolder();
    void openDefaultDownloadsFolder();
    // Routes a link opened with the application: files, magnet links, "fernwake://add" and
    // "fernwake://add-rss", anything else as a pasted link.
    void handleIncomingURL(const QUrl& url);

    // --- Transfer actions ---------------------------------------------------------------------------

    void togglePauseResume(const TransferItem& transfer);
    void pauseAllTransfers();
    void resumeAllTransfers();
    void clearCompletedTransfers();
    void removeTransfer(const TransferItem& transfer, bool deleteFiles);
    void toggleFileInclusion(const TransferItem& transfer, qint64 fileIndex);
    void revealInFinder(
        const TransferItem& transfer, const std::optional<TransferFileItem>& specificFile = std::nullopt);

    // --- Companion player ---------------------------------------------------------------------------

    void watchInGlowreel(const TransferItem& transfer, const std::optional<TransferFileItem>& file = std::nullopt);
    void sendFeedToGlowreelWatchlist(const QString& name, const QString& feedURL, const QString& filterKeywords);
    void openDirectMediaInGlowreel(const QString& urlString, const QString& title);

    // --- RSS rules, sync and dispatch ---------------------------------------------------------------

    QCoro::Task<void> syncAllRSSRules(bool silent);
    QCoro::Task<void> syncSingleRSSRule(QUuid id, bool silent, bool latestOnlyBaseline);
    // nullopt on success, else the message for the user.
    std::optional<QString> addRSSRule(const QString& name, const QString& feedURL, RSSResolutionFilter resolution,
        bool requireHEVC, bool requireMultiOrDualSub, const QString& includeKeywords, const QString& excludeKeywords,
        const std::optional<QString>& destinationFolder, bool latestOnlyOnInitialSync);
    void toggleRSSRule(const QUuid& id);
    // Both texts trimmed of white space and line breaks.
    void updateRSSRuleKeywords(const QUuid& id, const QString& includeKeywords, const QString& excludeKeywords);
    void deleteRSSRule(const QUuid& id);
    void importRSSRulesFromPanel();
    void importRSSRules(const QList<QUrl>& urls);
    // Stores rssRules under "fernwake.rssRules.v1".
    void persistRSSRules();
    // The recently grabbed shelf's "Clear history": empties rssMatchedHistory and removes its stored key.
    void clearRSSMatchedHistory();

    // --- Feed preview, live search and anime picks --------------------------------------------------

    QCoro::Task<void> previewRSSFeed(QString name, QString feedURL, QString queryHint);
    void closeFeedPreview();
    void runDynamicRSSSearch(const QString& text);
    // Cancels the running live search: its late result is dropped; the results and the flag stay as
    // they are for the caller to set.
    void cancelDynamicSearch();
    QCoro::Task<void> loadAiringAnimeIfNeeded();
    QString preferredAnimeFeedTemplate() const;

    // --- Settings -----------------------------------------------------------------------------------

    QCoro::Task<void> saveAndApplyConfiguration(EngineConfiguration configuration);
    void bindVPNInterface(const QString& interfaceName);
    void setQuickDownloadLimitKBps(qint64 kilobytesPerSecond);
    void setIdleBatterySleep(bool enabled);

    // --- Update control -----------------------------------------------------------------------------

    QCoro::Task<void> checkForUpdates(bool userInitiated);
    void downloadAndPrepareUpdate();
    void restartToUpdate();

    // --- For tests ----------------------------------------------------------------------------------

    int consecutiveIdleSnapshots() const { return m_consecutiveIdleSnapshots; }
    int pendingMagnetTaskCount() const { return static_cast<int>(m_pendingMagnetTasks.size()); }
    // Link adds with a pending row whose task has not ended yet, cancelled ones included.
    int runningPendingAddCount() const { return m_runningPendingAdds; }
    bool hasLoadedInitialSession() const { return m_hasLoadedInitialSession; }
    // Main-thread time of the last snapshot's assignment step (everything after the engine's answer), and
    // the total main-thread time spent dispatching RSS matches and storing rules and history.
    qint64 lastSnapshotAssignmentNs() const { return m_lastSnapshotAssignmentNs; }
    qint64 rssDispatchMainThreadNs() const { return m_rssDispatchNs; }
    // Live searches that have ended, whether their result was kept or dropped.
    int finishedDynamicSearchCount() const { return m_finishedDynamicSearches; }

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
    // Assigns and announces only a different value.
    template <typename T>
    bool assign(T& field, const T& value, void (AppState::*signal)());
    // Assigns and announces always.
    template <typename T>
    void assignAlways(T& field, const T& value, void (AppState::*signal)());

    void loadPersistedState();
    void startMonitorsAndLoops();

    // Poll loop and guards.
    qint64 adaptivePollMilliseconds() const;
    QCoro::Task<void> runPollLoop(CancellationToken token);
    QCoro::Task<void> handleLiveNetworkInterfaceChange();
    QCoro::Task<void> refreshTelemetryOnly(std::optional<bool> forcePressureWarning);
    void applyFreezeSteps(const QString& interfaceName);
    void runIdleTest(const QList<TransferItem>& received, bool overlappedAnAction);
    void onPathUpdated(NetworkPath path);
    void wakeEngine();
    // Marks the start of a snapshot, a user action or a freeze; a snapshot's reading is applied only
    // when nothing began after it.
    quint64 beginStateEpoch();
    RuntimeMemoryTelemetry telemetryReading(std::optional<qint32> enginePID, bool pressureWarning) const;

    // Adding.
    QCoro::Task<void> runPendingAdd(
        CancellationToken token, PendingMagnetItem item, QString text, QString folder, QString title);
    QCoro::Task<void> runDroppedOrOpenedAdds(QList<QUrl> urls);
    void removePendingMagnet(const QUuid& id);

    // Transfer actions.
    QCoro::Task<void> runTogglePauseResume(TransferItem transfer);
    QCoro::Task<void> runBulkPauseResume(bool pause);
    QCoro::Task<void> runClearCompleted(QList<TransferItem> finished);
    QCoro::Task<void> runRemoveTransfer(TransferItem transfer, bool deleteFiles);
    // Awaits one engine request of a user action, counted in flight meanwhile so that the idle test does
    // not stop the engine under it; a failure becomes an error toast. True when it succeeded and the
    // controller may go on.
    QCoro::Task<bool> runEngineAction(std::function<QCoro::Task<void>()> request);
    QCoro::Task<void> runFileSelection(TransferItem transfer, QList<qint64> indices);

    // Companion player.
    QCoro::Task<void> runWatchInGlowreel(TransferItem transfer, std::optional<TransferFileItem> file);

    // RSS.
    QCoro::Task<void> runFeedTimer(CancellationToken token);
    QCoro::Task<int> dispatchRSSMatches(QList<RSSFeedCandidate> matches, QUuid ruleID, bool silent);
    // Writes back what a sync of the rule learnt (last check, last error, seen items); false when the
    // rule is gone.
    bool mergeSyncResult(const RSSSubscriptionRule& synced);
    QCoro::Task<void> runImportedRuleSyncs(QList<QUuid> ids);
    QCoro::Task<void> runDynamicSearch(CancellationToken token, QString query, QList<RSSSubscriptionRule> rules);
    void persistRSSHistory();
    int indexOfRule(const QUuid& id) const;

    // Settings.
    void storeConfiguration();

    // Stored state.
    void readStoredLists();
    void reportStoreAtStart(const QStringList& notes);
    QCoro::Task<void> runHandedOverLinks(QList<QPair<QUuid, QUrl>> entries);
    void storeHandoffInbox();
    void forgetHandedOverLink(const QUuid& entry);
    void forgetPendingHandoff(const QUuid& pendingID);

    // Published state, in the order of the start values.
    QList<TransferItem> m_transfers;
    QList<PendingMagnetItem> m_pendingMagnets;
    TransferFilter m_transferFilter = TransferFilter::all;
    TransferSortOrder m_sortOrder = TransferSortOrder::recent;
    QString m_searchQuery;
    bool m_showRawFilenames = false;
    GlobalSessionStats m_globalStats;
    std::optional<QString> m_daemonErrorMessage;
    std::optional<QString> m_freeDiskSpaceLabel;
    bool m_showInlineAddBar = false;
    QString m_addLinkInput;
    QString m_addCustomDestinationFolder;
    std::optional<QString> m_addLinkError;
    std::optional<QString> m_inspectedTransferID;
    std::optional<TransferItem> m_pendingDeleteTransfer;
    std::optional<QString> m_glowreelPromoEpisodeTitle;
    std::optional<QString> m_previewedFeedTitle;
    std::optional<QString> m_previewedFeedURL;
    QList<RSSFeedCandidate> m_previewedFeedItems;
    bool m_isLoadingFeedPreview = false;
    std::optional<QString> m_feedPreviewError;
    QList<RSSSubscriptionRule> m_rssRules;
    QList<RSSMatchedEpisodeRecord> m_rssMatchedHistory;
    bool m_isSyncingRSS = false;
    QList<SeasonalAnimeQuickPick> m_airingAnimePicks;
    std::optional<RSSDynamicSearchResults> m_dynamicSearchResults;
    bool m_isSearchingDynamicRSS = false;
    EngineConfiguration m_config;
    NetworkConnectivityStatus m_networkStatus = NetworkConnectivityStatus::online;
    QList<NetworkInterfaceOption> m_availableInterfaces;
    VPNTunnelLockStatus m_vpnLockStatus = VPNTunnelLockStatus::unlocked();
    RuntimeMemoryTelemetry m_memoryTelemetry;
    bool m_isEngineSleeping = false;
    std::optional<QUrl> m_installedGlowreelURL;

    // Services and private members.
    AppStateServices m_services;
    // Cancelled when destruction begins: services destroyed after that resume their waiting operations
    // while the controller's pointer still reads as alive, and those must not report back.
    CancellationToken m_teardown;
    std::unique_ptr<ShellState> m_shell;
    std::unique_ptr<DurableSaves> m_saves;
    std::unique_ptr<UpdateController> m_updates;
    RqbitDaemonManager* m_daemon = nullptr;
    RSSAutomationService* m_rssService = nullptr;
    std::optional<CancellationToken> m_pollTask;
    std::optional<CancellationToken> m_rssTimerTask;
    std::optional<CancellationToken> m_dynamicSearchTask;
    // Ends the player hand-off's settling waits, which would otherwise outlive the controller.
    CancellationToken m_handoffSettle;
    bool m_powerStateObserverActive = false;
    bool m_didLoadAiringAnime = false;
    bool m_hasLoadedInitialSession = false;
    int m_consecutiveIdleSnapshots = 0;
    // Adds of opened files and feed matches still on their way to the engine. Until they are listed the
    // snapshots look idle, and sleeping then would stop the engine under the add's request.
    int m_addsInFlight = 0;
    int m_runningPendingAdds = 0;
    // Counts every wake, so that a snapshot can tell whether an action began while it was being read.
    quint64 m_engineWakes = 0;
    quint64 m_stateEpoch = 0;
    QHash<QUuid, CancellationToken> m_pendingMagnetTasks;
    int m_finishedDynamicSearches = 0;
    // Counts feed previews opened and closed; a preview applies its result only while it is the latest.
    quint64 m_feedPreviewRequest = 0;
    qint64 m_lastSnapshotAssignmentNs = 0;
    // The set-aside session file last told to the user, so each engine's report is told once.
    std::optional<QString> m_toldSessionSetAside;
    qint64 m_rssDispatchNs = 0;
    std::shared_ptr<StoredListEncoder<RSSSubscriptionRule>> m_ruleEncoder =
        std::make_shared<StoredListEncoder<RSSSubscriptionRule>>();
    std::shared_ptr<StoredListEncoder<RSSMatchedEpisodeRecord>> m_historyEncoder =
        std::make_shared<StoredListEncoder<RSSMatchedEpisodeRecord>>();
    bool m_engineHeldForSettings = false;
    int m_droppedStoredRecords = 0;
    QString m_startupStoreReport;
    QList<QPair<QUuid, QUrl>> m_handoffInbox;
    // Pending rows of handed-over links, to the inbox entries they came from.
    QHash<QUuid, QUuid> m_handoffByPending;
    bool m_keepHandoffInbox = false;
};

template <typename T>
bool AppState::assign(T& field, const T& value, void (AppState::*signal)())
{
    if (field == value)
        return false;
    field = value;
    emit(this->*signal)();
    return true;
}

template <typename T>
void AppState::assignAlways(T& field, const T& value, void (AppState::*signal)())
{
    field = value;
    emit(this->*signal)();
}

} // namespace fernwake
