// RSS automation on the controller's side: the feed timer, syncing all rules or one, the dispatch of new
// matches into transfers and history, the rule operations, import, storage, and the feed preview, live
// search and anime picks.

#include "state/RSSController.h"

#include "state/AppStateInternal.h"

#include "rss/CuratedTorrentFeedDirectory.h"
#include "rss/QBittorrentRSSImporter.h"
#include "rss/RSSAutomationError.h"
#include "rss/StoredTextBounds.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>

namespace fernwake {

using appstate::assign;
using appstate::errorText;
using appstate::failureOf;
using appstate::quoted;

namespace {

// The three anime indexers whose feeds the template choice recognises; the first is the built-in
// template's host.
const QStringList kAnimeIndexerKeywords{
    QStringLiteral("animetosho"), QStringLiteral("subsplease"), QStringLiteral("nyaa")};

// An empty file that opens gives an empty array and not nullopt, so callers still hand it to the
// parser; nullopt means the file could not be opened.
std::optional<QByteArray> readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Two rules count as one subscription when feed address and include keywords agree, ignoring case;
// name, folder, exclusions and filters play no part. One feed with "Frieren" and with "frieren" is
// a single subscription, with "Frieren 1080p" a second one.
bool sameSubscription(const RSSSubscriptionRule& rule, const QString& feedURL, const QString& includeKeywords)
{
    return QString::compare(rule.feedURL, feedURL, Qt::CaseInsensitive) == 0
        && QString::compare(rule.includeKeywords, includeKeywords, Qt::CaseInsensitive) == 0;
}

} // namespace

// The picks start with the built-in list, so there is something to show before
// loadAiringAnimeIfNeeded() has an answer. No background work begins here; startFeedTimer() does
// that.
RSSController::RSSController(Services services, EngineWork& engine, ShellState& shell, DurableSaves& saves,
    CancellationToken teardown, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_engine(engine)
    , m_shell(shell)
    , m_saves(saves)
    , m_teardown(std::move(teardown))
    , m_airingAnimePicks(CuratedTorrentFeedDirectory::fallbackSeasonalAnime())
{ }

RSSController::~RSSController()
{
    cancelTasks();
}

void RSSController::restore(QList<RSSSubscriptionRule> rules, QList<RSSMatchedEpisodeRecord> history)
{
    // Both lists are set directly: no change signal is emitted and nothing is written back to the
    // store they came from.
    m_rssRules = std::move(rules);
    m_rssMatchedHistory = std::move(history);
}

void RSSController::startFeedTimer()
{
    // The token stays in the member while the loop gets a copy, which is how cancelTasks() reaches
    // a loop that is asleep on the clock.
    m_rssTimerTask = CancellationToken();
    runFeedTimer(*m_rssTimerTask);
}

void RSSController::cancelTasks()
{
    if (m_rssTimerTask)
        m_rssTimerTask->cancel();
    if (m_dynamicSearchTask)
        m_dynamicSearchTask->cancel();
}

void RSSController::setRSSRules(const QList<RSSSubscriptionRule>& rules)
{
    // This changes the list in memory only; a caller that wants it on disk has to call
    // persistRSSRules() as well.
    assign(this, m_rssRules, rules, &RSSController::rssRulesChanged);
}

void RSSController::setRSSMatchedHistory(const QList<RSSMatchedEpisodeRecord>& history)
{
    assign(this, m_rssMatchedHistory, history, &RSSController::rssMatchedHistoryChanged);
}

void RSSController::setDynamicSearchResults(const std::optional<RSSDynamicSearchResults>& results)
{
    assign(this, m_dynamicSearchResults, results, &RSSController::dynamicSearchResultsChanged);
}

void RSSController::setIsSearchingDynamicRSS(bool searching)
{
    assign(this, m_isSearchingDynamicRSS, searching, &RSSController::isSearchingDynamicRSSChanged);
}

void RSSController::setPreviewedFeedItems(const QList<RSSFeedCandidate>& items)
{
    assign(this, m_previewedFeedItems, items, &RSSController::previewedFeedItemsChanged);
}

int RSSController::activeRSSRuleCount() const
{
    return static_cast<int>(
        std::count_if(m_rssRules.begin(), m_rssRules.end(), [](const RSSSubscriptionRule& r) { return r.isEnabled; }));
}

// The index holds only until the list next changes. Rules can be added or removed during any
// co_await, so the coroutines keep the id and look the index up again afterwards.
int RSSController::indexOfRule(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_rssRules.size(); ++i) {
        if (m_rssRules.at(i).id == id)
            return static_cast<int>(i);
    }
    return -1;
}

// --- Feed timer and syncs ------------------------------------------------------------------------------

QCoro::Task<void> RSSController::runFeedTimer(CancellationToken token)
{
    const appstate::Liveness self(this, m_teardown);
    // The coroutine holds its own reference to the clock, so the sleeps below do not reach through
    // a controller that may be gone when they end.
    const std::shared_ptr<AppClock> clock = m_services.clock;
    co_await clock->sleep(std::chrono::milliseconds(kFeedTimerFirstRunMs), token, QStringLiteral("feedTimer"));
    for (;;) {
        // Both conditions are tested after each suspension, before self is used: the token ends
        // the loop on request, self ends it when the controller has gone.
        if (token.isCancelled() || !self)
            co_return;
        if (self->activeRSSRuleCount() > 0)
            co_await self->syncAllRSSRules(true);
        if (token.isCancelled() || !self)
            co_return;
        // The setting is read anew each round, so a changed interval applies from the next sleep.
        // The lower bound keeps a zero or negative setting from turning the loop into constant
        // fetching. The wait runs from the end of a sync, not from its start.
        const qint64 minutes = std::max(self->m_engine.config().rssRefreshMinutes, kMinimumFeedIntervalMinutes);
        co_await clock->sleep(std::chrono::minutes(minutes), token, QStringLiteral("feedTimer"));
    }
}

QCoro::Task<void> RSSController::syncAllRSSRules(bool silent)
{
    // The flag is tested and set before the first suspension, so a second call, say from the timer
    // during a manual sync, returns at once instead of fetching every feed twice.
    if (m_isSyncingRSS)
        co_return;
    const appstate::Liveness self(this, m_teardown);
    assign(this, m_isSyncingRSS, true, &RSSController::isSyncingRSSChanged);
    // The ids are collected up front because the rule list may be edited while a feed is fetched,
    // which would upset a loop running over the list itself.
    QList<QUuid> ids;
    for (const RSSSubscriptionRule& rule : std::as_const(m_rssRules))
        ids.append(rule.id);
    int total = 0;
    for (const QUuid& id : std::as_const(ids)) {
        // Each rule as it stands when its turn comes: one turned off or deleted meanwhile is passed over.
        const int index = self->indexOfRule(id);
        if (index < 0 || !self->m_rssRules.at(index).isEnabled)
            continue;
        // A copy goes to the fetch, since a reference into the list could dangle once the list
        // changes during the wait.
        const RSSSubscriptionRule copy = self->m_rssRules.at(index);
        const RSSAutomationService::SyncResult result = co_await self->m_services.feeds->syncRule(copy);
        if (!self)
            co_return;
        // The clock starts after the fetch, so the dispatch total counts this controller's own
        // work and not the network. dispatchRSSMatches() adds its own share.
        QElapsedTimer busy;
        busy.start();
        self->mergeSyncResult(result.rule);
        self->m_rssDispatchNs += busy.nsecsElapsed();
        // The dispatch is silent whatever this call was asked for: a loud sync shows one summary
        // with the total at the end instead of a message for each rule.
        total += co_await self->dispatchRSSMatches(result.newMatches, id, true);
        if (!self)
            co_return;
    }
    QElapsedTimer storing;
    storing.start();
    // Rules without new matches also have a new check time, error or seen keys, and
    // dispatchRSSMatches() stores nothing for an empty list, so the list is stored once more here.
    self->persistRSSRules();
    self->m_rssDispatchNs += storing.nsecsElapsed();
    // A silent sync does not wait for the disk at all. Otherwise the message appears only after
    // the save is confirmed, and self is tested last because the wait may outlive the controller.
    if (!silent && co_await self->m_saves.storedDurably() && self) {
        self->m_shell.showToast(total == 0 ? QStringLiteral("Feeds are up to date.")
                                           : QStringLiteral("Auto-downloading %1 new episode(s).").arg(total));
    }
    if (!self)
        co_return;
    assign(self.get(), self->m_isSyncingRSS, false, &RSSController::isSyncingRSSChanged);
}

QCoro::Task<void> RSSController::syncSingleRSSRule(QUuid id, bool silent, bool latestOnlyBaseline)
{
    // Whether the rule is enabled is not asked here: a disabled rule is still fetched and its
    // check time updated, but dispatchRSSMatches() adds nothing for it.
    const int start = indexOfRule(id);
    if (start < 0)
        co_return;
    const appstate::Liveness self(this, m_teardown);
    const RSSSubscriptionRule copy = m_rssRules.at(start);
    RSSAutomationService::SyncResult result = co_await m_services.feeds->syncRule(copy);
    if (!self)
        co_return;
    QList<RSSFeedCandidate> matches = result.newMatches;
    // For a first sync, only the front match is fetched and the rest are marked as already had, so
    // that a new rule does not pull in a feed's whole backlog. With five matches, indexes 1 to 4
    // are marked and index 0 is dispatched.
    if (latestOnlyBaseline && matches.size() >= 2) {
        for (qsizetype i = 1; i < matches.size(); ++i)
            result.rule.markDownloaded(matches.at(i));
        matches = {matches.front()};
    }
    // The marks above were made on the synced copy and reach the stored rule through the seen keys
    // merged here, so the merge has to follow them. If the rule was deleted during the fetch,
    // nothing is stored and the dispatch below stops at its first lookup.
    if (self->mergeSyncResult(result.rule))
        self->persistRSSRules();
    co_await self->dispatchRSSMatches(matches, id, silent);
}

bool RSSController::mergeSyncResult(const RSSSubscriptionRule& synced)
{
    // The sync owns only what it learnt; everything the user can edit keeps the value it has now, since
    // the user may have changed it while the feed was being fetched.
    const int index = indexOfRule(synced.id);
    if (index < 0)
        return false;
    RSSSubscriptionRule& stored = m_rssRules[index];
    stored.lastCheckedAt = synced.lastCheckedAt;
    stored.lastError = synced.lastError;
    // The keys are united and not replaced, because a download may have been marked on the stored
    // rule during the fetch. Stored {a, b} and synced {a, c} give {a, b, c}; plain assignment
    // would forget b.
    stored.seenKeys.unite(synced.seenKeys);
    emit rssRulesChanged();
    return true;
}

QCoro::Task<int> RSSController::dispatchRSSMatches(QList<RSSFeedCandidate> matches, QUuid ruleID, bool silent)
{
    // Nothing to add means the engine is not woken and nothing is stored, so callers store their
    // own merged changes.
    if (matches.isEmpty())
        co_return 0;
    const appstate::Liveness self(this, m_teardown);
    QElapsedTimer busy;
    busy.start();
    m_engine.wakeEngine();
    // This object lives as long as the coroutine, so the batch counts as in flight through each
    // add and the closing snapshot refresh, and on every early return too.
    const InFlightCount inFlight(m_engine.actionsInFlight());
    int added = 0;
    QString ruleName;
    // Matches beyond the limit are neither added nor marked as downloaded in this pass.
    const qsizetype count = std::min<qsizetype>(matches.size(), kMaxDispatchPerSync);
    for (qsizetype i = 0; i < count; ++i) {
        // The rule as it stands now: one turned off or deleted since the fetch grabs nothing more, and an
        // edited folder is the one used.
        const int before = self->indexOfRule(ruleID);
        if (before < 0 || !self->m_rssRules.at(before).isEnabled)
            break;
        // This is a copy because the add below suspends. The history row can then still name the
        // rule and folder that were used, even if the rule is deleted before the add returns.
        const RSSSubscriptionRule rule = self->m_rssRules.at(before);
        ruleName = rule.name;
        const RSSFeedCandidate& candidate = matches.at(i);
        // The time so far is booked before the wait and the timer restarted after it. With 2 ms of
        // preparation, a 900 ms add and 1 ms of bookkeeping, 3 ms are counted.
        m_rssDispatchNs += busy.nsecsElapsed();
        // An empty optional means the add succeeded. A failure is noted on the rule and the loop
        // goes on to the next match.
        const std::optional<QString> failure = co_await failureOf(self->m_engine.daemon().addMagnetOrRemoteTorrent(
            candidate.downloadURL(), self->m_engine.config(), rule.destinationFolder, std::nullopt));
        if (!self)
            co_return added;
        busy.restart();
        // The position from before the wait may be stale. If the rule is gone, a successful add
        // still gets its history row and is counted; only the marks on the rule are left out.
        const int index = self->indexOfRule(ruleID);
        if (!failure) {
            // The add has an engine running whether or not it was asleep; snapshots must read it again.
            self->m_engine.wakeEngine();
            if (index >= 0) {
                RSSSubscriptionRule& stored = self->m_rssRules[index];
                stored.markDownloaded(candidate);
                // This is a running total over all syncs: neither this function nor
                // mergeSyncResult() sets it back.
                stored.lastMatchedCount += 1;
                emit self->rssRulesChanged();
            }
            RSSMatchedEpisodeRecord record;
            record.id = QUuid::createUuid();
            record.ruleID = ruleID;
            record.ruleName = rule.name;
            record.title = candidate.title();
            record.parsedRelease = candidate.parsedRelease();
            record.downloadURL = candidate.downloadURL();
            record.destinationFolder = rule.destinationFolder;
            record.matchedAt = QDateTime::currentDateTimeUtc();
            // The newest row goes first, and the trimming after the loop depends on that: it cuts
            // the tail, which holds the oldest rows.
            self->m_rssMatchedHistory.prepend(record);
            emit self->rssMatchedHistoryChanged();
            ++added;
        } else if (index >= 0) {
            // The match is not marked as downloaded here. The text stays on the rule until the
            // next merged sync replaces it with its own result.
            self->m_rssRules[index].lastError = *failure;
            emit self->rssRulesChanged();
        }
    }
    // The rules are stored even when nothing was added, since a failed add has changed a rule's
    // error text.
    self->persistRSSRules();
    if (self->m_rssMatchedHistory.size() > RSSMatchedEpisodeRecord::storedRowLimit) {
        self->m_rssMatchedHistory.resize(RSSMatchedEpisodeRecord::storedRowLimit);
        emit self->rssMatchedHistoryChanged();
    }
    self->persistRSSHistory();
    self->m_rssDispatchNs += busy.nsecsElapsed();
    if (added == 0)
        co_return 0;
    co_await self->m_engine.refreshEngineSnapshot();
    if (!self)
        co_return added;
    // The save is awaited in silent mode too, so the count is returned only after it. Self has to
    // be tested between the wait and the message.
    if (co_await self->m_saves.storedDurably() && self && !silent) {
        self->m_shell.showToast(
            QStringLiteral("Grabbed %1 episode(s) from ").arg(added) + quoted(ruleName) + QStringLiteral("."));
    }
    co_return added;
}

// --- Rule operations -----------------------------------------------------------------------------------

std::optional<QString> RSSController::addRSSRule(const QString& name, const QString& feedURL,
    RSSResolutionFilter resolution, bool requireHEVC, bool requireMultiOrDualSub, const QString& includeKeywords,
    const QString& excludeKeywords, const std::optional<QString>& destinationFolder, bool latestOnlyOnInitialSync)
{
    // A link from a web page can carry any length; the address is stored and read back at every start.
    if (feedURL.size() > StoredTextBounds::maxURLChars)
        return QStringLiteral("The feed address is too long.");
    try {
        // An empty keyword text is replaced by a sample word for this check only; the rule itself
        // keeps it empty. A rejection arrives as an exception and becomes the returned text.
        RSSAutomationService::validateFeedURL(
            feedURL, includeKeywords.isEmpty() ? QStringLiteral("test") : includeKeywords);
    } catch (const std::exception& error) {
        return errorText(error);
    }
    // The trimmed address is the one compared and stored, so stray spaces do not create a second
    // subscription.
    const QString feedText = feedURL.trimmed();
    for (const RSSSubscriptionRule& rule : std::as_const(m_rssRules)) {
        if (sameSubscription(rule, feedText, includeKeywords))
            return QStringLiteral("This RSS subscription already exists.");
    }
    // A blank name falls back to the host of the address, and to a fixed label when the address
    // has no host, so the messages always have a name to quote.
    QString ruleName = name.trimmed();
    if (ruleName.isEmpty())
        ruleName = QUrl(feedText).host();
    if (ruleName.isEmpty())
        ruleName = QStringLiteral("RSS Feed");
    // A missing folder and a blank one are treated alike: both give the default download folder as
    // it is set now, and later changes of that setting do not alter the rule.
    QString folder = destinationFolder ? destinationFolder->trimmed() : QString();
    if (folder.isEmpty())
        folder = m_engine.config().defaultDownloadFolder;

    RSSSubscriptionRule rule;
    rule.id = QUuid::createUuid();
    rule.name = ruleName;
    rule.feedURL = feedText;
    rule.isEnabled = true;
    rule.resolutionFilter = resolution;
    rule.requireHEVC = requireHEVC;
    rule.requireMultiOrDualSub = requireMultiOrDualSub;
    rule.includeKeywords = includeKeywords;
    rule.excludeKeywords = excludeKeywords;
    rule.destinationFolder = folder;
    rule.streamReadyPriority = true;
    rule.lastMatchedCount = 0;
    m_rssRules.prepend(rule);
    emit rssRulesChanged();
    persistRSSRules();
    // Only the message depends on the save; the rule stays in the list and its first sync starts
    // either way.
    if (m_saves.storedNow())
        m_shell.showToast(QStringLiteral("Subscribed to ") + quoted(ruleName) + QStringLiteral("."));
    // The sync is not awaited, so the caller gets its answer before the feed is read: nullopt
    // means the rule was accepted, not that the feed works.
    syncSingleRSSRule(rule.id, false, latestOnlyOnInitialSync);
    return std::nullopt;
}

void RSSController::toggleRSSRule(const QUuid& id)
{
    const int index = indexOfRule(id);
    if (index < 0)
        return;
    // Turning a rule on fetches nothing by itself; the next sync picks it up. Turning it off also
    // stops a running dispatch before its next match.
    m_rssRules[index].isEnabled = !m_rssRules.at(index).isEnabled;
    emit rssRulesChanged();
    persistRSSRules();
}

void RSSController::updateRSSRuleKeywords(
    const QUuid& id, const QString& includeKeywords, const QString& excludeKeywords)
{
    const int index = indexOfRule(id);
    if (index < 0)
        return;
    RSSSubscriptionRule& rule = m_rssRules[index];
    rule.includeKeywords = includeKeywords.trimmed();
    rule.excludeKeywords = excludeKeywords.trimmed();
    // The name is copied before the signal, because a connected slot could change the list and
    // leave the reference dangling.
    const QString ruleName = rule.name;
    emit rssRulesChanged();
    persistRSSRules();
    if (m_saves.storedNow())
        m_shell.showToast(QStringLiteral("Updated rule for ") + quoted(ruleName) + QStringLiteral("."));
}

void RSSController::deleteRSSRule(const QUuid& id)
{
    // A sync still running for this rule finds no index for the id and stops adding. History rows
    // of the rule are kept.
    m_rssRules.removeIf([&id](const RSSSubscriptionRule& r) { return r.id == id; });
    emit rssRulesChanged();
    persistRSSRules();
}

void RSSController::importRSSRulesFromPanel()
{
    OpenPanelOptions options;
    options.title = QStringLiteral("Import qBittorrent RSS Rules, Feeds, or OPML");
    options.message =
        QStringLiteral("Select qBittorrent\u2019s download_rules.json, feeds.json, rss folder, or any .opml file.");
    options.canChooseFiles = true;
    options.canChooseDirectories = true;
    options.allowsMultipleSelection = true;
    options.startFolder =
        QBittorrentRSSImporter::locateDefaultQBittorrentRSSDirectory(QDir::homePath()).value_or(QString());
    const QList<QUrl> chosen = m_services.platform->runOpenPanel(options);
    if (!chosen.isEmpty())
        importRSSRules(chosen);
}

// The import first collects rules from the whole selection, then inserts those not yet known,
// stores the list once and starts the first syncs. One bad file therefore does not stop the
// others.
void RSSController::importRSSRules(const QList<QUrl>& urls)
{
    QList<RSSSubscriptionRule> collected;
    std::optional<QString> lastError;
    const QString defaultFolder = m_engine.config().defaultDownloadFolder;

    for (const QUrl& url : urls) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
        const QFileInfo info(path);
        if (info.isDir()) {
            const QDir folder(path);
            const auto rulesData = readWholeFile(folder.filePath(QStringLiteral("download_rules.json")));
            const auto feedsData = readWholeFile(folder.filePath(QStringLiteral("feeds.json")));
            // Rules are collected before the plain feeds, so where both yield the same address and
            // keywords, the entry from the rules file is the one kept. The feeds data serves
            // twice: as a companion to the rules and as a source of its own.
            if (rulesData) {
                try {
                    collected += QBittorrentRSSImporter::parseRules(*rulesData, defaultFolder, feedsData);
                } catch (const std::exception&) {
                    // A folder's unreadable part is passed over.
                }
            }
            if (feedsData) {
                try {
                    collected += QBittorrentRSSImporter::parseRules(*feedsData, defaultFolder, std::nullopt);
                } catch (const std::exception&) {
                    // As above.
                }
            }
            continue;
        }
        std::optional<QByteArray> companion;
        const QString companionPath = info.absoluteDir().filePath(QStringLiteral("feeds.json"));
        // A chosen feeds.json is not given to the parser as its own companion. For other files a
        // missing companion simply stays nullopt.
        if (QFileInfo(companionPath).absoluteFilePath() != info.absoluteFilePath())
            companion = readWholeFile(companionPath);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            lastError = file.errorString();
            continue;
        }
        try {
            collected += QBittorrentRSSImporter::parseRules(file.readAll(), defaultFolder, companion);
        } catch (const std::exception& error) {
            lastError = errorText(error);
        }
    }

    if (collected.isEmpty()) {
        // A file's error is shown only when the whole selection gave nothing; with several
        // failures it is the last one.
        m_shell.showToast(lastError.value_or(QStringLiteral("No RSS rules or feeds found in selection.")), true);
        return;
    }
    QList<QUuid> inserted;
    for (const RSSSubscriptionRule& rule : std::as_const(collected)) {
        // The check runs against the list as it grows, so duplicates within the selection are
        // caught too: of two files holding the same rule, the first is inserted and the second
        // finds it known. Prepending turns A, B, C into C, B, A.
        const bool known = std::any_of(m_rssRules.begin(), m_rssRules.end(),
            [&rule](const RSSSubscriptionRule& r) { return sameSubscription(r, rule.feedURL, rule.includeKeywords); });
        if (known)
            continue;
        m_rssRules.prepend(rule);
        inserted.append(rule.id);
    }
    if (inserted.isEmpty()) {
        m_shell.showToast(QStringLiteral("All selected RSS subscriptions are already imported."));
        return;
    }
    emit rssRulesChanged();
    persistRSSRules();
    if (m_saves.storedNow()) {
        m_shell.showToast(inserted.size() == 1 ? QStringLiteral("Imported 1 RSS subscription.")
                                               : QStringLiteral("Imported %1 RSS subscriptions.").arg(inserted.size()));
    }
    runImportedRuleSyncs(inserted);
}

QCoro::Task<void> RSSController::runImportedRuleSyncs(QList<QUuid> ids)
{
    const appstate::Liveness self(this, m_teardown);
    for (const QUuid& id : ids) {
        if (!self)
            co_return;
        // The syncs run one after another, silently and with the first-sync limit: three imported
        // rules with ten matches each add at most three transfers, not thirty. An id deleted while
        // waiting is skipped by the lookup inside.
        co_await self->syncSingleRSSRule(id, true, true);
    }
}

// --- Storage -------------------------------------------------------------------------------------------

// Both lists are stored after every change, often many times a second during a sync; the store makes
// the bytes only when it writes or is read, from the list as it was at this call.
void RSSController::persistRSSRules()
{
    // The list is captured by value and not read through the controller, so later edits cannot
    // change what this call stores. Qt's implicit sharing keeps that copy cheap until one side is
    // modified.
    m_services.defaults->setDeferredData(QString::fromLatin1(kRulesKey),
        [encoder = m_ruleEncoder, rules = m_rssRules] { return encoder->encode(rules); });
}

void RSSController::persistRSSHistory()
{
    m_services.defaults->setDeferredData(QString::fromLatin1(kMatchedHistoryKey),
        [encoder = m_historyEncoder, history = m_rssMatchedHistory] { return encoder->encode(history); });
}

void RSSController::clearRSSMatchedHistory()
{
    setRSSMatchedHistory({});
    m_services.defaults->remove(QString::fromLatin1(kMatchedHistoryKey));
}

// --- Feed preview, live search, anime picks ------------------------------------------------------------

QCoro::Task<void> RSSController::previewRSSFeed(QString name, QString feedURL, QString queryHint)
{
    const appstate::Liveness self(this, m_teardown);
    // Each preview takes a new number, and an answer counts only while its number is current. If
    // feed A takes 1 and feed B then takes 2, A's late answer finds 2 and is dropped.
    const quint64 request = ++m_feedPreviewRequest;
    assign(this, m_previewedFeedTitle, std::optional<QString>(name), &RSSController::previewedFeedTitleChanged);
    assign(this, m_previewedFeedURL, std::optional<QString>(feedURL), &RSSController::previewedFeedURLChanged);
    // Old items and the old error are cleared before the fetch, or they would stand under the new
    // feed's title while it loads.
    assign(this, m_previewedFeedItems, QList<RSSFeedCandidate>(), &RSSController::previewedFeedItemsChanged);
    assign(this, m_feedPreviewError, std::optional<QString>(), &RSSController::feedPreviewErrorChanged);
    assign(this, m_isLoadingFeedPreview, true, &RSSController::isLoadingFeedPreviewChanged);

    // The optional tells an empty feed from a failed fetch: a feed without items holds an empty
    // list and shows no error.
    std::optional<QList<RSSFeedCandidate>> items;
    QString failure;
    try {
        items = co_await m_services.feeds->fetchCandidates(feedURL, name, queryHint);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    // A preview closed or replaced meanwhile is no longer the one on screen.
    if (!self || request != self->m_feedPreviewRequest)
        co_return;
    if (items) {
        assign(self.get(), self->m_previewedFeedItems, *items, &RSSController::previewedFeedItemsChanged);
    } else {
        assign(self.get(), self->m_previewedFeedItems, QList<RSSFeedCandidate>(),
            &RSSController::previewedFeedItemsChanged);
        assign(self.get(), self->m_feedPreviewError, std::optional<QString>(failure),
            &RSSController::feedPreviewErrorChanged);
    }
    // A replaced request returns before this line, so it cannot switch off the loading state of
    // the newer preview.
    assign(self.get(), self->m_isLoadingFeedPreview, false, &RSSController::isLoadingFeedPreviewChanged);
}

void RSSController::closeFeedPreview()
{
    // Raising the number makes a fetch still under way stale, so its answer cannot reopen the
    // closed preview.
    ++m_feedPreviewRequest;
    assign(this, m_previewedFeedTitle, std::optional<QString>(), &RSSController::previewedFeedTitleChanged);
    assign(this, m_previewedFeedURL, std::optional<QString>(), &RSSController::previewedFeedURLChanged);
    assign(this, m_previewedFeedItems, QList<RSSFeedCandidate>(), &RSSController::previewedFeedItemsChanged);
    assign(this, m_feedPreviewError, std::optional<QString>(), &RSSController::feedPreviewErrorChanged);
    assign(this, m_isLoadingFeedPreview, false, &RSSController::isLoadingFeedPreviewChanged);
}

void RSSController::runDynamicRSSSearch(const QString& text)
{
    const QString query = text.trimmed();
    // The previous search is cancelled before the length check, so shortening the text to one
    // character also keeps its late result from appearing.
    if (m_dynamicSearchTask)
        m_dynamicSearchTask->cancel();
    if (!appstate::hasAtLeastCharacters(query, 2)) {
        setIsSearchingDynamicRSS(false);
        setDynamicSearchResults(std::nullopt);
        return;
    }
    setIsSearchingDynamicRSS(true);
    m_dynamicSearchTask = CancellationToken();
    // Results of the previous search stay up until this one answers. The search gets the rules by
    // value and works on the list as it was when it started.
    runDynamicSearch(*m_dynamicSearchTask, query, m_rssRules);
}

void RSSController::cancelDynamicSearch()
{
    if (m_dynamicSearchTask)
        m_dynamicSearchTask->cancel();
}

QCoro::Task<void> RSSController::runDynamicSearch(
    CancellationToken token, QString query, QList<RSSSubscriptionRule> rules)
{
    const appstate::Liveness self(this, m_teardown);
    RSSDynamicSearchResults results = co_await m_services.feeds->searchDynamic(query, rules);
    if (!self)
        co_return;
    // The count goes up before the token is checked, so cancelled searches that ran to their end
    // are included.
    ++self->m_finishedDynamicSearches;
    // Only the current search applies its result: a later one, or a cancel, has cancelled this one.
    if (token.isCancelled())
        co_return;
    self->setDynamicSearchResults(results);
    self->setIsSearchingDynamicRSS(false);
}

QCoro::Task<void> RSSController::loadAiringAnimeIfNeeded()
{
    if (m_didLoadAiringAnime)
        co_return;
    // The flag is set before the wait, so a second call made while the fetch is running does not
    // start another.
    m_didLoadAiringAnime = true;
    const appstate::Liveness self(this, m_teardown);
    const QList<SeasonalAnimeQuickPick> picks = co_await m_services.feeds->fetchAiringAnime(kMaxAiringAnimePicks);
    if (!self)
        co_return;
    // An empty answer leaves the current picks in place instead of clearing the list.
    if (!picks.isEmpty())
        assign(self.get(), self->m_airingAnimePicks, picks, &RSSController::airingAnimePicksChanged);
}

QString RSSController::preferredAnimeFeedTemplate() const
{
    // An address with a query placeholder wins over a known indexer wherever it stands in the
    // list, hence two separate passes. With a plain indexer feed first and a placeholder feed
    // second, the second is returned. Disabled rules count as well.
    for (const RSSSubscriptionRule& rule : m_rssRules) {
        if (rule.feedURL.contains(QLatin1String("{query}")))
            return rule.feedURL;
    }
    for (const RSSSubscriptionRule& rule : m_rssRules) {
        const QString lowered = rule.feedURL.toLower();
        for (const QString& keyword : kAnimeIndexerKeywords) {
            if (lowered.contains(keyword))
                return rule.feedURL;
        }
    }
    // This is reached when no rule has a placeholder or an indexer's name in its address, which
    // includes an empty rule list.
    return m_services.defaultAnimeFeedTemplate;
}

} // namespace fernwake
