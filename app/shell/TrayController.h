#pragma once

// The menu-bar extra on Linux: a tray icon whose symbol fills while anything downloads and whose
// tooltip carries the speed text; a left click toggles the pop-over at the icon, a right click offers
// "Open Fernwake" and "Quit". Where the desktop has no tray, nothing is shown.

#include <QObject>
#include <QPointer>

#include <functional>

class QMenu;
class QSystemTrayIcon;

namespace fernwake {

class AppState;
class MenuBarTransferPopoverView;

class TrayController : public QObject {
    Q_OBJECT
public:
    TrayController(AppState& state, std::function<void()> openMainWindow, QObject* parent = nullptr);
    ~TrayController() override;

    bool isAvailable() const { return m_tray != nullptr; }
    // The pop-over, made on first use.
    MenuBarTransferPopoverView* popover();
    void togglePopover();

private:
    void refreshIcon();
    void placePopover();

    AppState& m_state;
    std::function<void()> m_openMainWindow;
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_menu = nullptr;
    QPointer<MenuBarTransferPopoverView> m_popover;
    bool m_filled = false;
    bool m_iconSet = false;
};

} // namespace fernwake
