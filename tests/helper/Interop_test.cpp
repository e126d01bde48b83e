// Our engine against an independent client, transmission-cli, in both roles. Transmission will not dial
// peers on 127.x, so each test moves this process into a private network namespace of its own, where
// every peer and the tracker get a TEST-NET address on lo; the HTTP interfaces stay on 127.0.0.1 there.
#include "EngineHarness.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

using namespace enginetest;

namespace {

constexpr int kPiece = 65536;
constexpr const char* kTrackerIp = "192.0.2.1";
constexpr const char* kEngineIp = "192.0.2.2";
constexpr const char* kTransmissionIp = "192.0.2.3";

bool haveProgram(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// transmission-cli with its own configuration folder: bound to one address, no DHT, LPD, PeX or port
// mapping, so the tracker is the only way the peers meet.
struct Transmission {
    Process process;
    std::string root;
    uint16_t port = fernwake::testing::freeLoopbackPort();

    bool start(const std::string& torrentPath, const std::string& downloadDir, bool verify)
    {
        QDir().mkpath(QString::fromStdString(downloadDir));
        writeAll(root + "/config/settings.json",
            Json{{"bind-address-ipv4", kTransmissionIp}, {"peer-port", port}, {"dht-enabled", false},
                {"lpd-enabled", false}, {"pex-enabled", false}, {"utp-enabled", false},
                {"port-forwarding-enabled", false}, {"ratio-limit-enabled", false},
                {"idle-seeding-limit-enabled", false}, {"message-level", 2}}
                .dump());
        std::vector<std::string> argv = {"transmission-cli", "-g", root + "/config", "-w", downloadDir, "-M"};
        if (verify)
            argv.push_back("-v");
        argv.push_back(torrentPath);
        return process.start(argv, root + "/transmission.log");
    }
    std::string log() const
    {
        std::string text = readAll(root + "/transmission.log");
        for (auto& c : text)
            if (c == '\r')
                c = '\n';
        return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
    }
};

struct Interop : TrackedTorrentTest {
    std::unique_ptr<Engine> engine;
    Transmission transmission;

    void SetUp() override
    {
        if (!fernwake::testing::canUseNetworkNamespaces())
            GTEST_SKIP() << "needs root and network namespaces (unshare --net); not available here";
        if (!haveProgram("transmission-cli") || !haveProgram("opentracker") || !haveProgram("ip"))
            GTEST_SKIP() << "needs transmission-cli, opentracker and ip (iproute2)";
        // Only this thread moves; the children it starts from here on live in the namespace too.
        ASSERT_EQ(::unshare(CLONE_NEWNET), 0) << std::strerror(errno);
        const std::string setup = std::string("ip link set lo up") + " && ip addr add " + kTrackerIp + "/32 dev lo"
            + " && ip addr add " + kEngineIp + "/32 dev lo" + " && ip addr add " + kTransmissionIp + "/32 dev lo";
        ASSERT_EQ(std::system(setup.c_str()), 0);

        files = {{{"Season 1", "E01.mkv"}, randomBytes(2 << 20, 21)},
            {{"Season 1", "E02.mkv"}, randomBytes((1 << 20) + 4321, 22)}, {{"info.nfo"}, randomBytes(777, 23)}};
        tracker.ip = kTrackerIp;
        torrent = makeTorrent("Show", files, kPiece, tracker.announce());
        writeAll(root + "/show.torrent", torrent.bytes);
        ASSERT_NO_FATAL_FAILURE(startTracker({torrent.infoHash}));
        engine = std::make_unique<Engine>(root + "/engine", kEngineIp);
        transmission.root = root + "/transmission";
    }

    bool filesAt(const std::string& dir)
    {
        return std::all_of(files.begin(), files.end(),
            [&](const TorrentFile& f) { return readAll(pathUnder(dir + "/Show", f)) == f.data; });
    }
};

} // namespace

TEST_F(Interop, TransmissionSeedsAndOurEngineDownloadsEveryByte)
{
    makeTorrent("Show", files, kPiece, tracker.announce(), transmission.root + "/data/Show");
    ASSERT_TRUE(transmission.start(root + "/show.torrent", transmission.root + "/data", true));
    ASSERT_TRUE(engine->start()) << engine->log();
    auto r = engine->post("/torrents?overwrite=true&output_folder=" + root + "/engine/out", torrent.bytes);
    ASSERT_EQ(r.status, 200) << r.body;
    ASSERT_TRUE(waitUntil([&] { return engine->stats(0)["finished"] == true; }, 60s)) << engine->stats(0).dump() << "\n"
                                                                                      << transmission.log() << "\n"
                                                                                      << engine->log();
    expectFilesUnder(root + "/engine/out/Show", files);
    EXPECT_TRUE(waitUntil(
        [&] {
            return engine->get("/stats").json()["counters"]["fetched_bytes"].get<int64_t>()
                >= int64_t(files[0].data.size() + files[1].data.size());
        },
        3s))
        << engine->get("/stats").body;
    EXPECT_TRUE(transmission.process.running());
}

TEST_F(Interop, OurEngineSeedsAndTransmissionDownloadsEveryByte)
{
    makeTorrent("Show", files, kPiece, tracker.announce(), root + "/engine/out/Show");
    ASSERT_TRUE(engine->start()) << engine->log();
    auto r = engine->post("/torrents?overwrite=true&output_folder=" + root + "/engine/out", torrent.bytes);
    ASSERT_EQ(r.status, 200) << r.body;
    ASSERT_TRUE(waitUntil([&] { return engine->stats(0)["finished"] == true; }, 20s)) << engine->stats(0).dump();
    ASSERT_TRUE(transmission.start(root + "/show.torrent", transmission.root + "/data", false));
    // transmission-cli writes "name.part" until a file is whole, so the final names only match at the end.
    ASSERT_TRUE(waitUntil([&] { return filesAt(transmission.root + "/data"); }, 60s, 250ms))
        << transmission.log() << "\n"
        << engine->stats(0).dump() << "\n"
        << engine->log();
    int64_t total = 0;
    for (const auto& f : files)
        total += int64_t(f.data.size());
    EXPECT_TRUE(waitUntil([&] { return engine->stats(0)["uploaded_bytes"].get<int64_t>() >= total; }, 5s))
        << engine->stats(0).dump();
}
