/*
 * Builds the companion player page and keeps it in step with the transfers controller. The layout
 * is made once in the constructor; after that installedGlowreelURLChanged drives refreshHeader()
 * and transfersChanged drives refreshTransfers(). refreshHeader() stores the derived action in
 * m_action, which headerAction() reads on a click. refreshTransfers() matches playable transfers
 * to existing rows by id, so a row widget is reused while its transfer stays playable, and each
 * row's button hands the row's stored transfer to the controller.
 */
#include "screens/companion/GlowreelCompanionView.h"

#include "kit/KitLayout.h"
#include "kit/KitMetrics.h"
#include "kit/KitScrollArea.h"
#include "kit/MetallicTextButton.h"

#include "engine/GlowreelBridge.h"
#include "kit/KitFonts.h"
#include "kit/KitLabel.h"
#include "kit/KitSymbolButton.h"
#include "kit/MetallicCard.h"
#include "kit/MetallicPageHeader.h"
#include "kit/MetallicTextButton.h"
#include "kit/MetallicTheme.h"
#include "platform/ApplicationLookup.h"
#include "state/AppState.h"
#include "state/PlatformCalls.h"
#include "state/ShellState.h"
#include "state/TransfersController.h"

#include <QHBoxLayout>
#include <QMultiHash>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace fernwake {

namespace {

// The row's 7 by 7 mint dot.
class MintDot : public QWidget {
public:
    explicit MintDot(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(7, 7);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // An outline would straddle the edge of the ellipse and be clipped by the widget, as the
        // ellipse already fills the whole 7 by 7 area.
        painter.setPen(Qt::NoPen);
        painter.setBrush(MetallicTheme::accentMint());
        painter.drawEllipse(QRectF(rect()));
    }
};

// The card is returned without a parent; it gets one when the caller's layout becomes part of a
// widget's layout.
MetallicCard* companionFeatureCard(const QString& icon, const QString& title, const QString& detail)
{
    auto* card = new MetallicCard(15, false);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(KitSpacing::small);
    layout->addWidget(
        new KitSymbolView(icon, 14, FontWeight::Semibold, MetallicTheme::secondaryText(), card), 0, Qt::AlignLeft);
    layout->addWidget(new KitLabel(
        title, kitFont(13, FontWeight::Semibold, FontDesign::Rounded), MetallicTheme::primaryText(), card));
    auto* detailLabel = new KitLabel(
        detail, kitFont(12, FontWeight::Regular, FontDesign::Default), MetallicTheme::secondaryText(), card);
    detailLabel->setWordWrap(true);
    keepWrappedHeight(detailLabel);
    layout->addWidget(detailLabel);
    // Cards of a row share the tallest one's height; their text stays at the top.
    layout->addStretch(1);
    // Ignored keeps the text's width out of the layout's sums, so the equal stretch factors alone
    // decide and the cards of a row come out equally wide.
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return card;
}

} // namespace

// ---- CompanionTransferRow -------------------------------------------------------------------------------

CompanionTransferRow::CompanionTransferRow(
    TransfersController& transfers, const TransferItem& transfer, QWidget* parent)
    : QWidget(parent)
    , m_transfers(transfers)
    , m_title(new KitLabel(
          QString(), kitFont(14, FontWeight::Semibold, FontDesign::Rounded), MetallicTheme::primaryText(), nullptr))
    , m_detail(new KitLabel(
          QString(), kitFont(11, FontWeight::Regular, FontDesign::Monospaced), MetallicTheme::secondaryText(), nullptr))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new MetallicCard(14, false, this);
    outer->addWidget(card);

    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(KitSpacing::roomy);
    layout->addWidget(new MintDot(card), 0, Qt::AlignVCenter);
    auto* texts = transparentContainer(card);
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(KitSpacing::hairline);
    // A long title stays on one line, cut at the end.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Both labels were created without a parent. Adding them to this layout makes them children of
    // `texts`, so they are deleted together with the row.
    textColumn->addWidget(m_title);
    textColumn->addWidget(m_detail);
    layout->addWidget(texts, 1, Qt::AlignVCenter);
    // If the controller is destroyed before the row, this pointer turns null and a click on Watch
    // does nothing.
    QPointer<TransfersController> controller(&m_transfers);
    // The handler reads m_transfer when clicked, not when created, so after setTransfer() it sends
    // the newer state. Capturing `this` relies on the button being a descendant of the row and
    // going away with it.
    m_watch = new MetallicSymbolTextButton(
        MetallicButtonStyle::Primary, QStringLiteral("play.fill"), QStringLiteral("Watch"),
        [this, controller] {
            if (controller)
                controller->watchInGlowreel(m_transfer, std::nullopt);
        },
        card);
    layout->addWidget(m_watch, 0, Qt::AlignVCenter);
    setTransfer(transfer);
}

void CompanionTransferRow::setTransfer(const TransferItem& transfer)
{
    // The stored copy has to change together with the texts: the Watch handler sends it, and
    // refreshTransfers() compares against it to decide whether the row is out of date.
    m_transfer = transfer;
    m_title->setText(transfer.parsedRelease.displayTitle);
    // The label may cut a long title, so the tooltip carries it in full.
    m_title->setToolTip(transfer.parsedRelease.displayTitle);
    m_detail->setText(companionRowDetail(transfer));
}

QString CompanionTransferRow::titleText() const
{
    return m_title->text();
}

QString CompanionTransferRow::detailText() const
{
    return m_detail->text();
}

MetallicTextButton* CompanionTransferRow::watchButton() const
{
    return m_watch;
}

// ---- GlowreelCompanionView ------------------------------------------------------------------------------

GlowreelCompanionView::GlowreelCompanionView(AppState& state, QWidget* parent)
    : QWidget(parent)
    , m_transfers(state.transfersController())
    , m_shell(state.shellState())
    , m_platform(state.platform())
{
    setAttribute(Qt::WA_TranslucentBackground);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new KitScrollArea(this);
    outer->addWidget(scroll);
    auto* content = transparentContainer(nullptr);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(KitSpacing::pageMargins());
    stack->setSpacing(20);

    // Starts without label and symbol, since both depend on whether the player is installed. The
    // refreshHeader() call at the end of the constructor fills them in.
    m_headerButton =
        new MetallicSymbolTextButton(MetallicButtonStyle::Primary, QString(), QString(), [this] { headerAction(); });
    m_header = new MetallicPageHeader(QStringLiteral("Glowreel"), std::nullopt, false,
        QStringLiteral("Watch at 3%. Zero waiting."), m_headerButton, content);
    stack->addWidget(m_header);

    auto* features = new QHBoxLayout;
    features->setContentsMargins(0, 0, 0, 0);
    features->setSpacing(KitSpacing::roomy);
    for (const CompanionFeature& feature : companionFeatures()) {
        MetallicCard* card = companionFeatureCard(feature.icon, feature.title, feature.detail);
        m_featureCards.append(card);
        features->addWidget(card, 1);
    }
    // The feature cards have no parent up to this point; adding their layout to the page's stack
    // makes them children of `content`.
    stack->addLayout(features);

    auto* playable = new QVBoxLayout;
    playable->setContentsMargins(0, 0, 0, 0);
    playable->setSpacing(KitSpacing::regular);
    m_heading = new KitLabel(
        QString(), kitFont(10.5, FontWeight::Bold, FontDesign::Monospaced), MetallicTheme::mutedText(), content);
    playable->addWidget(m_heading);

    auto* empty = new MetallicCard(15, false, content);
    auto* emptyRow = new QHBoxLayout(empty);
    emptyRow->setContentsMargins(18, 18, 18, 18);
    emptyRow->setSpacing(KitSpacing::roomy);
    emptyRow->addWidget(
        new KitSymbolView(QStringLiteral("play.tv"), 20, FontWeight::Regular, MetallicTheme::mutedText(), empty), 0,
        Qt::AlignVCenter);
    auto* emptyText = new KitLabel(QStringLiteral("Video transfers appear here automatically for one-click playback."),
        kitFont(12.5, FontWeight::Regular, FontDesign::Default), MetallicTheme::secondaryText(), empty);
    emptyText->setWordWrap(true);
    keepWrappedHeight(emptyText);
    emptyRow->addWidget(emptyText, 1, Qt::AlignVCenter);
    // Guarded like the controller in the rows: once the shell state is gone, the click does
    // nothing.
    QPointer<ShellState> controller(&m_shell);
    m_transfersButton = new MetallicSecondaryButton(
        QStringLiteral("Transfers"),
        [controller] {
            if (controller)
                controller->setSelectedSection(AppSection::transfers);
        },
        empty);
    emptyRow->addWidget(m_transfersButton, 0, Qt::AlignVCenter);
    // Kept so that refreshTransfers() can show this card only while there are no rows.
    m_emptyCard = empty;
    playable->addWidget(empty);

    // Holds nothing but transfer rows, so a position in this layout is also a position in m_rows.
    // refreshTransfers() depends on that when it puts rows in order; a heading or spacer added
    // here would shift the positions.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(KitSpacing::regular);
    playable->addLayout(m_rowsLayout);
    stack->addLayout(playable);
    stack->addStretch(1);
    scroll->setContent(content);

    connect(
        &m_transfers, &TransfersController::installedGlowreelURLChanged, this, &GlowreelCompanionView::refreshHeader);
    connect(&m_transfers, &TransfersController::transfersChanged, this, &GlowreelCompanionView::refreshTransfers);
    // The signals report later changes only, so the first state is filled in by hand. Both calls
    // must stay below the construction of the widgets, because they write through m_header,
    // m_heading, m_emptyCard and m_rowsLayout.
    refreshHeader();
    refreshTransfers();
}

GlowreelCompanionView::~GlowreelCompanionView() = default;

QString GlowreelCompanionView::headingText() const
{
    return m_heading->text();
}

// The list is a copy but the pointers are the live rows. A later refresh deletes rows whose
// transfer is no longer playable, so don't keep these pointers across one.
QList<CompanionTransferRow*> GlowreelCompanionView::rows() const
{
    return m_rows;
}

void GlowreelCompanionView::refreshHeader()
{
    const std::optional<QUrl>& installed = m_transfers.installedGlowreelURL();
    m_header->setStatus(companionHeaderStatus(installed), companionHeaderStatusIsLive(installed));
    // Stored, not just displayed, so that a click carries out the action the button is showing.
    m_action = companionHeaderAction(installed, GlowreelBridge::glowreelDownloadURL());
    m_headerButton->setText(m_action.label);
    m_headerButton->setAccessibleName(m_action.label);
    m_headerButton->setSymbol(m_action.symbol);
    m_headerButton->setToolTip(m_action.helpText);
    // "Get Free" needs more width than "Open", so the layout is told to ask for the button's size
    // hint again.
    m_headerButton->updateGeometry();
}

void GlowreelCompanionView::headerAction()
{
    if (m_action.kind == CompanionHeaderAction::Kind::openPlayer) {
        // m_action holds the kind but not the URL, so the URL is read again at the click. If it
        // has gone since the last refresh, the click does nothing; it does not go on to the
        // download page.
        if (const std::optional<QUrl>& installed = m_transfers.installedGlowreelURL())
            m_platform.openWithApplicationDetached({}, *installed);
        return;
    }
    m_platform.openURL(GlowreelBridge::glowreelDownloadURL());
}

void GlowreelCompanionView::refreshTransfers()
{
    const QList<TransferItem> playable = streamableTransfers(m_transfers.transfers());
    m_heading->setText(playableTransfersHeading(playable.size()));
    m_emptyCard->setVisible(playable.isEmpty());

    // Rows are claimed from this map by transfer id, and whatever is left after the loop has lost
    // its transfer. A plain hash would keep only one of two rows with the same id, and the other
    // would stay on screen without being tracked.
    QMultiHash<QString, CompanionTransferRow*> existing;
    for (CompanionTransferRow* row : m_rows)
        existing.insert(row->transfer().id(), row);
    QList<CompanionTransferRow*> next;
    for (const TransferItem& transfer : playable) {
        // Two transfers never share an id within one snapshot; should they, each still gets a row.
        CompanionTransferRow* row = nullptr;
        if (const auto found = existing.find(transfer.id()); found != existing.end()) {
            row = *found;
            // Taking the row out of the map stops a second transfer from claiming it and keeps it
            // out of the removal loop below.
            existing.erase(found);
        }
        if (row) {
            // An unchanged transfer leaves its row's labels untouched.
            if (!(row->transfer() == transfer))
                row->setTransfer(transfer);
        } else {
            row = new CompanionTransferRow(m_transfers, transfer);
        }
        next.append(row);
    }
    // A row may go while its own Watch click is being handled: it is removed now and deleted after.
    for (CompanionTransferRow* gone : std::as_const(existing)) {
        // Has to happen before the ordering loop, where a leftover row would shift the positions
        // being compared.
        m_rowsLayout->removeWidget(gone);
        // Until its deferred deletion the row is still a child of the page, and without this it
        // would stay painted at its old place.
        gone->hide();
        gone->deleteLater();
    }
    for (qsizetype i = 0; i < next.size(); ++i) {
        // After step i, positions 0 to i are final. With B, C in the layout and C, B wanted, C is
        // found at 1 instead of 0 and moves to the front; B is then already at 1 and stays. A new
        // row gives -1, so it is always inserted, which also gives it a parent.
        if (m_rowsLayout->indexOf(next[i]) != i) {
            m_rowsLayout->removeWidget(next[i]);
            m_rowsLayout->insertWidget(static_cast<int>(i), next[i]);
        }
        // Needed for new rows and without effect on visible ones. It must follow the insertion,
        // since show() on a row without a parent would open it as a window of its own.
        next[i]->show();
    }
    m_rows = next;
}

} // namespace fernwake
