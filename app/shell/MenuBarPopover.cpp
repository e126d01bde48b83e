/*
 * Builds a fixed-width panel over AppState: a header with a status line, a speed card, a row per
 * listed transfer, and a bottom bar with pause, resume, speed cap and open actions. Data flows one
 * way: AppState signals call the refresh methods, which read the state again and rewrite the
 * labels, the rows or the cap button. User actions go back as calls on AppState and change no
 * widget here directly. The transfer rows are thrown away and rebuilt rather than updated, and
 * each rebuild ends by fitting the panel's height to its content.
 */
#include "shell/MenuBarPopover.h"

#include "shell/ShellPaint.h"
#include "shell/ShellText.h"

#include "kit/FernwakeBrandBadge.h"
#include "kit/FernwakeShapes.h"
#include "kit/KitLabel.h"
#include "kit/KitMenus.h"
#include "kit/KitPaintedButton.h"
#include "kit/KitPainting.h"
#include "kit/KitSymbolButton.h"
#include "kit/MetallicCard.h"
#include "kit/MetallicCircleIconButton.h"
#include "kit/MetallicProgressTrack.h"
#include "kit/MetallicTheme.h"
#include "kit/SpeedSparklineView.h"
#include "model/ByteFormatters.h"
#include "state/AppState.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace fernwake {

namespace {

using T = MetallicTheme;

// Makes a flat button sized to its text. The measured size is rounded up before the cast, since
// the cast alone would truncate and cut the last glyph: a text 41.3 wide gives 42 + 2 = 44. The
// painter holds its own copies of text, font and colour because it runs long after this call has
// returned. An empty action is accepted, for a caller that sets one later.
KitPaintedButton* textButton(
    const QString& text, const QFont& font, const QColor& color, std::function<void()> action, QWidget* parent)
{
    const QSize size(static_cast<int>(std::ceil(ShellPaint::width(font, text))) + 2,
        static_cast<int>(std::ceil(ShellPaint::height(font))) + 4);
    auto* button = new KitPaintedButton(
        size,
        [text, font, color](QPainter& p, const QRectF& r, const KitPaintedButtonState&) {
            ShellPaint::text(p, r, text, font, color, Qt::AlignCenter);
        },
        std::move(action), parent);
    button->setAccessibleName(text);
    return button;
}

KitLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    return new KitLabel(text, font, color, parent);
}

// One transfer: title with Watch and pause/resume, progress, status line.
QWidget* transferRow(AppState& state, const TransferItem& transfer, QWidget* parent)
{
    auto* card = new MetallicCard(10, false, parent);
    card->setObjectName(QStringLiteral("popoverRow"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(5);

    auto* titleLine = new QHBoxLayout();
    titleLine->setSpacing(6);
    auto* title = label(transfer.parsedRelease.displayTitle,
        ShellPaint::font(12, FontWeight::Semibold, FontDesign::Rounded), T::primaryText(), card);
    title->setObjectName(QStringLiteral("rowTitle"));
    // The title's own width is ignored and its stretch of 1 hands it what the buttons leave over,
    // so a long release name cannot push the row wider than the panel.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleLine->addWidget(title, 1);
    if (transfer.canWatchInGlowreel()) {
        const QFont watchFont = ShellPaint::font(10.5, FontWeight::Semibold);
        const qreal textW = ShellPaint::width(watchFont, QStringLiteral("Watch"));
        // Left padding 7, glyph 8, gap 4, text, right padding 7. With text 32.4 wide that is 58.4,
        // rounded up to 59. The painter below repeats these numbers: the text starts at 7 + 8 + 4
        // = 19, so a change here must be made there too.
        const QSize size(static_cast<int>(std::ceil(7 + 8 + 4 + textW + 7)),
            static_cast<int>(std::ceil(ShellPaint::height(watchFont) + 5)));
        auto* watch = new KitPaintedButton(
            size,
            [watchFont](QPainter& p, const QRectF& r, const KitPaintedButtonState&) {
                fillContinuousRect(p, r, r.height() / 2, QBrush(withOpacity(T::accentMint(), 0.14)));
                // The 8 by 8 glyph is centred vertically by starting 4 above the middle of the
                // button.
                p.fillPath(OmbrixPlayMiniShape::path(QRectF(r.left() + 7, r.center().y() - 4, 8, 8)), T::accentMint());
                ShellPaint::text(p, QRectF(r.left() + 19, r.top(), r.width() - 19 - 6, r.height()),
                    QStringLiteral("Watch"), watchFont, T::accentMint());
            },
            [&state, transfer] { state.watchInGlowreel(transfer, std::nullopt); }, card);
        watch->setAccessibleName(QStringLiteral("Watch"));
        titleLine->addWidget(watch);
    }
    // Symbol, name and action all come from the transfer as it was when the row was built. The
    // lambda copies the transfer because the list it came from is a local of rebuildRows, while
    // the state is held by reference and must outlive the row. Any phase other than paused is
    // offered as Pause.
    auto* toggle = new KitSymbolButton(
        ShellText::pauseResumeSymbol(transfer), 10, FontWeight::Regular, T::secondaryText(), 2,
        transfer.phase == TransferPhase::paused ? QStringLiteral("Resume") : QStringLiteral("Pause"),
        [&state, transfer] { state.togglePauseResume(transfer); }, card);
    titleLine->addWidget(toggle);
    column->addLayout(titleLine);

    column->addWidget(new MetallicProgressTrack(
        transfer.progress(), transfer.isFinished(), transfer.phase == TransferPhase::paused, card));

    auto* statusLine = new QHBoxLayout();
    const QFont mono = ShellPaint::font(10, FontWeight::Regular, FontDesign::Monospaced);
    statusLine->addWidget(label(ShellText::popoverRowLeftText(transfer), mono, T::mutedText(), card));
    statusLine->addStretch(1);
    statusLine->addWidget(label(ShellText::popoverRowRightText(transfer), mono, T::mutedText(), card));
    column->addLayout(statusLine);
    return card;
}

} // namespace

MenuBarTransferPopoverView::MenuBarTransferPopoverView(
    AppState& state, std::function<void()> openMainWindow, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_openMainWindow(std::move(openMainWindow))
{
    setFixedWidth(kWidth);
    setWindowTitle(QStringLiteral("Fernwake"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    // Keeps the layout from imposing its own size limits on the panel; fitHeight sets the size
    // instead.
    column->setSizeConstraint(QLayout::SetNoConstraint);

    // Header.
    auto* header = new QHBoxLayout();
    header->setSpacing(9);
    header->addWidget(new FernwakeBrandBadge(28, 8, nullptr, this));
    auto* titles = new QVBoxLayout();
    titles->setSpacing(1);
    titles->addWidget(label(QStringLiteral("Fernwake"),
        ShellPaint::font(13.5, FontWeight::Semibold, FontDesign::Rounded), T::primaryText(), this));
    // Starts empty; refreshHeader fills it at the end of the constructor.
    m_status =
        label(QString(), ShellPaint::font(10, FontWeight::Regular, FontDesign::Monospaced), T::secondaryText(), this);
    titles->addWidget(m_status);
    header->addLayout(titles);
    header->addStretch(1);
    header->addWidget(new MetallicCircleIconButton(
        QStringLiteral("doc.on.clipboard"), QStringLiteral("Paste magnet from clipboard"), false,
        [this] { m_state.pasteMagnetFromClipboard(); }, this));
    column->addLayout(header);

    // Speeds.
    auto* speedCard = new MetallicCard(10, false, this);
    auto* speeds = new QHBoxLayout(speedCard);
    speeds->setContentsMargins(10, 8, 10, 8);
    speeds->setSpacing(12);
    const QFont speedFont = ShellPaint::font(11.5, FontWeight::Semibold, FontDesign::Monospaced);
    auto* down = new QHBoxLayout();
    down->setSpacing(5);
    down->addWidget(
        new KitSymbolView(QStringLiteral("arrow.down"), 10, FontWeight::Bold, T::secondaryText(), speedCard));
    m_downSpeed = label(QString(), speedFont, T::primaryText(), speedCard);
    down->addWidget(m_downSpeed);
    speeds->addLayout(down);
    auto* up = new QHBoxLayout();
    up->setSpacing(5);
    up->addWidget(new KitSymbolView(QStringLiteral("arrow.up"), 10, FontWeight::Bold, T::accentMint(), speedCard));
    m_upSpeed = label(QString(), speedFont, T::primaryText(), speedCard);
    up->addWidget(m_upSpeed);
    speeds->addLayout(up);
    speeds->addStretch(1);
    m_sparkline = new SpeedSparklineView({}, 18, speedCard);
    m_sparkline->setFixedWidth(90);
    speeds->addWidget(m_sparkline);
    column->addWidget(speedCard);

    // Transfers.
    m_rows = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(8);
    column->addWidget(m_rows);

    // Divider.
    auto* divider = new QWidget(this);
    // A plain widget that only reserves one pixel of height. The panel's paintEvent finds it by
    // its object name and draws the line, so the two names must stay equal.
    divider->setFixedHeight(1);
    divider->setObjectName(QStringLiteral("popoverDivider"));
    column->addWidget(divider);

    // Bottom bar.
    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(6);
    const QFont barFont = ShellPaint::font(11, FontWeight::Medium);
    auto* pauseAll = textButton(
        QStringLiteral("Pause All"), barFont, T::secondaryText(), [this] { m_state.pauseAllTransfers(); }, this);
    auto* resumeAll = textButton(
        QStringLiteral("Resume All"), barFont, T::secondaryText(), [this] { m_state.resumeAllTransfers(); }, this);
    m_capMenu = new QMenu(this);
    // "Speed" is a placeholder: refreshCap replaces the painted text, the size and the accessible
    // name before the constructor ends. The action is set just below.
    m_capButton = textButton(QStringLiteral("Speed"), barFont, T::secondaryText(), {}, this);
    m_capButton->setAction([this] {
        // Refills the menu right before it opens, so its entries match the limit now in the
        // config. It opens with its top left corner at the button's bottom left.
        refreshCap();
        m_capMenu->popup(m_capButton->mapToGlobal(QPoint(0, m_capButton->height())));
    });
    auto* open = textButton(
        QStringLiteral("Open Fernwake"), ShellPaint::font(11.5, FontWeight::Semibold), T::accentSilverIce(),
        [this] {
            // Calling an empty std::function throws, so the button does nothing when no callback
            // was given.
            if (m_openMainWindow) {
                m_openMainWindow();
            }
        },
        this);
    m_bottomButtons = {pauseAll, resumeAll, m_capButton, open};
    bottom->addWidget(pauseAll);
    bottom->addWidget(label(QStringLiteral("·"), barFont, T::mutedText(), this));
    bottom->addWidget(resumeAll);
    bottom->addWidget(label(QStringLiteral("·"), barFont, T::mutedText(), this));
    bottom->addWidget(m_capButton);
    bottom->addStretch(1);
    bottom->addWidget(open);
    column->addLayout(bottom);

    // The status line is composed from three parts of the state, so a change in any of them
    // rebuilds it. The stats signal also drives refreshSpeeds, through a connection of its own.
    for (auto signal :
        {&AppState::vpnLockStatusChanged, &AppState::isEngineSleepingChanged, &AppState::globalStatsChanged}) {
        connect(&m_state, signal, this, &MenuBarTransferPopoverView::refreshHeader);
    }
    connect(&m_state, &AppState::globalStatsChanged, this, &MenuBarTransferPopoverView::refreshSpeeds);
    connect(&m_state, &AppState::transfersChanged, this, &MenuBarTransferPopoverView::rebuildRows);
    connect(&m_state, &AppState::configChanged, this, &MenuBarTransferPopoverView::refreshCap);
    // The signals report only later changes, so the first values are pulled here. This must come
    // after all widgets exist, because the refresh methods use the member pointers without a null
    // check.
    refreshHeader();
    refreshSpeeds();
    rebuildRows();
    refreshCap();
}

// Switches between a frameless tool window that stays on top and an ordinary window. Qt hides a
// visible widget when its window flags change, so the caller has to show it again afterwards.
void MenuBarTransferPopoverView::setPopupBehaviour(bool popup)
{
    m_popup = popup;
    setWindowFlags(popup ? Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint : Qt::Window);
}

QString MenuBarTransferPopoverView::statusText() const
{
    return m_status->text();
}

QStringList MenuBarTransferPopoverView::rowTitles() const
{
    QStringList titles;
    // Searches by the object name that transferRow gives its title labels, at any depth below the
    // container. The label for the empty list has no such name and adds no entry.
    for (auto* title : m_rows->findChildren<KitLabel*>(QStringLiteral("rowTitle"))) {
        titles.append(title->text());
    }
    return titles;
}

void MenuBarTransferPopoverView::refreshHeader()
{
    m_status->setText(
        ShellText::popoverStatusLine(m_state.vpnLockStatus(), m_state.isEngineSleeping(), m_state.globalStats()));
}

void MenuBarTransferPopoverView::refreshSpeeds()
{
    const GlobalSessionStats& stats = m_state.globalStats();
    m_downSpeed->setText(ByteFormatters::formatSpeed(stats.downloadSpeedBps));
    m_upSpeed->setText(ByteFormatters::formatSpeed(stats.uploadSpeedBps));
    m_sparkline->setSamples(stats.speedHistory);
}

void MenuBarTransferPopoverView::rebuildRows()
{
    // takeAt returns null once the layout is empty, which ends the loop. It hands over the layout
    // item but not the widget, so each is disposed of separately.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Deletion waits for the event loop, because a rebuild may be set off by a button
            // inside the very row being removed, whose action would still be running. Hiding first
            // takes the old row off the panel at once.
            widget->deleteLater();
        }
        delete item;
    }
    const QList<TransferItem> shown = ShellText::popoverTransfers(m_state.transfers());
    if (shown.isEmpty()) {
        auto* empty = label(QStringLiteral("No active transfers. Paste a magnet link or drop a .torrent file."),
            ShellPaint::font(11.5), T::secondaryText(), m_rows);
        // Wrapping makes the label's height depend on its width, which is why fitHeight asks for a
        // height at the panel's width. The ignored horizontal size keeps the long sentence from
        // asking for more room.
        empty->setWordWrap(true);
        empty->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        empty->setContentsMargins(0, 8, 0, 8);
        m_rowsLayout->addWidget(empty);
    } else {
        for (const TransferItem& transfer : shown) {
            m_rowsLayout->addWidget(transferRow(m_state, transfer, m_rows));
        }
    }
    // The number of rows decides the panel's height, so it is fitted again after each rebuild,
    // also when the list is empty.
    fitHeight();
}

void MenuBarTransferPopoverView::refreshCap()
{
    const qint64 limit = m_state.config().downloadLimitKBps;
    const QString text = ShellText::speedCapLabel(limit);
    // The same font and paddings as in the constructor. The new text changes the button's width
    // but not its height, so the panel's height needs no new fitting here.
    const QFont barFont = ShellPaint::font(11, FontWeight::Medium);
    m_capButton->setFixedButtonSize(QSize(static_cast<int>(std::ceil(ShellPaint::width(barFont, text))) + 2,
        static_cast<int>(std::ceil(ShellPaint::height(barFont))) + 4));
    m_capButton->setAccessibleName(text);
    // The text is captured by value, so the painter must be replaced whenever the limit changes;
    // asking for a repaint alone would draw the old label.
    m_capButton->setPainter([text, barFont](QPainter& p, const QRectF& r, const KitPaintedButtonState&) {
        ShellPaint::text(p, r, text, barFont, T::secondaryText(), Qt::AlignCenter);
    });
    m_capMenu->clear();
    for (const ShellText::SpeedCapItem& item : ShellText::speedCapItems(limit)) {
        // Copied out of the loop's item, which is gone by the time the user picks the entry.
        const qint64 value = item.valueKBps;
        m_capMenu->addAction(
            widgetLabel(item.title), this, [this, value] { m_state.setQuickDownloadLimitKBps(value); });
    }
}

void MenuBarTransferPopoverView::fitHeight()
{
    // Fixed width; the height follows the content at that width.
    if (QLayout* column = layout()) {
        // Recomputes the layout now instead of at the next layout event, so the height below
        // counts the rows just added.
        column->activate();
        const int height = column->hasHeightForWidth() ? column->heightForWidth(kWidth) : column->sizeHint().height();
        // The layout's minimum wins when it is larger: a height of 240 for the width against a
        // minimum of 262 gives 262.
        setFixedSize(kWidth, std::max(height, column->minimumSize().height()));
    }
}

void MenuBarTransferPopoverView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF area = QRectF(rect());
    p.fillRect(area, T::canvasGradient().brush(area));
    // The divider above the bottom bar: white at 0.1.
    if (auto* divider = findChild<QWidget*>(QStringLiteral("popoverDivider"))) {
        // The panel paints before its children and the divider draws nothing itself, so the line
        // stays visible. As a direct child, the divider has its geometry in the panel's
        // coordinates already.
        p.fillRect(divider->geometry(), withOpacity(QColor(Qt::white), 0.1));
    }
}

bool MenuBarTransferPopoverView::event(QEvent* event)
{
    // A click elsewhere deactivates the window and closes it, but only in popup mode; as an
    // ordinary window it stays open. The event still goes on to the base class.
    if (m_popup && event->type() == QEvent::WindowDeactivate) {
        hide();
    }
    return QWidget::event(event);
}

} // namespace fernwake
