#pragma once

// The platform calls for tests: everything asked is recorded in order, the answers are set up front.

#include "state/PlatformCalls.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace fernwake {

class RecordingPlatformCalls final : public PlatformCalls {
public:
    struct Call {
        QString name; // "openURL", "revealFile", "openWithApplication", "runOpenPanel", ...
        QList<QUrl> urls;
        QString text;
        std::optional<OpenPanelOptions> panel;
    };

    // Answers.
    std::optional<QString> clipboard;
    QList<QList<QUrl>> panelAnswers; // one per runOpenPanel, in order; empty list = cancelled
    std::optional<QUrl> glowreelApp;
    std::optional<QString> openWithError; // what openWithApplication reports
    bool openURLSucceeds = true;
    // Called at each openWithApplication before it answers (tests use it to see when it is reached).
    std::function<void(const QList<QUrl>&, const QUrl&)> onOpenWith;

    QList<Call> calls;
    int terminateCount = 0;

    QList<Call> callsNamed(const QString& name) const;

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

} // namespace fernwake
