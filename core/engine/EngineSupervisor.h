#pragma once

// The engine process: starting it as a child that never outlives the application, stopping it
// (terminate, then kill), and a second, lock-protected reference to it so that termination can stop it
// from any thread without entering the coroutines' world.

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace fernwake {

class EngineSupervisor : public QObject {
    Q_OBJECT

public:
    explicit EngineSupervisor(QObject* parent = nullptr);
    // Stops an engine that still runs: a child process never outlives its owner.
    ~EngineSupervisor() override;

    // Starts the engine; the process is the current one from then on. Throws
    // TorrentDaemonError::startupFailed when the program cannot be started.
    QProcess* start(const QString& program, const QStringList& arguments);
    // The current process, or nullptr.
    QProcess* process() const { return m_process.data(); }
    bool isRunning() const { return m_process && m_process->state() != QProcess::NotRunning; }
    // The system's process identifier of the running engine.
    std::optional<qint32> pid() const;

    // Terminates the current engine and forgets it; it is deleted once it has finished saving.
    void stop();
    // Forgets a launched process that ended on its own (and deletes it); `pid` is the one it had.
    void forgetEnded(QProcess* launched, qint64 pid);
    // Terminate-then-kill through the lock-protected reference only; safe from any thread, also while a
    // coroutine of the owner is suspended. Blocks for about 120 ms at most.
    void terminateNow();

    // Whether the process runs: a zombie answers kill(pid, 0) until it is reaped, but no longer runs.
    static bool processIsAlive(qint64 pid);

private:
    class SyncDaemonBox;

    void retire(QProcess* process);

    std::shared_ptr<SyncDaemonBox> m_syncBox;
    QPointer<QProcess> m_process;
};

} // namespace fernwake
