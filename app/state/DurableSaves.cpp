/*
 * Turns the results of store writes into error toasts and yes-or-no confirmations. Background
 * results arrive through the handler set by watchWrites, while storedDurably awaits a commit and
 * storedNow forces a flush. They share m_writeFailing: a failed confirmation sets it too, so
 * background failures that follow stay silent until a background write succeeds.
 */
#include "state/DurableSaves.h"

#include "state/AppStateInternal.h"

#include <QFileInfo>

#include <QCoroFuture>

namespace fernwake {

DurableSaves::DurableSaves(
    std::shared_ptr<UserDefaultsStore> defaults, ShellState& shell, CancellationToken teardown, QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
    , m_shell(shell)
    , m_teardown(std::move(teardown))
{ }

void DurableSaves::watchWrites()
{
    // The handler is kept by the store, which is shared and may outlive this object.
    QPointer<DurableSaves> self(this);
    m_defaults->setWriteResultHandler([self](bool succeeded, const QString& reason) {
        if (self)
            self->onStoreWritten(succeeded, reason);
    });
}

QString DurableSaves::failureText(const QString& reason) const
{
    const QString folder = QFileInfo(m_defaults->filePath()).absolutePath();
    return QStringLiteral("Could not save in %1: %2. Your changes are kept and saved again at the next change.")
        .arg(folder, reason);
}

void DurableSaves::reportFailure(const QString& reason)
{
    m_shell.showToast(failureText(reason), true);
}

void DurableSaves::onStoreWritten(bool succeeded, const QString& reason)
{
    if (succeeded) {
        m_writeFailing = false;
        return;
    }
    // Once per run of failures; a confirmation that waits for the write says it again.
    if (m_writeFailing)
        return;
    m_writeFailing = true;
    reportFailure(reason);
}

QCoro::Task<bool> DurableSaves::storedDurably()
{
    const appstate::Liveness self(this, m_teardown);
    // This local share keeps the store alive through the await.
    const std::shared_ptr<UserDefaultsStore> store = m_defaults;
    const bool succeeded = co_await store->commit();
    if (!self)
        co_return false;
    if (!succeeded) {
        self->m_writeFailing = true;
        self->reportFailure(store->lastWriteError());
    }
    co_return succeeded;
}

bool DurableSaves::storedNow()
{
    m_defaults->flush();
    if (m_defaults->lastWriteSucceeded())
        return true;
    // Set before reporting, so the same failure is not told again by the background handler.
    m_writeFailing = true;
    reportFailure(m_defaults->lastWriteError());
    return false;
}

} // namespace fernwake
