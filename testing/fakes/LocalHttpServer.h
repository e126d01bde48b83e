#pragma once

// The tests' loopback HTTP/1.1 server, plain or over TLS. It runs on the test's own event loop (the one
// QCoro::waitFor spins), listens on 127.0.0.1 on a port the system picks, answers each connection once and
// closes it, and remembers every request it was sent. Replies can be cut short, left without a length,
// held back, stalled or dribbled, to show how a client copes.
//
// (The engine's tests stand in for a whole engine process with MiniHttpServer instead: its handlers may
// block, so it serves each connection on a thread of its own.)

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fernwake::testing {

class LocalHttpServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::string query; // the raw query text, as sent
        std::map<std::string, std::string> headers; // names lower-cased
        std::string body;
    };

    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = {}; // left out when empty
        QByteArray extraHeaders = {}; // whole lines, each ending in CRLF
        // Bytes of the body actually sent before the connection closes; -1 for all of it.
        qsizetype sendOnly = -1;
        // Leave out the Content-Length header (the body ends when the connection closes).
        bool noLength = false;
        // Announce this length instead of the body's.
        qsizetype announcedLength = -1;
    };

    using Handler = std::function<Response(const Request&)>;

    LocalHttpServer() = default;
    ~LocalHttpServer() { stop(); }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    void serve(
        const std::string& path, QByteArray body, int status = 200, QByteArray contentType = "application/rss+xml")
    {
        m_routes[path] = Route{Route::Kind::answer, [=](const Request&) {
                                   return Response{status, body, contentType};
                               }};
    }
    void serve(
        const std::string& path, const char* body, int status = 200, QByteArray contentType = "application/rss+xml")
    {
        serve(path, QByteArray(body), status, std::move(contentType));
    }
    void serve(const std::string& path, const std::string& body, int status = 200,
        QByteArray contentType = "application/rss+xml")
    {
        serve(path, QByteArray::fromStdString(body), status, std::move(contentType));
    }

    void on(const std::string& path, Handler handler)
    {
        m_routes[path] = Route{Route::Kind::answer, std::move(handler)};
    }
    // What a path without a route gets (404 "no route" unless replaced).
    void otherwise(Handler handler) { m_fallback = std::move(handler); }

    // Requests to held paths get no answer until `count` of them are waiting; then all are answered by
    // their handlers. Shows that a client has several requests in flight at once.
    void holdUntil(int count) { m_holdCount = count; }
    void hold(const std::string& path)
    {
        auto& route = m_routes.at(path);
        route.held = true;
    }

    // Answers every held request now, whatever the count.
    void releaseHeld()
    {
        const auto waiting = std::exchange(m_held, {});
        for (const auto& [heldSocket, heldRequest] : waiting) {
            if (heldSocket && heldSocket->state() == QAbstractSocket::ConnectedState)
                write(heldSocket, m_routes.at(heldRequest.path).handler(heldRequest));
        }
    }
    // Held requests whose client is still connected (a client that gave up has closed its end).
    int openHeldCount() const
    {
        int open = 0;
        for (const auto& held : m_held) {
            if (held.first && held.first->state() == QAbstractSocket::ConnectedState)
                ++open;
        }
        return open;
    }
    int heldCount() const { return static_cast<int>(m_held.size()); }

    // Reads the request and never answers.
    void stall(const std::string& path) { m_routes[path] = Route{Route::Kind::stall, {}}; }

    // Sends the headers, then one byte per interval without end.
    void dribble(const std::string& path, int intervalMs)
    {
        m_routes[path] = Route{Route::Kind::dribble, {}, intervalMs};
    }

    void start() { listen(std::make_unique<QTcpServer>()); }

    // Serves HTTPS with this certificate and key; clients must trust the certificate themselves.
    void startTls(const QSslCertificate& certificate, const QSslKey& key)
    {
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate);
        configuration.setPrivateKey(key);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(configuration);
        m_tls = true;
        listen(std::move(server));
    }

    void stop()
    {
        if (!m_server)
            return;
        for (const QPointer<QTcpSocket>& socket : std::as_const(m_sockets)) {
            if (socket) {
                socket->abort();
                delete socket.data();
            }
        }
        m_sockets.clear();
        m_server.reset();
    }

    int port() const { return m_server ? m_server->serverPort() : 0; }
    QString origin() const
    {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(port());
    }
    QString url(const QString& path) const { return origin() + path; }

    const std::vector<Request>& requests() const { return m_requests; }

    std::vector<Request> requestsTo(const std::string& path) const
    {
        std::vector<Request> matching;
        for (const Request& request : m_requests) {
            if (request.path == path)
                matching.push_back(request);
        }
        return matching;
    }

private:
    void listen(std::unique_ptr<QTcpServer> server)
    {
        m_server = std::move(server);
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("cannot listen on a loopback port");
        // A TLS server hands out its sockets once their handshake is done.
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(), [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection())
                accept(socket);
        });
    }

    struct Route {
        enum class Kind { answer, stall, dribble };
        Kind kind = Kind::answer;
        Handler handler;
        int intervalMs = 50;
        bool held = false;
    };

    static QByteArray reason(int status)
    {
        switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
        }
    }

    void accept(QTcpSocket* socket)
    {
        m_sockets.append(socket);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            Request request;
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            request.method = requestLine.value(0).toStdString();
            const QByteArray target = requestLine.value(1);
            const qsizetype question = target.indexOf('?');
            request.path = (question < 0 ? target : target.left(question)).toStdString();
            if (question >= 0)
                request.query = target.mid(question + 1).toStdString();
            qsizetype contentLength = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon < 0)
                    continue;
                const QByteArray name = lines[i].left(colon).trimmed().toLower();
                const QByteArray value = lines[i].mid(colon + 1).trimmed();
                request.headers[name.toStdString()] = value.toStdString();
                if (name == "content-length")
                    contentLength = value.toLongLong();
            }
            if (buffer->size() < headerEnd + 4 + contentLength)
                return; // the body is still on its way
            request.body = buffer->mid(headerEnd + 4, contentLength).toStdString();
            QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
            m_requests.push_back(request);
            respond(socket, request);
        });
    }

    void respond(QTcpSocket* socket, const Request& request)
    {
        const auto route = m_routes.find(request.path);
        if (route == m_routes.end()) {
            write(socket, m_fallback ? m_fallback(request) : Response{404, "no route", "text/plain"});
            return;
        }
        switch (route->second.kind) {
        case Route::Kind::answer:
            if (route->second.held) {
                m_held.append({QPointer<QTcpSocket>(socket), request});
                if (m_held.size() >= m_holdCount) {
                    const auto waiting = std::exchange(m_held, {});
                    for (const auto& [heldSocket, heldRequest] : waiting) {
                        if (heldSocket)
                            write(heldSocket, m_routes.at(heldRequest.path).handler(heldRequest));
                    }
                }
                return;
            }
            write(socket, route->second.handler(request));
            return;
        case Route::Kind::stall:
            return;
        case Route::Kind::dribble: {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nConnection: close\r\n\r\n<rss>");
            auto* timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write(" "); });
            timer->start(route->second.intervalMs);
            return;
        }
        }
    }

    static void write(QTcpSocket* socket, const Response& response)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
        if (response.status != 204) {
            if (!response.contentType.isEmpty())
                head += "Content-Type: " + response.contentType + "\r\n";
            if (!response.noLength) {
                const qsizetype length =
                    response.announcedLength >= 0 ? response.announcedLength : response.body.size();
                head += "Content-Length: " + QByteArray::number(length) + "\r\n";
            }
        }
        head += response.extraHeaders;
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        if (response.status != 204)
            socket->write(response.sendOnly >= 0 ? response.body.left(response.sendOnly) : response.body);
        socket->disconnectFromHost(); // after the written bytes have gone out
    }

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    Handler m_fallback;
    std::map<std::string, Route> m_routes;
    QList<QPointer<QTcpSocket>> m_sockets;
    std::vector<Request> m_requests;
    int m_holdCount = 1;
    QList<std::pair<QPointer<QTcpSocket>, Request>> m_held;
};

} // namespace fernwake::testing
