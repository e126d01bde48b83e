#pragma once

// The confirmations that a change is on disk: a confirmation waits for (or forces) the store's write
// and becomes an error toast when the write failed; a failing background write is told once per run
// of failures.

#include "state/AppClock.h"
#include "state/ShellState.h"
#include "state/UserDefaultsStore.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <memory>

namespace fernwake {

class DurableSaves : public QObject {
    Q_OBJECT

public:
    DurableSaves(std::shared_ptr<UserDefaultsStore> defaults, ShellState& shell, CancellationToken teardown,
        QObject* parent = nullptr);

    // Listens to the store's background writes from now on.
    void watchWrites();
    // Waits until everything changed so far is on disk; false (with an error toast) when it is not.
    QCoro::Task<bool> storedDurably();
    // The same at once, for a confirmation of a user's edit that is shown before the operation returns.
    bool storedNow();
    // The error toast's text for a failed write.
    QString failureText(const QString& reason) const;
    // Tells the failure of the last write, as a confirmation that could not wait for it would.
    void reportFailure(const QString& reason);

private:
    void onStoreWritten(bool succeeded, const QString& reason);

    std::shared_ptr<UserDefaultsStore> m_defaults;
    ShellState& m_shell;
    CancellationToken m_teardown;
    bool m_writeFailing = false;
};

} // namespace fernwake
