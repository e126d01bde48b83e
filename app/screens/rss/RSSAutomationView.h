#pragma once

// The RSS automation screen: header with import, sync and new-subscription actions, the rule builder,
// search bar and tab chips, live results, the recently grabbed shelf, the airing anime rail, the rules
// list, the feed directory and the reference sites in one scrolling column, and the feed preview as
// the window's modal layer. It keeps its own view state (RSSViewState) and goes through the RSS controller
// for every change (the transfers controller for downloads and the player).

#include "screens/rss/RSSViewModel.h"

#include <QHash>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

#include <map>

class QAbstractButton;
class QHBoxLayout;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace fernwake {

class AppState;
class EngineLoop;
class PlatformCalls;
class RSSController;
class TransfersController;
class KitLabel;
class MetallicCard;
class MetallicCircleIconButton;
class MetallicFilterChip;
class MetallicPageHeader;
class MetallicPrimaryIconButton;
class MetallicTextButton;
class ModalOverlay;
class RSSFeedPreviewCard;
class KitCircleButton;
class KitSwitch;
class KitPillToggle;
class RSSRevealSlot;
class RSSRuleCard;
class KitSpinner;
class KitTextField;

class RSSAutomationView : public QWidget {
    Q_OBJECT
public:
    // A tab change swaps the sections with a cross-fade of this length.
    static constexpr int kTabTransitionMs = 140;

    explicit RSSAutomationView(AppState& state, QWidget* parent = nullptr);
    ~RSSAutomationView() override;

    RSSController& rssController() const { return m_rss; }
    TransfersController& transfersController() const { return m_transfers; }
    const RSSViewState& viewState() const { return m_view; }

    // Header and builder.
    void toggleRuleBuilder();
    void submitRule();
    void runDraftMatchTest();
    void chooseDestinationFolder();
    void prefillBuilderForAnime(const SeasonalAnimeQuickPick& pick);
    void prefillBuilderForDynamicQuery(const QString& query);
    void prefillBuilderFromReference(const TorrentReferenceSite& site);
    void startSync();
    // Search bar.
    void setFilterText(const QString& text);
    void clearSearch();
    void submitSearch();
    void setActiveTab(const RSSSectionTab& tab);
    // Live results.
    void closeLiveResults();
    void subscribeToFeed(const QString& name, const QString& feedURL, const QString& includeKeywords);
    void previewFeed(const QString& name, const QString& feedURL, const QString& queryHint);
    // Shelf and rules list.
    void clearHistory();
    void toggleKeywordEditor(const RSSSubscriptionRule& rule);
    void setKeywordDrafts(const QString& include, const QString& exclude);
    void saveKeywordEditor(const QUuid& id);
    // Where the match test's task hands its outcome back (only while the screen still exists).
    void applyDraftResult(const QList<RSSFeedCandidate>& items, const std::optional<QString>& failure);

    // For tests, screenshots and benchmarks.
    QWidget* section(RSSSection which) const;
    bool isSectionShown(RSSSection which) const;
    QScrollArea* scrollArea() const { return m_scroll; }
    QLineEdit* searchEdit() const;
    KitTextField* ruleNameField() const { return m_nameField; }
    KitTextField* ruleURLField() const { return m_urlField; }
    KitTextField* includeField() const { return m_includeField; }
    KitTextField* excludeField() const { return m_excludeField; }
    QAbstractButton* testButton() const;
    QAbstractButton* saveButton() const;
    // The builder card's place in the column (the section widget of the builder).
    RSSRevealSlot* builderSlot() const { return m_builderSlot; }
    QWidget* previewOverlay() const { return m_overlay; }
    RSSFeedPreviewCard* previewCard() const { return m_previewCard; }
    MetallicPageHeader* pageHeader() const { return m_header; }
    QList<RSSRuleCard*> ruleCards() const;
    // How many match-test tasks have ended since the program started, screen present or not.
    static int finishedDraftTasks();
    // Applies pending changes now instead of at the next turn of the event loop.
    void refreshNow();

signals:
    // The match test ended (result or error line set).
    void draftTestFinished();

protected:
    // The window's layer follows the window: the screen is resized with it.
    void resizeEvent(QResizeEvent* event) override;

private:
    enum Dirty : unsigned {
        dirtyHeader = 1,
        dirtyBuilder = 2,
        dirtySearch = 4,
        dirtyLive = 8,
        dirtyShelf = 16,
        dirtyAiring = 32,
        dirtyRules = 64,
        dirtyDirectory = 128,
        dirtyReferences = 256,
        dirtyPreview = 512,
        // A rules change touches the live results only through the feeds' "Subscribed" buttons.
        dirtyLiveSubscriptions = 1024,
        dirtyAll = 2047,
    };
    void markDirty(unsigned what);
    void refreshLiveSubscriptions();
    void fadeFromPicture();
    void refresh();

    void buildHeader(QVBoxLayout* column);
    void buildBuilder(QVBoxLayout* column, int gap);
    void buildSearchBar(QVBoxLayout* column);
    QWidget* addSection(QVBoxLayout* column, RSSSection which, int spacing);

    void refreshHeader();
    void refreshBuilder();
    void refreshSearch();
    void refreshLive();
    void refreshShelf();
    void refreshAiring();
    void refreshRules();
    void refreshDirectory();
    void refreshReferences();
    void refreshPreview();
    // Shows the sections chosen for the state; returns whether the builder is among them.
    bool refreshVisibility();
    void placePreviewCard();
    void ensureRuleCards();
    void refreshEditors();
    void showBuilderCard(bool show);

    QWidget* releaseRow(const RSSFeedCandidate& candidate, bool closeModalOnAction, QWidget* parent);
    void openURL(const QString& address);

    RSSController& m_rss;
    EngineLoop& m_engine;
    TransfersController& m_transfers;
    PlatformCalls& m_platform;
    RSSViewState m_view;
    unsigned m_dirty = 0;
    bool m_refreshQueued = false;

    QScrollArea* m_scroll = nullptr;
    std::map<RSSSection, QWidget*> m_sections;

    // Header.
    MetallicPageHeader* m_header = nullptr;
    KitSpinner* m_syncSpinner = nullptr;
    MetallicCircleIconButton* m_syncButton = nullptr;
    MetallicPrimaryIconButton* m_builderButton = nullptr;

    // Builder.
    RSSRevealSlot* m_builderSlot = nullptr;
    KitTextField* m_nameField = nullptr;
    KitTextField* m_urlField = nullptr;
    KitTextField* m_includeField = nullptr;
    KitTextField* m_excludeField = nullptr;
    QList<MetallicFilterChip*> m_resolutionChips;
    KitPillToggle* m_hevcPill = nullptr;
    KitPillToggle* m_multiSubPill = nullptr;
    KitSwitch* m_latestSwitch = nullptr;
    MetallicCircleIconButton* m_folderButton = nullptr;
    MetallicTextButton* m_testButton = nullptr;
    KitSpinner* m_testSpinner = nullptr;
    MetallicTextButton* m_saveButton = nullptr;
    QWidget* m_resultBox = nullptr;
    QVBoxLayout* m_resultLayout = nullptr;
    KitLabel* m_errorLine = nullptr;

    // Search bar.
    QLineEdit* m_searchEdit = nullptr;
    QAbstractButton* m_clearButton = nullptr;
    KitSpinner* m_searchSpinner = nullptr;
    KitCircleButton* m_globeButton = nullptr;
    QHBoxLayout* m_chipRow = nullptr;
    QList<MetallicFilterChip*> m_chips;

    // Section bodies rebuilt from the controller's values; the keys skip rebuilding what did not change.
    QVBoxLayout* m_liveLayout = nullptr;
    // The discovered feeds' subscribe buttons of the live results, by feed address.
    QList<std::pair<QString, QPointer<MetallicCircleIconButton>>> m_liveSubscribeButtons;
    QVBoxLayout* m_shelfLayout = nullptr;
    QVBoxLayout* m_airingLayout = nullptr;
    QVBoxLayout* m_directoryLayout = nullptr;
    QVBoxLayout* m_referencesLayout = nullptr;
    QString m_airingKey;
    QString m_directoryKey;
    QString m_referencesKey;
    QString m_shelfKey;

    // Rules list: one card per rule, kept while the rule is unchanged; the filter only hides cards.
    QVBoxLayout* m_rulesLayout = nullptr;
    KitLabel* m_rulesTitle = nullptr;
    QWidget* m_emptyRulesCard = nullptr;
    struct RuleSlot {
        RSSSubscriptionRule rule;
        RSSRuleCard* card = nullptr; // made when it first comes near the visible part
        bool shown = true; // passes the search text
    };
    QList<RuleSlot> m_ruleSlots;
    // The keyword button opens and closes an editor with its transition; Save closes it at once.
    bool m_animateEditorChange = false;
    QWidget* m_rulesTail = nullptr;

    // Preview.
    // The window's modal layer (a ModalOverlay) while a preview is open.
    QPointer<QWidget> m_overlay;
    RSSFeedPreviewCard* m_previewCard = nullptr;
};

} // namespace fernwake
