#include "engine/EngineHttpClient.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>

namespace fernwake {

namespace {

// A status line and headers beyond this are no reply of the engine.
constexpr qsizetype kHeaderLimit = qsizetype{256} * 1024;

bool equalsIgnoringCase(const QByteArray& a, const char* b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool containsToken(const QByteArray& value, const char* token)
{
    // The list is cut at its commas and compared token by token, so "keep-alive, Close" contains
    // "close" while "closed" does not.
    for (const QByteArray& part : value.split(',')) {
        if (equalsIgnoringCase(part.trimmed(), token))
            return true;
    }
    return false;
}

} // namespace

const QString EngineHttpClient::kCannotConnectText = QStringLiteral("Could not connect to the server.");
const QString EngineHttpClient::kConnectionLostText = QStringLiteral("The network connection was lost.");
const QString EngineHttpClient::kTimedOutText = QStringLiteral("The request timed out.");
const QString EngineHttpClient::kCancelledText = QStringLiteral("cancelled");
const QString EngineHttpClient::kBadReplyText = QStringLiteral("The server returned a reply that could not be read.");

EngineHttpClient::EngineHttpClient(int resourceTimeoutMs, QObject* parent)
    : QObject(parent)
    , m_resourceTimeoutMs(resourceTimeoutMs)
{ }

EngineHttpClient::~EngineHttpClient()
{
    // Sockets and calls are children and go in the order they were made, so a kept connection could be
    // destroyed before the call that reuses it, reaching the call's slots from the socket's destructor.
    // Ending every exchange first detaches its socket while it is still whole.
    const auto calls = findChildren<Call*>(QString(), Qt::FindDirectChildrenOnly);
    // Aborting resumes the waiting coroutine at once. finish() frees its call only through
    // deleteLater(), so the pointers in this list stay valid for the whole loop.
    for (Call* call : calls)
        call->abort();
    closeIdleConnections();
}

EngineHttpClient::Call* EngineHttpClient::start(Request request)
{
    auto* call = new Call(this, std::move(request));
    call->begin(true);
    return call;
}

QCoro::Task<EngineHttpClient::Result> EngineHttpClient::finish(Call* call)
{
    // The exchange may already have ended by now; await_ready() then skips the suspension and the
    // stored result is taken directly.
    co_await Call::Awaiter{call};
    Result result = std::move(call->m_result);
    // A plain delete would be wrong here: this coroutine is usually resumed from inside the call's
    // own end(), which is still on the stack.
    call->deleteLater();
    co_return result;
}

void EngineHttpClient::closeIdleConnections()
{
    // The list is emptied and each socket disconnected from the client before abort(), because the
    // signals abort() emits would otherwise reach dropIdle() in the middle of the loop.
    const QList<IdleConnection> idle = std::exchange(m_idle, {});
    for (const IdleConnection& connection : idle) {
        connection.socket->disconnect(this);
        connection.socket->abort();
        connection.socket->deleteLater();
    }
}

QTcpSocket* EngineHttpClient::takeIdle(quint16 port)
{
    // Searches from the newest connection to the oldest. Going downwards also keeps the remaining
    // indexes valid when an unusable socket is taken out.
    for (qsizetype i = m_idle.size() - 1; i >= 0; --i) {
        if (m_idle.at(i).port != port)
            continue;
        QTcpSocket* socket = m_idle.takeAt(i).socket;
        // From here the socket is no longer idle, so its closing must not reach dropIdle() any
        // more.
        socket->disconnect(this);
        // Bytes the engine sent unasked, or a close not yet noticed, rule the connection out.
        if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0)
            return socket;
        socket->abort();
        socket->deleteLater();
    }
    return nullptr;
}

QTcpSocket* EngineHttpClient::openConnection(quint16 port)
{
    // The socket is returned while still connecting; begin() sends the request once connected is
    // emitted.
    auto* socket = new QTcpSocket(this);
    // Without this the socket would follow an application-wide proxy, if one is set.
    socket->setProxy(QNetworkProxy::NoProxy);
    // Each request goes out in one write; its reply should not wait for a delayed acknowledgement.
    connect(socket, &QAbstractSocket::connected, socket,
        [socket] { socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
    socket->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    ++m_connectionCount;
    return socket;
}

void EngineHttpClient::keepIdle(quint16 port, QTcpSocket* socket)
{
    // The list runs from oldest to newest, so with 16 connections kept, the 17th pushes out the
    // one that has waited longest.
    if (m_idle.size() >= kIdleLimit) {
        QTcpSocket* oldest = m_idle.takeFirst().socket;
        oldest->disconnect(this);
        oldest->abort();
        oldest->deleteLater();
    }
    m_idle.append({port, socket});
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { dropIdle(socket); });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] { dropIdle(socket); });
}

// One close can emit both errorOccurred and disconnected. The first removes the entry and
// disconnects the socket, so it is scheduled for deletion once.
void EngineHttpClient::dropIdle(QTcpSocket* socket)
{
    for (qsizetype i = 0; i < m_idle.size(); ++i) {
        if (m_idle.at(i).socket == socket) {
            m_idle.removeAt(i);
            socket->disconnect(this);
            socket->deleteLater();
            return;
        }
    }
}

EngineHttpClient::Call::Call(EngineHttpClient* client, Request request)
    : QObject(client)
    , m_client(client)
    , m_port(request.port)
    , m_request(std::move(request))
{
    m_idleTimer.setSingleShot(true);
    // A negative wait is raised to 0, which times out as soon as the event loop gets to it.
    m_idleTimer.setInterval(std::max(0, m_request.timeoutMs));
    connect(&m_idleTimer, &QTimer::timeout, this, &Call::onIdleTimeout);
    m_resourceTimer.setSingleShot(true);
    connect(&m_resourceTimer, &QTimer::timeout, this, &Call::onIdleTimeout);
    // Started here and not in begin(), so a retry on a fresh connection shares the total time of
    // the first attempt.
    m_resourceTimer.start(std::max(0, client->m_resourceTimeoutMs));
}

// Starts the exchange, or restarts it after a stale connection. All parsing state is reset, while
// m_retried is deliberately left alone, since it limits the restarts to one.
void EngineHttpClient::Call::begin(bool allowReuse)
{
    m_stage = Stage::statusLine;
    m_buffer.clear();
    m_headerBytes = 0;
    m_minorVersion = 1;
    m_keepAlive = true;
    m_chunked = false;
    m_contentLength = -1;
    m_remaining = 0;
    m_gotBytes = false;
    m_result = Result();

    QTcpSocket* socket = allowReuse ? m_client->takeIdle(m_port) : nullptr;
    m_reused = socket != nullptr;
    if (!socket)
        socket = m_client->openConnection(m_port);
    attach(socket);
    // The idle timer runs from before the connection is made, so a connect that hangs is timed out
    // as well.
    m_idleTimer.start();
    if (socket->state() == QAbstractSocket::ConnectedState)
        writeRequest();
    else
        connect(socket, &QAbstractSocket::connected, this, &Call::writeRequest);
}

void EngineHttpClient::Call::attach(QTcpSocket* socket)
{
    m_socket = socket;
    connect(socket, &QIODevice::readyRead, this, &Call::onReadyRead);
    // Sent bytes count as progress too, so a long upload does not time out while it is still
    // moving.
    connect(socket, &QIODevice::bytesWritten, this, [this] { m_idleTimer.start(); });
    connect(socket, &QAbstractSocket::disconnected, this, &Call::onClosed);
    connect(socket, &QAbstractSocket::errorOccurred, this, &Call::onClosed);
}

void EngineHttpClient::Call::detach()
{
    // Removes just the connections that lead to this call. It has to come before abort() on the
    // socket, whose signals would otherwise re-enter onClosed().
    if (m_socket)
        m_socket->disconnect(this);
}

void EngineHttpClient::Call::writeRequest()
{
    QByteArray head;
    head.reserve(160 + m_request.target.size());
    head += m_request.method;
    head += ' ';
    head += m_request.target.isEmpty() ? QByteArrayLiteral("/") : m_request.target;
    head += " HTTP/1.1\r\nHost: 127.0.0.1:";
    head += QByteArray::number(m_port);
    // Identity encoding is requested because the body is handed on as received, with no
    // decompression.
    head += "\r\nConnection: keep-alive\r\nAccept-Encoding: identity\r\n";
    if (!m_request.contentType.isEmpty()) {
        head += "Content-Type: ";
        head += m_request.contentType;
        head += "\r\n";
    }
    // A POST states its length even when empty: HTTP servers may refuse one without framing.
    if (!m_request.body.isEmpty() || m_request.method != "GET") {
        head += "Content-Length: ";
        head += QByteArray::number(m_request.body.size());
        head += "\r\n";
    }
    head += "\r\n";
    head += m_request.body;
    m_socket->write(head);
    // Out now rather than at the next turn of the event loop, which costs a wake-up per request.
    m_socket->flush();
}

void EngineHttpClient::Call::onReadyRead()
{
    if (m_done || !m_socket)
        return;
    QByteArray incoming = m_socket->readAll();
    if (incoming.isEmpty())
        return;
    m_gotBytes = true;
    m_idleTimer.start();
    if (m_buffer.isEmpty())
        m_buffer = std::move(incoming);
    else
        m_buffer += incoming;
    if (!parse())
        fail(kBadReplyText);
    else if (m_stage == Stage::complete)
        succeed();
}

// Reached from both disconnected and errorOccurred. Whichever comes first settles the matter, and
// the guard or detach() silences the second.
void EngineHttpClient::Call::onClosed()
{
    if (m_done || !m_socket)
        return;
    // Bytes that arrived with the close are part of the reply.
    if (m_socket->bytesAvailable() > 0) {
        onReadyRead();
        if (m_done)
            return;
    }
    // m_contentLength tells the two cases apart: with a stated length of 100 and 60 bytes
    // received, the close is a lost connection, not the end of the reply.
    if (m_stage == Stage::body && m_contentLength < 0) {
        // A reply without framing ends with its connection.
        m_keepAlive = false;
        succeed();
        return;
    }
    if (m_reused && !m_gotBytes && !m_retried) {
        // The engine closed the kept connection before this request reached it: try a fresh one, once.
        m_retried = true;
        detach();
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
        // Reuse is refused this time, as another kept connection could be just as stale.
        begin(false);
        return;
    }
    fail(m_socket->error() == QAbstractSocket::ConnectionRefusedError ? kCannotConnectText : kConnectionLostText);
}

// Serves the resource timer as well as the idle timer, so both limits report the same text.
void EngineHttpClient::Call::onIdleTimeout()
{
    if (!m_done)
        fail(kTimedOutText);
}

// Consumes whole lines and the body bytes at hand, leaving the rest in m_buffer for the next read.
// If "HTTP/1.1 20" arrives first, it waits there until "0 OK" and the line feed follow. Progress
// between calls lives in m_stage, m_remaining and m_headerBytes.
bool EngineHttpClient::Call::parse()
{
    qsizetype position = 0;
    const auto takeLine = [this, &position](QByteArray& line) {
        const qsizetype end = m_buffer.indexOf('\n', position);
        if (end < 0)
            return false;
        qsizetype stop = end;
        // The carriage return is optional, so a line ended by a bare line feed is accepted too.
        if (stop > position && m_buffer.at(stop - 1) == '\r')
            --stop;
        line = m_buffer.mid(position, stop - position);
        position = end + 1;
        return true;
    };

    bool ok = true;
    while (ok && m_stage != Stage::complete) {
        if (m_stage == Stage::body || m_stage == Stage::chunkData) {
            const qsizetype available = m_buffer.size() - position;
            if (available == 0)
                break;
            // A negative m_remaining means that the body runs until the connection closes, so
            // everything available is taken.
            const qsizetype take = m_remaining < 0 ? available : std::min<qint64>(available, m_remaining);
            // When the whole buffer is the first piece of the body, the two share their data
            // instead of copying it.
            if (position == 0 && take == m_buffer.size() && m_result.body.isEmpty())
                m_result.body = m_buffer;
            else
                m_result.body.append(m_buffer.constData() + position, take);
            position += take;
            if (m_remaining >= 0) {
                m_remaining -= take;
                // With a length of 10 and 6 bytes received, 4 remain; the next 4 bring this to 0
                // and end the body or the chunk.
                if (m_remaining == 0)
                    m_stage = m_stage == Stage::body ? Stage::complete : Stage::chunkEnd;
            }
            continue;
        }

        QByteArray line;
        if (!takeLine(line)) {
            // An unfinished line counts towards the limit as well, so a header that never ends
            // fails here instead of waiting for its line feed.
            if (m_stage != Stage::chunkEnd && m_headerBytes + (m_buffer.size() - position) > kHeaderLimit)
                ok = false;
            break;
        }
        switch (m_stage) {
        case Stage::statusLine:
            m_headerBytes += line.size();
            // Blank lines before a status line are tolerated.
            if (!line.isEmpty()) {
                ok = parseStatusLine(line);
                m_stage = Stage::headers;
            }
            break;
        case Stage::headers:
            m_headerBytes += line.size();
            if (m_headerBytes > kHeaderLimit)
                ok = false;
            else if (line.isEmpty())
                headersDone();
            else
                ok = parseHeaderLine(line);
            break;
        case Stage::chunkSize: {
            // For "1a;name=value" the extension is cut off and "1a" gives a chunk of 26 bytes.
            // Fifteen hex digits stay below 2^60, so the conversion cannot overflow.
            const qsizetype extension = line.indexOf(';');
            const QByteArray digits = (extension < 0 ? line : line.left(extension)).trimmed();
            bool valid = !digits.isEmpty() && digits.size() <= 15;
            const qint64 size = valid ? digits.toLongLong(&valid, 16) : 0;
            if (!valid || size < 0) {
                ok = false;
                break;
            }
            // The zero-sized chunk ends the data, but the reply is complete only after the blank
            // line that closes the trailers.
            if (size == 0) {
                m_stage = Stage::trailers;
            } else {
                m_remaining = size;
                m_stage = Stage::chunkData;
            }
            break;
        }
        case Stage::chunkEnd:
            // Nothing but a line end may follow a chunk's data; other text means that the chunk
            // size was wrong.
            ok = line.isEmpty();
            m_stage = Stage::chunkSize;
            break;
        case Stage::trailers:
            // Trailer fields are read and dropped, and they share one byte budget with the
            // headers.
            m_headerBytes += line.size();
            if (m_headerBytes > kHeaderLimit)
                ok = false;
            else if (line.isEmpty())
                m_stage = Stage::complete;
            break;
        default:
            break;
        }
    }
    // What stays is a partial line or bytes past the end of the reply. succeed() looks at the
    // latter before keeping the connection.
    m_buffer.remove(0, position);
    return ok;
}

bool EngineHttpClient::Call::parseStatusLine(const QByteArray& line)
{
    // "HTTP/1.1 200 OK"
    if (!line.startsWith("HTTP/1.") || line.size() < 12 || line.at(8) != ' ')
        return false;
    const char minor = line.at(7);
    if (minor != '0' && minor != '1')
        return false;
    m_minorVersion = minor - '0';
    bool valid = false;
    // The status takes characters 9 to 11. A thirteenth character must be a space, so "HTTP/1.1
    // 2000" is refused.
    const int status = line.mid(9, 3).toInt(&valid);
    if (!valid || status < 100 || status > 999 || (line.size() > 12 && line.at(12) != ' '))
        return false;
    m_result.status = status;
    // HTTP/1.1 connections persist by default and HTTP/1.0 ones do not. Resetting the framing here
    // also keeps the headers of an interim reply from applying to the real one.
    m_keepAlive = m_minorVersion == 1;
    m_chunked = false;
    m_contentLength = -1;
    m_result.contentType.clear();
    return true;
}

bool EngineHttpClient::Call::parseHeaderLine(const QByteArray& line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return false;
    const QByteArray name = line.left(colon).trimmed();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (equalsIgnoringCase(name, "content-length")) {
        // Digits are checked one by one because toLongLong() would also take a sign, and 18 of
        // them always fit in 64 bits.
        bool valid = !value.isEmpty() && value.size() <= 18;
        for (char c : value)
            valid = valid && c >= '0' && c <= '9';
        const qint64 length = valid ? value.toLongLong(&valid) : -1;
        // Two lengths that disagree leave the reply's end unknown.
        if (!valid || (m_contentLength >= 0 && m_contentLength != length))
            return false;
        m_contentLength = length;
    } else if (equalsIgnoringCase(name, "transfer-encoding")) {
        if (containsToken(value, "chunked"))
            m_chunked = true;
    } else if (equalsIgnoringCase(name, "connection")) {
        // Close wins when one header names both.
        if (containsToken(value, "close"))
            m_keepAlive = false;
        else if (containsToken(value, "keep-alive"))
            m_keepAlive = true;
    } else if (equalsIgnoringCase(name, "content-type")) {
        m_result.contentType = value;
    }
    return true;
}

// Decides how the end of the body is found, in order of precedence: no body at all, chunks, a
// stated length, and last the closing of the connection.
void EngineHttpClient::Call::headersDone()
{
    const int status = m_result.status;
    if (status >= 100 && status < 200) {
        // An interim reply; the real one follows on the same connection.
        m_stage = Stage::statusLine;
        return;
    }
    // These replies have no body whatever their headers say. A 304 with a Content-Length of 500
    // would otherwise wait for bytes that never come.
    if (status == 204 || status == 304 || m_request.method == "HEAD") {
        m_stage = Stage::complete;
    } else if (m_chunked) {
        m_stage = Stage::chunkSize;
    } else if (m_contentLength >= 0) {
        m_remaining = m_contentLength;
        // A length of 0 must complete here, since the body stage finishes only when it consumes
        // bytes.
        m_stage = m_contentLength == 0 ? Stage::complete : Stage::body;
    } else {
        m_remaining = -1;
        m_keepAlive = false;
        m_stage = Stage::body;
    }
}

void EngineHttpClient::Call::succeed()
{
    m_result.isHttpReply = true;
    QTcpSocket* socket = m_socket.data();
    detach();
    m_socket = nullptr;
    if (socket) {
        // Leftover bytes would be read as the start of the next reply, so such a connection is
        // closed instead of kept.
        if (m_keepAlive && m_buffer.isEmpty() && socket->state() == QAbstractSocket::ConnectedState) {
            // Kept before end() runs, so an exchange started by the resumed coroutine can already
            // reuse it.
            m_client->keepIdle(m_port, socket);
        } else {
            socket->abort();
            socket->deleteLater();
        }
    }
    end();
}

void EngineHttpClient::Call::fail(const QString& text)
{
    // Drops a partly read reply, so a failure never carries a status or body. The connection goes
    // too, as the rest of that reply could still arrive on it.
    m_result = Result();
    m_result.transportError = text;
    QTcpSocket* socket = m_socket.data();
    detach();
    m_socket = nullptr;
    if (socket) {
        socket->abort();
        socket->deleteLater();
    }
    end();
}

void EngineHttpClient::Call::abort()
{
    if (!m_done)
        fail(kCancelledText);
}

void EngineHttpClient::Call::end()
{
    // Set before the waiter resumes, so that a late signal or a second abort() finds the exchange
    // over.
    m_done = true;
    m_idleTimer.stop();
    m_resourceTimer.stop();
    ++m_client->m_finishedCount;
    // Every path here is the last thing its caller does: the awaiter may start the next exchange at once.
    if (const std::coroutine_handle<> waiter = std::exchange(m_waiter, {}))
        waiter.resume();
}

} // namespace fernwake
