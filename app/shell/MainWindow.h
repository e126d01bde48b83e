#pragma once

// The main window: native decorations, the menu bar of the command table, the content view edge to
// edge below the title bar; minimum 880 by 600, opening at 1240 by 790.

#include "shell/MenuCommands.h"
#include "shell/ScreenSet.h"

#include <QHash>
#include <QMainWindow>

class QAction;

namespace fernwake {

class AppState;
class MainWindowView;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(AppState& state, ScreenSet screens = {}, QWidget* parent = nullptr);

    MainWindowView* view() const { return m_view; }
    QAction* action(MenuCommand command) const { return m_actions.value(static_cast<int>(command)); }
    // Runs one command as its menu item does.
    void runCommand(MenuCommand command);

    // Closing the window hides it when the tray keeps the application running, else quits.
    // Quit itself ends the application from every place it is offered: it asks no window, since a
    // window kept alive by the tray would veto it, and the controller stops the engine at aboutToQuit.
    static void quitApplication();
    void setKeepsRunningWhenClosed(bool keepsRunning) { m_keepsRunning = keepsRunning; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void refreshUpdateItem();

    AppState& m_state;
    MainWindowView* m_view;
    QHash<int, QAction*> m_actions;
    bool m_keepsRunning = false;
};

} // namespace fernwake
