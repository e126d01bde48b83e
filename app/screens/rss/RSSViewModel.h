#pragma once

// The RSS screen's own state and every text and rule it shows, as plain values and functions so they
// can be checked without a window. The widgets only read these and call the controller.

#include "rss/CuratedTorrentFeedDirectory.h"
#include "rss/RSSFeedCandidate.h"
#include "rss/RSSMatchedEpisodeRecord.h"
#include "rss/RSSResolutionFilter.h"
#include "rss/RSSSubscriptionRule.h"
#include "rss/SeasonalAnimeQuickPick.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <exception>
#include <optional>

namespace fernwake {

class RSSSectionTab {
public:
    enum class Kind { all, myRules, category, references };

    static RSSSectionTab all() { return RSSSectionTab(Kind::all, {}); }
    static RSSSectionTab myRules() { return RSSSectionTab(Kind::myRules, {}); }
    static RSSSectionTab category(QString name) { return RSSSectionTab(Kind::category, std::move(name)); }
    static RSSSectionTab references() { return RSSSectionTab(Kind::references, {}); }

    Kind kind() const { return m_kind; }
    // The category's name; empty for the other tabs.
    const QString& name() const { return m_name; }
    // "all", "my-rules", "cat-<name>", "references".
    QString id() const;

    bool operator==(const RSSSectionTab& other) const { return m_kind == other.m_kind && m_name == other.m_name; }

private:
    RSSSectionTab(Kind kind, QString name)
        : m_kind(kind)
        , m_name(std::move(name))
    { }
    Kind m_kind;
    QString m_name;
};

size_t qHash(const RSSSectionTab& tab, size_t seed = 0) noexcept;

// Everything the screen keeps of its own; lost when the screen goes, never stored.
struct RSSViewState {
    RSSSectionTab activeTab = RSSSectionTab::all();
    bool showRuleBuilder = false;
    QString filterText;
    QString ruleName;
    QString ruleURL;
    RSSResolutionFilter resolutionFilter = RSSResolutionFilter::p1080;
    bool requireHEVC = true;
    bool requireMultiSub = false;
    QString includeKeywords;
    QString excludeKeywords = QStringLiteral("-480p -CAM");
    QString customDestination;
    bool latestOnlyOnSubscribe = true;
    std::optional<QUuid> editingRuleID;
    QString editIncludeDraft;
    QString editExcludeDraft;
    std::optional<QString> formError;
    bool isTestingDraft = false;
    std::optional<QString> draftMatchSummary;
    QList<RSSFeedCandidate> draftMatchedSample;
};

// The sections of the column below the header, top to bottom.
enum class RSSSection {
    ruleBuilder,
    searchBar,
    liveResults,
    recentlyGrabbed,
    airingRail,
    rulesList,
    directory,
    referenceSites,
};

// What the section choice reads of the controller.
struct RSSSectionInputs {
    bool isSearchingDynamicRSS = false;
    bool hasDynamicResults = false;
    bool historyIsEmpty = true;
    bool filteredAiringIsEmpty = true;
};

namespace RSSViewText {

inline const QString kAnimeCategory = QStringLiteral("Anime & Cinema");

// --- Motion --------------------------------------------------------------------------------------
// How an inline panel of the screen opens and closes: over durationMs, eased in and out, fading, and
// when movesFromTop also sliding down from the top edge of its place.
struct RSSPanelMotion {
    int durationMs = 0;
    bool movesFromTop = false;
};
// The rule builder card: 0.16 s, fading while it moves in from the top edge.
inline constexpr RSSPanelMotion kBuilderMotion{160, true};
// A rule card's keyword editor row: 0.14 s, fading in place while the card grows under it.
inline constexpr RSSPanelMotion kKeywordEditorMotion{140, false};

// One frame of a panel `contentHeight` tall that sits `gap` below what precedes it, at `progress`
// (0 gone, 1 in place; the eased value): how tall its place in the column is (gap included, so what
// follows moves smoothly), where the panel's top edge is inside that place, and its opacity.
struct RSSRevealFrame {
    int height = 0;
    int contentTop = 0;
    double opacity = 0;
    bool operator==(const RSSRevealFrame&) const = default;
};
RSSRevealFrame revealFrame(double progress, int gap, int contentHeight, bool movesFromTop);
// The time left for a transition that starts at `from` and heads for `to`: a turn-around midway takes
// only the part of the full duration it has to travel back (at least 1 ms).
int revealDuration(const RSSPanelMotion& motion, double from, double to);

// The user's message of a failure: an Error's description, else what().
QString errorDescription(const std::exception& error);

// --- Header ----------------------------------------------------------------------------------------
QString headerStatus(int activeRuleCount);
bool headerStatusIsLive(int activeRuleCount);

// --- Tabs, filters and sections --------------------------------------------------------------------
QList<RSSSectionTab> sectionTabs(const QStringList& categories);
QString chipTitle(const RSSSectionTab& tab, qsizetype ruleCount);
// filterText trimmed and lower-cased.
QString filterQuery(const QString& filterText);
QList<RSSSection> visibleSections(const RSSViewState& view, const RSSSectionInputs& inputs);
QList<CuratedTorrentFeedEntry> filteredCuratedEntries(
    const QList<CuratedTorrentFeedEntry>& entries, const RSSSectionTab& tab, const QString& filterText);
QList<TorrentReferenceSite> filteredReferenceSites(const QList<TorrentReferenceSite>& sites, const QString& filterText);
QList<SeasonalAnimeQuickPick> filteredAiringAnime(
    const QList<SeasonalAnimeQuickPick>& picks, const QString& filterText);
QList<RSSSubscriptionRule> filteredRules(const QList<RSSSubscriptionRule>& rules, const QString& filterText);
// Trimmed length of at least 2 characters: the globe button is enabled.
bool canRunLiveSearch(const QString& filterText);
// The change rule: a text that trims to nothing ends the live search.
bool textChangeEndsLiveSearch(const QString& filterText);

// --- Rule builder ----------------------------------------------------------------------------------
// The folder help text "Save to: <folder>".
QString destinationHelp(const QString& customDestination, const QString& defaultFolder);
bool canSaveOrTest(const RSSViewState& view);
// The validation of submitRule before anything changes: nullopt when it may save, else the error line.
std::optional<QString> validateDraft(const RSSViewState& view, const QList<RSSSubscriptionRule>& rules);
// After a successful save: the form keeps the filter choices for the next rule.
void resetAfterSave(RSSViewState& view);
void toggleRuleBuilder(RSSViewState& view, const QString& defaultFolder);
// The template menu: "<name> (<badge>)" per site with a feed template, in directory order.
QList<TorrentReferenceSite> templateSites(const QList<TorrentReferenceSite>& sites);
QString templateMenuTitle(const TorrentReferenceSite& site);
void applyTemplate(RSSViewState& view, const TorrentReferenceSite& site);
void prefillForAnime(
    RSSViewState& view, const SeasonalAnimeQuickPick& pick, const QString& animeTemplate, const QString& defaultFolder);
void prefillForDynamicQuery(RSSViewState& view, const QString& query, const QList<RSSSubscriptionRule>& rules,
    const QString& archiveTemplate, const QString& defaultFolder);
void prefillFromReference(RSSViewState& view, const TorrentReferenceSite& site, const QString& defaultFolder);

// --- Draft match test ------------------------------------------------------------------------------
RSSSubscriptionRule draftRule(const RSSViewState& view, const QString& defaultFolder);
QList<RSSFeedCandidate> draftMatches(const RSSSubscriptionRule& rule, const QList<RSSFeedCandidate>& items);
QString matchSummary(qsizetype matched, qsizetype total);

// --- Live results, directory, preview --------------------------------------------------------------
// q: the result's query while one is held, else the trimmed search text.
QString liveQuery(const std::optional<QString>& resultQuery, const QString& filterText);
QString liveHeaderTitle(bool searching, const QString& query);
bool isFeedSubscribed(const QString& feedURL, const QList<RSSSubscriptionRule>& rules);
inline constexpr int kLiveReleaseLimit = 6;
inline constexpr int kLiveFeedLimit = 4;
inline constexpr int kPreviewItemLimit = 25;
inline constexpr int kShelfCardLimit = 12;
inline constexpr int kReleaseBadgeLimit = 3;

// --- Shelf and rules list --------------------------------------------------------------------------
QString shelfTitle(qsizetype historyCount);
QString rulesTitle(qsizetype shownCount);
QString directoryTitle(qsizetype count);
QString grabbedPill(qint64 count);
// The keyword button: opens this rule's editor (loading its keywords) or closes it.
void toggleKeywordEditor(RSSViewState& view, const RSSSubscriptionRule& rule);

} // namespace RSSViewText
} // namespace fernwake
