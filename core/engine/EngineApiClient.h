#pragma once

// The engine manager's two HTTP clients: the engine's own interface on 127.0.0.1 (kept-alive
// connections, see EngineHttpClient) and remote .torrent downloads (a cookie-free session that follows
// the system's proxy settings).

#include "engine/EngineHttpClient.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoroTask>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace fernwake {

// How long the engine manager waits, in milliseconds. The defaults are the shipped values; tests inject
// shorter ones so that they need not wait them out.
struct EngineTimeouts {
    // A request to the engine's interface: no byte for this long fails it.
    int requestMs = 75'000;
    // The longest any one exchange may take in all.
    int resourceMs = 90'000;
    // The readiness and liveness probe.
    int pingMs = 1'200;
    // Pause, resume, forget and delete.
    int actionMs = 10'000;
    int fileSelectionMs = 8'000;
    // A remote .torrent download: no byte for this long fails it.
    int remoteTorrentMs = 20'000;
    // A fresh engine gets this many probes, this far apart, to answer.
    int readinessPingLimit = 50;
    int readinessPauseMs = 100;
    // Between stopping and relaunching the engine on an explicit restart.
    int restartPauseMs = 120;
};

class EngineApiClient : public QObject {
    Q_OBJECT

public:
    using Result = EngineHttpClient::Result;
    using Call = EngineHttpClient::Call;

    explicit EngineApiClient(EngineTimeouts timeouts, QObject* parent = nullptr);
    ~EngineApiClient() override;

    const EngineTimeouts& timeouts() const { return m_timeouts; }

    // Starts one exchange with the engine; finish() awaits and frees it.
    Call* start(quint16 port, const QByteArray& method, const QString& pathAndQuery, int timeoutMs,
        const QByteArray& body = {}, const QString& contentType = {});
    static QCoro::Task<Result> finish(Call* call) { return EngineHttpClient::finish(call); }
    QCoro::Task<Result> get(quint16 port, QString pathAndQuery, int timeoutMs);
    QCoro::Task<Result> post(
        quint16 port, QString pathAndQuery, int timeoutMs, QByteArray body = {}, QString contentType = {});

    // Whether an engine answers its session figures with a 2xx within the probe time-out.
    QCoro::Task<bool> ping(quint16 port);

    // Starts a GET through the remote session; the reply is aborted when the resource time-out passes.
    QNetworkReply* getRemote(const QNetworkRequest& request);

    void closeIdleConnections() { m_engine->closeIdleConnections(); }

private:
    EngineTimeouts m_timeouts;
    EngineHttpClient* m_engine = nullptr;
    QNetworkAccessManager* m_remote = nullptr;
};

} // namespace fernwake
