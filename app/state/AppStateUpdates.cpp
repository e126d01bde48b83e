// Update control: the silent launch check, the user's check, download and staging, and the restart.

#include "state/AppState.h"
#include "state/AppStateInternal.h"

namespace fernwake {

using appstate::errorText;

// Waits out the delay and then runs the silent form of the check, which shows no toasts.
QCoro::Task<void> AppState::runLaunchUpdateCheck()
{
    QPointer<AppState> self(this);
    // The clock and the token are copied because the controller can be destroyed during the sleep,
    // and both are still used then.
    const std::shared_ptr<AppClock> clock = m_services.clock;
    const CancellationToken token = m_launchCheckTask;
    co_await clock->sleep(std::chrono::milliseconds(kLaunchUpdateCheckDelayMs), token, QStringLiteral("updateCheck"));
    // Only the controller's destruction cancels the wait; the check then has no one to report to.
    if (self && !token.isCancelled())
        co_await self->checkForUpdates(false);
}

// A check that the user did not start shows no checking state and no toast, but it still publishes
// its answer. The busy test keeps a check from replacing the state of a download under way.
QCoro::Task<void> AppState::checkForUpdates(bool userInitiated)
{
    if (m_updateState.isBusy())
        co_return;
    const appstate::Liveness self(this, m_teardown);
    if (userInitiated)
        assign(m_updateState, AppUpdateState::checking(), &AppState::updateStateChanged);

    const QString version = currentAppVersion();
    // Two levels tell three results apart: an empty outer value means the request threw, an empty
    // inner one means there is no newer release, and a full one carries the release.
    std::optional<std::optional<AppReleaseInfo>> answer;
    QString failure;
    try {
        answer = co_await m_updateService->checkForUpdates(version, currentBuildNumber(), m_services.manifestEndpoints);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    if (answer) {
        // An answer arrived, so the state is published for both kinds of check; userInitiated
        // decides only about the toast.
        if (!*answer) {
            self->assign(self->m_updateState, AppUpdateState::upToDate(version), &AppState::updateStateChanged);
            if (userInitiated)
                self->showToast(QStringLiteral("Up to date (v") + version + QStringLiteral(")."));
        } else {
            const AppReleaseInfo release = **answer;
            self->assign(self->m_updateState, AppUpdateState::available(release), &AppState::updateStateChanged);
            if (userInitiated)
                self->showToast(
                    QStringLiteral("Fernwake v") + release.version + QStringLiteral(" is ready to install."));
        }
    } else if (userInitiated) {
        // A silent check that fails skips this branch and leaves the state as it was.
        self->assign(self->m_updateState, AppUpdateState::failed(failure), &AppState::updateStateChanged);
        self->showToast(failure, true);
    }
}

// Works only from the available state. Moving to downloading before the coroutine starts makes a
// second call fail this test, so two downloads cannot begin from one offer.
void AppState::downloadAndPrepareUpdate()
{
    if (m_updateState.kind() != AppUpdateState::Kind::available || !m_updateState.release())
        return;
    // Copied out because the next assignment replaces the state that holds it.
    const AppReleaseInfo release = *m_updateState.release();
    assign(m_updateState, AppUpdateState::downloading(0.01, release.version), &AppState::updateStateChanged);
    runUpdateDownload(release);
}

QCoro::Task<void> AppState::runUpdateDownload(AppReleaseInfo release)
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
                    assign(
                        m_updateState, AppUpdateState::downloading(progress, version), &AppState::updateStateChanged);
            },
            Qt::QueuedConnection);
    };
    auto onVerifying = [this, version] {
        QMetaObject::invokeMethod(
            this,
            [this, version] {
                // This also moves the state past downloading, so progress reports that arrive
                // after it are dropped by their own test.
                if (m_updateState.kind() == AppUpdateState::Kind::downloading)
                    assign(m_updateState, AppUpdateState::verifying(version), &AppState::updateStateChanged);
            },
            Qt::QueuedConnection);
    };
    // After the try block either staged holds a value or failure holds the text, and the branch
    // below relies on staged alone.
    std::optional<StagedAppUpdate> staged;
    QString failure;
    try {
        staged = co_await m_updateService->downloadAndStageUpdate(
            release, QUrl::fromLocalFile(m_services.updateCacheParentDirectory), onProgress, onVerifying);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    if (staged) {
        // The staged update is kept inside the state, where restartToUpdate finds it.
        self->assign(self->m_updateState, AppUpdateState::readyToRestart(*staged), &AppState::updateStateChanged);
        self->showToast(QStringLiteral("Update v") + version + QStringLiteral(" verified. Click Restart to Update."));
    } else {
        self->assign(self->m_updateState, AppUpdateState::failed(failure), &AppState::updateStateChanged);
        self->showToast(failure, true);
    }
}

// Runs without awaiting and ends in one of three ways: an exception becomes the failed state, a
// restarting outcome shuts the application down, and any other outcome shows the archive to the
// user.
void AppState::restartToUpdate()
{
    if (m_updateState.kind() != AppUpdateState::Kind::readyToRestart || !m_updateState.staged())
        return;
    // Copied because the failure branch replaces the state it comes from.
    const StagedAppUpdate staged = *m_updateState.staged();
    std::optional<UpdateRestartOutcome> outcome;
    try {
        outcome = m_updateService->prepareRestartAndInstall(staged, m_services.currentBundleURL, m_services.currentPID);
    } catch (const std::exception& error) {
        const QString failure = errorText(error);
        assign(m_updateState, AppUpdateState::failed(failure), &AppState::updateStateChanged);
        showToast(failure, true);
        return;
    }
    if (outcome->kind() == UpdateRestartOutcome::Kind::restarting) {
        // The controller shuts itself down first, and only then is the application asked to quit.
        shutdownForTermination();
        m_services.platform->terminateApplication();
        return;
    }
    // The state stays readyToRestart on this path, so the user can try the restart again.
    m_services.platform->revealFile(outcome->dmgURL().toLocalFile());
    showToast(QStringLiteral("Opened verified update archive in Files."));
}

} // namespace fernwake
