// The engine's HTTP interface under abuse: requests from browsers, many slow or idle connections,
// pipelining, and headers and bodies meant to exhaust memory.
#include "EngineHarness.h"

#include <zlib.h>

using namespace enginetest;

namespace {

// Each test gets an engine of its own in a fresh temporary folder. The member order matters: root
// is read from tmp and the engine is built from root, and destruction runs the other way, so the
// engine goes before its folder. TearDown expects exit status 0, so a test also fails when the
// engine crashed on the way or could not stop cleanly.
struct EngineHttp : ::testing::Test {
    QTemporaryDir tmp;
    std::string root = tmp.path().toStdString();
    Engine e{root};
    void SetUp() override { ASSERT_TRUE(e.start()) << e.log(); }
    void TearDown() override { EXPECT_EQ(e.stop(), 0); }
};

// Compresses in a single deflate call. deflateBound gives the largest size the output can take, so
// Z_FINISH has room to end the stream at once and no loop is needed; the buffer is then cut to the
// bytes written.
std::string gzip(const std::string& data)
{
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own,
    // which is what Content-Encoding: gzip calls for.
    deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Frames the data as an HTTP chunked body in pieces of 64 KiB, sizes in hex. A body of 10 MiB and
// one byte becomes 160 chunks headed 10000, one headed 1, and the closing chunk of size 0. Empty
// data gives the closing chunk alone.
std::string chunked(const std::string& data)
{
    std::string out;
    for (size_t at = 0; at < data.size(); at += 65536) {
        const size_t n = std::min<size_t>(65536, data.size() - at);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        out += size + data.substr(at, n) + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// The info-hash is one character repeated 40 times, so c has to be a hex digit, and two different
// digits make two different torrents.
std::string magnet(char c)
{
    return "magnet:?xt=urn:btih:" + std::string(40, c) + "&dn=Added";
}

} // namespace

TEST_F(EngineHttp, RefusesRequestsNotAddressedToTheEngineItself)
{
    const std::string port = std::to_string(e.apiPort);
    // The neighbouring port stands for another service on this machine. At 65535 it turns to 1, so
    // that it stays a valid port number.
    const std::string other = std::to_string(e.apiPort == 65535 ? 1 : e.apiPort + 1);
    struct Case {
        std::vector<std::string> headers; // the Host line included, or left out
        int status;
    };
    // The accepted rows name a loopback host together with the engine's own port. In the last four
    // rows the Host line is a good one, so the 403 can come from the Origin alone, which has to
    // match in scheme, host and port.
    const std::vector<Case> cases = {
        {{"Host: 127.0.0.1:" + port}, 200}, // as the client sends it
        {{"Host: localhost:" + port}, 200},
        {{"Host: LOCALHOST:" + port}, 200},
        {{"Host: [::1]:" + port}, 200},
        {{"Host: 127.0.0.1:" + port, "Origin: http://127.0.0.1:" + port}, 200},
        {{"Host: localhost:" + port, "Origin: http://localhost:" + port}, 200},
        {{"Host: rebound.example:" + port}, 403}, // DNS rebinding
        {{"Host: 127.0.0.1.nip.io:" + port}, 403},
        {{"Host: 127.0.0.1:" + other}, 403},
        {{"Host: 127.0.0.1"}, 403},
        {{}, 403},
        {{"Host: 127.0.0.1:" + port, "Host: 127.0.0.1:" + port}, 403},
        {{"Host: 127.0.0.1:" + port, "Origin: http://attacker.example"}, 403},
        {{"Host: 127.0.0.1:" + port, "Origin: null"}, 403},
        {{"Host: 127.0.0.1:" + port, "Origin: https://127.0.0.1:" + port}, 403},
        {{"Host: 127.0.0.1:" + port, "Origin: http://127.0.0.1:" + other}, 403},
    };
    for (const auto& c : cases) {
        RawConnection conn(e.apiPort);
        // Written by hand, because request() adds a Host line itself and the cases need to leave
        // it out, send it twice or get it wrong.
        std::string req = "GET /stats HTTP/1.1\r\nConnection: close\r\n";
        for (const auto& h : c.headers)
            req += h + "\r\n";
        ASSERT_TRUE(conn.send(req + "\r\n"));
        HttpReply r = conn.read();
        const std::string label = c.headers.empty() ? "(no Host)" : c.headers.back();
        EXPECT_EQ(r.status, c.status) << label;
        if (c.status == 403) {
            EXPECT_EQ(r.json()["human_readable"], "forbidden") << label;
            EXPECT_EQ(r.json()["status"], 403) << label;
        }
    }

    // A page's no-cors POST: a simple content type and a foreign Origin. Nothing is added or created.
    const std::string folder = root + "/made-by-a-web-page";
    RawConnection conn(e.apiPort);
    // The magnet and the route are valid, so without the Origin check this would add a torrent.
    // The two checks after the 403 show that the refusal came before any effect.
    ASSERT_TRUE(conn.send(request("POST", "/torrents?overwrite=true&output_folder=" + folder, e.apiPort,
        {"Origin: http://attacker.example", "Content-Type: text/plain"}, magnet('a'))));
    EXPECT_EQ(conn.read().status, 403);
    EXPECT_EQ(e.get("/torrents").json()["torrents"].size(), 0u);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder)));
}

TEST_F(EngineHttp, PipelinedRequestsAreAnsweredInOrder)
{
    RawConnection conn(e.apiPort);
    // Six requests go out in one send, before any reply is read. The later ones depend on the
    // POST: the list has to show one torrent and /torrents/0 has to exist, so the requests must
    // also take effect in order, not just be answered in order.
    ASSERT_TRUE(conn.send(request("GET", "/stats", e.apiPort) + request("POST", "/torrents", e.apiPort, {}, magnet('b'))
        + request("GET", "/torrents", e.apiPort) + request("GET", "/nowhere", e.apiPort)
        + request("HEAD", "/torrents/0", e.apiPort) + request("GET", "/torrents/0", e.apiPort, {"Connection: close"})));
    HttpReply stats = conn.read();
    EXPECT_EQ(stats.status, 200);
    EXPECT_TRUE(stats.json().contains("counters")) << stats.body;
    HttpReply added = conn.read();
    EXPECT_EQ(added.status, 200) << added.body;
    EXPECT_EQ(added.json()["id"], 0);
    HttpReply list = conn.read();
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.json()["torrents"].size(), 1u) << list.body;
    HttpReply missing = conn.read();
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.json()["human_readable"], "not found");
    // A HEAD reply carries a Content-Length but no body. Passing true keeps the reader from
    // waiting for one and taking the next reply's bytes as the body.
    HttpReply head = conn.read(true);
    EXPECT_EQ(head.status, 200);
    EXPECT_GT(std::stoull(head.headers["content-length"]), 0u);
    HttpReply details = conn.read();
    EXPECT_EQ(details.status, 200);
    EXPECT_EQ(details.json()["name"], "Added") << details.body;
    EXPECT_TRUE(conn.waitClosed());
}

TEST_F(EngineHttp, SlowIdleAndStreamingConnectionsLeaveTheReadyPingAnswered)
{
    // A transfer whose data nobody has: its streams wait for pieces for as long as they are open.
    const MadeTorrent absent = makeTorrent("Absent", {{{}, randomBytes(8 << 20, 7)}}, 1 << 20);
    ASSERT_EQ(e.post("/torrents?overwrite=true&output_folder=" + root + "/absent", absent.bytes).status, 200);

    // The vectors hold the connections open until they are cleared: 100 idle after a full
    // exchange, 100 stopped in the middle of a header name, and 64 streams. All 264 are open while
    // the pings run.
    std::vector<std::unique_ptr<RawConnection>> idle, slow, streams;
    for (int i = 0; i < 100; ++i) {
        idle.push_back(std::make_unique<RawConnection>(e.apiPort));
        ASSERT_TRUE(idle.back()->send(request("GET", "/stats", e.apiPort)));
        ASSERT_EQ(idle.back()->read().status, 200);
        slow.push_back(std::make_unique<RawConnection>(e.apiPort));
        ASSERT_TRUE(slow.back()->send("GET /stats HTTP/1.1\r\nHo"));
    }
    for (int i = 0; i < 64; ++i) {
        streams.push_back(std::make_unique<RawConnection>(e.apiPort));
        ASSERT_TRUE(streams.back()->send(request("GET", "/torrents/0/stream/0", e.apiPort)));
    }
    for (int i = 0; i < 5; ++i) {
        HttpReply ping = e.get("/stats");
        ASSERT_EQ(ping.status, 200) << "ping " << i;
    }
    for (auto& s : streams) {
        HttpReply r = s->read(true); // the headers; the body waits for data that never comes
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.headers["content-length"], std::to_string(8 << 20));
    }
    // An idle keep-alive connection is still served.
    ASSERT_TRUE(idle.front()->send(request("GET", "/torrents", e.apiPort)));
    EXPECT_EQ(idle.front()->read().json()["torrents"].size(), 1u);
    // The client drops everything at once, with streams still waiting for pieces and requests half
    // sent. The last ping shows that the engine outlives that.
    streams.clear();
    slow.clear();
    idle.clear();
    EXPECT_EQ(e.get("/stats").status, 200);
}

TEST_F(EngineHttp, HeaderAndBodyLimitsHoldOnEveryRoute)
{
    // Opens a new connection for each request, so unread bytes of a refused one cannot be taken
    // for the start of the next.
    const auto exchange = [&](const std::string& bytes) {
        RawConnection conn(e.apiPort);
        conn.send(bytes); // the engine may refuse before everything is sent
        return conn.read();
    };
    std::vector<std::string> lines;
    for (int i = 0; i < 98; ++i)
        lines.push_back("X-Line-" + std::to_string(i) + ": x");
    lines.push_back("Connection: close");
    EXPECT_EQ(exchange(request("GET", "/stats", e.apiPort, lines)).status, 200); // 100 lines with Host
    lines.push_back("X-One-Too-Many: x");
    HttpReply many = exchange(request("GET", "/stats", e.apiPort, lines));
    EXPECT_EQ(many.status, 431);
    EXPECT_EQ(many.json()["human_readable"], "headers too large");
    EXPECT_EQ(exchange(request("GET", "/stats", e.apiPort, {"X-Big: " + std::string(70 << 10, 'h')})).status, 431);
    // Endless header lines are cut off rather than gathered.
    {
        RawConnection conn(e.apiPort);
        std::string req = "GET /stats HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(e.apiPort) + "\r\n";
        const std::string line = "X-Flood: " + std::string(1000, 'f') + "\r\n";
        bool open = conn.send(req);
        // Sends up to about 1 MB and never the blank line that ends the headers, so the 431 has to
        // come while they are still arriving. The loop stops early once the engine has closed its
        // side.
        for (int i = 0; i < 1000 && open; ++i)
            open = conn.send(line);
        EXPECT_EQ(conn.read().status, 431);
    }

    // One byte over the limit of 10 MiB. A single repeated character also compresses well, which
    // the gzip cases need.
    const std::string big((10 << 20) + 1, '{');
    const std::string zipped = gzip(big); // a few kilobytes that inflate past the limit
    // Makes sure the compressed length is far below the limit, so the gzip cases can be refused
    // for their inflated size and not for their Content-Length.
    ASSERT_LT(zipped.size(), size_t(1) << 20);
    struct Case {
        std::string method, path, label;
        std::vector<std::string> headers;
        std::string body;
    };
    // No torrent has been added and /nowhere does not exist, yet 413 is expected instead of 404:
    // the limit applies before the route is looked at. Chunked bodies announce no total, so theirs
    // has to be counted as they arrive.
    const std::vector<Case> cases = {
        {"POST", "/torrents", "gzip add",
            {"Content-Encoding: gzip", "Content-Length: " + std::to_string(zipped.size())}, zipped},
        {"POST", "/torrents/0/update_only_files", "gzip selection",
            {"Content-Encoding: gzip", "Content-Length: " + std::to_string(zipped.size())}, zipped},
        {"POST", "/nowhere", "gzip unknown route",
            {"Content-Encoding: gzip", "Content-Length: " + std::to_string(zipped.size())}, zipped},
        {"POST", "/torrents/0/pause", "chunked action", {"Transfer-Encoding: chunked"}, chunked(big)},
        {"POST", "/nowhere", "chunked unknown route", {"Transfer-Encoding: chunked"}, chunked(big)},
        {"GET", "/stats", "chunked GET", {"Transfer-Encoding: chunked"}, chunked(big)},
        {"POST", "/torrents", "chunked gzip add", {"Content-Encoding: gzip", "Transfer-Encoding: chunked"},
            chunked(zipped)},
        {"POST", "/torrents", "plain add", {"Content-Length: " + std::to_string(big.size())}, big},
    };
    for (const auto& c : cases) {
        std::string req =
            c.method + " " + c.path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(e.apiPort) + "\r\n";
        for (const auto& h : c.headers)
            req += h + "\r\n";
        HttpReply r = exchange(req + "\r\n" + c.body);
        EXPECT_EQ(r.status, 413) << c.label << " " << r.body;
        EXPECT_EQ(r.json()["human_readable"], "body too large") << c.label;
    }

    // Encoded bodies under the limit are read as they were meant.
    const std::string host = "Host: 127.0.0.1:" + std::to_string(e.apiPort) + "\r\n";
    const std::string one = gzip(magnet('c'));
    HttpReply gz = exchange("POST /torrents HTTP/1.1\r\n" + host
        + "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(one.size()) + "\r\n\r\n" + one);
    EXPECT_EQ(gz.status, 200) << gz.body;
    HttpReply ch =
        exchange("POST /torrents HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n" + chunked(magnet('d')));
    EXPECT_EQ(ch.status, 200) << ch.body;
    // An encoding the engine does not read is refused with 415 rather than taken as plain bytes.
    // The list below therefore holds two torrents, from the gzip and the chunked magnet.
    EXPECT_EQ(
        exchange("POST /torrents HTTP/1.1\r\n" + host + "Content-Encoding: br\r\nContent-Length: 3\r\n\r\nabc").status,
        415);
    EXPECT_EQ(e.get("/torrents").json()["torrents"].size(), 2u);
    // Bytes past 0x7f in numbers are not digits.
    EXPECT_EQ(e.post("/torrents?only_files=%B2", magnet('f')).status, 400);
    EXPECT_TRUE(e.process.running());
}
