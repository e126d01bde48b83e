#pragma once

// The main window's left column (brand header with its menu, one button per section, update pill,
// engine card) and the resize divider beside it.

#include "shell/SidebarLayout.h"
#include "state/AppSection.h"
#include "state/SidebarDisplayMode.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;

namespace fernwake {

class AppState;
class FernwakeBrandBadge;
class KitPaintedButton;
class SidebarEngineAndCompanionCard;
class SidebarUpdatePill;

SidebarForm sidebarForm(SidebarDisplayMode mode);
SidebarDisplayMode sidebarDisplayMode(SidebarForm form);

// The symbol of each section in the sidebar.
QString sectionSymbol(AppSection section);

class SidebarColumn : public QWidget {
    Q_OBJECT
public:
    // `toggle` runs the compact-expanded toggle with the form the column shows (double clicks).
    SidebarColumn(AppState& state, std::function<void(SidebarForm shown)> toggle, QWidget* parent = nullptr);

    void setForm(SidebarForm form);
    SidebarForm form() const { return m_form; }

    // For tests and screenshots.
    KitPaintedButton* sectionButton(AppSection section) const;
    KitPaintedButton* headerMenuButton() const { return m_menuButton; }
    KitPaintedButton* expandButton() const { return m_expandButton; }
    QMenu* headerMenu() const { return m_menu; }
    FernwakeBrandBadge* badge() const { return m_badge; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    void rebuildMenu();
    void refreshSectionButtons();
    QRectF titleBlockRect() const;

    AppState& m_state;
    std::function<void(SidebarForm)> m_toggle;
    SidebarForm m_form = SidebarForm::expanded;
    FernwakeBrandBadge* m_badge = nullptr;
    KitPaintedButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
    KitPaintedButton* m_expandButton = nullptr;
    QWidget* m_titleBlock = nullptr;
    QList<KitPaintedButton*> m_sectionButtons;
    SidebarUpdatePill* m_pill = nullptr;
    SidebarEngineAndCompanionCard* m_card = nullptr;
};

// The thin divider: widens and brightens under the pointer, pushes the resize cursor once and pops it
// once, double-clicks toggle, and drags resize, collapse or hide the column.
class SidebarResizeDivider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 6; // 2 of padding each side of a 1 or 2 wide line

    SidebarResizeDivider(AppState& state, std::function<void(SidebarForm shown)> toggle, QWidget* parent = nullptr);
    ~SidebarResizeDivider() override;

    // The column's present width and form, set by the window at each layout.
    void setColumn(double currentWidth, SidebarForm form);

    bool isHoveringResizeEdge() const { return m_isHoveringResizeEdge; }
    bool didPushResizeCursor() const { return m_didPushResizeCursor; }
    std::optional<double> dragStartWidth() const { return m_dragStartWidth; }

    // The drag's steps, as the pointer gives them (tests call these directly).
    void dragChanged(double translation);
    void dragEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void popCursor();

    AppState& m_state;
    std::function<void(SidebarForm)> m_toggle;
    double m_currentWidth = 0;
    SidebarForm m_form = SidebarForm::expanded;
    bool m_isHoveringResizeEdge = false;
    bool m_didPushResizeCursor = false;
    std::optional<double> m_dragStartWidth;
    std::optional<double> m_pressX;
    bool m_dragging = false;
};

} // namespace fernwake
