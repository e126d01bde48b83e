#pragma once

#include "update/AppReleaseInfo.h"
#include "update/StagedAppUpdate.h"

#include <QString>

#include <optional>

namespace fernwake {

// What the updater is doing, as the screens show it. The application state owns the one value and moves
// it between the cases; the updater's operations never read or set it.
class AppUpdateState {
public:
    enum class Kind { upToDate, available, downloading, verifying, readyToRestart, failed, idle, checking };

    AppUpdateState() = default; // idle

    static AppUpdateState upToDate(QString currentVersion);
    static AppUpdateState available(AppReleaseInfo release);
    static AppUpdateState downloading(double progress, QString version);
    static AppUpdateState verifying(QString version);
    static AppUpdateState readyToRestart(StagedAppUpdate staged);
    static AppUpdateState failed(QString message);
    static AppUpdateState idle() { return {}; }
    static AppUpdateState checking();

    Kind kind() const noexcept { return m_kind; }
    // True while checking, downloading or verifying.
    bool isBusy() const noexcept;

    // The running version of upToDate, the version of downloading and verifying, the message of failed;
    // empty otherwise.
    const QString& text() const noexcept { return m_text; }
    // The progress of downloading (0 to 1); 0 otherwise.
    double progress() const noexcept { return m_progress; }
    // The release of available.
    const std::optional<AppReleaseInfo>& release() const noexcept { return m_release; }
    // The staged update of readyToRestart.
    const std::optional<StagedAppUpdate>& staged() const noexcept { return m_staged; }

    // The same case with equal associated values.
    bool operator==(const AppUpdateState& other) const = default;

private:
    Kind m_kind = Kind::idle;
    QString m_text;
    double m_progress = 0.0;
    std::optional<AppReleaseInfo> m_release;
    std::optional<StagedAppUpdate> m_staged;
};

} // namespace fernwake
