#pragma once

// Registration with the desktop: the user's copy of fernwake.desktop, so that magnet and fernwake
// links and .torrent files open with this build, and the default handler for each of those types
// that has none yet. What a bundle's first run does on the system it was written for.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace fernwake::DesktopRegistration {

inline constexpr const char* kDesktopFileName = "fernwake.desktop";

// The types the entry declares, in the order they are claimed.
QStringList handledMimeTypes();

// The packaged entry (Exec=fernwake %U, Icon=fernwake), as shipped in the application folder.
QString packagedEntry();

// The packaged entry with Exec and TryExec naming executablePath and Icon naming iconPath, quoted as
// the Desktop Entry format wants.
QString entryFor(const QString& executablePath, const QString& iconPath);

// The program of an entry's Exec line, unquoted; empty when there is none.
QString execProgram(const QString& entryText);

// Runs xdg-mime with the arguments and gives its standard output, or nullopt when it cannot run or
// fails.
using XdgMime = std::function<std::optional<QString>(const QStringList& arguments)>;
XdgMime systemXdgMime();

struct Outcome {
    bool wroteEntry = false;
    QStringList claimedTypes; // types this call made Fernwake the default for
    std::optional<QString> error;
};

// $XDG_DATA_HOME/applications, or ~/.local/share/applications.
QString userApplicationsFolder();

// Writes the entry into applicationsFolder when none is there or the one there starts another
// program, then claims every handled type that xdg-mime reports no default for. An entry that already
// starts this executable is left alone, and so are the handlers.
Outcome registerApplication(
    const QString& executablePath, const QString& iconPath, const QString& applicationsFolder, const XdgMime& xdgMime);

} // namespace fernwake::DesktopRegistration
