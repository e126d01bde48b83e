// Transfer actions: pause and resume, the bulk actions, removal, file selection and showing files.

#include "state/AppState.h"
#include "state/AppStateInternal.h"

#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace fernwake {

using appstate::errorText;

// The wake happens before the coroutine starts. The coroutine takes its own copy of the transfer,
// because the caller's reference may no longer be valid after the first await.
void AppState::togglePauseResume(const TransferItem& transfer)
{
    wakeEngine();
    runTogglePauseResume(transfer);
}

QCoro::Task<void> AppState::runTogglePauseResume(TransferItem transfer)
{
    const appstate::Liveness self(this, m_teardown);
    // A completed transfer is resumed just like a paused one; every other phase leads to a pause.
    const bool resume = transfer.phase == TransferPhase::paused || transfer.phase == TransferPhase::completed;
    // A refusal has already been shown by runEngineAction, so this method only refreshes after a
    // success.
    const bool done = co_await runEngineAction([this, id = transfer.engineID, resume] {
        return resume ? m_daemon->resumeTransfer(id, m_config) : m_daemon->pauseTransfer(id, m_config);
    });
    if (done && self)
        co_await self->refreshEngineSnapshot();
}

// Runs one engine request and turns an exception into an error toast. The result is false both for
// a refusal and for a controller that is gone, so a caller must not report anything on false.
QCoro::Task<bool> AppState::runEngineAction(std::function<QCoro::Task<void>()> request)
{
    const appstate::Liveness self(this, m_teardown);
    std::optional<QString> failure;
    {
        // The idle test must not put the engine to sleep while this request is on its way to it.
        const appstate::InFlightCount<AppState> inFlight(this, m_addsInFlight, m_teardown);
        // The surrounding braces end the in-flight count before the toast and before the caller
        // asks for a snapshot.
        try {
            co_await request();
        } catch (const std::exception& error) {
            failure = errorText(error);
        }
    }
    if (!self)
        co_return false;
    if (failure) {
        self->showToast(*failure, true);
        co_return false;
    }
    co_return true;
}

void AppState::pauseAllTransfers()
{
    wakeEngine();
    runBulkPauseResume(true);
}

void AppState::resumeAllTransfers()
{
    wakeEngine();
    runBulkPauseResume(false);
}

// Sends the requests one after another, each awaited before the next. Refusals are swallowed, so
// the closing toast tells what was asked, not how many transfers obeyed.
QCoro::Task<void> AppState::runBulkPauseResume(bool pause)
{
    const appstate::Liveness self(this, m_teardown);
    // The idle test must not put the engine to sleep while this action is on its way to it.
    std::optional<appstate::InFlightCount<AppState>> inFlight(std::in_place, this, m_addsInFlight, m_teardown);
    // The loop walks a copy because m_transfers may be replaced during an await.
    const QList<TransferItem> list = m_transfers;
    for (const TransferItem& transfer : list) {
        if (!self)
            co_return;
        // Resuming picks paused transfers only; completed ones are left alone here, unlike in the
        // single toggle.
        const bool wanted = pause ? transfer.phase.isActiveTransfer() : transfer.phase == TransferPhase::paused;
        if (!wanted)
            continue;
        try {
            if (pause)
                co_await self->m_daemon->pauseTransfer(transfer.engineID, self->m_config);
            else
                co_await self->m_daemon->resumeTransfer(transfer.engineID, self->m_config);
        } catch (const std::exception&) {
            // One refused transfer does not stop the others.
        }
    }
    if (!self)
        co_return;
    // Ended by hand ahead of the scope, so the refresh does not run while this action still counts
    // as in flight.
    inFlight.reset();
    co_await self->refreshEngineSnapshot();
    if (self)
        self->showToast(pause ? QStringLiteral("Paused transfers.") : QStringLiteral("Resumed transfers."));
}

// The finished transfers are gathered before the wake: with none, the engine is left asleep and no
// toast appears.
void AppState::clearCompletedTransfers()
{
    QList<TransferItem> finished;
    for (const TransferItem& transfer : std::as_const(m_transfers)) {
        if (transfer.isFinished())
            finished.append(transfer);
    }
    if (finished.isEmpty())
        return;
    wakeEngine();
    runClearCompleted(finished);
}

QCoro::Task<void> AppState::runClearCompleted(QList<TransferItem> finished)
{
    const appstate::Liveness self(this, m_teardown);
    // The idle test must not put the engine to sleep while this action is on its way to it.
    std::optional<appstate::InFlightCount<AppState>> inFlight(std::in_place, this, m_addsInFlight, m_teardown);
    for (const TransferItem& transfer : finished) {
        if (!self)
            co_return;
        try {
            // The false keeps the downloaded files; only the engine's entry is removed.
            co_await self->m_daemon->removeTransfer(transfer.engineID, false, self->m_config);
        } catch (const std::exception&) {
            // Counted all the same: the toast names what was asked.
        }
    }
    if (!self)
        co_return;
    inFlight.reset();
    co_await self->refreshEngineSnapshot();
    if (self)
        self->showToast(QStringLiteral("Cleared %1 completed.").arg(finished.size()));
}

void AppState::removeTransfer(const TransferItem& transfer, bool deleteFiles)
{
    wakeEngine();
    runRemoveTransfer(transfer, deleteFiles);
}

QCoro::Task<void> AppState::runRemoveTransfer(TransferItem transfer, bool deleteFiles)
{
    const appstate::Liveness self(this, m_teardown);
    const QString id = transfer.id();
    // The inspector and the pending delete question let go of the transfer before the request is
    // sent, so neither points at it while it is being removed. They stay cleared if the engine
    // refuses.
    if (m_inspectedTransferID == id)
        setInspectedTransferID(std::nullopt);
    if (m_pendingDeleteTransfer && m_pendingDeleteTransfer->id() == id)
        setPendingDeleteTransfer(std::nullopt);

    // The engine is addressed by engineID, while the selections above are compared by id().
    const bool removed = co_await runEngineAction(
        [this, id = transfer.engineID, deleteFiles] { return m_daemon->removeTransfer(id, deleteFiles, m_config); });
    if (!removed || !self)
        co_return;
    co_await self->refreshEngineSnapshot();
    if (self)
        self->showToast(
            deleteFiles ? QStringLiteral("Deleted transfer and files.") : QStringLiteral("Removed (files kept)."));
}

// Sends the whole new selection, not the single change. With files 0 and 2 included, toggling 1
// sends 0, 1, 2 and toggling 2 sends just 0; with only 0 included, toggling 0 is refused.
void AppState::toggleFileInclusion(const TransferItem& transfer, qint64 fileIndex)
{
    QList<qint64> included;
    for (const TransferFileItem& file : transfer.files) {
        // Duplicate indices are dropped so that the size test below counts distinct files.
        if (file.isIncluded && !included.contains(file.index))
            included.append(file.index);
    }
    if (included.contains(fileIndex)) {
        if (included.size() < 2) {
            showToast(QStringLiteral("At least one file must stay selected."), true);
            return;
        }
        included.removeAll(fileIndex);
    } else {
        included.append(fileIndex);
    }
    std::sort(included.begin(), included.end());
    // Reached only with a selection that may be sent, so a refused toggle does not wake the
    // engine.
    wakeEngine();
    runFileSelection(transfer, included);
}

QCoro::Task<void> AppState::runFileSelection(TransferItem transfer, QList<qint64> indices)
{
    const appstate::Liveness self(this, m_teardown);
    try {
        co_await m_daemon->updateIncludedFiles(transfer.engineID, indices, m_config);
    } catch (const std::exception&) {
        // The snapshot below shows the engine's selection as it really is.
    }
    if (self)
        co_await self->refreshEngineSnapshot();
}

// Reveals the given file, or the sole file of a one-file transfer. A transfer with several files
// and no chosen one opens its output folder.
void AppState::revealInFinder(const TransferItem& transfer, const std::optional<TransferFileItem>& specificFile)
{
    std::optional<QString> relativePath;
    if (specificFile)
        relativePath = specificFile->relativePath;
    else if (transfer.files.size() == 1)
        relativePath = transfer.files.front().relativePath;

    if (relativePath) {
        QString folder = transfer.outputFolder;
        // A separator is added only when missing: "/data" and "a.iso" give "/data/a.iso", and so
        // does "/data/".
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        const QString path = folder + *relativePath;
        // A file that is not on disk falls through to opening the folder.
        if (QFileInfo::exists(path)) {
            m_services.platform->revealFile(path);
            return;
        }
    }
    m_services.platform->openURL(QUrl::fromLocalFile(transfer.outputFolder));
}

} // namespace fernwake
