#pragma once

// Update control: the silent check shortly after launch, the user's check, the download and staging
// with its progress, and the restart into the staged version.

#include "state/AppClock.h"
#include "state/PlatformCalls.h"
#include "state/ShellState.h"

#include "update/AppUpdateService.h"
#include "update/AppUpdateState.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace fernwake {

class UpdateController : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kLaunchUpdateCheckDelayMs = 4000;

    // The running application as the updater sees it.
    struct Bundle {
        std::optional<QString> shortVersion;
        std::optional<QString> version;
        QUrl url;
        qint32 pid = 0;
        QString cacheParentDirectory;
        QList<QUrl> manifestEndpoints;
    };

    // `shutdown` ends the application's work before a restart into the staged version.
    UpdateController(AppUpdateService& service, Bundle bundle, std::shared_ptr<AppClock> clock,
        std::shared_ptr<PlatformCalls> platform, ShellState& shell, CancellationToken teardown,
        std::function<void()> shutdown, QObject* parent = nullptr);
    ~UpdateController() override;

    const AppUpdateState& updateState() const { return m_updateState; }
    // The application's version ("1.1.2" without one) and build (6 without a whole decimal number).
    QString currentAppVersion() const;
    std::int64_t currentBuildNumber() const;

    // Checks once after kLaunchUpdateCheckDelayMs, silently.
    void startLaunchCheck();
    QCoro::Task<void> checkForUpdates(bool userInitiated);
    void downloadAndPrepareUpdate();
    void restartToUpdate();
    // Ends the launch check's wait.
    void cancelTasks();

signals:
    void updateStateChanged();

private:
    void setUpdateState(const AppUpdateState& state);
    QCoro::Task<void> runLaunchUpdateCheck();
    QCoro::Task<void> runUpdateDownload(AppReleaseInfo release);

    AppUpdateService& m_service;
    Bundle m_bundle;
    std::shared_ptr<AppClock> m_clock;
    std::shared_ptr<PlatformCalls> m_platform;
    ShellState& m_shell;
    CancellationToken m_teardown;
    std::function<void()> m_shutdown;
    AppUpdateState m_updateState;
    CancellationToken m_launchCheckTask;
};

} // namespace fernwake
