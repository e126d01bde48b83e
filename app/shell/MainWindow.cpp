/*
 * Wraps MainWindowView in a window with a menu bar and turns menu commands into calls on AppState.
 * The menus are built from the menuLayout table; each entry becomes a QAction that leads to
 * runCommand, so a new command needs both a table entry and a case there. The window keeps no copy
 * of the application's state: the update item is rewritten from it whenever it changes.
 */
#include "shell/MainWindow.h"
#include "kit/KitMenus.h"

#include "shell/MainWindowView.h"
#include "shell/ShellText.h"

#include "state/AppState.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>

namespace fernwake {

MainWindow::MainWindow(AppState& state, ScreenSet screens, QWidget* parent)
    : QMainWindow(parent)
    , m_state(state)
{
    setWindowTitle(QStringLiteral("Fernwake"));
    setObjectName(QStringLiteral("main"));
    m_view = new MainWindowView(m_state, std::move(screens), this);
    setCentralWidget(m_view);
    buildMenus();
    // Comes after buildMenus, since the menu bar's height depends on its entries. The bar is added
    // on top of the content size: at 24 pixels the minimum is 880 by 624 and the opening size 1240
    // by 814.
    setMinimumSize(880, 600 + menuBar()->sizeHint().height());
    resize(1240, 790 + menuBar()->sizeHint().height());
    connect(&m_state, &AppState::updateStateChanged, this, &MainWindow::refreshUpdateItem);
    // The signal reports later changes only; this sets the text for the present state and needs
    // the action made by buildMenus.
    refreshUpdateItem();
}

void MainWindow::buildMenus()
{
    for (const MenuDefinition& definition : menuLayout()) {
        QMenu* menu = menuBar()->addMenu(widgetLabel(definition.title));
        for (const MenuItemDefinition& item : definition.items) {
            // An entry without a command stands for a separator.
            if (!item.command) {
                menu->addSeparator();
                continue;
            }
            const MenuCommand command = *item.command;
            QAction* action = menu->addAction(widgetLabel(item.title));
            action->setShortcut(item.shortcut);
            // The shortcuts work wherever focus is in the window, also with the menu bar hidden.
            action->setShortcutContext(Qt::WindowShortcut);
            // The action is added to the window as well as the menu, which is what keeps its
            // shortcut alive while the menu bar is hidden.
            addAction(action);
            connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
            m_actions.insert(static_cast<int>(command), action);
        }
    }
}

void MainWindow::refreshUpdateItem()
{
    const ShellText::UpdateMenuItem item = ShellText::updateMenuItem(m_state.updateState());
    // action() gives null for a command the table does not list.
    if (QAction* update = action(MenuCommand::updateItem)) {
        update->setText(item.title);
        update->setEnabled(item.enabled);
    }
}

void MainWindow::runCommand(MenuCommand command)
{
    switch (command) {
    case MenuCommand::updateItem:
        // One item, three outcomes: a downloaded update is applied by restarting, a running check
        // is left alone, and otherwise a new check starts.
        if (m_state.updateState().kind() == AppUpdateState::Kind::readyToRestart) {
            m_state.restartToUpdate();
        } else if (!m_state.updateState().isBusy()) {
            // The settings screen shows the check's progress while it runs.
            m_state.setSelectedSection(AppSection::settings);
            m_state.checkForUpdates(true);
        }
        break;
    case MenuCommand::quit:
        quitApplication();
        break;
    case MenuCommand::openTorrentFile:
        m_state.openTorrentFilePanel();
        break;
    case MenuCommand::addMagnetOrURL:
        m_state.setSelectedSection(AppSection::transfers);
        // An error from an earlier attempt is cleared before the bar appears, so it does not open
        // showing it.
        m_state.setAddLinkError(std::nullopt);
        m_state.setShowInlineAddBar(true);
        break;
    case MenuCommand::pasteMagnet:
        m_state.pasteMagnetFromClipboard();
        break;
    case MenuCommand::addPodcastRule:
        m_state.setSelectedSection(AppSection::rssAutomation);
        break;
    case MenuCommand::pauseAll:
        m_state.pauseAllTransfers();
        break;
    case MenuCommand::resumeAll:
        m_state.resumeAllTransfers();
        break;
    case MenuCommand::syncRSS:
        m_state.syncAllRSSRules(false);
        break;
    case MenuCommand::toggleFilenames:
        m_state.toggleFilenameDisplayMode();
        break;
    case MenuCommand::toggleSidebar:
        m_state.toggleSidebar();
        break;
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_keepsRunning) {
        hide();
        // Ignoring the event stops Qt from closing the window that was just hidden; the transfers
        // go on under the tray.
        event->ignore();
        return;
    }
    event->accept();
    quitApplication();
}

void MainWindow::quitApplication()
{
    QCoreApplication::exit(0);
}

} // namespace fernwake
