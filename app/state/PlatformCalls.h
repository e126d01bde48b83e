#pragma once

// What the controller asks of the desktop: the clipboard, the file and folder choosers, opening files,
// folders and links, showing a file in the file manager, handing links to another application, finding
// the companion player and quitting. One small interface, so that the controller runs and is tested
// without a window; DesktopPlatformCalls (app/state/desktop) is the real one, RecordingPlatformCalls (in
// the testing library) the test double. The screens ask it too, through AppState::platform(). Nothing
// here runs a command through a shell.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <optional>

namespace fernwake {

struct OpenPanelOptions {
    QString title;
    QString message;
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    bool canCreateDirectories = false;
    // File-name filters in the chooser's form ("BitTorrent files (*.torrent)"); empty: any file.
    QStringList nameFilters;
    // The folder the chooser starts in; empty: its default.
    QString startFolder;

    bool operator==(const OpenPanelOptions& other) const = default;
};

class PlatformCalls {
public:
    virtual ~PlatformCalls() = default;

    // The clipboard's plain text; nullopt when it holds none.
    virtual std::optional<QString> clipboardText() = 0;
    virtual void setClipboardText(const QString& text) = 0;

    // Runs the chooser modally; the chosen files or folders, empty when cancelled.
    virtual QList<QUrl> runOpenPanel(const OpenPanelOptions& options) = 0;

    // Opens a file, folder or link with its default handler. False when nothing could be started.
    virtual bool openURL(const QUrl& url) = 0;
    // Shows the file's folder in the file manager with the file selected (the folder itself opened
    // where no file manager can select).
    virtual void revealFile(const QString& path) = 0;

    // Opens the links or files with the given application and waits until it has been started. nullopt on
    // success, else the reason in the user's words.
    virtual QCoro::Task<std::optional<QString>> openWithApplication(QList<QUrl> urls, QUrl applicationURL) = 0;
    // The same without waiting or a result.
    virtual void openWithApplicationDetached(const QList<QUrl>& urls, const QUrl& applicationURL) = 0;

    // The installed companion player, or nullopt.
    virtual std::optional<QUrl> locateGlowreelApp() = 0;

    // Asks the application to quit once the current event is handled.
    virtual void terminateApplication() = 0;
};

// A modal folder chooser that can create folders, starting in `startFolder`: the chosen folder's path,
// nullopt when cancelled.
inline std::optional<QString> chooseFolder(PlatformCalls& platform, const QString& title, const QString& startFolder)
{
    OpenPanelOptions options;
    options.title = title;
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    options.canCreateDirectories = true;
    options.startFolder = startFolder;
    const QList<QUrl> chosen = platform.runOpenPanel(options);
    if (chosen.isEmpty() || !chosen.constFirst().isLocalFile())
        return std::nullopt;
    return chosen.constFirst().toLocalFile();
}

} // namespace fernwake
