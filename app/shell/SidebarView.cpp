/*
 * Lays out and paints the sidebar column by hand, without a QLayout, and turns drags on the
 * divider beside it into width and mode changes. Clicks, menu items and drags write the wanted
 * mode, width or section to the shared AppState, which both widgets hold by reference and which
 * must outlive them. The form on show changes when setForm is called on the column and setColumn
 * on the divider. In the column, state signals lead either to new section button painters or to a
 * fresh layout. Double clicks skip AppState and go to the toggle callback with the form then
 * shown.
 */
#include "shell/SidebarView.h"

#include "shell/ShellPaint.h"
#include "shell/SidebarCards.h"

#include "kit/FernwakeBrandBadge.h"
#include "kit/KitPaintedButton.h"
#include "kit/KitPainting.h"
#include "kit/MetallicTheme.h"
#include "state/AppState.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace fernwake {

namespace {

using T = MetallicTheme;

// Rows advance by height plus kButtonSpacing: 36 + 6 = 42 when expanded, 38 + 6 = 44 when compact.
// kColumnSpacing separates the header from the buttons and the pill from the card.
constexpr int kExpandedButtonHeight = 36;
constexpr int kCompactButtonWidth = 42;
constexpr int kCompactButtonHeight = 38;
constexpr int kButtonSpacing = 6;
constexpr int kColumnSpacing = 16;

const char* const kRewardMessage = "💧 Elder Ombrix Mode · 0% Bloat, 100% Liquid Speed.";

} // namespace

SidebarForm sidebarForm(SidebarDisplayMode mode)
{
    // Expanded leaves the switch by break, so a value matching no case also ends as expanded.
    switch (mode.value()) {
    case SidebarDisplayMode::compact:
        return SidebarForm::compact;
    case SidebarDisplayMode::hidden:
        return SidebarForm::hidden;
    case SidebarDisplayMode::expanded:
        break;
    }
    return SidebarForm::expanded;
}

// Inverse of sidebarForm; a drag step uses both, one to read the mode and one to write it back.
SidebarDisplayMode sidebarDisplayMode(SidebarForm form)
{
    switch (form) {
    case SidebarForm::compact:
        return SidebarDisplayMode::compact;
    case SidebarForm::hidden:
        return SidebarDisplayMode::hidden;
    case SidebarForm::expanded:
        break;
    }
    return SidebarDisplayMode::expanded;
}

QString sectionSymbol(AppSection section)
{
    switch (section.value()) {
    case AppSection::transfers:
        return QStringLiteral("arrow.down.circle");
    case AppSection::rssAutomation:
        return QStringLiteral("dot.radiowaves.left.and.right");
    case AppSection::glowreel:
        return QStringLiteral("play.rectangle.on.rectangle");
    case AppSection::settings:
        return QStringLiteral("slider.horizontal.3");
    }
    // A section without a case gets a null string as its symbol name.
    return {};
}

// ---- Column ------------------------------------------------------------------------------------------

SidebarColumn::SidebarColumn(AppState& state, std::function<void(SidebarForm)> toggle, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_toggle(std::move(toggle))
{
    // The background is translucent, so Qt must still paint what lies behind the column before
    // paintEvent runs.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Radius 11 is the one setForm wants for the expanded form, so the setForm call that ends this
    // constructor keeps this badge.
    m_badge = new FernwakeBrandBadge(
        34, 11, [this] { m_state.showToast(QString::fromUtf8(kRewardMessage), false); }, this);

    // This widget shows nothing itself: paintEvent draws the name and version on the column at the
    // same rectangle. It is there to carry the tooltip and to receive double clicks, which
    // eventFilter picks up.
    m_titleBlock = new QWidget(this);
    m_titleBlock->setToolTip(QStringLiteral("Double-click to collapse sidebar"));
    m_titleBlock->installEventFilter(this);

    m_menu = new QMenu(this);
    m_menuButton = new KitPaintedButton(
        QSize(28, 28),
        [](QPainter& p, const QRectF& r, const KitPaintedButtonState&) {
            ShellPaint::roundedFill(p, r, 8, withOpacity(QColor(Qt::white), 0.06));
            ShellPaint::symbol(p, r, QStringLiteral("sidebar.left"), 13, FontWeight::Medium, T::secondaryText());
        },
        [this] { m_state.setSidebarMode(SidebarDisplayMode::compact); }, this);
    // With this policy Qt emits customContextMenuRequested, so a plain click collapses the sidebar
    // and a context click opens the menu. The requested position is ignored; the menu opens 4
    // below the button's lower left corner.
    m_menuButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_menuButton, &QWidget::customContextMenuRequested, this, [this](const QPoint&) {
        rebuildMenu();
        m_menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height() + 4)));
    });

    m_expandButton = new KitPaintedButton(
        QSize(34, 26),
        [](QPainter& p, const QRectF& r, const KitPaintedButtonState&) {
            ShellPaint::roundedFill(p, r, 8, withOpacity(QColor(Qt::white), 0.06));
            ShellPaint::symbol(p, r, QStringLiteral("sidebar.left"), 12.5, FontWeight::Semibold, T::secondaryText());
        },
        [this] { m_state.setSidebarMode(SidebarDisplayMode::expanded); }, this);
    m_expandButton->setHelpText(QStringLiteral("Expand Sidebar (Ctrl+\\)"));

    for (const AppSection section : AppSection::allCases()) {
        // The size and the empty painter are placeholders; relayout and refreshSectionButtons
        // replace them before the constructor ends. Buttons are appended in allCases order, and
        // later lookups pair button and section by index.
        auto* button = new KitPaintedButton(
            QSize(10, 10), {}, [this, section] { m_state.setSelectedSection(section); }, this);
        button->setHelpText(section.rawValue());
        m_sectionButtons.append(button);
    }
    m_pill = new SidebarUpdatePill(m_state, false, this);
    m_card = new SidebarEngineAndCompanionCard(m_state, false, this);

    for (auto signal : {&AppState::selectedSectionChanged, &AppState::transfersChanged,
             &AppState::pendingMagnetsChanged, &AppState::rssRulesChanged}) {
        connect(&m_state, signal, this, &SidebarColumn::refreshSectionButtons);
    }
    // relayout asks the pill for its preferred height again, so a pill that appears or grows with
    // the update state gets its place.
    connect(&m_state, &AppState::updateStateChanged, this, &SidebarColumn::relayout);
    // Must stay last: setForm uses the badge, buttons, pill and card without null checks.
    setForm(SidebarForm::expanded);
}

KitPaintedButton* SidebarColumn::sectionButton(AppSection section) const
{
    const int index = static_cast<int>(AppSection::allCases().indexOf(section));
    return index >= 0 ? m_sectionButtons.at(index) : nullptr;
}

void SidebarColumn::setForm(SidebarForm form)
{
    // Stored first because refreshSectionButtons and relayout read m_form. Hidden is handled like
    // expanded here, since compact alone has its own arrangement.
    m_form = form;
    const bool compact = form == SidebarForm::compact;
    // The badge keeps its own hover and tap state while the form stays; a new form rebuilds it at the
    // form's size and corner.
    const qreal radius = compact ? 10 : 11;
    // Both radii are whole numbers, so the exact comparison is reliable. The old badge is deleted
    // at once, so a pointer taken earlier from badge() must not be kept across a change to or from
    // compact.
    if (m_badge->cornerRadius() != radius) {
        delete m_badge;
        m_badge = new FernwakeBrandBadge(
            34, radius, [this] { m_state.showToast(QString::fromUtf8(kRewardMessage), false); }, this);
        // A child added to a parent that is already visible stays hidden until shown.
        m_badge->show();
    }
    m_badge->setToolTip(compact ? QStringLiteral("Fernwake · Tap 5× for a surprise") : QString());
    m_expandButton->setVisible(compact);
    m_menuButton->setVisible(!compact);
    m_titleBlock->setVisible(!compact);
    // Pill and card learn the form before relayout asks for their preferred heights.
    m_pill->setCompact(compact);
    m_card->setCompact(compact);
    refreshSectionButtons();
    relayout();
    update();
}

void SidebarColumn::refreshSectionButtons()
{
    // Painters capture these values by copy, so a button shows the state as of the last call here.
    // A change in selection, counts or form becomes visible when this runs again.
    const bool compact = m_form == SidebarForm::compact;
    const int transfersCount = static_cast<int>(m_state.transfers().size());
    const int active = m_state.activeDownloadCount();
    const int rssCount = m_state.activeRSSRuleCount();
    for (int i = 0; i < m_sectionButtons.size(); ++i) {
        const AppSection section = AppSection::allCases().at(i);
        const bool selected = section == m_state.selectedSection();
        std::optional<int> count;
        QColor countColor = T::secondaryText();
        // With 3 transfers and none active, the row shows a muted "3" and no dot; with one active,
        // the "3" turns mint and the compact button gets its dot. A count of zero leaves the
        // optional empty, so no capsule is drawn.
        if (section == AppSection::transfers && transfersCount >= 1) {
            count = transfersCount;
            countColor = active >= 1 ? T::accentMint() : T::mutedText();
        } else if (section == AppSection::rssAutomation && rssCount > 0) {
            count = rssCount;
        }
        const bool dot = section == AppSection::transfers && active >= 1;
        const QString title = section.rawValue();
        const QString symbolName = sectionSymbol(section);
        m_sectionButtons[i]->setPainter([=](QPainter& p, const QRectF& r, const KitPaintedButtonState&) {
            if (selected) {
                ShellPaint::roundedFill(p, r, 10, withOpacity(QColor(Qt::white), 0.1));
                strokeRimInside(p, r, 10, T::chromeStroke().brush(r), 0.8);
            }
            const QColor symbolColor = selected ? T::accentMint() : T::secondaryText();
            if (compact) {
                ShellPaint::symbol(p, r, symbolName, 15, FontWeight::Medium, symbolColor);
                if (dot) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(T::accentMint());
                    // The dot is 6 across and sits 7 from the top and right edges; on a 42 wide
                    // button it spans 29 to 35.
                    p.drawEllipse(QRectF(r.right() - 7 - 6, r.top() + 7, 6, 6));
                }
                return;
            }
            const QRectF inner = r.adjusted(12, 9, -12, -9);
            ShellPaint::symbol(p, QRectF(inner.left(), inner.top(), 20, inner.height()), symbolName, 14,
                FontWeight::Medium, symbolColor);
            // Right limit of the title. A count capsule moves it to 6 before the capsule, so the
            // title's box does not reach under the number.
            qreal right = inner.right();
            if (count) {
                const QFont countFont = ShellPaint::font(10, FontWeight::Semibold, FontDesign::Monospaced);
                const QString countText = QString::asprintf("%lld", static_cast<long long>(*count));
                const qreal w = ShellPaint::width(countFont, countText) + 12;
                const qreal h = ShellPaint::height(countFont) + 4;
                const QRectF capsule(right - w, inner.center().y() - h / 2, w, h);
                fillContinuousRect(p, capsule, h / 2, QBrush(withOpacity(QColor(Qt::white), 0.07)));
                ShellPaint::text(p, capsule, countText, countFont, countColor, Qt::AlignCenter);
                right = capsule.left() - 6;
            }
            const QFont titleFont = selected ? ShellPaint::font(13.5, FontWeight::Semibold, FontDesign::Rounded)
                                             : ShellPaint::font(13.5, FontWeight::Medium, FontDesign::Rounded);
            // The 30 is the symbol's 20 plus a gap of 10.
            ShellPaint::text(p, QRectF(inner.left() + 30, inner.top(), right - inner.left() - 30, inner.height()),
                title, titleFont, selected ? T::primaryText() : T::secondaryText());
        });
    }
}

void SidebarColumn::rebuildMenu()
{
    // Built anew at each opening, because the reset item depends on whether a custom width is set
    // at that moment. Clearing also deletes the old actions, which the menu owns.
    m_menu->clear();
    m_menu->addAction(
        QStringLiteral("Collapse to Icons"), this, [this] { m_state.setSidebarMode(SidebarDisplayMode::compact); });
    m_menu->addAction(
        QStringLiteral("Hide Sidebar"), this, [this] { m_state.setSidebarMode(SidebarDisplayMode::hidden); });
    if (m_state.sidebarCustomWidth()) {
        m_menu->addSeparator();
        m_menu->addAction(
            QStringLiteral("Reset Auto Width"), this, [this] { m_state.setSidebarCustomWidth(std::nullopt); });
    }
}

QRectF SidebarColumn::titleBlockRect() const
{
    // Margin, badge and gap on the left; gap, menu button and margin on the right. At a width of
    // 240 the block runs from 58 to 194; at 104 or less its width is clamped to 0.
    const qreal left = 14 + 34 + 10;
    const qreal right = width() - 14 - 28 - 4;
    return QRectF(left, 26, std::max<qreal>(0, right - left), 34);
}

void SidebarColumn::relayout()
{
    // Pill and card are created last, so a layout asked for before they exist is skipped; setForm
    // lays out once they do.
    if (!m_card || !m_pill) {
        return;
    }
    const int w = width();
    int y = 0;
    const bool compact = m_form == SidebarForm::compact;
    if (compact) {
        m_badge->move((w - 34) / 2, 28);
        m_expandButton->move((w - 34) / 2, 28 + 34 + 10);
        // The first compact button starts at 114 and the second at 158.
        y = 28 + 34 + 10 + 26 + kColumnSpacing;
        for (KitPaintedButton* button : m_sectionButtons) {
            button->setFixedButtonSize(QSize(kCompactButtonWidth, kCompactButtonHeight));
            button->move((w - kCompactButtonWidth) / 2, y);
            y += kCompactButtonHeight + kButtonSpacing;
        }
    } else {
        m_badge->move(14, 26);
        // The 3 centres the 28 high button on the 34 high badge.
        m_menuButton->move(w - 14 - 28, 26 + 3);
        m_titleBlock->setGeometry(titleBlockRect().toRect());
        y = 26 + 34 + kColumnSpacing;
        for (KitPaintedButton* button : m_sectionButtons) {
            button->setFixedButtonSize(QSize(std::max(w - 24, 10), kExpandedButtonHeight));
            button->move(12, y);
            y += kExpandedButtonHeight + kButtonSpacing;
        }
    }
    const int inset = compact ? 10 : 12;
    // The lower part is stacked upwards from the bottom edge. In a column 700 high, a card of 120
    // starts at 564 and a pill of 40 above it at 508. A pill height of 0 leaves its geometry as it
    // was.
    const int cardHeight = m_card->preferredHeight();
    const int cardTop = height() - 16 - cardHeight;
    m_card->setGeometry(inset, cardTop, std::max(w - 2 * inset, 10), cardHeight);
    const int pillHeight = m_pill->preferredHeight();
    if (pillHeight > 0) {
        m_pill->setGeometry(inset, cardTop - kColumnSpacing - pillHeight, std::max(w - 2 * inset, 10), pillHeight);
    }
}

void SidebarColumn::resizeEvent(QResizeEvent*)
{
    relayout();
}

bool SidebarColumn::event(QEvent* event)
{
    // Qt posts this to the parent when a child calls updateGeometry. With no QLayout to handle it,
    // the children would otherwise keep their old places.
    if (event->type() == QEvent::LayoutRequest) {
        relayout();
        return true;
    }
    return QWidget::event(event);
}

void SidebarColumn::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), withOpacity(QColor(Qt::black), 0.24));
    if (m_form == SidebarForm::compact) {
        return;
    }
    const QRectF block = titleBlockRect();
    const QFont title = ShellPaint::font(15.5, FontWeight::Semibold, FontDesign::Rounded);
    const QFont version = ShellPaint::font(10.5, FontWeight::Medium, FontDesign::Monospaced);
    const qreal titleH = ShellPaint::height(title);
    const qreal versionH = ShellPaint::height(version);
    // Centres the two lines, with 1 between them, in the block.
    const qreal top = block.center().y() - (titleH + 1 + versionH) / 2;
    const QFontMetricsF metrics(title);
    // The point given is the text's baseline, hence the ascent added to the top.
    paintGradientText(
        p, QPointF(block.left(), top + metrics.ascent()), QStringLiteral("Fernwake"), title, T::liquidSilverGradient());
    ShellPaint::text(p, QRectF(block.left(), top + titleH + 1, block.width(), versionH),
        QStringLiteral("v") + m_state.currentAppVersion() + QStringLiteral(" · Free"), version, T::mutedText());
}

void SidebarColumn::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_toggle) {
        m_toggle(m_form);
    }
}

bool SidebarColumn::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_titleBlock && event->type() == QEvent::MouseButtonDblClick) {
        if (m_toggle) {
            m_toggle(m_form);
        }
        // Consuming the event keeps it from passing on to the column's mouseDoubleClickEvent,
        // which would toggle a second time.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Divider -----------------------------------------------------------------------------------------

SidebarResizeDivider::SidebarResizeDivider(AppState& state, std::function<void(SidebarForm)> toggle, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_toggle(std::move(toggle))
{
    setAttribute(Qt::WA_Hover);
    setFixedWidth(kWidth);
}

SidebarResizeDivider::~SidebarResizeDivider()
{
    // The override cursor belongs to the whole application, so a divider destroyed under the
    // pointer has to take its own off.
    popCursor();
}

void SidebarResizeDivider::setColumn(double currentWidth, SidebarForm form)
{
    m_currentWidth = currentWidth;
    m_form = form;
}

void SidebarResizeDivider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const qreal lineWidth = m_isHoveringResizeEdge ? 2 : 1;
    const QColor color =
        m_isHoveringResizeEdge ? withOpacity(T::accentSilverIce(), 0.42) : withOpacity(QColor(Qt::white), 0.08);
    // In the 6 wide widget the 1 wide line starts at 2.5 and the 2 wide line at 2, both centred.
    p.fillRect(QRectF((width() - lineWidth) / 2.0, 0, lineWidth, height()), color);
}

void SidebarResizeDivider::enterEvent(QEnterEvent*)
{
    m_isHoveringResizeEdge = true;
    // The flag pairs one push with one pop, even if enter events repeat or hide and leave both
    // follow.
    if (!m_didPushResizeCursor) {
        QGuiApplication::setOverrideCursor(Qt::SplitHCursor);
        m_didPushResizeCursor = true;
    }
    update();
}

void SidebarResizeDivider::leaveEvent(QEvent*)
{
    m_isHoveringResizeEdge = false;
    popCursor();
    update();
}

void SidebarResizeDivider::hideEvent(QHideEvent*)
{
    popCursor();
    m_isHoveringResizeEdge = false;
    // A drag that hid the column never sees its release.
    m_dragStartWidth.reset();
    m_pressX.reset();
    m_dragging = false;
}

void SidebarResizeDivider::popCursor()
{
    if (m_didPushResizeCursor) {
        QGuiApplication::restoreOverrideCursor();
        m_didPushResizeCursor = false;
    }
}

void SidebarResizeDivider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Global coordinates, because the divider itself moves as the column resizes; a local
        // position would shift along with it.
        m_pressX = event->globalPosition().x();
        m_dragging = false;
    }
}

void SidebarResizeDivider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressX) {
        return;
    }
    const double translation = event->globalPosition().x() - *m_pressX;
    // Movement under 2 counts as a click and leaves the width alone. Once a drag has begun the
    // threshold no longer applies, so the pointer can return to its start and still be followed.
    if (!m_dragging && std::abs(translation) < 2) {
        return;
    }
    m_dragging = true;
    dragChanged(translation);
}

void SidebarResizeDivider::mouseReleaseEvent(QMouseEvent*)
{
    if (m_dragging) {
        dragEnded();
    }
    m_pressX.reset();
    m_dragging = false;
}

// Qt delivers the second press of a double click here instead of to mousePressEvent, so m_pressX
// stays empty and moving before the release starts no drag.
void SidebarResizeDivider::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_toggle) {
        m_toggle(m_form);
    }
}

void SidebarResizeDivider::dragChanged(double translation)
{
    // The translation is measured from the press, so the base width must stay fixed while
    // setColumn updates m_currentWidth. From 200, moves to 10 and then 20 give 200 with 20; using
    // the updated width of 210 would count the first 10 twice.
    if (!m_dragStartWidth) {
        m_dragStartWidth = m_currentWidth;
    }
    // The mode is read from the state rather than m_form, which stays at its old value until the
    // next setColumn even if the previous step changed the mode.
    const auto step = SidebarLayout::dragStep(*m_dragStartWidth, translation, sidebarForm(m_state.sidebarMode()));
    if (step.setForm) {
        m_state.setSidebarMode(sidebarDisplayMode(*step.setForm));
    }
    if (step.customWidth) {
        m_state.setSidebarCustomWidth(step.customWidth);
    }
}

void SidebarResizeDivider::dragEnded()
{
    // Cleared so that the next drag takes its base from the width current at that time.
    m_dragStartWidth.reset();
}

} // namespace fernwake
