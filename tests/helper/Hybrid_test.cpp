// A hybrid v1+v2 torrent made with libtorrent's own creator, seeded by one of our engines and downloaded
// end to end by another.
#include "EngineHarness.h"

#include <libtorrent/create_torrent.hpp>
#include <libtorrent/hex.hpp>
#include <libtorrent/torrent_info.hpp>

using namespace enginetest;

TEST(Hybrid, OurEngineDownloadsAHybridTorrentEndToEnd)
{
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    // No size is a multiple of the 32768-byte piece, so the files need padding to align. 700000
    // bytes reach into a 22nd piece, which ends at 720896, leaving a gap of 20896 before the next
    // file.
    const std::vector<std::pair<std::string, std::string>> files = {{"Album/01.flac", randomBytes(700000, 61)},
        {"Album/02.flac", randomBytes(300000, 62)}, {"Album/cover.jpg", randomBytes(4321, 63)}};
    for (const auto& [path, data] : files)
        writeAll(root + "/seed/data/" + path, data);

    Tracker tracker;
    lt::file_storage fs;
    // Paths in the storage begin with "Album", so the hashing below is given the parent folder.
    // The hashes have to be set before generate() is called.
    lt::add_files(fs, root + "/seed/data/Album");
    lt::create_torrent ct(fs, 32768); // neither v1_only nor v2_only: both
    ct.add_tracker(tracker.announce());
    lt::set_piece_hashes(ct, root + "/seed/data");
    std::vector<char> buf;
    lt::bencode(std::back_inserter(buf), ct.generate());
    const std::string bytes(buf.begin(), buf.end());
    // Parsed back from the encoded bytes, so the hashes checked here belong to exactly what both
    // engines are sent.
    lt::torrent_info ti(lt::span<const char>(buf.data(), long(buf.size())), lt::from_span);
    ASSERT_TRUE(ti.info_hashes().has_v1());
    ASSERT_TRUE(ti.info_hashes().has_v2());
    const std::string v1 = lt::aux::to_hex(ti.info_hashes().v1);
    // A v2 hash is SHA-256, 64 hex digits. Trackers and peers use its first 20 bytes, hence 40
    // digits, and the tracker is given both hashes.
    const std::string v2 = lt::aux::to_hex(ti.info_hashes().v2).substr(0, 40);
    ASSERT_TRUE(tracker.start(root + "/tracker", {v1, v2})) << readAll(root + "/tracker/tracker.log");

    Engine seeder(root + "/seed", "127.0.0.2"), leecher(root + "/leech", "127.0.0.3");
    ASSERT_TRUE(seeder.start()) << seeder.log();
    // The output folder already holds the files, so the seeder only has to check them. Waiting for
    // it to finish means the leecher starts with a complete source.
    auto r = seeder.post("/torrents?overwrite=true&output_folder=" + root + "/seed/data", bytes);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json()["details"]["info_hash"], v1);
    ASSERT_TRUE(waitUntil([&] { return seeder.stats(0)["finished"] == true; }, 30s)) << seeder.stats(0).dump();

    ASSERT_TRUE(leecher.start()) << leecher.log();
    r = leecher.post("/torrents?overwrite=true&output_folder=" + root + "/leech/out", bytes);
    ASSERT_EQ(r.status, 200) << r.body;
    // Hybrid torrents align their files with padding entries, listed in place and marked as such.
    int second = -1;
    // Counts only real files, while second keeps the index in the full list, padding included,
    // because the stream route below takes that index. It need not match the position in files.
    size_t real = 0;
    const Json listed = r.json()["details"]["files"];
    for (size_t i = 0; i < listed.size(); ++i) {
        if (listed[i]["attributes"]["padding"] == true)
            continue;
        ++real;
        if (listed[i]["name"] == "02.flac")
            second = int(i);
    }
    ASSERT_EQ(real, files.size()) << listed.dump();
    ASSERT_GE(second, 0) << listed.dump();
    ASSERT_TRUE(
        waitUntil([&] { return leecher.stats(0)["finished"] == true && leecher.stats(0)["state"] == "live"; }, 60s))
        << leecher.stats(0).dump() << leecher.log();
    // Cuts the leading "Album/" and puts it back under the output folder. Comparing inside
    // EXPECT_TRUE keeps a mismatch from printing whole files.
    for (const auto& [path, data] : files)
        EXPECT_TRUE(readAll(root + "/leech/out/Album/" + path.substr(path.find('/') + 1)) == data) << path;
    auto stream = leecher.get("/torrents/0/stream/" + std::to_string(second));
    EXPECT_EQ(stream.status, 200);
    EXPECT_TRUE(stream.body == files[1].second);

    // The saved copy of the torrent keeps what a v2 check needs: a restart finds the download complete.
    ASSERT_EQ(leecher.stop(), 0);
    // With the seeder gone and the torrent not posted again, the leecher can only finish from its
    // saved session and the files on disk.
    seeder.stop();
    ASSERT_TRUE(leecher.start()) << leecher.log();
    ASSERT_TRUE(waitUntil([&] { return leecher.stats(0)["finished"] == true; }, 30s)) << leecher.stats(0).dump();
}
