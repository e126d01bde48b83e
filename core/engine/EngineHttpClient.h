#pragma once

// A small HTTP/1.1 client for the engine on 127.0.0.1, living on the thread of its owner. Every exchange
// with QNetworkAccessManager hops to its HTTP thread and back, which costs more than the engine takes to
// answer; polling a thousand transfers made that hop the whole price of a snapshot. Here the sockets are
// read where the coroutines run, connections are kept alive and reused, and a reused connection that the
// engine closed meanwhile is replaced once without the caller noticing.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QCoroTask>

#include <coroutine>

class QTcpSocket;

namespace fernwake {

class EngineHttpClient : public QObject {
    Q_OBJECT

public:
    struct Request {
        // On 127.0.0.1.
        quint16 port = 0;
        QByteArray method = "GET";
        // Path and query, already encoded.
        QByteArray target;
        // Left out of the request when empty.
        QByteArray contentType;
        QByteArray body;
        // Longest wait without any byte moving, as QNetworkRequest::setTransferTimeout.
        int timeoutMs = 75'000;

        void setContentType(const QString& type) { contentType = type.toLatin1(); }
    };

    // An HTTP reply with its status, or a transport failure described by transportError.
    struct Result {
        bool isHttpReply = false;
        int status = 0;
        QByteArray body;
        QByteArray contentType;
        QString transportError;
    };

    class Call;

    // Texts of the transport failures.
    static const QString kCannotConnectText;
    static const QString kConnectionLostText;
    static const QString kTimedOutText;
    static const QString kCancelledText;
    static const QString kBadReplyText;

    // resourceTimeoutMs: the longest any one exchange may take in all.
    explicit EngineHttpClient(int resourceTimeoutMs, QObject* parent = nullptr);
    ~EngineHttpClient() override;

    // Starts an exchange. The call belongs to this client; finish() awaits and frees it.
    Call* start(Request request);
    static QCoro::Task<Result> finish(Call* call);
    QCoro::Task<Result> send(Request request) { return finish(start(std::move(request))); }

    // Exchanges that ended, in any way, since this client was made.
    quint64 finishedCount() const { return m_finishedCount; }
    // Connections opened since this client was made.
    quint64 connectionCount() const { return m_connectionCount; }

    // Closes every idle connection.
    void closeIdleConnections();

private:
    friend class Call;

    struct IdleConnection {
        quint16 port = 0;
        QTcpSocket* socket = nullptr;
    };

    // A connected socket to the port kept from an earlier exchange, or nullptr.
    QTcpSocket* takeIdle(quint16 port);
    QTcpSocket* openConnection(quint16 port);
    void keepIdle(quint16 port, QTcpSocket* socket);
    void dropIdle(QTcpSocket* socket);

    // Above the reads a snapshot keeps in flight: a snapshot takes its replies in list order, so most of its
    // connections may finish and wait at once, and each one closed here was opened again for the next read.
    static constexpr qsizetype kIdleLimit = 16;

    int m_resourceTimeoutMs;
    QList<IdleConnection> m_idle;
    quint64 m_finishedCount = 0;
    quint64 m_connectionCount = 0;
};

class EngineHttpClient::Call : public QObject {
    Q_OBJECT

public:
    // Ends the exchange with kCancelledText unless it has ended already.
    void abort();
    bool isFinished() const { return m_done; }
    const Result& result() const { return m_result; }

    // Resumes its awaiter as soon as the exchange ends, with no turn of the event loop in between; the
    // call stays valid until the awaiter frees it (deleteLater).
    struct Awaiter {
        Call* call;
        bool await_ready() const noexcept { return call->m_done; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { call->m_waiter = waiter; }
        void await_resume() const noexcept { }
    };

private:
    friend class EngineHttpClient;

    enum class Stage { statusLine, headers, body, chunkSize, chunkData, chunkEnd, trailers, complete };

    Call(EngineHttpClient* client, Request request);

    void begin(bool allowReuse);
    void attach(QTcpSocket* socket);
    void detach();
    void writeRequest();
    void onReadyRead();
    void onClosed();
    void onIdleTimeout();
    // Reads what the buffer holds; false when the reply is malformed.
    bool parse();
    bool parseStatusLine(const QByteArray& line);
    bool parseHeaderLine(const QByteArray& line);
    void headersDone();
    void succeed();
    void fail(const QString& text);
    void end();

    EngineHttpClient* m_client;
    quint16 m_port;
    Request m_request;
    QPointer<QTcpSocket> m_socket;
    QTimer m_idleTimer;
    QTimer m_resourceTimer;
    bool m_reused = false;
    bool m_retried = false;
    bool m_gotBytes = false;
    bool m_done = false;
    std::coroutine_handle<> m_waiter;
    Result m_result;

    Stage m_stage = Stage::statusLine;
    QByteArray m_buffer;
    qsizetype m_headerBytes = 0;
    int m_minorVersion = 1;
    bool m_keepAlive = true;
    bool m_chunked = false;
    qint64 m_contentLength = -1;
    qint64 m_remaining = 0;
};

} // namespace fernwake
