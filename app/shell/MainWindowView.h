#pragma once

// The main window's content: brand background, the sidebar column with its divider, the selected
// section's screen, and above them the show-sidebar button, the drop hint, the inspector (50), the
// install prompt (60) and the toast (80). The whole view is the drop target for files and links and
// hosts the delete confirmation.

#include "shell/Overlays.h"
#include "shell/ScreenSet.h"
#include "shell/SidebarLayout.h"
#include "state/AppSection.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace fernwake {

class AppState;
class DeleteConfirmationDialog;
class DropHintView;
class ModalOverlay;
class OverlayTransition;
class KitPaintedButton;
class SidebarColumn;
class SidebarResizeDivider;
class ToastView;

class MainWindowView : public QWidget {
    Q_OBJECT
public:
    static constexpr double compactWidth = SidebarLayout::kCompactWidth;
    static constexpr double minExpandedWidth = SidebarLayout::kMinExpandedWidth;
    static constexpr double maxExpandedWidth = SidebarLayout::kMaxExpandedWidth;

    // `screens`: what each section shows, and the inspector; an empty set shows empty sections.
    explicit MainWindowView(AppState& state, ScreenSet screens = {}, QWidget* parent = nullptr);
    ~MainWindowView() override;

    AppState& state() const { return m_state; }

    // What the window shows now (after any running animation).
    SidebarForm shownSidebarForm() const { return m_shownForm; }
    double shownSidebarWidth() const { return m_targetWidth; }
    bool isDropTargeted() const { return m_dropHint != nullptr; }
    QWidget* detailScreen() const { return m_screen; }
    SidebarColumn* sidebar() const { return m_sidebar; }
    SidebarResizeDivider* divider() const { return m_divider; }
    KitPaintedButton* showSidebarButton() const { return m_showSidebar; }
    ModalOverlay* inspectorOverlay() const { return m_inspector; }
    ModalOverlay* installPromptOverlay() const { return m_prompt; }
    ToastView* toastView() const { return m_toast; }
    DeleteConfirmationDialog* deleteDialog() const { return m_deleteDialog; }
    // The overlays bottom to top, as stacked now (tests check the order).
    QList<QWidget*> overlayStack() const;

    // The compact-expanded toggle of the double clicks: drops a dragged width and switches from the form
    // shown, inside the row's animation.
    void toggleSidebarCompactExpanded(SidebarForm shown);

signals:
    // Once, after the view has painted for the first time.
    void firstPainted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void sidebarChanged(bool animate);
    void layoutRow();
    void showSelectedScreen();
    void refreshInspector();
    void refreshPrompt();
    void refreshToast();
    void refreshDeleteDialog();
    void restack();
    void placeToast();
    void hideDropHint();

    AppState& m_state;
    SidebarColumn* m_sidebar;
    SidebarResizeDivider* m_divider;
    QWidget* m_detail;
    QWidget* m_screen = nullptr;
    KitPaintedButton* m_showSidebar;
    DropHintView* m_dropHint = nullptr;
    QPointer<ModalOverlay> m_inspector;
    QString m_inspectorTransferID;
    QPointer<ModalOverlay> m_prompt;
    ToastView* m_toast = nullptr;
    QWidget* m_toastHost = nullptr;
    OverlayTransition* m_toastTransition = nullptr;
    QPointer<DeleteConfirmationDialog> m_deleteDialog;
    ScreenSet m_screens;

    // The row's animation: the column's width (or, for hidden, its slide and fade) between forms.
    SidebarForm m_shownForm = SidebarForm::expanded;
    double m_targetWidth = 0;
    double m_animatedWidth = 0;
    double m_slide = 1; // 1 in place, 0 off the leading edge
    QVariantAnimation m_rowAnimation;
    QPixmap m_sidebarPicture;
    QImage m_background;
    bool m_hasPainted = false;
};

} // namespace fernwake
