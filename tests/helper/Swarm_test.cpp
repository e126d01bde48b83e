// Two of our engines on distinct loopback addresses, finding each other through a local opentracker.
#include "TwoEngineSwarm.h"

#include <httplib.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <mutex>

using namespace enginetest;

namespace {

struct Swarm : TwoEngineSwarm {
    void SetUp() override
    {
        setUpShow(11);
        makeSwarmTorrent();
        ASSERT_NO_FATAL_FAILURE(startTracker({torrent.infoHash}));
    }

    void startLeecher(const std::vector<std::string>& extra = {}, const std::string& body = {})
    {
        leecher->extraGlobal = extra;
        ASSERT_TRUE(leecher->start()) << leecher->log();
        auto r = leecher->post(
            "/torrents?overwrite=true&output_folder=" + root + "/leech/out", body.empty() ? torrent.bytes : body);
        ASSERT_EQ(r.status, 200) << r.body;
    }

    int64_t progress() { return leecher->stats(0).value("progress_bytes", int64_t(0)); }
    bool leecherDone() { return finished(*leecher); }
    // Whether the seeder has refused a connection from or to an address on its blocklist.
    bool seederBlockedAPeer()
    {
        Json c = seeder->get("/stats").json()["counters"];
        return c["blocked_incoming"].get<int>() + c["blocked_outgoing"].get<int>() > 0;
    }
    void expectLeecherBytes() { expectFilesUnder(root + "/leech/out/Show", files); }
};

// A SOCKS5 proxy without authentication on 127.0.0.1 that relays CONNECT requests and records their
// targets ("ip:port" or "host:port"); UDP ASSOCIATE and BIND are refused.
class Socks5Proxy {
public:
    uint16_t port = 0;

    bool start()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        port = fernwake::testing::freeLoopbackPort();
        a.sin_port = htons(port);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listener, 64) != 0)
            return false;
        m_accepter = std::thread([this] {
            for (;;) {
                int c = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0)
                    return; // the listener was shut down
                std::lock_guard lock(m_mutex);
                m_sessions.emplace_back([this, c] { serve(c); });
            }
        });
        return true;
    }
    ~Socks5Proxy()
    {
        m_stop = true;
        if (m_listener >= 0)
            ::shutdown(m_listener, SHUT_RDWR);
        if (m_accepter.joinable())
            m_accepter.join();
        if (m_listener >= 0)
            ::close(m_listener);
        for (auto& t : m_sessions)
            t.join();
    }
    // Bytes relayed from the targets back to the proxy's clients.
    int64_t bytesToClients() const { return m_toClients; }
    std::vector<std::string> targets()
    {
        std::lock_guard lock(m_mutex);
        return m_targets;
    }

private:
    static bool readN(int fd, void* buf, size_t n)
    {
        auto* p = static_cast<char*>(buf);
        while (n > 0) {
            ssize_t r = ::recv(fd, p, n, 0);
            if (r <= 0)
                return false;
            p += r;
            n -= size_t(r);
        }
        return true;
    }
    static bool sendAll(int fd, const void* buf, size_t n)
    {
        auto* p = static_cast<const char*>(buf);
        while (n > 0) {
            ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
            if (r <= 0)
                return false;
            p += r;
            n -= size_t(r);
        }
        return true;
    }
    void serve(int c)
    {
        timeval tv{5, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        unsigned char head[4];
        unsigned char methods[255];
        int target = -1;
        if (readN(c, head, 2) && head[0] == 5 && readN(c, methods, head[1])) {
            const unsigned char noAuth[2] = {5, 0};
            std::string host;
            uint16_t tport = 0;
            sockaddr_in to{};
            to.sin_family = AF_INET;
            bool ok = sendAll(c, noAuth, 2) && readN(c, head, 4) && head[0] == 5;
            if (ok && head[3] == 1) {
                ok = readN(c, &to.sin_addr, 4);
                char text[INET_ADDRSTRLEN] = {};
                inet_ntop(AF_INET, &to.sin_addr, text, sizeof text);
                host = text;
            } else if (ok && head[3] == 3) {
                unsigned char n = 0;
                char name[256] = {};
                ok = readN(c, &n, 1) && readN(c, name, n);
                host.assign(name, n);
                ok = ok && inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(), &to.sin_addr) == 1;
            } else {
                ok = false;
            }
            ok = ok && readN(c, &tport, 2);
            to.sin_port = tport;
            if (ok) {
                std::lock_guard lock(m_mutex);
                m_targets.push_back((head[1] == 1 ? "" : "cmd" + std::to_string(head[1]) + " ") + host + ":"
                    + std::to_string(ntohs(tport)));
            }
            unsigned char reply[10] = {5, 1, 0, 1, 0, 0, 0, 0, 0, 0};
            if (ok && head[1] == 1) {
                target = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                // From the proxy's own address, as a remote proxy would be seen, not from the target's.
                sockaddr_in from{};
                from.sin_family = AF_INET;
                from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                ::bind(target, reinterpret_cast<sockaddr*>(&from), sizeof from);
                if (::connect(target, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
                    reply[1] = 0;
                else
                    reply[1] = 5; // connection refused
            } else if (ok) {
                reply[1] = 7; // command not supported
            }
            sendAll(c, reply, sizeof reply);
            if (reply[1] == 0)
                relay(c, target);
        }
        if (target >= 0)
            ::close(target);
        ::close(c);
    }
    void relay(int a, int b)
    {
        char buf[65536];
        pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        while (!m_stop) {
            if (::poll(fds, 2, 200) < 0)
                return;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN))
                    return;
                if (n > 0 && !sendAll(fds[1 - i].fd, buf, size_t(n)))
                    return;
                if (n > 0 && i == 1)
                    m_toClients += n;
            }
        }
    }

    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_toClients{0};
    std::thread m_accepter;
    std::mutex m_mutex;
    std::vector<std::thread> m_sessions;
    std::vector<std::string> m_targets;
};

} // namespace

TEST_F(Swarm, MagnetDownloadGetsEveryByteAndTheSeederCountsItsUpload)
{
    startSeeder();
    // The magnet's dn differs from the torrent's name: the folder is the torrent's own, once known.
    startLeecher({}, "magnet:?xt=urn:btih:" + torrent.infoHash + "&dn=Show+dn&tr=" + tracker.announce());
    ASSERT_TRUE(waitUntil([&] { return leecher->get("/torrents/0").json()["files"].size() == 3; }, 30s))
        << leecher->log();
    EXPECT_EQ(leecher->get("/torrents/0").json()["output_folder"], root + "/leech/out/Show");
    EXPECT_EQ(leecher->get("/torrents").json()["torrents"][0]["output_folder"], root + "/leech/out/Show");
    ASSERT_TRUE(waitUntil([&] { return leecherDone(); }, 60s)) << leecher->stats(0).dump() << leecher->log();
    expectLeecherBytes();
    EXPECT_TRUE(waitUntil(
        [&] { return leecher->get("/stats").json()["counters"]["fetched_bytes"].get<int64_t>() >= total; }, 3s))
        << leecher->get("/stats").body;

    // The seeder's all-time upload survives a pause and a restart.
    ASSERT_TRUE(waitUntil([&] { return seeder->stats(0)["uploaded_bytes"].get<int64_t>() >= total; }, 10s));
    const int64_t uploaded = seeder->stats(0)["uploaded_bytes"];
    EXPECT_TRUE(waitUntil(
        [&] { return seeder->get("/stats").json()["counters"]["uploaded_bytes"].get<int64_t>() >= total; }, 3s))
        << seeder->get("/stats").body;
    ASSERT_EQ(seeder->post("/torrents/0/pause").status, 200);
    EXPECT_EQ(seeder->stats(0)["uploaded_bytes"], uploaded);
    EXPECT_EQ(seeder->stop(SIGTERM), 0);
    ASSERT_TRUE(seeder->start()) << seeder->log();
    EXPECT_EQ(seeder->stats(0)["uploaded_bytes"], uploaded);
    EXPECT_EQ(seeder->stats(0)["state"], "paused");
    EXPECT_EQ(seeder->get("/stats").json()["counters"]["uploaded_bytes"], 0);
}

TEST_F(Swarm, MagnetRestoredPausedFetchesItsMetadataThenHoldsThePause)
{
    // Paused while it waits for metadata nobody has, then restarted: the restore answers its figures at
    // once, and the magnet still asks its tracker for the metadata once every transfer is back.
    startLeecher({}, "magnet:?xt=urn:btih:" + torrent.infoHash + "&dn=Show&tr=" + tracker.announce());
    ASSERT_EQ(leecher->post("/torrents/0/pause").status, 200);
    ASSERT_EQ(leecher->stop(), 0);
    ASSERT_TRUE(leecher->start()) << leecher->log();
    const Json restored = leecher->stats(0);
    EXPECT_EQ(restored["state"], "initializing") << restored.dump();
    EXPECT_EQ(restored["initializing_paused"], true) << restored.dump();
    EXPECT_EQ(restored["uploaded_bytes"], 0) << restored.dump();
    EXPECT_EQ(restored["total_bytes"], 0) << restored.dump();
    // Restored again once the seeder is known to the tracker, so the magnet's first announce finds it
    // rather than waiting for the seeder to come to it.
    startSeeder();
    ASSERT_EQ(leecher->stop(), 0);
    ASSERT_TRUE(leecher->start()) << leecher->log();
    ASSERT_TRUE(waitUntil([&] { return leecher->get("/torrents/0").json()["files"].size() == 3; }, 30s))
        << leecher->log();
    ASSERT_TRUE(waitUntil([&] { return leecher->stats(0)["state"] == "paused"; }, 30s)) << leecher->stats(0).dump();
    EXPECT_EQ(leecher->stats(0)["total_bytes"], total) << leecher->stats(0).dump();
}

TEST_F(Swarm, RestartAfterTermOrKillNeitherChecksNorFetchesAgain)
{
    startSeeder();
    startLeecher();
    ASSERT_TRUE(waitUntil([&] { return leecherDone(); }, 60s)) << leecher->stats(0).dump();
    const std::string resume = root + "/leech/session/" + torrent.infoHash + ".fastresume";
    for (int sig : {SIGTERM, SIGKILL}) {
        if (sig == SIGKILL) {
            // The finish already saved resume data; a kill loses nothing of it.
            // The file is renamed into place whole, so being there is being written.
            ASSERT_TRUE(waitUntil([&] { return QFileInfo(QString::fromStdString(resume)).size() > 0; }, 30s));
        }
        const int rc = leecher->stop(sig);
        EXPECT_EQ(rc, sig == SIGTERM ? 0 : 128 + SIGKILL);
        // With the seeder gone, only the saved state can make the transfer complete.
        if (sig == SIGTERM)
            seeder->stop();
        ASSERT_TRUE(leecher->start()) << leecher->log();
        ASSERT_TRUE(waitUntil([&] { return leecherDone(); }, 10s)) << leecher->stats(0).dump();
        EXPECT_EQ(leecher->get("/stats").json()["counters"]["fetched_bytes"], 0);
        EXPECT_EQ(leecher->stats(0)["progress_bytes"], total);
    }
    expectLeecherBytes();
}

TEST_F(Swarm, PartialFileStreamsAsPiecesArriveAndPauseStopsTraffic)
{
    // 512 KiB/s makes the 5 MiB take about ten seconds.
    startSeeder({"--ratelimit-upload", std::to_string(512 * 1024)});
    startLeecher();
    ASSERT_TRUE(waitUntil([&] { return leecher->stats(0)["state"] == "live"; }, 10s));
    // A range near the end of the second file: its pieces come last unless the stream pulls them forward.
    const std::string& e02 = files[1].data;
    const size_t from = e02.size() - 300000;
    auto r = http("127.0.0.1", leecher->apiPort, "GET", "/torrents/0/stream/1/E02.mkv", {},
        {"Range: bytes=" + std::to_string(from) + "-" + std::to_string(from + 199999)}, 60s);
    EXPECT_EQ(r.status, 206);
    EXPECT_TRUE(r.body == e02.substr(from, 200000));
    EXPECT_FALSE(leecherDone()) << "the stream should have been served before the whole download";

    // Pause: the byte counts stand still.
    ASSERT_EQ(leecher->post("/torrents/0/pause").status, 200);
    // A pause closes the connections: once the seeder has no live peer, nothing more can arrive.
    ASSERT_TRUE(
        waitUntil([&] { return seeder->stats(0)["live"]["snapshot"]["peer_stats"].value("live", -1) == 0; }, 30s))
        << seeder->stats(0).dump();
    // The leecher's counts follow its status updates, a little behind the bytes that arrived before the
    // close: once the session speed has fallen to zero they have stood still for a whole window and are
    // current. Then they must stand still over a further stretch of the engine's own clock.
    const auto session = [&] { return leecher->get("/stats").json(); };
    ASSERT_TRUE(waitUntil([&] { return session()["download_speed"]["mbps"] == 0.0; }, 30s)) << session().dump();
    const int64_t before = progress();
    const int64_t fetchedBefore = session()["counters"]["fetched_bytes"];
    const auto stillFrom = session()["uptime_seconds"].get<uint64_t>();
    ASSERT_TRUE(waitUntil([&] { return session()["uptime_seconds"].get<uint64_t>() >= stillFrom + 3; }, 30s));
    EXPECT_EQ(progress(), before);
    EXPECT_LE(session()["counters"]["fetched_bytes"].get<int64_t>() - fetchedBefore, 2 * 16384);
    EXPECT_EQ(session()["download_speed"]["mbps"], 0.0);
    EXPECT_LT(before, total);
    // It stood still for seconds, so the tick left it alone; moving again, it shows a speed.
    ASSERT_EQ(leecher->post("/torrents/0/start").status, 200);
    const auto speed = [&] { return leecher->stats(0)["live"]["download_speed"].value("mbps", 0.0); };
    EXPECT_TRUE(waitUntil([&] { return speed() > 0.0; }, 40s)) << leecher->stats(0).dump();
    ASSERT_TRUE(waitUntil([&] { return leecherDone(); }, 40s)) << leecher->stats(0).dump();
    expectLeecherBytes();
}

TEST_F(Swarm, DownloadRateLimitHolds)
{
    startSeeder();
    // The rate is the rest of the download over the time it takes, after a second of warm-up: a
    // window of many seconds evens out the limiter's bursts and the steps of the progress figure.
    const int limit = 512 << 10;
    startLeecher({"--ratelimit-download", std::to_string(limit)});
    // Measured after a warm-up of about a second's worth of data at the limit.
    ASSERT_TRUE(waitUntil([&] { return progress() >= limit; }, 30s)) << leecher->log();
    const int64_t p0 = progress();
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitUntil([&] { return progress() >= total; }, 60s, 20ms)) << leecher->log();
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double rate = double(total - p0) / secs;
    EXPECT_GT(rate, limit * 0.8) << rate;
    EXPECT_LT(rate, limit * 1.2) << rate;
}

TEST_F(Swarm, BlockedAddressIsRefused)
{
    writeAll(root + "/block.p2p", "# test list\nleecher:127.0.0.3-127.0.0.3\n\nnot a line\n");
    startSeeder({"--blocklist-url", "file://" + root + "/block.p2p"});
    startLeecher();
    ASSERT_TRUE(waitUntil([&] { return seederBlockedAPeer(); }, 20s)) << seeder->log();
    EXPECT_EQ(progress(), 0);
    EXPECT_EQ(leecher->get("/stats").json()["counters"]["fetched_bytes"], 0);
}

TEST_F(Swarm, DefaultTrackersAreTheOnlyWayThePeersMeet)
{
    // The same info dictionary without an announce URL: only the trackers file can bring the peers together.
    torrent = makeTorrent("Show", files, kPiece);
    writeAll(root + "/trackers.txt", "\n  " + tracker.announce() + "  \nnot a url\n://nothing\n");
    const std::vector<std::string> option = {"--trackers-filename", root + "/trackers.txt"};
    // Paused and restored paused (before the seeder is there to be found), the transfer gets the trackers
    // when it starts.
    startLeecher(option);
    ASSERT_EQ(leecher->post("/torrents/0/pause").status, 200);
    ASSERT_TRUE(waitUntil([&] { return leecher->stats(0)["state"] == "paused"; }, 30s)) << leecher->stats(0).dump();
    ASSERT_EQ(leecher->stop(), 0);
    ASSERT_TRUE(leecher->start()) << leecher->log();
    ASSERT_TRUE(waitUntil([&] { return leecher->stats(0)["state"] == "paused"; }, 30s)) << leecher->stats(0).dump();
    startSeeder(option);
    ASSERT_EQ(leecher->post("/torrents/0/start").status, 200);
    ASSERT_TRUE(waitUntil([&] { return leecherDone(); }, 60s)) << leecher->stats(0).dump() << leecher->log();
    expectLeecherBytes();
}

TEST_F(Swarm, BlocklistIsFetchedOverHttp)
{
    httplib::Server server;
    std::atomic<int> fetches{0};
    server.Get("/list.p2p", [&](const httplib::Request&, httplib::Response& res) {
        ++fetches;
        res.set_content("leecher:127.0.0.3-127.0.0.3\n", "text/plain");
    });
    const uint16_t port = fernwake::testing::freeLoopbackPort();
    ASSERT_TRUE(server.bind_to_port("127.0.0.1", port));
    std::thread serving([&] { server.listen_after_bind(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    // A list that cannot be had stops the start-up.
    Engine refused(root + "/refused");
    refused.extraGlobal = {"--blocklist-url", base + "/missing.p2p"};
    EXPECT_FALSE(refused.start());
    EXPECT_EQ(refused.process.wait(5s), 1) << refused.log();

    startSeeder({"--blocklist-url", base + "/list.p2p"});
    EXPECT_EQ(fetches.load(), 1);
    startLeecher();
    EXPECT_TRUE(waitUntil([&] { return seederBlockedAPeer(); }, 20s)) << seeder->log();
    EXPECT_EQ(progress(), 0);
    server.stop();
    serving.join();
}

TEST_F(Swarm, DownloadThroughTheSocksProxyCompletesWithPeerAndTrackerConnectionsProxied)
{
    Socks5Proxy proxy;
    ASSERT_TRUE(proxy.start());
    startSeeder();
    // Behind a proxy the engine has no TCP listener of its own, yet it must start; its --listen-ip is no
    // local address the proxy connection could come from, and that must not cost it its peers.
    startLeecher({"--socks-url", "socks5://127.0.0.1:" + std::to_string(proxy.port)});
    auto through = [&](const std::string& prefix) {
        const auto targets = proxy.targets();
        return std::any_of(
            targets.begin(), targets.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
    };
    auto seen = [&] {
        std::string text;
        for (const auto& t : proxy.targets())
            text += t + " ";
        return text;
    };
    EXPECT_TRUE(waitUntil([&] { return through("127.0.0.1:" + std::to_string(tracker.port)); }, 20s)) << seen();
    EXPECT_TRUE(waitUntil([&] { return through("127.0.0.2:"); }, 20s)) << seen();
    ASSERT_TRUE(waitUntil([&] { return leecherDone(); }, 30s)) << leecher->stats(0).dump() << seen() << leecher->log();
    expectLeecherBytes();
    // Every byte came through the proxy, none over a direct connection.
    EXPECT_GE(proxy.bytesToClients(), total);
    leecher->stop();
}
