/*
 * Assembles the transfers screen and keeps it in step with the transfers controller and the engine
 * loop. The constructor builds the widgets once, connects the signals, and then runs each refresh
 * method to load the first state. From then on data flows in a circle: a widget calls a
 * controller, the controller signals a change, and a refresh method reads the state again and
 * updates its part of the screen. The refresh methods use pointers that the build methods assign,
 * so building has to come first. Row actions carry a row key, which is resolved to a transfer when
 * the action runs.
 */
#include "screens/transfers/TransfersView.h"

#include "screens/transfers/TransferListModel.h"
#include "screens/transfers/TransferListView.h"
#include "screens/transfers/TransferRowText.h"
#include "screens/transfers/TransfersHeaderParts.h"
#include "screens/transfers/TransfersPopovers.h"
#include "screens/transfers/TransfersViewText.h"

#include "state/AppState.h"
#include "state/EngineLoop.h"
#include "state/ShellState.h"
#include "state/TransfersController.h"

#include "kit/FernwakeBrandBadge.h"
#include "kit/InlineAddTorrentBar.h"
#include "kit/KitCapsuleMenuButton.h"
#include "kit/KitFigureTile.h"
#include "kit/KitIcons.h"
#include "kit/KitMenus.h"
#include "kit/KitMetrics.h"
#include "kit/KitMotion.h"
#include "kit/KitPainting.h"
#include "kit/KitRoundedBox.h"
#include "kit/KitScrollArea.h"
#include "kit/KitSymbolButton.h"
#include "kit/KitText.h"
#include "kit/MetallicCard.h"
#include "kit/MetallicCircleIconButton.h"
#include "kit/MetallicFilterChip.h"
#include "kit/MetallicGlassGlarePill.h"
#include "kit/MetallicPageHeader.h"
#include "kit/MetallicSearchField.h"
#include "kit/MetallicTextButton.h"
#include "kit/MetallicTheme.h"
#include "kit/SpeedSparklineView.h"

#include "model/ByteFormatters.h"
#include "rss/CuratedTorrentFeedDirectory.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVBoxLayout>

namespace fernwake {

using namespace TransfersViewText;

// m_list is constructed from m_model, and members are initialised in the order the class declares
// them, so m_model has to be declared before m_list. The controllers are held by reference and
// must outlive the view.
TransfersView::TransfersView(AppState& appState, QWidget* parent)
    : QWidget(parent)
    , m_transfers(appState.transfersController())
    , m_engineLoop(appState.engineLoop())
    , m_shell(appState.shellState())
    , m_model(new TransferListModel(this))
    , m_list(new TransferListView(m_model, this))
{
    setObjectName(QStringLiteral("transfersView"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* top = new QWidget;
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(KitSpacing::page, KitSpacing::page, KitSpacing::page, 0);
    topLayout->setSpacing(18);
    // buildHeaderActions() runs as an argument here and assigns the pills and buttons that
    // refreshHeader() updates later. The status text starts empty and is filled by the first
    // refresh.
    m_header = new MetallicPageHeader(QStringLiteral("Transfers"), QString(), false,
        QStringLiteral("Native BitTorrent. Watch at 3%."), buildHeaderActions());
    topLayout->addWidget(m_header);

    // The bar receives the starting values together with callbacks that write edits to the
    // controller. Changes made on the controller's side come back through refreshAddBar().
    m_addBar = new InlineAddTorrentBar(
        KitBinding<QString>(
            m_transfers.addLinkInput(), [this](const QString& text) { m_transfers.setAddLinkInput(text); }),
        KitBinding<QString>(m_transfers.addCustomDestinationFolder(),
            [this](const QString& folder) { m_transfers.setAddCustomDestinationFolder(folder); }),
        m_transfers.addLinkError(), [this] { m_transfers.submitInlineMagnetOrURL(); },
        [this] { m_transfers.chooseInlineDestinationFolder(); },
        [this] {
            // Closing also clears the error, so an old message is not waiting when the bar is
            // opened again.
            m_transfers.setShowInlineAddBar(false);
            m_transfers.setAddLinkError(std::nullopt);
        });
    topLayout->addWidget(m_addBar);
    topLayout->addWidget(buildBanner());
    topLayout->addWidget(buildStrip());
    root->addWidget(top);
    root->addSpacing(18);

    // The top keeps its own height (the banner, search field and chips are never squeezed); what is
    // left goes to the list or to the cards, which scroll in a small window rather than overlap.
    QSizePolicy topPolicy = top->sizePolicy();
    topPolicy.setVerticalPolicy(QSizePolicy::Fixed);
    top->setSizePolicy(topPolicy);

    // The list and the cards area both have stretch 1, but refreshList() shows just one of them at
    // a time, and that one gets all the height left under the top part.
    root->addWidget(m_list, 1);
    auto* cardsScroll = new KitScrollArea;
    cardsScroll->setObjectName(QStringLiteral("cardsArea"));
    auto* cards = new QWidget;
    auto* cardsLayout = new QVBoxLayout(cards);
    cardsLayout->setContentsMargins(KitSpacing::page, 0, KitSpacing::page, KitSpacing::page);
    cardsLayout->setSpacing(0);
    cardsLayout->addWidget(buildOnboarding());
    cardsLayout->addWidget(buildNoMatch());
    // Takes up the spare height so that a card stays at the top instead of being stretched.
    cardsLayout->addStretch(1);
    cardsScroll->setWidget(cards);
    // setWidget turns the content's background on; the cards sit on the screen's canvas.
    cards->setAutoFillBackground(false);
    m_cardsArea = cardsScroll;
    root->addWidget(m_cardsArea, 1);

    connect(m_list, &TransferListView::buttonClicked, this, &TransfersView::onRowButton);
    connect(m_list, &TransferListView::contextMenuRequested, this, &TransfersView::onContextMenu);

    TransfersController* transfers = &m_transfers;
    EngineLoop* engine = &m_engineLoop;
    // These signals change which rows exist, which pass the filter, or their order. The braces
    // form one initializer list, so the signals in a loop must share one signature; a signal with
    // other parameters needs its own connect().
    for (auto signal : {&TransfersController::transfersChanged, &TransfersController::pendingMagnetsChanged,
             &TransfersController::transferFilterChanged, &TransfersController::sortOrderChanged,
             &TransfersController::searchQueryChanged}) {
        connect(transfers, signal, this, &TransfersView::refreshList);
    }
    for (auto signal : {&EngineLoop::globalStatsChanged, &EngineLoop::vpnLockStatusChanged,
             &EngineLoop::isEngineSleepingChanged, &EngineLoop::memoryTelemetryChanged, &EngineLoop::configChanged}) {
        connect(engine, signal, this, &TransfersView::refreshHeader);
    }
    // The add button in the header shows whether the add bar is open, so the header listens to
    // this controller signal as well as to the engine.
    connect(transfers, &TransfersController::showInlineAddBarChanged, this, &TransfersView::refreshHeader);
    for (auto signal : {&TransfersController::transfersChanged, &TransfersController::sortOrderChanged,
             &TransfersController::transferFilterChanged, &TransfersController::showRawFilenamesChanged,
             &TransfersController::searchQueryChanged}) {
        connect(transfers, signal, this, &TransfersView::refreshStrip);
    }
    // The speed card sits in the strip but gets its figures from the engine, not from the
    // transfers controller.
    connect(engine, &EngineLoop::globalStatsChanged, this, &TransfersView::refreshStrip);
    for (auto signal : {&TransfersController::showInlineAddBarChanged, &TransfersController::addLinkInputChanged,
             &TransfersController::addCustomDestinationFolderChanged, &TransfersController::addLinkErrorChanged}) {
        connect(transfers, signal, this, &TransfersView::refreshAddBar);
    }
    connect(engine, &EngineLoop::daemonErrorMessageChanged, this, &TransfersView::refreshBanner);
    connect(engine, &EngineLoop::configChanged, this, &TransfersView::refreshOnboarding);
    connect(engine, &EngineLoop::freeDiskSpaceLabelChanged, this, &TransfersView::refreshOnboarding);
    // The name style affects only how the delegate paints. The rows stay the same, so repainting
    // the viewport is enough and the model is left alone.
    connect(transfers, &TransfersController::showRawFilenamesChanged, this, [this] {
        m_list->rowDelegate()->setShowRawFilenames(m_transfers.showRawFilenames());
        m_list->viewport()->update();
    });

    // The signals report changes only, so the starting state is loaded by hand: the delegate's
    // name style here, then each part of the screen.
    m_list->rowDelegate()->setShowRawFilenames(m_transfers.showRawFilenames());
    refreshHeader();
    refreshAddBar();
    refreshBanner();
    refreshStrip();
    refreshOnboarding();
    refreshList();
}

// Deletes open pop-overs while this object's members still exist, instead of leaving them to
// QWidget's child cleanup, which runs after the members are gone. Deleting null does nothing, and
// a pop-over already passed to deleteLater() has had its pointer cleared, so it is not deleted
// twice.
TransfersView::~TransfersView()
{
    delete m_vpnPopover;
    delete m_batteryPopover;
}

// Creates the header's trailing buttons and returns them as one widget for the header to hold. The
// pill titles are provisional; refreshHeader() sets the real label, icon and colours.
QWidget* TransfersView::buildHeaderActions()
{
    auto* actions = new QWidget;
    auto* layout = new QHBoxLayout(actions);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(KitSpacing::compact);
    m_vpnPill = new MetallicGlassPillButton(QStringLiteral("VPN Tunnel Lock"));
    m_vpnPill->setObjectName(QStringLiteral("vpnPill"));
    connect(m_vpnPill, &QAbstractButton::clicked, this, [this] {
        // A click on the pill while its pop-over is open first closes the popup as a click
        // outside, and the same click can then reach the pill. Without this check it would open
        // the pop-over again at once. A click 90 ms after closing is dropped, one after 400 ms
        // opens it. Before the first closing the timer is invalid and the click passes.
        if (m_vpnPill->closedAt.isValid() && m_vpnPill->closedAt.elapsed() < 250)
            return;
        setShowVPNPopover(!showVPNPopover());
    });
    m_batteryPill = new MetallicGlassPillButton(QStringLiteral("Battery & Memory Guard"));
    m_batteryPill->setObjectName(QStringLiteral("batteryPill"));
    connect(m_batteryPill, &QAbstractButton::clicked, this, [this] {
        // The same guard with this pill's own timer, so closing the VPN pop-over does not block a
        // click here.
        if (m_batteryPill->closedAt.isValid() && m_batteryPill->closedAt.elapsed() < 250)
            return;
        setShowBatteryPopover(!showBatteryPopover());
    });
    m_folderButton = new MetallicCircleIconButton(QStringLiteral("folder"),
        folderButtonHelp(m_engineLoop.config().defaultDownloadFolder), false,
        [this] { m_transfers.openDefaultDownloadsFolder(); });
    auto* torrentFile = new MetallicCircleIconButton(
        QStringLiteral("doc.badge.plus"), openTorrentHelp(), false, [this] { m_transfers.openTorrentFilePanel(); });
    // The button both opens and closes the bar by inverting the controller's flag. The error is
    // cleared first, so the bar opens without a message from an earlier attempt.
    m_addButton = new MetallicPrimaryIconButton(QStringLiteral("plus"), addButtonHelp(false), [this] {
        m_transfers.setAddLinkError(std::nullopt);
        m_transfers.setShowInlineAddBar(!m_transfers.showInlineAddBar());
    });
    // The element type is spelled out because the buttons are of different classes, and a plain
    // braced list could not deduce a common pointer type.
    for (QWidget* widget :
        std::initializer_list<QWidget*>{m_vpnPill, m_batteryPill, m_folderButton, torrentFile, m_addButton})
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    return actions;
}

// Builds the engine error card with an empty message. refreshBanner() decides whether it is
// visible and fills in the text.
QWidget* TransfersView::buildBanner()
{
    auto* card = new MetallicCard(14, true);
    card->setObjectName(QStringLiteral("engineErrorBanner"));
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(KitSpacing::regular);
    layout->addWidget(new KitSymbolView(
        QStringLiteral("exclamationmark.shield.fill"), 14, FontWeight::Regular, MetallicTheme::accentError()));
    m_bannerText = new KitText(QString(), 12.5, FontWeight::Medium, FontDesign::Default, MetallicTheme::primaryText());
    // An engine message can be long, so it wraps in the width left by the icon and the button, and
    // it can be selected with the mouse for copying.
    m_bannerText->setWordWrap(true);
    m_bannerText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_bannerText, 1);
    auto* settings = new MetallicSecondaryButton(
        QStringLiteral("Settings"), [this] { m_shell.setSelectedSection(AppSection::settings); });
    settings->setText(QStringLiteral("Settings"));
    layout->addWidget(settings);
    m_banner = card;
    return card;
}

// Builds two rows: search, speeds and menus above, filter chips and two round buttons below. Most
// of the widgets are kept in members, because refreshStrip() updates them in place rather than
// building the strip again.
QWidget* TransfersView::buildStrip()
{
    auto* strip = new QWidget;
    auto* layout = new QVBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(11);

    auto* row1 = new QHBoxLayout;
    row1->setSpacing(KitSpacing::regular);
    m_search = new MetallicSearchField(QStringLiteral("Search transfers…"),
        KitBinding<QString>(
            m_transfers.searchQuery(), [this](const QString& text) { m_transfers.setSearchQuery(text); }),
        {});
    row1->addWidget(m_search, 1);
    m_telemetry = new TelemetryReadoutCard;
    row1->addWidget(m_telemetry);
    m_sortButton = new KitCapsuleMenuButton(
        QStringLiteral("arrow.up.arrow.down"), 10.5, sortMenuLabel(m_transfers.sortOrder()), 11);
    m_sortButton->setObjectName(QStringLiteral("sortMenu"));
    // The check mark is taken from the controller when the builder runs, not from a value stored
    // with the button. Each action captures its order by value, as the loop variable is gone by
    // the time it is triggered.
    m_sortButton->setMenuBuilder([this](QMenu& menu) {
        for (TransferSortOrder order : TransferSortOrder::allCases()) {
            QAction* action = menu.addAction(widgetLabel(sortMenuItemTitle(order)));
            action->setCheckable(true);
            action->setChecked(order == m_transfers.sortOrder());
            connect(action, &QAction::triggered, this, [this, order] { m_transfers.setSortOrder(order); });
        }
    });
    row1->addWidget(m_sortButton);
    m_overflowButton = new KitCapsuleMenuButton(QStringLiteral("ellipsis.circle"), 13.5, QString(), 10);
    m_overflowButton->setObjectName(QStringLiteral("overflowMenu"));
    // The entries depend on the number of completed transfers and on the current name style, so
    // both are read inside the builder.
    m_overflowButton->setMenuBuilder([this](QMenu& menu) {
        for (const OverflowEntry& entry :
            overflowMenuEntries(m_transfers.completedCount(), m_transfers.showRawFilenames())) {
            if (entry.action == OverflowAction::divider) {
                menu.addSeparator();
                continue;
            }
            QAction* action = menu.addAction(widgetLabel(entry.title));
            // Copies the action kind into the handler; the entry itself belongs to a list that
            // does not outlive the builder.
            connect(action, &QAction::triggered, this, [this, kind = entry.action] {
                switch (kind) {
                case OverflowAction::pauseAll:
                    m_transfers.pauseAllTransfers();
                    break;
                case OverflowAction::resumeAll:
                    m_transfers.resumeAllTransfers();
                    break;
                case OverflowAction::clearCompleted:
                    m_transfers.clearCompletedTransfers();
                    break;
                case OverflowAction::toggleTitles:
                    m_transfers.toggleFilenameDisplayMode();
                    break;
                // Dividers were turned into separators above and get no handler, so this case only
                // completes the switch.
                case OverflowAction::divider:
                    break;
                }
            });
        }
    });
    row1->addWidget(m_overflowButton);
    layout->addLayout(row1);

    auto* row2 = new QHBoxLayout;
    row2->setSpacing(KitSpacing::compact);
    // The chips lie in a scroll area without visible bars, so a narrow window can cut the row off
    // without forcing the window to be wider. The resizable setting lets the content fill the area
    // when there is room.
    auto* chipsArea = new QScrollArea;
    chipsArea->setFrameShape(QFrame::NoFrame);
    chipsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsArea->setWidgetResizable(true);
    chipsArea->viewport()->setAutoFillBackground(false);
    chipsArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* chips = new QWidget;
    chips->setAutoFillBackground(false);
    auto* chipsLayout = new QHBoxLayout(chips);
    chipsLayout->setContentsMargins(0, 0, 0, 0);
    chipsLayout->setSpacing(7);
    // Chips are appended in the order of allCases(). refreshStrip() pairs them with the filters by
    // index, so nothing else may be inserted into m_chips.
    for (TransferFilter filter : TransferFilter::allCases()) {
        auto* chip = new MetallicFilterChip(filter.rawValue(), filter == m_transfers.transferFilter(),
            [this, filter] { m_transfers.setTransferFilter(filter); });
        m_chips.append(chip);
        chipsLayout->addWidget(chip);
    }
    chipsLayout->addStretch(1);
    chipsArea->setWidget(chips);
    // setWidget turns the content's background on; the chips sit on the screen's canvas.
    chips->setAutoFillBackground(false);
    // Takes the height from the finished chips, so it must come after they have been added. A
    // scroll area's own height hint is not tied to one row of chips.
    chipsArea->setFixedHeight(chips->sizeHint().height());
    // Chips that do not fit fade out before the buttons instead of being cut against them.
    class ChipsFade : public QObject {
    public:
        // The fade is a child of the area, which therefore owns it, and it watches that area
        // through an event filter.
        ChipsFade(QScrollArea* area, QWidget* content)
            : QObject(area)
            , m_area(area)
            , m_content(content)
        {
            area->installEventFilter(this);
        }
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Whether the chips fit can change with the width of the area or with its layout, so
            // both events lead to a new check.
            if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
                apply();
            // Returning false lets the area handle the event as usual; the filter only observes.
            return false;
        }

    private:
        // Compares the size the chips ask for with the area's width. The content's actual width
        // would not do, since the resizable setting stretches it to fill the area. With a hint of
        // 520 in an area of 400 the fade is on; at 600 it is removed.
        void apply()
        {
            const int width = m_area->width();
            const bool overflows = m_content->sizeHint().width() > width;
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_area->graphicsEffect());
            if (!overflows) {
                // Setting null removes the effect and deletes it, so chips that fit are painted
                // without the detour through an effect.
                if (effect)
                    m_area->setGraphicsEffect(nullptr);
                return;
            }
            if (!effect) {
                effect = new QGraphicsOpacityEffect(m_area);
                effect->setOpacity(1.0); // the mask alone; the effect's default would dim the chips
                m_area->setGraphicsEffect(effect);
            }
            // Only the alpha of the colours counts in an opacity mask. The mask stays opaque until
            // 28 before the right edge: at width 400 the stop is 1 - 28/400 = 0.93, which is x =
            // 372. Below 28 the stop would be negative and is held at 0, and the inner max avoids
            // dividing by zero.
            QLinearGradient fade(0, 0, width, 0);
            fade.setColorAt(0, Qt::black);
            fade.setColorAt(std::max(0.0, 1.0 - 28.0 / std::max(width, 1)), Qt::black);
            fade.setColorAt(1, Qt::transparent);
            effect->setOpacityMask(fade);
        }
        QScrollArea* m_area;
        QWidget* m_content;
    };
    // No pointer is kept, because the area given as parent deletes the object.
    new ChipsFade(chipsArea, chips);
    row2->addWidget(chipsArea, 1);
    // Does the same as the overflow menu's clear entry. refreshStrip() shows or hides it according
    // to the number of completed transfers.
    m_clearCompleted = new MetallicCircleIconButton(QStringLiteral("xmark.bin"),
        QStringLiteral("Clear completed (keep files)"), false, [this] { m_transfers.clearCompletedTransfers(); });
    row2->addWidget(m_clearCompleted);
    m_titleMode =
        new MetallicCircleIconButton(QStringLiteral("textformat"), titleModeHelp(m_transfers.showRawFilenames()),
            m_transfers.showRawFilenames(), [this] { m_transfers.toggleFilenameDisplayMode(); });
    row2->addWidget(m_titleMode);
    layout->addLayout(row2);
    return strip;
}

// Builds the card with the drop hint, the download folder line and the demo torrents. The folder
// and free space texts stay empty until refreshOnboarding(); the demo rows are built once from the
// directory and are not refreshed.
QWidget* TransfersView::buildOnboarding()
{
    auto* card = new MetallicCard(18, false);
    card->setObjectName(QStringLiteral("onboardingCard"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(KitSpacing::section);

    auto* intro = new QHBoxLayout;
    intro->setSpacing(14);
    intro->addWidget(new FernwakeBrandBadge(44, 13, nullptr));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(new KitText(QStringLiteral("Drop .torrent or paste magnet"), 16, FontWeight::Bold,
        FontDesign::Rounded, MetallicTheme::primaryText()));
    auto* folderLine = new QHBoxLayout;
    folderLine->setSpacing(KitSpacing::small);
    m_folderLine =
        new KitText(QString(), 12, FontWeight::Regular, FontDesign::Monospaced, MetallicTheme::secondaryText());
    m_folderLine->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_freeSpace =
        new KitText(QString(), 12, FontWeight::Regular, FontDesign::Monospaced, MetallicTheme::secondaryText());
    folderLine->addWidget(m_folderLine);
    folderLine->addWidget(m_freeSpace);
    folderLine->addStretch(1);
    texts->addLayout(folderLine);
    intro->addLayout(texts, 1);
    intro->addWidget(new MetallicCircleIconButton(QStringLiteral("doc.on.clipboard"),
        QStringLiteral("Paste magnet from clipboard"), false, [this] { m_transfers.pasteMagnetFromClipboard(); }));
    layout->addLayout(intro);
    layout->addWidget(new KitDivider);

    auto* demos = new QVBoxLayout;
    demos->setSpacing(9);
    demos->addWidget(new KitText(
        QStringLiteral("INSTANT TEST"), 10, FontWeight::Bold, FontDesign::Monospaced, MetallicTheme::mutedText()));
    for (const OpenCinemaDemoTorrent& demo : CuratedTorrentFeedDirectory::openCinemaDemoTorrents()) {
        auto* row = new KitRoundedBox(RoundedBoxLook::rimmed(KitRadius::box, MetallicTheme::recessedFill()));
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(10, 10, 10, 10);
        rowLayout->setSpacing(KitSpacing::roomy);
        auto* tile = new KitRoundedBox(RoundedBoxLook::filled(KitRadius::field, MetallicTheme::subtlePillFill()));
        tile->setFixedSize(32, 32);
        auto* tileLayout = new QHBoxLayout(tile);
        tileLayout->setContentsMargins(0, 0, 0, 0);
        tileLayout->addWidget(
            new KitSymbolView(demoRowIcon(demo.url), 14, FontWeight::Semibold, MetallicTheme::secondaryText()), 0,
            Qt::AlignCenter);
        rowLayout->addWidget(tile);
        auto* demoTexts = new QVBoxLayout;
        demoTexts->setSpacing(KitSpacing::hairline);
        demoTexts->addWidget(
            new KitText(demo.title, 13, FontWeight::Semibold, FontDesign::Rounded, MetallicTheme::primaryText()));
        demoTexts->addWidget(
            new KitText(demo.subtitle, 11.5, FontWeight::Regular, FontDesign::Default, MetallicTheme::secondaryText()));
        rowLayout->addLayout(demoTexts, 1);
        // The handler keeps its own copy of the address, so it does not depend on the loop's
        // entry. It passes the address straight to the controller instead of typing it into the
        // add bar.
        auto* download = new MetallicCircleIconButton(QStringLiteral("arrow.down"), demoRowHelp(demo.title), false,
            [this, url = demo.url] { m_transfers.submitInlineMagnetOrURL(url, std::nullopt); });
        // Kept in the order of the demo list, so an index in m_demoButtons matches the same index
        // there.
        m_demoButtons.append(download);
        rowLayout->addWidget(download);
        demos->addWidget(row);
    }
    layout->addLayout(demos);
    m_onboarding = card;
    return card;
}

// Builds the card for the case where transfers exist but none is shown. It has no changing
// content, so refreshList() only switches its visibility.
QWidget* TransfersView::buildNoMatch()
{
    auto* card = new MetallicCard(16, false);
    card->setObjectName(QStringLiteral("noMatchCard"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 36, 0, 36);
    layout->setSpacing(KitSpacing::regular);
    layout->addWidget(new KitSymbolView(QStringLiteral("line.3.horizontal.decrease.circle"), 24, FontWeight::Regular,
                          MetallicTheme::mutedText()),
        0, Qt::AlignHCenter);
    layout->addWidget(new KitText(QStringLiteral("No matching transfers"), 14, FontWeight::Semibold,
                          FontDesign::Rounded, MetallicTheme::primaryText()),
        0, Qt::AlignHCenter);
    auto* showAll = new MetallicSecondaryButton(QStringLiteral("Show All"), [this] {
        // Either the filter or the search text can be what hides the rows, so both are reset. Each
        // setter can trigger its own refresh, and the list may pass through a state where only the
        // filter has been lifted.
        m_transfers.setTransferFilter(TransferFilter::all);
        m_transfers.setSearchQuery(QString());
    });
    showAll->setText(QStringLiteral("Show All"));
    showAll->setObjectName(QStringLiteral("showAllButton"));
    layout->addWidget(showAll, 0, Qt::AlignHCenter);
    m_noMatch = card;
    return card;
}

// Opens or closes the VPN pop-over; a request for the state already reached does nothing. Closing
// here only calls close(). The cleanup is left to the closed() handler, so it is the same whether
// the pill, Escape or a click outside ended it.
void TransfersView::setShowVPNPopover(bool show)
{
    if (show == showVPNPopover())
        return;
    if (!show) {
        m_vpnPopover->close();
        return;
    }
    // Each opening gets a new pop-over, whose constructor reads the engine's state at that moment.
    m_vpnPopover = new VPNLockQuickPopoverView(m_engineLoop, this);
    // closed() is emitted from inside the pop-over's hide event, so the object may only be
    // scheduled for deletion here. Clearing the pointer marks it as closed and makes a repeated
    // signal harmless, and the timer starts the 250 ms in which the pill ignores clicks.
    connect(m_vpnPopover, &QuickPopover::closed, this, [this] {
        if (!m_vpnPopover)
            return;
        m_vpnPopover->deleteLater();
        m_vpnPopover = nullptr;
        m_vpnPill->closedAt.start();
    });
    // Shown last, after the handler is connected, so that no closing can go unnoticed.
    m_vpnPopover->showBelow(m_vpnPill);
}

// The battery counterpart of setShowVPNPopover(), with its own pointer and its own timer on the
// battery pill. The two are handled independently, so a change to the life cycle of one has to be
// repeated in the other.
void TransfersView::setShowBatteryPopover(bool show)
{
    if (show == showBatteryPopover())
        return;
    if (!show) {
        m_batteryPopover->close();
        return;
    }
    m_batteryPopover = new BatteryQuickPopoverView(m_engineLoop, this);
    // As for the VPN pop-over: schedule the deletion, clear the pointer, then start the pill's
    // timer.
    connect(m_batteryPopover, &QuickPopover::closed, this, [this] {
        if (!m_batteryPopover)
            return;
        m_batteryPopover->deleteLater();
        m_batteryPopover = nullptr;
        m_batteryPill->closedAt.start();
    });
    m_batteryPopover->showBelow(m_batteryPill);
}

// Hands the current rows to the model and then chooses between the list and the two cards. The
// filtered list is fetched once, so the rows and the choice are based on the same snapshot.
void TransfersView::refreshList()
{
    const QList<TransferItem> filtered = m_transfers.filteredTransfers();
    m_model->setRows(m_transfers.pendingMagnets(), filtered);
    // Passes three facts: whether there are no transfers at all, no pending magnets, and no
    // transfers left after filtering. The first and third differ when a filter or a search hides
    // everything.
    const ListArea area =
        listArea(m_transfers.transfers().isEmpty(), m_transfers.pendingMagnets().isEmpty(), filtered.isEmpty());
    m_list->setVisible(area == ListArea::rows);
    // The cards area is the exact opposite of the list, so the two never share the height. Inside
    // it the onboarding and no-match cards exclude each other, because area has a single value.
    m_cardsArea->setVisible(area != ListArea::rows);
    m_onboarding->setVisible(area == ListArea::onboarding);
    m_noMatch->setVisible(area == ListArea::noMatch);
}

// Updates the whole header on any of its signals. The sleeping flag is read once and used for both
// the status text and the battery pill, so the two agree.
void TransfersView::refreshHeader()
{
    const VPNTunnelLockStatus& vpn = m_engineLoop.vpnLockStatus();
    const GlobalSessionStats& stats = m_engineLoop.globalStats();
    const bool sleeping = m_engineLoop.isEngineSleeping();
    m_header->setStatus(headerRatioText(vpn, stats, sleeping), headerIsLive(vpn, stats, sleeping));
    m_vpnPill->setLook(vpnPillLabel(vpn), vpnPillIcon(vpn), vpnPillIsGreen(vpn), vpnPillIsWarning(vpn));
    const RuntimeMemoryTelemetry& telemetry = m_engineLoop.memoryTelemetry();
    // The final false is the place where the VPN pill passes its warning state; the battery pill
    // has no such state.
    m_batteryPill->setLook(batteryPillLabel(sleeping, telemetry), batteryPillIcon(sleeping),
        batteryPillIsGreen(sleeping, telemetry), false);
    m_folderButton->setHelpText(folderButtonHelp(m_engineLoop.config().defaultDownloadFolder));
    // The symbol and the help text are taken from the same flag, so they cannot describe different
    // states of the bar.
    const bool barOpen = m_transfers.showInlineAddBar();
    m_addButton->setSystemName(addButtonSymbol(barOpen));
    m_addButton->setHelpText(addButtonHelp(barOpen));
}

void TransfersView::refreshStrip()
{
    // Typing in the field comes back here through searchQueryChanged. Skipping equal text leaves
    // the field alone while the user types; only a change from elsewhere, such as Show All, is
    // written into it.
    if (m_search->text() != m_transfers.searchQuery())
        m_search->setText(m_transfers.searchQuery());
    // Cheap to call often: the card returns early when the formatted speeds and the samples are
    // unchanged.
    m_telemetry->setStats(m_engineLoop.globalStats());
    m_sortButton->setLabelText(sortMenuLabel(m_transfers.sortOrder()));
    m_overflowButton->setVisible(showsOverflowMenu(m_transfers.transfers().isEmpty()));
    // Relies on m_chips having one chip per filter in the order of allCases(), as buildStrip()
    // creates them.
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(TransferFilter::allCases()[i] == m_transfers.transferFilter());
    m_clearCompleted->setVisible(showsClearCompleted(m_transfers.completedCount()));
    const bool raw = m_transfers.showRawFilenames();
    m_titleMode->setHighlighted(raw);
    m_titleMode->setHelpText(titleModeHelp(raw));
}

// Opens or closes the bar by animating its maximum height over 160 ms, which makes the layout
// below follow. The animation object is created on first use and then reused, so the finished
// handler is connected once.
void TransfersView::animateAddBar(bool show)
{
    if (!m_addBarAnimation) {
        m_addBarAnimation = new QPropertyAnimation(m_addBar, "maximumHeight", this);
        m_addBarAnimation->setDuration(160);
        m_addBarAnimation->setEasingCurve(QEasingCurve::InOutQuad);
        // Reads the controller's flag at the end of the run rather than the argument of the call
        // that created the handler. After opening, the height limit is lifted so the bar can grow,
        // for example for an error text; after closing, the bar is hidden so it takes no place in
        // the layout.
        connect(m_addBarAnimation, &QPropertyAnimation::finished, this, [this] {
            if (m_transfers.showInlineAddBar())
                m_addBar->setMaximumHeight(QWIDGETSIZE_MAX);
            else
                m_addBar->hide();
        });
    }
    // Stopping early does not emit finished(), so the handler above does not run for a movement
    // that is being replaced.
    m_addBarAnimation->stop();
    // With animations off, or while the screen is not visible, as during construction, the bar
    // jumps to its final state. The limit is reset in both directions, so a height left over from
    // an interrupted run cannot keep the bar squeezed.
    if (!KitAnimations::enabled() || !isVisible()) {
        m_addBar->setMaximumHeight(QWIDGETSIZE_MAX);
        m_addBar->setVisible(show);
        return;
    }
    const int full = m_addBar->sizeHint().height();
    if (show) {
        // The limit must be 0 before show(), or the bar could appear at full height for a moment
        // before it starts to grow.
        m_addBar->setMaximumHeight(0);
        m_addBar->show();
        m_addBarAnimation->setStartValue(0);
        m_addBarAnimation->setEndValue(full);
    } else {
        // Closing starts from the height on screen, so an opening interrupted at 40 of 96 shrinks
        // from 40 without a jump. The upper bound keeps a bar that the layout made taller from
        // starting above its natural height.
        m_addBarAnimation->setStartValue(std::min(m_addBar->height(), full));
        m_addBarAnimation->setEndValue(0);
    }
    m_addBarAnimation->start();
}

// Brings the add bar in line with the controller: first whether it is open, then its text, folder
// and error.
void TransfersView::refreshAddBar()
{
    // isHidden() tells whether the bar itself is hidden, even while the whole screen is off
    // display, where isVisible() would always be false. A bar fresh from construction is not
    // hidden, so the first refresh closes it if the controller says so. A limit of 0 counts as
    // closed.
    const bool shown = !m_addBar->isHidden() && m_addBar->maximumHeight() != 0;
    // During a run the bar's height does not tell where it is heading, so a running animation is
    // always aimed again at the controller's flag. If the bar is reopened halfway through closing,
    // it still counts as shown, and the first test alone would let it go on closing.
    if (m_transfers.showInlineAddBar() != shown
        || (m_addBarAnimation && m_addBarAnimation->state() == QAbstractAnimation::Running))
        animateAddBar(m_transfers.showInlineAddBar());
    // The same rule as for the search field: text that the user has just typed is not written back
    // into the field.
    if (m_addBar->urlText() != m_transfers.addLinkInput())
        m_addBar->setUrlText(m_transfers.addLinkInput());
    m_addBar->setDestinationFolder(m_transfers.addCustomDestinationFolder());
    m_addBar->setErrorMessage(m_transfers.addLinkError());
}

// The banner is visible exactly while the engine has an error message. When the message goes away
// the old text stays in the hidden label until the next one replaces it.
void TransfersView::refreshBanner()
{
    const std::optional<QString>& message = m_engineLoop.daemonErrorMessage();
    m_banner->setVisible(message.has_value());
    if (message)
        m_bannerText->setText(*message);
}

void TransfersView::refreshOnboarding()
{
    m_folderLine->setText(abbreviatingHome(m_engineLoop.config().defaultDownloadFolder, QDir::homePath()));
    const QString suffix = freeSpaceSuffix(m_engineLoop.freeDiskSpaceLabel());
    // An empty suffix hides the label altogether, so it leaves no gap in the folder line.
    m_freeSpace->setText(suffix);
    m_freeSpace->setVisible(!suffix.isEmpty());
}

// The pointer leads into the model's rows and is good only until they are replaced, which
// refreshList() does. Callers check it for null and copy the item before they call a controller.
const TransferItem* TransfersView::transferOfKey(const QString& rowKey) const
{
    return m_model->transferAt(m_model->rowOfKey(rowKey));
}

// Carries out a click on a row's button. The key is looked up now, so a click on a row that has
// gone in the meantime does nothing.
void TransfersView::onRowButton(const QString& rowKey, RowButton button)
{
    // Cancel belongs to pending magnets, which are a different type from transfers. It is handled
    // before the transfer lookup, which would end the function for such a row.
    if (button == RowButton::cancel) {
        const int row = m_model->rowOfKey(rowKey);
        if (const PendingMagnetItem* pending = m_model->pendingAt(row))
            m_transfers.cancelPendingMagnet(pending->id);
        return;
    }
    const TransferItem* found = transferOfKey(rowKey);
    if (!found)
        return;
    // A copy: the call may replace the list the pointer points into.
    const TransferItem item = *found;
    switch (button) {
    case RowButton::watch:
        m_transfers.watchInGlowreel(item);
        break;
    case RowButton::pauseResume:
        m_transfers.togglePauseResume(item);
        break;
    case RowButton::reveal:
        m_transfers.revealInFinder(item);
        break;
    case RowButton::inspect:
        m_transfers.setInspectedTransferID(item.id());
        break;
    default:
        break;
    }
}

// Fills a menu supplied by the caller and does not show it. An unknown key leaves the menu empty,
// which onContextMenu() takes as the sign not to open it.
void TransfersView::fillContextMenu(QMenu& menu, const QString& rowKey)
{
    const TransferItem* found = transferOfKey(rowKey);
    if (!found)
        return;
    const TransferItem item = *found;
    for (const TransferRowText::MenuEntry& entry : TransferRowText::contextMenuEntries(item)) {
        if (entry.action == TransferRowText::MenuAction::divider) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(widgetLabel(entry.title));
        // The item and the action kind are captured by value, because both the pointer into the
        // model and the entry of the loop may be gone when the action is triggered.
        connect(action, &QAction::triggered, this, [this, item, kind = entry.action] {
            // The row may have changed since the menu opened: act on its latest snapshot when it is still
            // listed.
            const TransferItem* latest = transferOfKey(item.id());
            // If the transfer has left the list, the copy from the time the menu was filled is
            // used, so the handler always has an item to pass on.
            const TransferItem target = latest ? *latest : item;
            switch (kind) {
            case TransferRowText::MenuAction::watch:
                m_transfers.watchInGlowreel(target);
                break;
            case TransferRowText::MenuAction::pauseResume:
                m_transfers.togglePauseResume(target);
                break;
            case TransferRowText::MenuAction::inspect:
                m_transfers.setInspectedTransferID(target.id());
                break;
            case TransferRowText::MenuAction::reveal:
                m_transfers.revealInFinder(target);
                break;
            case TransferRowText::MenuAction::copyMagnet:
                QGuiApplication::clipboard()->clear();
                QGuiApplication::clipboard()->setText(target.magnetURI());
                m_shell.showToast(TransferRowText::kCopiedMagnetToast, false);
                break;
            case TransferRowText::MenuAction::removeKeepFiles:
                m_transfers.removeTransfer(target, false);
                break;
            case TransferRowText::MenuAction::deleteWithFiles:
                // Nothing is deleted at this point: the transfer is only recorded as pending
                // deletion in the controller, whereas the entry that keeps the files calls
                // removeTransfer() directly.
                m_transfers.setPendingDeleteTransfer(target);
                break;
            case TransferRowText::MenuAction::divider:
                break;
            }
        });
    }
}

// The menu lives on the stack, and exec() blocks until it closes, so the chosen action runs before
// the menu is destroyed. Events are still processed meanwhile, and the list can change behind the
// open menu.
void TransfersView::onContextMenu(const QString& rowKey, const QPoint& globalPosition)
{
    QMenu menu(this);
    fillContextMenu(menu, rowKey);
    if (!menu.isEmpty())
        menu.exec(globalPosition);
}

} // namespace fernwake
