/*
 * Draws the update pill and the engine card from AppState and reacts to its change signals. Each
 * signal runs refresh(), which gives the child button a new painter, places it, schedules a
 * repaint and posts a layout request to the parent. Button painters work on values captured at
 * that moment, while paintEvent() and preferredHeight() read AppState again when called. The
 * heights in preferredHeight() repeat the insets and fonts used for painting, so a change to one
 * needs the same change in the other.
 */
#include "shell/SidebarCards.h"

#include "shell/ShellPaint.h"
#include "shell/ShellText.h"

#include "kit/FernwakeShapes.h"
#include "kit/KitPaintedButton.h"
#include "kit/KitPainting.h"
#include "kit/MetallicCard.h"
#include "kit/MetallicTheme.h"
#include "state/AppState.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace fernwake {

namespace {

using T = MetallicTheme;

constexpr qreal kOfferHeight = 43;
// The compact offer's button size in resizeEvent() repeats this height as a plain 34; keep the two
// equal.
constexpr qreal kCompactOfferHeight = 34;
constexpr qreal kProgressHeight = 42;
constexpr qreal kRestartHeight = 31;

} // namespace

// ---- Update pill -------------------------------------------------------------------------------------

SidebarUpdatePill::SidebarUpdatePill(AppState& state, bool isCompact, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_isCompact(isCompact)
{
    // The button must exist before refresh() runs, which uses it at once. Its size, action and
    // painter are placeholders until then, and as a child of this widget it is deleted with it.
    m_button = new KitPaintedButton(QSize(10, 10), {}, {}, this);
    connect(&m_state, &AppState::updateStateChanged, this, &SidebarUpdatePill::refresh);
    refresh();
}

void SidebarUpdatePill::setCompact(bool isCompact)
{
    // An unchanged form returns without a repaint or a new layout request.
    if (isCompact != m_isCompact) {
        m_isCompact = isCompact;
        refresh();
    }
}

int SidebarUpdatePill::preferredHeight() const
{
    switch (ShellText::updatePillForm(m_state.updateState(), m_isCompact)) {
    case ShellText::UpdatePillForm::none:
        return 0;
    case ShellText::UpdatePillForm::offer:
        return static_cast<int>(m_isCompact ? kCompactOfferHeight : kOfferHeight);
    case ShellText::UpdatePillForm::progress:
        return static_cast<int>(kProgressHeight);
    case ShellText::UpdatePillForm::restart:
        return static_cast<int>(kRestartHeight);
    }
    // The cases above return for all four forms; this covers the path after the switch.
    return 0;
}

void SidebarUpdatePill::refresh()
{
    // This is a copy, because the painters below capture it and run long after refresh() has
    // returned. They keep drawing this state until the next refresh() replaces them.
    const AppUpdateState state = m_state.updateState();
    const auto form = ShellText::updatePillForm(state, m_isCompact);
    const bool compact = m_isCompact;
    switch (form) {
    case ShellText::UpdatePillForm::offer:
        // The compact button shows just a symbol, so the title moves into the help text. The
        // expanded one already shows the title and clears any help text left from the compact
        // form.
        m_button->setHelpText(compact ? ShellText::updateOfferTitle(state) : QString());
        m_button->setAction([this] { m_state.downloadAndPrepareUpdate(); });
        m_button->setPainter([state, compact](QPainter& p, const QRectF& r, const KitPaintedButtonState&) {
            if (compact) {
                ShellPaint::roundedFill(p, r, 10, withOpacity(T::accentMint(), 0.14));
                ShellPaint::symbol(
                    p, r, QStringLiteral("arrow.down.circle.fill"), 14, FontWeight::Semibold, T::accentMint());
                return;
            }
            ShellPaint::roundedFill(p, r, 12, withOpacity(T::accentMint(), 0.1));
            strokeRimInside(p, r, 12, QBrush(withOpacity(T::accentMint(), 0.38)), 0.85);
            const QRectF inner = r.adjusted(10, 8, -10, -8);
            const qreal box = ShellPaint::symbolBox(12.5);
            ShellPaint::symbol(p, QRectF(inner.left(), inner.center().y() - box / 2, box, box),
                QStringLiteral("arrow.down.circle.fill"), 12.5, FontWeight::Semibold, T::accentMint());
            const qreal chevron = ShellPaint::symbolBox(9.5);
            ShellPaint::symbol(p, QRectF(inner.right() - chevron, inner.center().y() - chevron / 2, chevron, chevron),
                QStringLiteral("chevron.right"), 9.5, FontWeight::Semibold, T::accentMint());
            const QFont title = ShellPaint::font(11.5, FontWeight::Semibold, FontDesign::Rounded);
            const QFont hint = ShellPaint::font(9.5);
            // The text takes what the two symbols leave: it starts 7 after the left symbol's box
            // and ends 4 before the chevron's.
            const qreal textLeft = inner.left() + box + 7;
            const qreal textWidth = inner.right() - chevron - 4 - textLeft;
            // Title and hint are centred as one block with a gap of 1 between them. With heights
            // of 14 and 12 the block is 27 high and starts 13.5 above the centre.
            const qreal top = inner.center().y() - (ShellPaint::height(title) + 1 + ShellPaint::height(hint)) / 2;
            ShellPaint::text(p, QRectF(textLeft, top, textWidth, ShellPaint::height(title)),
                ShellText::updateOfferTitle(state), title, T::primaryText());
            ShellPaint::text(p,
                QRectF(textLeft, top + ShellPaint::height(title) + 1, textWidth, ShellPaint::height(hint)),
                QStringLiteral("Click to install"), hint, T::secondaryText());
        });
        m_button->show();
        break;
    case ShellText::UpdatePillForm::restart:
        m_button->setHelpText(compact ? ShellText::updateRestartTitle(state) : QString());
        m_button->setAction([this] { m_state.restartToUpdate(); });
        m_button->setPainter([state, compact](QPainter& p, const QRectF& r, const KitPaintedButtonState&) {
            fillContinuousRect(p, r, 11, T::primaryButtonGradient().brush(r));
            const QRectF inner = r.adjusted(10, 8, -10, -8);
            const qreal box = ShellPaint::symbolBox(11.5);
            const QFont title = ShellPaint::font(11.5, FontWeight::Semibold, FontDesign::Rounded);
            const QString text = compact ? QString() : ShellText::updateRestartTitle(state);
            // The gap of 6 counts only when there is text, so the compact symbol sits exactly in
            // the middle.
            const qreal total = box + (text.isEmpty() ? 0 : 6 + ShellPaint::width(title, text));
            // Limiting the total to the inner width stops a long title from pushing the symbol out
            // on the left. With a total of 240 in a width of 200, the start is 100 left of the
            // centre, which is the inner left edge.
            const qreal left = inner.center().x() - std::min(total, inner.width()) / 2;
            ShellPaint::symbol(p, QRectF(left, inner.center().y() - box / 2, box, box),
                QStringLiteral("arrow.triangle.2.circlepath"), 11.5, FontWeight::Bold, T::inkOnSilver());
            if (!text.isEmpty()) {
                ShellPaint::text(p, QRectF(left + box + 6, inner.top(), inner.right() - left - box - 6, inner.height()),
                    text, title, T::inkOnSilver());
            }
        });
        m_button->show();
        break;
    case ShellText::UpdatePillForm::progress:
    // Progress offers nothing to click: paintEvent() draws it on the pill itself, and a visible
    // button would cover it.
    case ShellText::UpdatePillForm::none:
        m_button->hide();
        break;
    }
    setVisible(form != ShellText::UpdatePillForm::none);
    // The form can change while the widget keeps its size, and then Qt sends no resize event. The
    // direct call places the button for the new form; null is fine because the handler ignores its
    // argument.
    resizeEvent(nullptr);
    updateGeometry();
    update();
    // postEvent() takes ownership of the new event and delivers it from the event loop, so the
    // parent's layout does not run in the middle of refresh().
    if (parentWidget()) {
        // The column lays its foot out again: the pill takes room only while it shows something.
        QCoreApplication::postEvent(parentWidget(), new QEvent(QEvent::LayoutRequest));
    }
}

void SidebarUpdatePill::resizeEvent(QResizeEvent*)
{
    const auto form = ShellText::updatePillForm(m_state.updateState(), m_isCompact);
    if (form == ShellText::UpdatePillForm::offer && m_isCompact) {
        // The compact offer is a fixed 42 by 34 button centred in the width: a pill 68 wide puts
        // it at x = 13.
        m_button->setFixedButtonSize(QSize(42, 34));
        m_button->move((width() - 42) / 2, 0);
    } else {
        // The lower bound of 10 keeps the button from getting an empty size, as preferredHeight()
        // is 0 for the none form and the width may still be small before the first layout.
        m_button->setFixedButtonSize(QSize(std::max(width(), 10), std::max(preferredHeight(), 10)));
        m_button->move(0, 0);
    }
}

void SidebarUpdatePill::paintEvent(QPaintEvent*)
{
    const AppUpdateState state = m_state.updateState();
    // Offer and restart are drawn by the button's painter, so here they leave the pill's own
    // surface unpainted.
    if (ShellText::updatePillForm(state, m_isCompact) != ShellText::UpdatePillForm::progress) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect());
    MetallicCardLook::paint(p, card, 12, false);
    const QRectF inner = card.adjusted(9, 9, -9, -9);
    const QFont title = ShellPaint::font(11, FontWeight::Semibold);
    const QFont percent = ShellPaint::font(10, FontWeight::Regular, FontDesign::Monospaced);
    const QString percentText = ShellText::updateProgressPercent(state.progress());
    // The percentage is measured first and the title gets the rest less a gap of 6, so the two
    // texts do not overlap as the number grows.
    const qreal percentWidth = ShellPaint::width(percent, percentText);
    const qreal lineH = ShellPaint::height(title);
    ShellPaint::text(p, QRectF(inner.left(), inner.top(), inner.width() - percentWidth - 6, lineH),
        ShellText::updateProgressTitle(state), title, T::primaryText());
    ShellPaint::text(p, QRectF(inner.right() - percentWidth, inner.top(), percentWidth, lineH), percentText, percent,
        T::accentMint(), Qt::AlignRight | Qt::AlignVCenter);
    const QRectF bar(inner.left(), inner.top() + lineH + 4, inner.width(), 4);
    fillContinuousRect(p, bar, 2, QBrush(withOpacity(QColor(Qt::white), 0.12)));
    // The clamp keeps the filled part within the bar for values outside 0 to 1.
    const double fraction = std::clamp(state.progress(), 0.0, 1.0);
    if (fraction > 0) {
        // Once anything is done, the fill is at least 4 wide, twice its corner radius, so its
        // rounded ends keep their shape. On a bar 180 wide, 1% would be 1.8 and is drawn as 4.
        fillContinuousRect(p, QRectF(bar.left(), bar.top(), std::max(4.0, bar.width() * fraction), bar.height()), 2,
            QBrush(T::accentMint()));
    }
}

// ---- Engine and companion card -----------------------------------------------------------------------

SidebarEngineAndCompanionCard::SidebarEngineAndCompanionCard(AppState& state, bool isCompact, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_isCompact(isCompact)
{
    // The action is the same in both forms and is set once here; refresh() changes just the help
    // text, painter and place.
    m_companion = new KitPaintedButton(
        QSize(10, 10), {}, [this] { m_state.setSelectedSection(AppSection::glowreel); }, this);
    // These signals cover the values that refresh(), preferredHeight() and paintEvent() read. A
    // new value shown on the card needs its signal here, or the card goes stale. The braced list
    // also requires the signals to have one common type.
    for (auto signal : {&AppState::installedGlowreelURLChanged, &AppState::globalStatsChanged,
             &AppState::vpnLockStatusChanged, &AppState::isEngineSleepingChanged, &AppState::memoryTelemetryChanged,
             &AppState::configChanged, &AppState::freeDiskSpaceLabelChanged}) {
        connect(&m_state, signal, this, &SidebarEngineAndCompanionCard::refresh);
    }
    refresh();
}

void SidebarEngineAndCompanionCard::setCompact(bool isCompact)
{
    if (isCompact != m_isCompact) {
        m_isCompact = isCompact;
        refresh();
    }
}

int SidebarEngineAndCompanionCard::preferredHeight() const
{
    if (m_isCompact) {
        // From the top: inset 10, dot 7, gap 10, button 34, inset 10, which makes 71.
        // compactDotRect() and placeButton() rely on the same numbers.
        return 10 + 7 + 10 + 34 + 10;
    }
    // The second line comes and goes with the configuration and the disk label, so the height has
    // to ask for it just as paintEvent() does.
    const auto second = ShellText::engineCardSecondLine(
        m_state.config().bindNetworkInterface, m_state.freeDiskSpaceLabel(), m_state.globalStats());
    const qreal status = ShellPaint::height(ShellPaint::font(11, FontWeight::Semibold));
    const qreal line = ShellPaint::height(ShellPaint::font(10, FontWeight::Medium, FontDesign::Monospaced));
    const qreal button = 7 + ShellPaint::height(ShellPaint::font(11.5, FontWeight::Medium, FontDesign::Rounded)) + 7;
    // With a status row of 14, a second line of 12 and a button of 28, this adds up to 34, then
    // 54, then 96. Without the second line it is 76.
    qreal h = 12 + status + 8;
    if (second.kind != ShellText::EngineCardSecondLine::Kind::none) {
        h += line + 8;
    }
    h += 2 + button + 12;
    // Rounding up keeps a fractional font height from cutting off the last pixel.
    return static_cast<int>(std::ceil(h));
}

void SidebarEngineAndCompanionCard::refresh()
{
    const bool linked = m_state.installedGlowreelURL().has_value();
    const bool compact = m_isCompact;
    m_companion->setHelpText(compact ? ShellText::companionCompactHelp(linked) : QString());
    // The painter captures the two flags by value, so a later link or form change shows only after
    // refresh() installs a new one.
    m_companion->setPainter([linked, compact](QPainter& p, const QRectF& r, const KitPaintedButtonState&) {
        const QColor markColor = linked ? T::accentMint() : T::secondaryText();
        if (compact) {
            ShellPaint::roundedFill(p, r, 10, withOpacity(QColor(Qt::white), 0.06));
            strokeRimInside(p, r, 10, T::chromeStroke().brush(r), 0.8);
            const QRectF mark(r.center().x() - 6.5, r.center().y() - 6.5, 13, 13);
            p.fillPath(OmbrixPlayMiniShape::path(mark), markColor);
            return;
        }
        ShellPaint::roundedFill(p, r, 9, withOpacity(QColor(Qt::white), 0.06));
        strokeRimInside(p, r, 9, T::chromeStroke().brush(r), 0.75);
        const QRectF inner = r.adjusted(10, 7, -10, -7);
        p.fillPath(OmbrixPlayMiniShape::path(QRectF(inner.left(), inner.center().y() - 5.5, 11, 11)), markColor);
        const qreal chevron = ShellPaint::symbolBox(9.5);
        ShellPaint::symbol(p, QRectF(inner.right() - chevron, inner.center().y() - chevron / 2, chevron, chevron),
            QStringLiteral("chevron.right"), 9.5, FontWeight::Semibold, T::mutedText());
        // The 18 is the mark's width of 11 plus a gap of 7; the chevron and a gap of 4 come off
        // the right.
        ShellPaint::text(p, QRectF(inner.left() + 18, inner.top(), inner.width() - 18 - chevron - 4, inner.height()),
            ShellText::companionButtonTitle(linked), ShellPaint::font(11.5, FontWeight::Medium, FontDesign::Rounded),
            T::primaryText());
    });
    // The button's size and place depend on the form, which can change without a resize event.
    placeButton();
    updateGeometry();
    update();
    if (parentWidget()) {
        QCoreApplication::postEvent(parentWidget(), new QEvent(QEvent::LayoutRequest));
    }
}

void SidebarEngineAndCompanionCard::placeButton()
{
    if (m_isCompact) {
        m_companion->setFixedButtonSize(QSize(36, 34));
        // The button hangs from the bottom edge. At the compact height of 71 its top is at 27,
        // which leaves the gap of 10 under the dot.
        m_companion->move((width() - 36) / 2, height() - 10 - 34);
        return;
    }
    // This is the same sum as the button part of preferredHeight(); if they differ, the button
    // runs into the row above or leaves a gap.
    const int buttonHeight = static_cast<int>(
        std::ceil(7 + ShellPaint::height(ShellPaint::font(11.5, FontWeight::Medium, FontDesign::Rounded)) + 7));
    m_companion->setFixedButtonSize(QSize(std::max(width() - 24, 10), buttonHeight));
    m_companion->move(12, height() - 12 - buttonHeight);
}

void SidebarEngineAndCompanionCard::resizeEvent(QResizeEvent*)
{
    placeButton();
}

QRectF SidebarEngineAndCompanionCard::compactDotRect() const
{
    // Painting and the tooltip's hit test share this rectangle, so the tip follows the dot. In a
    // card 68 wide it starts at x = 30.5.
    return QRectF(width() / 2.0 - 3.5, 10, 7, 7);
}

bool SidebarEngineAndCompanionCard::event(QEvent* event)
{
    // The dot is painted and is no widget of its own, so its tooltip is matched by position here.
    // The expanded card prints the memory figure and needs no tip.
    if (event->type() == QEvent::ToolTip && m_isCompact) {
        auto* help = static_cast<QHelpEvent*>(event);
        // A margin of 4 on each side turns the 7 wide dot into a target 15 wide.
        if (compactDotRect().adjusted(-4, -4, 4, 4).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), ShellText::compactMemoryHelp(m_state.memoryTelemetry()), this);
        } else {
            // Hiding the tip keeps the dot's text from staying up over other parts of the card.
            QToolTip::hideText();
        }
        return true;
    }
    // Other events must go on to QWidget, which calls paintEvent() and resizeEvent() from there.
    return QWidget::event(event);
}

void SidebarEngineAndCompanionCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect());
    const GlobalSessionStats& stats = m_state.globalStats();
    if (m_isCompact) {
        MetallicCardLook::paint(p, card, 12, false);
        p.setPen(Qt::NoPen);
        // The compact dot tells only whether the daemon is online; the frozen and idle states
        // appear in the expanded row.
        p.setBrush(stats.isDaemonOnline ? T::accentMint() : T::mutedText());
        p.drawEllipse(compactDotRect());
        return;
    }
    MetallicCardLook::paint(p, card, 14, false);
    const QRectF inner = card.adjusted(12, 12, -12, -12);
    const auto status = ShellText::expandedEngineStatus(m_state.vpnLockStatus(), m_state.isEngineSleeping(), stats);
    const QColor dot = status.tone == ShellText::StatusTone::warning ? T::accentWarning()
        : status.tone == ShellText::StatusTone::active               ? T::accentMint()
                                                                     : T::mutedText();
    const QFont word = ShellPaint::font(11, FontWeight::Semibold);
    const QFont memory = ShellPaint::font(10, FontWeight::Medium, FontDesign::Monospaced);
    const qreal rowH = ShellPaint::height(word);
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    p.drawEllipse(QRectF(inner.left(), inner.top() + rowH / 2 - 3, 6, 6));
    const QString memoryText = ShellText::expandedMemoryText(m_state.memoryTelemetry());
    const qreal memoryWidth = ShellPaint::width(memory, memoryText);
    // The word starts 12 in, past the dot of 6 and a gap of 6, and stops 6 before the memory text,
    // whose width is measured first.
    ShellPaint::text(p, QRectF(inner.left() + 12, inner.top(), inner.width() - 12 - memoryWidth - 6, rowH), status.word,
        word, T::primaryText());
    ShellPaint::text(p, QRectF(inner.right() - memoryWidth, inner.top(), memoryWidth, rowH), memoryText, memory,
        T::mutedText(), Qt::AlignRight | Qt::AlignVCenter);

    const auto second =
        ShellText::engineCardSecondLine(m_state.config().bindNetworkInterface, m_state.freeDiskSpaceLabel(), stats);
    // The row starts one gap of 8 below the status row, as preferredHeight() counts it.
    const qreal top = inner.top() + rowH + 8;
    if (second.kind == ShellText::EngineCardSecondLine::Kind::vpn) {
        const QFont font = ShellPaint::font(10, FontWeight::Semibold, FontDesign::Monospaced);
        // The height comes from the memory font although the text is drawn in a heavier one,
        // because preferredHeight() reserves the row by that medium weight.
        const qreal h = ShellPaint::height(memory);
        const qreal box = ShellPaint::symbolBox(10);
        ShellPaint::symbol(p, QRectF(inner.left(), top + h / 2 - box / 2, box, box), QStringLiteral("lock.shield.fill"),
            10, FontWeight::Semibold, T::accentMint());
        ShellPaint::text(
            p, QRectF(inner.left() + box + 4, top, inner.width() - box - 4, h), second.text, font, T::accentMint());
    } else if (second.kind == ShellText::EngineCardSecondLine::Kind::freeSpace) {
        ShellPaint::text(p, QRectF(inner.left(), top, inner.width(), ShellPaint::height(memory)), second.text, memory,
            T::mutedText());
    }
}

} // namespace fernwake
