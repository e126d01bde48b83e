/*
 * Builds the RSS automation page and keeps its widgets in step with two sources: the form and
 * filter values in m_view, and the controllers' lists and flags. User actions write to m_view or
 * call a controller; in either case markDirty collects bits for the parts affected and queues one
 * refresh, which redraws those parts and then works out again which sections show. The widgets
 * therefore only display state, and a handler that changes m_view without marking the matching bit
 * leaves the page stale. Network work runs in coroutines that can finish after the page is gone,
 * so a result reaches it only through a guarded pointer.
 */
#include "screens/rss/RSSAutomationView.h"

#include "screens/rss/RSSRevealSlot.h"
#include "screens/rss/RSSSectionWidgets.h"
#include "screens/rss/RSSWidgets.h"

#include "state/AppState.h"
#include "state/EngineLoop.h"
#include "state/PlatformCalls.h"
#include "state/RSSController.h"
#include "state/TransfersController.h"

#include "kit/KitCircleButton.h"
#include "kit/KitIcons.h"
#include "kit/KitLabel.h"
#include "kit/KitMenus.h"
#include "kit/KitMetrics.h"
#include "kit/KitMotion.h"
#include "kit/KitPillToggle.h"
#include "kit/KitRoundedBox.h"
#include "kit/KitScrollArea.h"
#include "kit/KitSpinner.h"
#include "kit/KitSwitch.h"
#include "kit/KitSymbolButton.h"
#include "kit/KitTextField.h"
#include "kit/MetallicCard.h"
#include "kit/MetallicCircleIconButton.h"
#include "kit/MetallicFilterChip.h"
#include "kit/MetallicPageHeader.h"
#include "kit/MetallicTagPill.h"
#include "kit/MetallicTextButton.h"
#include "kit/MetallicTheme.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace fernwake {

using T = MetallicTheme;
namespace V = RSSViewText;

namespace {

// Goes up once a draft fetch has returned or failed, before the check whether its screen still
// exists. That makes a fetch that outlived its screen observable through finishedDraftTasks(),
// where draftTestFinished would not be emitted. The count is shared by all instances of the screen
// and is not reset here.
int g_finishedDraftTasks = 0;

// The match test outlives nothing it should not: the screen may be gone when the fetch returns.
QCoro::Task<void> runDraftTest(QPointer<RSSAutomationView> view, RSSController& rss, RSSViewState form)
{
    // A co_await is not allowed inside a catch handler, and the result has to be delivered in one
    // place, so the outcome is kept in these two locals. Either failure is set and items stays
    // empty, or failure is empty and items holds what was fetched, possibly nothing.
    std::optional<QString> failure;
    QList<RSSFeedCandidate> items;
    try {
        items =
            co_await rss.rssService().fetchCandidates(form.ruleURL, QStringLiteral("Preview"), form.includeKeywords);
    } catch (const std::exception& error) {
        failure = V::errorDescription(error);
    }
    ++g_finishedDraftTasks;
    if (!view)
        co_return;
    view->applyDraftResult(items, failure);
}

// Takes the task by value so that it lives in this coroutine's own frame until it completes.
// Callers can then drop the returned task and let the work go on without blocking the event loop.
// Nothing is handed back, so results have to arrive through the controller's signals.
QCoro::Task<void> awaitTask(QCoro::Task<void> task)
{
    co_await std::move(task);
}

} // namespace

// The order of the body matters: all widgets are built first, then the signals are connected, and
// only then does the first refresh run, because with dirtyAll it touches the widgets of every
// part. The references taken from AppState are used for the whole life of the screen, so that
// state has to outlive it.
RSSAutomationView::RSSAutomationView(AppState& state, QWidget* parent)
    : QWidget(parent)
    , m_rss(state.rssController())
    , m_engine(state.engineLoop())
    , m_transfers(state.transfersController())
    , m_platform(state.platform())
{
    auto* outer = rssColumn(this, 0);
    m_scroll = new KitScrollArea(this);
    outer->addWidget(m_scroll);

    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    constexpr int kColumnSpacing = KitSpacing::section;
    auto* column = rssColumn(page, kColumnSpacing);
    column->setContentsMargins(KitSpacing::pageMargins());
    // The builder's place holds the column's spacing above the card, so the column opens and closes
    // smoothly with it rather than by a jump of that spacing.
    auto* top = new QWidget;
    // Header and builder share this inner column with spacing 0. The page's column would otherwise
    // put its own gap between them even while the builder is closed; the gap is passed to
    // buildBuilder instead and belongs to the reveal slot.
    auto* topColumn = rssColumn(top, 0);
    column->addWidget(top);
    buildHeader(topColumn);
    buildBuilder(topColumn, kColumnSpacing);
    buildSearchBar(column);

    // Each pointer is the layout of a section's inner widget, not of the widget that is shown and
    // hidden. Rows can be cleared and rebuilt in it without touching the outer widget that
    // m_sections holds.
    m_liveLayout = rssColumn(addSection(column, RSSSection::liveResults, 10), 10);
    m_shelfLayout = rssColumn(addSection(column, RSSSection::recentlyGrabbed, 9), 9);
    m_airingLayout = rssColumn(addSection(column, RSSSection::airingRail, 9), 9);
    m_rulesLayout = rssColumn(addSection(column, RSSSection::rulesList, 9), 9);
    m_directoryLayout = rssColumn(addSection(column, RSSSection::directory, 9), 9);
    m_referencesLayout = rssColumn(addSection(column, RSSSection::referenceSites, 9), 9);
    for (QVBoxLayout* layout :
        {m_liveLayout, m_shelfLayout, m_airingLayout, m_rulesLayout, m_directoryLayout, m_referencesLayout})
        layout->parentWidget()->layout()->setContentsMargins(0, 0, 0, 0);
    m_rulesTitle = rssLabel(V::rulesTitle(0), 10.5, FontWeight::Bold, FontDesign::Monospaced, T::mutedText());
    m_rulesLayout->addWidget(m_rulesTitle);
    m_rulesTail = new QWidget;
    m_rulesLayout->addWidget(m_rulesTail);
    column->addStretch(1);
    m_scroll->setWidget(page);
    // A rule slot can exist without its card, as ruleCards() allows for, so each scroll movement
    // gives ensureRuleCards a chance to act on the slots for the new position.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { ensureRuleCards(); });
    // The scroll area paints its content's background; the window's canvas shows through instead.
    page->setAutoFillBackground(false);

    // Ties a change signal to the parts that display the changed value. Using this as the
    // connection's context ends it together with the screen. The handler only sets bits, so
    // several signals fired in a row still lead to a single refresh.
    const auto on = [this](auto* source, auto signal, unsigned what) {
        connect(source, signal, this, [this, what] { markDirty(what); });
    };
    // The rule list feeds several parts: the status and the sync button, the count on the chips,
    // the cards, the directory and the subscription state in live results. Live results get only
    // the lighter bit, so a new rule does not by itself redraw the whole list. A part that starts
    // reading the rules needs its bit added here.
    on(&m_rss, &RSSController::rssRulesChanged,
        dirtyHeader | dirtySearch | dirtyRules | dirtyDirectory | dirtyLiveSubscriptions);
    on(&m_rss, &RSSController::isSyncingRSSChanged, dirtyHeader);
    // The builder shows the default download folder in the folder button's help text, which is why
    // a configuration change reaches it.
    on(&m_engine, &EngineLoop::configChanged, dirtyBuilder);
    on(&m_rss, &RSSController::rssMatchedHistoryChanged, dirtyShelf);
    on(&m_rss, &RSSController::airingAnimePicksChanged, dirtyAiring);
    on(&m_rss, &RSSController::dynamicSearchResultsChanged, dirtyLive | dirtySearch);
    on(&m_rss, &RSSController::isSearchingDynamicRSSChanged, dirtyLive | dirtySearch);
    on(&m_rss, &RSSController::previewedFeedTitleChanged, dirtyPreview);
    on(&m_rss, &RSSController::previewedFeedURLChanged, dirtyPreview);
    on(&m_rss, &RSSController::previewedFeedItemsChanged, dirtyPreview);
    on(&m_rss, &RSSController::isLoadingFeedPreviewChanged, dirtyPreview);
    on(&m_rss, &RSSController::feedPreviewErrorChanged, dirtyPreview);

    // Set directly and followed by a direct refresh, so the page is filled before the constructor
    // returns instead of one event loop turn later.
    m_dirty = dirtyAll;
    refresh();

    // The airing list is fetched once per run; a screen gone before it arrives is not touched.
    awaitTask(m_rss.loadAiringAnimeIfNeeded());
}

RSSAutomationView::~RSSAutomationView()
{
    // The preview lives in the window's layer; it goes with the screen that drew it.
    delete m_overlay.data();
}

// Registers the outer widget under its section, which is what refreshVisibility shows and hides,
// and returns the inner one for content. The caller must put a layout on the returned widget
// before adding rows.
QWidget* RSSAutomationView::addSection(QVBoxLayout* column, RSSSection which, int spacing)
{
    auto* widget = new QWidget;
    rssColumn(widget, spacing);
    column->addWidget(widget);
    m_sections[which] = widget;
    // The section's own content goes into an inner widget so its layout can be cleared whole.
    auto* inner = new QWidget(widget);
    widget->layout()->addWidget(inner);
    return inner;
}

int RSSAutomationView::finishedDraftTasks()
{
    return g_finishedDraftTasks;
}

// Gives null for a section that was never registered, so callers have to check. For the rule
// builder it returns the reveal slot, not the card inside it.
QWidget* RSSAutomationView::section(RSSSection which) const
{
    const auto it = m_sections.find(which);
    return it == m_sections.end() ? nullptr : it->second;
}

bool RSSAutomationView::isSectionShown(RSSSection which) const
{
    QWidget* widget = section(which);
    // Tests the widget's own hidden flag rather than isVisible(), which would also be false
    // whenever the window or a parent is not on screen. The answer is thus the section's own
    // state, even before the window is first shown.
    return widget && !widget->isHidden();
}

QLineEdit* RSSAutomationView::searchEdit() const
{
    return m_searchEdit;
}

QAbstractButton* RSSAutomationView::testButton() const
{
    return m_testButton;
}

QAbstractButton* RSSAutomationView::saveButton() const
{
    return m_saveButton;
}

// Skips slots that have no card yet, so the result can be shorter than the rule list and an index
// into it is not an index into the rules.
QList<RSSRuleCard*> RSSAutomationView::ruleCards() const
{
    QList<RSSRuleCard*> cards;
    for (const RuleSlot& slot : m_ruleSlots) {
        if (slot.card)
            cards.append(slot.card);
    }
    return cards;
}

void RSSAutomationView::markDirty(unsigned what)
{
    // Bits add up until the next refresh. Closing live results, for example, can set dirtyLive and
    // dirtySearch through two signals, and setFilterText then adds its own; only the first of
    // these calls queues a refresh, which later handles the union.
    m_dirty |= what;
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // Coalesced to the next turn of the event loop, so a button never deletes itself in its own click.
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
}

// Applies pending changes at once for callers that cannot wait for the event loop. A refresh
// already queued still arrives afterwards; with no bits left it only applies section visibility
// and the builder slot again. Do not call it from a button's own click handler, since the refresh
// may delete that button.
void RSSAutomationView::refreshNow()
{
    if (m_dirty)
        refresh();
}

void RSSAutomationView::refresh()
{
    // The flag and the bits are cleared before any work. If a step below marks something dirty,
    // the bit survives and a new refresh is queued; clearing at the end would lose it.
    m_refreshQueued = false;
    const unsigned dirty = std::exchange(m_dirty, 0U);
    // Painting is held back while rows are removed and added, so the page does not show half-built
    // states. Every path has to reach the matching call further down, so no early return may be
    // added in between.
    setUpdatesEnabled(false);
    if (dirty & dirtyHeader)
        refreshHeader();
    if (dirty & dirtyBuilder)
        refreshBuilder();
    if (dirty & dirtySearch)
        refreshSearch();
    // A full redraw takes precedence and the subscription pass is skipped. The lighter pass runs
    // only when the rules changed but the results themselves did not.
    if (dirty & dirtyLive)
        refreshLive();
    else if (dirty & dirtyLiveSubscriptions)
        refreshLiveSubscriptions();
    if (dirty & dirtyShelf)
        refreshShelf();
    if (dirty & dirtyAiring)
        refreshAiring();
    if (dirty & dirtyRules)
        refreshRules();
    if (dirty & dirtyDirectory)
        refreshDirectory();
    if (dirty & dirtyReferences)
        refreshReferences();
    const bool builderShown = refreshVisibility();
    setUpdatesEnabled(true);
    // The inline panels start their transitions with updates on: the picture a transition is drawn
    // from would lack the panel's children otherwise.
    showBuilderCard(builderShown);
    if (dirty & dirtyRules)
        refreshEditors();
    if (dirty & dirtyPreview)
        refreshPreview();
}

// Runs on every refresh whatever the dirty bits, because visibility depends on m_view and on the
// controller's lists together. The airing input is the filtered list, so a filter text that
// matches none of the picks counts the same as having no picks.
bool RSSAutomationView::refreshVisibility()
{
    const RSSSectionInputs inputs{m_rss.isSearchingDynamicRSS(), m_rss.dynamicSearchResults().has_value(),
        m_rss.rssMatchedHistory().isEmpty(),
        V::filteredAiringAnime(m_rss.airingAnimePicks(), m_view.filterText).isEmpty()};
    const QList<RSSSection> shown = V::visibleSections(m_view, inputs);
    for (const auto& [which, widget] : m_sections) {
        // The builder is not hidden directly: its slot opens and closes with motion. Its state is
        // returned instead, so that refresh can apply it after updates are enabled again.
        if (which == RSSSection::ruleBuilder)
            continue;
        widget->setVisible(shown.contains(which));
    }
    return shown.contains(RSSSection::ruleBuilder);
}

void RSSAutomationView::showBuilderCard(bool show)
{
    m_builderSlot->setOpen(show, true);
}

// ---- Header -----------------------------------------------------------------------------------------

void RSSAutomationView::buildHeader(QVBoxLayout* column)
{
    auto* actions = new QWidget;
    auto* row = rssRow(actions, KitSpacing::compact);
    row->addWidget(new MetallicCircleIconButton(QStringLiteral("square.and.arrow.down"),
        QStringLiteral("Import qBittorrent rules or OPML"), false, [this] { m_rss.importRSSRulesFromPanel(); }));
    m_syncSpinner = new KitSpinner(SpinnerLook::rss(30, 14));
    m_syncSpinner->setToolTip(QStringLiteral("Syncing feeds…"));
    row->addWidget(m_syncSpinner);
    m_syncButton = new MetallicCircleIconButton(
        QStringLiteral("arrow.clockwise"), QStringLiteral("Sync subscriptions"), false, [this] { startSync(); });
    row->addWidget(m_syncButton);
    m_builderButton = new MetallicPrimaryIconButton(
        QStringLiteral("plus"), QStringLiteral("New subscription"), [this] { toggleRuleBuilder(); });
    row->addWidget(m_builderButton);
    m_header = new MetallicPageHeader(QStringLiteral("RSS Auto"), QStringLiteral("Auto"), false,
        QStringLiteral("Follow once. Auto-download new releases."), actions);
    column->addWidget(m_header);
}

// The spinner and the sync button take turns in the same place. The status uses the active count
// while the button looks at the whole list: with three rules and an active count of 0 the status
// is built for 0, yet syncing stays enabled.
void RSSAutomationView::refreshHeader()
{
    const int active = m_rss.activeRSSRuleCount();
    m_header->setStatus(V::headerStatus(active), V::headerStatusIsLive(active));
    const bool syncing = m_rss.isSyncingRSS();
    m_syncSpinner->setVisible(syncing);
    m_syncButton->setVisible(!syncing);
    const bool hasRules = !m_rss.rssRules().isEmpty();
    // The kit's disabled look is the dimming (0.42); a second one here multiplied to about 0.19.
    m_syncButton->setEnabled(hasRules);
    m_builderButton->setSystemName(m_view.showRuleBuilder ? QStringLiteral("xmark") : QStringLiteral("plus"));
    m_builderButton->setHelpText(m_view.showRuleBuilder ? QStringLiteral("Close") : QStringLiteral("New subscription"));
}

void RSSAutomationView::startSync()
{
    // The button's enabled state changes only with the next refresh, so it can lag behind the
    // list; the check is repeated here. Spinner and button then switch through
    // isSyncingRSSChanged, not from this method.
    if (m_rss.rssRules().isEmpty())
        return;
    awaitTask(m_rss.syncAllRSSRules(false));
}

// ---- Builder ----------------------------------------------------------------------------------------

void RSSAutomationView::buildBuilder(QVBoxLayout* column, int gap)
{
    auto* card = new MetallicCard(15, true);
    auto* layout = rssColumn(card, 11);
    layout->setContentsMargins(15, 15, 15, 15);
    m_builderSlot = new RSSRevealSlot(card, gap, V::kBuilderMotion);
    column->addWidget(m_builderSlot);
    m_sections[RSSSection::ruleBuilder] = m_builderSlot;

    // Row 1: name, address, template menu.
    auto* row1 = new QWidget;
    auto* r1 = rssRow(row1, KitSpacing::regular);
    m_nameField = new KitTextField(QStringLiteral("Show or Feed"),
        kitFont(13, FontWeight::Regular, FontDesign::Default), TextFieldLook::framed(10, 7, 0.8));
    m_nameField->setFixedWidth(200);
    m_urlField = new KitTextField(QStringLiteral("https://…/rss.xml or …?q={query}"),
        kitFont(13, FontWeight::Regular, FontDesign::Monospaced), TextFieldLook::framed(10, 7, 0.8));
    CircleButtonLook chooser = CircleButtonLook::quiet(QStringLiteral("sparkles"), 12);
    // A menu button: it keeps its look while the menu is open.
    chooser.pressedOpacity = 1;
    auto* menuButton = new KitCircleButton(chooser, QStringLiteral("Pick a feed or {query} template"), {});
    menuButton->setFixedSize(30, 30);
    auto* menu = new QMenu(menuButton);
    // The menu is filled once, from the endpoints as they are when the page is built. Each action
    // captures its own copy of the site, so the temporary list may go away. Choosing one only
    // edits m_view; the fields follow with the refresh.
    for (const TorrentReferenceSite& site :
        V::templateSites(CuratedTorrentFeedDirectory::referenceSites(m_rss.rssService().endpoints()))) {
        menu->addAction(widgetLabel(V::templateMenuTitle(site)), this, [this, site] {
            V::applyTemplate(m_view, site);
            markDirty(dirtyBuilder);
        });
    }
    menuButton->setMenu(menu);
    r1->addWidget(m_nameField);
    r1->addWidget(m_urlField, 1);
    r1->addWidget(menuButton);
    layout->addWidget(row1);
    // Typing a name only stores it. Typing an address also marks the builder dirty, since whether
    // Test and Save are enabled is worked out again there.
    connect(m_nameField, &KitTextField::edited, this, [this](const QString& t) { m_view.ruleName = t; });
    connect(m_urlField, &KitTextField::edited, this, [this](const QString& t) {
        m_view.ruleURL = t;
        markDirty(dirtyBuilder);
    });
    connect(m_urlField->lineEdit(), &QLineEdit::returnPressed, this, [this] { submitRule(); });

    // Row 2: quality chips, divider, pills.
    auto* row2 = new QWidget;
    auto* r2 = rssRow(row2, 7);
    // Chips are appended in the order of allCases(), and refreshBuilder pairs them with that list
    // by index. A chip added out of order would show the wrong filter as selected.
    for (const RSSResolutionFilter& filter : RSSResolutionFilter::allCases()) {
        auto* chip = new MetallicFilterChip(filter.shortLabel(), false, [this, filter] {
            m_view.resolutionFilter = filter;
            markDirty(dirtyBuilder);
        });
        m_resolutionChips.append(chip);
        r2->addWidget(chip);
    }
    auto* divider = new KitRoundedBox(RoundedBoxLook::filled(0, QColor(255, 255, 255, 31)));
    divider->setFixedSize(1, 16);
    r2->addWidget(divider);
    m_hevcPill = new KitPillToggle(QStringLiteral("HEVC"), [this] {
        m_view.requireHEVC = !m_view.requireHEVC;
        markDirty(dirtyBuilder);
    });
    m_multiSubPill = new KitPillToggle(QStringLiteral("Multi-Sub"), [this] {
        m_view.requireMultiSub = !m_view.requireMultiSub;
        markDirty(dirtyBuilder);
    });
    r2->addWidget(m_hevcPill);
    r2->addWidget(m_multiSubPill);
    r2->addStretch(1);
    layout->addWidget(row2);

    // Row 3: keywords.
    auto* row3 = new QWidget;
    auto* r3 = rssRow(row3, KitSpacing::regular);
    m_includeField = new KitTextField(QStringLiteral("Include keywords (optional)"), kitFont(KitFontRole::KeywordText),
        TextFieldLook::framed(10, 6, 0.75));
    m_excludeField = new KitTextField(
        QStringLiteral("Exclude (-480p -CAM)"), kitFont(KitFontRole::KeywordText), TextFieldLook::framed(10, 6, 0.75));
    r3->addWidget(m_includeField, 1);
    r3->addWidget(m_excludeField, 1);
    layout->addWidget(row3);
    connect(m_includeField, &KitTextField::edited, this, [this](const QString& t) { m_view.includeKeywords = t; });
    connect(m_excludeField, &KitTextField::edited, this, [this](const QString& t) { m_view.excludeKeywords = t; });

    // Row 4: latest only, folder, test, save.
    auto* row4 = new QWidget;
    auto* r4 = rssRow(row4, KitSpacing::regular);
    m_latestSwitch = new KitSwitch(QString(), SwitchLook::rss(0.75));
    // Listens to clicked, not toggled: refreshBuilder calls setChecked, which would emit toggled
    // and flip the value in m_view again. A programmatic setChecked does not emit clicked, so only
    // the user's action counts.
    connect(m_latestSwitch, &QAbstractButton::clicked, this, [this] {
        m_view.latestOnlyOnSubscribe = !m_view.latestOnlyOnSubscribe;
        markDirty(dirtyBuilder);
    });
    const QString latestHelp = QStringLiteral("Grab newest match now, then auto-download future releases");
    m_latestSwitch->setToolTip(latestHelp);
    m_latestSwitch->setAccessibleName(QStringLiteral("Latest only"));
    auto* latestLabel =
        rssLabel(QStringLiteral("Latest only"), 12, FontWeight::Regular, FontDesign::Default, T::secondaryText());
    latestLabel->setToolTip(latestHelp);
    r4->addWidget(m_latestSwitch);
    r4->addWidget(latestLabel);
    r4->addStretch(1);
    m_folderButton =
        new MetallicCircleIconButton(QStringLiteral("folder"), QString(), false, [this] { chooseDestinationFolder(); });
    r4->addWidget(m_folderButton);
    m_testSpinner = new KitSpinner(SpinnerLook::rss(16, 12));
    m_testButton = new MetallicSecondaryButton(QStringLiteral("Test"), [this] { runDraftMatchTest(); });
    m_testButton->setToolTip(QStringLiteral("Preview matching items before saving"));
    // The spinner replaces the label while a test runs; the button keeps the label's size.
    m_testButton->setFixedSize(m_testButton->sizeHint());
    // The spinner sits over the button's label while a test runs.
    m_testSpinner->setParent(m_testButton);
    m_testSpinner->hide();
    r4->addWidget(m_testButton);
    m_saveButton = new MetallicPrimaryButton(QStringLiteral("Save"), [this] { submitRule(); });
    r4->addWidget(m_saveButton);
    layout->addWidget(row4);

    // Row 5: test result; row 6: error line.
    m_resultBox = new KitRoundedBox(
        RoundedBoxLook::lined(KitRadius::row, T::recessedFill(), withOpacity(T::accentMint(), 0.28), 0.8));
    m_resultLayout = rssColumn(m_resultBox, 5);
    m_resultLayout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(m_resultBox);
    m_errorLine = rssLabel(QString(), 11.5, FontWeight::Regular, FontDesign::Default, T::accentError());
    m_errorLine->setSymbol(QStringLiteral("exclamationmark.triangle.fill"), 11.5, FontWeight::Regular);
    layout->addWidget(m_errorLine);
}

// Copies the whole form from m_view into the widgets, so code that prefills, resets or validates
// needs to change m_view only and mark dirtyBuilder. It may run after a single keystroke in the
// address field, so it must not write anything back to the form.
void RSSAutomationView::refreshBuilder()
{
    m_nameField->setTextQuietly(m_view.ruleName);
    m_urlField->setTextQuietly(m_view.ruleURL);
    m_includeField->setTextQuietly(m_view.includeKeywords);
    m_excludeField->setTextQuietly(m_view.excludeKeywords);
    const QList<RSSResolutionFilter>& cases = RSSResolutionFilter::allCases();
    for (int i = 0; i < m_resolutionChips.size(); ++i)
        m_resolutionChips[i]->setSelected(cases[i] == m_view.resolutionFilter);
    m_hevcPill->setOn(m_view.requireHEVC);
    m_multiSubPill->setOn(m_view.requireMultiSub);
    m_latestSwitch->setChecked(m_view.latestOnlyOnSubscribe);
    m_folderButton->setHelpText(V::destinationHelp(m_view.customDestination, m_engine.config().defaultDownloadFolder));
    const bool canRun = V::canSaveOrTest(m_view);
    // A running test blocks another test but not saving; Save depends on the form alone.
    m_testButton->setEnabled(canRun && !m_view.isTestingDraft);
    m_testButton->setText(m_view.isTestingDraft ? QString() : QStringLiteral("Test"));
    m_testSpinner->setVisible(m_view.isTestingDraft);
    // The spinner is a child of the button, so the position is in the button's coordinates. For a
    // button 60 pixels wide and a spinner of 16, x is (60 - 16) / 2 = 22.
    m_testSpinner->move(
        (m_testButton->width() - m_testSpinner->width()) / 2, (m_testButton->height() - m_testSpinner->height()) / 2);
    m_saveButton->setEnabled(canRun);

    // The result lines are built anew each time. The box depends on the summary and not on the
    // sample, so a test without matches still shows its summary with no lines under it.
    rssClearLayout(m_resultLayout);
    m_resultBox->setVisible(m_view.draftMatchSummary.has_value());
    if (m_view.draftMatchSummary) {
        m_resultLayout->addWidget(
            rssLabel(*m_view.draftMatchSummary, 11.5, FontWeight::Semibold, FontDesign::Monospaced, T::accentMint()));
        // At most three matches are listed: 8 matches give 3 lines, 2 give 2, and 0 skips the
        // loop. The summary above them is text that was made from the full count.
        const int shown = static_cast<int>(std::min<qsizetype>(3, m_view.draftMatchedSample.size()));
        for (int i = 0; i < shown; ++i) {
            const ParsedReleaseTitle& parsed = m_view.draftMatchedSample[i].parsedRelease();
            auto* line = new QWidget;
            auto* row = rssRow(line, KitSpacing::small);
            row->addWidget(
                new KitSymbolView(QStringLiteral("checkmark.circle.fill"), 10, FontWeight::Regular, T::accentMint()));
            row->addWidget(
                rssLabel(parsed.displayTitle, 11.5, FontWeight::Medium, FontDesign::Default, T::primaryText()));
            if (parsed.seasonEpisode)
                row->addWidget(new MetallicTagPill(*parsed.seasonEpisode, false));
            if (parsed.resolution)
                row->addWidget(new MetallicTagPill(*parsed.resolution, false));
            row->addStretch(1);
            m_resultLayout->addWidget(line);
        }
    }
    m_errorLine->setVisible(m_view.formError.has_value());
    m_errorLine->setText(m_view.formError.value_or(QString()));
    refreshHeader();
}

void RSSAutomationView::toggleRuleBuilder()
{
    V::toggleRuleBuilder(m_view, m_engine.config().defaultDownloadFolder);
    markDirty(dirtyBuilder | dirtyHeader);
}

// Reached from the Save button and from Return in the address field, which does not look at
// whether Save is enabled, so the draft is validated here. A refusal by the validation or by the
// controller leaves the input in place and shows the message; only a successful add resets the
// form.
void RSSAutomationView::submitRule()
{
    if (const std::optional<QString> error = V::validateDraft(m_view, m_rss.rssRules())) {
        m_view.formError = error;
        markDirty(dirtyBuilder);
        return;
    }
    // A folder of nothing but spaces is passed as no folder at all. Any other text is passed on
    // trimmed, so " /media/tv " becomes "/media/tv".
    const QString folder = m_view.customDestination.trimmed();
    const std::optional<QString> failure = m_rss.addRSSRule(m_view.ruleName, m_view.ruleURL, m_view.resolutionFilter,
        m_view.requireHEVC, m_view.requireMultiSub, m_view.includeKeywords, m_view.excludeKeywords,
        folder.isEmpty() ? std::nullopt : std::optional<QString>(folder), m_view.latestOnlyOnSubscribe);
    if (failure) {
        m_view.formError = failure;
        markDirty(dirtyBuilder);
        return;
    }
    V::resetAfterSave(m_view);
    markDirty(dirtyBuilder | dirtyHeader);
}

void RSSAutomationView::runDraftMatchTest()
{
    if (m_view.isTestingDraft || !V::canSaveOrTest(m_view))
        return;
    m_view.formError.reset();
    // Set before the coroutine starts, because it runs at once up to its first suspension and
    // could deliver its result within this call. Setting the flag afterwards would then leave the
    // test marked as running. The coroutine gets its own copy of the form, so edits made meanwhile
    // do not change what is fetched.
    m_view.isTestingDraft = true;
    markDirty(dirtyBuilder);
    runDraftTest(QPointer<RSSAutomationView>(this), m_rss, m_view);
}

// Ends a test begun by runDraftMatchTest. A failure drops the matches of an earlier test so that
// they do not stand beside the new error. On success the summary gets both counts, matched and
// fetched: 12 items with 4 matches pass 4 and 12. Both ways clear the testing flag, without which
// Test would stay disabled.
void RSSAutomationView::applyDraftResult(const QList<RSSFeedCandidate>& items, const std::optional<QString>& failure)
{
    if (failure) {
        m_view.draftMatchSummary.reset();
        m_view.draftMatchedSample.clear();
        m_view.formError = failure;
    } else {
        const RSSSubscriptionRule rule = V::draftRule(m_view, m_engine.config().defaultDownloadFolder);
        m_view.draftMatchedSample = V::draftMatches(rule, items);
        m_view.draftMatchSummary = V::matchSummary(m_view.draftMatchedSample.size(), items.size());
    }
    m_view.isTestingDraft = false;
    markDirty(dirtyBuilder);
    // Emitted last, when m_view is complete. The widgets still show the old state at this point
    // because the refresh is only queued; a listener that reads them should call refreshNow first.
    emit draftTestFinished();
}

void RSSAutomationView::chooseDestinationFolder()
{
    // Covers the screen being destroyed before chooseFolder returns: no member is touched until
    // self has been checked. Without a chosen folder the previous destination stays.
    const QPointer<RSSAutomationView> self(this);
    const std::optional<QString> folder =
        chooseFolder(m_platform, QStringLiteral("Choose Folder"), m_engine.config().defaultDownloadFolder);
    if (self && folder) {
        m_view.customDestination = *folder;
        markDirty(dirtyBuilder);
    }
}

// Like the two prefill methods below, this changes m_view only. The refresh then fills the fields,
// applies the builder's visibility and updates the header button, whose symbol and help text
// follow showRuleBuilder.
void RSSAutomationView::prefillBuilderForAnime(const SeasonalAnimeQuickPick& pick)
{
    V::prefillForAnime(m_view, pick, m_rss.preferredAnimeFeedTemplate(), m_engine.config().defaultDownloadFolder);
    markDirty(dirtyBuilder | dirtyHeader);
}

void RSSAutomationView::prefillBuilderForDynamicQuery(const QString& query)
{
    V::prefillForDynamicQuery(m_view, query, m_rss.rssRules(), m_rss.rssService().endpoints().archiveSearchFeedTemplate,
        m_engine.config().defaultDownloadFolder);
    markDirty(dirtyBuilder | dirtyHeader);
}

void RSSAutomationView::prefillBuilderFromReference(const TorrentReferenceSite& site)
{
    V::prefillFromReference(m_view, site, m_engine.config().defaultDownloadFolder);
    markDirty(dirtyBuilder | dirtyHeader);
}

// ---- Search bar -------------------------------------------------------------------------------------

void RSSAutomationView::buildSearchBar(QVBoxLayout* column)
{
    auto* bar = new QWidget;
    auto* layout = rssColumn(bar, KitSpacing::regular);
    column->addWidget(bar);
    // Registered like the other sections, so refreshVisibility decides about the search bar too.
    m_sections[RSSSection::searchBar] = bar;

    QColor fill(255, 255, 255);
    fill.setAlphaF(0.045F);
    auto* searchRow = new KitRoundedBox(RoundedBoxLook::chromeLined(KitRadius::box, fill, 0.8));
    auto* row = rssRow(searchRow, KitSpacing::compact);
    row->setContentsMargins(12, 7, 12, 7);
    row->addWidget(new KitSymbolView(QStringLiteral("magnifyingglass"), 12.5, FontWeight::Medium, T::mutedText()));
    m_searchEdit = new QLineEdit;
    applyKitTextFieldLook(m_searchEdit, kitFont(13, FontWeight::Regular, FontDesign::Default));
    m_searchEdit->setPlaceholderText(QStringLiteral("Search anime, Linux, courses, or press Return for live search…"));
    row->addWidget(m_searchEdit, 1);
    connect(m_searchEdit, &QLineEdit::textChanged, this, [this](const QString& text) { setFilterText(text); });
    connect(m_searchEdit, &QLineEdit::returnPressed, this, [this] { submitSearch(); });
    m_clearButton = new KitSymbolButton(QStringLiteral("xmark.circle.fill"), 13, FontWeight::Regular, T::mutedText(), 2,
        QStringLiteral("Clear search"), [this] { clearSearch(); });
    m_clearButton->setToolTip(QStringLiteral("Clear search"));
    row->addWidget(m_clearButton);
    m_searchSpinner = new KitSpinner(SpinnerLook::rss(24, 12));
    row->addWidget(m_searchSpinner);
    m_globeButton = new KitCircleButton(CircleButtonLook::search(QStringLiteral("globe")),
        QStringLiteral("Search live torrents, anime & global RSS feeds"), [this] { submitSearch(); });
    row->addWidget(m_globeButton);
    layout->addWidget(searchRow);

    auto* chips = new QWidget;
    m_chipRow = rssRow(chips, 7);
    // Titles start with a rule count of 0 and get the real one in the first refresh. The chips
    // keep the order of sectionTabs, on which refreshSearch relies when it pairs them by index.
    for (const RSSSectionTab& tab : V::sectionTabs(CuratedTorrentFeedDirectory::categories())) {
        auto* chip =
            new MetallicFilterChip(V::chipTitle(tab, 0), tab == m_view.activeTab, [this, tab] { setActiveTab(tab); });
        chip->setObjectName(tab.id());
        m_chips.append(chip);
        m_chipRow->addWidget(chip);
    }
    layout->addWidget(rssSideScroller(chips));
}

void RSSAutomationView::refreshSearch()
{
    m_clearButton->setVisible(!m_view.filterText.isEmpty());
    const bool searching = m_rss.isSearchingDynamicRSS();
    m_searchSpinner->setVisible(searching);
    m_globeButton->setVisible(!searching);
    const bool canSearch = V::canRunLiveSearch(m_view.filterText);
    m_globeButton->setEnabled(canSearch);
    m_globeButton->setActive(canSearch);
    const qsizetype ruleCount = m_rss.rssRules().size();
    const QList<RSSSectionTab> tabs = V::sectionTabs(CuratedTorrentFeedDirectory::categories());
    for (int i = 0; i < m_chips.size() && i < tabs.size(); ++i) {
        m_chips[i]->setTitle(V::chipTitle(tabs[i], ruleCount));
        m_chips[i]->setSelected(tabs[i] == m_view.activeTab);
    }
}

// Serves both typing and calls from code. The text is stored before the field is set, so the
// textChanged signal raised by setText comes back here, finds equal text and returns; storing it
// later would run the whole body twice.
void RSSAutomationView::setFilterText(const QString& text)
{
    if (text == m_view.filterText)
        return;
    m_view.filterText = text;
    if (m_searchEdit->text() != text)
        m_searchEdit->setText(text);
    if (V::textChangeEndsLiveSearch(text))
        closeLiveResults();
    // The filter text affects nearly all lists, so their bits are set together. The rule builder
    // and the feed preview are left out, as their content does not come from it.
    markDirty(dirtySearch | dirtyAiring | dirtyRules | dirtyDirectory | dirtyReferences | dirtyShelf | dirtyLive);
}

void RSSAutomationView::clearSearch()
{
    setFilterText(QString());
    // Needed in addition to setFilterText, which returns early when the text is already empty and
    // would then leave open live results standing.
    closeLiveResults();
}

void RSSAutomationView::submitSearch()
{
    // Nothing is shown from here. The searching flag and the results come back through the
    // controller's signals, which mark the live section and the search bar dirty.
    m_rss.runDynamicRSSSearch(m_view.filterText);
}

void RSSAutomationView::setActiveTab(const RSSSectionTab& tab)
{
    if (tab == m_view.activeTab)
        return;
    m_view.activeTab = tab;
    // The picture must show the page as it was. That holds because the sections are rebuilt only
    // in the queued refresh, after this call has grabbed the viewport.
    fadeFromPicture();
    markDirty(dirtySearch | dirtyDirectory);
}

void RSSAutomationView::fadeFromPicture()
{
    // The sections swap under a picture of the page as it was, which fades out in 0.14 s (ease in-out).
    if (!KitAnimations::enabled() || !m_scroll || !m_scroll->isVisible())
        return;
    QWidget* viewport = m_scroll->viewport();
    class FadingPicture : public QWidget {
    public:
        FadingPicture(QWidget* over, QPixmap picture)
            : QWidget(over)
            , m_picture(std::move(picture))
        {
            // Clicks and wheel movements pass through to the real page, which can be used while
            // the picture is still fading.
            setAttribute(Qt::WA_TransparentForMouseEvents);
            setGeometry(over->rect());
            m_fade->setDuration(RSSAutomationView::kTabTransitionMs);
            m_fade->setEasingCurve(kitEaseInOut());
            m_fade->setStartValue(1.0);
            m_fade->setEndValue(0.0);
            connect(m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
            // The picture removes itself when the fade ends. The animation is its child, so
            // deleting the picture early also stops the animation.
            connect(m_fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
            show();
            raise();
            m_fade->start();
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.setOpacity(m_fade->currentValue().toDouble());
            painter.drawPixmap(0, 0, m_picture);
        }

    private:
        QPixmap m_picture;
        QVariantAnimation* m_fade = new QVariantAnimation(this);
    };
    // With quick tab changes an earlier picture may still be fading. It is a child of the viewport
    // and would be drawn into the new grab, so it is deleted first; this also keeps at most one
    // picture under that name.
    if (auto* running = viewport->findChild<QWidget*>(QStringLiteral("fernwakeTabFade"), Qt::FindDirectChildrenOnly))
        delete running;
    auto* fade = new FadingPicture(viewport, viewport->grab());
    fade->setObjectName(QStringLiteral("fernwakeTabFade"));
}

// Results are reset to nullopt and not to an empty list: refreshVisibility tests has_value(), so
// an empty list would still count as results being present. The running search is cancelled before
// its flag and results are cleared.
void RSSAutomationView::closeLiveResults()
{
    m_rss.cancelDynamicSearch();
    m_rss.setIsSearchingDynamicRSS(false);
    m_rss.setDynamicSearchResults(std::nullopt);
}

void RSSAutomationView::openURL(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    // An address without a scheme, such as a bare host and path, parses as a valid relative URL,
    // so validity alone is not enough. Whatever fails either test is ignored without a message.
    if (url.isValid() && !url.scheme().isEmpty())
        m_platform.openURL(url);
}

} // namespace fernwake
