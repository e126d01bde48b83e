/*
 * Feeds literal JSON to the RqbitDaemonManager parsers and compares the session figures, torrent
 * lists, file details, transfer items and add results they return; no engine is started. The
 * lenient parsers replace missing or mistyped fields with defaults, while the parser of the add
 * reply throws if it finds no usable id. Details and statistics are separate inputs that meet in
 * buildTransferItem, which matches file progress to files by position. The last test covers the
 * texts and the equality of TorrentDaemonError, which the add test uses to compare what it caught.
 */
#include "engine/RqbitDaemonManager.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace fernwake;
using Detail = RqbitDaemonManager::CachedTorrentDetail;

namespace {

// The optional returned here holds a value even for text that is not a JSON object, because
// QJsonDocument::object() then gives an empty object. The absent case therefore has to be passed
// as std::nullopt by the caller.
std::optional<QJsonObject> object(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Fixes the hash, name and folder so that a test varies the file list alone. The transfer item
// tests expect these same values back, so changing one here changes their expectations too.
Detail detailWithFiles(QList<Detail::FileEntry> files)
{
    return Detail{"abc", "Show.S01E01.1080p.mkv", "/out", std::move(files)};
}

} // namespace

TEST(EngineReplyParsing, SpeedInEveryUnit)
{
    struct Case {
        const char* json;
        qint64 expected;
    };
    // Prefixes count in steps of 1024 whether or not they are written with an "i": 12 kB/s is 12 *
    // 1024 = 12288. Fractions of a byte are cut off, so 1.20 GiB/s gives 1288490188 and not the
    // next number up. An unknown unit counts as plain bytes, a negative or NaN speed becomes 0,
    // and a speed too large for qint64 stops at its maximum. The mbps figure is in megabits, so 8
    // gives 8 * 1000000 / 8 = 1000000 bytes.
    const Case cases[] = {
        {R"({"human_readable":"1.5 MiB/s","mbps":99})", 1572864},
        {R"({"human_readable":"12 kB/s"})", 12288},
        {R"({"human_readable":"12.50 KiB/s"})", 12800},
        {R"({"human_readable":"800 B/s"})", 800},
        {R"({"human_readable":"1 GB/s"})", 1073741824},
        {R"({"human_readable":"1.20 GiB/s"})", 1288490188},
        {R"({"human_readable":"  3   MB/s  "})", 3145728},
        {R"({"human_readable":"0.00 B/s","mbps":5})", 0},
        {R"({"human_readable":"7 parsecs"})", 7},
        {R"({"human_readable":"-4 MiB/s"})", 0},
        // No unit, or no leading number: the mbps figure decides.
        {R"({"human_readable":"12","mbps":8})", 1000000},
        {R"({"human_readable":"fast MiB/s","mbps":8})", 1000000},
        {R"({"mbps":8})", 1000000},
        {R"({"mbps":0})", 0},
        {R"({"mbps":-3})", 0},
        {R"({"human_readable":12,"mbps":"8"})", 0},
        {R"({})", 0},
        {R"({"human_readable":"1e300 GiB/s"})", std::numeric_limits<qint64>::max()},
        {R"({"human_readable":"nan GiB/s"})", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RqbitDaemonManager::parseSpeedDictBps(object(c.json)), c.expected) << c.json;
    // A missing dictionary has its own check because object() cannot produce one.
    EXPECT_EQ(RqbitDaemonManager::parseSpeedDictBps(std::nullopt), 0);
}

TEST(EngineReplyParsing, SessionFigures)
{
    // The fetched count does not fit in 32 bits, so it shows that the counters stay 64 bits wide.
    // The fractional 5.9 is cut to 5. The readable speed wins over mbps: 2.00 MiB/s gives 2097152,
    // where 1 mbps would have given 125000.
    const QByteArray full = R"({"counters":{"fetched_bytes":123456789012,"uploaded_bytes":5.9},
        "download_speed":{"mbps":1,"human_readable":"2.00 MiB/s"},"upload_speed":{"mbps":0,"human_readable":"812.00 B/s"},
        "peers":{"live":4,"seen":9,"live_seeders":2}})";
    const GlobalSessionStats stats = RqbitDaemonManager::parseGlobalStatsJSON(full, 3030);
    EXPECT_TRUE(stats.isDaemonOnline);
    EXPECT_EQ(stats.apiPort, 3030);
    EXPECT_EQ(stats.totalFetchedBytes, 123456789012);
    EXPECT_EQ(stats.totalUploadedBytes, 5);
    EXPECT_EQ(stats.downloadSpeedBps, 2097152);
    EXPECT_EQ(stats.uploadSpeedBps, 812);
    EXPECT_EQ(stats.livePeers, 4);
    EXPECT_EQ(stats.liveSeeders, 2);
    // A single reply holds no history, so the parser leaves this list empty.
    EXPECT_TRUE(stats.speedHistory.isEmpty());

    // Odd types count as missing.
    const GlobalSessionStats odd =
        RqbitDaemonManager::parseGlobalStatsJSON(R"({"counters":[1],"download_speed":"fast","peers":{"live":"4"}})", 1);
    // The reply is still a JSON object, so the engine counts as online although none of its
    // figures can be used.
    EXPECT_TRUE(odd.isDaemonOnline);
    EXPECT_EQ(odd.totalFetchedBytes, 0);
    EXPECT_EQ(odd.downloadSpeedBps, 0);
    EXPECT_EQ(odd.livePeers, 0);

    // Not an object: online only when a port was given, every figure 0.
    EXPECT_TRUE(RqbitDaemonManager::parseGlobalStatsJSON("[1,2]", 7).isDaemonOnline);
    const GlobalSessionStats offline = RqbitDaemonManager::parseGlobalStatsJSON("not json", std::nullopt);
    EXPECT_FALSE(offline.isDaemonOnline);
    // Comparing with a default-constructed value covers the fields not named one by one, so a new
    // field with a nonzero result here would be noticed.
    EXPECT_EQ(offline, GlobalSessionStats());
}

TEST(EngineReplyParsing, TransferList)
{
    // An entry is kept if its id is a number, and 0 is a valid id. The string id "3" is dropped,
    // while 4.9 is cut to 4. A name that is null falls back to "Transfer #" and the id, a mistyped
    // hash or folder becomes empty, and hashes are put in lower case.
    const auto entries = RqbitDaemonManager::parseTorrentListJSON(R"({"torrents":[
        {"id":0,"info_hash":"ABCDEF","name":"One","output_folder":"/a"},
        {"info_hash":"skipped, no id"},
        {"id":"3"},
        {"id":4.9,"name":null,"info_hash":1,"output_folder":false}]})");
    // This has to stop the test on failure, since at() needs both entries to exist.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0), (RqbitDaemonManager::TorrentListEntry{0, "abcdef", "One", "/a"}));
    EXPECT_EQ(entries.at(1), (RqbitDaemonManager::TorrentListEntry{4, "", "Transfer #4", ""}));
    EXPECT_TRUE(RqbitDaemonManager::parseTorrentListJSON(R"({"torrents":{}})").isEmpty());
    // An array that is not all objects is no list of transfers.
    EXPECT_TRUE(RqbitDaemonManager::parseTorrentListJSON(R"({"torrents":[{"id":0,"name":"One"},7]})").isEmpty());
    EXPECT_TRUE(RqbitDaemonManager::parseTorrentListJSON("").isEmpty());
}

TEST(EngineReplyParsing, DetailFilesAndFallbacks)
{
    // The path comes from the components joined with "/", then from the name, then from "file_"
    // and the position. The third file has neither components nor a name, so it becomes "file_2".
    // One component that is not a string discards the whole components array, which is why the
    // last file uses "mixed.bin". A mistyped length counts as 0 and a mistyped "included" as true.
    const auto detail = RqbitDaemonManager::parseDetailObject(R"({"info_hash":"C9E1","files":[
        {"components":["Season 1","E01.mkv"],"name":"ignored","length":100,"included":false},
        {"components":[],"name":"by-name.txt","length":5,"attributes":{"padding":false}},
        {"length":7,"attributes":{"padding":true}},
        {"components":["a",1],"name":"mixed.bin","length":"big","included":"yes"}]})",
        "/fallback");
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->infoHash, "c9e1");
    EXPECT_EQ(detail->name, "Untitled Transfer");
    EXPECT_EQ(detail->outputFolder, "/fallback");
    const QList<Detail::FileEntry> expected{
        {0, "Season 1/E01.mkv", 100, false, false},
        {1, "by-name.txt", 5, true, false},
        {2, "file_2", 7, true, true},
        {3, "mixed.bin", 0, true, false},
    };
    EXPECT_EQ(detail->files, expected);
    // A files array holding anything but objects counts as missing: no files.
    const auto mixed =
        RqbitDaemonManager::parseDetailObject(R"({"name":"N","files":[{"name":"a","length":1},"b"]})", "/f");
    ASSERT_TRUE(mixed);
    EXPECT_TRUE(mixed->files.isEmpty());
    // A reply that is not an object gives no detail at all, unlike an object with missing fields,
    // which is filled with fallbacks.
    EXPECT_FALSE(RqbitDaemonManager::parseDetailObject("[]", "/f"));
    EXPECT_FALSE(RqbitDaemonManager::parseDetailObject("", "/f"));
}

TEST(EngineReplyParsing, PhaseRules)
{
    struct Case {
        const char* stats;
        TransferPhase phase;
    };
    // The order of the rules matters. A nonempty error wins over everything, even "finished",
    // while an empty error string is ignored. State names are compared without regard to case.
    // Live data counts as seeding once progress reaches a total above 0, so 10 of 10 seeds but 0
    // of 0 is still downloading. An unknown state counts as downloading, and statistics that
    // cannot be parsed count as initializing.
    const Case cases[] = {
        {R"({"state":"live","error":"disk full","finished":true})", TransferPhase::failed},
        {R"({"state":"ERROR"})", TransferPhase::failed},
        {R"({"state":"live","error":"","finished":true,"total_bytes":10,"progress_bytes":10})", TransferPhase::seeding},
        {R"({"state":"paused","finished":true})", TransferPhase::completed},
        {R"({"state":"Paused","finished":false})", TransferPhase::paused},
        {R"({"state":"initializing","finished":true})", TransferPhase::initializing},
        // A pause asked for while initializing (a magnet still waiting for its metadata) is a pause.
        {R"({"state":"initializing","initializing_paused":true})", TransferPhase::paused},
        {R"({"state":"Initializing","initializing_paused":true,"finished":true})", TransferPhase::completed},
        {R"({"state":"initializing","initializing_paused":false})", TransferPhase::initializing},
        {R"({"state":"initializing","initializing_paused":"true"})", TransferPhase::initializing},
        {R"({"state":"live","initializing_paused":true,"total_bytes":10,"progress_bytes":4})",
            TransferPhase::downloading},
        {R"({"state":"live","total_bytes":10,"progress_bytes":4})", TransferPhase::downloading},
        {R"({"state":"live","total_bytes":10,"progress_bytes":10})", TransferPhase::seeding},
        {R"({"state":"live","total_bytes":0,"progress_bytes":0})", TransferPhase::downloading},
        {R"({"state":"queued"})", TransferPhase::downloading},
        {"", TransferPhase::initializing},
        {"garbage", TransferPhase::initializing},
    };
    // With no files here, byte totals can come from the statistics alone, so the table decides
    // each phase.
    const Detail empty{"", "Name", "", {}};
    for (const Case& c : cases)
        EXPECT_EQ(RqbitDaemonManager::buildTransferItem(1, empty, c.stats, "/dl").phase, c.phase) << c.stats;
}

TEST(EngineReplyParsing, TransferItemFields)
{
    const Detail detail = detailWithFiles({{0, "a.mkv", 100, true, false}, {1, ".pad/1", 28, true, true},
        {2, "b.srt", 10, false, false}, {3, "c.nfo", 3, true, false}});
    // Three progress numbers for four files leave the last file without one. The downloaded total
    // is taken from "progress_bytes", 60, and not from the sum of the array, which would be 88.
    const QByteArray stats = R"({"state":"live","file_progress":[50,28,10],"error":null,"progress_bytes":60,
        "uploaded_bytes":9,"finished":false,"live":{"snapshot":{"peer_stats":{"live":3,"seen":11,"live_seeders":1}},
        "download_speed":{"mbps":1,"human_readable":"1.50 MiB/s"},"upload_speed":{"human_readable":"12 KiB/s"},
        "time_remaining":{"duration":{"secs":90},"human_readable":"1m 30s"}}})";
    const TransferItem item = RqbitDaemonManager::buildTransferItem(5, detail, stats, "/dl");
    EXPECT_EQ(item.engineID, 5);
    EXPECT_EQ(item.infoHash, "abc");
    EXPECT_EQ(item.rawName, "Show.S01E01.1080p.mkv");
    EXPECT_EQ(item.phase, TransferPhase::downloading);
    // Without "total_bytes" the lengths of all files count, padding included.
    EXPECT_EQ(item.totalBytes, 141);
    EXPECT_EQ(item.downloadedBytes, 60);
    EXPECT_EQ(item.uploadedBytes, 9);
    EXPECT_EQ(item.downloadSpeedBps, 1572864);
    EXPECT_EQ(item.uploadSpeedBps, 12288);
    EXPECT_EQ(item.livePeers, 3);
    EXPECT_EQ(item.seeders, 1);
    EXPECT_EQ(item.seenPeers, 11);
    EXPECT_EQ(item.etaText, "1m 30s");
    EXPECT_EQ(item.outputFolder, "/out");
    EXPECT_EQ(item.errorMessage, std::nullopt);
    // The padding file is left out but keeps its position in file_progress; a short array gives 0.
    const QList<TransferFileItem> files{
        {0, "a.mkv", 100, 50, true}, {2, "b.srt", 10, 10, false}, {3, "c.nfo", 3, 0, true}};
    EXPECT_EQ(item.files, files);
    // A progress array holding anything but numbers counts as missing.
    const TransferItem oddProgress =
        RqbitDaemonManager::buildTransferItem(5, detail, R"({"state":"live","file_progress":[50,null,10]})", "/dl");
    for (const TransferFileItem& file : oddProgress.files)
        EXPECT_EQ(file.downloadedBytes, 0) << file.relativePath.toStdString();

    // Remaining time as a plain string, an empty one, no snapshot, an empty folder.
    const Detail noFolder{"", "x", "", {}};
    // The speed is read although there is no snapshot beside it: the parts of "live" are
    // independent of each other.
    const TransferItem plain = RqbitDaemonManager::buildTransferItem(1, noFolder,
        R"({"state":"live","live":{"time_remaining":"5s","download_speed":{"human_readable":"1 KiB/s"}}})", "/dl");
    EXPECT_EQ(plain.etaText, "5s");
    EXPECT_EQ(plain.downloadSpeedBps, 1024);
    EXPECT_EQ(plain.livePeers, 0);
    EXPECT_EQ(plain.outputFolder, "/dl");
    EXPECT_EQ(plain.totalBytes, 0);
    const TransferItem noEta = RqbitDaemonManager::buildTransferItem(
        1, noFolder, R"({"state":"live","live":{"time_remaining":{"human_readable":""}}})", "/dl");
    EXPECT_EQ(noEta.etaText, std::nullopt);
}

TEST(EngineReplyParsing, LengthSumThatOverflowsIsHeld)
{
    // The empty statistics force the total to be summed from the file lengths. Adding 5 to the
    // largest qint64 would overflow, so the sum has to stop at that maximum.
    const Detail huge =
        detailWithFiles({{0, "a", std::numeric_limits<qint64>::max(), true, false}, {1, "b", 5, true, false}});
    EXPECT_EQ(
        RqbitDaemonManager::buildTransferItem(1, huge, "{}", "/dl").totalBytes, std::numeric_limits<qint64>::max());
}

TEST(EngineReplyParsing, AddReply)
{
    // The folder stands beside "details" in the reply, not inside it, and wins over the folder
    // that was sent with the request.
    const auto full = RqbitDaemonManager::parseAddResponse(
        R"({"id":3,"details":{"info_hash":"AB","name":"N","files":[{"components":["f"],"length":4}]},"output_folder":"/o","seen_peers":null})",
        "/sent");
    EXPECT_EQ(full.id, 3);
    EXPECT_EQ(full.detail, (Detail{"ab", "N", "/o", {{0, "f", 4, true, false}}}));

    const auto bare = RqbitDaemonManager::parseAddResponse(R"({"id":7})", "/sent");
    EXPECT_EQ(bare.id, 7);
    EXPECT_EQ(bare.detail, (Detail{"", "Transfer #7", "/sent", {}}));
    EXPECT_EQ(RqbitDaemonManager::parseAddResponse(R"({"id":7,"details":[1]})", "/s").detail.name, "Transfer #7");

    // The id must be a whole number here: 7.5 is refused, whereas the list parser cuts 4.9 to 4.
    // Without an id the caller could not address the new transfer, so no default is used.
    for (const char* bad : {"", "[]", R"({"id":"7"})", R"({"id":7.5})", R"({"details":{}})", "nonsense"}) {
        try {
            RqbitDaemonManager::parseAddResponse(bad, "/s");
            // Reached if the call returned without throwing, which would otherwise pass unnoticed.
            ADD_FAILURE() << "accepted " << bad;
        } catch (const TorrentDaemonError& error) {
            EXPECT_EQ(
                error, TorrentDaemonError::engineRequestFailed("Unexpected JSON response from BitTorrent engine."));
        }
    }
}

TEST(TorrentDaemonError, DescriptionsAndEquality)
{
    EXPECT_EQ(TorrentDaemonError::vpnInterfaceUnavailable("wg0").description(),
        "VPN Interface Lock blocked startup because 'wg0' is currently offline. Reconnect your VPN or clear the "
        "interface lock in Settings.");
    EXPECT_EQ(TorrentDaemonError::startupFailed("x").description(), "BitTorrent engine failed to start: x");
    EXPECT_EQ(TorrentDaemonError::invalidInput("t").description(), "t");
    EXPECT_EQ(TorrentDaemonError::helperBinaryMissing().description(),
        "Bundled rqbit BitTorrent engine helper was not found. Run scripts/fetch_rqbit_helper.sh or reinstall "
        "Fernwake.");
    EXPECT_EQ(TorrentDaemonError::helperBinaryMissing(), TorrentDaemonError::helperBinaryMissing());
    // Equality needs both the same kind and the same text: these two share the text "t" and still
    // differ.
    EXPECT_FALSE(TorrentDaemonError::invalidInput("t") == TorrentDaemonError::engineRequestFailed("t"));
    EXPECT_FALSE(TorrentDaemonError::invalidInput("t") == TorrentDaemonError::invalidInput("u"));
}
