#include "engine/RqbitDaemonManager.h"

#include "engine/BinaryHelperLocator.h"
#include "engine/EngineLogging.h"
#include "engine/LoopbackPortReservation.h"
#include "engine/NetworkAndMemoryInspector.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QMetaObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <chrono>
#include <deque>

namespace fernwake {

namespace {

// How the helper ended, for the start failure: a process killed by a signal has no exit status. On Unix
// QProcess keeps the signal's number as the exit code of a crashed process.
QString helperEndingText(const QProcess& process)
{
    if (process.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("was killed by signal %1").arg(process.exitCode());
    return QStringLiteral("exited with status %1").arg(process.exitCode());
}

// The engine's exit status when another engine holds its persistence folder.
constexpr int kEngineExitSessionInUse = 3;

// What a request still waiting on the engine gets once its manager is destroyed: the engine is stopped
// by then, and the request must end without touching the manager again.
TorrentDaemonError managerDestroyedError()
{
    return TorrentDaemonError::startupFailed(QStringLiteral("The engine was stopped before it became ready."));
}

} // namespace

TorrentDaemonError RqbitDaemonManager::managerGoneError()
{
    return TorrentDaemonError::engineRequestFailed(QStringLiteral("The engine was stopped before it answered."));
}

RqbitDaemonManager::RqbitDaemonManager(
    std::optional<QString> persistenceDirectory, InterfaceProvider interfaceProvider, QObject* parent)
    : RqbitDaemonManager(Options{.persistenceDirectory = std::move(persistenceDirectory),
                             .interfaceProvider = std::move(interfaceProvider)},
        parent)
{ }

RqbitDaemonManager::RqbitDaemonManager(Options options, QObject* parent)
    : QObject(parent)
    , m_supervisor(new EngineSupervisor(this))
    , m_api(new EngineApiClient(options.timeouts, this))
    , m_snapshots(*m_api, std::move(options.detailCache), std::move(options.speedHistory))
{
    m_interfaceProvider = options.interfaceProvider
        ? std::move(options.interfaceProvider)
        : InterfaceProvider([] { return NetworkAndMemoryInspector::activeNetworkInterfaces(); });
    m_persistenceDirectory =
        options.persistenceDirectory ? *options.persistenceDirectory : defaultPersistenceDirectory();
    m_binaryLocator = options.binaryLocator ? std::move(options.binaryLocator)
                                            : BinaryLocator([] { return BinaryHelperLocator::findRqbit(); });
    m_bootstrapTrackers = options.bootstrapTrackers ? *options.bootstrapTrackers : defaultBootstrapTrackers();
}

RqbitDaemonManager::~RqbitDaemonManager() = default;

void RqbitDaemonManager::stopProcess()
{
    m_supervisor->stop();
    m_apiPort.reset();
    m_activeBoundAddress.reset();
    m_api->closeIdleConnections();
}

void RqbitDaemonManager::shutdownSync()
{
    m_supervisor->terminateNow();
}

void RqbitDaemonManager::shutdown()
{
    stopProcess();
    m_snapshots.forgetAllDetails();
}

void RqbitDaemonManager::hibernateForIdle()
{
    stopProcess();
}

std::optional<qint32> RqbitDaemonManager::currentPID() const
{
    return m_supervisor->pid();
}

std::optional<quint16> RqbitDaemonManager::currentAPIPort() const
{
    if (!engineIsRunning())
        return std::nullopt;
    return m_apiPort;
}

bool RqbitDaemonManager::isHelperInstalled() const
{
    return m_binaryLocator().has_value();
}

VPNTunnelLockStatus RqbitDaemonManager::enforceVPNKillSwitch(const EngineConfiguration& config)
{
    const VPNTunnelLockStatus status =
        NetworkAndMemoryInspector::evaluateVPNStatus(config.bindNetworkInterface, m_interfaceProvider());
    if (status.isFrozen() && m_supervisor->process())
        hibernateForIdle();
    return status;
}

QCoro::Task<void> RqbitDaemonManager::pauseFor(int ms)
{
    // Ends early when the manager goes: a restart or start-up waiting here resumes on the next turn of the
    // event loop and gives up, instead of staying suspended, its frames allocated, for good.
    QTimer timer;
    timer.setSingleShot(true);
    connect(this, &QObject::destroyed, &timer, [&timer] { timer.start(0); });
    timer.start(ms);
    co_await timer;
}

QCoro::Task<quint16> RqbitDaemonManager::restart(EngineConfiguration config)
{
    shutdown();
    const QPointer<RqbitDaemonManager> self(this);
    co_await pauseFor(m_api->timeouts().restartPauseMs);
    if (!self)
        throw managerDestroyedError();
    co_return co_await ensureRunning(std::move(config));
}

QCoro::Task<quint16> RqbitDaemonManager::ensureRunning(EngineConfiguration config)
{
    // The manager may be destroyed while this request is suspended; the pointer tells after each wait.
    const QPointer<RqbitDaemonManager> self(this);
    for (;;) {
        std::optional<NetworkInterfaceOption> bound;
        std::optional<QString> boundAddress;
        if (!config.bindNetworkInterface.isEmpty()) {
            const QList<NetworkInterfaceOption> interfaces = m_interfaceProvider();
            for (const NetworkInterfaceOption& option : interfaces) {
                if (option.name == config.bindNetworkInterface) {
                    bound = option;
                    break;
                }
            }
            if (!bound) {
                if (m_supervisor->process())
                    hibernateForIdle();
                throw TorrentDaemonError::vpnInterfaceUnavailable(config.bindNetworkInterface);
            }
            boundAddress = bound->addressSummary;
        }

        // A request that arrives while an engine is starting waits for that launch rather than
        // pinging an engine that is not up yet and relaunching it.
        if (m_launching) {
            co_await qCoro(this, &RqbitDaemonManager::launchSettled);
            if (!self)
                throw managerDestroyedError();
            continue;
        }

        if (m_apiPort && engineIsRunning() && m_activeConfig == config && m_activeBoundAddress == boundAddress) {
            const quint16 port = *m_apiPort;
            const bool answered = co_await m_api->ping(port);
            if (!self)
                throw managerDestroyedError();
            if (answered)
                co_return port;
            if (m_launching)
                continue;
        }
        co_return co_await launchEngine(std::move(config), std::move(bound));
    }
}

QCoro::Task<quint16> RqbitDaemonManager::launchEngine(
    EngineConfiguration config, std::optional<NetworkInterfaceOption> bound)
{
    if (m_launchHold)
        throw TorrentDaemonError::engineRequestFailed(*m_launchHold);
    m_launching = true;
    // The manager may be destroyed while the launch waits for readiness; its destructor stops the
    // engine, and from then on neither the guard nor the loop may touch it.
    const QPointer<RqbitDaemonManager> self(this);
    struct LaunchGuard {
        QPointer<RqbitDaemonManager> manager;
        ~LaunchGuard()
        {
            if (!manager)
                return;
            manager->m_launching = false;
            QMetaObject::invokeMethod(manager, &RqbitDaemonManager::launchSettled, Qt::QueuedConnection);
        }
    } guard{this};

    if (m_supervisor->process())
        hibernateForIdle();

    const std::optional<QString> executable = m_binaryLocator();
    if (!executable)
        throw TorrentDaemonError::helperBinaryMissing();

    const QString trackersFile = prepareLaunchEnvironment(config, m_persistenceDirectory, m_bootstrapTrackers);

    // Held until the launch ends, so that no other program takes the port before the engine listens on it.
    const LoopbackPortReservation reservation(kFallbackAPIPort);
    const quint16 port = reservation.port();
    const qint64 peerPort = resolveAvailableListenPort(config.listenPort);
    const auto power = NetworkAndMemoryInspector::currentPowerState();
    const bool lowPowerOrBattery = power.isLowPowerMode || power.onBattery;

    const QStringList arguments = buildDaemonArguments(config, port, peerPort, trackersFile, m_persistenceDirectory,
        config.defaultDownloadFolder, bound, lowPowerOrBattery);

    QProcess* process = m_supervisor->start(*executable, arguments);
    const qint64 pid = process->processId();
    m_apiPort = port;
    m_activeConfig = config;
    m_activeBoundAddress = bound ? std::optional<QString>(bound->addressSummary) : std::nullopt;

    QPointer<QProcess> launched = process;
    for (int counter = 0;; ++counter) {
        if (!launched || launched->state() == QProcess::NotRunning) {
            const QString ending = launched ? helperEndingText(*launched) : QStringLiteral("exited with status -1");
            if (m_supervisor->process() == launched)
                m_apiPort.reset();
            m_supervisor->forgetEnded(launched.data(), pid);
            if (launched && launched->exitStatus() == QProcess::NormalExit
                && launched->exitCode() == kEngineExitSessionInUse)
                throw TorrentDaemonError::startupFailed(
                    QStringLiteral("Another engine is using the session folder %1. Quit the other Fernwake and "
                                   "try again.")
                        .arg(m_persistenceDirectory));
            throw TorrentDaemonError::startupFailed(
                QStringLiteral("Helper %1. Check port %2 or proxy/VPN settings.").arg(ending).arg(config.listenPort));
        }
        const bool answered = co_await m_api->ping(port);
        if (!self)
            throw managerDestroyedError();
        if (answered)
            co_return port;
        co_await pauseFor(m_api->timeouts().readinessPauseMs);
        if (!self)
            throw managerDestroyedError();
        if (counter >= m_api->timeouts().readinessPingLimit - 1) {
            shutdown();
            throw TorrentDaemonError::startupFailed(
                QStringLiteral("Timed out waiting for local engine HTTP API on 127.0.0.1:%1.").arg(port));
        }
    }
}

bool RqbitDaemonManager::isTransportFailure(QNetworkReply* reply)
{
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return true;
    // Codes below 200 are connection, TLS and proxy failures; the 2xx-4xx ranges describe HTTP replies.
    const int error = reply->error();
    return error > 0 && error < 200;
}

QCoro::Task<RqbitDaemonManager::Snapshot> RqbitDaemonManager::fetchSnapshot(EngineConfiguration config)
{
    // The manager may be destroyed while a read is in flight; its client then resumes the read with a
    // cancellation, and the snapshot must end without touching the manager.
    const QPointer<RqbitDaemonManager> self(this);
    const quint16 port = co_await ensureRunning(config);
    if (!self)
        throw managerGoneError();

    EngineSnapshotReader::Session session = co_await m_snapshots.readSession(port);
    if (!self)
        throw managerGoneError();
    Snapshot snapshot;
    snapshot.stats = std::move(session.stats);
    snapshot.transfers.reserve(session.entries.size());
    // A few transfers' reads in flight at once, on as many kept-alive connections, taken in list order:
    // one after the other, each read waited a whole round trip, which cost more than its answer.
    std::deque<QCoro::Task<TransferItem>> reads;
    qsizetype next = 0;
    const auto readAhead = [&] {
        while (reads.size() < kSnapshotReadsInFlight && next < session.entries.size())
            reads.push_back(m_snapshots.readTransfer(port, session.entries.at(next++), config.defaultDownloadFolder));
    };
    readAhead();
    while (!reads.empty()) {
        QCoro::Task<TransferItem> read = std::move(reads.front());
        reads.pop_front();
        TransferItem item = co_await std::move(read);
        if (!self)
            throw managerGoneError();
        readAhead();
        const bool reachedRatio = EngineSnapshotReader::hasReachedTargetRatio(item, config);
        const qint64 engineID = item.engineID;
        snapshot.transfers.append(std::move(item));
        if (reachedRatio) {
            co_await pauseAtTargetRatio(engineID);
            if (!self)
                throw managerGoneError();
        }
    }
    co_return snapshot;
}

QCoro::Task<void> RqbitDaemonManager::pauseAtTargetRatio(qint64 engineID)
{
    try {
        co_await pauseTransfer(engineID, std::nullopt);
    } catch (const Error& error) {
        qCDebug(lcEngine) << "pausing transfer" << engineID
                          << "at its target ratio failed, the next snapshot retries:" << error.description();
    }
}

} // namespace fernwake
