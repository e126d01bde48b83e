/*
 * Decides what the RSS screen shows and how its form state changes, without touching a widget.
 * Many of the functions read an RSSViewState, the rules or the directory lists and return texts,
 * filtered copies or an ordered list of sections. The others edit the RSSViewState handed to them:
 * the toggle, template and prefill functions fill the rule builder, validateDraft checks it, and
 * resetAfterSave empties it after a save. A draft test runs through draftRule, draftMatches and
 * then matchSummary. The list filters share filterQuery, so they agree on trimming and letter
 * case.
 */
#include "screens/rss/RSSViewModel.h"

#include "model/Error.h"
#include "rss/RSSAutomationService.h"

#include <QDir>
#include <QHash>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <exception>

namespace fernwake {

// The prefix keeps category ids apart from those of the fixed tabs: a category named "all" gives
// "cat-all", not "all".
QString RSSSectionTab::id() const
{
    switch (m_kind) {
    case Kind::all:
        return QStringLiteral("all");
    case Kind::myRules:
        return QStringLiteral("my-rules");
    case Kind::category:
        return QStringLiteral("cat-") + m_name;
    case Kind::references:
        return QStringLiteral("references");
    }
    // The switch names every Kind and has no default, so only a value outside the enum gets here.
    return {};
}

// Hashes the same two fields that operator== compares, so equal tabs get equal hashes. Hashing a
// field that operator== ignores would break lookups in a QHash or QSet.
size_t qHash(const RSSSectionTab& tab, size_t seed) noexcept
{
    return qHashMulti(seed, static_cast<int>(tab.kind()), tab.name());
}

namespace RSSViewText {

namespace {

// Only the text is lower-cased here. The query must come from filterQuery, since one that still
// held a capital would not match.
bool containsQuery(const QString& text, const QString& query)
{
    return text.toLower().contains(query);
}

} // namespace

QString errorDescription(const std::exception& error)
{
    // The pointer form of dynamic_cast yields null for a foreign exception instead of throwing,
    // which leads to the what() fallback below.
    if (const auto* known = dynamic_cast<const Error*>(&error))
        return known->description();
    return QString::fromUtf8(error.what());
}

QString headerStatus(int activeRuleCount)
{
    return activeRuleCount <= 0 ? QStringLiteral("Auto") : QStringLiteral("%1 Active").arg(activeRuleCount);
}

bool headerStatusIsLive(int activeRuleCount)
{
    return activeRuleCount > 0;
}

// Categories keep the order they come in, between the two leading tabs and the references tab.
// Duplicate names are not merged and would give tabs that compare equal.
QList<RSSSectionTab> sectionTabs(const QStringList& categories)
{
    QList<RSSSectionTab> tabs{RSSSectionTab::all(), RSSSectionTab::myRules()};
    for (const QString& name : categories)
        tabs.append(RSSSectionTab::category(name));
    tabs.append(RSSSectionTab::references());
    return tabs;
}

QString chipTitle(const RSSSectionTab& tab, qsizetype ruleCount)
{
    switch (tab.kind()) {
    case RSSSectionTab::Kind::all:
        return QStringLiteral("All");
    case RSSSectionTab::Kind::myRules:
        // A count of 0 drops the number: 0 gives "Rules", 3 gives "Rules (3)".
        return ruleCount == 0 ? QStringLiteral("Rules") : QStringLiteral("Rules (%1)").arg(ruleCount);
    case RSSSectionTab::Kind::category:
        return tab.name();
    case RSSSectionTab::Kind::references:
        return QStringLiteral("Reference Sites");
    }
    return {};
}

QString filterQuery(const QString& filterText)
{
    return filterText.trimmed().toLower();
}

// The order of the appends is the order on screen and follows the RSSSection enum, so a new
// section has to be appended at its matching place. The builder, search bar, live results and
// shelf are decided first because they do not belong to a single tab; the switch then adds what
// the active tab holds.
QList<RSSSection> visibleSections(const RSSViewState& view, const RSSSectionInputs& inputs)
{
    QList<RSSSection> sections;
    if (view.showRuleBuilder)
        sections.append(RSSSection::ruleBuilder);
    sections.append(RSSSection::searchBar);
    if (inputs.isSearchingDynamicRSS || inputs.hasDynamicResults)
        sections.append(RSSSection::liveResults);
    const bool onReferences = view.activeTab.kind() == RSSSectionTab::Kind::references;
    // Any character hides the shelf, spaces included: the text is not trimmed here.
    if (!inputs.historyIsEmpty && view.filterText.isEmpty() && !onReferences)
        sections.append(RSSSection::recentlyGrabbed);
    switch (view.activeTab.kind()) {
    case RSSSectionTab::Kind::all:
        if (!inputs.filteredAiringIsEmpty)
            sections.append(RSSSection::airingRail);
        sections.append({RSSSection::rulesList, RSSSection::directory, RSSSection::referenceSites});
        break;
    case RSSSectionTab::Kind::myRules:
        sections.append(RSSSection::rulesList);
        break;
    case RSSSectionTab::Kind::references:
        sections.append(RSSSection::referenceSites);
        break;
    case RSSSectionTab::Kind::category:
        // The name must equal kAnimeCategory exactly, case included, for the rail to show on a
        // category tab.
        if (view.activeTab.name() == kAnimeCategory && !inputs.filteredAiringIsEmpty)
            sections.append(RSSSection::airingRail);
        sections.append(RSSSection::directory);
        break;
    }
    return sections;
}

// An entry has to pass two tests: the category, checked only on a category tab, and the search
// text. With the category tab "Games" and the text " Linux ", an entry of category "games" whose
// name contains "linux" is kept, while the same entry under "Books" is dropped before its text is
// looked at.
QList<CuratedTorrentFeedEntry> filteredCuratedEntries(
    const QList<CuratedTorrentFeedEntry>& entries, const RSSSectionTab& tab, const QString& filterText)
{
    const QString q = filterQuery(filterText);
    QList<CuratedTorrentFeedEntry> out;
    for (const CuratedTorrentFeedEntry& entry : entries) {
        if (tab.kind() == RSSSectionTab::Kind::category && entry.category.compare(tab.name(), Qt::CaseInsensitive) != 0)
            continue;
        if (q.isEmpty() || containsQuery(entry.name, q) || containsQuery(entry.category, q)
            || containsQuery(entry.description, q) || containsQuery(entry.badge, q))
            out.append(entry);
    }
    return out;
}

QList<TorrentReferenceSite> filteredReferenceSites(const QList<TorrentReferenceSite>& sites, const QString& filterText)
{
    const QString q = filterQuery(filterText);
    // A blank query returns the list as it is; QList is implicitly shared, so no elements are
    // copied for it.
    if (q.isEmpty())
        return sites;
    QList<TorrentReferenceSite> out;
    for (const TorrentReferenceSite& site : sites) {
        if (containsQuery(site.name, q) || containsQuery(site.category, q) || containsQuery(site.summary, q)
            || containsQuery(site.badge, q))
            out.append(site);
    }
    return out;
}

QList<SeasonalAnimeQuickPick> filteredAiringAnime(const QList<SeasonalAnimeQuickPick>& picks, const QString& filterText)
{
    const QString q = filterQuery(filterText);
    if (q.isEmpty())
        return picks;
    QList<SeasonalAnimeQuickPick> out;
    for (const SeasonalAnimeQuickPick& pick : picks) {
        if (containsQuery(pick.title, q) || containsQuery(pick.subtitle, q))
            out.append(pick);
    }
    return out;
}

QList<RSSSubscriptionRule> filteredRules(const QList<RSSSubscriptionRule>& rules, const QString& filterText)
{
    const QString q = filterQuery(filterText);
    if (q.isEmpty())
        return rules;
    QList<RSSSubscriptionRule> out;
    for (const RSSSubscriptionRule& rule : rules) {
        // The feed address is searched too, so typing part of a host name finds the rules that use
        // it.
        if (containsQuery(rule.name, q) || containsQuery(rule.feedURL, q))
            out.append(rule);
    }
    return out;
}

bool canRunLiveSearch(const QString& filterText)
{
    // User-perceived characters, so a letter with a combining mark counts once.
    const QString trimmed = filterText.trimmed();
    int count = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    // toNextBoundary returns -1 once the text is used up, so a blank text counts 0. The count
    // stops at 2 because nothing beyond that changes the answer, however long the text is.
    while (finder.toNextBoundary() != -1 && count < 2)
        ++count;
    return count >= 2;
}

bool textChangeEndsLiveSearch(const QString& filterText)
{
    return filterText.trimmed().isEmpty();
}

QString destinationHelp(const QString& customDestination, const QString& defaultFolder)
{
    return QStringLiteral("Save to: ") + (customDestination.isEmpty() ? defaultFolder : customDestination);
}

bool canSaveOrTest(const RSSViewState& view)
{
    return !view.ruleURL.trimmed().isEmpty();
}

// Checks the address first and then looks for a duplicate, so the first problem found is the one
// reported. The view is not changed; the caller decides where the message goes.
std::optional<QString> validateDraft(const RSSViewState& view, const QList<RSSSubscriptionRule>& rules)
{
    try {
        RSSAutomationService::validateFeedURL(
            view.ruleURL, view.includeKeywords.isEmpty() ? QStringLiteral("test") : view.includeKeywords);
    } catch (const std::exception& error) {
        return errorDescription(error);
    }
    const QString address = view.ruleURL.trimmed();
    // A duplicate needs both the same address and the same include keywords, ignoring case. The
    // same feed with other keywords passes, so one feed can serve several rules.
    for (const RSSSubscriptionRule& rule : rules) {
        if (rule.feedURL.compare(address, Qt::CaseInsensitive) == 0
            && rule.includeKeywords.compare(view.includeKeywords, Qt::CaseInsensitive) == 0)
            return QStringLiteral("This RSS subscription already exists.");
    }
    return std::nullopt;
}

// The resolution, HEVC, multi-sub, exclude and destination fields are deliberately absent from
// this list and carry over to the next rule.
void resetAfterSave(RSSViewState& view)
{
    view.ruleName.clear();
    view.ruleURL.clear();
    view.includeKeywords.clear();
    view.formError.reset();
    view.draftMatchSummary.reset();
    view.draftMatchedSample.clear();
    view.showRuleBuilder = false;
}

namespace {
// An error or match count describes the draft as it was when tested, so the functions that open,
// close or refill the builder call this to drop it.
void clearBuilderResult(RSSViewState& view)
{
    view.formError.reset();
    view.draftMatchSummary.reset();
    view.draftMatchedSample.clear();
}
} // namespace

// Runs for opening and closing alike. The typed fields stay, so a draft survives closing and
// reopening the card, and the default folder is filled in only when no destination is set.
void toggleRuleBuilder(RSSViewState& view, const QString& defaultFolder)
{
    clearBuilderResult(view);
    if (view.customDestination.isEmpty())
        view.customDestination = defaultFolder;
    view.showRuleBuilder = !view.showRuleBuilder;
}

QList<TorrentReferenceSite> templateSites(const QList<TorrentReferenceSite>& sites)
{
    QList<TorrentReferenceSite> out;
    for (const TorrentReferenceSite& site : sites) {
        if (site.feedTemplateURL)
            out.append(site);
    }
    return out;
}

QString templateMenuTitle(const TorrentReferenceSite& site)
{
    // The two-argument arg() replaces both places in one pass, so a site name that itself contains
    // "%2" is left as it is. Two chained calls would put the badge into the name.
    return QStringLiteral("%1 (%2)").arg(site.name, site.badge);
}

// Replaces the address but keeps a name the user has typed; a name of spaces alone counts as
// empty. A site without a template leaves the view untouched.
void applyTemplate(RSSViewState& view, const TorrentReferenceSite& site)
{
    if (!site.feedTemplateURL)
        return;
    view.ruleURL = *site.feedTemplateURL;
    if (view.ruleName.trimmed().isEmpty())
        view.ruleName = site.name;
}

// Overwrites the name, address, quality, include keywords and destination, unlike
// prefillFromReference, which keeps a chosen destination. The exclude keywords and the multi-sub
// choice stay as they were.
void prefillForAnime(
    RSSViewState& view, const SeasonalAnimeQuickPick& pick, const QString& animeTemplate, const QString& defaultFolder)
{
    view.ruleName = pick.title;
    view.ruleURL = animeTemplate;
    view.resolutionFilter = RSSResolutionFilter::p1080;
    view.requireHEVC = true;
    view.includeKeywords = pick.filterKeyword;
    QString folderName = pick.title;
    // A slash in the title would otherwise create a nested folder: "A/B" becomes "A-B", one folder
    // below defaultFolder.
    folderName.replace(QLatin1Char('/'), QLatin1Char('-'));
    view.customDestination = QDir(defaultFolder).filePath(folderName);
    clearBuilderResult(view);
    view.showRuleBuilder = true;
}

void prefillForDynamicQuery(RSSViewState& view, const QString& query, const QList<RSSSubscriptionRule>& rules,
    const QString& archiveTemplate, const QString& defaultFolder)
{
    view.ruleName = query;
    view.ruleURL = archiveTemplate;
    // The first rule in list order whose address holds the {query} placeholder supplies the
    // address, placeholder included. The archive template stays only when no rule has one.
    for (const RSSSubscriptionRule& rule : rules) {
        if (rule.feedURL.contains(QStringLiteral("{query}"))) {
            view.ruleURL = rule.feedURL;
            break;
        }
    }
    view.resolutionFilter = RSSResolutionFilter::any;
    view.requireHEVC = false;
    view.includeKeywords = query;
    view.customDestination = defaultFolder;
    clearBuilderResult(view);
    view.showRuleBuilder = true;
}

void prefillFromReference(RSSViewState& view, const TorrentReferenceSite& site, const QString& defaultFolder)
{
    // Matches the reference site's category exactly; this is a different string from
    // kAnimeCategory, which names a directory tab.
    const bool anime = site.category == QStringLiteral("Anime");
    view.ruleName = site.name;
    // A site without a template leaves the address empty, so canSaveOrTest stays false until one
    // is entered.
    view.ruleURL = site.feedTemplateURL.value_or(QString());
    view.resolutionFilter = anime ? RSSResolutionFilter::p1080 : RSSResolutionFilter::any;
    view.requireHEVC = anime;
    if (view.customDestination.isEmpty())
        view.customDestination = defaultFolder;
    clearBuilderResult(view);
    view.showRuleBuilder = true;
}

// Builds a throwaway rule from the form for draftMatches, with a fresh id and a fixed name, so a
// test works before the user has named the rule.
RSSSubscriptionRule draftRule(const RSSViewState& view, const QString& defaultFolder)
{
    return RSSSubscriptionRule(QUuid::createUuid(), QStringLiteral("Preview"), view.ruleURL, true,
        view.resolutionFilter, view.requireHEVC, view.requireMultiSub, view.includeKeywords, view.excludeKeywords,
        defaultFolder, true, {}, std::nullopt, 0, std::nullopt);
}

QList<RSSFeedCandidate> draftMatches(const RSSSubscriptionRule& rule, const QList<RSSFeedCandidate>& items)
{
    QList<RSSFeedCandidate> out;
    for (const RSSFeedCandidate& item : items) {
        if (rule.matches(item, false))
            out.append(item);
    }
    return out;
}

QString matchSummary(qsizetype matched, qsizetype total)
{
    // The explicit qsizetype lets std::max accept the int literal 0. With 3 matched of 25 this
    // gives 22, and a matched count above the total gives 0 rather than a negative number.
    const qsizetype skipped = std::max<qsizetype>(0, total - matched);
    return QStringLiteral("✓ %1 matched · %2 skipped (%3 total)").arg(matched).arg(skipped).arg(total);
}

QString liveQuery(const std::optional<QString>& resultQuery, const QString& filterText)
{
    // A held query wins even when it is empty, because the optional is tested and not its text.
    // The title thus keeps naming the search that ran while the user types something else.
    return resultQuery ? *resultQuery : filterText.trimmed();
}

QString liveHeaderTitle(bool searching, const QString& query)
{
    return searching ? QStringLiteral("SEARCHING “%1”…").arg(query) : QStringLiteral("LIVE SEARCH · “%1”").arg(query);
}

// Compares the address alone, ignoring case. Keywords do not matter here, unlike in validateDraft.
bool isFeedSubscribed(const QString& feedURL, const QList<RSSSubscriptionRule>& rules)
{
    for (const RSSSubscriptionRule& rule : rules) {
        if (rule.feedURL.compare(feedURL, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString shelfTitle(qsizetype historyCount)
{
    return QStringLiteral("RECENTLY GRABBED (%1)").arg(historyCount);
}

QString rulesTitle(qsizetype shownCount)
{
    return QStringLiteral("RULES (%1)").arg(shownCount);
}

QString directoryTitle(qsizetype count)
{
    return QStringLiteral("DIRECTORY (%1)").arg(count);
}

QString grabbedPill(qint64 count)
{
    return QStringLiteral("%1 grabbed").arg(count);
}

RSSRevealFrame revealFrame(double progress, int gap, int contentHeight, bool movesFromTop)
{
    const double p = std::clamp(progress, 0.0, 1.0);
    RSSRevealFrame frame;
    // With gap 10, content 90 and progress 0.5 the height is 50. The panel's top is then at 50 -
    // 90 = -40 when moving from the top, or at 10 when it stays in place. At progress 1 both give
    // 10, so the two styles end at the same position.
    frame.height = static_cast<int>(std::lround(p * (gap + contentHeight)));
    // Moving from the top edge, the panel's bottom edge follows the foot of its growing place, so it
    // comes down from under what lies above it; otherwise it stays in place and its place uncovers it.
    frame.contentTop = movesFromTop ? frame.height - contentHeight : gap;
    frame.opacity = p;
    return frame;
}

int revealDuration(const RSSPanelMotion& motion, double from, double to)
{
    const double travel = std::min(1.0, std::abs(to - from));
    // A 160 ms motion turned round at 0.25 and heading for 0 gets 40 ms. Equal ends would give 0,
    // which is raised to 1.
    return std::max(1, static_cast<int>(std::lround(motion.durationMs * travel)));
}

void toggleKeywordEditor(RSSViewState& view, const RSSSubscriptionRule& rule)
{
    // An empty optional never equals an id, so with no editor open this falls through and opens
    // one. Opening another rule's editor replaces both drafts, and unsaved text from the previous
    // one is lost.
    if (view.editingRuleID == rule.id) {
        view.editingRuleID.reset();
        return;
    }
    view.editingRuleID = rule.id;
    view.editIncludeDraft = rule.includeKeywords;
    view.editExcludeDraft = rule.excludeKeywords;
}

} // namespace RSSViewText
} // namespace fernwake
