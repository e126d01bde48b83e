/*
 * Holds the menu bar's contents as one constant table, which menuLayout builds on its first call
 * and returns by reference from then on. The two small helpers shape its rows, so a command and a
 * divider share one type. The order of the rows is the order of the menus, and nothing here runs a
 * command.
 */
#include "shell/MenuCommands.h"

namespace fernwake {

namespace {

MenuItemDefinition item(MenuCommand command, const char* title, QKeySequence shortcut = {})
{
    // Titles are decoded as UTF-8 because several end in "…", which is not ASCII. Left out, the
    // shortcut is an empty QKeySequence, as for the update item.
    return {command, QString::fromUtf8(title), shortcut};
}

MenuItemDefinition divider()
{
    // The missing command is what marks a divider, so a reader must test command before taking its
    // value.
    return {std::nullopt, {}, {}};
}

} // namespace

// The reference stays valid until the program ends, and each caller gets the same list.
const QList<MenuDefinition>& menuLayout()
{
    // Command becomes Ctrl, Option becomes Alt; a Linux window has no application menu of the system,
    // so its items and Quit open the menu bar.
    static const QList<MenuDefinition> menus{
        {QStringLiteral("Fernwake"),
            {
                item(MenuCommand::updateItem, "Check for Updates…"),
                divider(),
                item(MenuCommand::quit, "Quit Fernwake", QKeySequence(Qt::CTRL | Qt::Key_Q)),
            }},
        {QStringLiteral("File"),
            {
                item(MenuCommand::openTorrentFile, "Open .torrent File…", QKeySequence(Qt::CTRL | Qt::Key_O)),
                item(MenuCommand::addMagnetOrURL, "Add Magnet or Torrent URL…", QKeySequence(Qt::CTRL | Qt::Key_L)),
                item(MenuCommand::pasteMagnet, "Paste Magnet from Clipboard",
                    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V)),
                divider(),
                item(MenuCommand::addPodcastRule, "Add Podcast-Style RSS Rule…",
                    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)),
            }},
        {QStringLiteral("Transfers"),
            {
                item(MenuCommand::pauseAll, "Pause All Transfers", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P)),
                item(MenuCommand::resumeAll, "Resume All Transfers", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R)),
                divider(),
                item(MenuCommand::syncRSS, "Sync RSS Subscriptions Now", QKeySequence(Qt::CTRL | Qt::Key_R)),
                item(MenuCommand::toggleFilenames, "Toggle Clean Titles / Raw Filenames",
                    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)),
                divider(),
                item(MenuCommand::toggleSidebar, "Toggle Sidebar", QKeySequence(Qt::CTRL | Qt::Key_Backslash)),
            }},
    };
    return menus;
}

} // namespace fernwake
