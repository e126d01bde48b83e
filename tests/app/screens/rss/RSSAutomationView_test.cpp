// The RSS screen over the real controller: feeds served on loopback, the builder filled with key
// clicks, matches added by the bundled engine, live searches, the preview layer and the rules list.

#include "harness/RSSScreenHarness.h"

#include "screens/rss/RSSRevealSlot.h"
#include "screens/rss/RSSSectionWidgets.h"
#include "screens/rss/RSSWidgets.h"

#include "model/ReleaseMetadataParser.h"

#include "kit/KitLabel.h"
#include "kit/KitMotion.h"
#include "kit/KitPillToggle.h"
#include "kit/KitRoundedBox.h"
#include "kit/KitSwitch.h"
#include "kit/KitTextField.h"
#include "kit/MetallicCircleIconButton.h"
#include "kit/MetallicFilterChip.h"
#include "kit/MetallicPageHeader.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace fernwake;
using namespace fernwake::testing;

namespace {

// Collects the texts a test can look for under a widget. isHidden() is the label's own flag, so a
// label inside a hidden parent still counts; sections and slots are therefore checked through
// isSectionShown or isHidden instead.
QStringList labelTexts(const QWidget* root)
{
    QStringList out;
    for (const KitLabel* label : root->findChildren<KitLabel*>()) {
        if (!label->isHidden())
            out << label->text();
    }
    return out;
}

// Matches a label's whole text, letter case included: "RULES (2)" is not found by looking for
// "RULES".
bool hasLabel(const QWidget* root, const QString& text)
{
    return labelTexts(root).contains(text);
}

// Picks a button by its help text, since the round icon buttons carry no caption to search for.
// The first exact match in the child tree wins, and null means there is none, so callers assert
// the result or expect it to be null. A button whose help text changes with its state is found
// under its present text.
template <typename Button>
Button* buttonWithHelp(const QWidget* root, const QString& help)
{
    for (Button* button : root->findChildren<Button*>()) {
        if (button->helpText() == help)
            return button;
    }
    return nullptr;
}

// Sets just what the tests vary and leaves the other fields at their defaults. Each call draws a
// fresh id, so two rules with the same name are still different rules to the list.
RSSSubscriptionRule makeRule(const QString& name, const QString& url, const QString& include = {}, bool enabled = true)
{
    RSSSubscriptionRule r;
    r.id = QUuid::createUuid();
    r.name = name;
    r.feedURL = url;
    r.includeKeywords = include;
    r.isEnabled = enabled;
    return r;
}

// Builds one history entry from its number: 7 gives "Show S01E07 1080p", with the release parsed
// from that title and the magnet hash taken from it too. Different numbers therefore give
// different titles.
RSSMatchedEpisodeRecord record(int i)
{
    RSSMatchedEpisodeRecord r;
    r.id = QUuid::createUuid();
    r.ruleID = QUuid::createUuid();
    r.ruleName = QStringLiteral("Show");
    r.title = QStringLiteral("Show S01E%1 1080p").arg(i, 2, 10, QLatin1Char('0'));
    r.parsedRelease = ReleaseMetadataParser::parse(r.title);
    r.downloadURL = QStringLiteral("magnet:?xt=urn:btih:%1").arg(hashOf(r.title));
    r.matchedAt = QDateTime::currentDateTimeUtc();
    return r;
}

// Waits for a running transition of `slot` to end (a generous safety limit, not a time bound).
bool transitionEnds(RSSRevealSlot* slot)
{
    // This also returns true when no transition was running to begin with, so a test that cares
    // about the start asserts isTransitionRunning first.
    return waitUntil([&] { return !slot->isTransitionRunning(); }, std::chrono::seconds(10));
}

// Returns the raw stored bytes, so comparing a copy from before with one from after shows whether
// anything rewrote the rules. A missing key reads as an empty array rather than failing.
QByteArray storedRules(RSSScreenHarness& h)
{
    return h.store->data(QString::fromLatin1(AppStateKeys::rssRules)).value_or(QByteArray());
}

} // namespace

// Walks one screen from empty to filled: first the look with no rules, then rules and history set
// straight on the app state, then what the search text, the tabs and clearing the history do to
// the sections.
TEST(RSSAutomationView, HeaderChipsAndSectionsFollowTheRulesTabAndText)
{
    RSSScreenHarness h;
    AppState& s = h.start(RSSScreenHarness::Engine::missing);
    RSSAutomationView& view = h.showScreen();

    EXPECT_EQ(view.pageHeader()->findChildren<QWidget*>().isEmpty(), false);
    auto* sync = buttonWithHelp<MetallicCircleIconButton>(&view, QStringLiteral("Sync subscriptions"));
    ASSERT_TRUE(sync);
    // With no rules there is nothing to sync. The same button is checked again below once rules
    // exist, so the pointer also shows that the header keeps its widget.
    EXPECT_FALSE(sync->isEnabled());
    // Dimmed once, by the kit's disabled look: no second dimming on top of it.
    EXPECT_EQ(sync->graphicsEffect(), nullptr);
    auto* rulesChip = view.findChild<MetallicFilterChip*>(QStringLiteral("my-rules"));
    ASSERT_TRUE(rulesChip);
    EXPECT_EQ(rulesChip->title(), QStringLiteral("Rules"));
    EXPECT_TRUE(hasLabel(&view, QStringLiteral("RULES (0)")));
    EXPECT_TRUE(hasLabel(&view, QStringLiteral("No rules yet")));
    EXPECT_FALSE(view.isSectionShown(RSSSection::recentlyGrabbed));

    // One rule is enabled and one is not; the chip and the list title count both, hence 2 rather
    // than 1.
    s.setRSSRules({makeRule("One", "https://a.example/rss"), makeRule("Two", "https://b.example/rss", {}, false)});
    QList<RSSMatchedEpisodeRecord> history;
    for (int i = 1; i <= 40; ++i)
        history.append(record(i));
    s.setRSSMatchedHistory(history);
    h.settle();
    EXPECT_TRUE(sync->isEnabled());
    EXPECT_EQ(rulesChip->title(), QStringLiteral("Rules (2)"));
    EXPECT_TRUE(hasLabel(&view, QStringLiteral("RULES (2)")));
    EXPECT_FALSE(hasLabel(&view, QStringLiteral("No rules yet")));
    EXPECT_TRUE(view.isSectionShown(RSSSection::recentlyGrabbed));
    EXPECT_TRUE(hasLabel(&view, QStringLiteral("RECENTLY GRABBED (40)")));
    // The title gives the size of the whole history, 40, while the shelf builds cards for 12
    // entries at most.
    EXPECT_EQ(view.section(RSSSection::recentlyGrabbed)->findChildren<MetallicCard*>().size(), 12);

    // A single space hides the shelf; the rules filter trims it away.
    QTest::keyClicks(view.searchEdit(), QStringLiteral(" "));
    h.settle();
    EXPECT_FALSE(view.isSectionShown(RSSSection::recentlyGrabbed));
    EXPECT_TRUE(hasLabel(&view, QStringLiteral("RULES (2)")));
    // These keys go after the space already in the box, so the text is now " TWO". Trimmed and
    // compared without regard to case it matches "Two" and not "One", which leaves one rule.
    QTest::keyClicks(view.searchEdit(), QStringLiteral("TWO"));
    h.settle();
    EXPECT_TRUE(hasLabel(&view, QStringLiteral("RULES (1)")));
    view.clearSearch();
    h.settle();
    EXPECT_TRUE(view.searchEdit()->text().isEmpty());
    EXPECT_TRUE(view.isSectionShown(RSSSection::recentlyGrabbed));

    // Tabs choose the sections.
    view.findChild<MetallicFilterChip*>(QStringLiteral("references"))->click();
    h.settle();
    EXPECT_FALSE(view.isSectionShown(RSSSection::recentlyGrabbed));
    EXPECT_FALSE(view.isSectionShown(RSSSection::rulesList));
    EXPECT_TRUE(view.isSectionShown(RSSSection::referenceSites));
    // A category chip is found by "cat-" followed by the category's name, exactly as the directory
    // spells it.
    view.findChild<MetallicFilterChip*>(QStringLiteral("cat-Linux & OS"))->click();
    h.settle();
    EXPECT_TRUE(view.isSectionShown(RSSSection::directory));
    EXPECT_FALSE(view.isSectionShown(RSSSection::referenceSites));
    // The expected number is counted from the directory itself, so adding or removing a curated
    // feed does not break the test.
    int linux = 0;
    for (const auto& e : CuratedTorrentFeedDirectory::entries())
        linux += e.category == QStringLiteral("Linux & OS");
    EXPECT_TRUE(hasLabel(&view, RSSViewText::directoryTitle(linux)));

    // Clear history empties the shelf and the stored key.
    view.findChild<MetallicFilterChip*>(QStringLiteral("all"))->click();
    view.clearHistory();
    h.settle();
    EXPECT_FALSE(view.isSectionShown(RSSSection::recentlyGrabbed));
    EXPECT_FALSE(h.store->contains(QString::fromLatin1(AppStateKeys::rssMatchedHistory)));
}

// Follows a rule from typed draft to first transfer, then tries a duplicate and a failing address
// in the same builder. The parts share one server, one view and one signal spy, so their order
// matters.
TEST(RSSAutomationView, BuilderTestsTheDraftAndSavesARuleWhoseFirstSyncAddsTransfers)
{
    // The later wait for a transfer needs a working engine, so the test is skipped before anything
    // is started. GTEST_SKIP returns from the test body.
    if (!bundledEngineBuilt())
        GTEST_SKIP() << "the bundled engine is not built";
    RSSScreenHarness h;
    // 20 items: 4 of the show in 1080p, 4 of it in 720p, 12 of another show.
    QByteArray feed = episodeFeed(QStringLiteral("Orbital Drift"), 4);
    // episodeFeed returns a complete document. Its closing tags are cut off here so that more
    // items can follow, and are put back after the last group.
    feed.chop(QByteArray("</channel></rss>").size());
    // Cuts out everything from the first item up to the closing channel tag, which drops the other
    // feeds' own headers. The feed must hold at least one item, or indexOf gives -1 and the cut is
    // wrong.
    const auto items = [](const QByteArray& xml) {
        const qsizetype from = xml.indexOf("<item>");
        const qsizetype to = xml.lastIndexOf("</channel>");
        return xml.mid(from, to - from);
    };
    feed += items(episodeFeed(QStringLiteral("Orbital Drift"), 4, QStringLiteral("720p")))
        + items(episodeFeed(QStringLiteral("Quiet Harbour"), 12)) + "</channel></rss>";
    h.server.serve("/feed", feed);
    AppState& s = h.start();
    RSSAutomationView& view = h.showScreen();

    view.toggleRuleBuilder();
    h.settle();
    ASSERT_TRUE(view.isSectionShown(RSSSection::ruleBuilder));
    // The card takes input once it has come in.
    ASSERT_TRUE(transitionEnds(view.builderSlot()));
    // The destination is filled in when the builder opens, before the user has typed anything.
    EXPECT_EQ(view.viewState().customDestination, s.config().defaultDownloadFolder);

    // Return in a blank address shows the validation error although Save is disabled.
    EXPECT_FALSE(view.saveButton()->isEnabled());
    // Return goes to the form by a different way than the button, so it can report what is wrong
    // while the button itself cannot be pressed.
    QTest::keyClick(view.ruleURLField()->lineEdit(), Qt::Key_Return);
    h.settle();
    EXPECT_EQ(view.viewState().formError, QStringLiteral("Enter a valid http:// or https:// feed URL."));
    EXPECT_TRUE(
        hasLabel(view.section(RSSSection::ruleBuilder), QStringLiteral("Enter a valid http:// or https:// feed URL.")));

    // The spaces around the name and the address are deliberate: the saved rule is expected to
    // hold both without them.
    QTest::keyClicks(view.ruleNameField()->lineEdit(), QStringLiteral("  Orbital  "));
    QTest::keyClicks(
        view.ruleURLField()->lineEdit(), QStringLiteral(" ") + h.server.url(QStringLiteral("/feed")) + " ");
    QTest::keyClicks(view.includeField()->lineEdit(), QStringLiteral("Orbital Drift"));
    // The default quality (1080p) and HEVC: turn HEVC off so the plain 1080p items match.
    view.findChild<KitPillToggle*>()->click();
    h.settle();
    ASSERT_TRUE(view.testButton()->isEnabled());
    ASSERT_TRUE(view.saveButton()->isEnabled());

    // The spy has to exist before the click, or a quick answer could be missed. It counts over the
    // whole test, so the second match test further down waits for a count of 2.
    QSignalSpy finished(&view, &RSSAutomationView::draftTestFinished);
    QTest::mouseClick(view.testButton(), Qt::LeftButton);
    // Checked with no event processing in between: the click itself marks the draft as being
    // tested, before the answer can arrive.
    EXPECT_TRUE(view.viewState().isTestingDraft);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    h.settle();
    // Of 20 items the 4 in 1080p pass. The 4 in 720p fail the quality filter and the 12 of "Quiet
    // Harbour" lack the include keywords, so 4 + 12 = 16 are skipped.
    EXPECT_EQ(view.viewState().draftMatchSummary, QStringLiteral("✓ 4 matched · 16 skipped (20 total)"));
    EXPECT_EQ(view.viewState().draftMatchedSample.size(), 4);
    EXPECT_FALSE(view.viewState().formError);
    EXPECT_TRUE(hasLabel(view.section(RSSSection::ruleBuilder), QStringLiteral("✓ 4 matched · 16 skipped (20 total)")));
    // Testing a draft is a dry run: it leaves neither a rule nor a history entry behind.
    EXPECT_TRUE(s.rssRules().isEmpty());
    EXPECT_TRUE(s.rssMatchedHistory().isEmpty());

    QTest::mouseClick(view.saveButton(), Qt::LeftButton);
    h.settle();
    ASSERT_EQ(s.rssRules().size(), 1);
    // Taken as a copy, because the first sync may rewrite the rules in the app state while the
    // fields are being compared.
    const RSSSubscriptionRule saved = s.rssRules().at(0);
    EXPECT_EQ(saved.name, QStringLiteral("Orbital"));
    EXPECT_EQ(saved.feedURL, h.server.url(QStringLiteral("/feed")));
    EXPECT_EQ(saved.includeKeywords, QStringLiteral("Orbital Drift"));
    // Nothing was typed into the exclude field; this is the text the builder starts with.
    EXPECT_EQ(saved.excludeKeywords, QStringLiteral("-480p -CAM"));
    EXPECT_FALSE(saved.requireHEVC);
    EXPECT_TRUE(h.toastTexts().contains(QStringLiteral("Subscribed to “Orbital”.")));
    // The card fades out, then leaves the column.
    EXPECT_TRUE(waitUntil([&] { return !view.isSectionShown(RSSSection::ruleBuilder); }));
    // Saving empties the address and the match summary for the next rule. HEVC stays off as it was
    // set above and does not go back to the on state the builder opened with.
    EXPECT_TRUE(view.viewState().ruleURL.isEmpty());
    EXPECT_FALSE(view.viewState().draftMatchSummary);
    EXPECT_FALSE(view.viewState().requireHEVC);

    // "Latest only": the first sync takes the newest match and marks the rest seen.
    ASSERT_TRUE(waitUntil([&] { return s.transfers().size() == 1; }));
    // Four items match but one is added, so the history holds that one alone. Items that are
    // merely marked seen get no history entry.
    EXPECT_EQ(s.rssMatchedHistory().size(), 1);
    EXPECT_EQ(s.rssMatchedHistory().at(0).title, QStringLiteral("Orbital Drift S01E04 1080p"));

    // The same address with the same keywords in other letters is refused; the list is unchanged.
    view.toggleRuleBuilder();
    h.settle();
    // Upper-casing changes the whole address, so the scheme is put back to "http" and just the
    // rest, such as "/FEED", differs from the saved rule. The comparison is expected to ignore
    // that difference.
    QTest::keyClicks(
        view.ruleURLField()->lineEdit(), h.server.url(QStringLiteral("/feed")).toUpper().replace("HTTP", "http"));
    QTest::keyClicks(view.includeField()->lineEdit(), QStringLiteral("orbital drift"));
    // Submits with Return, the same way as the blank address above, but this time the form is
    // valid and the duplicate check is what refuses it.
    QTest::keyClick(view.ruleURLField()->lineEdit(), Qt::Key_Return);
    h.settle();
    EXPECT_EQ(view.viewState().formError, QStringLiteral("This RSS subscription already exists."));
    EXPECT_EQ(s.rssRules().size(), 1);

    // A failing address removes the earlier result and shows the error.
    view.ruleURLField()->lineEdit()->clear();
    // keyClicks adds to the text already there, so the field has to be cleared first. The server
    // has nothing at this path and answers 404, and that message replaces the one about the
    // duplicate.
    QTest::keyClicks(view.ruleURLField()->lineEdit(), h.server.url(QStringLiteral("/missing")));
    h.settle();
    QTest::mouseClick(view.testButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }));
    EXPECT_FALSE(view.viewState().draftMatchSummary);
    EXPECT_EQ(view.viewState().formError, QStringLiteral("Feed returned HTTP 404."));
}

// Destroys the screen while its feed request is still open and then lets the request end. The
// finished task is seen through a static counter, since no view is left to ask.
TEST(RSSAutomationView, AMatchTestOutlivingTheScreenTouchesNothing)
{
    RSSScreenHarness h;
    h.server.stall("/slow");
    h.start(RSSScreenHarness::Engine::missing);
    RSSAutomationView& view = h.showScreen();
    // The counter belongs to the class and goes on counting across tests in the same process, so
    // the test compares with its value at the start rather than with 1.
    const int before = RSSAutomationView::finishedDraftTasks();
    view.toggleRuleBuilder();
    h.settle();
    QTest::keyClicks(view.ruleURLField()->lineEdit(), h.server.url(QStringLiteral("/slow")));
    h.settle();
    QTest::mouseClick(view.testButton(), Qt::LeftButton);
    ASSERT_TRUE(view.viewState().isTestingDraft);
    // Waits until the request has reached the server. Without this the window could go before the
    // fetch had begun, and the case under test would not occur.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& request : h.server.requests()) {
            if (request.path == "/slow")
                return true;
        }
        return false;
    }));
    // The window takes the view down with it, so the local reference "view" must not be used from
    // here on. Clearing the harness pointer keeps the harness from holding a dead view.
    h.window.reset();
    h.view = nullptr;
    // Closing the stalled connection ends the fetch; the task then finds its screen gone.
    h.server.stop();
    ASSERT_TRUE(waitUntil([&] { return RSSAutomationView::finishedDraftTasks() == before + 1; }));
}

// The first search is held open by the server while the second is answered at once, which fixes
// the order: the first is certain to be unfinished when the second starts.
TEST(RSSAutomationView, ASecondLiveSearchCancelsTheFirstAndOnlyItsResultsShow)
{
    RSSScreenHarness h;
    h.server.stall("/search/slow");
    h.server.serve("/search/fast", episodeFeed(QStringLiteral("Fast Show"), 7));
    AppState& s = h.start(RSSScreenHarness::Engine::missing);
    // The search text takes the place of {query} in the rule's address, so "slow" asks for
    // /search/slow and "fast" for /search/fast, the two paths set up above.
    s.setRSSRules({makeRule("Tpl", h.server.url(QStringLiteral("/search/{query}")))});
    RSSAutomationView& view = h.showScreen();

    QTest::keyClicks(view.searchEdit(), QStringLiteral("slow"));
    QTest::keyClick(view.searchEdit(), Qt::Key_Return);
    h.settle();
    EXPECT_TRUE(s.isSearchingDynamicRSS());
    EXPECT_TRUE(view.isSectionShown(RSSSection::liveResults));
    EXPECT_TRUE(hasLabel(view.section(RSSSection::liveResults), QStringLiteral("SEARCHING “slow”…")));
    // While a search is running the section offers no close button; it belongs to the finished
    // results.
    EXPECT_FALSE(buttonWithHelp<MetallicCircleIconButton>(
        view.section(RSSSection::liveResults), QStringLiteral("Close live results")));

    // Selecting the text makes the next keys replace it. Otherwise the box would read "slowfast",
    // a path that the server does not have.
    view.searchEdit()->selectAll();
    QTest::keyClicks(view.searchEdit(), QStringLiteral("fast"));
    QTest::keyClick(view.searchEdit(), Qt::Key_Return);
    // The cancelled search counts as finished too, so 2 means both are over. Checking after that
    // also rules out a late first search replacing the second one's results.
    ASSERT_TRUE(waitUntil([&] { return s.finishedDynamicSearchCount() == 2; }));
    h.settle();
    ASSERT_TRUE(s.dynamicSearchResults());
    EXPECT_EQ(s.dynamicSearchResults()->query, QStringLiteral("fast"));
    QWidget* live = view.section(RSSSection::liveResults);
    EXPECT_TRUE(hasLabel(live, QStringLiteral("LIVE SEARCH · “fast”")));
    // Seven releases show six rows.
    EXPECT_EQ(live->findChildren<KitRoundedBox*>().size(), 6);
    EXPECT_TRUE(buttonWithHelp<MetallicCircleIconButton>(live, QStringLiteral("Auto-follow “fast” as an RSS rule")));

    // Blank text ends the live results; the clear button stays while the text holds spaces.
    view.searchEdit()->selectAll();
    // Two spaces are not an empty string, yet they count as blank here: the results go away
    // without Return being pressed.
    QTest::keyClicks(view.searchEdit(), QStringLiteral("  "));
    h.settle();
    EXPECT_FALSE(s.dynamicSearchResults());
    EXPECT_FALSE(view.isSectionShown(RSSSection::liveResults));
}

// Opens the preview from a rule card, checks the limit on its rows and its place over the page,
// and closes it from the keyboard.
TEST(RSSAutomationView, PreviewListsAtMostTwentyFiveAndEscapeClosesIt)
{
    RSSScreenHarness h;
    h.server.serve("/big", episodeFeed(QStringLiteral("Big"), 40));
    AppState& s = h.start(RSSScreenHarness::Engine::missing);
    s.setRSSRules({makeRule("Big", h.server.url(QStringLiteral("/big")))});
    RSSAutomationView& view = h.showScreen();
    ASSERT_EQ(view.ruleCards().size(), 1);
    QTest::mouseClick(view.ruleCards().at(0)->previewButton(), Qt::LeftButton);
    // Waits for the title and for the end of loading together: before the request starts nothing
    // is loading either, so that half alone could pass too early.
    ASSERT_TRUE(waitUntil([&] { return s.previewedFeedTitle() && !s.isLoadingFeedPreview(); }));
    h.settle();
    ASSERT_TRUE(view.previewOverlay());
    ASSERT_TRUE(view.previewCard());
    // The limit belongs to the card. The app state keeps all 40 items, and the card makes rows for
    // 25 of them.
    EXPECT_EQ(s.previewedFeedItems().size(), 40);
    EXPECT_EQ(view.previewCard()->rowCount(), 25);
    // The layer lies over the screen's own page, not the whole window (the sidebar and the toast stay
    // out of it), and follows the screen's size; the card is centred on the page.
    EXPECT_EQ(view.previewOverlay()->parentWidget(), &view);
    h.window->resize(900, 640);
    // The view gets the new size directly as well, so the overlay check does not depend on how the
    // window lays out its content.
    view.resize(900, 640);
    h.settle();
    EXPECT_EQ(view.previewOverlay()->geometry(), view.rect());
    EXPECT_TRUE(view.rect().contains(view.previewCard()->geometry()));
    // QRect::center gives whole pixels, so exact equality would be too strict. On a page 900 wide
    // the centre is 449, while a card 501 wide placed at x = 200 has its centre at 450.
    EXPECT_LE(std::abs(view.previewCard()->geometry().center().x() - view.rect().center().x()), 1);

    // The key goes to the overlay, not to the view. Closing also clears the previewed title in the
    // app state, which is what keeps the card from being shown again.
    QTest::keyClick(view.previewOverlay(), Qt::Key_Escape);
    h.settle();
    EXPECT_FALSE(s.previewedFeedTitle());
    EXPECT_FALSE(view.previewCard());
}

// Makes each change through the card's own controls and checks it twice, in the app state and in
// the store, since a change kept in memory alone would be lost at the next start.
TEST(RSSAutomationView, RulesListTogglesDeletesAndEditsKeywordsInTheStore)
{
    RSSScreenHarness h;
    AppState& s = h.start(RSSScreenHarness::Engine::missing);
    RSSSubscriptionRule a = makeRule("Alpha", "https://a.example/rss", "alpha");
    RSSSubscriptionRule b = makeRule("Beta", "https://b.example/rss", "beta");
    // Both fields are filled in as a failed sync would leave them, so the card has an error to
    // show without any request being made.
    b.lastMatchedCount = 3;
    b.lastError = QStringLiteral("Feed returned HTTP 500.");
    s.setRSSRules({a, b});
    // The rules must be in the store before "stored" is first called, because it dereferences the
    // optional without checking it.
    s.persistRSSRules();
    RSSAutomationView& view = h.showScreen();
    // Reads and decodes the store anew on each call, so every check sees what was last written and
    // not a list kept from before.
    const auto stored = [&] {
        return RSSSubscriptionRule::decodeList(*h.store->data(QString::fromLatin1(AppStateKeys::rssRules)));
    };
    EXPECT_TRUE(hasLabel(&view, QStringLiteral("Feed returned HTTP 500.")));

    QTest::mouseClick(view.ruleCards().at(0)->enableSwitch(), Qt::LeftButton);
    h.settle();
    EXPECT_FALSE(s.rssRules().at(0).isEnabled);
    EXPECT_FALSE(stored().at(0).isEnabled);
    EXPECT_FALSE(view.ruleCards().at(0)->enableSwitch()->isChecked());

    // Opening B's editor after A's loads B's keywords; Save trims and stores them.
    QTest::mouseClick(view.ruleCards().at(0)->keywordButton(), Qt::LeftButton);
    h.settle();
    EXPECT_TRUE(view.ruleCards().at(0)->isEditing());
    QTest::mouseClick(view.ruleCards().at(1)->keywordButton(), Qt::LeftButton);
    h.settle();
    // One editor is open at a time: opening B's closes A's, although nobody pressed A's button
    // again.
    EXPECT_FALSE(view.ruleCards().at(0)->isEditing());
    RSSRuleCard* card = view.ruleCards().at(1);
    ASSERT_TRUE(card->isEditing());
    // During the transition the editor is shown as a picture and its real widgets are hidden, so
    // typing and clicking wait until it has ended.
    ASSERT_TRUE(transitionEnds(card->editorSlot()));
    EXPECT_EQ(card->includeEditor()->lineEdit()->text(), QStringLiteral("beta"));
    card->includeEditor()->lineEdit()->clear();
    QTest::keyClicks(card->includeEditor()->lineEdit(), QStringLiteral("  beta gamma  "));
    QTest::mouseClick(card->editorSaveButton(), Qt::LeftButton);
    h.settle();
    EXPECT_EQ(s.rssRules().at(1).includeKeywords, QStringLiteral("beta gamma"));
    EXPECT_EQ(stored().at(1).includeKeywords, QStringLiteral("beta gamma"));
    EXPECT_TRUE(h.toastTexts().contains(QStringLiteral("Updated rule for “Beta”.")));
    EXPECT_FALSE(view.viewState().editingRuleID);

    // Removes Alpha, which moves Beta from index 1 to index 0. The name is checked as well as the
    // count, because a count of 1 would also fit the wrong rule being deleted.
    QTest::mouseClick(view.ruleCards().at(0)->removeButton(), Qt::LeftButton);
    h.settle();
    ASSERT_EQ(s.rssRules().size(), 1);
    EXPECT_EQ(stored().size(), 1);
    EXPECT_EQ(stored().at(0).name, QStringLiteral("Beta"));
    EXPECT_TRUE(hasLabel(&view, QStringLiteral("RULES (1)")));
}

// A sync rewrites every rule's state (counts, errors); the cards are updated in place by id, so a
// keyword editor being typed in keeps the keyboard, and the live results keep their widgets.
TEST(RSSAutomationView, ARulesChangeUpdatesCardsAndLiveResultsInPlace)
{
    RSSScreenHarness h;
    AppState& s = h.start(RSSScreenHarness::Engine::missing);
    RSSSubscriptionRule a = makeRule("Alpha", "https://a.example/rss", "alpha");
    RSSSubscriptionRule b = makeRule("Beta", "https://b.example/rss", "beta");
    s.setRSSRules({a, b});
    // The address here is what ties the feed to a rule later on: the rule added further down uses
    // the same one.
    DiscoveredRSSFeed feed{QStringLiteral("f1"), QStringLiteral("Found"), QStringLiteral("https://found.example/rss"),
        QStringLiteral("Video"), QStringLiteral("A feed"), QStringLiteral("RSS")};
    // The results are put into the app state directly, so no search runs and nothing but the rules
    // changes during the test.
    s.setDynamicSearchResults(RSSDynamicSearchResults{QStringLiteral("found"), {}, {}, {feed}});
    RSSAutomationView& view = h.showScreen();
    // A window of the platform's own, active, so the keyboard focus is real.
    h.window->hide();
    h.window->setAttribute(Qt::WA_DontShowOnScreen, false);
    h.window->show();
    h.window->activateWindow();
    // An assertion, not an expectation: in an inactive window focusWidget() would not be the
    // editor, and the checks below would mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.window.get()));
    h.settle();

    RSSRuleCard* card = view.ruleCards().at(1);
    QTest::mouseClick(card->keywordButton(), Qt::LeftButton);
    h.settle();
    ASSERT_TRUE(card->isEditing());
    QLineEdit* edit = card->includeEditor()->lineEdit();
    edit->setFocus();
    // End puts the cursor behind "beta", so the keys make "beta ga". The remaining "mma" is typed
    // after the rules have changed, and "beta gamma" comes out only if text, cursor and focus all
    // survive.
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, QStringLiteral(" ga"));
    ASSERT_EQ(QApplication::focusWidget(), edit);

    // Looks for either help text, since the same button says "Subscribe" before and "Subscribed"
    // after.
    auto subscribeButton = [&]() -> MetallicCircleIconButton* {
        for (auto* button : view.section(RSSSection::liveResults)->findChildren<MetallicCircleIconButton*>()) {
            if (button->helpText() == QStringLiteral("Subscribe") || button->helpText() == QStringLiteral("Subscribed"))
                return button;
        }
        return nullptr;
    };
    // A QPointer turns null when its widget is deleted. The later assertion on it therefore tells
    // a button updated in place from one that was replaced by a new one.
    const QPointer<MetallicCircleIconButton> subscribe = subscribeButton();
    ASSERT_TRUE(subscribe);
    EXPECT_EQ(subscribe->helpText(), QStringLiteral("Subscribe"));

    // What a sync leaves behind: new counts and an error on both rules.
    a.lastMatchedCount = 2;
    b.lastMatchedCount = 1;
    b.lastError = QStringLiteral("Feed returned HTTP 500.");
    s.setRSSRules({a, b});
    h.settle();
    // Compares the pointers, not the contents: a rebuilt card would show the same rule and still
    // lose the editor.
    EXPECT_EQ(view.ruleCards().at(1), card);
    EXPECT_TRUE(card->isEditing());
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_TRUE(hasLabel(card, QStringLiteral("Feed returned HTTP 500.")));
    // The keys go to whatever has the focus now, not to "edit" by name, so a lost focus shows up
    // as missing letters.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("mma"));
    EXPECT_EQ(edit->text(), QStringLiteral("beta gamma"));

    // A new rule for the found feed turns its button to "Subscribed" in place; a reorder keeps cards.
    RSSSubscriptionRule c = makeRule("Found", feed.feedURL);
    // Beta moves from index 1 to 0, the new rule comes between, and Alpha goes to the end. Beta's
    // card must move along with its rule, which is why index 0 is compared with the same pointer
    // below.
    s.setRSSRules({b, c, a});
    h.settle();
    ASSERT_TRUE(subscribe);
    EXPECT_EQ(subscribe->helpText(), QStringLiteral("Subscribed"));
    EXPECT_TRUE(subscribe->isHighlighted());
    ASSERT_EQ(view.ruleCards().size(), 3);
    EXPECT_EQ(view.ruleCards().at(0), card);
    EXPECT_EQ(view.ruleCards().at(0)->rule().name, QStringLiteral("Beta"));
    EXPECT_EQ(view.ruleCards().at(2)->rule().name, QStringLiteral("Alpha"));
    // The order in the list says nothing about the order on the screen, so the positions are
    // compared too.
    EXPECT_LT(view.ruleCards().at(0)->y(), view.ruleCards().at(2)->y());
}

TEST(RSSAutomationView, ALongRulesListMakesItsCardsAsTheyScrollIntoView)
{
    RSSScreenHarness h;
    AppState& s = h.start(RSSScreenHarness::Engine::missing);
    QList<RSSSubscriptionRule> rules;
    for (int i = 0; i < 200; ++i)
        rules.append(makeRule(QStringLiteral("Rule %1").arg(i), QStringLiteral("https://r%1.example/rss").arg(i)));
    s.setRSSRules(rules);
    RSSAutomationView& view = h.showScreen();
    // How many cards come first depends on the height of the view, so the test asks just for more
    // than none and fewer than all. The title counts the rules, not the cards made so far.
    const qsizetype first = view.ruleCards().size();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 200);
    EXPECT_TRUE(hasLabel(&view, QStringLiteral("RULES (200)")));

    // Scrolling to the end makes the rest.
    QScrollBar* bar = view.scrollArea()->verticalScrollBar();
    // Each new batch of cards can make the page longer and move its end, so every round scrolls to
    // the current maximum again. A single jump could stop short of the last rule.
    ASSERT_TRUE(waitUntil([&] {
        bar->setValue(bar->maximum());
        h.settle();
        return view.ruleCards().size() == 200;
    }));
    EXPECT_EQ(view.ruleCards().back()->rule().name, QStringLiteral("Rule 199"));

    // The filter hides cards; the count is of the rules that pass it.
    view.setFilterText(QStringLiteral("rule 19"));
    h.settle();
    EXPECT_TRUE(hasLabel(&view, QStringLiteral("RULES (11)")));
    int visible = 0;
    for (RSSRuleCard* card : view.ruleCards())
        visible += card->isHidden() ? 0 : 1;
    EXPECT_EQ(visible, 11);
}

// Uses two discovered feeds, one that can be subscribed to and one whose address is refused, and
// follows the button through subscribing and a second press.
TEST(RSSAutomationView, SubscribingToADiscoveredFeedAddsOneRuleAndTurnsTheButtonIntoACheckmark)
{
    RSSScreenHarness h;
    h.server.serve("/found", episodeFeed(QStringLiteral("Found"), 2));
    AppState& s = h.start(RSSScreenHarness::Engine::missing);
    RSSAutomationView& view = h.showScreen();
    RSSDynamicSearchResults results;
    results.query = QStringLiteral("found");
    // The spaces around the first title check that the rule's name is trimmed. The second feed has
    // an ftp address, which is refused because rules take http and https.
    results.discoveredFeeds = {
        DiscoveredRSSFeed{QStringLiteral("f"), QStringLiteral("  Found Cast "), h.server.url(QStringLiteral("/found")),
            QStringLiteral("Podcast"), QStringLiteral("detail"), QStringLiteral("PODCAST")},
        DiscoveredRSSFeed{QStringLiteral("g"), QStringLiteral("Bad"), QStringLiteral("ftp://x.example/feed"),
            QStringLiteral("Podcast"), QStringLiteral("detail"), QStringLiteral("PODCAST")}};
    s.setDynamicSearchResults(results);
    h.settle();
    QWidget* live = view.section(RSSSection::liveResults);
    ASSERT_TRUE(view.isSectionShown(RSSSection::liveResults));
    // Both feeds offer the same button, so the list keeps them in child order: index 0 is the
    // first feed and index 1 the refused one.
    QList<MetallicCircleIconButton*> subscribe;
    for (auto* button : live->findChildren<MetallicCircleIconButton*>()) {
        if (button->helpText() == QStringLiteral("Subscribe"))
            subscribe.append(button);
    }
    ASSERT_EQ(subscribe.size(), 2);

    // A refused address changes nothing and says nothing.
    subscribe[1]->click();
    h.settle();
    EXPECT_TRUE(s.rssRules().isEmpty());
    EXPECT_TRUE(h.toastTexts().isEmpty());

    subscribe[0]->click();
    h.settle();
    ASSERT_EQ(s.rssRules().size(), 1);
    EXPECT_EQ(s.rssRules().at(0).name, QStringLiteral("Found Cast"));
    // A rule made from a discovered feed accepts any resolution, unlike the builder, whose draft
    // starts at 1080p. A podcast has no resolution in its titles and would match nothing under
    // such a filter.
    EXPECT_EQ(s.rssRules().at(0).resolutionFilter, RSSResolutionFilter::any);
    EXPECT_TRUE(h.toastTexts().contains(QStringLiteral("Subscribed to “Found Cast”.")));
    // The section and the button are looked up again, so this test holds whether the widgets were
    // updated or made anew.
    live = view.section(RSSSection::liveResults);
    auto* subscribed = buttonWithHelp<MetallicCircleIconButton>(live, QStringLiteral("Subscribed"));
    ASSERT_TRUE(subscribed);
    EXPECT_TRUE(subscribed->isHighlighted());
    // A second press neither adds a duplicate nor removes the rule.
    subscribed->click();
    h.settle();
    EXPECT_EQ(s.rssRules().size(), 1);

    // The header's close button ends the live results and keeps the search text.
    view.searchEdit()->setText(QStringLiteral("found"));
    h.settle();
    buttonWithHelp<MetallicCircleIconButton>(
        view.section(RSSSection::liveResults), QStringLiteral("Close live results"))
        ->click();
    h.settle();
    EXPECT_FALSE(s.dynamicSearchResults());
    EXPECT_FALSE(view.isSectionShown(RSSSection::liveResults));
    EXPECT_EQ(view.searchEdit()->text(), QStringLiteral("found"));
}

// The sync button follows the number of rules, not the number of enabled ones: one disabled rule
// enables it. The sync then has nothing to fetch and still answers with a toast.
TEST(RSSAutomationView, SyncWithNoEnabledRuleReportsUpToDate)
{
    RSSScreenHarness h;
    AppState& s = h.start(RSSScreenHarness::Engine::missing);
    s.setRSSRules({makeRule("Off", h.server.url(QStringLiteral("/off")), {}, false)});
    RSSAutomationView& view = h.showScreen();
    EXPECT_EQ(s.activeRSSRuleCount(), 0);
    auto* sync = buttonWithHelp<MetallicCircleIconButton>(&view, QStringLiteral("Sync subscriptions"));
    ASSERT_TRUE(sync);
    ASSERT_TRUE(sync->isEnabled());
    sync->click();
    ASSERT_TRUE(waitUntil([&] { return h.toastTexts().contains(QStringLiteral("Feeds are up to date.")); }));
}

// Watches one opening and one closing of the builder from start to end, and checks that the column
// moves steadily with the card and that the stored rules stay as they were.
TEST(RSSAutomationView, BuilderCardComesInFromTheTopAndTheColumnFollows)
{
    RSSScreenHarness h;
    AppState& s = h.start(RSSScreenHarness::Engine::missing);
    s.setRSSRules({makeRule("Kept", "https://k.example/rss")});
    s.persistRSSRules();
    RSSAutomationView& view = h.showScreen();
    const QByteArray before = storedRules(h);
    QWidget* search = view.section(RSSSection::searchBar);
    // The search bar lies below the builder, so its top measures how much room the slot takes.
    // This is the value it has to return to after closing.
    const int closedTop = search->y();
    RSSRevealSlot* slot = view.builderSlot();
    auto* button = buttonWithHelp<MetallicPrimaryIconButton>(view.pageHeader(), QStringLiteral("New subscription"));
    ASSERT_TRUE(button);

    button->click();
    // Applies the change at once, so the transition is caught at its very start. Waiting with
    // settle here could let part of it go by.
    view.refreshNow();
    ASSERT_TRUE(slot->isTransitionRunning());
    EXPECT_TRUE(slot->isOpen());
    EXPECT_TRUE(view.isSectionShown(RSSSection::ruleBuilder));
    // While it runs the card is a picture; the search bar moves down without passing its place.
    EXPECT_FALSE(slot->content()->isVisibleTo(slot));
    int lastTop = closedTop;
    QElapsedTimer safety;
    safety.start();
    // The loop ends by itself with the transition; the 10 seconds just keep a stuck one from
    // hanging the test. The bar may rest between two turns but must not move back up.
    while (slot->isTransitionRunning() && safety.elapsed() < 10000) {
        QCoreApplication::processEvents();
        EXPECT_GE(search->y(), lastTop);
        lastTop = search->y();
    }
    h.settle();
    EXPECT_TRUE(slot->content()->isVisibleTo(slot));
    // The column's spacing opens with the card: one gap above it, one below.
    EXPECT_EQ(slot->content()->geometry(), QRect(0, 16, slot->width(), slot->height() - 16));
    EXPECT_EQ(search->y(), closedTop + 16 + slot->content()->height());
    // The last place seen during the movement is not below the final one, so the bar did not
    // overshoot.
    EXPECT_GE(search->y(), lastTop);
    EXPECT_EQ(button->helpText(), QStringLiteral("Close"));

    // "Close" takes it out the same way, over the whole time again; it leaves the column when the
    // transition ends.
    button->click();
    view.refreshNow();
    ASSERT_TRUE(slot->isTransitionRunning());
    EXPECT_EQ(slot->transitionDuration(), RSSViewText::kBuilderMotion.durationMs);
    // Closing starts from fully open, and therefore uses the full duration. isOpen already says
    // false here: it tells where the slot is heading, not how it looks at the moment.
    EXPECT_EQ(slot->progress(), 1.0);
    EXPECT_FALSE(slot->isOpen());
    EXPECT_FALSE(view.viewState().showRuleBuilder);
    ASSERT_TRUE(transitionEnds(slot));
    h.settle();
    EXPECT_FALSE(view.isSectionShown(RSSSection::ruleBuilder));
    EXPECT_EQ(search->y(), closedTop);
    EXPECT_EQ(storedRules(h), before);
    EXPECT_EQ(s.rssRules().size(), 1);
}

TEST(RSSAutomationView, PressesDuringABuilderTransitionEndInTheLastOnesState)
{
    RSSScreenHarness h;
    h.start(RSSScreenHarness::Engine::missing);
    RSSAutomationView& view = h.showScreen();
    RSSRevealSlot* slot = view.builderSlot();
    const int closedTop = view.section(RSSSection::searchBar)->y();
    // refreshNow applies each press at once, so every press after the first lands mid-transition.
    const auto press = [&](int times) {
        for (int i = 0; i < times; ++i) {
            view.toggleRuleBuilder();
            view.refreshNow();
            EXPECT_TRUE(slot->isTransitionRunning()) << i;
        }
    };

    // Open, then close: two presses end where they began, and the search bar has to be back at its
    // old place with no gap left over.
    press(2);
    ASSERT_TRUE(transitionEnds(slot));
    h.settle();
    EXPECT_FALSE(view.viewState().showRuleBuilder);
    EXPECT_FALSE(view.isSectionShown(RSSSection::ruleBuilder));
    EXPECT_EQ(view.section(RSSSection::searchBar)->y(), closedTop);

    // Starting from closed again, three presses are open, close, open, so the card stays and the
    // column has made room for it.
    press(3);
    ASSERT_TRUE(transitionEnds(slot));
    h.settle();
    EXPECT_TRUE(view.viewState().showRuleBuilder);
    EXPECT_TRUE(view.isSectionShown(RSSSection::ruleBuilder));
    EXPECT_TRUE(slot->content()->isVisibleTo(slot));
    EXPECT_EQ(view.section(RSSSection::searchBar)->y(), closedTop + 16 + slot->content()->height());
}

// Takes two cards through opening, changing over from one to the other, reversing halfway and
// saving. The heights taken while both are closed are the measure for all of it.
TEST(RSSAutomationView, KeywordEditorOpensAndClosesWithItsTransitionAndSaveClosesAtOnce)
{
    RSSScreenHarness h;
    AppState& s = h.start(RSSScreenHarness::Engine::missing);
    s.setRSSRules({makeRule("Alpha", "https://a.example/rss", "alpha"), makeRule("Beta", "https://b.example/rss")});
    s.persistRSSRules();
    RSSAutomationView& view = h.showScreen();
    const QByteArray before = storedRules(h);
    RSSRuleCard* a = view.ruleCards().at(0);
    RSSRuleCard* b = view.ruleCards().at(1);
    const int closedHeight = a->height();
    const int bClosedHeight = b->height();

    QTest::mouseClick(a->keywordButton(), Qt::LeftButton);
    view.refreshNow();
    ASSERT_TRUE(a->editorSlot());
    EXPECT_TRUE(a->isEditing());
    EXPECT_TRUE(a->editorSlot()->isTransitionRunning());
    EXPECT_EQ(a->includeEditor()->lineEdit()->text(), QStringLiteral("alpha"));
    ASSERT_TRUE(transitionEnds(a->editorSlot()));
    h.settle();
    QWidget* editor = a->editorSlot()->content();
    EXPECT_TRUE(editor->isVisibleTo(a));
    // An open editor adds an 8 pixel gap and its own height to the card; once the slot is hidden
    // the gap must go too, or the card would stay 8 pixels too high.
    EXPECT_EQ(a->height(), closedHeight + 8 + editor->height());

    // B's editor opens while A's closes, both animated; the drafts are B's.
    QTest::mouseClick(b->keywordButton(), Qt::LeftButton);
    view.refreshNow();
    ASSERT_TRUE(b->editorSlot());
    EXPECT_TRUE(a->editorSlot()->isTransitionRunning());
    EXPECT_TRUE(b->editorSlot()->isTransitionRunning());
    // isEditing changes at once, while A's slot is still running: the flag follows the rule being
    // edited, not the animation.
    EXPECT_FALSE(a->isEditing());
    EXPECT_TRUE(b->isEditing());
    ASSERT_TRUE(transitionEnds(a->editorSlot()));
    ASSERT_TRUE(transitionEnds(b->editorSlot()));
    h.settle();
    EXPECT_TRUE(a->editorSlot()->isHidden());
    EXPECT_EQ(a->height(), closedHeight);
    EXPECT_EQ(b->height(), bClosedHeight + 8 + b->editorSlot()->content()->height());
    // Opening and changing editors stores nothing; the drafts belong to the screen until Save.
    EXPECT_EQ(storedRules(h), before);

    // Closing through the keyword button animates over the whole time; a second press midway opens it
    // again.
    QTest::mouseClick(b->keywordButton(), Qt::LeftButton);
    view.refreshNow();
    EXPECT_TRUE(b->editorSlot()->isTransitionRunning());
    EXPECT_EQ(b->editorSlot()->transitionDuration(), RSSViewText::kKeywordEditorMotion.durationMs);
    // Pressed while the editor is still closing, so the transition turns round instead of running
    // out, and the editor ends up open.
    QTest::mouseClick(b->keywordButton(), Qt::LeftButton);
    view.refreshNow();
    ASSERT_TRUE(transitionEnds(b->editorSlot()));
    h.settle();
    ASSERT_TRUE(b->isEditing());
    EXPECT_FALSE(b->editorSlot()->isHidden());

    // Save (keywords as they were, so the card stays) closes the editor at once.
    ASSERT_EQ(view.ruleCards().at(1), b);
    QTest::mouseClick(b->editorSaveButton(), Qt::LeftButton);
    view.refreshNow();
    ASSERT_EQ(view.ruleCards().at(1), b);
    EXPECT_FALSE(view.viewState().editingRuleID);
    EXPECT_FALSE(b->isEditing());
    // Checked right after refreshNow, without waiting: unlike the keyword button, Save leaves no
    // transition behind.
    EXPECT_FALSE(b->editorSlot()->isTransitionRunning());
    EXPECT_TRUE(b->editorSlot()->isHidden());
    // The stored keywords may be empty or null; QString compares the two as equal.
    EXPECT_EQ(s.rssRules().at(1).includeKeywords, QString());
}

// Destroys the window while the builder and a keyword editor are both moving, which is when an
// animation could still hold a pointer to a widget that is gone.
TEST(RSSAutomationView, TheScreenGoesMidTransitionWithoutHarm)
{
    RSSScreenHarness h;
    AppState& s = h.start(RSSScreenHarness::Engine::missing);
    s.setRSSRules({makeRule("Alpha", "https://a.example/rss")});
    RSSAutomationView& view = h.showScreen();
    view.toggleRuleBuilder();
    view.toggleKeywordEditor(s.rssRules().at(0));
    view.refreshNow();
    ASSERT_TRUE(view.builderSlot()->isTransitionRunning());
    ASSERT_TRUE(view.ruleCards().at(0)->editorSlot()->isTransitionRunning());
    // Null after the window is gone shows that the slot was really deleted, so the event turns
    // below run against a deleted widget and not a hidden one.
    const QPointer<RSSRevealSlot> builder = view.builderSlot();
    h.window.reset();
    h.view = nullptr;
    EXPECT_FALSE(builder);
    // The animation clock's next turns find nothing left to drive.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // The app state belongs to the harness, not to the window, so it can still be used here and
    // must be unchanged.
    EXPECT_EQ(s.rssRules().size(), 1);
}

TEST(RSSAutomationView, WithAnimationsOffPanelsOpenAndCloseAtOnce)
{
    // The setting is shared by the whole program, so the destructor turns it back on however the
    // test ends. Being declared before the harness, it is destroyed after it, and the screen is
    // also taken down with animations off.
    struct AnimationsOff {
        AnimationsOff() { KitAnimations::setEnabled(false); }
        ~AnimationsOff() { KitAnimations::setEnabled(true); }
    } off;
    RSSScreenHarness h;
    AppState& s = h.start(RSSScreenHarness::Engine::missing);
    s.setRSSRules({makeRule("Alpha", "https://a.example/rss")});
    RSSAutomationView& view = h.showScreen();
    const int closedTop = view.section(RSSSection::searchBar)->y();

    view.toggleRuleBuilder();
    view.toggleKeywordEditor(s.rssRules().at(0));
    view.refreshNow();
    RSSRuleCard* card = view.ruleCards().at(0);
    // Both panels must already be in their final state after one refresh, with the real content
    // showing and not a picture of it.
    for (RSSRevealSlot* slot : {view.builderSlot(), card->editorSlot()}) {
        EXPECT_FALSE(slot->isTransitionRunning());
        EXPECT_FALSE(slot->isHidden());
        EXPECT_TRUE(slot->content()->isVisibleTo(slot));
    }
    h.settle();
    EXPECT_EQ(view.section(RSSSection::searchBar)->y(), closedTop + 16 + view.builderSlot()->content()->height());

    view.toggleRuleBuilder();
    view.toggleKeywordEditor(s.rssRules().at(0));
    view.refreshNow();
    for (RSSRevealSlot* slot : {view.builderSlot(), card->editorSlot()}) {
        EXPECT_FALSE(slot->isTransitionRunning());
        EXPECT_TRUE(slot->isHidden());
    }
}

// A tab change swaps the sections under a picture of the page that fades out in 0.14 s.
TEST(RSSAutomationView, ATabChangeCrossFadesTheSections)
{
    // The fade exists just while animations are on, so a setting left off by another test is
    // reported here and not as a missing widget further down.
    ASSERT_TRUE(KitAnimations::enabled());
    RSSScreenHarness h;
    AppState& s = h.start(RSSScreenHarness::Engine::missing);
    s.setRSSRules({makeRule("Alpha", "https://a.example/rss")});
    RSSAutomationView& view = h.showScreen();
    auto* rulesChip = view.findChild<MetallicFilterChip*>(QStringLiteral("my-rules"));
    ASSERT_TRUE(rulesChip);
    QTest::mouseClick(rulesChip, Qt::LeftButton);
    // Looked up directly after the click, since the picture is gone again within a fraction of a
    // second. The QPointer turns null when the widget is deleted, and that is how the end of the
    // fade is seen.
    QPointer<QWidget> fade = view.findChild<QWidget*>(QStringLiteral("fernwakeTabFade"));
    ASSERT_TRUE(fade);
    const auto* animation = fade->findChild<QVariantAnimation*>();
    // Without an animation the value is -1, so the check fails with a readable number instead of
    // following a null pointer.
    EXPECT_EQ(animation ? animation->duration() : -1, RSSAutomationView::kTabTransitionMs);
    // The 5 seconds are a safety limit; the wait ends as soon as the picture has been deleted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fade.isNull(); }, 5000));
}
