/*
 * Keeps a tray icon, its menu and a pop-over in step with AppState. Signals from the state lead to
 * refreshIcon(), which redraws the symbol only when its filled form changes but rewrites the
 * tooltip on each call. A plain click goes through togglePopover(), which sizes, places and then
 * shows the view. If the desktop has no tray, the constructor returns early and m_tray stays null,
 * which the later methods check for.
 */
#include "shell/TrayController.h"

#include "shell/MainWindow.h"
#include "shell/MenuBarPopover.h"
#include "shell/ShellText.h"

#include "kit/KitIcons.h"
#include "kit/MetallicTheme.h"
#include "state/AppState.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

namespace fernwake {

TrayController::TrayController(AppState& state, std::function<void()> openMainWindow, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_openMainWindow(std::move(openMainWindow))
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    m_tray = new QSystemTrayIcon(this);
    // A QMenu accepts only a widget as parent and setContextMenu() takes no ownership, so the
    // destructor has to delete this menu.
    m_menu = new QMenu();
    m_menu->addAction(QStringLiteral("Open Fernwake"), this, [this] {
        if (m_openMainWindow) {
            m_openMainWindow();
        }
    });
    m_menu->addAction(QStringLiteral("Quit"), this, [] { MainWindow::quitApplication(); });
    m_tray->setContextMenu(m_menu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            togglePopover();
        }
    });
    // The braced list needs all its signals to have the same pointer type; a signal with other
    // parameters needs its own connect.
    for (auto signal : {&AppState::transfersChanged, &AppState::pendingMagnetsChanged, &AppState::globalStatsChanged}) {
        connect(&m_state, signal, this, &TrayController::refreshIcon);
    }
    refreshIcon();
    m_tray->show();
}

TrayController::~TrayController()
{
    delete m_menu;
    delete m_popover;
}

void TrayController::refreshIcon()
{
    if (!m_tray) {
        return;
    }
    const bool filled = ShellText::trayIconFilled(m_state.activeDownloadCount());
    // m_filled starts as false, so without m_iconSet an idle start would look unchanged and the
    // tray would never get its first icon.
    if (!m_iconSet || filled != m_filled) {
        m_filled = filled;
        m_iconSet = true;
        const QString symbol = filled ? QStringLiteral("arrow.down.circle.fill") : QStringLiteral("arrow.down.circle");
        QIcon icon;
        for (const qreal ratio : {1.0, 2.0}) {
            icon.addPixmap(
                KitIcons::symbolPixmap(symbol, 18, FontWeight::Regular, MetallicTheme::primaryText(), ratio));
        }
        m_tray->setIcon(icon);
    }
    m_tray->setToolTip(ShellText::trayToolTip(m_state.globalStats().downloadSpeedBps));
}

MenuBarTransferPopoverView* TrayController::popover()
{
    if (!m_popover) {
        m_popover = new MenuBarTransferPopoverView(m_state, [this] {
            if (m_popover) {
                m_popover->hide();
            }
            if (m_openMainWindow) {
                m_openMainWindow();
            }
        });
        m_popover->setPopupBehaviour(true);
    }
    return m_popover;
}

void TrayController::togglePopover()
{
    MenuBarTransferPopoverView* view = popover();
    if (view->isVisible()) {
        view->hide();
        return;
    }
    // The size must be settled first, because placePopover() works from the view's width and
    // height.
    view->adjustSize();
    placePopover();
    view->show();
    view->raise();
    view->activateWindow();
}

void TrayController::placePopover()
{
    MenuBarTransferPopoverView* view = popover();
    const QRect icon = m_tray ? m_tray->geometry() : QRect();
    QScreen* screen =
        icon.isValid() ? QGuiApplication::screenAt(icon.center()) : QGuiApplication::screenAt(QCursor::pos());
    // screenAt() gives null for a point that lies on no screen.
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    QPoint topLeft;
    if (icon.isValid()) {
        // Under the icon on a top panel, above it on a bottom one.
        const bool below = icon.center().y() < area.center().y();
        topLeft =
            QPoint(icon.center().x() - view->width() / 2, below ? icon.bottom() + 6 : icon.top() - 6 - view->height());
    } else {
        // No icon geometry: the pointer's screen, top-right corner.
        topLeft = QPoint(area.right() - view->width() - 12, area.top() + 12);
    }
    // std::clamp needs its lower bound not to exceed the upper one, which the inner max ensures
    // when the view is wider than the screen. With an area from 0 to 1919 and a view 300 wide, x
    // stays between 4 and 1615.
    topLeft.setX(std::clamp(topLeft.x(), area.left() + 4, std::max(area.left() + 4, area.right() - view->width() - 4)));
    topLeft.setY(std::clamp(topLeft.y(), area.top() + 4, std::max(area.top() + 4, area.bottom() - view->height() - 4)));
    view->move(topLeft);
}

} // namespace fernwake
