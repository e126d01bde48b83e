#pragma once

// A seeder on 127.0.0.2 and a leecher on 127.0.0.3, two of our engines over a folder of their own, with
// a local tracker for them to meet through and a show of three files to share.
#include "EngineHarness.h"

namespace enginetest {

constexpr int kPiece = 65536;

struct TwoEngineSwarm : TrackedTorrentTest {
    std::unique_ptr<Engine> seeder, leecher;
    int64_t total = 0;

    // The show's files, their bytes drawn from seed onwards, and the two engines (not yet started).
    void setUpShow(uint32_t seed)
    {
        files = {{{"Season 1", "E01.mkv"}, randomBytes(3 << 20, seed)},
            {{"Season 1", "E02.mkv"}, randomBytes(2 << 20, seed + 1)}, {{"info.nfo"}, randomBytes(12345, seed + 2)}};
        seeder = std::make_unique<Engine>(root + "/seed", "127.0.0.2");
        leecher = std::make_unique<Engine>(root + "/leech", "127.0.0.3");
    }

    // The torrent of the files, announced to the tracker, with the seeder's copy written in place: in
    // seed/out/<name>/, where the engine keeps a torrent of several files added with seed/out.
    void makeSwarmTorrent(const std::string& name = "Show")
    {
        total = 0;
        for (const auto& f : files)
            total += int64_t(f.data.size());
        torrent = makeTorrent(name, files, kPiece, tracker.announce(), root + "/seed/out/" + name);
    }

    // The seeder, started with the torrent and done checking its copy.
    void startSeeder(const std::vector<std::string>& extra = {})
    {
        seeder->extraGlobal = extra;
        ASSERT_TRUE(seeder->start()) << seeder->log();
        auto r = seeder->post("/torrents?overwrite=true&output_folder=" + root + "/seed/out", torrent.bytes);
        ASSERT_EQ(r.status, 200) << r.body;
        ASSERT_TRUE(waitUntil([&] { return seeder->stats(0)["finished"] == true; }, 30s)) << seeder->stats(0).dump();
    }

    bool finished(Engine& e, int id = 0)
    {
        Json s = e.stats(id);
        return s["finished"] == true && s["state"] == "live";
    }
};

} // namespace enginetest
