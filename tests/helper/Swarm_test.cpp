// Two of our engines on distinct loopback addresses, finding each other through a local opentracker.
#include "EngineHarness.h"

using namespace enginetest;

namespace {

constexpr int kPiece = 65536;

struct Swarm : ::testing::Test {
    QTemporaryDir tmp;
    std::string root = tmp.path().toStdString();
    Tracker tracker;
    std::vector<TorrentFile> files;
    MadeTorrent torrent;
    std::unique_ptr<Engine> seeder, leecher;
    int64_t total = 0;

    void SetUp() override
    {
        files = {{{"Season 1", "E01.mkv"}, randomBytes(3 << 20, 11)},
                 {{"Season 1", "E02.mkv"}, randomBytes(2 << 20, 12)},
                 {{"info.nfo"}, randomBytes(12345, 13)}};
        for (const auto& f : files) total += int64_t(f.data.size());
        torrent = makeTorrent("Show", files, kPiece, tracker.announce(), root + "/seed/out");
        ASSERT_TRUE(tracker.start(root + "/tracker", {torrent.infoHash})) << readAll(root + "/tracker/tracker.log");
        seeder = std::make_unique<Engine>(root + "/seed", "127.0.0.2");
        leecher = std::make_unique<Engine>(root + "/leech", "127.0.0.3");
    }

    void startSeeder(const std::vector<std::string>& extra = {})
    {
        seeder->extraGlobal = extra;
        ASSERT_TRUE(seeder->start()) << seeder->log();
        auto r = seeder->post("/torrents?overwrite=true&output_folder=" + root + "/seed/out", torrent.bytes);
        ASSERT_EQ(r.status, 200) << r.body;
        ASSERT_TRUE(waitUntil([&] { return seeder->stats(0)["finished"] == true; }, 20s)) << seeder->stats(0).dump();
    }

    void startLeecher(const std::vector<std::string>& extra = {}, const std::string& body = {})
    {
        leecher->extraGlobal = extra;
        ASSERT_TRUE(leecher->start()) << leecher->log();
        auto r = leecher->post("/torrents?overwrite=true&output_folder=" + root + "/leech/out",
                               body.empty() ? torrent.bytes : body);
        ASSERT_EQ(r.status, 200) << r.body;
    }

    int64_t progress() { return leecher->stats(0).value("progress_bytes", int64_t(0)); }
    bool leecherDone() { return leecher->stats(0)["finished"] == true && leecher->stats(0)["state"] == "live"; }

    void expectLeecherBytes()
    {
        for (const auto& f : files) {
            std::string p = root + "/leech/out";
            for (const auto& c : f.path) p += "/" + c;
            EXPECT_TRUE(readAll(p) == f.data) << p;
        }
    }
};

} // namespace

TEST_F(Swarm, MagnetDownloadGetsEveryByteAndTheSeederCountsItsUpload)
{
    startSeeder();
    startLeecher({}, "magnet:?xt=urn:btih:" + torrent.infoHash + "&dn=Show&tr=" + tracker.announce());
    ASSERT_TRUE(waitUntil([&] { return leecher->get("/torrents/0").json()["files"].size() == 3; }, 30s))
        << leecher->log();
    ASSERT_TRUE(waitUntil([&] { return leecherDone(); }, 60s)) << leecher->stats(0).dump() << leecher->log();
    expectLeecherBytes();
    EXPECT_TRUE(waitUntil([&] { return leecher->get("/stats").json()["counters"]["fetched_bytes"].get<int64_t>() >= total; }, 3s))
        << leecher->get("/stats").body;

    // The seeder's all-time upload survives a pause and a restart.
    ASSERT_TRUE(waitUntil([&] { return seeder->stats(0)["uploaded_bytes"].get<int64_t>() >= total; }, 10s));
    const int64_t uploaded = seeder->stats(0)["uploaded_bytes"];
    EXPECT_TRUE(waitUntil([&] { return seeder->get("/stats").json()["counters"]["uploaded_bytes"].get<int64_t>() >= total; }, 3s))
        << seeder->get("/stats").body;
    ASSERT_EQ(seeder->post("/torrents/0/pause").status, 200);
    EXPECT_EQ(seeder->stats(0)["uploaded_bytes"], uploaded);
    EXPECT_EQ(seeder->stop(SIGTERM), 0);
    ASSERT_TRUE(seeder->start()) << seeder->log();
    EXPECT_EQ(seeder->stats(0)["uploaded_bytes"], uploaded);
    EXPECT_EQ(seeder->stats(0)["state"], "paused");
    EXPECT_EQ(seeder->get("/stats").json()["counters"]["uploaded_bytes"], 0);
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
            ASSERT_TRUE(waitUntil([&] { return QFileInfo(QString::fromStdString(resume)).size() > 0; }, 5s));
            std::this_thread::sleep_for(500ms);
        }
        const int rc = leecher->stop(sig);
        EXPECT_EQ(rc, sig == SIGTERM ? 0 : 128 + SIGKILL);
        // With the seeder gone, only the saved state can make the transfer complete.
        if (sig == SIGTERM) seeder->stop();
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
    auto started = std::chrono::steady_clock::now();
    auto r = http("127.0.0.1", leecher->apiPort, "GET", "/torrents/0/stream/1/E02.mkv",
                  {}, {"Range: bytes=" + std::to_string(from) + "-" + std::to_string(from + 199999)}, 60s);
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(r.status, 206);
    EXPECT_TRUE(r.body == e02.substr(from, 200000));
    EXPECT_FALSE(leecherDone()) << "the stream should have been served before the whole download";
    (void)took;

    // Pause: the byte counts stand still.
    ASSERT_EQ(leecher->post("/torrents/0/pause").status, 200);
    std::this_thread::sleep_for(1500ms);
    const int64_t before = progress();
    const int64_t fetchedBefore = leecher->get("/stats").json()["counters"]["fetched_bytes"];
    std::this_thread::sleep_for(2000ms);
    EXPECT_EQ(progress(), before);
    EXPECT_LE(leecher->get("/stats").json()["counters"]["fetched_bytes"].get<int64_t>() - fetchedBefore, 2 * 16384);
    EXPECT_LT(before, total);
    ASSERT_EQ(leecher->post("/torrents/0/start").status, 200);
    ASSERT_TRUE(waitUntil([&] { return leecherDone(); }, 40s)) << leecher->stats(0).dump();
    expectLeecherBytes();
}

TEST_F(Swarm, DownloadRateLimitHolds)
{
    startSeeder();
    const int limit = 1 << 20; // 1 MiB/s
    startLeecher({"--ratelimit-download", std::to_string(limit)});
    ASSERT_TRUE(waitUntil([&] { return progress() > 0; }, 20s)) << leecher->log();
    const int64_t p0 = progress();
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(3s);
    const int64_t p1 = progress();
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double rate = double(p1 - p0) / secs;
    EXPECT_GT(rate, limit * 0.8) << rate;
    EXPECT_LT(rate, limit * 1.2) << rate;
}

TEST_F(Swarm, BlockedAddressIsRefused)
{
    writeAll(root + "/block.p2p", "# test list\nleecher:127.0.0.3-127.0.0.3\n\nnot a line\n");
    startSeeder({"--blocklist-url", "file://" + root + "/block.p2p"});
    startLeecher();
    ASSERT_TRUE(waitUntil([&] {
        Json c = seeder->get("/stats").json()["counters"];
        return c["blocked_incoming"].get<int>() + c["blocked_outgoing"].get<int>() > 0;
    }, 20s)) << seeder->log();
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(progress(), 0);
    EXPECT_EQ(leecher->get("/stats").json()["counters"]["fetched_bytes"], 0);
}
