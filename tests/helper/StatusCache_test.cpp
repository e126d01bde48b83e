// Transfer figures served from the engine's cached status: per-file progress worked out from the piece
// bitfield, and values that follow an action at once.
#include "EngineHarness.h"

using namespace enginetest;

TEST(EngineStatusCache, PartialDataAcrossAFileBoundary)
{
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    const std::string out = root + "/out";
    // Piece 9 (294912..327680) holds the last 5088 bytes of the first file and the first 27680 of the
    // second; piece 10 (327680..350000) is the rest of the second, which is missing on disk.
    const std::vector<TorrentFile> files = {
        {{"Season 1", "E01.mkv"}, randomBytes(300000, 1)}, {{"notes.txt"}, randomBytes(50000, 2)}};
    const MadeTorrent torrent = makeTorrent("Show S01", files, 32768);
    writeAll(out + "/Show S01/Season 1/E01.mkv", files[0].data);
    writeAll(out + "/Show S01/notes.txt", files[1].data.substr(0, 30000));

    Engine e(root);
    ASSERT_TRUE(e.start()) << e.log();
    ASSERT_EQ(e.post("/torrents?overwrite=true&output_folder=" + out, torrent.bytes).status, 200);
    ASSERT_TRUE(waitUntil([&] { return e.stats(0)["progress_bytes"] == 10 * 32768; }, 20s)) << e.stats(0).dump();

    auto listed = [&] { return e.get("/torrents?with_stats=true").json()["torrents"][0]["stats"]; };
    for (const Json& s : {e.stats(0), listed()}) {
        EXPECT_EQ(s["state"], "live") << s.dump();
        EXPECT_EQ(s["file_progress"], Json({300000, 27680})) << s.dump();
        EXPECT_EQ(s["total_bytes"], 350000);
        EXPECT_EQ(s["finished"], false);
    }

    // A new selection and a pause show in the very next read, from either route.
    ASSERT_EQ(e.post("/torrents/0/update_only_files", R"({"only_files":[1]})").status, 200);
    for (const Json& s : {listed(), e.stats(0)}) {
        EXPECT_EQ(s["file_progress"], Json({300000, 27680})) << s.dump();
        EXPECT_EQ(s["progress_bytes"], 32768) << s.dump();
        EXPECT_EQ(s["total_bytes"], 32768 + 22320) << s.dump();
    }
    ASSERT_EQ(e.post("/torrents/0/pause").status, 200);
    for (const Json& s : {listed(), e.stats(0)}) {
        EXPECT_EQ(s["state"], "paused") << s.dump();
        EXPECT_EQ(s["file_progress"], Json({300000, 27680})) << s.dump();
        EXPECT_EQ(s["progress_bytes"], 32768) << s.dump();
    }
    // A paused transfer's figures are kept written out between reads; every change still shows at once.
    ASSERT_EQ(e.stats(0), e.stats(0));
    ASSERT_EQ(e.post("/torrents/0/update_only_files", R"({"only_files":[0,1]})").status, 200);
    EXPECT_EQ(e.stats(0)["total_bytes"], 350000) << e.stats(0).dump();
    ASSERT_EQ(e.post("/torrents/0/start").status, 200);
    EXPECT_EQ(e.stats(0)["state"], "live") << e.stats(0).dump();
    EXPECT_EQ(e.stop(), 0);
}

TEST(EngineStatusCache, PausedMagnetFollowsItsActions)
{
    QTemporaryDir tmp;
    Engine e(tmp.path().toStdString());
    ASSERT_TRUE(e.start()) << e.log();
    ASSERT_EQ(e.post("/torrents", "magnet:?xt=urn:btih:c9e15763f722f23e98a29decdfae341b98d53056&dn=W").status, 200);
    EXPECT_EQ(e.stats(0)["initializing_paused"], false);
    ASSERT_EQ(e.post("/torrents/0/pause").status, 200);
    EXPECT_EQ(e.stats(0)["initializing_paused"], true);
    EXPECT_EQ(e.stats(0)["initializing_paused"], true);
    ASSERT_EQ(e.post("/torrents/0/start").status, 200);
    EXPECT_EQ(e.stats(0)["initializing_paused"], false) << e.stats(0).dump();
    EXPECT_EQ(e.stop(), 0);
}
