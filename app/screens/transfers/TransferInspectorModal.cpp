/*
 * Builds the inspector card for one transfer and keeps it current while it is open. The card holds
 * its own copy of the transfer; each change signal from the controller looks up the matching item,
 * and setTransfer replaces the copy and refreshes the widgets if anything differs. Buttons hand
 * that copy to the controller and do not edit it, so a changed file selection shows up only with a
 * later snapshot. Closing is left to the callback passed in.
 */
#include "screens/transfers/TransferInspectorModal.h"

#include "screens/transfers/TransferRowText.h"

#include "state/AppState.h"
#include "state/ShellState.h"
#include "state/TransfersController.h"

#include "kit/KitFigureTile.h"
#include "kit/KitIcons.h"
#include "kit/KitMetrics.h"
#include "kit/KitPainting.h"
#include "kit/KitPlainTextButton.h"
#include "kit/KitRoundedBox.h"
#include "kit/KitScrollArea.h"
#include "kit/KitSymbolButton.h"
#include "kit/KitText.h"
#include "kit/MetallicTagPill.h"
#include "kit/MetallicTextButton.h"
#include "kit/MetallicTheme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace fernwake {

namespace {

// Returns the same pointer, so a label can be made selectable in the expression that creates it.
KitText* selectable(KitText* text)
{
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setCursor(Qt::IBeamCursor);
    return text;
}

} // namespace

// One row of the file list, tied for its lifetime to one file index. It keeps no copy of the file:
// the texts come in through setFile, and clicks work on the owner's current transfer.
class TransferInspectorModal::FileRow : public QWidget {
public:
    FileRow(TransferInspectorModal& owner, const TransferFileItem& file)
        : QWidget(&owner)
        , m_index(file.index)
    {
        setObjectName(QStringLiteral("fileRow"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 7, 10, 7);
        layout->setSpacing(KitSpacing::regular);
        m_box = new KitSymbolButton(QString(), 14, FontWeight::Regular, MetallicTheme::mutedText(), 0, QString(), {});
        m_box->setPressedOpacity(0.6);
        layout->addWidget(m_box);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(KitSpacing::hairline);
        m_name = new KitText(QString(), 12, FontWeight::Medium, FontDesign::Default, MetallicTheme::primaryText());
        // Ignored lets the layout shrink the name below its text width, so a long file name cannot
        // widen the row or the card.
        m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_detail = new KitText(QString(), 10, FontWeight::Regular, FontDesign::Monospaced, MetallicTheme::mutedText());
        texts->addWidget(m_name);
        texts->addWidget(m_detail);
        layout->addLayout(texts, 1);
        // Decided once, when the row is built; m_watch stays null for files that are not playable,
        // and watchButton() then returns null.
        if (file.isPlayableVideoOrAudio()) {
            m_watch = new MetallicTagPillButton(QStringLiteral("▶ Watch"), true);
            layout->addWidget(m_watch);
            QObject::connect(m_watch, &QAbstractButton::clicked, this, [this, &owner] {
                // The file is looked up by index at click time because the one given to the
                // constructor may be out of date by then. If the index is no longer listed, the
                // click does nothing.
                for (const TransferFileItem& f : owner.m_transfer.files) {
                    if (f.index == m_index) {
                        owner.m_transfers.watchInGlowreel(owner.m_transfer, f);
                        return;
                    }
                }
            });
        }
        // Only asks the controller for the change. The box keeps its old symbol until setFile runs
        // with a new snapshot.
        QObject::connect(m_box, &QAbstractButton::clicked, this,
            [this, &owner] { owner.m_transfers.toggleFileInclusion(owner.m_transfer, m_index); });
        setFile(file);
    }

    // Does not touch m_index, so the file passed must have the index the row was built with;
    // rebuildFiles checks this before it reuses rows.
    void setFile(const TransferFileItem& file)
    {
        m_box->setSymbol(file.isIncluded ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"),
            file.isIncluded ? MetallicTheme::accentMint() : MetallicTheme::mutedText());
        // Read back from the box, so this has to follow setSymbol or the name would describe the
        // previous state.
        m_box->setAccessibleName(m_box->systemName());
        m_name->setText(file.fileName());
        m_name->setColor(file.isIncluded ? MetallicTheme::primaryText() : MetallicTheme::mutedText());
        m_detail->setText(TransferRowText::fileDetailText(file));
    }

    QAbstractButton* includeBox() const { return m_box; }
    QAbstractButton* watchButton() const { return m_watch; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        fillContinuousRect(painter, QRectF(rect()), 9, withOpacity(QColor(Qt::white), 0.045));
    }

private:
    qint64 m_index;
    KitSymbolButton* m_box;
    KitText* m_name;
    KitText* m_detail;
    MetallicTagPillButton* m_watch = nullptr;
};

// Creates the widgets with empty texts and fills them through refresh() at the very end, since
// refresh touches the labels, tiles and file list and needs them all to exist. The controller and
// shell state are held by reference and must outlive the card; the transfer is copied.
TransferInspectorModal::TransferInspectorModal(
    AppState& appState, const TransferItem& transfer, std::function<void()> onClose, QWidget* parent)
    : MetallicCard(20, true, parent)
    , m_transfers(appState.transfersController())
    , m_shell(appState.shellState())
    , m_transfer(transfer)
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("transferInspector"));
    // kMaxWidth is the width inside the card's own margins, so they are added on top: margins of
    // 10 on each side give kMaxWidth + 20. sizeHint() returns this same maximum.
    setMaximumWidth(kMaxWidth + contentsMargins().left() + contentsMargins().right());
    // Lets the card itself take the keyboard focus, by Tab or by click, so that Escape can reach
    // keyPressEvent when the card is shown alone.
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(KitSpacing::section);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(KitSpacing::compact);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(KitSpacing::tight);
    m_title = new KitText(QString(), 17.5, FontWeight::Bold, FontDesign::Rounded, MetallicTheme::primaryText());
    m_title->setWordWrap(true);
    m_rawName =
        selectable(new KitText(QString(), 11, FontWeight::Regular, FontDesign::Monospaced, MetallicTheme::mutedText()));
    m_rawName->setWordWrap(true);
    // Room for two wrapped lines, rounded up, plus 2 pixels: a line height of 14.2 gives 29 + 2 =
    // 31. Longer raw names are cut off there.
    m_rawName->setMaximumHeight(qCeil(2 * lineHeight(m_rawName->font())) + 2);
    titles->addWidget(m_title);
    titles->addWidget(m_rawName);
    header->addLayout(titles, 1);
    auto* close = new KitSymbolButton(
        QStringLiteral("xmark"), 12, FontWeight::Bold, MetallicTheme::mutedText(), 7, QStringLiteral("xmark"), {});
    close->setPressedOpacity(0.6);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setToolTip(QStringLiteral("Close"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        // The callback may be empty, in which case the button does nothing. The card does not hide
        // or delete itself here.
        if (m_onClose)
            m_onClose();
    });
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);

    // Figures.
    auto* figures = new QHBoxLayout;
    figures->setSpacing(KitSpacing::regular);
    // The tiles start empty; refresh() pairs them by position with the metrics from
    // TransferRowText.
    for (int i = 0; i < 4; ++i) {
        auto* tile = new KitFigureTile(11, 0.045, false);
        m_metrics.append(tile);
        figures->addWidget(tile, 1);
    }
    layout->addLayout(figures);

    // Identity box.
    auto* identity = new KitRoundedBox(RoundedBoxLook::filled(KitRadius::panel, MetallicTheme::recessedFill()));
    identity->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    identity->setObjectName(QStringLiteral("identityBox"));
    auto* identityLayout = new QVBoxLayout(identity);
    identityLayout->setContentsMargins(12, 12, 12, 12);
    identityLayout->setSpacing(KitSpacing::small);
    auto* hashLine = new QHBoxLayout;
    m_hash = selectable(
        new KitText(QString(), 11, FontWeight::Regular, FontDesign::Monospaced, MetallicTheme::secondaryText()));
    // As with the file names, the long hash line gives way to the button beside it instead of
    // widening the card. The folder line below does the same.
    m_hash->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_copyMagnet =
        new KitPlainTextButton(QStringLiteral("Copy Magnet"), 11, FontWeight::Semibold, MetallicTheme::primaryText());
    connect(m_copyMagnet, &QAbstractButton::clicked, this, &TransferInspectorModal::copyMagnet);
    hashLine->addWidget(m_hash, 1);
    hashLine->addWidget(m_copyMagnet);
    identityLayout->addLayout(hashLine);
    auto* folderLine = new QHBoxLayout;
    m_folder = new KitText(QString(), 11, FontWeight::Regular, FontDesign::Monospaced, MetallicTheme::secondaryText());
    m_folder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* reveal =
        new KitPlainTextButton(TransferRowText::kRevealHelp, 11, FontWeight::Semibold, MetallicTheme::primaryText());
    connect(reveal, &QAbstractButton::clicked, this, [this] { m_transfers.revealInFinder(m_transfer); });
    folderLine->addWidget(m_folder, 1);
    folderLine->addWidget(reveal);
    identityLayout->addLayout(folderLine);
    layout->addWidget(identity);

    // Files.
    auto* files = new QVBoxLayout;
    files->setSpacing(KitSpacing::compact);
    m_filesCaption = new KitText(QString(), 10, FontWeight::Bold, FontDesign::Monospaced, MetallicTheme::mutedText());
    files->addWidget(m_filesCaption);
    m_filesArea = new KitScrollArea;
    m_filesArea->setMaximumHeight(kFilesMaxHeight);
    m_filesContent = new QWidget;
    m_filesContent->setAutoFillBackground(false);
    m_filesLayout = new QVBoxLayout(m_filesContent);
    m_filesLayout->setContentsMargins(0, 0, 0, 0);
    m_filesLayout->setSpacing(KitSpacing::small);
    // The stretch stays the last item in the layout and keeps the rows at the top; rebuildFiles
    // inserts in front of it.
    m_filesLayout->addStretch(1);
    m_filesArea->setWidget(m_filesContent);
    // setWidget turns the content's background on; the rows sit on the card.
    m_filesContent->setAutoFillBackground(false);
    files->addWidget(m_filesArea);
    layout->addLayout(files);

    layout->addWidget(new KitDivider);

    // Footer.
    auto* footer = new QHBoxLayout;
    footer->setSpacing(KitSpacing::regular);
    // The kit's secondary buttons, each with its symbol; the destructive one in red.
    auto* remove = new MetallicSecondaryButton(
        QStringLiteral("Remove (Keep Files)"), [this] { m_transfers.removeTransfer(m_transfer, false); });
    remove->setText(QStringLiteral("Remove (Keep Files)"));
    remove->setLeadingSymbol(QStringLiteral("minus.circle"));
    // Only marks the transfer as pending deletion in the controller, whereas the button before it
    // calls removeTransfer at once, with false to keep the files.
    auto* deleteFiles = new MetallicSecondaryButton(
        QStringLiteral("Delete Files…"), [this] { m_transfers.setPendingDeleteTransfer(m_transfer); });
    deleteFiles->setText(QStringLiteral("Delete Files…"));
    deleteFiles->setLeadingSymbol(QStringLiteral("trash"), MetallicTheme::accentError());
    auto* done = new MetallicPrimaryButton(QStringLiteral("Done"), [this] {
        if (m_onClose)
            m_onClose();
    });
    done->setText(QStringLiteral("Done"));
    done->setObjectName(QStringLiteral("doneButton"));
    footer->addWidget(remove);
    footer->addWidget(deleteFiles);
    footer->addStretch(1);
    footer->addWidget(done);
    layout->addLayout(footer);

    // Escape closes like "Done": the window's layer holding the card routes it (see KitEscape), and a
    // card shown alone takes it in keyPressEvent.

    connect(&m_transfers, &TransfersController::transfersChanged, this, [this] {
        const QString id = m_transfer.id();
        for (const TransferItem& item : m_transfers.transfers()) {
            if (item.id() == id || (item.engineID == m_transfer.engineID && m_transfer.infoHash.isEmpty())) {
                setTransfer(item);
                return;
            }
        }
    });
    refresh();
}

QLabel* TransferInspectorModal::hashLabel() const
{
    return m_hash;
}

// Takes the position in the list, not the file's index: files with indexes 3 and 7 are at
// positions 0 and 1. Any position out of range gives null.
QWidget* TransferInspectorModal::fileRow(int position) const
{
    return position >= 0 && position < m_fileRows.size() ? m_fileRows[position] : nullptr;
}

int TransferInspectorModal::fileRowCount() const
{
    return static_cast<int>(m_fileRows.size());
}

QSize TransferInspectorModal::sizeHint() const
{
    // As wide as it may be, whatever its content: the layer narrows it where the window offers less.
    QSize hint = MetallicCard::sizeHint();
    hint.setWidth(maximumWidth());
    return hint;
}

void TransferInspectorModal::setTransfer(const TransferItem& transfer)
{
    // An equal snapshot ends here, so change signals that concern other transfers cost no relayout
    // of this card.
    if (transfer == m_transfer)
        return;
    m_transfer = transfer;
    refresh();
}

// Writes every text that depends on m_transfer. It must run after each replacement of the copy, as
// nothing else updates the labels.
void TransferInspectorModal::refresh()
{
    m_title->setText(m_transfer.parsedRelease.displayTitle);
    m_rawName->setText(m_transfer.rawName);
    const QList<TransferRowText::MetricTile> metrics = TransferRowText::inspectorMetrics(m_transfer);
    // Bounded by both lists: surplus metrics are dropped, and a tile without a metric keeps its
    // previous content.
    for (int i = 0; i < metrics.size() && i < m_metrics.size(); ++i)
        m_metrics[i]->setContent(metrics[i].caption, metrics[i].value, metrics[i].isLive);
    m_hash->setText(TransferRowText::inspectorHashLine(m_transfer));
    m_copyMagnet->setVisible(TransferRowText::showsCopyMagnet(m_transfer));
    m_folder->setText(TransferRowText::inspectorFolderLine(m_transfer));
    m_filesCaption->setText(TransferRowText::filesCaption(m_transfer));
    rebuildFiles();
}

// Keeps m_fileRows and m_shownFiles parallel to m_transfer.files, either by updating the rows in
// place or by building them anew.
void TransferInspectorModal::rebuildFiles()
{
    // Rows stay while the same files (by index) are listed, so the list keeps its scroll position
    // across snapshots; only their texts and boxes change.
    bool sameIndexes = m_shownFiles.size() == m_transfer.files.size();
    // Compared position by position, so order matters: indexes 0, 1, 2 against 0, 2, 1 lead to a
    // rebuild, as does a list growing from no files to five.
    for (qsizetype i = 0; sameIndexes && i < m_shownFiles.size(); ++i)
        sameIndexes = m_shownFiles[i].index == m_transfer.files[i].index;
    if (!sameIndexes) {
        // Deleting a widget also takes it out of its layout, so only the stretch is left when the
        // new rows go in.
        qDeleteAll(m_fileRows);
        m_fileRows.clear();
        for (const TransferFileItem& file : m_transfer.files) {
            auto* row = new FileRow(*this, file);
            row->setParent(m_filesContent);
            // The last slot belongs to the stretch: with two rows present count() is 3, and the
            // new row goes in at 2, after them and before the stretch.
            m_filesLayout->insertWidget(m_filesLayout->count() - 1, row);
            m_fileRows.append(row);
        }
    } else {
        for (qsizetype i = 0; i < m_fileRows.size(); ++i)
            m_fileRows[i]->setFile(m_transfer.files[i]);
    }
    // Stored after both branches, since the next call compares against it to decide whether the
    // rows can stay.
    m_shownFiles = m_transfer.files;
    // The list area is as tall as its rows, up to its limit, then scrolls.
    m_filesContent->adjustSize();
    // Asked of the layout, after the rows have their new texts, so the height follows the current
    // content. Setting it earlier would size the area for the previous list.
    const int contentHeight = m_filesLayout->sizeHint().height();
    m_filesArea->setFixedHeight(std::min(kFilesMaxHeight, std::max(contentHeight, 0)));
}

void TransferInspectorModal::copyMagnet()
{
    const QString magnet = m_transfer.magnetURI();
    // Without a magnet link the clipboard is left as it was and no toast appears. This holds even
    // if the method is called while the button is hidden.
    if (magnet.isEmpty())
        return;
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(magnet);
    m_shell.showToast(TransferRowText::kCopiedMagnetToast, false);
}

void TransferInspectorModal::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_onClose)
            m_onClose();
        // Returning without passing the event on leaves it accepted, so Escape goes no further up
        // the parents, even with no callback set. Other keys get the base class's handling.
        return;
    }
    MetallicCard::keyPressEvent(event);
}

} // namespace fernwake
