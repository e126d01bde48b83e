#pragma once

// RSS automation on the controller's side: the subscription rules and the grabbed history with their
// storage, the feed timer, syncing all rules or one and dispatching new matches to the engine, import,
// the feed preview, the live search and the airing anime picks.

#include "state/AppClock.h"
#include "state/DurableSaves.h"
#include "state/EngineWork.h"
#include "state/PlatformCalls.h"
#include "state/ShellState.h"
#include "state/StoredListEncoder.h"
#include "state/UserDefaultsStore.h"

#include "rss/RSSAutomationService.h"
#include "rss/RSSDynamicSearchResults.h"
#include "rss/RSSFeedCandidate.h"
#include "rss/RSSMatchedEpisodeRecord.h"
#include "rss/RSSResolutionFilter.h"
#include "rss/RSSSubscriptionRule.h"
#include "rss/SeasonalAnimeQuickPick.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace fernwake {

class RSSController : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kFeedTimerFirstRunMs = 6000;
    static constexpr int kMaxDispatchPerSync = 8;
    static constexpr int kMaxAiringAnimePicks = 8;
    static constexpr qint64 kMinimumFeedIntervalMinutes = 5;
    static constexpr const char* kRulesKey = "fernwake.rssRules.v1";
    static constexpr const char* kMatchedHistoryKey = "fernwake.rssMatchedHistory.v1";

    struct Services {
        RSSAutomationService* feeds = nullptr;
        std::shared_ptr<UserDefaultsStore> defaults;
        std::shared_ptr<AppClock> clock;
        std::shared_ptr<PlatformCalls> platform;
        // The built-in anime search feed, "https://<host>/rss2?q={query}".
        QString defaultAnimeFeedTemplate;
    };

    RSSController(Services services, EngineWork& engine, ShellState& shell, DurableSaves& saves,
        CancellationToken teardown, QObject* parent = nullptr);
    ~RSSController() override;

    // The rules and history read from the store at start, without announcing.
    void restore(QList<RSSSubscriptionRule> rules, QList<RSSMatchedEpisodeRecord> history);
    // The feed timer: a first sync of the enabled rules after kFeedTimerFirstRunMs, then every refresh
    // interval of the settings (never under kMinimumFeedIntervalMinutes).
    void startFeedTimer();
    // Ends the feed timer and the live search.
    void cancelTasks();

    // --- Published values ---------------------------------------------------------------------------

    const QList<RSSSubscriptionRule>& rssRules() const { return m_rssRules; }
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
    const std::optional<QString>& previewedFeedTitle() const { return m_previewedFeedTitle; }
    const std::optional<QString>& previewedFeedURL() const { return m_previewedFeedURL; }
    const QList<RSSFeedCandidate>& previewedFeedItems() const { return m_previewedFeedItems; }
    void setPreviewedFeedItems(const QList<RSSFeedCandidate>& items);
    bool isLoadingFeedPreview() const { return m_isLoadingFeedPreview; }
    const std::optional<QString>& feedPreviewError() const { return m_feedPreviewError; }

    int activeRSSRuleCount() const;
    // The feed service, for the rule builder's match test (fetchCandidates).
    RSSAutomationService& rssService() { return *m_services.feeds; }

    // --- Rules, sync and dispatch -------------------------------------------------------------------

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
    // Stores rssRules under kRulesKey.
    void persistRSSRules();
    // Empties rssMatchedHistory and removes its stored key.
    void clearRSSMatchedHistory();

    // --- Feed preview, live search and anime picks --------------------------------------------------

    QCoro::Task<void> previewRSSFeed(QString name, QString feedURL, QString queryHint);
    void closeFeedPreview();
    void runDynamicRSSSearch(const QString& text);
    // Cancels the running live search: its late result is dropped; the results and the flag stay.
    void cancelDynamicSearch();
    QCoro::Task<void> loadAiringAnimeIfNeeded();
    QString preferredAnimeFeedTemplate() const;

    // --- For tests ----------------------------------------------------------------------------------

    // Main-thread time spent dispatching matches and storing rules and history.
    qint64 rssDispatchMainThreadNs() const { return m_rssDispatchNs; }
    // Live searches that have ended, whether their result was kept or dropped.
    int finishedDynamicSearchCount() const { return m_finishedDynamicSearches; }

signals:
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

private:
    QCoro::Task<void> runFeedTimer(CancellationToken token);
    QCoro::Task<int> dispatchRSSMatches(QList<RSSFeedCandidate> matches, QUuid ruleID, bool silent);
    // Writes back what a sync of the rule learnt (last check, last error, seen items); false when the
    // rule is gone.
    bool mergeSyncResult(const RSSSubscriptionRule& synced);
    QCoro::Task<void> runImportedRuleSyncs(QList<QUuid> ids);
    QCoro::Task<void> runDynamicSearch(CancellationToken token, QString query, QList<RSSSubscriptionRule> rules);
    void persistRSSHistory();
    int indexOfRule(const QUuid& id) const;

    Services m_services;
    EngineWork& m_engine;
    ShellState& m_shell;
    DurableSaves& m_saves;
    CancellationToken m_teardown;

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

    std::optional<CancellationToken> m_rssTimerTask;
    std::optional<CancellationToken> m_dynamicSearchTask;
    bool m_didLoadAiringAnime = false;
    int m_finishedDynamicSearches = 0;
    // Counts feed previews opened and closed; a preview applies its result only while it is the latest.
    quint64 m_feedPreviewRequest = 0;
    qint64 m_rssDispatchNs = 0;
    std::shared_ptr<StoredListEncoder<RSSSubscriptionRule>> m_ruleEncoder =
        std::make_shared<StoredListEncoder<RSSSubscriptionRule>>();
    std::shared_ptr<StoredListEncoder<RSSMatchedEpisodeRecord>> m_historyEncoder =
        std::make_shared<StoredListEncoder<RSSMatchedEpisodeRecord>>();
};

} // namespace fernwake
