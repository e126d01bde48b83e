/*
 * Lays out the sidebar, the selected screen and the overlays, and keeps them in step with
 * AppState. Control runs in a circle: buttons, close callbacks and dialogs change AppState, its
 * signals call a refresh method or sidebarChanged, and that compares the state with what is on
 * show and creates, updates or removes widgets. The sidebar's place follows from m_animatedWidth
 * and m_slide, which sidebarChanged sets at once or tick by tick and layoutRow turns into
 * geometry. During a slide paintEvent draws m_sidebarPicture instead of the live column.
 */
#include "shell/MainWindowView.h"

#include "shell/DropParsing.h"
#include "shell/Overlays.h"
#include "shell/ShellPaint.h"
#include "shell/SidebarView.h"

#include "engine/GlowreelBridge.h"
#include "kit/KitMotion.h"
#include "kit/KitPaintedButton.h"
#include "kit/MetallicCard.h"
#include "kit/MetallicTextButton.h"
#include "kit/MetallicTheme.h"
#include "state/AppState.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>
#include <QVBoxLayout>

namespace fernwake {

namespace {

using T = MetallicTheme;

constexpr int kRowAnimationMs = 200;
constexpr int kToastBottomPadding = 18;

} // namespace

MainWindowView::MainWindowView(AppState& state, ScreenSet screens, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_screens(std::move(screens))
{
    setAcceptDrops(true);
    setMinimumSize(880, 600);
    // The canvas covers every pixel: nothing needs clearing before a paint.
    setAttribute(Qt::WA_OpaquePaintEvent);

    auto toggle = [this](SidebarForm shown) { toggleSidebarCompactExpanded(shown); };
    m_detail = new QWidget(this);
    auto* detailLayout = new QVBoxLayout(m_detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    m_sidebar = new SidebarColumn(m_state, toggle, this);
    m_divider = new SidebarResizeDivider(m_state, toggle, this);

    m_showSidebar = new KitPaintedButton(
        QSize(44, 30),
        [](QPainter& p, const QRectF& r, const KitPaintedButtonState& s) {
            MetallicTextButton::paint(
                p, r, MetallicButtonStyle::Secondary, QString(), KitControlState{s.pressed ? 1.0 : 0.0});
            ShellPaint::symbol(p, r, QStringLiteral("sidebar.left"), 13, FontWeight::Semibold, T::primaryText());
        },
        [this] { m_state.setSidebarMode(SidebarDisplayMode::expanded); }, this);
    m_showSidebar->setHelpText(QStringLiteral("Show Sidebar (Ctrl+\\)"));
    m_showSidebar->move(14, 14);

    m_rowAnimation.setEasingCurve(kitEaseInOut());
    m_rowAnimation.setDuration(kRowAnimationMs);
    m_rowAnimation.setStartValue(0.0);
    m_rowAnimation.setEndValue(1.0);

    connect(&m_state, &AppState::sidebarModeChanged, this, [this] { sidebarChanged(true); });
    // During a drag of the divider the width follows without animation, so the column stays under
    // the pointer; outside a drag the change is animated.
    connect(&m_state, &AppState::sidebarCustomWidthChanged, this,
        [this] { sidebarChanged(!m_divider->dragStartWidth().has_value()); });
    connect(&m_state, &AppState::selectedSectionChanged, this, &MainWindowView::showSelectedScreen);
    connect(&m_state, &AppState::inspectedTransferIDChanged, this, &MainWindowView::refreshInspector);
    connect(&m_state, &AppState::transfersChanged, this, &MainWindowView::refreshInspector);
    connect(&m_state, &AppState::glowreelPromoEpisodeTitleChanged, this, &MainWindowView::refreshPrompt);
    connect(&m_state, &AppState::toastBannerChanged, this, &MainWindowView::refreshToast);
    connect(&m_state, &AppState::pendingDeleteTransferChanged, this, &MainWindowView::refreshDeleteDialog);

    // The signals report later changes only, so each part is brought up once by hand here. The
    // size comes first because sidebarChanged works from width().
    resize(1240, 790);
    sidebarChanged(false);
    showSelectedScreen();
    refreshInspector();
    refreshPrompt();
    refreshToast();
    refreshDeleteDialog();
}

MainWindowView::~MainWindowView()
{
    // No tick may reach layoutRow once the members it moves are being destroyed.
    m_rowAnimation.stop();
}

// Flips the form on show, not the stored mode: the two can differ, since effectiveForm also weighs
// the custom width and the window's width. The custom width is cleared so that it has no say in
// the form and width worked out for the new mode.
void MainWindowView::toggleSidebarCompactExpanded(SidebarForm shown)
{
    m_state.setSidebarCustomWidth(std::nullopt);
    m_state.setSidebarMode(sidebarDisplayMode(SidebarLayout::toggledForm(shown)));
}

// ---- Sidebar row -------------------------------------------------------------------------------------

void MainWindowView::sidebarChanged(bool animate)
{
    const auto custom = m_state.sidebarCustomWidth();
    const SidebarForm form = SidebarLayout::effectiveForm(sidebarForm(m_state.sidebarMode()), custom, width());
    const double target = SidebarLayout::resolvedWidth(form, custom, width());
    const SidebarForm previous = m_shownForm;
    const bool formChanged = form != previous;
    // Nothing to change and nothing running: only the geometry is redone, for instance when just
    // the height changed. While an animation runs a resize goes past this point, finds nothing to
    // animate and jumps to the end state, dropping a picture taken at the old height.
    if (!formChanged && target == m_targetWidth && !m_rowAnimation.state()) {
        layoutRow();
        return;
    }
    const double fromWidth = m_animatedWidth;
    const double fromSlide = m_slide;
    m_shownForm = form;
    m_targetWidth = target;
    m_showSidebar->setVisible(form == SidebarForm::hidden);
    // A change of form animates even when the caller passes false, as when a resize makes the
    // window too narrow for the old form. Before the window is visible everything is applied at
    // once.
    const bool run = KitAnimations::enabled() && isVisible() && (animate || formChanged);
    m_rowAnimation.stop();
    // Each run connects handlers that captured its own start and end values. Without this the
    // handlers of earlier runs would stay connected and pull the width and slide back towards
    // their own targets.
    disconnect(&m_rowAnimation, nullptr, this, nullptr);
    if (form != SidebarForm::hidden) {
        m_sidebar->setForm(form);
    }
    // A column being hidden keeps its width and only slides: from 240 the width stays at 240 while
    // m_slide goes from 1 to 0. The lower bound of 1 avoids an end width of zero.
    const double toWidth = form == SidebarForm::hidden ? std::max(fromWidth, 1.0) : target;
    const double toSlide = form == SidebarForm::hidden ? 0.0 : 1.0;
    if (!run) {
        m_animatedWidth = form == SidebarForm::hidden ? fromWidth : target;
        m_slide = toSlide;
        m_sidebarPicture = QPixmap();
        layoutRow();
        restack();
        update();
        return;
    }
    // Hiding and showing slide the column from the leading edge with a fade, drawn from its picture;
    // a change between compact and expanded animates the width.
    const bool sliding = (previous == SidebarForm::hidden) != (form == SidebarForm::hidden);
    double startWidth = fromWidth;
    // A column coming out of hiding starts at its full target width, whatever width was left from
    // before, so it slides in without also growing.
    if (sliding && previous == SidebarForm::hidden) {
        startWidth = target;
        m_animatedWidth = target;
        m_slide = 0;
        layoutRow();
    }
    if (sliding) {
        // The column is shown at its final size just long enough to be grabbed, then hidden. From
        // here on the non-null picture tells layoutRow to keep the live widgets hidden and
        // paintEvent to draw the picture.
        m_sidebar->setGeometry(0, 0, static_cast<int>(std::round(startWidth)), height());
        m_sidebar->show();
        m_sidebarPicture = m_sidebar->grab();
        m_sidebar->hide();
    }
    // Hiding starts from the present slide, so a hide asked for while the column is 0.4 of the way
    // in runs from 0.4 to 0 rather than jumping to 1 first.
    const double slideFrom = sliding && previous == SidebarForm::hidden ? 0.0 : fromSlide;
    connect(&m_rowAnimation, &QVariantAnimation::valueChanged, this, [=, this](const QVariant& value) {
        const double t = value.toDouble();
        m_animatedWidth = startWidth + (toWidth - startWidth) * t;
        m_slide = slideFrom + (toSlide - slideFrom) * t;
        layoutRow();
        update();
    });
    connect(&m_rowAnimation, &QVariantAnimation::finished, this, [this] {
        // The picture has to be dropped before layoutRow, which shows the live column and divider
        // again only when there is none.
        m_sidebarPicture = QPixmap();
        m_animatedWidth = m_shownForm == SidebarForm::hidden ? m_animatedWidth : m_targetWidth;
        m_slide = m_shownForm == SidebarForm::hidden ? 0.0 : 1.0;
        layoutRow();
        update();
    });
    m_rowAnimation.start();
    restack();
}

// Places column, divider and detail side by side, shifted left by the hidden share of the slide.
// With a column of 240, a divider of, say, 10 and m_slide at 0.5, the offset is 125: the column
// starts at -125, the divider at 115 and the detail at 125, taking the rest of the width. At a
// slide of 0 the detail fills the whole view.
void MainWindowView::layoutRow()
{
    const int w = static_cast<int>(std::round(m_animatedWidth));
    const int dividerW = SidebarResizeDivider::kWidth;
    const bool drawnFromPicture = !m_sidebarPicture.isNull();
    if (m_slide <= 0.0) {
        m_sidebar->hide();
        m_divider->hide();
        m_detail->setGeometry(rect());
        return;
    }
    const int offset = static_cast<int>(std::round((1.0 - m_slide) * (w + dividerW)));
    m_sidebar->setGeometry(-offset, 0, w, height());
    m_sidebar->setVisible(!drawnFromPicture);
    m_divider->setGeometry(w - offset, 0, dividerW, height());
    m_divider->setVisible(!drawnFromPicture);
    // The divider is given the width the column is heading for, not the one of this tick.
    m_divider->setColumn(m_targetWidth, m_shownForm);
    const int left = w + dividerW - offset;
    m_detail->setGeometry(left, 0, width() - left, height());
}

void MainWindowView::resizeEvent(QResizeEvent*)
{
    // The form and the width both depend on the view's width, so they are worked out again at each
    // size. The overlays below are in no layout and have to be resized by hand.
    sidebarChanged(false);
    for (QWidget* overlay : {static_cast<QWidget*>(m_inspector.data()), static_cast<QWidget*>(m_prompt.data()),
             static_cast<QWidget*>(m_dropHint)}) {
        if (overlay) {
            overlay->setGeometry(rect());
        }
    }
    placeToast();
}

void MainWindowView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The canvas and its glow change only with the size: drawn once into a picture and copied after.
    const qreal ratio = p.device()->devicePixelRatioF();
    if (m_background.isNull() || m_background.deviceIndependentSize() != QSizeF(size())
        || m_background.devicePixelRatio() != ratio) {
        // Opaque, so each frame copies it rather than blending it.
        m_background = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_RGB32);
        m_background.setDevicePixelRatio(ratio);
        QPainter canvas(&m_background);
        canvas.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect());
        canvas.fillRect(area, T::canvasGradient().brush(area));
        // The gradient runs between two circles around the top right corner: mint up to a radius
        // of 20, silver at 290, halfway, and fully transparent from 560 outwards.
        QRadialGradient glow(area.topRight(), 560, area.topRight(), 20);
        glow.setColorAt(0, withOpacity(T::accentMint(), 0.036));
        glow.setColorAt(0.5, withOpacity(T::accentSilverIce(), 0.032));
        glow.setColorAt(1, QColor(0, 0, 0, 0));
        canvas.fillRect(area, QBrush(glow));
    }
    p.drawImage(0, 0, m_background);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_sidebarPicture.isNull() && m_slide > 0) {
        const double w = m_sidebarPicture.deviceIndependentSize().width();
        p.setOpacity(m_slide);
        // Uses the same offset as layoutRow, so the picture's edge moves together with the detail;
        // the slide doubles as the opacity.
        p.drawPixmap(QPointF(-(1.0 - m_slide) * (w + SidebarResizeDivider::kWidth), 0), m_sidebarPicture);
        p.setOpacity(1);
    }
    if (!m_hasPainted) {
        // Set before the signal, so that it is sent once in the view's life.
        m_hasPainted = true;
        emit firstPainted();
        // Once the window is up, draw the install prompt's card, a toast and the column's other form
        // once off screen: their shadows, symbols and glyphs are then cached, so the first frame of
        // their transitions costs no more than the others.
        QTimer::singleShot(0, this, [this] {
            const qreal pixelRatio = devicePixelRatioF();
            auto warm = [pixelRatio](QWidget& widget, QSize size) {
                widget.resize(size);
                QImage picture((QSizeF(size) * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
                picture.setDevicePixelRatio(pixelRatio);
                picture.fill(Qt::transparent);
                widget.render(&picture);
            };
            GlowreelInstallModal modal(QString(), [] {}, {});
            warm(modal, modal.sizeHint());
            ToastView toast(ToastBanner{QUuid(), QStringLiteral("Fernwake"), false}, {});
            warm(toast, toast.sizeForWidth(width()));
            // The other form of the column draws its symbols at other sizes.
            SidebarColumn column(m_state, {});
            column.setForm(m_shownForm == SidebarForm::compact ? SidebarForm::expanded : SidebarForm::compact);
            warm(column, QSize(static_cast<int>(column.form() == SidebarForm::compact ? compactWidth : 217), height()));
        });
    }
}

// ---- Detail ------------------------------------------------------------------------------------------

void MainWindowView::showSelectedScreen()
{
    // Only the selected screen exists: its own view state ends with the switch.
    if (m_screen) {
        m_screen->hide();
        // Deferred, because the click that switches the section may come from inside this screen,
        // whose handler must be able to return. It is hidden at once, so the layout gives its
        // place to the new screen.
        m_screen->deleteLater();
        m_screen = nullptr;
    }
    if (const ScreenFactory factory = m_screens.factory(m_state.selectedSection())) {
        m_screen = factory(m_state, m_detail);
        // A section without a factory, or a factory that returns null, leaves the detail empty.
        if (m_screen) {
            m_detail->layout()->addWidget(m_screen);
            m_screen->show();
        }
    }
}

// ---- Overlays ----------------------------------------------------------------------------------------

QList<QWidget*> MainWindowView::overlayStack() const
{
    // Qt keeps children in stacking order, so the list runs from the lowest overlay to the
    // topmost. A toast that is already leaving is not in it, as m_toastHost no longer points to
    // it.
    QList<QWidget*> stack;
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && widget->isVisible()
            && (widget == m_showSidebar || widget == m_dropHint || widget == m_inspector || widget == m_prompt
                || widget == m_toastHost)) {
            stack.append(widget);
        }
    }
    return stack;
}

void MainWindowView::restack()
{
    // Each raise puts a widget above the ones before it, so the order of this list is the stacking
    // order: the sidebar button lowest, then drop hint, inspector, prompt and toast. Call it after
    // creating an overlay, since a new child starts on top of its siblings.
    for (QWidget* overlay : {static_cast<QWidget*>(m_showSidebar), static_cast<QWidget*>(m_dropHint),
             static_cast<QWidget*>(m_inspector.data()), static_cast<QWidget*>(m_prompt.data()), m_toastHost}) {
        if (overlay) {
            overlay->raise();
        }
    }
}

void MainWindowView::refreshInspector()
{
    const std::optional<TransferItem> inspected = m_state.inspectedTransfer();
    if (!inspected) {
        if (m_inspector) {
            m_inspector->dismiss();
            m_inspector = nullptr;
        }
        m_inspectorTransferID.clear();
        return;
    }
    // Also reached at every transfersChanged; the same transfer keeps its panel, so progress
    // updates do not rebuild it or lose what the user is doing in it.
    if (m_inspector && m_inspectorTransferID == inspected->id()) {
        return;
    }
    if (m_inspector) {
        m_inspector->dismiss();
    }
    // Closing only clears the state; the change signal then comes back to this method, which
    // dismisses the overlay. Button, Escape and outside changes thus share one way out.
    auto close = [this] { m_state.setInspectedTransferID(std::nullopt); };
    QWidget* content = nullptr;
    if (const InspectorFactory factory = m_screens.inspector()) {
        content = factory(m_state, *inspected, close, nullptr);
    }
    if (!content) {
        // Without a panel to show, an empty widget stands in, so the overlay still has content and
        // can be closed.
        content = new QWidget();
        content->setFixedSize(0, 0);
    }
    m_inspectorTransferID = inspected->id();
    m_inspector = new ModalOverlay(content, close, this);
    m_inspector->setOnEscape(close, KitEscape::Rank::panel);
    m_inspector->present();
    restack();
}

void MainWindowView::refreshPrompt()
{
    const std::optional<QString> title = m_state.glowreelPromoEpisodeTitle();
    if (!title) {
        if (m_prompt) {
            m_prompt->dismiss();
            m_prompt = nullptr;
        }
        return;
    }
    if (m_prompt) {
        // A new watch request while the prompt shows replaces the title in place.
        if (auto* modal = qobject_cast<GlowreelInstallModal*>(m_prompt->content())) {
            modal->setEpisodeTitle(*title);
            m_prompt->resize(size());
            // Resizing to the size it already has sends no event, so one is sent by hand to make
            // the overlay place its content again for the new title.
            QResizeEvent relayout(size(), size());
            QCoreApplication::sendEvent(m_prompt, &relayout);
        }
        return;
    }
    auto close = [this] { m_state.setGlowreelPromoEpisodeTitle(std::nullopt); };
    auto* modal = new GlowreelInstallModal(
        *title, close, [this] { m_state.platform().openURL(GlowreelBridge::glowreelDownloadURL()); });
    m_prompt = new ModalOverlay(modal, close, this);
    m_prompt->setOnEscape(close, KitEscape::Rank::prompt);
    m_prompt->present();
    restack();
}

void MainWindowView::placeToast()
{
    if (!m_toast || !m_toastHost) {
        return;
    }
    const QSize size = m_toast->sizeForWidth(width() - 40);
    // Counts on the toast's size including its shadow, so the visible card ends 18 pixels above
    // the bottom. At a view height of 790, a toast of 80 and a shadow of 24 the top is 716: the
    // widget reaches 796 and its card 772. The host stops at the view's bottom edge and cuts off
    // the rest of the shadow.
    const int top = height() - kToastBottomPadding - size.height() + MetallicCardLook::shadowMargins(true).bottom();
    m_toastHost->setGeometry((width() - size.width()) / 2, top, size.width(), height() - top);
    m_toast->setGeometry(0, 0, size.width(), size.height());
}

void MainWindowView::refreshToast()
{
    const std::optional<ToastBanner> banner = m_state.toastBanner();
    if (!banner) {
        if (m_toastHost && m_toastTransition) {
            // The members are cleared before the closing transition runs, so a banner arriving
            // meanwhile gets a new host instead of the one about to be deleted. The local pointer
            // keeps the old host for the final deleteLater.
            QWidget* host = m_toastHost;
            m_toastHost = nullptr;
            m_toast = nullptr;
            const int duration = host->property("fernwakeDismissedByButton").toBool() ? 150 : 200;
            m_toastTransition->run(0.0, duration, [host] { host->deleteLater(); });
            m_toastTransition = nullptr;
        }
        return;
    }
    if (m_toast) {
        // A new banner replaces the shown one in place.
        m_toast->setBanner(*banner);
        placeToast();
        return;
    }
    m_toastHost = new QWidget(this);
    QWidget* host = m_toastHost;
    m_toast = new ToastView(
        *banner,
        [this, host] {
            // Has to come before the state changes: clearing the banner leads straight into
            // refreshToast, which reads this property to choose 150 ms over 200.
            host->setProperty("fernwakeDismissedByButton", true);
            m_state.setToastBanner(std::nullopt);
        },
        m_toastHost);
    // The banner's transition paints in its host, above the screens.
    class ToastHostPainter : public QObject {
    public:
        ToastHostPainter(QWidget* hostWidget, OverlayTransition* transition)
            : QObject(hostWidget)
            , m_transition(transition)
        { }
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && m_transition) {
                QPainter painter(static_cast<QWidget*>(parent()));
                m_transition->paint(painter);
            }
            // The event is passed on, so the host still gets its own paint handling.
            return false;
        }

    private:
        OverlayTransition* m_transition;
    };
    m_toastTransition = new OverlayTransition(m_toastHost, m_toast, OverlayTransition::Kind::moveFromBottom);
    auto* painterFilter = new ToastHostPainter(m_toastHost, m_toastTransition);
    m_toastHost->installEventFilter(painterFilter);
    placeToast();
    m_toastHost->show();
    m_toast->show();
    m_toastTransition->run(1.0, 180);
    restack();
}

void MainWindowView::refreshDeleteDialog()
{
    const std::optional<TransferItem> pending = m_state.pendingDeleteTransfer();
    if (!pending) {
        if (m_deleteDialog) {
            DeleteConfirmationDialog* dialog = m_deleteDialog;
            m_deleteDialog = nullptr;
            // Has to be set before reject(), which emits finished: the handler below then returns
            // early instead of treating a close that came from the state as the user's answer.
            dialog->setProperty("fernwakeClosedByController", true);
            dialog->reject();
        }
        return;
    }
    if (m_deleteDialog) {
        return;
    }
    auto* dialog = new DeleteConfirmationDialog(pending, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_deleteDialog = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog](int) {
        if (dialog->property("fernwakeClosedByController").toBool()) {
            return;
        }
        // A dialog closed without a choice counts as cancel and removes nothing.
        const auto choice = dialog->choice().value_or(DeleteConfirmationDialog::Choice::cancel);
        const std::optional<TransferItem> transfer = dialog->transfer();
        // Cleared before the state changes, so that the refreshDeleteDialog call that follows
        // finds no dialog to reject a second time.
        m_deleteDialog = nullptr;
        if (transfer && choice == DeleteConfirmationDialog::Choice::deleteFiles) {
            m_state.removeTransfer(*transfer, true);
        } else if (transfer && choice == DeleteConfirmationDialog::Choice::keepFiles) {
            m_state.removeTransfer(*transfer, false);
        }
        m_state.setPendingDeleteTransfer(std::nullopt);
    });
    // open() returns at once, unlike exec(); the answer arrives through finished.
    dialog->open();
}

// ---- Drop target -------------------------------------------------------------------------------------

void MainWindowView::dragEnterEvent(QDragEnterEvent* event)
{
    // Only the offered format is checked here; the URLs are read at the drop. A list holding
    // nothing but comments is therefore accepted and then has no effect.
    if (!event->mimeData() || !DropParsing::acceptsDrag(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (!m_dropHint) {
        m_dropHint = new DropHintView(this);
        m_dropHint->setGeometry(rect());
        m_dropHint->show();
        restack();
    }
}

void MainWindowView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData() && DropParsing::acceptsDrag(*event->mimeData())) {
        event->acceptProposedAction();
    }
}

void MainWindowView::dragLeaveEvent(QDragLeaveEvent*)
{
    hideDropHint();
}

void MainWindowView::hideDropHint()
{
    if (m_dropHint) {
        m_dropHint->hide();
        m_dropHint->deleteLater();
        m_dropHint = nullptr;
    }
}

void MainWindowView::dropEvent(QDropEvent* event)
{
    // A drop is not followed by a leave event, so the hint has to be removed here too, also when
    // the data is refused.
    hideDropHint();
    if (!event->mimeData() || !DropParsing::acceptsDrag(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const QList<QUrl> urls = DropParsing::droppedURLs(*event->mimeData());
    if (!urls.isEmpty()) {
        m_state.handleDroppedOrOpenedURLs(urls);
    }
}

} // namespace fernwake
