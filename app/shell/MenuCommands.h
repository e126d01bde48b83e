#pragma once

// The menu bar as data: menus, items in order, titles and Linux shortcuts. The window binds each
// command to its one controller call; the update item's title and state come from ShellText.

#include <QKeySequence>
#include <QList>
#include <QString>

#include <optional>

namespace fernwake {

enum class MenuCommand {
    updateItem, // "Check for Updates…" or "Restart to Update (v…)…"
    quit,
    openTorrentFile,
    addMagnetOrURL,
    pasteMagnet,
    addPodcastRule,
    pauseAll,
    resumeAll,
    syncRSS,
    toggleFilenames,
    toggleSidebar,
};

struct MenuItemDefinition {
    std::optional<MenuCommand> command; // none for a divider
    QString title; // the update item's title is set from the controller's state
    QKeySequence shortcut;
};

struct MenuDefinition {
    QString title;
    QList<MenuItemDefinition> items;
};

// "Fernwake", "File", "Transfers", in that order.
const QList<MenuDefinition>& menuLayout();

} // namespace fernwake
