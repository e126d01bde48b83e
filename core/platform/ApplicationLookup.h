#pragma once

// Finding and starting another installed application, the counterpart of lookup by bundle identifier
// and "open with". An application is either an XDG desktop entry ("<id>.desktop" in the applications
// folders of the XDG data directories) or a self-contained application folder ("Name.app" holding
// bin/<name>). Opening runs the application's executable directly, never through a shell, with each
// link or file as one argument.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace fernwake::ApplicationLookup {

struct SearchPaths {
    QStringList desktopEntryFolders; // folders that hold *.desktop files
    QStringList applicationFolders; // folders that may hold Name.app
};

// The XDG applications folders (data home first), then /opt and the home folder's Applications.
SearchPaths systemSearchPaths();

// The desktop entry with one of the given ids (first folder wins) whose Exec program exists; its URL is
// the desktop file's. nullopt when none.
std::optional<QUrl> findDesktopEntry(const QStringList& desktopIds, const QStringList& desktopEntryFolders);

// "<folder>/<bundleName>" in the first application folder where it exists.
std::optional<QUrl> findApplicationFolder(const QString& bundleName, const QStringList& applicationFolders);

// The program and leading arguments that start an application found above: a desktop entry's Exec line
// split by its quoting rules with field codes removed, or the first executable in an application folder's
// bin/ (the lower-cased bundle name preferred). nullopt when it cannot be started.
struct LaunchCommand {
    QString program;
    QStringList arguments;
};
std::optional<LaunchCommand> launchCommand(const QUrl& applicationURL);

// Splits a desktop entry's Exec value into program and arguments; nullopt when the quoting is broken.
std::optional<QStringList> splitExecLine(const QString& exec);

// Starts the application detached with each URL as one argument (local files as paths). False when it
// cannot be started.
bool openWithApplication(const QUrl& applicationURL, const QList<QUrl>& urls);

} // namespace fernwake::ApplicationLookup
