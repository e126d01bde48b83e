#include "state/desktop/DesktopPlatformCalls.h"

#include "engine/GlowreelBridge.h"
#include "platform/ApplicationLookup.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>

namespace fernwake {

namespace {
constexpr int kFileManagerTimeoutMs = 2000;
}

std::optional<QString> DesktopPlatformCalls::clipboardText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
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
    // Qt's own dialog draws in the application's dark palette (a portal's or GTK's does not); it opens
    // in the asked folder or at home, never where the process was started.
    const QString start = !options.startFolder.isEmpty() && QFileInfo(options.startFolder).isDir() ? options.startFolder
                                                                                                   : QDir::homePath();
    QFileDialog dialog(nullptr, options.title, start);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (options.canChooseDirectories && !options.canChooseFiles) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    } else if (options.allowsMultipleSelection) {
        dialog.setFileMode(QFileDialog::ExistingFiles);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    dialog.setOption(QFileDialog::ReadOnly, !options.canCreateDirectories);
    if (!options.nameFilters.isEmpty())
        dialog.setNameFilters(options.nameFilters);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedUrls();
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
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kFileManagerTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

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
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace fernwake
