#pragma once

// The one owner of the engine process and the one client of its HTTP interface on 127.0.0.1. It lives on
// the main thread; its operations are coroutines that interleave only where they co_await, so its state
// needs no lock. The only thing touched from other threads is the sync box, so that termination can
// stop the engine without waiting for a busy coroutine.

#include "engine/EngineHttpClient.h"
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
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace fernwake {

class RqbitDaemonManager : public QObject {
    Q_OBJECT

public:
    using InterfaceProvider = std::function<QList<NetworkInterfaceOption>()>;
    using BinaryLocator = std::function<std::optional<QString>()>;

    // What the engine's detail read says of one transfer.
    struct CachedTorrentDetail {
        struct FileEntry {
            qint64 index = 0;
            QString path;
            qint64 length = 0;
            bool included = true;
            bool isPadding = false;

            bool operator==(const FileEntry& other) const = default;
        };

        QString infoHash;
        QString name;
        QString outputFolder;
        QList<FileEntry> files;

        bool operator==(const CachedTorrentDetail& other) const = default;
    };

    // One element of the engine's transfer list.
    struct TorrentListEntry {
        qint64 id = 0;
        QString infoHash;
        QString name;
        QString outputFolder;

        bool operator==(const TorrentListEntry& other) const = default;
    };

    struct Snapshot {
        GlobalSessionStats stats;
        QList<TransferItem> transfers;
    };

    struct AddResponse {
        qint64 id = 0;
        CachedTorrentDetail detail;
    };

    // Time-outs of the engine's HTTP interface and of remote .torrent downloads, in milliseconds.
    static constexpr int kRequestTimeoutMs = 75'000;
    static constexpr int kResourceTimeoutMs = 90'000;
    static constexpr int kPingTimeoutMs = 1'200;
    static constexpr int kActionTimeoutMs = 10'000;
    static constexpr int kFileSelectionTimeoutMs = 8'000;
    static constexpr int kRemoteTorrentTimeoutMs = 20'000;
    static constexpr int kReadinessPingLimit = 50;
    static constexpr int kReadinessPauseMs = 100;
    static constexpr int kRestartPauseMs = 120;
    static constexpr int kSpeedHistoryLimit = 48;
    static constexpr quint16 kFallbackAPIPort = 30491;

    // persistenceDirectory: the engine's session folder; absent means "Fernwake/rqbit-session" in the
    // user's data folder. interfaceProvider: empty means NetworkAndMemoryInspector's live interface list.
    // Nothing is created on disk and no engine is launched here.
    explicit RqbitDaemonManager(std::optional<QString> persistenceDirectory = std::nullopt,
        InterfaceProvider interfaceProvider = {}, QObject* parent = nullptr);
    // Stops an engine that still runs: a child process never outlives its owner.
    ~RqbitDaemonManager() override;

    // Where the engine executable is looked for (BinaryHelperLocator::findRqbit unless replaced).
    void setBinaryLocator(BinaryLocator locator);
    // The trackers written into "default_trackers.txt" at each launch (defaultBootstrapTrackers unless
    // replaced).
    void setBootstrapTrackers(QStringList trackers);

    const QString& persistenceDirectory() const { return m_persistenceDirectory; }

    // Accessors of the mutable state.
    QProcess* process() const { return m_process.data(); }
    std::optional<quint16> apiPort() const { return m_apiPort; }
    void setApiPort(std::optional<quint16> port) { m_apiPort = port; }
    const std::optional<EngineConfiguration>& activeConfig() const { return m_activeConfig; }
    void setActiveConfig(std::optional<EngineConfiguration> config) { m_activeConfig = std::move(config); }
    const std::optional<QString>& activeBoundAddress() const { return m_activeBoundAddress; }
    void setActiveBoundAddress(std::optional<QString> address) { m_activeBoundAddress = std::move(address); }
    const QHash<qint64, CachedTorrentDetail>& detailCache() const { return m_detailCache; }
    void setDetailCache(QHash<qint64, CachedTorrentDetail> cache) { m_detailCache = std::move(cache); }
    const QList<SpeedSample>& speedHistory() const { return m_speedHistory; }
    void setSpeedHistory(QList<SpeedSample> history) { m_speedHistory = std::move(history); }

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
    QCoro::Task<quint16> restart(EngineConfiguration config);
    // The port of an answering engine launched with exactly `config` and the bound interface at its
    // current address; relaunches otherwise. Throws TorrentDaemonError or FileSystemError.
    QCoro::Task<quint16> ensureRunning(EngineConfiguration config);

    // Adds. Each returns the engine's identifier of the new transfer. focusFirstEpisode has no effect.
    QCoro::Task<qint64> addMagnetOrRemoteTorrent(QString text, EngineConfiguration config,
        std::optional<QString> customOutputFolder = std::nullopt, std::optional<bool> focusFirstEpisode = std::nullopt);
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

    // Reading the engine's replies. Lenient: a field of another JSON type counts as missing.
    static GlobalSessionStats parseGlobalStatsJSON(const QByteArray& data, std::optional<quint16> apiPort);
    // Bytes per second, never negative.
    static qint64 parseSpeedDictBps(const std::optional<QJsonObject>& speed);
    static QList<TorrentListEntry> parseTorrentListJSON(const QByteArray& data);
    static std::optional<CachedTorrentDetail> parseDetailObject(
        const QByteArray& data, const QString& fallbackOutputFolder);
    static TransferItem buildTransferItem(
        qint64 id, const CachedTorrentDetail& detail, const QByteArray& statsData, const QString& defaultOutputFolder);
    // Throws TorrentDaemonError when the reply is no object with an integer "id".
    static AddResponse parseAddResponse(const QByteArray& data, const QString& defaultOutputFolder);

signals:
    // Internal: a launch finished (ready or failed); callers that arrived meanwhile try again.
    void launchSettled();

private:
    class SyncDaemonBox;

    // The outcome of one HTTP exchange: a reply with a status, or a transport failure.
    using HttpResult = EngineHttpClient::Result;

    QCoro::Task<quint16> launchEngine(EngineConfiguration config, std::optional<NetworkInterfaceOption> bound);
    QCoro::Task<bool> ping(quint16 port);
    QCoro::Task<qint64> postTorrentPayload(QByteArray body, QString contentType, EngineConfiguration config,
        std::optional<QString> customOutputFolder, bool focusFirstEpisode);
    QCoro::Task<QByteArray> fetchRemoteTorrent(QUrl url);
    QCoro::Task<void> postEmptyAction(QString path);
    QCoro::Task<void> startIfStopped(std::optional<EngineConfiguration> config);
    bool engineIsRunning() const;
    bool engineIsRunningWithPort() const;
    // No HTTP reply, or one cut off by a network-level failure.
    static bool isTransportFailure(QNetworkReply* reply);

    // Requests to the engine go through m_engineClient; only remote .torrent links use m_session.
    static EngineHttpClient::Request engineRequest(quint16 port, const QString& pathAndQuery, int timeoutMs);
    EngineHttpClient::Call* send(
        const QByteArray& verb, EngineHttpClient::Request request, const QByteArray& body = {});
    static QCoro::Task<HttpResult> finish(EngineHttpClient::Call* call);
    // Starts the exchange; the reply is aborted when the resource time-out passes.
    QNetworkReply* send(const QByteArray& verb, const QNetworkRequest& request, const QByteArray& body = {});
    void stopProcess();
    void retire(QProcess* process);

    std::shared_ptr<SyncDaemonBox> m_syncBox;
    QPointer<QProcess> m_process;
    std::optional<quint16> m_apiPort;
    std::optional<EngineConfiguration> m_activeConfig;
    std::optional<QString> m_activeBoundAddress;
    QHash<qint64, CachedTorrentDetail> m_detailCache;
    QList<SpeedSample> m_speedHistory;
    QNetworkAccessManager* m_session = nullptr;
    EngineHttpClient* m_engineClient = nullptr;
    QString m_persistenceDirectory;
    InterfaceProvider m_interfaceProvider;

    BinaryLocator m_binaryLocator;
    QStringList m_bootstrapTrackers;
    bool m_launching = false;
};

} // namespace fernwake
