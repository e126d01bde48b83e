#pragma once

// The platform calls on a Linux desktop: QClipboard, QFileDialog, QDesktopServices, the file manager's
// org.freedesktop.FileManager1 interface on the session bus, and the application lookup for "open with".

#include "state/AppState.h"
#include "state/PlatformCalls.h"

namespace fernwake {

class DesktopPlatformCalls final : public PlatformCalls {
public:
    std::optional<QString> clipboardText() override;
    void setClipboardText(const QString& text) override;
    QList<QUrl> runOpenPanel(const OpenPanelOptions& options) override;
    bool openURL(const QUrl& url) override;
    void revealFile(const QString& path) override;
    QCoro::Task<std::optional<QString>> openWithApplication(QList<QUrl> urls, QUrl applicationURL) override;
    void openWithApplicationDetached(const QList<QUrl>& urls, const QUrl& applicationURL) override;
    std::optional<QUrl> locateGlowreelApp() override;
    void terminateApplication() override;
};

// The application's controller parts: AppStateServices::standard() with these platform calls.
AppStateServices desktopAppStateServices();

} // namespace fernwake
