// The engine's HTTP server on its own, with deadlines short enough to watch them pass.
#include "EngineHarness.h"

#include "HttpServer.h"

#include <poll.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace enginetest;
using rqbit::HttpBodySource;
using rqbit::HttpLimits;
using rqbit::HttpRequest;
using rqbit::HttpServer;

namespace {

// Streams bytes at once, or waits until its client is gone. Says when it waits and when the server lets
// it go (as the engine's stream lets the transfer's urgent pieces go).
class TestSource : public HttpBodySource {
public:
    TestSource(std::string data, std::function<void()> onWait, std::function<void()> onGone)
        : m_data(std::move(data))
        , m_onWait(std::move(onWait))
        , m_onGone(std::move(onGone))
    { }
    // The reply owns this source through a unique_ptr, so the destructor running is the sign that
    // the server has dropped the stream. The tests see it as streamReleased.
    ~TestSource() override { m_onGone(); }
    TestSource(const TestSource&) = delete;
    TestSource& operator=(const TestSource&) = delete;
    // Returns true with bytes appended to out, or false once the client is gone. With no data left
    // it blocks for as long as connected() holds, so "/abc" depends on its streamLength of 3 to
    // end the stream: another call after the last byte would wait like "/wait".
    bool next(std::string& out, size_t maxBytes, const std::function<bool()>& connected) override
    {
        if (m_data.empty()) {
            m_onWait();
            while (connected())
                std::this_thread::sleep_for(5ms); // polling the server's flag, as the engine's piece wait does
            return false;
        }
        // substr and erase both clamp to what is left, so a large maxBytes is fine. With maxBytes
        // 2, "abc" goes out as "ab" and then "c".
        out += m_data.substr(0, maxBytes);
        m_data.erase(0, maxBytes);
        return true;
    }

private:
    std::string m_data;
    std::function<void()> m_onWait;
    std::function<void()> m_onGone;
};

struct HttpServerTest : ::testing::Test {
    // Guards the two flags below, which the source's callbacks set while the test thread waits on
    // cv.
    std::mutex mutex;
    std::condition_variable cv;
    bool streamWaiting = false;
    bool streamReleased = false;
    // Declared last and so destroyed first: the handler's callbacks use the mutex, cv and flags
    // above, which have to outlive it.
    std::unique_ptr<HttpServer> server;

    // Port 0 lets the system pick a free port, so tests ask server->port() afterwards. A failed
    // ASSERT in here leaves only this helper, not the test that called it.
    void start(HttpLimits limits)
    {
        server = std::make_unique<HttpServer>(
            [this](const HttpRequest& req) {
                rqbit::HttpReply r;
                if (req.path == "/wait" || req.path == "/abc") {
                    // Both paths promise three bytes. "/wait" never delivers them, which leaves
                    // its client with a complete header and a body still pending.
                    r.streamLength = 3;
                    r.source = std::make_unique<TestSource>(
                        req.path == "/abc" ? "abc" : "",
                        [this] {
                            std::lock_guard lock(mutex);
                            streamWaiting = true;
                            cv.notify_all();
                        },
                        [this] {
                            std::lock_guard lock(mutex);
                            streamReleased = true;
                            cv.notify_all();
                        });
                } else {
                    // Echoes the parsed request with single spaces between the parts, so an empty
                    // q or body still leaves its separator in the text.
                    r.body = req.method + " " + req.path + " " + req.param("q") + " " + req.body;
                }
                return r;
            },
            [](int status) {
                rqbit::HttpReply r;
                r.status = status;
                return r;
            },
            limits);
        ASSERT_TRUE(server->bind("127.0.0.1", 0));
        server->run();
    }
    // Also runs after a failed assertion. In StopEndsWaitingStreams this is a second stop(), so
    // stopping twice has to work.
    void TearDown() override
    {
        if (server)
            server->stop();
    }
};

} // namespace

TEST_F(HttpServerTest, IdleConnectionsTimeOutAndHeadersHaveAnOverallDeadline)
{
    HttpLimits limits;
    limits.idleTimeout = 200ms;
    limits.headerTimeout = 400ms;
    start(limits);
    const uint16_t port = server->port();

    RawConnection idle(port);
    ASSERT_TRUE(idle.send(request("GET", "/x", port)));
    EXPECT_EQ(idle.read().status, 200);
    EXPECT_TRUE(idle.waitClosed()); // no second request: the server lets the connection go

    // A client trickling its header one byte at a time is cut off however steadily it sends.
    RawConnection slow(port);
    // At about 20 ms a byte, these 3000-odd bytes would take a minute. The gaps stay far below the
    // 200 ms idle limit, so the 400 ms header deadline is what has to end the connection, after
    // some twenty bytes.
    const std::string header = "GET /x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
        + "\r\nX-Slow: " + std::string(3000, 's') + "\r\n\r\n";
    size_t sent = 0;
    bool closed = false;
    while (sent < header.size() && !closed) {
        // A failed send means the server has already closed. It leaves sent short of the full
        // header, which the checks below accept as being cut off.
        if (!slow.send(header.substr(sent, 1)))
            break;
        ++sent;
        pollfd p{slow.fd(), POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) // paces the client; returns at once when the server closes
            closed = slow.waitClosed();
    }
    EXPECT_TRUE(closed || sent < header.size());
    EXPECT_LT(sent, header.size());
}

TEST_F(HttpServerTest, StreamsNoticeTheClientLeavingAndPipelinedRequestsFollowThem)
{
    start({});
    const uint16_t port = server->port();
    {
        // The scope drops the client while its stream is still waiting, and that has to make
        // connected() turn false.
        RawConnection conn(port);
        ASSERT_TRUE(conn.send(request("GET", "/wait", port)));
        HttpReply r = conn.read(true);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.headers["content-length"], "3");
    }
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(cv.wait_for(lock, 30s, [this] { return streamReleased; }));
    }

    RawConnection conn(port);
    // All four requests go out in one send, so the replies must come back whole and in order. A
    // body sent after the HEAD reply would be taken for the start of the "/last" reply. In q, both
    // %20 and + decode to a space.
    ASSERT_TRUE(conn.send(request("GET", "/abc", port) + request("POST", "/second?q=a%20b+c", port, {}, "body")
        + request("HEAD", "/abc", port) + request("GET", "/last", port, {"Connection: close"})));
    HttpReply first = conn.read();
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, "abc");
    EXPECT_EQ(conn.read().body, "POST /second a b c body");
    HttpReply head = conn.read(true);
    EXPECT_EQ(head.headers["content-length"], "3");
    // The two trailing spaces are the separators around an empty q and an empty body.
    EXPECT_EQ(conn.read().body, "GET /last  ");
    EXPECT_TRUE(conn.waitClosed());
}

TEST_F(HttpServerTest, StopEndsWaitingStreams)
{
    start({});
    const uint16_t port = server->port();
    RawConnection conn(port);
    ASSERT_TRUE(conn.send(request("GET", "/wait", port)));
    EXPECT_EQ(conn.read(true).status, 200);
    {
        std::unique_lock lock(mutex);
        // The header arriving does not prove that next() has been entered, so wait for the flag
        // before stopping.
        ASSERT_TRUE(cv.wait_for(lock, 30s, [this] { return streamWaiting; }));
    }
    server->stop(); // returns once the waiting stream has ended
    // Locked only after stop() has returned: the source's destructor takes the same mutex, and
    // holding it across stop() would deadlock.
    std::lock_guard lock(mutex);
    EXPECT_TRUE(streamReleased);
    EXPECT_TRUE(conn.waitClosed());
}
