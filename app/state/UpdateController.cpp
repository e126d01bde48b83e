/*
 * Carries an app update from check to restart, with m_updateState as the shared record that
 * decides which step may run next. A check, delayed at launch or asked for by the user, can leave
 * a release available; downloading it moves the state through downloading and verifying to ready,
 * and only then does a restart go ahead. Checks and downloads are coroutines that can outlast the
 * controller, so they confirm it is still alive after waiting before they touch its members.
 * Failures of a user's check, a download or a restart become a failed state and an error toast.
 */
#include "state/UpdateController.h"

#include "state/AppStateInternal.h"

namespace fernwake {

using appstate::errorText;

UpdateController::UpdateController(AppUpdateService& service, Bundle bundle, std::shared_ptr<AppClock> clock,
    std::shared_ptr<PlatformCalls> platform, ShellState& shell, CancellationToken teardown,
    std::function<void()> shutdown, QObject* parent)
    : QObject(parent)
    , m_service(service)
    , m_bundle(std::move(bundle))
    , m_clock(std::move(clock))
    , m_platform(std::move(platform))
    , m_shell(shell)
    , m_teardown(std::move(teardown))
    , m_shutdown(std::move(shutdown))
{ }

UpdateController::~UpdateController()
{
    cancelTasks();
}

void UpdateController::cancelTasks()
{
    m_launchCheckTask.cancel();
}

QString UpdateController::currentAppVersion() const
{
    // The fallback applies only when the bundle has no short version; one that is present is
    // returned unparsed.
    return m_bundle.shortVersion.value_or(QStringLiteral("1.1.2"));
}

std::int64_t UpdateController::currentBuildNumber() const
{
    constexpr std::int64_t kFallbackBuild = 6;
    if (!m_bundle.version)
        return kFallbackBuild;
    // A whole decimal number with an optional leading sign, nothing else.
    const QString& text = *m_bundle.version;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    // toLongLong tolerates surrounding whitespace, so the trimmed comparison is what rejects it:
    // "+7" gives 7, while " 7", "7a" and a number too large for 64 bits all give 6.
    if (!ok || text.isEmpty() || text.trimmed() != text)
        return kFallbackBuild;
    return value;
}

void UpdateController::setUpdateState(const AppUpdateState& state)
{
    // Setting an equal state emits nothing, so repeated identical progress reports don't wake
    // listeners.
    if (m_updateState == state)
        return;
    m_updateState = state;
    emit updateStateChanged();
}

void UpdateController::startLaunchCheck()
{
    runLaunchUpdateCheck();
}

QCoro::Task<void> UpdateController::runLaunchUpdateCheck()
{
    QPointer<UpdateController> self(this);
    // The clock and token are copied into the coroutine's frame because members can't be read
    // after the wait until self is known to be alive.
    const std::shared_ptr<AppClock> clock = m_clock;
    const CancellationToken token = m_launchCheckTask;
    co_await clock->sleep(std::chrono::milliseconds(kLaunchUpdateCheckDelayMs), token, QStringLiteral("updateCheck"));
    // Only the controller's destruction cancels the wait; the check then has no one to report to.
    if (self && !token.isCancelled())
        co_await self->checkForUpdates(false);
}

QCoro::Task<void> UpdateController::checkForUpdates(bool userInitiated)
{
    // A check never interrupts a state that counts as busy; the request is dropped, not queued.
    if (m_updateState.isBusy())
        co_return;
    const appstate::Liveness self(this, m_teardown);
    if (userInitiated)
        setUpdateState(AppUpdateState::checking());

    const QString version = currentAppVersion();
    // Two levels keep three results apart: outer empty means the check threw, inner empty means no
    // newer release, and a value is the release to offer.
    std::optional<std::optional<AppReleaseInfo>> answer;
    QString failure;
    try {
        answer = co_await m_service.checkForUpdates(version, currentBuildNumber(), m_bundle.manifestEndpoints);
    } catch (const std::exception& error) {
        // The text is kept for later so that success and failure both pass the liveness check
        // before any member is used.
        failure = errorText(error);
    }
    if (!self)
        co_return;
    if (answer) {
        if (!*answer) {
            self->setUpdateState(AppUpdateState::upToDate(version));
            if (userInitiated)
                self->m_shell.showToast(QStringLiteral("Up to date (v") + version + QStringLiteral(")."));
        } else {
            const AppReleaseInfo release = **answer;
            self->setUpdateState(AppUpdateState::available(release));
            if (userInitiated)
                self->m_shell.showToast(
                    QStringLiteral("Fernwake v") + release.version + QStringLiteral(" is ready to install."));
        }
    } else if (userInitiated) {
        // A failed launch check is silent and leaves the state as it was.
        self->setUpdateState(AppUpdateState::failed(failure));
        self->m_shell.showToast(failure, true);
    }
}

void UpdateController::downloadAndPrepareUpdate()
{
    if (m_updateState.kind() != AppUpdateState::Kind::available || !m_updateState.release())
        return;
    // Copied because the next setUpdateState replaces the state that holds this release.
    const AppReleaseInfo release = *m_updateState.release();
    // Set before the download starts, since progress reports are accepted only in the downloading
    // state. It also makes a second call return at the guard above.
    setUpdateState(AppUpdateState::downloading(0.01, release.version));
    runUpdateDownload(release);
}

QCoro::Task<void> UpdateController::runUpdateDownload(AppReleaseInfo release)
{
    const appstate::Liveness self(this, m_teardown);
    const QString version = release.version;
    // The updater reports from its own threads; each report becomes one call on the main thread, dropped
    // when the controller is gone by then.
    auto onProgress = [this, version](double progress) {
        QMetaObject::invokeMethod(
            this,
            [this, version, progress] {
                // A report that arrives after the staging ended must not take the state back.
                if (m_updateState.kind() == AppUpdateState::Kind::downloading)
                    setUpdateState(AppUpdateState::downloading(progress, version));
            },
            Qt::QueuedConnection);
    };
    auto onVerifying = [this, version] {
        QMetaObject::invokeMethod(
            this,
            [this, version] {
                // Once this moves the state to verifying, progress reports still queued no longer
                // match downloading and are ignored.
                if (m_updateState.kind() == AppUpdateState::Kind::downloading)
                    setUpdateState(AppUpdateState::verifying(version));
            },
            Qt::QueuedConnection);
    };
    std::optional<StagedAppUpdate> staged;
    QString failure;
    try {
        staged = co_await m_service.downloadAndStageUpdate(
            release, QUrl::fromLocalFile(m_bundle.cacheParentDirectory), onProgress, onVerifying);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    if (staged) {
        self->setUpdateState(AppUpdateState::readyToRestart(*staged));
        self->m_shell.showToast(
            QStringLiteral("Update v") + version + QStringLiteral(" verified. Click Restart to Update."));
    } else {
        self->setUpdateState(AppUpdateState::failed(failure));
        self->m_shell.showToast(failure, true);
    }
}

void UpdateController::restartToUpdate()
{
    if (m_updateState.kind() != AppUpdateState::Kind::readyToRestart || !m_updateState.staged())
        return;
    const StagedAppUpdate staged = *m_updateState.staged();
    // Past the catch block this always holds a value, because a throw returns early.
    std::optional<UpdateRestartOutcome> outcome;
    try {
        outcome = m_service.prepareRestartAndInstall(staged, m_bundle.url, m_bundle.pid);
    } catch (const std::exception& error) {
        const QString failure = errorText(error);
        setUpdateState(AppUpdateState::failed(failure));
        m_shell.showToast(failure, true);
        return;
    }
    if (outcome->kind() == UpdateRestartOutcome::Kind::restarting) {
        // Shutdown has to come first, while the application is still running to carry it out.
        m_shutdown();
        m_platform->terminateApplication();
        return;
    }
    // Without a restart the app keeps running and the state stays readyToRestart, so the user can
    // try again.
    m_platform->revealFile(outcome->dmgURL().toLocalFile());
    m_shell.showToast(QStringLiteral("Opened verified update archive in Files."));
}

} // namespace fernwake
