// --bind-device against real peer traffic. This process moves into a private network namespace and makes
// a second one for the seeder (and its tracker), joined to ours by two veth pairs:
//
//   ours                              seeder's
//   fwb0 192.0.2.1/24      <---->     fwb1 192.0.2.2/24       seeder's peer address, tracker
//   fwc0 198.51.100.1/24   <---->     fwc1 198.51.100.2/24    tracker only
//
// The seeder's peer address is reachable from our side only through fwb0: a socket bound to fwc0 with no
// route there treats the address as on-link and asks for it by ARP, which fwc1 answers only for its own
// address (arp_ignore 1). The torrent names the tracker on both links, so an engine bound to fwc0 still
// learns the seeder's address; it must then fail to reach it rather than go out through fwb0, as an
// unbound socket would (reverse-path filtering is off on the seeder's side, so that path works).
#include "EngineHarness.h"

#include <sched.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

using namespace enginetest;

namespace {

constexpr int kPiece = 65536;
constexpr const char* kOurIp = "192.0.2.1";
constexpr const char* kSeederIp = "192.0.2.2";
constexpr const char* kOtherIp = "198.51.100.1";
constexpr const char* kSeederOtherIp = "198.51.100.2";

bool run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Whether a plain TCP connection to ip:port gets through, optionally bound to a device or a source address.
bool tcpReaches(const char* ip, uint16_t port, const char* device = nullptr, const char* source = nullptr)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    timeval tv{3, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (device && ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device, socklen_t(std::strlen(device))) != 0) {
        ::close(fd);
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (source) {
        inet_pton(AF_INET, source, &addr.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return false;
        }
    }
    addr.sin_port = htons(port);
    inet_pton(AF_INET, ip, &addr.sin_addr);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// The TCP listeners of this namespace, as "ip:port".
std::vector<std::string> tcpListeners()
{
    std::vector<std::string> out;
    std::ifstream in("/proc/thread-self/net/tcp");
    std::string line;
    while (std::getline(in, line)) {
        unsigned ip = 0, port = 0;
        char state[8];
        if (std::sscanf(line.c_str(), "%*d: %8X:%4X %*s %7s", &ip, &port, state) != 3 || std::strcmp(state, "0A") != 0)
            continue;
        in_addr a{};
        a.s_addr = ip; // /proc prints the address as the host reads the network-order word
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &a, text, sizeof text);
        out.push_back(std::string(text) + ":" + std::to_string(port));
    }
    return out;
}

struct BindDevice : TrackedTorrentTest {
    std::string ns = "fw-bind-" + std::to_string(::getpid());
    bool nsMade = false;
    std::vector<std::string> inSeederNs;
    int64_t total = 0;
    std::unique_ptr<Engine> seeder;

    void SetUp() override
    {
        if (!fernwake::testing::canUseNetworkNamespaces())
            GTEST_SKIP() << "needs root and network namespaces (unshare --net); not available here";
        if (!run("command -v ip") || !run("command -v opentracker"))
            GTEST_SKIP() << "needs ip (iproute2) and opentracker";
        // Only this thread moves; the children it starts from here on live in the namespace too.
        ASSERT_EQ(::unshare(CLONE_NEWNET), 0) << std::strerror(errno);
        if (!run("ip netns add " + ns))
            GTEST_SKIP() << "ip netns add failed; named network namespaces unavailable";
        nsMade = true;
        inSeederNs = {"ip", "netns", "exec", ns};
        const std::string there = "ip netns exec " + ns + " ";
        ASSERT_TRUE(run("ip link set lo up"));
        ASSERT_TRUE(run("ip link add fwb0 type veth peer name fwb1 && ip link set fwb1 netns " + ns));
        ASSERT_TRUE(run("ip link add fwc0 type veth peer name fwc1 && ip link set fwc1 netns " + ns));
        ASSERT_TRUE(run(std::string("ip addr add ") + kOurIp + "/24 dev fwb0 && ip link set fwb0 up"));
        ASSERT_TRUE(run(std::string("ip addr add ") + kOtherIp + "/24 dev fwc0 && ip link set fwc0 up"));
        ASSERT_TRUE(run(there + "ip link set lo up"));
        ASSERT_TRUE(run(there + "ip addr add " + kSeederIp + "/24 dev fwb1 && " + there + "ip link set fwb1 up"));
        // Without reverse-path filtering the seeder answers an address of the other link that arrives through
        // fwb0, so an engine that ignored its device and went out unbound would get through.
        for (const char* dev : {"all", "fwb1", "fwc1"})
            ASSERT_TRUE(run(there + "sysctl -w net.ipv4.conf." + dev + ".rp_filter=0"));
        ASSERT_TRUE(run(there + "sysctl -w net.ipv4.conf.fwc1.arp_ignore=1"));
        ASSERT_TRUE(run(there + "ip addr add " + kSeederOtherIp + "/24 dev fwc1 && " + there + "ip link set fwc1 up"));

        files = {
            {{"Album", "01.flac"}, randomBytes((2 << 20) + 999, 31)}, {{"Album", "cover.jpg"}, randomBytes(54321, 32)}};
        for (const auto& f : files)
            total += int64_t(f.data.size());
        tracker.ip = "0.0.0.0";
        const std::string port = std::to_string(tracker.port);
        const std::string url1 = std::string("http://") + kSeederIp + ":" + port + "/announce";
        const std::string url2 = std::string("http://") + kSeederOtherIp + ":" + port + "/announce";
        torrent = makeTorrent("Album", files, kPiece, url1, root + "/seed/out/Album");
        // One tier holding the tracker on both links: an engine that cannot reach the first moves on.
        const std::string head = "d" + bstr("announce") + bstr(url1);
        ASSERT_EQ(torrent.bytes.compare(0, head.size(), head), 0);
        torrent.bytes = head + bstr("announce-list") + "l" + "l" + bstr(url1) + bstr(url2) + "e" + "e"
            + torrent.bytes.substr(head.size());
        ASSERT_TRUE(tracker.start(root + "/tracker", {torrent.infoHash}, inSeederNs))
            << readAll(root + "/tracker/tracker.log");

        // The links behave as drawn: the seeder's side is reached unbound or through fwb0, never through fwc0.
        ASSERT_TRUE(waitUntil([&] { return tcpReaches(kSeederIp, tracker.port); }, 5s));
        ASSERT_TRUE(tcpReaches(kSeederIp, tracker.port, "fwb0"));
        ASSERT_FALSE(tcpReaches(kSeederIp, tracker.port, "fwc0"));
        ASSERT_TRUE(tcpReaches(kSeederOtherIp, tracker.port, "fwc0"));
        ASSERT_TRUE(tcpReaches(kSeederIp, tracker.port, nullptr, kOtherIp));

        seeder = std::make_unique<Engine>(root + "/seed", kSeederIp);
        seeder->prefix = inSeederNs;
        seeder->apiHost = kSeederIp; // its loopback is not ours
        ASSERT_TRUE(seeder->start()) << seeder->log();
        auto r = seeder->post("/torrents?overwrite=true&output_folder=" + root + "/seed/out", torrent.bytes);
        ASSERT_EQ(r.status, 200) << r.body;
        ASSERT_TRUE(waitUntil([&] { return seeder->stats(0)["finished"] == true; }, 20s)) << seeder->stats(0).dump();
    }

    void TearDown() override
    {
        seeder.reset();
        tracker.process.kill(SIGKILL);
        if (nsMade) {
            EXPECT_TRUE(run("ip netns del " + ns)) << ns;
        }
    }

    std::unique_ptr<Engine> leecher(const std::string& name, const char* ip, const char* device)
    {
        auto e = std::make_unique<Engine>(root + "/" + name, ip);
        e->extraGlobal = {"--bind-device", device};
        return e;
    }
};

Json peerStats(const Json& stats)
{
    if (!stats.contains("live") || !stats["live"].is_object())
        return Json::object();
    return stats["live"]["snapshot"]["peer_stats"];
}

} // namespace

TEST_F(BindDevice, PeerTrafficGoesOnlyThroughTheBoundDevice)
{
    // Bound to the link that cannot reach the seeder: it hears of the seeder, yet never connects.
    {
        auto wrong = leecher("wrong", kOtherIp, "fwc0");
        ASSERT_TRUE(wrong->start()) << wrong->log();
        auto r = wrong->post("/torrents?overwrite=true&output_folder=" + root + "/wrong/out", torrent.bytes);
        ASSERT_EQ(r.status, 200) << r.body;
        ASSERT_TRUE(waitUntil([&] { return peerStats(wrong->stats(0)).value("seen", 0) >= 1; }, 15s))
            << wrong->stats(0).dump() << "\n"
            << wrong->log();
        // It tries the seeder through the device, and the attempt fails there.
        EXPECT_TRUE(waitUntil(
            [&] {
                const Json s = wrong->get("/stats").json();
                return s["connections"]["tcp"]["v4"]["attempts"].get<int64_t>() >= 1
                    && s["peers"].value("connecting", 1) == 0;
            },
            30s))
            << wrong->get("/stats").body;
        const Json st = wrong->stats(0);
        EXPECT_EQ(peerStats(st).value("live", -1), 0) << st.dump();
        EXPECT_EQ(st.value("progress_bytes", int64_t(-1)), 0) << st.dump();
        EXPECT_EQ(wrong->get("/stats").json()["counters"]["fetched_bytes"], 0);
        EXPECT_EQ(peerStats(seeder->stats(0)).value("live", -1), 0) << seeder->stats(0).dump();
        EXPECT_EQ(wrong->stop(), 0);
    }

    // Bound to the link that reaches it: every byte arrives.
    auto right = leecher("right", kOurIp, "fwb0");
    ASSERT_TRUE(right->start()) << right->log();
    auto r = right->post("/torrents?overwrite=true&output_folder=" + root + "/right/out", torrent.bytes);
    ASSERT_EQ(r.status, 200) << r.body;
    ASSERT_TRUE(waitUntil([&] { return right->stats(0)["finished"] == true; }, 30s)) << right->stats(0).dump() << "\n"
                                                                                     << right->log() << "\n"
                                                                                     << seeder->log();
    for (const auto& f : files)
        EXPECT_TRUE(readAll(root + "/right/out/Album/Album/" + f.path[1]) == f.data) << f.path[1];
    EXPECT_TRUE(
        waitUntil([&] { return right->get("/stats").json()["counters"]["fetched_bytes"].get<int64_t>() >= total; }, 3s))
        << right->get("/stats").body;
    EXPECT_EQ(right->stop(), 0);
}

TEST_F(BindDevice, PeerListenerRefusesConnectionsArrivingThroughAnotherDevice)
{
    // From the seeder's side, send our address through fwc1 so that it arrives on fwc0.
    const std::string there = "ip netns exec " + ns + " ";
    ASSERT_TRUE(run(there + "ip route add " + kOurIp + "/32 via " + kOtherIp + " dev fwc1"));
    auto dial = [&](uint16_t port) {
        return run(there + "timeout 5 bash -c 'exec 3<>/dev/tcp/" + kOurIp + "/" + std::to_string(port) + "'");
    };
    // A listener on the same address that is not bound to a device gets such a connection (the host
    // answers for its addresses on every interface).
    int plain = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(plain, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(fernwake::testing::freeLoopbackPort());
    inet_pton(AF_INET, kOurIp, &addr.sin_addr);
    ASSERT_EQ(::bind(plain, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(plain, 4), 0);
    EXPECT_TRUE(dial(ntohs(addr.sin_port)));
    ::close(plain);

    // The device's own address, and a wildcard that must not open listeners on other interfaces.
    for (const char* listenIp : {kOurIp, "0.0.0.0"}) {
        SCOPED_TRACE(listenIp);
        auto e = leecher(std::string("listen-") + listenIp, listenIp, "fwb0");
        ASSERT_TRUE(e->start()) << e->log();
        // Besides its HTTP interface, the engine listens once, on the device's address.
        std::vector<std::string> peerListeners;
        for (const auto& l : tcpListeners())
            if (l != "127.0.0.1:" + std::to_string(e->apiPort))
                peerListeners.push_back(l);
        ASSERT_EQ(peerListeners.size(), 1u) << ::testing::PrintToString(peerListeners);
        ASSERT_EQ(peerListeners[0].rfind(std::string(kOurIp) + ":", 0), 0u) << peerListeners[0];
        const auto port = uint16_t(std::stoi(peerListeners[0].substr(std::strlen(kOurIp) + 1)));
        EXPECT_FALSE(dial(port)) << "the peer listener accepted a connection from another device";
        EXPECT_EQ(e->stop(), 0);
    }
}
