/*
 * Checks the decisions behind the RSS screen as plain functions, with no window, network or event
 * loop. The tests fill an RSSViewState or pass values directly, call a rule and compare what comes
 * back or what changed in the state. They cover which sections a tab shows, how lists are
 * filtered, when a draft may be saved, what the prefills touch, and how the reveal animation is
 * sized and timed. State is built inside each test, so they can run in any order.
 */
#include "screens/rss/RSSViewModel.h"

#include "rss/CuratedTorrentFeedDirectory.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace fernwake;
using namespace fernwake::RSSViewText;

namespace {

// Each call makes a fresh id, so two rules with the same feed are still told apart, as the keyword
// editor test needs.
RSSSubscriptionRule rule(QString name, QString url, QString include = {}, bool enabled = true)
{
    RSSSubscriptionRule r;
    r.id = QUuid::createUuid();
    r.name = std::move(name);
    r.feedURL = std::move(url);
    r.includeKeywords = std::move(include);
    r.isEnabled = enabled;
    return r;
}

RSSFeedCandidate item(const QString& title)
{
    return RSSFeedCandidate(title, title, QStringLiteral("magnet:?xt=urn:btih:") + title, std::nullopt, std::nullopt,
        std::nullopt, QStringLiteral("Preview"), false);
}

// Callers say what is present, while the last two fields hold the opposite, so both flags are
// turned round here: inputs(false, false, true, true) means there is history and there are airing
// shows.
RSSSectionInputs inputs(bool searching, bool results, bool history, bool airing)
{
    return RSSSectionInputs{searching, results, !history, !airing};
}

} // namespace

TEST(RSSViewModel, StartsWithTheDocumentedValues)
{
    const RSSViewState v;
    EXPECT_EQ(v.activeTab, RSSSectionTab::all());
    EXPECT_FALSE(v.showRuleBuilder);
    EXPECT_EQ(v.resolutionFilter, RSSResolutionFilter::p1080);
    EXPECT_TRUE(v.requireHEVC);
    EXPECT_FALSE(v.requireMultiSub);
    EXPECT_EQ(v.excludeKeywords, QStringLiteral("-480p -CAM"));
    EXPECT_TRUE(v.latestOnlyOnSubscribe);
    EXPECT_FALSE(v.editingRuleID);
    EXPECT_FALSE(v.formError);
    EXPECT_FALSE(v.draftMatchSummary);
}

TEST(RSSViewModel, TabsIdentifiersTitlesAndEquality)
{
    const QList<RSSSectionTab> tabs = sectionTabs(CuratedTorrentFeedDirectory::categories());
    // Two fixed tabs, four categories and the reference sites make seven. The cat- prefix keeps a
    // category's id from colliding with that of a fixed tab.
    ASSERT_EQ(tabs.size(), 7);
    QStringList ids;
    for (const RSSSectionTab& t : tabs)
        ids << t.id();
    EXPECT_EQ(ids,
        QStringList({"all", "my-rules", "cat-Anime & Cinema", "cat-Courses & Science", "cat-Linux & OS",
            "cat-Audio & Archives", "references"}));
    // The count appears on the rules chip only above zero, and the reference chip ignores the 3 it
    // is given.
    EXPECT_EQ(chipTitle(RSSSectionTab::myRules(), 0), QStringLiteral("Rules"));
    EXPECT_EQ(chipTitle(RSSSectionTab::myRules(), 3), QStringLiteral("Rules (3)"));
    EXPECT_EQ(chipTitle(RSSSectionTab::references(), 3), QStringLiteral("Reference Sites"));
    EXPECT_EQ(chipTitle(tabs[4], 0), QStringLiteral("Linux & OS"));
    // Equality is exact about case, unlike the category filter tested further down. The set then
    // checks that equal tabs hash alike: the two A tabs collapse into one, leaving 2 entries.
    EXPECT_NE(RSSSectionTab::category("Linux & OS"), RSSSectionTab::category("linux & os"));
    QSet<RSSSectionTab> set{RSSSectionTab::category("A"), RSSSectionTab::category("A"), RSSSectionTab::all()};
    EXPECT_EQ(set.size(), 2);
}

TEST(RSSViewModel, HeaderStatus)
{
    EXPECT_EQ(headerStatus(0), QStringLiteral("Auto"));
    EXPECT_FALSE(headerStatusIsLive(0));
    EXPECT_EQ(headerStatus(1), QStringLiteral("1 Active"));
    EXPECT_TRUE(headerStatusIsLive(1));
}

TEST(RSSViewModel, SectionsFollowTheTabAndTheShelfCondition)
{
    using S = RSSSection;
    struct Case {
        RSSSectionTab tab;
        QString filter;
        bool builder;
        RSSSectionInputs in;
        QList<S> expected;
    };
    // Each row lists the sections in order, so a wrong order fails as well as a wrong set. The
    // second row has history yet expects no shelf while a search runs under a one-space filter.
    // The my-rules, references and Linux rows have airing shows too, but the rail appears only for
    // the all and anime tabs.
    const QList<Case> cases = {
        {RSSSectionTab::all(), "", false, inputs(false, false, true, true),
            {S::searchBar, S::recentlyGrabbed, S::airingRail, S::rulesList, S::directory, S::referenceSites}},
        {RSSSectionTab::all(), " ", true, inputs(true, false, true, false),
            {S::ruleBuilder, S::searchBar, S::liveResults, S::rulesList, S::directory, S::referenceSites}},
        {RSSSectionTab::myRules(), "", false, inputs(false, true, false, true),
            {S::searchBar, S::liveResults, S::rulesList}},
        {RSSSectionTab::references(), "", false, inputs(false, false, true, true), {S::searchBar, S::referenceSites}},
        {RSSSectionTab::category(kAnimeCategory), "", false, inputs(false, false, false, true),
            {S::searchBar, S::airingRail, S::directory}},
        {RSSSectionTab::category("Linux & OS"), "", false, inputs(false, false, true, true),
            {S::searchBar, S::recentlyGrabbed, S::directory}},
    };
    for (const Case& c : cases) {
        RSSViewState v;
        v.activeTab = c.tab;
        v.filterText = c.filter;
        v.showRuleBuilder = c.builder;
        EXPECT_EQ(visibleSections(v, c.in), c.expected) << c.tab.id().toStdString();
    }
}

TEST(RSSViewModel, ListFiltersTrimLowerCaseAndHonourTheCategory)
{
    const auto& entries = CuratedTorrentFeedDirectory::entries();
    const auto linux = filteredCuratedEntries(entries, RSSSectionTab::all(), QStringLiteral("  LINUX  "));
    ASSERT_FALSE(linux.isEmpty());
    // Each comparison adds 1 or 0. The search may also return entries of other categories that
    // mention linux in another field, so only those in the Linux category are counted on both
    // sides.
    int linuxCategory = 0;
    for (const auto& e : entries)
        linuxCategory += e.category == QStringLiteral("Linux & OS");
    int inResult = 0;
    for (const auto& e : linux) {
        inResult += e.category == QStringLiteral("Linux & OS");
        const QString all = (e.name + e.category + e.description + e.badge).toLower();
        EXPECT_TRUE(all.contains(QStringLiteral("linux")));
    }
    EXPECT_EQ(inResult, linuxCategory);

    // With no text the category alone decides, and its name is matched without regard to case.
    const auto byCategory = filteredCuratedEntries(entries, RSSSectionTab::category("linux & os"), QString());
    EXPECT_EQ(byCategory.size(), linuxCategory);
    EXPECT_TRUE(filteredCuratedEntries(entries, RSSSectionTab::all(), QStringLiteral("zzzqqq")).isEmpty());

    const auto& sites = CuratedTorrentFeedDirectory::referenceSites();
    EXPECT_EQ(filteredReferenceSites(sites, QString()).size(), sites.size());

    const QList<SeasonalAnimeQuickPick> picks{
        {"1", "Frieren", "Fall 2026 · Madhouse"}, {"2", "Dandadan", "Science SARU"}};
    // The first pick matches through its subtitle, not its title; a lone space trims to nothing
    // and so filters nothing.
    EXPECT_EQ(filteredAiringAnime(picks, QStringLiteral("madhouse")).size(), 1);
    EXPECT_EQ(filteredAiringAnime(picks, QStringLiteral(" ")).size(), 2);

    // The second rule matches through its feed address alone, and the result keeps the order of
    // the input.
    const QList<RSSSubscriptionRule> rules{rule("Frieren", "https://a.example/rss"),
        rule("Other", "https://frieren.example/feed"), rule("Third", "https://b.example/rss")};
    const auto shown = filteredRules(rules, QStringLiteral("  FRIEREN "));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].name, QStringLiteral("Frieren"));
    EXPECT_EQ(shown[1].name, QStringLiteral("Other"));
}

TEST(RSSViewModel, LiveSearchLengthAndChangeRule)
{
    EXPECT_FALSE(canRunLiveSearch(QStringLiteral(" a ")));
    EXPECT_TRUE(canRunLiveSearch(QStringLiteral("ab")));
    // A letter and its combining mark are one character.
    EXPECT_FALSE(canRunLiveSearch(QStringLiteral("e\u0301")));
    // Only blank text ends a search: a single letter is too short to start one but leaves a
    // running one alone.
    EXPECT_TRUE(textChangeEndsLiveSearch(QStringLiteral("   ")));
    EXPECT_FALSE(textChangeEndsLiveSearch(QStringLiteral(" a")));
    EXPECT_EQ(liveHeaderTitle(true, "ab"), QStringLiteral("SEARCHING “ab”…"));
    EXPECT_EQ(liveHeaderTitle(false, ""), QStringLiteral("LIVE SEARCH · “”"));
    // A query that is set wins even when it is empty; the typed text is used, trimmed, only when
    // there is none.
    EXPECT_EQ(liveQuery(std::nullopt, QStringLiteral("  ab ")), QStringLiteral("ab"));
    EXPECT_EQ(liveQuery(QString(), QStringLiteral("ab")), QString());
}

TEST(RSSViewModel, BuilderValidationAndErrorLines)
{
    const QList<RSSSubscriptionRule> rules{rule("A", "https://feed.example/rss", "Frieren")};
    struct Case {
        QString url;
        QString include;
        std::optional<QString> error;
    };
    // No error means the draft may be saved. A duplicate needs both the address, trimmed, and the
    // include keywords to match, ignoring case: the fifth row matches rule A on both, while the
    // last shares the address but looks for something else and passes. A {query} placeholder is
    // accepted in the address.
    const QList<Case> cases = {
        {"", "", QStringLiteral("Enter a valid http:// or https:// feed URL.")},
        {"   ", "", QStringLiteral("Enter a valid http:// or https:// feed URL.")},
        {"ftp://feed.example/rss", "", QStringLiteral("Scheme 'ftp' is not allowed (use http/https).")},
        {"https://search.example/rss?q={query}", "", std::nullopt},
        {" HTTPS://FEED.EXAMPLE/RSS ", "frieren", QStringLiteral("This RSS subscription already exists.")},
        {"https://feed.example/rss", "other", std::nullopt},
    };
    for (const Case& c : cases) {
        RSSViewState v;
        v.ruleURL = c.url;
        v.includeKeywords = c.include;
        EXPECT_EQ(validateDraft(v, rules), c.error) << c.url.toStdString();
    }
}

TEST(RSSViewModel, ResetToggleAndPrefillsKeepWhatTheyShould)
{
    RSSViewState v;
    v.ruleName = "n";
    v.ruleURL = "u";
    v.includeKeywords = "k";
    v.excludeKeywords = "-x";
    v.resolutionFilter = RSSResolutionFilter::p720;
    v.requireMultiSub = true;
    v.customDestination = "/d";
    v.formError = QStringLiteral("e");
    v.draftMatchSummary = QStringLiteral("s");
    v.showRuleBuilder = true;
    resetAfterSave(v);
    // Saving clears what belongs to one rule and closes the builder with its messages; the quality
    // choices, exclusions and folder stay for the next rule.
    EXPECT_TRUE(v.ruleName.isEmpty() && v.ruleURL.isEmpty() && v.includeKeywords.isEmpty());
    EXPECT_FALSE(v.showRuleBuilder || v.formError || v.draftMatchSummary);
    EXPECT_EQ(v.excludeKeywords, QStringLiteral("-x"));
    EXPECT_EQ(v.resolutionFilter, RSSResolutionFilter::p720);
    EXPECT_TRUE(v.requireMultiSub);
    EXPECT_EQ(v.customDestination, QStringLiteral("/d"));

    RSSViewState t;
    toggleRuleBuilder(t, "/downloads");
    EXPECT_TRUE(t.showRuleBuilder);
    EXPECT_EQ(t.customDestination, QStringLiteral("/downloads"));

    RSSViewState a;
    a.excludeKeywords = "-mine";
    a.formError = QStringLiteral("old");
    prefillForAnime(a, SeasonalAnimeQuickPick("1", "Fate/Zero", "sub", QStringLiteral("Fate Zero")),
        "https://t.example/rss2?q={query}", "/dl");
    EXPECT_EQ(a.ruleName, QStringLiteral("Fate/Zero"));
    // The slash in the title becomes a dash, so the show gets one folder and not Zero nested
    // inside Fate. The include keywords come from the pick's last argument, not from its title.
    EXPECT_EQ(a.customDestination, QStringLiteral("/dl/Fate-Zero"));
    EXPECT_EQ(a.includeKeywords, QStringLiteral("Fate Zero"));
    EXPECT_EQ(a.excludeKeywords, QStringLiteral("-mine"));
    EXPECT_TRUE(a.showRuleBuilder && a.requireHEVC && !a.formError);

    RSSViewState d;
    const QList<RSSSubscriptionRule> rules{
        rule("fixed", "https://x.example/rss"), rule("tmpl", "https://y.example/?q={query}")};
    // The first rule has a fixed address and is passed over; the second carries the {query}
    // placeholder, so its address is reused. With no rules the fallback template is taken,
    // replacing the address left by the first call. Resolution and HEVC are loosened from their
    // defaults of 1080p and required.
    prefillForDynamicQuery(d, "frieren", rules, "https://archive.example/s?query={query}", "/dl");
    EXPECT_EQ(d.ruleURL, QStringLiteral("https://y.example/?q={query}"));
    EXPECT_EQ(d.resolutionFilter, RSSResolutionFilter::any);
    EXPECT_FALSE(d.requireHEVC);
    prefillForDynamicQuery(d, "frieren", {}, "https://archive.example/s?query={query}", "/dl");
    EXPECT_EQ(d.ruleURL, QStringLiteral("https://archive.example/s?query={query}"));

    RSSViewState m;
    m.ruleName = "typed";
    TorrentReferenceSite site;
    site.name = "Site";
    site.feedTemplateURL = QStringLiteral("https://s.example/rss");
    // The address is replaced on each call, but a name is filled in only where the current one is
    // blank after trimming.
    applyTemplate(m, site);
    EXPECT_EQ(m.ruleName, QStringLiteral("typed"));
    EXPECT_EQ(m.ruleURL, QStringLiteral("https://s.example/rss"));
    m.ruleName = "  ";
    applyTemplate(m, site);
    EXPECT_EQ(m.ruleName, QStringLiteral("Site"));
}

TEST(RSSViewModel, DraftMatchSummaryCountsEveryItem)
{
    EXPECT_EQ(matchSummary(4, 20), QStringLiteral("✓ 4 matched · 16 skipped (20 total)"));
    EXPECT_EQ(matchSummary(0, 0), QStringLiteral("✓ 0 matched · 0 skipped (0 total)"));

    RSSViewState v;
    v.ruleURL = "https://feed.example/rss";
    v.resolutionFilter = RSSResolutionFilter::any;
    v.requireHEVC = false;
    v.includeKeywords = "Orbital";
    const RSSSubscriptionRule draft = draftRule(v, "/dl");
    EXPECT_EQ(draft.name, QStringLiteral("Preview"));
    EXPECT_EQ(draft.destinationFolder, QStringLiteral("/dl"));
    // Two of the four pass: the second lacks the include word, and the third falls to the default
    // -CAM exclusion, which the state still carries. The 720p item passes because the resolution
    // is set to any.
    const QList<RSSFeedCandidate> items{item("Orbital.Drift.S01E01.1080p"), item("Other.Show.S01E01.1080p"),
        item("Orbital.Drift.S01E02.CAM"), item("Orbital.Drift.S01E03.720p")};
    const auto matched = draftMatches(draft, items);
    ASSERT_EQ(matched.size(), 2);
    EXPECT_EQ(matched[0].title(), QStringLiteral("Orbital.Drift.S01E01.1080p"));
}

TEST(RSSViewModel, ShelfRulesDirectoryTextsAndKeywordEditor)
{
    EXPECT_EQ(shelfTitle(40), QStringLiteral("RECENTLY GRABBED (40)"));
    EXPECT_EQ(rulesTitle(0), QStringLiteral("RULES (0)"));
    EXPECT_EQ(directoryTitle(3), QStringLiteral("DIRECTORY (3)"));
    EXPECT_EQ(grabbedPill(1), QStringLiteral("1 grabbed"));
    const QList<RSSSubscriptionRule> rules{rule("A", "https://Feed.example/rss")};
    // Case is ignored but the text is not trimmed, so a leading space makes it a different feed.
    EXPECT_TRUE(isFeedSubscribed(QStringLiteral("https://feed.EXAMPLE/rss"), rules));
    EXPECT_FALSE(isFeedSubscribed(QStringLiteral(" https://feed.example/rss"), rules));

    RSSSubscriptionRule a = rule("A", "u", "inc-a");
    RSSSubscriptionRule b = rule("B", "u", "inc-b");
    b.excludeKeywords = "-b";
    RSSViewState v;
    // Moving the editor to another rule drops the unsaved text in favour of that rule's keywords.
    // Toggling the open rule closes it by clearing the id; the drafts stay filled until the next
    // opening overwrites them.
    toggleKeywordEditor(v, a);
    EXPECT_EQ(v.editingRuleID, a.id);
    v.editIncludeDraft = "unsaved";
    toggleKeywordEditor(v, b);
    EXPECT_EQ(v.editingRuleID, b.id);
    EXPECT_EQ(v.editIncludeDraft, QStringLiteral("inc-b"));
    EXPECT_EQ(v.editExcludeDraft, QStringLiteral("-b"));
    toggleKeywordEditor(v, b);
    EXPECT_FALSE(v.editingRuleID);
    EXPECT_EQ(v.editIncludeDraft, QStringLiteral("inc-b"));
}

TEST(RSSViewText, RevealFramesGrowThePlaceAndBringThePanelIn)
{
    // A panel 100 tall under a gap of 16: its place grows from nothing to 116; moving from the top,
    // its foot follows the place's foot; otherwise it stays at the gap and its place uncovers it.
    struct Case {
        double progress;
        bool fromTop;
        RSSRevealFrame frame;
    };
    // A frame holds the place's height, the panel's top and the progress held within 0 to 1. Half
    // way from the top, the place is 0.5 × 116 = 58 tall and the panel's top is at 58 - 100 = -42.
    // Without the move, 0.25 gives 29 with the top held at 16. These fractions are exact in
    // binary, so plain equality is enough.
    const Case cases[] = {
        {0.0, true, {0, -100, 0.0}},
        {0.5, true, {58, -42, 0.5}},
        {1.0, true, {116, 16, 1.0}},
        {0.0, false, {0, 16, 0.0}},
        {0.25, false, {29, 16, 0.25}},
        {1.0, false, {116, 16, 1.0}},
        // The in-out curve overshoots nothing, but a stray value must not draw outside the range.
        {-0.2, true, {0, -100, 0.0}},
        {1.3, false, {116, 16, 1.0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(revealFrame(c.progress, 16, 100, c.fromTop), c.frame) << c.progress << " " << c.fromTop;
}

TEST(RSSViewText, ATurnAroundTakesOnlyTheWayBack)
{
    // The time is the full length times the distance left, in either direction: 0.25 × 160 = 40.
    // Half the keyword editor's way taking 70 means a full length of 140.
    EXPECT_EQ(revealDuration(kBuilderMotion, 0, 1), 160);
    EXPECT_EQ(revealDuration(kBuilderMotion, 1, 0), 160);
    // Turned around a quarter of the way, it goes back in a quarter of the time.
    EXPECT_EQ(revealDuration(kBuilderMotion, 0.25, 0), 40);
    EXPECT_EQ(revealDuration(kKeywordEditorMotion, 0.5, 1), 70);
    // Turned around before it moved: it still runs (and ends) rather than stalling.
    EXPECT_EQ(revealDuration(kKeywordEditorMotion, 0, 0), 1);
}
