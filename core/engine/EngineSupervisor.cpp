#include "engine/EngineSupervisor.h"

#include "engine/TorrentDaemonError.h"

#include <QFile>

#include <mutex>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace fernwake {

// The second, lock-protected reference to the engine process, so that termination can stop it without
// entering the coroutines' world. Holds the process identifier: QProcess itself belongs to the main
// thread.
class EngineSupervisor::SyncDaemonBox {
public:
    void store(qint64 pid)
    {
        std::lock_guard guard(m_lock);
        m_pid = pid;
    }

    // Forgets the process if it is still the stored one (it ended by itself or failed to start).
    void clearIf(qint64 pid)
    {
        std::lock_guard guard(m_lock);
        if (m_pid == pid)
            m_pid.reset();
    }

    void terminateNow()
    {
        std::optional<qint64> taken;
        {
            std::lock_guard guard(m_lock);
            taken.swap(m_pid);
        }
        if (!taken)
            return;
        const qint64 pid = *taken;
        if (processIsAlive(pid))
            ::kill(static_cast<pid_t>(pid), SIGTERM);
        if (pid < 1)
            return;
        for (int sleeps = 0; processIsAlive(pid); ++sleeps) {
            if (sleeps == 12) {
                ::kill(static_cast<pid_t>(pid), SIGKILL);
                break;
            }
            ::usleep(10'000);
        }
    }

private:
    std::mutex m_lock;
    std::optional<qint64> m_pid;
};

// A zombie answers kill(pid, 0) until it is reaped, but it no longer runs.
bool EngineSupervisor::processIsAlive(qint64 pid)
{
    if (pid < 1)
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return true;
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X';
}

EngineSupervisor::EngineSupervisor(QObject* parent)
    : QObject(parent)
    , m_syncBox(std::make_shared<SyncDaemonBox>())
{ }

EngineSupervisor::~EngineSupervisor()
{
    m_syncBox->terminateNow();
    const auto children = findChildren<QProcess*>(QString(), Qt::FindDirectChildrenOnly);
    for (QProcess* child : children) {
        if (child->state() == QProcess::NotRunning)
            continue;
        child->terminate();
        if (!child->waitForFinished(200)) {
            child->kill();
            child->waitForFinished(1000);
        }
    }
}

QProcess* EngineSupervisor::start(const QString& program, const QStringList& arguments)
{
    auto* process = new QProcess(this);
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Standard input stays the application's own rather than a pipe that nobody writes to.
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    const pid_t parentPID = ::getpid();
    process->setChildProcessModifier([parentPID] {
        // The engine never outlives the application, even when the application is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parentPID)
            ::_exit(1);
    });
    process->start(QIODevice::NotOpen);
    if (!process->waitForStarted()) {
        const QString message = process->errorString();
        process->deleteLater();
        throw TorrentDaemonError::startupFailed(message);
    }

    const qint64 pid = process->processId();
    m_process = process;
    m_syncBox->store(pid);
    std::weak_ptr<SyncDaemonBox> box = m_syncBox;
    connect(process, &QProcess::finished, this, [box, pid] {
        if (auto strong = box.lock())
            strong->clearIf(pid);
    });
    return process;
}

std::optional<qint32> EngineSupervisor::pid() const
{
    if (!isRunning())
        return std::nullopt;
    const qint64 pid = m_process->processId();
    if (pid <= 0)
        return std::nullopt;
    return static_cast<qint32>(pid);
}

void EngineSupervisor::retire(QProcess* process)
{
    if (!process)
        return;
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // Deleting a running QProcess kills it at once; let it finish saving after SIGTERM instead.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
}

void EngineSupervisor::stop()
{
    m_syncBox->terminateNow();
    if (isRunning())
        m_process->terminate();
    retire(m_process.data());
    m_process = nullptr;
}

void EngineSupervisor::forgetEnded(QProcess* launched, qint64 pid)
{
    if (m_process == launched)
        m_process = nullptr;
    m_syncBox->clearIf(pid);
    retire(launched);
}

void EngineSupervisor::terminateNow()
{
    m_syncBox->terminateNow();
}

} // namespace fernwake
