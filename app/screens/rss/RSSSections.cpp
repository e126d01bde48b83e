// The sections of the RSS screen below the search bar, rebuilt from the controller's values: live
// results, the recently grabbed shelf, the airing rail, the rules list, the directory, the reference
// sites and the feed preview.

#include "screens/rss/RSSAutomationView.h"

#include "screens/rss/RSSRevealSlot.h"
#include "screens/rss/RSSSectionWidgets.h"
#include "screens/rss/RSSWidgets.h"

#include "state/RSSController.h"
#include "state/TransfersController.h"

#include "model/ByteFormatters.h"

#include "kit/KitCircleButton.h"
#include "kit/KitLabel.h"
#include "kit/KitMetrics.h"
#include "kit/KitModalOverlay.h"
#include "kit/KitRoundedBox.h"
#include "kit/KitScrollArea.h"
#include "kit/KitSpinner.h"
#include "kit/KitSwitch.h"
#include "kit/KitSymbolButton.h"
#include "kit/KitTextField.h"
#include "kit/MetallicCard.h"
#include "kit/MetallicCircleIconButton.h"
#include "kit/MetallicTagPill.h"
#include "kit/MetallicTextButton.h"
#include "kit/MetallicTheme.h"

#include <QCoroTask>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace fernwake {

using T = MetallicTheme;
namespace V = RSSViewText;

namespace {

// Takes the task by value, so it lives in this coroutine's frame until the awaited work has ended.
// A QCoro task runs on when its returned object is dropped, so a caller that is no coroutine can
// start the work and return at once.
QCoro::Task<void> awaitPreview(QCoro::Task<void> task)
{
    co_await std::move(task);
}

// A card with its content laid out in a box of `spacing`, padded `padH` by `padV`.
template <typename Layout>
MetallicCard* paddedCard(qreal radius, bool highlighted, int padH, int padV, int spacing, Layout** out)
{
    // The card has no parent yet: it gets its owner when the caller adds it to a layout. The inner
    // layout goes back through `out`, because callers fill that layout with content and place the
    // card itself somewhere else.
    auto* card = new MetallicCard(radius, highlighted);
    auto* layout = new Layout(card);
    layout->setContentsMargins(padH, padV, padH, padV);
    layout->setSpacing(spacing);
    *out = layout;
    return card;
}

KitLabel* sectionTitle(const QString& text)
{
    return rssLabel(text, 10.5, FontWeight::Bold, FontDesign::Monospaced, T::mutedText());
}

// Two equal columns of cards.
QWidget* twoColumnGrid(const QList<QWidget*>& cells, int spacing)
{
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(spacing);
    layout->setVerticalSpacing(spacing);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    // Cells fill the grid row by row. With five cells, 0 and 1 share row 0, 2 and 3 share row 1,
    // and cell 4 stands at the left of row 2.
    for (int i = 0; i < cells.size(); ++i)
        layout->addWidget(cells[i], i / 2, i % 2);
    return grid;
}

// `spinner` may be null, as it is for the line that reports no matches. When given, it stands
// before the text and belongs to the card from then on.
QWidget* oneLineCard(const QString& text, QWidget* spinner)
{
    QHBoxLayout* row = nullptr;
    auto* card = paddedCard(13, false, 14, 14, 10, &row);
    if (spinner)
        row->addWidget(spinner);
    row->addWidget(rssLabel(text, 12, FontWeight::Regular, FontDesign::Default, T::secondaryText()), 1);
    return card;
}

} // namespace

// ---- Release row ------------------------------------------------------------------------------------

QWidget* RSSAutomationView::releaseRow(const RSSFeedCandidate& candidate, bool closeModalOnAction, QWidget* parent)
{
    // Builds one row for two places: the live results call this directly, and the feed preview
    // card calls it through the row maker it was given. Both pass a null parent, so the row gets
    // its owner when it is added to their layout.
    QColor fill(255, 255, 255);
    fill.setAlphaF(0.045F);
    auto* row = new KitRoundedBox(RoundedBoxLook::filled(KitRadius::row, fill), parent);
    auto* layout = rssRow(row, KitSpacing::regular);
    layout->setContentsMargins(11, 9, 11, 9);
    auto* text = new QWidget;
    auto* column = rssColumn(text, 3);
    const ParsedReleaseTitle& parsed = candidate.parsedRelease();
    column->addWidget(rssLabel(parsed.displayTitle, 12.5, FontWeight::Semibold, FontDesign::Rounded, T::primaryText()));
    auto* badges = new QWidget;
    auto* badgeRow = rssRow(badges, 5);
    if (candidate.isDirectMedia())
        badgeRow->addWidget(new MetallicTagPill(QStringLiteral("STREAM"), true));
    const QStringList summary = parsed.summaryBadges();
    for (int i = 0; i < summary.size() && i < V::kReleaseBadgeLimit; ++i)
        badgeRow->addWidget(new MetallicTagPill(summary[i], false));
    if (candidate.sizeBytes())
        badgeRow->addWidget(rssLabel(ByteFormatters::formatBytes(*candidate.sizeBytes()), 10, FontWeight::Regular,
            FontDesign::Monospaced, T::mutedText()));
    badgeRow->addStretch(1);
    // The stretch counts as an item, so a count of 1 means no badge was added. The holder is then
    // deleted, because it has not entered the column and nothing else owns it. A release with
    // nothing but a known size gives a count of 2 and keeps its badge line.
    if (badgeRow->count() > 1)
        column->addWidget(badges);
    else
        delete badges;
    layout->addWidget(text, 1);
    RSSController* rss = &m_rss;
    TransfersController* transfers = &m_transfers;
    // The click handlers below capture by value, so each button holds its own copies of the
    // address and the title, although `url` is a reference here. They must not reach back to
    // `candidate`, whose list can be replaced while the row is still shown.
    const QString& url = candidate.downloadURL();
    const QString title = parsed.displayTitle;
    if (candidate.isDirectMedia()) {
        layout->addWidget(new KitCircleButton(CircleButtonLook::mintPlay(), QStringLiteral("Play in Glowreel"),
            [rss, transfers, url, title, closeModalOnAction] {
                // The transfer is handed over before the preview is closed, since closing takes
                // away the layer this row stands in. Rows in the live results pass false for the
                // flag and leave any preview state alone.
                transfers->openDirectMediaInGlowreel(url, title);
                if (closeModalOnAction)
                    rss->closeFeedPreview();
            }));
    } else {
        layout->addWidget(new MetallicCircleIconButton(QStringLiteral("arrow.down"), QStringLiteral("Download torrent"),
            false, [rss, transfers, url, closeModalOnAction] {
                transfers->submitInlineMagnetOrURL(url, std::nullopt);
                if (closeModalOnAction)
                    rss->closeFeedPreview();
            }));
    }
    return row;
}

// ---- Live results -----------------------------------------------------------------------------------

void RSSAutomationView::refreshLiveSubscriptions()
{
    // In place: rebuilding the results for a rules change would reset the anime row's scroll and
    // replace the button under the pointer.
    for (const auto& [feedURL, button] : std::as_const(m_liveSubscribeButtons)) {
        // The list holds QPointers, which turn null when a button is destroyed together with the
        // results it stood in. Such an entry is passed over; refreshLive() clears the list and
        // fills it again.
        if (!button)
            continue;
        const bool subscribed = V::isFeedSubscribed(feedURL, m_rss.rssRules());
        button->setSystemName(subscribed ? QStringLiteral("checkmark") : QStringLiteral("plus"));
        button->setHelpText(subscribed ? QStringLiteral("Subscribed") : QStringLiteral("Subscribe"));
        button->setHighlighted(subscribed);
    }
}

// Rebuilds the whole block on every call; unlike the shelf, the rail and the directory it has no
// key that skips unchanged content. The button list is emptied along with the widgets and filled
// again at the end, so it stays empty whenever the method returns before it reaches the feeds.
void RSSAutomationView::refreshLive()
{
    rssClearLayout(m_liveLayout);
    m_liveSubscribeButtons.clear();
    const bool searching = m_rss.isSearchingDynamicRSS();
    const std::optional<RSSDynamicSearchResults>& results = m_rss.dynamicSearchResults();
    // The results carry the query they were found for, and the text in the search bar can have
    // changed since. Both are passed on, and without results the search text is all there is to go
    // by.
    const QString q = V::liveQuery(results ? std::optional<QString>(results->query) : std::nullopt, m_view.filterText);

    auto* header = new QWidget;
    auto* hrow = rssRow(header, KitSpacing::compact);
    hrow->addWidget(new KitSymbolView(QStringLiteral("globe"), 11, FontWeight::Semibold, T::accentMint()));
    hrow->addWidget(
        rssLabel(V::liveHeaderTitle(searching, q), 10.5, FontWeight::Bold, FontDesign::Monospaced, T::accentMint()), 1);
    // Both actions wait for the search to end, and they need a query: the first turns it into a
    // rule draft, so an empty one would have nothing to follow. The handler copies `q`, which is
    // local to this call.
    if (!q.isEmpty() && !searching) {
        hrow->addWidget(new MetallicCircleIconButton(QStringLiteral("plus"),
            QStringLiteral("Auto-follow “%1” as an RSS rule").arg(q), false,
            [this, q] { prefillBuilderForDynamicQuery(q); }));
        hrow->addWidget(new MetallicCircleIconButton(
            QStringLiteral("xmark"), QStringLiteral("Close live results"), false, [this] { closeLiveResults(); }));
    }
    m_liveLayout->addWidget(header);

    // A running search hides whatever results the controller still holds from before. Returning
    // here leaves just the header and the spinner line.
    if (searching) {
        m_liveLayout->addWidget(oneLineCard(
            QStringLiteral("Searching torrents, anime & global RSS feeds…"), new KitSpinner(SpinnerLook::rss(16, 14))));
        return;
    }
    // With no search running and no results, the header stands alone. This check also guards each
    // use of `results->` below.
    if (!results)
        return;
    if (results->isEmpty()) {
        m_liveLayout->addWidget(oneLineCard(QStringLiteral("No live matches for “%1”.").arg(q), nullptr));
        return;
    }
    if (!results->animeMatches.isEmpty()) {
        auto* chips = new QWidget;
        auto* row = rssRow(chips, 9);
        // The handler below takes its own copy of the pick. A reference into the results would
        // dangle as soon as a new search replaced them.
        for (const SeasonalAnimeQuickPick& pick : results->animeMatches) {
            QHBoxLayout* chipRow = nullptr;
            auto* chip = paddedCard(11, false, 11, 8, 8, &chipRow);
            chipRow->addWidget(new MetallicTagPill(QStringLiteral("ANIME"), true));
            chipRow->addWidget(rssLabel(pick.title, 12, FontWeight::Semibold, FontDesign::Rounded, T::primaryText()));
            chipRow->addWidget(new MetallicCircleIconButton(QStringLiteral("plus"),
                QStringLiteral("Create rule for %1").arg(pick.title), false,
                [this, pick] { prefillBuilderForAnime(pick); }));
            row->addWidget(chip);
        }
        row->addStretch(1);
        m_liveLayout->addWidget(rssSideScroller(chips));
    }
    if (!results->torrentReleases.isEmpty()) {
        auto* list = new QWidget;
        auto* column = rssColumn(list, KitSpacing::small);
        // The minimum shows a list shorter than the limit in full and cuts a longer one, without
        // reading past its end. Both operands are compared as qsizetype, the type of the list's
        // size.
        const int count = static_cast<int>(std::min<qsizetype>(V::kLiveReleaseLimit, results->torrentReleases.size()));
        // False, because these rows stand on the page itself: there is no modal preview to close
        // after a click.
        for (int i = 0; i < count; ++i)
            column->addWidget(releaseRow(results->torrentReleases[i], false, nullptr));
        m_liveLayout->addWidget(list);
    }
    if (!results->discoveredFeeds.isEmpty()) {
        QList<QWidget*> cells;
        const int count = static_cast<int>(std::min<qsizetype>(V::kLiveFeedLimit, results->discoveredFeeds.size()));
        for (int i = 0; i < count; ++i) {
            // A copy on purpose: the preview and subscribe handlers capture it and may run long
            // after the results list has been replaced.
            const DiscoveredRSSFeed feed = results->discoveredFeeds[i];
            QHBoxLayout* row = nullptr;
            auto* cell = paddedCard(12, false, 12, 12, 10, &row);
            auto* text = new QWidget;
            auto* column = rssColumn(text, 3);
            auto* tags = new QWidget;
            auto* tagRow = rssRow(tags, 5);
            tagRow->addWidget(new MetallicTagPill(feed.badge, false));
            tagRow->addWidget(
                rssLabel(feed.category, 10.5, FontWeight::Regular, FontDesign::Default, T::mutedText()), 1);
            column->addWidget(tags);
            column->addWidget(rssLabel(feed.name, 12.5, FontWeight::Semibold, FontDesign::Rounded, T::primaryText()));
            column->addWidget(rssLabel(feed.detail, 11, FontWeight::Regular, FontDesign::Default, T::secondaryText()));
            row->addWidget(text, 1);
            row->addWidget(new MetallicCircleIconButton(QStringLiteral("list.bullet"), QStringLiteral("Preview feed"),
                false, [this, feed] { previewFeed(feed.name, feed.feedURL, QString()); }));
            const bool subscribed = V::isFeedSubscribed(feed.feedURL, m_rss.rssRules());
            auto* subscribe =
                new MetallicCircleIconButton(subscribed ? QStringLiteral("checkmark") : QStringLiteral("plus"),
                    subscribed ? QStringLiteral("Subscribed") : QStringLiteral("Subscribe"), subscribed, [this, feed] {
                        // The rules are looked up again at the click. refreshLiveSubscriptions()
                        // changes the icon of this button in place but leaves its handler as it
                        // is, so the `subscribed` value from the time of building could be out of
                        // date and would allow a second rule or block a first one.
                        if (!V::isFeedSubscribed(feed.feedURL, m_rss.rssRules()))
                            subscribeToFeed(feed.name, feed.feedURL, QString());
                    });
            // Registers the button under its feed address, so that a later change of the rules can
            // update it without a rebuild. A button left out here would keep the icon it was made
            // with.
            m_liveSubscribeButtons.append({feed.feedURL, subscribe});
            row->addWidget(subscribe);
            cells.append(cell);
        }
        m_liveLayout->addWidget(twoColumnGrid(cells, 10));
    }
}

// Shared by two kinds of card: the discovered feeds pass no include words, while the directory
// entries pass their suggested filter. Name, address and include words are all that varies; the
// other rule settings are the same for both.
void RSSAutomationView::subscribeToFeed(const QString& name, const QString& feedURL, const QString& includeKeywords)
{
    // A refused address or a duplicate shows nothing: the card's button already tells subscribed feeds.
    (void)m_rss.addRSSRule(
        name, feedURL, RSSResolutionFilter::any, false, false, includeKeywords, QString(), std::nullopt, true);
}

// Starts the preview and returns without waiting. The screen does not use a result from here:
// refreshPreview() and the preview card read the title, items, loading state and error from the
// controller.
void RSSAutomationView::previewFeed(const QString& name, const QString& feedURL, const QString& queryHint)
{
    awaitPreview(m_rss.previewRSSFeed(name, feedURL, queryHint));
}

// ---- Recently grabbed shelf -------------------------------------------------------------------------

void RSSAutomationView::refreshShelf()
{
    // The key is the total count followed by the ids of the records that get a card. An empty
    // history gives "0", which differs from the initial empty key, so the first call builds the
    // header too. The count has to be part of it because the title shows it, even when the change
    // lies beyond the last card.
    const QList<RSSMatchedEpisodeRecord>& history = m_rss.rssMatchedHistory();
    QString key = QString::number(history.size());
    for (int i = 0; i < history.size() && i < V::kShelfCardLimit; ++i)
        key += history[i].id.toString();
    // Skipping an unchanged shelf keeps the scroll position of the rail and the button under the
    // pointer, both of which a rebuild would replace.
    if (key == m_shelfKey)
        return;
    m_shelfKey = key;
    rssClearLayout(m_shelfLayout);
    auto* header = new QWidget;
    auto* hrow = rssRow(header, KitSpacing::compact);
    hrow->addWidget(sectionTitle(V::shelfTitle(history.size())), 1);
    auto* clear = new KitSymbolButton(QStringLiteral("xmark"), 10, FontWeight::Bold, T::mutedText(), 2,
        QStringLiteral("Clear history"), [this] { clearHistory(); });
    clear->setToolTip(QStringLiteral("Clear history"));
    hrow->addWidget(clear);
    m_shelfLayout->addWidget(header);

    auto* rail = new QWidget;
    auto* row = rssRow(rail, KitSpacing::regular);
    // Must stop at the same limit as the key loop above. A record drawn here but missing from the
    // key could change without the shelf being rebuilt.
    for (int i = 0; i < history.size() && i < V::kShelfCardLimit; ++i) {
        const RSSMatchedEpisodeRecord& record = history[i];
        QVBoxLayout* column = nullptr;
        auto* card = paddedCard(12, false, 11, 11, 4, &column);
        card->setFixedWidth(220);
        column->addWidget(rssLabel(
            record.parsedRelease.displayTitle, 12.5, FontWeight::Semibold, FontDesign::Rounded, T::primaryText()));
        auto* line = new QWidget;
        auto* lineRow = rssRow(line, 5);
        lineRow->addWidget(
            rssLabel(record.ruleName, 10.5, FontWeight::Regular, FontDesign::Default, T::secondaryText()));
        if (record.parsedRelease.seasonEpisode)
            lineRow->addWidget(new MetallicTagPill(*record.parsedRelease.seasonEpisode, true));
        lineRow->addStretch(1);
        column->addWidget(line);
        row->addWidget(card);
    }
    row->addStretch(1);
    m_shelfLayout->addWidget(rssSideScroller(rail));
}

void RSSAutomationView::clearHistory()
{
    m_rss.clearRSSMatchedHistory();
}

// ---- Airing anime rail ------------------------------------------------------------------------------

void RSSAutomationView::refreshAiring()
{
    // The search text filters the picks before the key is made, so typing rebuilds the rail only
    // when it changes which picks are left.
    const QList<SeasonalAnimeQuickPick> picks = V::filteredAiringAnime(m_rss.airingAnimePicks(), m_view.filterText);
    QString key;
    for (const SeasonalAnimeQuickPick& pick : picks)
        key += pick.id + pick.title + QLatin1Char('\n');
    // No picks give an empty key, which is also the initial value of the stored one. The item
    // count tells the two cases apart: on the first call the layout is empty, so the header gets
    // built even without picks.
    if (key == m_airingKey && m_airingLayout->count() > 0)
        return;
    m_airingKey = key;
    rssClearLayout(m_airingLayout);
    auto* header = new QWidget;
    auto* hrow = rssRow(header, KitSpacing::compact);
    hrow->addWidget(sectionTitle(QStringLiteral("AIRING ANIME")), 1);
    auto* chart = new KitSymbolButton(QStringLiteral("arrow.up.right"), 10.5, FontWeight::Semibold, T::mutedText(), 2,
        QStringLiteral("Open seasonal chart on AniList"),
        [this] { openURL(QStringLiteral("https://anilist.co/search/anime/this-season")); });
    chart->setToolTip(QStringLiteral("Open seasonal chart on AniList"));
    hrow->addWidget(chart);
    m_airingLayout->addWidget(header);

    auto* rail = new QWidget;
    auto* row = rssRow(rail, KitSpacing::regular);
    for (const SeasonalAnimeQuickPick& pick : picks) {
        QHBoxLayout* cardRow = nullptr;
        auto* card = paddedCard(12, false, 12, 10, 10, &cardRow);
        card->setFixedWidth(224);
        auto* text = new QWidget;
        auto* column = rssColumn(text, 3);
        column->addWidget(rssLabel(pick.title, 12.5, FontWeight::Semibold, FontDesign::Rounded, T::primaryText()));
        column->addWidget(
            rssLabel(pick.subtitle, 10.5, FontWeight::Regular, FontDesign::Monospaced, T::secondaryText()));
        cardRow->addWidget(text, 1);
        cardRow->addSpacing(4);
        cardRow->addWidget(new MetallicCircleIconButton(QStringLiteral("plus"),
            QStringLiteral("Create 1080p HEVC rule for %1").arg(pick.title), false,
            [this, pick] { prefillBuilderForAnime(pick); }));
        row->addWidget(card);
    }
    row->addStretch(1);
    m_airingLayout->addWidget(rssSideScroller(rail));
}

// ---- Rules list -------------------------------------------------------------------------------------

void RSSAutomationView::refreshRules()
{
    const QList<RSSSubscriptionRule>& rules = m_rss.rssRules();
    // Cards are kept by rule id and updated in place (a sync rewrites every rule's state): a keyword
    // editor being typed in keeps its focus. Only cards of removed rules go.
    QHash<QUuid, RuleSlot> previous;
    QList<RSSRuleCard*> previousOrder;
    // Collects the present slots by id, and the cards already made in their present order. Slots
    // without a card are left out of the order, because there is nothing in the layout to move for
    // them.
    for (const RuleSlot& slot : std::as_const(m_ruleSlots)) {
        previous.insert(slot.rule.id, slot);
        if (slot.card)
            previousOrder.append(slot.card);
    }
    QList<RuleSlot> next;
    QList<RSSRuleCard*> nextOrder;
    for (const RSSSubscriptionRule& rule : rules) {
        // Taking the slot out of `previous` is what marks it as kept: whatever remains there after
        // this loop belongs to removed rules. A rule seen for the first time gets a slot with no
        // card, which ensureRuleCards() makes when it is needed.
        RuleSlot slot = previous.contains(rule.id) ? previous.take(rule.id) : RuleSlot{rule, nullptr, true};
        // Most refreshes leave the bulk of a long list unchanged, so the comparison saves those
        // cards the work. The slot is updated even without a card, since a card made later is
        // built from the slot's rule.
        if (!(slot.rule == rule)) {
            slot.rule = rule;
            if (slot.card)
                slot.card->setRule(rule);
        }
        if (slot.card)
            nextOrder.append(slot.card);
        next.append(slot);
    }
    // What is left are the removed rules. Deleting a card also takes it out of the layout, and a
    // slot that never had a card holds null, for which delete does nothing.
    for (const RuleSlot& gone : std::as_const(previous))
        delete gone.card;
    m_ruleSlots = next;
    if (nextOrder != previousOrder) {
        // The kept cards take the rules' new order in the layout (made cards follow it too).
        int index = 1 + (m_emptyRulesCard ? 1 : 0);
        // Cards begin at index 1, or at 2 while the card for an empty list stands there. If cards
        // A, B, C now follow rules in the order C, A, B, each is taken out and put back at 1, 2
        // and 3. Taking a widget out of a layout neither deletes it nor changes its parent.
        for (RSSRuleCard* card : std::as_const(nextOrder)) {
            m_rulesLayout->removeWidget(card);
            m_rulesLayout->insertWidget(index++, card);
        }
    }
    // The card for an empty list depends on the controller's rules, not on the search text. A
    // search that matches no rule therefore hides all rule cards without claiming that there are
    // no rules.
    if (rules.isEmpty() && !m_emptyRulesCard) {
        QHBoxLayout* row = nullptr;
        auto* card = paddedCard(14, false, 15, 15, 12, &row);
        row->addWidget(new KitSymbolView(
            QStringLiteral("dot.radiowaves.left.and.right"), 19, FontWeight::Regular, T::secondaryText()));
        auto* text = new QWidget;
        auto* column = rssColumn(text, KitSpacing::hairline);
        column->addWidget(rssLabel(
            QStringLiteral("No rules yet"), 13.5, FontWeight::Semibold, FontDesign::Rounded, T::primaryText()));
        column->addWidget(rssLabel(QStringLiteral("Tap + to add a feed, import from qBittorrent, or pick below."), 12,
            FontWeight::Regular, FontDesign::Default, T::secondaryText()));
        row->addWidget(text, 1);
        row->addWidget(new MetallicCircleIconButton(QStringLiteral("square.and.arrow.down"),
            QStringLiteral("Import qBittorrent rules or OPML"), false, [this] { m_rss.importRSSRulesFromPanel(); }));
        row->addWidget(
            new MetallicPrimaryIconButton(QStringLiteral("plus"), QStringLiteral("New subscription"), [this] {
                // The button means "open the builder". Without this check a click while the
                // builder is already open would toggle it shut.
                if (!m_view.showRuleBuilder)
                    toggleRuleBuilder();
            }));
        m_emptyRulesCard = card;
        m_rulesLayout->insertWidget(1, card);
    } else if (!rules.isEmpty() && m_emptyRulesCard) {
        // Has to happen before ensureRuleCards(), which derives the first card's index from this
        // pointer. Leaving the pointer set would place new cards one position too far down, and
        // the deleted card must not be reached again.
        delete m_emptyRulesCard;
        m_emptyRulesCard = nullptr;
    }

    const QString q = V::filterQuery(m_view.filterText);
    int shown = 0;
    // Filtering only sets a flag for each slot; no card is made or deleted by it, so an editor
    // left open survives a search. Names and addresses are lowercased before the comparison, which
    // relies on the query being in lower case as well. An empty query shows every rule.
    for (RuleSlot& slot : m_ruleSlots) {
        slot.shown = q.isEmpty() || slot.rule.name.toLower().contains(q) || slot.rule.feedURL.toLower().contains(q);
        shown += slot.shown ? 1 : 0;
    }
    m_rulesTitle->setText(V::rulesTitle(shown));
    // Comes last because it reads the new slots and their `shown` flags, and because the flags
    // take effect there: it sets the visibility of every card that exists.
    ensureRuleCards();
}

void RSSAutomationView::ensureRuleCards()
{
    // A long list makes its cards only as they come near the visible part of the page; the rest is an
    // empty space of about their height, so the page scrolls as if they were there.
    constexpr int kEstimatedCardHeight = 84;
    constexpr int kLookAhead = 800;
    QWidget* rulesSection = section(RSSSection::rulesList);
    // The section's top is measured in the coordinates of the scrolled page, the same ones the
    // scroll bar's value uses, so the two can be compared whatever the scroll position.
    const int sectionTop = rulesSection->mapTo(m_scroll->widget(), QPoint(0, 0)).y();
    const int bottom = m_scroll->verticalScrollBar()->value() + m_scroll->viewport()->height() + kLookAhead;
    // Counts how many shown rules should have cards. With the page at 0, a viewport of 700 and the
    // section at 900, `bottom` is 1500 and 600 / 84 + 1 gives 8. Scrolled to 1000, it is 1600 / 84
    // + 1 = 20. A section far below the view gives a negative quotient, and the minimum of 8
    // applies.
    const int needed = std::max(8, (bottom - sectionTop) / kEstimatedCardHeight + 1);
    const int firstCardIndex = 1 + (m_emptyRulesCard ? 1 : 0);
    int created = 0;
    int visibleSeen = 0;
    int pending = 0;
    for (RuleSlot& slot : m_ruleSlots) {
        // Rules hidden by the search do not use up the quota, as `visibleSeen` counts shown ones
        // only. Cards are just added here: scrolling back up does not remove them, so an editor
        // keeps its state.
        if (slot.shown && visibleSeen < needed && !slot.card) {
            slot.card = new RSSRuleCard(*this, slot.rule);
            // `created` counts every card passed so far, hidden ones included, because those hold
            // a place in the layout too. That makes it the right offset for a new card: after the
            // cards of all earlier rules and before those of later ones.
            m_rulesLayout->insertWidget(firstCardIndex + created, slot.card);
            // A card made now shows its editor as it stands; cards already there animate theirs
            // (refreshEditors).
            slot.card->setEditing(
                m_view.editingRuleID == slot.rule.id, m_view.editIncludeDraft, m_view.editExcludeDraft, false);
        }
        if (slot.shown)
            ++visibleSeen;
        if (slot.card) {
            ++created;
            slot.card->setVisible(slot.shown);
        } else if (slot.shown) {
            ++pending;
        }
    }
    // Stands in for the shown rules still without a card. With 10 of them and a layout spacing of
    // 8, the tail is 10 * (84 + 8) = 920 high. It shrinks as cards are made, and is hidden at zero
    // so that it does not take up spacing.
    m_rulesTail->setFixedHeight(pending * (kEstimatedCardHeight + m_rulesLayout->spacing()));
    m_rulesTail->setVisible(pending > 0);
}

void RSSAutomationView::refreshEditors()
{
    // An empty `editingRuleID` equals no rule's id, so every editor closes then; otherwise at most
    // the card with that id opens. Passing the state to all cards is cheap, since setEditing()
    // returns early where nothing changes.
    for (const RuleSlot& slot : std::as_const(m_ruleSlots)) {
        if (slot.card)
            slot.card->setEditing(m_view.editingRuleID == slot.rule.id, m_view.editIncludeDraft,
                m_view.editExcludeDraft, m_animateEditorChange);
    }
}

void RSSAutomationView::toggleKeywordEditor(const RSSSubscriptionRule& rule)
{
    // Changes the view state alone. The cards follow at the refresh that markDirty() asks for, and
    // the flag set here tells that refresh to play the transition.
    V::toggleKeywordEditor(m_view, rule);
    m_animateEditorChange = true;
    markDirty(dirtyRules);
}

// Called on each edit in an open editor. It marks nothing dirty on purpose: the fields already
// show the text, and a refresh for every key press would gain nothing. There is one pair of drafts
// for the whole screen, matching the single rule that can be edited at a time.
void RSSAutomationView::setKeywordDrafts(const QString& include, const QString& exclude)
{
    m_view.editIncludeDraft = include;
    m_view.editExcludeDraft = exclude;
}

void RSSAutomationView::saveKeywordEditor(const QUuid& id)
{
    // The drafts are what gets saved, not the text of the fields, so this works only because the
    // editor reports every edit through setKeywordDrafts(). The id is passed in by the card and
    // need not be looked up from the editing state, which is cleared next.
    m_rss.updateRSSRuleKeywords(id, m_view.editIncludeDraft, m_view.editExcludeDraft);
    m_view.editingRuleID.reset();
    m_animateEditorChange = false;
    markDirty(dirtyRules);
}

RSSRuleCard::RSSRuleCard(RSSAutomationView& view, const RSSSubscriptionRule& rule, QWidget* parent)
    : MetallicCard(13, false, parent)
    , m_view(view)
    , m_rule(rule)
{
    // The editor's place holds the spacing above it, so the card grows and shrinks smoothly with it.
    m_layout = rssColumn(this, 0);
    m_layout->setContentsMargins(13, 13, 13, 13);
    auto* main = new QWidget;
    auto* row = rssRow(main, KitSpacing::regular);
    // Capturing `rss` or `transfers` by reference in the handlers below binds to the controller
    // itself, not to these local names, so the handlers stay valid after the constructor ends. The
    // controllers must outlive the card.
    RSSController& rss = view.rssController();
    TransfersController& transfers = view.transfersController();
    // Enabling and removing need only the id, which stays the same for the card's whole life
    // because refreshRules() matches cards to rules by id. The other actions need more fields and
    // read them from `m_rule`.
    const QUuid id = rule.id;
    m_switch = new KitSwitch(QString(), SwitchLook::rss(0.6));
    // Listens to clicked, which a user's action sends and setChecked() does not. With toggled
    // instead, showRule() setting the switch from the rule would report back to the controller and
    // flip the rule again.
    connect(m_switch, &QAbstractButton::clicked, this, [&rss, id] { rss.toggleRSSRule(id); });
    row->addWidget(m_switch);

    auto* text = new QWidget;
    m_textColumn = rssColumn(text, KitSpacing::tight);
    auto* titleLine = new QWidget;
    auto* titleRow = rssRow(titleLine, KitSpacing::compact);
    m_title = rssLabel(QString(), 13.5, FontWeight::Semibold, FontDesign::Rounded, T::primaryText());
    titleRow->addWidget(m_title);
    m_host = rssLabel(QString(), 11, FontWeight::Regular, FontDesign::Monospaced, T::mutedText());
    titleRow->addWidget(m_host, 1);
    m_textColumn->addWidget(titleLine);
    auto* pills = new QWidget;
    m_pillRow = rssRow(pills, 5);
    m_textColumn->addWidget(pills);
    m_error = rssLabel(QString(), 11, FontWeight::Regular, FontDesign::Default, T::accentError());
    m_textColumn->addWidget(m_error);
    row->addWidget(text, 1);

    // The actions read the rule as it is when clicked: the card outlives changes to it.
    row->addWidget(new KitCircleButton(
        CircleButtonLook::quietPlay(), QStringLiteral("Sync to Glowreel Watchlist"), [this, &transfers] {
            transfers.sendFeedToGlowreelWatchlist(m_rule.name, m_rule.feedURL, m_rule.includeKeywords);
        }));
    m_keywordButton = new MetallicCircleIconButton(QStringLiteral("slider.horizontal.3"),
        QStringLiteral("Edit keywords"), false, [this] { m_view.toggleKeywordEditor(m_rule); });
    row->addWidget(m_keywordButton);
    m_previewButton = new MetallicCircleIconButton(QStringLiteral("list.bullet"), QStringLiteral("Preview feed"), false,
        [this] { m_view.previewFeed(m_rule.name, m_rule.feedURL, m_rule.includeKeywords); });
    row->addWidget(m_previewButton);
    m_removeButton = new MetallicCircleIconButton(
        QStringLiteral("trash"), QStringLiteral("Remove rule"), false, [&rss, id] { rss.deleteRSSRule(id); });
    row->addWidget(m_removeButton);
    m_layout->addWidget(main);
    showRule();
}

void RSSRuleCard::setRule(const RSSSubscriptionRule& rule)
{
    // Expects a rule with the id the card was made for, as the handlers for the switch, the remove
    // button and the editor's Save keep the id they captured.
    m_rule = rule;
    showRule();
}

void RSSRuleCard::showRule()
{
    m_switch->setChecked(m_rule.isEnabled);
    m_switch->setAccessibleName(m_rule.name);
    m_title->setText(m_rule.name);
    m_title->setColor(m_rule.isEnabled ? T::primaryText() : T::mutedText());
    m_host->setText(m_rule.hostLabel());
    QStringList pills = m_rule.pillSummary();
    const QString grabbed = m_rule.lastMatchedCount >= 1 ? V::grabbedPill(m_rule.lastMatchedCount) : QString();
    // Pills are rebuilt only when their text differs from what is shown; a sync that changes
    // nothing visible leaves the widgets alone. A match count of 0 yields an empty `grabbed` and
    // no highlighted pill, while 3 adds one after the plain pills.
    if (pills != m_shownPills || grabbed != m_shownGrabbed) {
        m_shownPills = pills;
        m_shownGrabbed = grabbed;
        rssClearLayout(m_pillRow);
        for (const QString& pill : std::as_const(pills))
            m_pillRow->addWidget(new MetallicTagPill(pill, false));
        if (!grabbed.isEmpty())
            m_pillRow->addWidget(new MetallicTagPill(grabbed, true));
        m_pillRow->addStretch(1);
    }
    // The text is emptied and the label hidden when the rule has no error, so that the line takes
    // no room in the column and a message from an earlier sync does not linger.
    m_error->setText(m_rule.lastError.value_or(QString()));
    m_error->setVisible(m_rule.lastError.has_value());
}

bool RSSRuleCard::isEditing() const
{
    // isOpen() gives the state the slot is heading for. The answer is therefore true from the
    // start of the opening transition and false from the start of the closing one, which lets
    // setEditing() turn a running transition around.
    return m_editorSlot && m_editorSlot->isOpen();
}

void RSSRuleCard::setEditing(bool editing, const QString& includeDraft, const QString& excludeDraft, bool animated)
{
    m_keywordButton->setHighlighted(editing);
    // When the editor already stands as asked, its fields are not filled again, so a refresh in
    // the middle of typing does not disturb the text or the cursor. This also means that a close
    // request for a card whose editor was never opened ends here.
    if (editing == isEditing())
        return;
    // Built at the first opening and then kept, so the many cards that are never edited carry no
    // editor widgets. Later openings reuse the fields and just load new drafts into them.
    if (editing && !m_editorSlot) {
        auto* editor = new QWidget;
        auto* row = rssRow(editor, KitSpacing::compact);
        const QFont font = kitFont(KitFontRole::KeywordText);
        m_includeEdit = new KitTextField(QStringLiteral("Include words"), font, TextFieldLook::framed(7, 7, 0));
        m_excludeEdit = new KitTextField(QStringLiteral("Exclude (-480p)"), font, TextFieldLook::framed(7, 7, 0));
        // Each report sends both fields, whichever one was edited, because the view stores the
        // drafts as a pair.
        const auto report = [this] {
            m_view.setKeywordDrafts(m_includeEdit->lineEdit()->text(), m_excludeEdit->lineEdit()->text());
        };
        connect(m_includeEdit, &KitTextField::edited, this, report);
        connect(m_excludeEdit, &KitTextField::edited, this, report);
        row->addWidget(m_includeEdit, 1);
        row->addWidget(m_excludeEdit, 1);
        const QUuid id = m_rule.id;
        auto* save = new MetallicPrimaryButton(QStringLiteral("Save"), [this, id] { m_view.saveKeywordEditor(id); });
        m_editorSave = save;
        row->addWidget(save);
        // The slot makes the editor its child and keeps 8 points of space above it, which open and
        // close along with it. The card's own layout has a spacing of 0 for that reason; spacing
        // there would remain visible while the editor is shut.
        m_editorSlot = new RSSRevealSlot(editor, 8, V::kKeywordEditorMotion);
        m_layout->addWidget(m_editorSlot);
    }
    if (editing) {
        // The drafts go in before the slot opens, because an animated opening draws the editor
        // from a picture taken at its start. Filled afterwards, the fields would show old text
        // until the transition ended.
        m_includeEdit->setTextQuietly(includeDraft);
        m_excludeEdit->setTextQuietly(excludeDraft);
    }
    // The slot exists on both paths: opening has just made it if it was missing, and closing gets
    // past the early return only when an open slot is there.
    m_editorSlot->setOpen(editing, animated);
}

// ---- Directory and reference sites ------------------------------------------------------------------

void RSSAutomationView::refreshDirectory()
{
    const QList<CuratedTorrentFeedEntry> entries = V::filteredCuratedEntries(
        CuratedTorrentFeedDirectory::entries(m_rss.rssService().endpoints()), m_view.activeTab, m_view.filterText);
    QString key;
    // Each entry adds its id and, when its feed has a rule, a plus sign. Entries a and b with only
    // a subscribed give "a+\nb\n"; subscribing to b gives "a+\nb+\n", and the cards are rebuilt
    // with the new icon. The line breaks keep neighbouring ids apart.
    for (const CuratedTorrentFeedEntry& entry : entries)
        key += entry.id
            + (V::isFeedSubscribed(entry.feedURL, m_rss.rssRules()) ? QStringLiteral("+\n") : QStringLiteral("\n"));
    if (key == m_directoryKey && m_directoryLayout->count() > 0)
        return;
    m_directoryKey = key;
    rssClearLayout(m_directoryLayout);
    m_directoryLayout->addWidget(sectionTitle(V::directoryTitle(entries.size())));
    QList<QWidget*> cells;
    for (const CuratedTorrentFeedEntry& entry : entries) {
        QVBoxLayout* column = nullptr;
        auto* card = paddedCard(13, false, 13, 13, 8, &column);
        auto* top = new QWidget;
        auto* row = rssRow(top, KitSpacing::small);
        row->addWidget(new MetallicTagPill(entry.badge, false));
        row->addWidget(rssLabel(entry.category, 11, FontWeight::Regular, FontDesign::Default, T::mutedText()), 1);
        row->addSpacing(4);
        row->addWidget(new MetallicCircleIconButton(QStringLiteral("list.bullet"), QStringLiteral("Preview releases"),
            false, [this, entry] { previewFeed(entry.name, entry.feedURL, QString()); }));
        const bool subscribed = V::isFeedSubscribed(entry.feedURL, m_rss.rssRules());
        row->addWidget(new MetallicCircleIconButton(subscribed ? QStringLiteral("checkmark") : QStringLiteral("plus"),
            subscribed ? QStringLiteral("Subscribed") : QStringLiteral("Subscribe"), subscribed,
            [this, entry, subscribed] {
                // The captured value can be used here, unlike in the live results: the
                // subscription state is part of the key, so a refresh after a change replaces this
                // button and its handler.
                if (!subscribed)
                    subscribeToFeed(entry.name, entry.feedURL, entry.suggestedFilter);
            }));
        column->addWidget(top);
        column->addWidget(rssLabel(entry.name, 13.5, FontWeight::Semibold, FontDesign::Rounded, T::primaryText()));
        column->addWidget(
            rssLabel(entry.description, 11.5, FontWeight::Regular, FontDesign::Default, T::secondaryText()));
        cells.append(card);
    }
    m_directoryLayout->addWidget(twoColumnGrid(cells, 11));
}

void RSSAutomationView::refreshReferences()
{
    const QList<TorrentReferenceSite> sites = V::filteredReferenceSites(
        CuratedTorrentFeedDirectory::referenceSites(m_rss.rssService().endpoints()), m_view.filterText);
    QString key;
    for (const TorrentReferenceSite& site : sites)
        key += site.id + QLatin1Char('\n');
    // As with the other keyed sections, the item count lets the first build through when no site
    // passes the filter and the key is empty. Subscriptions play no part in these cards, so the
    // ids are enough.
    if (key == m_referencesKey && m_referencesLayout->count() > 0)
        return;
    m_referencesKey = key;
    rssClearLayout(m_referencesLayout);
    m_referencesLayout->addWidget(sectionTitle(QStringLiteral("REFERENCE SITES & {QUERY} TEMPLATES")));
    QList<QWidget*> cells;
    for (const TorrentReferenceSite& site : sites) {
        QVBoxLayout* column = nullptr;
        auto* card = paddedCard(13, false, 13, 13, 7, &column);
        auto* top = new QWidget;
        auto* row = rssRow(top, KitSpacing::small);
        row->addWidget(new MetallicTagPill(site.badge, site.feedTemplateURL.has_value()));
        row->addWidget(rssLabel(site.category, 11, FontWeight::Regular, FontDesign::Default, T::mutedText()), 1);
        row->addSpacing(4);
        // Only a site that has a feed template offers the button that fills the builder. The
        // others keep just the link to their website, and their badge is not highlighted.
        if (site.feedTemplateURL) {
            row->addWidget(new MetallicCircleIconButton(QStringLiteral("plus"), QStringLiteral("Use RSS template"),
                false, [this, site] { prefillBuilderFromReference(site); }));
        }
        const QString website = site.websiteURL;
        row->addWidget(new MetallicCircleIconButton(QStringLiteral("arrow.up.right"),
            QStringLiteral("Open %1").arg(website), false, [this, website] { openURL(website); }));
        column->addWidget(top);
        column->addWidget(rssLabel(site.name, 13, FontWeight::Semibold, FontDesign::Rounded, T::primaryText()));
        column->addWidget(rssLabel(site.summary, 11.5, FontWeight::Regular, FontDesign::Default, T::secondaryText()));
        cells.append(card);
    }
    m_referencesLayout->addWidget(twoColumnGrid(cells, 11));
}

// ---- Feed preview -----------------------------------------------------------------------------------

void RSSAutomationView::refreshPreview()
{
    // The controller's title decides whether the preview is open. The buttons and the Escape key
    // only call closeFeedPreview(); the layer itself goes when this method next runs and finds no
    // title.
    const bool open = m_rss.previewedFeedTitle().has_value();
    auto* overlay = static_cast<ModalOverlay*>(m_overlay.data());
    if (!open) {
        // A layer that is already on its way out is not dismissed a second time. Both pointers are
        // dropped right away, without waiting for it to disappear, so a preview opened in the
        // meantime gets a new layer and card and does not write into the departing one.
        if (overlay && !overlay->isDismissing())
            overlay->dismiss();
        m_overlay = nullptr;
        m_previewCard = nullptr;
        return;
    }
    // The QPointer is also null when the layer was destroyed by something other than this method,
    // so that case leads here as well and builds a new layer and card together.
    if (!m_overlay) {
        RSSController* rss = &m_rss;
        m_previewCard = new RSSFeedPreviewCard(m_rss,
            [this](const RSSFeedCandidate& candidate, QWidget* parent) { return releaseRow(candidate, true, parent); });
        // Filled before the layer is made: the layer places its card by the card's size.
        m_previewCard->refresh();
        overlay = new ModalOverlay(
            m_previewCard, [rss] { rss->closeFeedPreview(); }, this);
        overlay->setOnEscape([rss] { rss->closeFeedPreview(); }, KitEscape::Rank::panel);
        m_overlay = overlay;
        // Placed before it is presented, so that the card is at its centred position from the
        // first frame on.
        placePreviewCard();
        overlay->present();
        return;
    }
    // The preview is open already, for example with its loading line giving way to the items. The
    // layer stays and only the card's content changes, and since that changes the card's height it
    // has to be centred again.
    m_previewCard->refresh();
    placePreviewCard();
}

void RSSAutomationView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The layer is sized to its own parent, not to this screen. It must get its new geometry
    // first, because placePreviewCard() works out the card's position from the layer's rectangle.
    if (m_overlay && m_overlay->parentWidget()) {
        m_overlay->setGeometry(m_overlay->parentWidget()->rect());
        placePreviewCard();
    }
}

void RSSAutomationView::placePreviewCard()
{
    auto* overlay = static_cast<ModalOverlay*>(m_overlay.data());
    if (!overlay || !m_previewCard)
        return;
    // The layer places its card only when it is resized; the card's size follows its content, so it is
    // placed again here the same way (centred, 28 points from every edge at most).
    constexpr int kLayerPadding = 28;
    const QRect area = overlay->rect().adjusted(kLayerPadding, kLayerPadding, -kLayerPadding, -kLayerPadding);
    // In a layer of 1000 by 700 the usable area is 944 by 644, centred on (499, 349). A card that
    // asks for 620 by 500 gets its full size and lands at (189, 99). In a layer 600 wide the area
    // is 544, and the card is narrowed to that.
    const QSize size = m_previewCard->sizeHint().boundedTo(area.size());
    m_previewCard->setGeometry(
        QRect(QPoint(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2), size));
}

RSSFeedPreviewCard::RSSFeedPreviewCard(
    RSSController& rss, std::function<QWidget*(const RSSFeedCandidate&, QWidget*)> makeRow, QWidget* parent)
    : MetallicCard(20, true, parent)
    , m_rss(rss)
    , m_makeRow(std::move(makeRow))
{
    auto* layout = rssColumn(this, kSpacing);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    auto* header = new QWidget;
    m_header = header;
    auto* row = rssRow(header, KitSpacing::compact);
    auto* titles = new QWidget;
    auto* column = rssColumn(titles, KitSpacing::hairline);
    m_title = rssLabel(QString(), 17, FontWeight::Bold, FontDesign::Rounded, T::primaryText());
    m_address = rssLabel(QString(), 11, FontWeight::Regular, FontDesign::Monospaced, T::mutedText());
    column->addWidget(m_title);
    column->addWidget(m_address);
    row->addWidget(titles, 1);
    // A plain pointer to the controller, so that the close handler does not depend on the card.
    // Closing goes through the controller here too, which keeps the layer and the preview state in
    // step.
    RSSController* controller = &m_rss;
    row->addWidget(new MetallicCircleIconButton(
        QStringLiteral("xmark"), QStringLiteral("Close"), false, [controller] { controller->closeFeedPreview(); }));
    layout->addWidget(header);
    auto* body = new QWidget;
    m_body = rssColumn(body, 0);
    layout->addWidget(body);
    setFocusPolicy(Qt::StrongFocus);
}

QSize RSSFeedPreviewCard::sizeHint() const
{
    // Summed from the parts: the layout's cached hints lag behind while the card is not shown yet.
    const QMargins m = contentsMargins();
    // With a header 40 high and a body of 340, this is 44 + 40 + 14 + 340 = 438, plus the widget's
    // own margins. Padding and spacing must match what the constructor gives the layout, and
    // `m_bodyHeight` must be up to date, which refresh() sees to.
    const int height = m.top() + m.bottom() + 2 * kPadding + m_header->sizeHint().height() + kSpacing + m_bodyHeight;
    return {kMaxWidth + m.left() + m.right(), height};
}

QString RSSFeedPreviewCard::statusText() const
{
    return m_status;
}

void RSSFeedPreviewCard::refresh()
{
    m_title->setText(m_rss.previewedFeedTitle().value_or(QString()));
    m_address->setVisible(m_rss.previewedFeedURL().has_value());
    m_address->setText(m_rss.previewedFeedURL().value_or(QString()));
    rssClearLayout(m_body);
    m_rowCount = 0;
    // Wraps a single status widget in vertical padding and records the height of the result. Every
    // branch below has to set `m_bodyHeight`, either through this helper or directly; a branch
    // that did not would size the card for its previous content.
    const auto statusLine = [this](QWidget* content, int padding) {
        auto* holder = new QWidget;
        auto* l = rssRow(holder, KitSpacing::regular);
        l->setContentsMargins(0, padding, 0, padding);
        l->addWidget(content, 1);
        m_body->addWidget(holder);
        m_bodyHeight = holder->sizeHint().height();
    };
    // The order of the tests matters: loading hides an error or items that are still held, and an
    // error hides items. The text for an empty feed appears only when none of the three applies,
    // so it cannot flash up while the feed is still loading.
    if (m_rss.isLoadingFeedPreview()) {
        m_status = QStringLiteral("Loading feed…");
        auto* line = new QWidget;
        auto* l = rssRow(line, KitSpacing::regular);
        l->addWidget(new KitSpinner(SpinnerLook::rss(16, 14)));
        l->addWidget(rssLabel(m_status, 12.5, FontWeight::Regular, FontDesign::Default, T::secondaryText()), 1);
        statusLine(line, 24);
    } else if (m_rss.feedPreviewError()) {
        m_status = *m_rss.feedPreviewError();
        auto* label = rssLabel(m_status, 12.5, FontWeight::Regular, FontDesign::Default, T::accentError());
        label->setSymbol(QStringLiteral("exclamationmark.triangle.fill"), 12.5, FontWeight::Regular);
        label->setWordWrap(true);
        statusLine(label, 16);
    } else if (!m_rss.previewedFeedItems().isEmpty()) {
        m_status.clear();
        auto* list = new QWidget;
        auto* column = rssColumn(list, KitSpacing::small);
        const QList<RSSFeedCandidate>& items = m_rss.previewedFeedItems();
        m_rowCount = static_cast<int>(std::min<qsizetype>(V::kPreviewItemLimit, items.size()));
        int listHeight = 0;
        for (int i = 0; i < m_rowCount; ++i) {
            QWidget* row = m_makeRow(items[i], nullptr);
            // Adds the spacing between rows but none before the first. Three rows of 50 with a
            // spacing of 8 come to 50 + 58 + 58 = 166.
            listHeight += row->sizeHint().height() + (i > 0 ? column->spacing() : 0);
            column->addWidget(row);
        }
        auto* scroll = new KitScrollArea;
        scroll->setContent(list);
        // A short list gets just the height it needs, such as the 166 above. Ten such rows would
        // need 572, so the area stops at 340 and the rest is reached by scrolling.
        m_bodyHeight = std::min(kListMaxHeight, listHeight);
        scroll->setFixedHeight(m_bodyHeight);
        m_body->addWidget(scroll);
    } else {
        m_status = QStringLiteral("No items found in this feed.");
        statusLine(rssLabel(m_status, 12.5, FontWeight::Regular, FontDesign::Default, T::secondaryText()), 18);
    }
    // Last, because adjustSize() goes by sizeHint(), which reads the body height set above.
    // refreshPreview() relies on this hint when it places the card after a refresh.
    updateGeometry();
    adjustSize();
}

} // namespace fernwake
