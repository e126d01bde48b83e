#pragma once

// The one owner of the engine process and the one client of its HTTP interface on 127.0.0.1. It lives on
// the main thread; its operations are coroutines that interleave only where they co_await, so its state
// needs no lock. The only thing touched from other threads is the supervisor's process reference, so
// that termination can stop the engine without waiting for a busy coroutine.
//
// The work is split along its seams: EngineSupervisor runs the process, EngineApiClient speaks HTTP,
// engine_replies reads the replies and EngineSnapshotReader takes the snapshots; this class decides
// when the engine must be (re)launched and what each operation asks of the engine.

#include "engine/AddCancellation.h"
#include "engine/EngineApiClient.h"
#include "engine/EngineReplyReaders.h"
#include "engine/EngineSnapshotReader.h"
#include "engine/EngineSupervisor.h"
#include "engine/NetworkInterfaceOption.h"
#include "engine/TorrentDaemonError.h"
#include "engine/VPNTunnelLockStatus.h"
#include "model/EngineConfiguration.h"
#include "model/GlobalSessionStats.h"
#include "model/SpeedSample.h"
#include "model/TransferItem.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

class QNetworkReply;

namespace fernwake {

// What a manager is made with. Every member has the shipped default; tests replace what they need.
struct RqbitDaemonOptions {
    // The engine's session folder; absent means "Fernwake/rqbit-session" in the user's data folder.
    std::optional<QString> persistenceDirectory;
    // The machine's interfaces; empty means NetworkAndMemoryInspector's live interface list.
    std::function<QList<NetworkInterfaceOption>()> interfaceProvider;
    // Where the engine executable is; empty means BinaryHelperLocator::findRqbit.
    std::function<std::optional<QString>()> binaryLocator;
    // The trackers written into "default_trackers.txt" at each launch; absent means
    // defaultBootstrapTrackers.
    std::optional<QStringList> bootstrapTrackers;
    EngineTimeouts timeouts;
    // Details and speed samples carried over from an earlier manager.
    QHash<qint64, CachedTorrentDetail> detailCache;
    QList<SpeedSample> speedHistory;
};

class RqbitDaemonManager : public QObject {
    Q_OBJECT

public:
    using InterfaceProvider = std::function<QList<NetworkInterfaceOption>()>;
    using BinaryLocator = std::function<std::optional<QString>()>;

    using Options = RqbitDaemonOptions;
    using CachedTorrentDetail = fernwake::CachedTorrentDetail;
    using TorrentListEntry = fernwake::TorrentListEntry;
    using AddResponse = EngineAddResponse;

    struct Snapshot {
        GlobalSessionStats stats;
        QList<TransferItem> transfers;
    };

    // The shipped time-outs of the engine's HTTP interface and of remote .torrent downloads, in
    // milliseconds (EngineTimeouts holds the ones a manager uses).
    static constexpr int kRequestTimeoutMs = EngineTimeouts{}.requestMs;
    static constexpr int kResourceTimeoutMs = EngineTimeouts{}.resourceMs;
    static constexpr int kPingTimeoutMs = EngineTimeouts{}.pingMs;
    static constexpr int kActionTimeoutMs = EngineTimeouts{}.actionMs;
    static constexpr int kFileSelectionTimeoutMs = EngineTimeouts{}.fileSelectionMs;
    static constexpr int kRemoteTorrentTimeoutMs = EngineTimeouts{}.remoteTorrentMs;
    static constexpr int kReadinessPingLimit = EngineTimeouts{}.readinessPingLimit;
    static constexpr int kReadinessPauseMs = EngineTimeouts{}.readinessPauseMs;
    static constexpr int kRestartPauseMs = EngineTimeouts{}.restartPauseMs;
    static constexpr qsizetype kSpeedHistoryLimit = EngineSnapshotReader::kSpeedHistoryLimit;
    static constexpr quint16 kFallbackAPIPort = 30491;
    // Transfers whose reads a snapshot keeps in flight at once.
    static constexpr size_t kSnapshotReadsInFlight = 8;

    // persistenceDirectory: the engine's session folder; absent means "Fernwake/rqbit-session" in the
    // user's data folder. interfaceProvider: empty means NetworkAndMemoryInspector's live interface list.
    // Nothing is created on disk and no engine is launched here.
    explicit RqbitDaemonManager(std::optional<QString> persistenceDirectory = std::nullopt,
        InterfaceProvider interfaceProvider = {}, QObject* parent = nullptr);
    explicit RqbitDaemonManager(Options options, QObject* parent = nullptr);
    // Stops an engine that still runs: a child process never outlives its owner.
    ~RqbitDaemonManager() override;

    const QString& persistenceDirectory() const { return m_persistenceDirectory; }

    // The state, for inspection.
    QProcess* process() const { return m_supervisor->process(); }
    std::optional<quint16> apiPort() const { return m_apiPort; }
    const std::optional<EngineConfiguration>& activeConfig() const { return m_activeConfig; }
    const std::optional<QString>& activeBoundAddress() const { return m_activeBoundAddress; }
    const QHash<qint64, CachedTorrentDetail>& detailCache() const { return m_snapshots.details(); }
    const QList<SpeedSample>& speedHistory() const { return m_snapshots.speedHistory(); }

    // Supervision.
    // Terminate-then-kill of the engine through the sync box only; safe from any thread, also while a
    // coroutine of this object is suspended. Blocks for about 120 ms at most.
    void shutdownSync();
    // Stops the engine and forgets every cached detail.
    void shutdown();
    // Stops the engine and keeps the cached details and the settings it ran with.
    void hibernateForIdle();
    std::optional<qint32> currentPID() const;
    std::optional<quint16> currentAPIPort() const;
    bool isHelperInstalled() const;
    VPNTunnelLockStatus enforceVPNKillSwitch(const EngineConfiguration& config);
    // While a reason is set no engine is launched: every call that would launch one fails with that
    // reason instead (settings that could not be read must not start an engine on defaults).
    void holdLaunches(std::optional<QString> reason) { m_launchHold = std::move(reason); }
    bool launchesHeld() const { return m_launchHold.has_value(); }
    QCoro::Task<quint16> restart(EngineConfiguration config);
    // The port of an answering engine launched with exactly `config` and the bound interface at its
    // current address; relaunches otherwise. Throws TorrentDaemonError or FileSystemError.
    QCoro::Task<quint16> ensureRunning(EngineConfiguration config);

    // Adds. Each returns the engine's identifier of the new transfer. focusFirstEpisode has no effect.
    // A cancelled `cancellation` aborts the .torrent download and keeps the add from the engine
    // (TorrentDaemonError engineRequestFailed "The add was cancelled.").
    QCoro::Task<qint64> addMagnetOrRemoteTorrent(QString text, EngineConfiguration config,
        std::optional<QString> customOutputFolder = std::nullopt, std::optional<bool> focusFirstEpisode = std::nullopt,
        AddCancellation cancellation = AddCancellation());
    QCoro::Task<qint64> addLocalTorrentFile(QString path, EngineConfiguration config,
        std::optional<QString> customOutputFolder = std::nullopt, std::optional<bool> focusFirstEpisode = std::nullopt);

    // Transfer actions. Without a configuration a stopped engine is not started.
    QCoro::Task<void> pauseTransfer(qint64 engineID, std::optional<EngineConfiguration> config = std::nullopt);
    QCoro::Task<void> resumeTransfer(qint64 engineID, std::optional<EngineConfiguration> config = std::nullopt);
    QCoro::Task<void> removeTransfer(
        qint64 engineID, bool deleteFiles, std::optional<EngineConfiguration> config = std::nullopt);
    QCoro::Task<void> updateIncludedFiles(
        qint64 engineID, QList<qint64> fileIndices, std::optional<EngineConfiguration> config = std::nullopt);

    // The session figures and one item per transfer, in the engine's list order.
    QCoro::Task<Snapshot> fetchSnapshot(EngineConfiguration config);

    // Launch environment.
    static const QStringList& defaultBootstrapTrackers();
    static QString defaultPersistenceDirectory();
    // Creates the download and persistence folders (FileSystemError when that fails), the watch folder
    // (failure ignored) and rewrites "default_trackers.txt" (failure ignored). Returns the trackers file.
    static QString prepareLaunchEnvironment(
        const EngineConfiguration& config, const QString& persistenceDirectory, const QStringList& trackers);
    // Creates a folder with its parents; throws FileSystemError with the system's reason.
    static void createFolder(const QString& path);
    static quint16 allocateLoopbackPort();
    static qint64 resolveAvailableListenPort(qint64 preferred);
    static QStringList buildDaemonArguments(const EngineConfiguration& config, quint16 apiPort, qint64 peerListenPort,
        const QString& trackersFilePath, const QString& persistencePath, const QString& downloadFolderPath,
        const std::optional<NetworkInterfaceOption>& boundInterface, bool lowPowerOrBattery);

    // Reading the engine's replies (engine_replies).
    static GlobalSessionStats parseGlobalStatsJSON(const QByteArray& data, std::optional<quint16> apiPort)
    {
        return engine_replies::parseGlobalStatsJSON(data, apiPort);
    }
    static qint64 parseSpeedDictBps(const std::optional<QJsonObject>& speed)
    {
        return engine_replies::parseSpeedDictBps(speed);
    }
    static QList<TorrentListEntry> parseTorrentListJSON(const QByteArray& data)
    {
        return engine_replies::parseTorrentListJSON(data);
    }
    static std::optional<CachedTorrentDetail> parseDetailObject(
        const QByteArray& data, const QString& fallbackOutputFolder)
    {
        return engine_replies::parseDetailObject(data, fallbackOutputFolder);
    }
    static TransferItem buildTransferItem(
        qint64 id, const CachedTorrentDetail& detail, const QByteArray& statsData, const QString& defaultOutputFolder)
    {
        return engine_replies::buildTransferItem(id, detail, statsData, defaultOutputFolder);
    }
    static AddResponse parseAddResponse(const QByteArray& data, const QString& defaultOutputFolder)
    {
        return engine_replies::parseAddResponse(data, defaultOutputFolder);
    }

signals:
    // Internal: a launch finished (ready or failed); callers that arrived meanwhile try again.
    void launchSettled();

private:
    using HttpResult = EngineApiClient::Result;

    QCoro::Task<quint16> launchEngine(EngineConfiguration config, std::optional<NetworkInterfaceOption> bound);
    QCoro::Task<qint64> postTorrentPayload(QByteArray body, QString contentType, EngineConfiguration config,
        std::optional<QString> customOutputFolder, bool focusFirstEpisode,
        AddCancellation cancellation = AddCancellation());
    QCoro::Task<QByteArray> fetchRemoteTorrent(QUrl url, AddCancellation cancellation = AddCancellation());
    QCoro::Task<void> pauseFor(int ms);
    QCoro::Task<void> postEmptyAction(QString path);
    QCoro::Task<void> startIfStopped(std::optional<EngineConfiguration> config);
    // The share-ratio rule's step of a snapshot, for a transfer that has uploaded its target share
    // (EngineSnapshotReader::hasReachedTargetRatio). A failure is left for the next snapshot to retry.
    QCoro::Task<void> pauseAtTargetRatio(qint64 engineID);
    bool engineIsRunning() const { return m_supervisor->isRunning(); }
    bool engineIsRunningWithPort() const;
    // No HTTP reply, or one cut off by a network-level failure.
    static bool isTransportFailure(QNetworkReply* reply);
    void stopProcess();
    // What a request gets when its manager was destroyed while it waited on the engine; it must end
    // without touching the manager again.
    static TorrentDaemonError managerGoneError();

    EngineSupervisor* m_supervisor = nullptr;
    EngineApiClient* m_api = nullptr;
    EngineSnapshotReader m_snapshots;
    std::optional<quint16> m_apiPort;
    std::optional<EngineConfiguration> m_activeConfig;
    std::optional<QString> m_activeBoundAddress;
    QString m_persistenceDirectory;
    InterfaceProvider m_interfaceProvider;
    BinaryLocator m_binaryLocator;
    QStringList m_bootstrapTrackers;
    bool m_launching = false;
    std::optional<QString> m_launchHold;
};

} // namespace fernwake
