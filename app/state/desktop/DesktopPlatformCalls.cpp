/*
 * Carries out the application's desktop requests through Qt, the session bus and the helpers for
 * application lookup. Calls that can fail report it by their result, except revealing a file,
 * which falls back to opening its folder, and the detached open, which ignores the outcome.
 */
#include "state/desktop/DesktopPlatformCalls.h"

#include "state/desktop/OpenPanelDialog.h"

#include "engine/GlowreelBridge.h"
#include "platform/ApplicationLookup.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>

namespace fernwake {

namespace {
// The longest the calling thread is held up by a file manager that does not answer.
constexpr int kFileManagerTimeoutMs = 2000;
}

std::optional<QString> DesktopPlatformCalls::clipboardText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Content without text, such as an image alone, gives nullopt, not an empty string.
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

void DesktopPlatformCalls::setClipboardText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

QList<QUrl> DesktopPlatformCalls::runOpenPanel(const OpenPanelOptions& options)
{
    // Over the window that asked, so the window manager keeps the chooser on top of it.
    OpenPanelDialog dialog(options, QApplication::activeWindow());
    // exec runs its own event loop until the dialog closes; cancelling gives an empty list.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.chosenUrls();
}

bool DesktopPlatformCalls::openURL(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

void DesktopPlatformCalls::revealFile(const QString& path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, which is left empty.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kFileManagerTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return;
    // Reached on an error reply, a timeout or a missing bus: the folder opens without the file
    // selected.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

// The result is an error text, so nullopt means success.
QCoro::Task<std::optional<QString>> DesktopPlatformCalls::openWithApplication(QList<QUrl> urls, QUrl applicationURL)
{
    if (ApplicationLookup::openWithApplication(applicationURL, urls))
        co_return std::nullopt;
    co_return QStringLiteral("The application at %1 could not be started.")
        .arg(applicationURL.isLocalFile() ? applicationURL.toLocalFile() : applicationURL.toString());
}

void DesktopPlatformCalls::openWithApplicationDetached(const QList<QUrl>& urls, const QUrl& applicationURL)
{
    ApplicationLookup::openWithApplication(applicationURL, urls);
}

std::optional<QUrl> DesktopPlatformCalls::locateGlowreelApp()
{
    return GlowreelBridge::locateGlowreelApp();
}

AppStateServices desktopAppStateServices()
{
    return AppStateServices::standard(std::make_shared<DesktopPlatformCalls>());
}

void DesktopPlatformCalls::terminateApplication()
{
    // Queued, so the current call finishes before the event loop handles the quit.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace fernwake
