// The engine's HTTP client against a raw scripted server on 127.0.0.1 that writes exactly the bytes a
// test gives, split as it says, so that framing, connection reuse and every transport failure show.

#include "engine/EngineHttpClient.h"

#include "support/TestSupport.h"

#include <QCoroTask>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace fernwake;
using namespace std::chrono_literals;

namespace {

// Tests fill this by position, so the order of the fields matters: in Reply{{}, 0ms, false, true}
// the fourth value is hangUp, and a fifth would be silent. The server looks at silent first, then
// hangUp, and only then writes the pieces.
struct Reply {
    std::vector<std::string> pieces; // written one by one, a pause between them
    std::chrono::milliseconds pause{2};
    bool closeAfter = false; // close the connection once written
    bool hangUp = false; // close without writing anything
    bool silent = false; // never answer, keep the connection open
};

// Connections are numbered from 0 in the order they are accepted, which lets a script answer the
// same target differently on a later connection. The request holds the head and the body together.
struct Seen {
    int connection = 0;
    std::string request;
};

// One connection at a time, one request after another on it.
class RawServer {
public:
    using Script = std::function<Reply(const Seen&)>;

    // The port in the address stays 0, so the kernel picks a free one, and getsockname() reads
    // back which. The thread starts last, once the listener it polls is ready.
    explicit RawServer(Script script)
        : m_script(std::move(script))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        (void)::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 8);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }

    // The flag ends the polling loops, and the join comes before the listener is closed because
    // the thread may still be polling that descriptor.
    ~RawServer()
    {
        m_stopping = true;
        m_thread.join();
        ::close(m_listener);
    }

    quint16 port() const { return m_port; }

    // Returns a copy made under the lock, because the server thread may append while a test reads.
    std::vector<Seen> seen()
    {
        std::lock_guard guard(m_lock);
        return m_seen;
    }

private:
    // Waits for the socket to be readable; false when stopping.
    bool waitReadable(int fd)
    {
        // Polling in slices of 20 ms lets the thread notice m_stopping soon without a wake-up
        // signal. A peer that has closed also counts as readable here, and the read that follows
        // then returns 0.
        while (!m_stopping) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 20) > 0)
                return true;
        }
        return false;
    }

    // One request, headers and Content-Length body; false when the peer closed.
    bool readRequest(int fd, std::string& pending, std::string& request)
    {
        // Bytes are gathered in pending until a whole request is there, and only that request is
        // cut off the front. What is left belongs to the next request on the same connection, so
        // the caller must pass the same pending again.
        for (;;) {
            const size_t headEnd = pending.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                size_t length = 0;
                // The name is matched exactly as the client writes it, and 16 is the length of
                // "Content-Length: " with its space. A match beyond the head would be body text
                // and is ignored; with no such field the length stays 0 and the request ends at
                // the blank line.
                const size_t field = pending.find("Content-Length: ");
                if (field != std::string::npos && field < headEnd)
                    length = std::stoul(pending.substr(field + 16));
                if (pending.size() >= headEnd + 4 + length) {
                    request = pending.substr(0, headEnd + 4 + length);
                    pending.erase(0, request.size());
                    return true;
                }
            }
            if (!waitReadable(fd))
                return false;
            char buffer[4096];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0)
                return false;
            pending.append(buffer, static_cast<size_t>(got));
        }
    }

    // A second connection waits in the listen queue until the current one ends, so a client has to
    // close or lose its old connection before a new one is answered.
    void serve()
    {
        int connection = 0;
        while (waitReadable(m_listener)) {
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            // Without this the kernel could hold back small pieces and join them, and the client
            // would not meet the splits the test asked for.
            const int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            std::string pending;
            std::string request;
            while (readRequest(fd, pending, request)) {
                const Seen seen{connection, request};
                {
                    // Recorded before the script runs, so a request that is hung up on or never
                    // answered still appears in seen(). The lock covers only the append.
                    std::lock_guard guard(m_lock);
                    m_seen.push_back(seen);
                }
                const Reply reply = m_script(seen);
                if (reply.silent) {
                    // Reading and discarding is how the server learns that the client has given
                    // up. The loop ends when the peer closes or the server stops, and the next
                    // connection can then be accepted.
                    char byte;
                    while (waitReadable(fd) && ::read(fd, &byte, 1) > 0) { }
                    break;
                }
                if (reply.hangUp)
                    break;
                for (const std::string& piece : reply.pieces) {
                    ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
                    // The pause also follows the last piece, so with closeAfter the close comes
                    // one pause after the final bytes.
                    std::this_thread::sleep_for(reply.pause);
                }
                if (reply.closeAfter)
                    break;
            }
            ::close(fd);
            ++connection;
        }
    }

    Script m_script;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping = false;
    std::mutex m_lock;
    std::vector<Seen> m_seen;
    std::thread m_thread;
};

// Every byte on its own.
std::vector<std::string> bytewise(const std::string& text)
{
    std::vector<std::string> pieces;
    for (char c : text)
        pieces.emplace_back(1, c);
    return pieces;
}

// Takes the text between the first two spaces, query included: "GET /a HTTP/1.1" gives "/a".
std::string path(const std::string& request)
{
    const size_t start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
}

// Runs the event loop until the exchange is finished, so tests read as plain sequential code while
// the server answers from its own thread. The default of 5000 ms is far longer than the pauses in
// the scripts.
EngineHttpClient::Result fetch(EngineHttpClient& client, quint16 port, const QByteArray& target, int timeoutMs = 5000,
    const QByteArray& method = "GET", const QByteArray& body = {}, const QByteArray& contentType = {})
{
    EngineHttpClient::Request request;
    request.port = port;
    request.method = method;
    request.target = target;
    request.body = body;
    request.contentType = contentType;
    request.timeoutMs = timeoutMs;
    return QCoro::waitFor(client.send(request));
}

} // namespace

TEST(EngineHttpClient, ReadsEveryFraming)
{
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        bool closeAfter;
        int status;
        QByteArray body;
        QByteArray contentType;
    };
    // Chunk sizes are hexadecimal: 4 covers {"a" and B covers the 11 bytes of :[1,2,3,4]}, which
    // makes a body of 15 bytes. The extension after the first size and the trailer after the last
    // chunk must be read past without reaching the body.
    const std::string chunked =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/json\r\n\r\n"
        "4;ext=1\r\n{\"a\"\r\nB\r\n:[1,2,3,4]}\r\n0\r\nX-Trailer: t\r\n\r\n";
    // The position in this list is also the request target, so "/5" asks for the reply that has no
    // length and ends with its connection. The lower-case content-length shows that header names
    // are matched whatever their case.
    const std::vector<Case> cases = {
        {"length", {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Type: text/plain\r\n\r\nhello"}, false, 200,
            "hello", "text/plain"},
        {"error status", {"HTTP/1.1 404 Not Found\r\ncontent-length: 7\r\n\r\nmissing"}, false, 404, "missing", ""},
        {"chunked", {chunked}, false, 200, "{\"a\":[1,2,3,4]}", "application/json"},
        {"chunked, byte by byte", bytewise(chunked), false, 200, "{\"a\":[1,2,3,4]}", "application/json"},
        {"head and body apart", {"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n", "ab", "cdef"}, false, 200, "abcdef",
            ""},
        {"ends with the connection", {"HTTP/1.0 200 OK\r\n\r\nuntil close"}, true, 200, "until close", ""},
        {"no content", {"HTTP/1.1 204 No Content\r\n\r\n"}, false, 204, "", ""},
        {"interim reply first", {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok"},
            false, 201, "ok", ""},
        {"empty body", {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n"}, false, 500, "", ""},
    };
    // Runs on the server's thread and reads cases by reference. That holds because cases is
    // declared before the server, so the server's destructor joins the thread before the list goes
    // away.
    RawServer server([&cases](const Seen& seen) {
        const size_t index = std::stoul(path(seen.request).substr(1));
        return Reply{cases.at(index).pieces, 1ms, cases.at(index).closeAfter};
    });
    EngineHttpClient client(90'000);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto result = fetch(client, server.port(), "/" + QByteArray::number(qulonglong(i)));
        EXPECT_TRUE(result.isHttpReply) << result.transportError.toStdString();
        EXPECT_EQ(result.status, cases[i].status);
        EXPECT_EQ(result.body, cases[i].body);
        EXPECT_EQ(result.contentType, cases[i].contentType);
    }
    // Only the reply that ended with its connection forced a new one.
    EXPECT_EQ(client.connectionCount(), 2u);
    // Replies 0 to 5 share the first connection, which number 5 closes, and 6 to 8 share the
    // second. That the 204 at number 6 leaves its connection usable shows the client expects no
    // body after it.
    EXPECT_EQ(client.finishedCount(), cases.size());
}

TEST(EngineHttpClient, WritesTheRequestAsTheEngineExpects)
{
    RawServer server([](const Seen&) { return Reply{{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}}; });
    EngineHttpClient client(90'000);
    fetch(client, server.port(), "/torrents?overwrite=true&output_folder=%2Fa%2BB");
    fetch(client, server.port(), "/torrents/3/pause", 5000, "POST");
    fetch(client, server.port(), "/torrents/3/update_only_files", 5000, "POST", R"({"only_files":[1]})",
        "application/json");
    // The three exchanges are over and a request is recorded before its reply is sent, so the list
    // is complete here.
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 3u);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    // Calling rfind() with position 0 can only match at the very start, so this means "begins
    // with". The escapes %2F and %2B must arrive as given, neither decoded nor escaped again.
    EXPECT_EQ(seen[0].request.rfind("GET /torrents?overwrite=true&output_folder=%2Fa%2BB HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(seen[0].request.find(host), std::string::npos);
    EXPECT_NE(seen[0].request.find("Accept-Encoding: identity\r\n"), std::string::npos);
    EXPECT_EQ(seen[0].request.find("Content-Length"), std::string::npos);
    EXPECT_EQ(seen[0].request.find("Content-Type"), std::string::npos);
    // An empty POST still states its length, and names no type.
    EXPECT_EQ(seen[1].request.rfind("POST /torrents/3/pause HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(seen[1].request.find("Content-Length: 0\r\n"), std::string::npos);
    EXPECT_EQ(seen[1].request.find("Content-Type"), std::string::npos);
    // The searched text runs across the blank line, so it checks the end of the head and the start
    // of the body at once. The 18 is the byte count of {"only_files":[1]}.
    EXPECT_NE(seen[2].request.find("Content-Type: application/json\r\nContent-Length: 18\r\n\r\n{\"only_files\":[1]}"),
        std::string::npos);
}

TEST(EngineHttpClient, KeepsConnectionsAliveAndReplacesOnesTheServerClosed)
{
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    // The reply to /close announces the close but leaves the socket open, so it is the client that
    // has to give the connection up. Since the server handles one connection at a time, the next
    // request would otherwise never be answered.
    RawServer server([&ok](const Seen& seen) {
        const std::string target = path(seen.request);
        if (target == "/close")
            return Reply{{"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok"}};
        // The kept connection goes away just as the next request arrives on it.
        if (target == "/stale" && seen.connection == 1)
            return Reply{{}, 0ms, false, true};
        return Reply{{ok}};
    });
    // Connection 0 carries three /a requests and /close, connection 1 carries the next /a and the
    // first /stale, and connection 2 carries the repeated /stale.
    EngineHttpClient client(90'000);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fetch(client, server.port(), "/a").body, "ok");
    EXPECT_EQ(client.connectionCount(), 1u);

    // "Connection: close" is honoured: the next request opens a new connection.
    EXPECT_EQ(fetch(client, server.port(), "/close").body, "ok");
    EXPECT_EQ(fetch(client, server.port(), "/a").body, "ok");
    EXPECT_EQ(client.connectionCount(), 2u);

    // A POST on a kept connection that closes unanswered is sent once more on a fresh one.
    const auto result = fetch(client, server.port(), "/stale", 5000, "POST");
    EXPECT_TRUE(result.isHttpReply) << result.transportError.toStdString();
    EXPECT_EQ(result.body, "ok");
    EXPECT_EQ(client.connectionCount(), 3u);
    // The repeat must show up as two /stale requests in a row, the second on connection 2, where
    // the script's hang-up no longer applies.
    const auto seen = server.seen();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(path(seen[seen.size() - 2].request), "/stale");
    EXPECT_EQ(path(seen.back().request), "/stale");
    EXPECT_EQ(seen.back().connection, 2);
}

TEST(EngineHttpClient, TransportFailures)
{
    // The reply to /cut promises 10 bytes and closes after 4, the size zz is not hexadecimal, and
    // /conflict gives two lengths that disagree. After the malformed replies the server keeps the
    // connection open, so the client must reject them from the bytes alone. An unlisted target
    // such as /silent gets no answer.
    RawServer server([](const Seen& seen) {
        const std::string target = path(seen.request);
        if (target == "/cut")
            return Reply{{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf"}, 2ms, true};
        if (target == "/hangup")
            return Reply{{}, 0ms, false, true};
        if (target == "/garbage")
            return Reply{{"SSH-2.0-OpenSSH\r\n\r\n"}};
        if (target == "/badchunk")
            return Reply{{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"}};
        if (target == "/conflict")
            return Reply{{"HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab"}};
        // The last byte leaves about 320 ms after the head, past the 300 ms time-out used below,
        // while each single gap is only 80 ms.
        if (target == "/trickle")
            return Reply{{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n", "a", "b", "c", "d"}, 80ms};
        return Reply{{}, 0ms, false, false, true};
    });
    EngineHttpClient client(90'000);
    struct Case {
        const char* target;
        QString error;
    };
    const std::vector<Case> cases = {
        {"/cut", EngineHttpClient::kConnectionLostText},
        // A fresh connection that closes unanswered is not tried again.
        {"/hangup", EngineHttpClient::kConnectionLostText},
        {"/garbage", EngineHttpClient::kBadReplyText},
        {"/badchunk", EngineHttpClient::kBadReplyText},
        {"/conflict", EngineHttpClient::kBadReplyText},
        {"/silent", EngineHttpClient::kTimedOutText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // Makes each case start on a fresh connection. On a kept one, /hangup would be sent a
        // second time instead of failing at once.
        client.closeIdleConnections();
        const auto result = fetch(client, server.port(), c.target, 300);
        EXPECT_FALSE(result.isHttpReply);
        EXPECT_EQ(result.transportError, c.error);
        // Nothing of a broken reply is handed on, not even the four bytes that /cut did deliver.
        EXPECT_TRUE(result.body.isEmpty());
    }
    // The time-out counts from the last byte, not from the start of the exchange.
    client.closeIdleConnections();
    const auto trickle = fetch(client, server.port(), "/trickle", 300);
    EXPECT_TRUE(trickle.isHttpReply) << trickle.transportError.toStdString();
    EXPECT_EQ(trickle.body, "abcd");

    // Nobody listens on this port, so the connection itself is refused, which has a text of its
    // own.
    const quint16 closedPort = fernwake::testing::freeLoopbackPort();
    EXPECT_EQ(fetch(client, closedPort, "/stats").transportError, EngineHttpClient::kCannotConnectText);
}

TEST(EngineHttpClient, TimeOutsAndCancellation)
{
    RawServer server([](const Seen&) { return Reply{{}, 0ms, false, false, true}; });
    // The constructor's 400 ms limits the whole exchange, while the 60,000 ms passed to fetch()
    // limits each wait for bytes. The shorter one must win.
    EngineHttpClient client(400);
    QElapsedTimer timer;
    timer.start();
    // The whole exchange is bounded even when the per-read time-out is longer.
    auto result = fetch(client, server.port(), "/silent", 60'000);
    EXPECT_EQ(result.transportError, EngineHttpClient::kTimedOutText);
    // The bound sits 50 ms under the limit because a timer may fire slightly early.
    EXPECT_GE(timer.elapsed(), 350);
    // Only tells the two time-outs apart: far below the per-read one, however busy the machine.
    EXPECT_LT(timer.elapsed(), 30'000);

    EngineHttpClient::Request request;
    request.port = server.port();
    request.target = "/silent";
    EngineHttpClient::Call* call = client.start(request);
    // Aborted before anything waits on the call and before the event loop has run, so finish()
    // must still deliver a result for a call that was cancelled first.
    call->abort();
    result = QCoro::waitFor(EngineHttpClient::finish(call));
    EXPECT_EQ(result.transportError, EngineHttpClient::kCancelledText);
}

TEST(EngineHttpClient, DestroyingTheClientEndsExchangesOnKeptConnections)
{
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    RawServer server([&ok](const Seen& seen) {
        if (path(seen.request) == "/silent")
            return Reply{{}, 0ms, false, false, true};
        return Reply{{ok}};
    });
    // Held by pointer so that the test can destroy the client while an exchange is still open.
    auto client = std::make_unique<EngineHttpClient>(90'000);
    EXPECT_EQ(fetch(*client, server.port(), "/a").body, "ok");

    // The kept connection is older than the call that reuses it, so it is torn down first.
    EngineHttpClient::Request request;
    request.port = server.port();
    request.target = "/silent";
    QCoro::Task<EngineHttpClient::Result> pending = EngineHttpClient::finish(client->start(request));
    // Still one connection, so the open exchange does run on the one kept from /a, which is the
    // case this test is about.
    EXPECT_EQ(client->connectionCount(), 1u);
    client.reset();
    // Ended by the destruction itself, not left waiting for a socket that is gone.
    ASSERT_TRUE(pending.isReady());
    // The assertion above matters for this line: with the client gone, waiting on an unfinished
    // task could hang the test.
    const auto result = QCoro::waitFor(std::move(pending));
    EXPECT_FALSE(result.isHttpReply);
    EXPECT_EQ(result.transportError, EngineHttpClient::kCancelledText);
}
