// The engine under faults: full disks, files moved away, damaged or foreign saved state, duplicate names.
// Full disks are small tmpfs mounts in a private mount namespace of the engine's own (unshare -m); the test
// reaches inside through /proc/<pid>/root.
#include "TwoEngineSwarm.h"

#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>

using namespace enginetest;

namespace {

bool run(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// Runs the engine with a tmpfs of the given size mounted on dir, seen only by the engine.
std::vector<std::string> onSmallDisk(const std::string& dir, const std::string& size)
{
    return {"unshare", "-m", "--propagation", "private", "sh", "-c",
        "mount -t tmpfs -o size=" + size + " fw-test \"$0\" && exec \"$@\"", dir};
}

// A path as the engine sees it inside its mount namespace.
std::string inside(const Engine& e, const std::string& path)
{
    return "/proc/" + std::to_string(e.process.pid()) + "/root" + path;
}

struct Faults : TwoEngineSwarm {
    void SetUp() override { setUpShow(21); }
};

bool canMount()
{
    return geteuid() == 0 && run("unshare -m --propagation private true 2>/dev/null");
}

} // namespace

// Two entries of one name must be two files on disk, each with its own bytes, also after a restart.
TEST_F(Faults, DuplicateFileNamesStayDistinctFiles)
{
    files = {{{"dup.bin"}, randomBytes(300000, 31)}, {{"dup.bin"}, randomBytes(200000, 32)},
        {{"other.bin"}, randomBytes(1000, 33)}};
    total = 0;
    for (const auto& f : files)
        total += int64_t(f.data.size());
    torrent = makeTorrent("Dups", files, kPiece, tracker.announce());
    // The seeder's copy, laid out as the engine lays it out.
    writeAll(root + "/seed/out/Dups/dup.bin", files[0].data);
    writeAll(root + "/seed/out/Dups/dup.1.bin", files[1].data);
    writeAll(root + "/seed/out/Dups/other.bin", files[2].data);
    startTracker({torrent.infoHash});
    startSeeder();
    ASSERT_TRUE(leecher->start()) << leecher->log();
    auto r = leecher->post("/torrents?overwrite=true&output_folder=" + root + "/leech/out", torrent.bytes);
    ASSERT_EQ(r.status, 200) << r.body;
    Json names = r.json()["details"]["files"];
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0]["components"], Json::array({"dup.bin"}));
    EXPECT_EQ(names[1]["components"], Json::array({"dup.1.bin"}));
    ASSERT_TRUE(waitUntil([&] { return finished(*leecher); }, 60s)) << leecher->stats(0).dump() << leecher->log();
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 2; ++i) {
            auto s = leecher->get("/torrents/0/stream/" + std::to_string(i));
            EXPECT_EQ(s.status, 200);
            EXPECT_TRUE(s.body == files[size_t(i)].data) << "file " << i << " round " << round;
        }
        EXPECT_TRUE(readAll(root + "/leech/out/Dups/dup.bin") == files[0].data);
        EXPECT_TRUE(readAll(root + "/leech/out/Dups/dup.1.bin") == files[1].data);
        // The same layout after a restart, and the check there agrees with it.
        ASSERT_EQ(leecher->stop(), 0);
        seeder->stop();
        ASSERT_TRUE(leecher->start()) << leecher->log();
        ASSERT_TRUE(waitUntil([&] { return finished(*leecher); }, 30s)) << leecher->stats(0).dump();
    }
}

// A full disk stops the transfer with the storage message, and a start after space was freed goes on.
TEST_F(Faults, FullDiskIsAnErrorAndStartResumes)
{
#if defined(__SANITIZE_THREAD__)
    // libtorrent writes through file mappings and turns the SIGBUS of a full disk into an error inside its
    // signal handler; ThreadSanitizer defers signals, which breaks that, so this runs in the other builds.
    GTEST_SKIP() << "not under ThreadSanitizer: libtorrent's SIGBUS handling of mapped files";
#endif
    if (!canMount())
        GTEST_SKIP() << "needs root and unshare -m for a private tmpfs";
    makeSwarmTorrent();
    startTracker({torrent.infoHash});
    startSeeder();
    const std::string out = root + "/leech/small";
    QDir().mkpath(QString::fromStdString(out));
    leecher->prefix = onSmallDisk(out, "1m");
    ASSERT_TRUE(leecher->start()) << leecher->log();
    auto r = leecher->post("/torrents?overwrite=true&output_folder=" + out, torrent.bytes);
    ASSERT_EQ(r.status, 200) << r.body;
    ASSERT_TRUE(waitUntil([&] { return leecher->stats(0)["state"] == "error"; }, 60s))
        << leecher->stats(0).dump() << leecher->log();
    Json s = leecher->stats(0);
    ASSERT_TRUE(s["error"].is_string());
    EXPECT_NE(s["error"].get<std::string>().find("space"), std::string::npos) << s.dump();
    EXPECT_EQ(s["live"], nullptr);

    ASSERT_TRUE(run("nsenter -t " + std::to_string(leecher->process.pid()) + " -m mount -o remount,size=16m " + out));
    auto started = leecher->post("/torrents/0/start");
    ASSERT_EQ(started.status, 200) << started.body;
    ASSERT_TRUE(waitUntil([&] { return finished(*leecher); }, 60s)) << leecher->stats(0).dump() << leecher->log();
    expectFilesUnder(inside(*leecher, out) + "/Show", files);
}

// A seeding transfer whose file was moved away says so, and a stream of that file is an error, not an
// empty 200. Moving it back and starting brings the transfer back after its check.
TEST_F(Faults, MovedAwayFileIsReportedAndItsStreamFails)
{
    makeSwarmTorrent();
    startSeeder();
    const std::string e01 = root + "/seed/out/Show/Season 1/E01.mkv";
    ASSERT_EQ(std::rename(e01.c_str(), (e01 + ".moved").c_str()), 0);
    auto s = seeder->get("/torrents/0/stream/0/E01.mkv");
    EXPECT_NE(s.status, 200);
    EXPECT_GE(s.status, 400) << s.body;
    ASSERT_TRUE(waitUntil([&] { return seeder->stats(0)["state"] == "error"; }, 30s)) << seeder->stats(0).dump();
    Json st = seeder->stats(0);
    ASSERT_TRUE(st["error"].is_string());
    EXPECT_NE(st["error"].get<std::string>().find("E01.mkv"), std::string::npos) << st.dump();
    EXPECT_EQ(st["finished"], false);
    // A file moved away without a stream noticing it: found by the engine on its own.
    ASSERT_EQ(std::rename((e01 + ".moved").c_str(), e01.c_str()), 0);
    ASSERT_EQ(seeder->post("/torrents/0/start").status, 200);
    ASSERT_TRUE(waitUntil([&] { return finished(*seeder); }, 30s)) << seeder->stats(0).dump();
    const std::string nfo = root + "/seed/out/Show/info.nfo";
    ASSERT_EQ(std::rename(nfo.c_str(), (nfo + ".moved").c_str()), 0);
    ASSERT_TRUE(waitUntil([&] { return seeder->stats(0)["state"] == "error"; }, 30s)) << seeder->stats(0).dump();
    EXPECT_NE(seeder->stats(0)["error"].get<std::string>().find("info.nfo"), std::string::npos);
}

// With the persistence folder full, an add fails with the reason and leaves nothing behind; with room
// again, the same add works.
TEST_F(Faults, AddThatCannotBeSavedFails)
{
    if (!canMount())
        GTEST_SKIP() << "needs root and unshare -m for a private tmpfs";
    makeSwarmTorrent();
    auto& e = *leecher;
    QDir().mkpath(QString::fromStdString(e.persistence));
    e.prefix = onSmallDisk(e.persistence, "256k");
    ASSERT_TRUE(e.start()) << e.log();
    const std::string filler = inside(e, e.persistence) + "/filler";
    {
        std::ofstream f(filler, std::ios::binary);
        const std::string block(65536, 'x');
        while (f.write(block.data(), std::streamsize(block.size())) && f.flush()) { }
    }
    const std::string magnet = "magnet:?xt=urn:btih:" + std::string(40, 'a') + "&dn=Other";
    for (const std::string& body : {torrent.bytes, magnet}) {
        auto r = e.post("/torrents?overwrite=true&output_folder=" + root + "/out", body);
        EXPECT_EQ(r.status, 500) << r.body;
        EXPECT_NE(r.body.find("error adding torrent"), std::string::npos) << r.body;
        EXPECT_EQ(e.get("/torrents").json()["torrents"].size(), 0u);
    }
    ASSERT_EQ(std::remove(filler.c_str()), 0);
    for (const std::string& body : {torrent.bytes, magnet}) {
        auto r = e.post("/torrents?overwrite=true&output_folder=" + root + "/out", body);
        EXPECT_EQ(r.status, 200) << r.body;
    }
    EXPECT_EQ(e.get("/torrents").json()["torrents"].size(), 2u);
}

// Resume data that belongs to another torrent is treated as damaged: the transfer stays and is checked.
TEST_F(Faults, ResumeFileOfAnotherTorrentMeansRecheck)
{
    makeSwarmTorrent();
    auto second = makeTorrent("Other", {{{}, randomBytes(400000, 41)}}, kPiece, {}, root + "/seed/other");
    auto& e = *seeder;
    ASSERT_TRUE(e.start()) << e.log();
    ASSERT_EQ(e.post("/torrents?overwrite=true&output_folder=" + root + "/seed/out", torrent.bytes).status, 200);
    ASSERT_EQ(e.post("/torrents?overwrite=true&output_folder=" + root + "/seed/other", second.bytes).status, 200);
    ASSERT_TRUE(waitUntil([&] { return finished(e, 0) && finished(e, 1); }, 30s));
    ASSERT_EQ(e.stop(), 0);
    const std::string a = e.persistence + "/" + torrent.infoHash + ".fastresume";
    const std::string b = e.persistence + "/" + second.infoHash + ".fastresume";
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(b)));
    writeAll(a, readAll(b));
    ASSERT_TRUE(e.start()) << e.log();
    ASSERT_EQ(e.get("/torrents").json()["torrents"].size(), 2u) << e.log();
    ASSERT_TRUE(waitUntil([&] { return finished(e, 0) && finished(e, 1); }, 30s)) << e.stats(0).dump();
    EXPECT_EQ(e.stats(0)["progress_bytes"], total);
}

// A hand-damaged session: an id at the end of the 32-bit range and negative file indices on a magnet.
TEST_F(Faults, DamagedSessionNeverCrashes)
{
    makeSwarmTorrent();
    startTracker({torrent.infoHash});
    startSeeder();
    Json session = {{"version", 1},
        {"torrents",
            Json::array({{{"id", 2147483647}, {"info_hash", torrent.infoHash}, {"output_folder", root + "/leech/out"},
                {"magnet", "magnet:?xt=urn:btih:" + torrent.infoHash + "&tr=" + tracker.announce()},
                {"only_files", Json::array({-1, 2, -2147483648LL})}, {"paused", false}}})}};
    writeAll(leecher->persistence + "/session.json", session.dump());
    ASSERT_TRUE(leecher->start()) << leecher->log();
    ASSERT_TRUE(waitUntil([&] { return finished(*leecher, 2147483647); }, 60s))
        << leecher->get("/torrents/2147483647/stats/v1").body << leecher->log();
    Json details = leecher->get("/torrents/2147483647").json();
    ASSERT_EQ(details["files"].size(), 3u);
    EXPECT_EQ(details["files"][0]["included"], false);
    EXPECT_EQ(details["files"][2]["included"], true);
    auto other = makeTorrent("Next", {{{}, randomBytes(1000, 51)}}, kPiece);
    auto r = leecher->post("/torrents?overwrite=true&output_folder=" + root + "/leech/next", other.bytes);
    ASSERT_EQ(r.status, 200) << r.body;
    const Json id = r.json()["id"];
    ASSERT_TRUE(id.is_number_integer());
    EXPECT_GT(id.get<int64_t>(), 2147483647LL);
    EXPECT_EQ(leecher->get("/torrents/" + std::to_string(id.get<int64_t>())).status, 200);
    EXPECT_TRUE(leecher->process.running());
}

// While a transfer makes progress its resume data is rewritten within seconds, so a kill keeps what
// was fetched before the last save.
TEST_F(Faults, ResumeDataStaysFreshWhileDownloading)
{
    makeSwarmTorrent();
    startTracker({torrent.infoHash});
    startSeeder({"--ratelimit-upload", std::to_string(384 * 1024)});
    ASSERT_TRUE(leecher->start()) << leecher->log();
    ASSERT_EQ(
        leecher->post("/torrents?overwrite=true&output_folder=" + root + "/leech/out", torrent.bytes).status, 200);
    auto progress = [&] { return leecher->stats(0).value("progress_bytes", int64_t(0)); };
    ASSERT_TRUE(waitUntil([&] { return progress() >= total / 4; }, 60s)) << leecher->stats(0).dump();
    const std::string resume = leecher->persistence + "/" + torrent.infoHash + ".fastresume";
    auto modified = [&] {
        struct stat st { };
        return ::stat(resume.c_str(), &st) == 0 ? st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec : 0LL;
    };
    const int64_t reached = progress();
    const long long before = modified();
    ASSERT_TRUE(waitUntil([&] { return modified() != before || progress() >= total; }, 60s));
    ASSERT_LT(progress(), total) << "the resume data was not saved while downloading";
    EXPECT_EQ(leecher->stop(SIGKILL), 128 + SIGKILL);
    seeder->stop();
    ASSERT_TRUE(leecher->start()) << leecher->log();
    ASSERT_TRUE(waitUntil([&] { return leecher->stats(0)["state"] == "live"; }, 30s)) << leecher->stats(0).dump();
    EXPECT_GE(progress(), reached);
    EXPECT_EQ(leecher->get("/stats").json()["counters"]["fetched_bytes"], 0);
}
