// The engine on its own: command line, the JSON routes, streams of present data, persistence, watch folder.
#include "EngineHarness.h"

#include <fstream>

using namespace enginetest;

namespace {

// Unlike a fixture that starts its engine in SetUp, this one leaves that to each test, so that
// data, session files or options can be put in place first. The two files make 350000 bytes in
// pieces of 32768. The first ends at byte 300000, inside piece 9 (294912 to 327679), so that piece
// belongs to both files.
struct EngineApi : ::testing::Test {
    QTemporaryDir tmp;
    std::string root = tmp.path().toStdString();
    std::string out = root + "/out";
    // Where the engine keeps this multi-file torrent when given out: a folder of its own.
    std::string own = out + "/Show S01";
    // Two files below a root folder, so the root-stripping layout shows.
    std::vector<TorrentFile> files = {
        {{"Season 1", "E01.mkv"}, randomBytes(300000, 1)}, {{"notes.txt"}, randomBytes(50000, 2)}};
    MadeTorrent torrent = makeTorrent("Show S01", files, 32768);
};

// Runs the engine to its end and returns its exit status, with its output in err when asked for. A
// run still going after 10 seconds is killed and 1000 is added to the result, so a hang cannot
// pass for an expected status.
int runEngine(
    const std::vector<std::string>& args, std::string* err = nullptr, const std::string& log = "/tmp/rqbit-cli.log")
{
    std::vector<std::string> argv = {FERNWAKE_RQBIT_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // A log left by an earlier run is removed first, so the text handed back comes from this run.
    Process p;
    ::unlink(log.c_str());
    p.start(argv, log);
    int rc = p.wait(10s);
    if (rc == -1)
        rc = p.kill(SIGKILL) + 1000;
    if (err)
        *err = readAll(log);
    return rc;
}

} // namespace

TEST(EngineCommandLine, ExitCodes)
{
    QTemporaryDir tmp;
    const std::string d = tmp.path().toStdString();
    const std::string log = d + "/cli.log";
    const std::string port = std::to_string(fernwake::testing::freeLoopbackPort());
    // A regular file, used below as the parent of a download folder. The folder cannot be created
    // there, which gives one of the start-up failures.
    writeAll(d + "/plainfile", "x");
    // Keeps the engines that get past the command line away from DHT, local discovery and port
    // forwarding, so their failure comes from the option under test.
    const std::vector<std::string> base = {
        "--disable-dht", "--disable-lsd", "--disable-upnp-port-forward", "--listen-port", "0"};
    struct Case {
        std::vector<std::string> args;
        int exit;
    };
    // Status 2 stands for a command line that cannot be used, 1 for a good one whose start-up
    // fails. Several values sit just past an edge: 4294967296 is one more than 32 bits hold and
    // 65536 is one past the last port. A listen address has to be numeric, so localhost:80 is
    // refused.
    const std::vector<Case> cases = {
        {{"--help"}, 0},
        {{"-V"}, 0},
        {{"server", "start"}, 2}, // no folder
        {{"--frobnicate", "server", "start", d}, 2}, // unknown option
        {{"server", "stop", d}, 2}, // unknown sub-command
        {{"-v", "loud", "server", "start", d}, 2}, // bad level
        {{"--ratelimit-download", "0", "server", "start", d}, 2}, // rate 0
        {{"--ratelimit-upload", "4294967296", "server", "start", d}, 2},
        {{"--listen-port", "1", "--listen-port", "2", "server", "start", d}, 2}, // repeated
        {{"--http-api-listen-addr", "localhost:80", "server", "start", d}, 2},
        {{"--listen-port", "65536", "server", "start", d}, 2},
        {{"server", "start", d, d + "/second"}, 2},
        {{"server", "start", "--watch-folder"}, 2},
        // start-up failures
        {{"--http-api-listen-addr", "127.0.0.1:" + port, "server", "start", "--persistence-location", d + "/p",
             d + "/plainfile/sub"},
            1},
        {{"--http-api-listen-addr", "127.0.0.1:" + port, "--socks-url", "http://proxy:8080", "server", "start",
             "--persistence-location", d + "/p", d + "/dl"},
            1},
        {{"--http-api-listen-addr", "127.0.0.1:" + port, "--socks-url", "socks5://proxy", "server", "start",
             "--persistence-location", d + "/p", d + "/dl"},
            1},
        {{"--http-api-listen-addr", "127.0.0.1:" + port, "--bind-device", "nosuchdev0", "server", "start",
             "--persistence-location", d + "/p", d + "/dl"},
            1},
        {{"--http-api-listen-addr", "127.0.0.1:" + port, "--blocklist-url", "file://" + d + "/missing.p2p", "server",
             "start", "--persistence-location", d + "/p", d + "/dl"},
            1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // The start-up cases alone get the base options. In a usage case they could change the
        // result: a --listen-port of its own, for instance, would become a repeated option.
        if (c.exit == 1)
            args.insert(args.begin(), base.begin(), base.end());
        std::string err;
        int rc = runEngine(args, &err, log);
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        EXPECT_EQ(rc, c.exit) << joined << "\n" << err;
        // A usage error has to show the usage text as well as return 2.
        if (c.exit == 2) {
            EXPECT_NE(err.find("Usage"), std::string::npos) << joined;
        }
    }
}

TEST(EngineCommandLine, TakenPortsFailStartUp)
{
    QTemporaryDir tmp;
    Engine first(tmp.path().toStdString() + "/a");
    ASSERT_TRUE(first.start()) << first.log();
    // Same HTTP address: exit 1.
    Engine second(tmp.path().toStdString() + "/b");
    second.apiPort = first.apiPort;
    second.process.start(second.argv(), tmp.path().toStdString() + "/b.log");
    EXPECT_EQ(second.process.wait(10s), 1);
    // Same TCP peer port on the same address: exit 1.
    const std::string log = first.log();
    // The peer port is read from the first engine's log. The text searched for is 16 characters
    // long, so the digits begin at at + 16 and run to the first character that is not a digit.
    auto at = log.find("[TCP] 127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string peerPort = log.substr(at + 16, log.find_first_not_of("0123456789", at + 16) - at - 16);
    std::string err;
    // The HTTP port and both folders are new here, which leaves the peer port as the one thing the
    // two engines share.
    int rc = runEngine({"--disable-dht", "--disable-lsd", "--disable-upnp-port-forward", "--http-api-listen-addr",
                           "127.0.0.1:" + std::to_string(fernwake::testing::freeLoopbackPort()), "--listen-ip",
                           "127.0.0.1", "--listen-port", peerPort, "server", "start", "--persistence-location",
                           tmp.path().toStdString() + "/c/p", tmp.path().toStdString() + "/c/dl"},
        &err, tmp.path().toStdString() + "/c.log");
    EXPECT_EQ(rc, 1) << err;
    EXPECT_EQ(first.stop(), 0);
}

// Two engines on one persistence folder would overwrite each other's saved session: the second is
// refused with its own exit status and a message naming the folder, until the first has gone.
TEST(EngineCommandLine, SecondEngineOnAHeldSessionFolderIsRefused)
{
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    Engine first(root + "/a");
    ASSERT_TRUE(first.start()) << first.log();
    Engine second(root + "/b");
    // The persistence folder is shared, but the HTTP port below is a free one. Otherwise the taken
    // port could end the second engine with status 1 and hide the refusal this test is about.
    second.persistence = first.persistence;
    second.apiPort = fernwake::testing::freeLoopbackPort();
    // The log is to lie in second.root, so that folder is made before the process starts.
    QDir().mkpath(QString::fromStdString(second.root));
    ASSERT_TRUE(second.process.start(second.argv(), second.root + "/engine.log"));
    EXPECT_EQ(second.process.wait(10s), 3);
    EXPECT_NE(second.log().find("in use by another engine"), std::string::npos) << second.log();
    EXPECT_NE(second.log().find(first.persistence), std::string::npos) << second.log();
    // The refused engine must not have disturbed the one that holds the folder.
    EXPECT_EQ(first.get("/stats").status, 200);

    // A killed engine leaves no lock behind; the next one starts at once.
    EXPECT_EQ(first.stop(SIGKILL), 128 + SIGKILL);
    ASSERT_TRUE(second.start()) << second.log();
    EXPECT_EQ(second.stop(), 0);
}

// Ids are handed out in the order of adding: the torrent gets 0, the magnet 1, the bare hash 2,
// the base32 magnet 3 and the form upload 4. Adding the known torrent again uses up none, which is
// why the list holds four entries before the upload.
TEST_F(EngineApi, AddsListsAndDescribes)
{
    Engine e(root);
    ASSERT_TRUE(e.start()) << e.log();
    auto added = e.post("/torrents?overwrite=true&output_folder=" + out, torrent.bytes);
    ASSERT_EQ(added.status, 200) << added.body;
    Json a = added.json();
    EXPECT_EQ(a["id"], 0);
    EXPECT_EQ(a["output_folder"], own);
    EXPECT_EQ(a["details"]["output_folder"], own);
    EXPECT_TRUE(a["seen_peers"].is_null());
    // A reference into a, so a has to stay alive and unchanged while d is in use.
    const Json& d = a["details"];
    EXPECT_EQ(d["info_hash"], torrent.infoHash);
    EXPECT_EQ(d["name"], "Show S01");
    // Rounded up: 350000 bytes fill ten pieces of 32768 and leave 22320 bytes for an eleventh.
    EXPECT_EQ(d["total_pieces"], (350000 + 32767) / 32768);
    ASSERT_EQ(d["files"].size(), 2u);
    EXPECT_EQ(d["files"][0]["components"], Json({"Season 1", "E01.mkv"}));
    EXPECT_EQ(d["files"][0]["name"], "Season 1/E01.mkv");
    EXPECT_EQ(d["files"][0]["length"], 300000);
    EXPECT_EQ(d["files"][1]["included"], true);
    EXPECT_EQ(d["files"][1]["attributes"]["padding"], false);

    // A magnet returns at once, named by dn; 40 hex digits alone are a magnet too.
    auto m = e.post("/torrents",
        "  magnet:?XT=urn:btih:" + std::string(40, 'a') + "&dn=My+Show&tr=http%3A%2F%2F127.0.0.1%3A1%2Fannounce\n");
    ASSERT_EQ(m.status, 200) << m.body;
    EXPECT_EQ(m.json()["id"], 1);
    EXPECT_EQ(m.json()["details"]["name"], "My Show");
    // The file list and the piece count come with the metadata, which a magnet does not have yet,
    // so they are empty and zero instead of missing.
    EXPECT_EQ(m.json()["details"]["files"], Json::array());
    EXPECT_EQ(m.json()["details"]["total_pieces"], 0);
    // The hash is sent in capitals and comes back in lower case. With no dn to go by, it also
    // serves as the name.
    auto hex = e.post("/torrents", std::string(40, 'B'));
    ASSERT_EQ(hex.status, 200) << hex.body;
    EXPECT_EQ(hex.json()["details"]["name"], std::string(40, 'b'));
    // Base32 btih.
    auto b32 = e.post("/torrents", "magnet:?xt=urn:btih:" + std::string(32, 'C'));
    ASSERT_EQ(b32.status, 200) << b32.body;
    EXPECT_EQ(b32.json()["id"], 3);

    // A known info-hash keeps its id and folder.
    auto again = e.post("/torrents?overwrite=true&output_folder=/elsewhere", torrent.bytes);
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(again.json()["id"], 0);
    EXPECT_EQ(again.json()["output_folder"], own);

    Json list = e.get("/torrents").json();
    ASSERT_EQ(list["torrents"].size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list["torrents"][i]["id"], i);
    // The list leaves the files out; they come with a single torrent's details, which can be asked
    // for by info-hash as well as by id.
    EXPECT_FALSE(list["torrents"][0].contains("files"));
    EXPECT_EQ(e.get("/torrents/" + torrent.infoHash).json()["id"], 0);
    EXPECT_EQ(e.get("/torrents/" + lower(torrent.infoHash)).json()["files"].size(), 2u);

    // Id 1 is the magnet. Without metadata it stays in initializing and must not count as
    // finished, though it has no bytes left to fetch that it knows of.
    Json ms = e.stats(1);
    EXPECT_EQ(ms["state"], "initializing");
    EXPECT_EQ(ms["file_progress"], Json::array());
    EXPECT_TRUE(ms["live"].is_null());
    EXPECT_EQ(ms["finished"], false);

    Json s = e.get("/stats").json();
    for (const char* k : {"counters", "download_speed", "upload_speed", "peers", "uptime_seconds", "connections"})
        EXPECT_TRUE(s.contains(k)) << k;
    EXPECT_EQ(s["download_speed"]["human_readable"], "0.00 B/s");

    // curl --data-binary labels the bytes as a form; a torrent past 8 KiB must still be read as it is.
    const MadeTorrent large = makeTorrent("Large", {{{}, std::string(7 << 20, 'z')}}, 16384);
    ASSERT_GT(large.bytes.size(), 8192u);
    auto form = http("127.0.0.1", e.apiPort, "POST", "/torrents?output_folder=" + root + "/large", large.bytes,
        {"Content-Type: application/x-www-form-urlencoded"});
    ASSERT_EQ(form.status, 200) << form.body;
    EXPECT_EQ(form.json()["id"], 4);
    EXPECT_EQ(form.json()["details"]["info_hash"], large.infoHash);
    EXPECT_EQ(e.stop(), 0);
}

TEST_F(EngineApi, RefusesBadInputWithJsonErrors)
{
    Engine e(root);
    ASSERT_TRUE(e.start()) << e.log();
    // Stands in the way of the overwrite=false case and is read again at the end, to show that no
    // refused request wrote over it.
    writeAll(own + "/notes.txt", "already here");
    // The two steps up would leave the torrent's own folder and the one above it. The valid second
    // file makes no difference: the torrent is refused as a whole.
    const std::string dotdot = makeTorrent("evil", {{{"..", "..", "escape.txt"}, "x"}, {{"ok.txt"}, "y"}}, 16384).bytes;
    struct Case {
        std::string path, body;
        int status;
        std::string text;
    };
    // The text has to appear somewhere in human_readable. For an id that is not held the status
    // depends on the route: pause and update_only_files answer 404, while forget and delete answer
    // 500 with a message of their own. An id that is neither a number nor a hash is a 400.
    const std::vector<Case> cases = {
        {"/torrents", "magnet:?xt=urn:btmh:1220abcd&dn=x", 400, "error adding torrent: "},
        {"/torrents", "magnet:?dn=nothing", 400, "error adding torrent: "},
        {"/torrents", "https://example.org/a.torrent", 400, "error adding torrent: "},
        {"/torrents", "d4:infod4:name", 400, "error adding torrent: "},
        {"/torrents", "", 400, "error adding torrent: "},
        {"/torrents", dotdot, 400, "error adding torrent: "},
        {"/torrents?overwrite=false&output_folder=" + out, torrent.bytes, 400, "already exists"},
        {"/torrents?overwrite=maybe", torrent.bytes, 400, "invalid"},
        {"/torrents?only_files=1,x", torrent.bytes, 400, "invalid"},
        {"/torrents/7/pause", "", 404, "torrent not found 7"},
        {"/torrents/zz/pause", "", 400, "invalid"},
        {"/torrents/7/forget", "", 500, "error forgetting torrent: torrent with id 7 did not exist"},
        {"/torrents/7/delete", "", 500, "error deleting torrent with files: torrent with id 7 did not exist"},
        {"/torrents/7/update_only_files", "{\"only_files\":[0]}", 404, "torrent not found 7"},
        {"/stats/nope", "", 404, "not found"},
        {"/stats", "", 405, "method not allowed"},
    };
    for (const auto& c : cases) {
        auto r = e.post(c.path, c.body);
        EXPECT_EQ(r.status, c.status) << c.path << " " << r.body;
        Json j = r.json();
        // Stops here when the reply is not a JSON object, since the lookups below need one.
        ASSERT_TRUE(j.is_object()) << c.path << " " << r.body;
        EXPECT_NE(j["human_readable"].get<std::string>().find(c.text), std::string::npos) << c.path << " " << r.body;
        EXPECT_EQ(j["status"], c.status);
        // rfind with position 0 tests whether the text starts that way. A missing torrent has its
        // own error kind; the other failures, the 404 for an unknown route among them, are
        // expected as internal_error.
        EXPECT_EQ(j["error_kind"],
            c.status == 404 && c.text.rfind("torrent not found", 0) == 0 ? "torrent_not_found" : "internal_error");
    }
    // Nothing escaped, nothing was added.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(root + "/escape.txt")));
    EXPECT_EQ(readAll(own + "/notes.txt"), "already here");
    EXPECT_EQ(e.get("/torrents").json()["torrents"].size(), 0u);

    auto nf = e.get("/torrents/" + std::string(40, 'e'));
    EXPECT_EQ(nf.status, 404);
    // The reply names the torrent as it was asked for: a hash comes back as a string, an id as a
    // number.
    EXPECT_EQ(nf.json()["id"], std::string(40, 'e'));
    EXPECT_EQ(e.get("/torrents/12").json()["id"], 12);
    EXPECT_EQ(e.get("/nowhere").status, 404);

    auto big = e.post("/torrents", std::string((10 << 20) + 1, 'x'));
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(big.json()["human_readable"], "body too large");
    EXPECT_TRUE(e.process.running());
    EXPECT_EQ(e.stop(), 0);
}

TEST_F(EngineApi, ActionsSelectionAndStreamsOfPresentData)
{
    // Called for its side effect of writing the files. The name, data and piece size are those of
    // the fixture's torrent, so the engine finds complete data and can finish without a peer.
    makeTorrent("Show S01", files, 32768, {}, own); // the data, in the torrent's own folder
    Engine e(root);
    ASSERT_TRUE(e.start()) << e.log();
    ASSERT_EQ(e.post("/torrents?overwrite=true&output_folder=" + out, torrent.bytes).status, 200);
    ASSERT_TRUE(waitUntil([&] { return e.stats(0)["finished"] == true; }, 20s)) << e.stats(0).dump();
    Json s = e.stats(0);
    EXPECT_EQ(s["state"], "live");
    EXPECT_EQ(s["progress_bytes"], s["total_bytes"]);
    EXPECT_EQ(s["file_progress"], Json({300000, 50000}));
    EXPECT_TRUE(s["live"].is_object());
    EXPECT_TRUE(s["live"]["time_remaining"].is_null());

    // Starting a live torrent, or pausing a paused one, is answered with a message that says so.
    EXPECT_EQ(e.post("/torrents/0/start").json()["human_readable"], "torrent is already live");
    EXPECT_EQ(e.post("/torrents/0/pause").status, 200);
    EXPECT_EQ(e.stats(0)["state"], "paused");
    EXPECT_TRUE(e.stats(0)["live"].is_null());
    EXPECT_EQ(e.stats(0)["finished"], true);
    EXPECT_EQ(e.post("/torrents/0/pause").json()["human_readable"], "torrent is already paused");

    // Streams work while paused when the data is there.
    const std::string whole = files[0].data;
    struct Range {
        std::string header;
        int status;
        int64_t from, to; // inclusive, for 206
    };
    // Ends past the file are cut to its last byte, 299999, and a suffix longer than the file means
    // all of it, still as 206. Several ranges or an unreadable header are ignored and the whole
    // file is sent with 200. A start at or past the end, a reversed range and an empty suffix get
    // 416.
    const std::vector<Range> ranges = {
        {"", 200, 0, 299999},
        {"bytes=10-19", 206, 10, 19},
        {"bytes=299990-400000", 206, 299990, 299999},
        {"bytes=299000-", 206, 299000, 299999},
        {"bytes=-100", 206, 299900, 299999},
        {"bytes=-999999", 206, 0, 299999},
        {"bytes=0-1,5-6", 200, 0, 299999},
        {"bytes=banana", 200, 0, 299999},
        {"bytes=300000-", 416, 0, 0},
        {"bytes=20-10", 416, 0, 0},
        {"bytes=-0", 416, 0, 0},
    };
    for (const auto& r : ranges) {
        std::vector<std::string> h;
        if (!r.header.empty())
            h.push_back("Range: " + r.header);
        auto rep = http("127.0.0.1", e.apiPort, "GET", "/torrents/0/stream/0/Season%201/E01.mkv", {}, h);
        EXPECT_EQ(rep.status, r.status) << r.header;
        EXPECT_EQ(rep.headers["accept-ranges"], "bytes") << r.header;
        // A refused range has a JSON error for a body and gives the file's full size in
        // Content-Range, so the checks on file bytes below do not apply to it.
        if (r.status == 416) {
            EXPECT_EQ(rep.headers["content-range"], "bytes */300000");
            EXPECT_EQ(rep.json()["human_readable"], "bad range");
            continue;
        }
        EXPECT_EQ(rep.headers["content-type"], "video/x-matroska");
        // Both ends are inclusive, hence the added one: bytes=10-19 is 10 bytes.
        EXPECT_EQ(rep.body, whole.substr(size_t(r.from), size_t(r.to - r.from + 1))) << r.header;
        EXPECT_EQ(rep.headers["content-length"], std::to_string(r.to - r.from + 1));
        if (r.status == 206) {
            EXPECT_EQ(rep.headers["content-range"],
                "bytes " + std::to_string(r.from) + "-" + std::to_string(r.to) + "/300000");
        }
    }
    // The file name after the index may be left out; the index alone picks the file, and the type
    // still follows from its name.
    auto head = http("127.0.0.1", e.apiPort, "HEAD", "/torrents/0/stream/1");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers["content-length"], "50000");
    EXPECT_EQ(head.headers["content-type"], "text/plain");
    EXPECT_EQ(e.get("/torrents/0/stream/5").json()["human_readable"], "invalid file");
    EXPECT_EQ(e.get("/torrents/0/stream/5").status, 500);

    EXPECT_EQ(e.post("/torrents/0/start").status, 200);
    // The start request can be answered before the torrent is live again, so the state is waited
    // for.
    ASSERT_TRUE(waitUntil([&] { return e.stats(0)["state"] == "live"; }, 5s));
    // Selection: only the second file; the first drops out of total_bytes.
    EXPECT_EQ(e.post("/torrents/0/update_only_files", "{\"only_files\":[1]}").json(), Json::object());
    Json d = e.get("/torrents/0").json();
    EXPECT_EQ(d["files"][0]["included"], false);
    EXPECT_EQ(d["files"][1]["included"], true);
    ASSERT_TRUE(waitUntil([&] { return e.stats(0)["total_bytes"].get<int64_t>() < 350000; }, 5s));
    // Pieces 9 and 10 hold the second file. Counted whole they come to 55088 bytes, because piece
    // 9 begins with the end of the first file. The bound leaves room for one extra piece at either
    // end.
    EXPECT_LE(e.stats(0)["total_bytes"].get<int64_t>(), 50000 + 2 * 32768);
    // A body of the wrong shape or a negative index is a 400. Index 2 is well formed but names no
    // file of this torrent, which is a 500 that gives the value.
    EXPECT_EQ(e.post("/torrents/0/update_only_files", "[]").status, 400);
    EXPECT_EQ(e.post("/torrents/0/update_only_files", "{\"only_files\":[-1]}").status, 400);
    auto bad = e.post("/torrents/0/update_only_files", "{\"only_files\":[2]}");
    EXPECT_EQ(bad.status, 500);
    EXPECT_EQ(bad.json()["human_readable"], "error updating only_files: only_files contains invalid value 2");
    // Selecting nothing is allowed. No bytes are wanted any more, so the torrent counts as
    // finished.
    EXPECT_EQ(e.post("/torrents/0/update_only_files", "{\"only_files\":[]}").status, 200);
    ASSERT_TRUE(waitUntil([&] { return e.stats(0)["total_bytes"] == 0; }, 5s));
    EXPECT_EQ(e.stats(0)["finished"], true);

    // Delete takes the files and the folders it leaves empty, the torrent's own folder included.
    EXPECT_EQ(e.post("/torrents/0/delete").json(), Json::object());
    EXPECT_EQ(e.get("/torrents/0").status, 404);
    // The files can go after the reply has been sent, hence the wait. The output folder above
    // stays, and the session's copy of the torrent goes too.
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(QString::fromStdString(own)); }, 5s));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(out)));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(root + "/session/" + torrent.infoHash + ".torrent")));
    EXPECT_EQ(e.stop(), 0);
}

// A stream serves a verified piece's bytes only: bytes on disk that no longer match the piece (here changed
// behind libtorrent's back; under load, a write not yet landed) end the stream instead of reaching the
// reader. Pieces that cross into the next file come through libtorrent's own read, also checked.
TEST_F(EngineApi, StreamsServeOnlyBytesMatchingTheVerifiedPiece)
{
    makeTorrent("Show S01", files, 32768, {}, own);
    Engine e(root);
    ASSERT_TRUE(e.start()) << e.log();
    ASSERT_EQ(e.post("/torrents?overwrite=true&output_folder=" + out, torrent.bytes).status, 200);
    ASSERT_TRUE(waitUntil([&] { return e.stats(0)["finished"] == true; }, 20s)) << e.stats(0).dump();
    ASSERT_EQ(e.post("/torrents/0/pause").status, 200);

    const std::string whole = files[0].data;
    const std::string e01 = own + "/Season 1/E01.mkv";
    struct Case {
        std::string range;
        std::string expected;
    };
    // The first range reaches into piece 3, which begins at byte 98304. It is read here while
    // still intact, so a stream that ends there later does so because of the change.
    const std::vector<Case> intact = {
        {"bytes=0-99999", whole.substr(0, 100000)},
        {"bytes=290000-", whole.substr(290000)}, // piece 9 holds the start of notes.txt too
    };
    for (const auto& c : intact)
        EXPECT_TRUE(
            http("127.0.0.1", e.apiPort, "GET", "/torrents/0/stream/0", {}, {"Range: " + c.range}).body == c.expected)
            << c.range;

    // Piece 3 changes on disk; the file keeps its size, so nothing else notices.
    {
        // Opened for reading as well as writing, because opening for output alone would empty the
        // file.
        std::fstream f(e01, std::ios::in | std::ios::out | std::ios::binary);
        // Byte 98404, inside piece 3, which runs from 98304 to 131071. The 64 zeros replace random
        // bytes, so the piece no longer matches its hash.
        f.seekp(3 * 32768 + 100);
        f.write(std::string(64, '\0').data(), 64);
    }
    auto rep = http("127.0.0.1", e.apiPort, "GET", "/torrents/0/stream/0");
    // The status has gone out before the changed piece is reached, so the failure shows as a short
    // body: pieces 0 to 2, which is 98304 bytes, and nothing of piece 3, not even the 100 intact
    // bytes at its start.
    EXPECT_EQ(rep.status, 200);
    EXPECT_EQ(rep.body.size(), size_t(3 * 32768));
    EXPECT_TRUE(rep.body == whole.substr(0, size_t(3 * 32768)));
    // The pieces after it still stream.
    EXPECT_TRUE(http("127.0.0.1", e.apiPort, "GET", "/torrents/0/stream/0", {}, {"Range: bytes=131072-"}).body
        == whole.substr(131072));
    EXPECT_EQ(e.stop(), 0);
}

TEST_F(EngineApi, ForgetKeepsFilesAndRestartKeepsTheSession)
{
    makeTorrent("Show S01", files, 32768, {}, own);
    {
        Engine e(root);
        ASSERT_TRUE(e.start()) << e.log();
        // Selects notes.txt alone, so that the restart has a selection to bring back as well as a
        // state.
        ASSERT_EQ(e.post("/torrents?overwrite=true&output_folder=" + out + "&only_files=1", torrent.bytes).status, 200);
        ASSERT_EQ(e.post("/torrents", "magnet:?xt=urn:btih:" + std::string(40, 'c') + "&dn=Later").status, 200);
        ASSERT_EQ(e.post("/torrents", "magnet:?xt=urn:btih:" + std::string(40, 'd')).status, 200);
        ASSERT_TRUE(waitUntil([&] { return e.stats(0)["state"] == "live"; }, 10s));
        ASSERT_EQ(e.post("/torrents/0/pause").status, 200);
        // Forgetting the middle one of three leaves ids 0 and 2. The gap shows below whether a
        // restart renumbers them.
        ASSERT_EQ(e.post("/torrents/1/forget").status, 200);
        EXPECT_EQ(e.stop(SIGTERM), 0);
    }
    {
        Engine e(root);
        ASSERT_TRUE(e.start()) << e.log();
        Json list = e.get("/torrents").json()["torrents"];
        ASSERT_EQ(list.size(), 2u) << list.dump();
        EXPECT_EQ(list[0]["id"], 0);
        EXPECT_EQ(list[1]["id"], 2);
        EXPECT_EQ(list[0]["output_folder"], own);
        Json d = e.get("/torrents/0").json();
        EXPECT_EQ(d["files"][0]["included"], false);
        EXPECT_EQ(d["files"][1]["included"], true);
        // The pause was asked for in the first run, so the state has to come from the saved
        // session.
        ASSERT_TRUE(waitUntil([&] { return e.stats(0)["state"] == "paused"; }, 10s)) << e.stats(0).dump();
        // Ids go on from the highest held.
        EXPECT_EQ(e.post("/torrents", std::string(40, 'f')).json()["id"], 3);
        // Forget leaves the data.
        ASSERT_EQ(e.post("/torrents/0/forget").status, 200);
        EXPECT_EQ(readAll(own + "/notes.txt"), files[1].data);
        EXPECT_EQ(e.stop(SIGTERM), 0);
    }
    // An unreadable session file is set aside, the engine starts empty and says where the file went.
    writeAll(root + "/session/session.json", "{not json");
    {
        Engine e(root);
        ASSERT_TRUE(e.start()) << e.log();
        EXPECT_EQ(e.get("/torrents").json()["torrents"].size(), 0u);
        const QStringList aside =
            QDir(QString::fromStdString(root + "/session")).entryList({"session.json.unreadable-*"});
        // Has to hold before front() is used below, which needs a list that is not empty.
        ASSERT_EQ(aside.size(), 1);
        // value() falls back to an empty string when the key is missing, so a missing notice fails
        // the comparison instead of throwing.
        EXPECT_EQ(
            e.get("/stats").json().value("session_set_aside", ""), root + "/session/" + aside.front().toStdString());
        EXPECT_EQ(readAll(root + "/session/" + aside.front().toStdString()), "{not json");
        EXPECT_EQ(e.stop(), 0);
    }
    // The notice belongs to the run that set the file aside. This start finds a session it can
    // read and must not repeat it.
    Engine e(root);
    ASSERT_TRUE(e.start()) << e.log();
    EXPECT_FALSE(e.get("/stats").json().contains("session_set_aside"));
    EXPECT_EQ(e.stop(), 0);
}

// A torrent of several files lies in <output folder>/<name>/, so that two torrents' files of the same
// name never meet; a single file lies in the output folder itself. The replies say so, and so does the
// list after a restart. Deleting takes the torrent's own folder once empty, never the folder above it.
TEST_F(EngineApi, MultiFileTorrentsKeepToAFolderOfTheirOwn)
{
    // The same paths as in Show S01 but other bytes and sizes, so files written over each other
    // would be noticed.
    const std::vector<TorrentFile> seasonTwo = {
        {{"Season 1", "E01.mkv"}, randomBytes(200000, 3)}, {{"notes.txt"}, randomBytes(40000, 4)}};
    const std::vector<TorrentFile> extras = {{{"a.txt"}, randomBytes(1000, 6)}, {{"b.txt"}, randomBytes(1000, 7)}};
    struct Case {
        MadeTorrent torrent;
        std::string query; // output_folder, when any
        std::string folder; // where its files lie
    };
    // Built before the table because a row needs e.downloads, but started only after the table has
    // written the data.
    Engine e(root);
    // Each torrent's data is written where its files belong.
    const std::vector<Case> cases = {
        {makeTorrent("Show S01", files, 32768, {}, own), "&output_folder=" + out, own},
        {makeTorrent("Show S02", seasonTwo, 32768, {}, out + "/Show S02"), "&output_folder=" + out, out + "/Show S02"},
        {makeTorrent("Movie.mkv", {{{}, randomBytes(70000, 5)}}, 32768, {}, out), "&output_folder=" + out, out},
        {makeTorrent("Extras", extras, 32768, {}, e.downloads + "/Extras"), "", e.downloads + "/Extras"},
    };
    const std::string e01 = readAll(own + "/Season 1/E01.mkv");

    // Checks the folder reported for each torrent, then waits until all are finished. It runs both
    // after adding and after the restart. The checks inside are EXPECTs because ASSERT returns
    // without a value, which a function returning bool does not allow.
    auto allFinishedIn = [&](const Engine& engine) {
        for (size_t i = 0; i < cases.size(); ++i) {
            const Json entry = engine.get("/torrents/" + std::to_string(i)).json();
            EXPECT_EQ(entry.value("output_folder", ""), cases[i].folder) << i;
        }
        return waitUntil(
            [&] {
                for (size_t i = 0; i < cases.size(); ++i)
                    if (engine.stats(int(i))["finished"] != true)
                        return false;
                return true;
            },
            20s);
    };
    ASSERT_TRUE(e.start()) << e.log();
    for (size_t i = 0; i < cases.size(); ++i) {
        auto r = e.post("/torrents?overwrite=true" + cases[i].query, cases[i].torrent.bytes);
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.json()["output_folder"], cases[i].folder) << i;
        EXPECT_EQ(r.json()["details"]["output_folder"], cases[i].folder) << i;
    }
    // Each finds its own data where it says it is, and nobody's bytes were overwritten.
    EXPECT_TRUE(allFinishedIn(e));
    // Read from disk before the engine started and compared again now, so a write by either
    // torrent of the same layout would show.
    EXPECT_TRUE(readAll(own + "/Season 1/E01.mkv") == e01);
    EXPECT_TRUE(readAll(out + "/Show S02/Season 1/E01.mkv") == seasonTwo[0].data);
    Json list = e.get("/torrents").json()["torrents"];
    ASSERT_EQ(list.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(list[i]["output_folder"], cases[i].folder) << i;
    ASSERT_EQ(e.stop(), 0);

    // The same Engine object is started again on the same folders, so what it reports now was read
    // from the saved session.
    ASSERT_TRUE(e.start()) << e.log();
    EXPECT_TRUE(allFinishedIn(e));

    // A file that is not the torrent's keeps its folder; the torrent's own empty folders go.
    writeAll(own + "/Extras/mine.txt", "mine");
    // Id 2, the single file, is left out. It lies in the output folder that two of the deleted
    // torrents share, so Movie.mkv has to survive their removal.
    for (int id : {0, 1, 3})
        ASSERT_EQ(e.post("/torrents/" + std::to_string(id) + "/delete").status, 200) << id;
    auto exists = [](const std::string& p) { return QFileInfo::exists(QString::fromStdString(p)); };
    EXPECT_TRUE(waitUntil(
        [&] { return !exists(own + "/Season 1") && !exists(out + "/Show S02") && !exists(e.downloads + "/Extras"); },
        5s));
    EXPECT_EQ(readAll(own + "/Extras/mine.txt"), "mine");
    EXPECT_TRUE(exists(out + "/Movie.mkv"));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(e.downloads)).isDir());
    EXPECT_EQ(e.stop(), 0);
}

// A session written with the loose layout (files straight in the output folder) stays as it is.
TEST_F(EngineApi, TransfersSavedWithTheLooseLayoutKeepIt)
{
    // Puts the files straight into out, without a Show S01 folder between.
    makeTorrent("Show S01", files, 32768, {}, out);
    writeAll(root + "/session/" + torrent.infoHash + ".torrent", torrent.bytes);
    // Builds a saved session by hand: the entry in session.json and, beside it, the torrent under
    // its info-hash. The output folder is recorded as out itself, and the engine must not add the
    // torrent's name to it.
    writeAll(root + "/session/session.json",
        Json({{"version", 1},
                 {"torrents",
                     Json::array({{{"id", 0}, {"info_hash", torrent.infoHash}, {"output_folder", out},
                         {"strip_root", true}, {"name", "Show S01"}}})}})
            .dump());
    Engine e(root);
    ASSERT_TRUE(e.start()) << e.log();
    EXPECT_EQ(e.get("/torrents/0").json()["output_folder"], out);
    EXPECT_TRUE(waitUntil([&] { return e.stats(0)["finished"] == true; }, 20s)) << e.stats(0).dump();
    // The engine must not create the torrent's own folder, neither by moving the files nor by
    // starting to download them afresh.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(own)));
    EXPECT_EQ(e.stop(), 0);
}

TEST_F(EngineApi, TorrentsAddedInABurstSurviveAKillRightAfterTheLastReply)
{
    constexpr int kCount = 12;
    {
        Engine e(root);
        ASSERT_TRUE(e.start()) << e.log();
        for (int i = 0; i < kCount; ++i) {
            // The name and the data both change with i, so each torrent has its own info-hash and
            // none is taken for one already held.
            const MadeTorrent made =
                makeTorrent("Burst " + std::to_string(i), {{{"f.bin"}, randomBytes(40000, i)}}, 16384);
            ASSERT_EQ(e.post("/torrents?overwrite=true&output_folder=" + out, made.bytes).status, 200);
        }
        // SIGKILL cannot be caught, so nothing can be saved on the way out. Whatever the next
        // engine finds was written by the time of the kill.
        e.stop(SIGKILL);
    }
    Engine e(root);
    ASSERT_TRUE(e.start()) << e.log();
    const Json list = e.get("/torrents").json()["torrents"];
    ASSERT_EQ(list.size(), size_t(kCount)) << list.dump();
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(list[size_t(i)]["name"], "Burst " + std::to_string(i));
        // A file count of 1 shows that the torrent's metadata came back, not just its entry in the
        // list.
        EXPECT_EQ(e.get("/torrents/" + std::to_string(i)).json()["files"].size(), 1u) << i;
    }
    EXPECT_EQ(e.stop(), 0);
}

TEST_F(EngineApi, WatchFolderAddsEachFileOnce)
{
    const std::string watch = root + "/watch";
    Engine e(root);
    // Has to be set before start(), as it goes into the command line. The files below are also
    // there before the start, one of them in a subfolder, so the first look at the folder has to
    // find them.
    e.extraStart = {"--watch-folder", watch};
    writeAll(watch + "/nested/show.torrent", torrent.bytes);
    writeAll(watch + "/broken.torrent", "not bencode");
    ASSERT_TRUE(e.start()) << e.log();
    // Just one transfer comes of the two files: broken.torrent must neither be added nor keep the
    // other from being read.
    ASSERT_TRUE(waitUntil([&] { return e.get("/torrents").json()["torrents"].size() == 1; }, 5s));
    Json d = e.get("/torrents/0").json();
    EXPECT_EQ(d["output_folder"], e.downloads + "/Show S01");
    writeAll(watch + "/link.magnet", "magnet:?xt=urn:btih:" + std::string(40, '1') + "&dn=Dropped\n");
    writeAll(watch + "/copy.torrent", torrent.bytes); // already held
    // Files dropped in while the engine runs get a longer wait than those present at the start.
    ASSERT_TRUE(waitUntil([&] { return e.get("/torrents").json()["torrents"].size() == 2; }, 30s));
    // The copy of a held torrent has been seen once it is logged; it must not have become a transfer.
    ASSERT_TRUE(waitUntil([&] { return e.log().find("copy.torrent") != std::string::npos; }, 30s)) << e.log();
    // Counted again only now, because the two transfers waited for above can be there before the
    // copy has been looked at.
    Json list = e.get("/torrents").json()["torrents"];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]["name"], "Dropped");
    // The file stays where it was dropped, so adding it once cannot rest on its being removed.
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(watch + "/link.magnet")));
    EXPECT_EQ(e.stop(), 0);
}
