/*
 * Registers four GET routes on a ScriptedEngine that answer with JSON built from one list of
 * transfers. The handlers share ownership of that list, so it lives as long as they do and the
 * caller needn't keep anything. A transfer's index is its id in URLs and replies and also
 * determines its hash. The handlers only read the list, so the connection threads use it without a
 * lock and repeated polls report the same figures.
 */
#pragma once

// A stand-in engine that reports a fixed, lifelike session: six transfers in every phase (downloading,
// seeding, paused, completed, connecting) with speeds and a ratio, for the window's screenshots and
// for the benchmarks that need many transfers listed. Built on the scripted engine of the engine tests.

#include "fakes/ScriptedEngine.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace fernwake::testing {

// Sizes are in bytes, speeds in MiB per second. A total of 0 stands for a transfer whose contents
// aren't known yet: it lists no files and never counts as finished.
struct SeededTransfer {
    std::string name;
    std::string state; // initializing, live, paused
    int64_t total = 0;
    int64_t progress = 0;
    int64_t uploaded = 0;
    double downMiBps = 0;
    double upMiBps = 0;
    int livePeers = 0;
    int seeders = 0;
};

inline std::vector<SeededTransfer> defaultSeededTransfers()
{
    // 64 bits wide because 2300 * MB is already above what a 32-bit int holds.
    constexpr int64_t MB = int64_t(1024) * 1024;
    // Seeding is "live" with progress equal to total: the third entry has 5900 of 5900 and twice
    // that uploaded, a ratio of 2. "paused" covers both a partial transfer (882 of 1400) and a
    // complete one (690 of 690).
    return {
        {"The.Expanse.S06E03.1080p.WEB.H264-GLHF.mkv", "live", 2300 * MB, 966 * MB, 120 * MB, 3.4, 0.4, 18, 6},
        {"Severance.S02E01.2160p.ATVP.WEB-DL.DDP5.1.HEVC-FLUX.mkv", "live", 7800 * MB, 6786 * MB, 900 * MB, 1.2, 0.2, 9,
            4},
        {"ubuntu-24.04.1-desktop-amd64.iso", "live", 5900 * MB, 5900 * MB, 11800 * MB, 0, 2.1, 23, 0},
        {"[SubsPlease] Frieren - 12 (1080p) [Dual-Audio].mkv", "paused", 1400 * MB, 882 * MB, 40 * MB, 0, 0, 0, 0},
        {"Big.Buck.Bunny.2008.1080p.BluRay.x264.mkv", "paused", 690 * MB, 690 * MB, 520 * MB, 0, 0, 0, 0},
        {"Night of the Living Dead (1968)", "initializing", 0, 0, 0, 0, 0, 0, 0},
    };
}

// Builds 40 hex digits, the length of a SHA-1 hash, from the index alone, so separate replies
// agree on it. Index 0 starts with "0369", index 1 with "7ad0".
inline std::string seededHash(size_t index)
{
    static const char* digits = "0123456789abcdef";
    std::string hash;
    for (int i = 0; i < 40; ++i) {
        hash += digits[(index * 7 + static_cast<size_t>(i) * 3) % 16];
    }
    return hash;
}

inline nlohmann::json speedObject(double mibps)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f MiB/s", mibps);
    return {{"mbps", mibps}, {"human_readable", mibps > 0 ? std::string(text) : std::string("0.00 B/s")}};
}

// Serves `transfers` (engine ids 0…n-1) from `engine`, with the output folder given.
inline void seedEngine(ScriptedEngine& engine, std::vector<SeededTransfer> transfers, const std::string& outputFolder)
{
    auto list = std::make_shared<std::vector<SeededTransfer>>(std::move(transfers));
    // on() puts newer routes first, so this one and the list below take over from the empty
    // replies ScriptedEngine registers for itself.
    engine.on("GET", "/stats", [list](const HttpRequest&, HttpResponse& res) {
        double down = 0;
        double up = 0;
        int live = 0;
        for (const auto& t : *list) {
            down += t.downMiBps;
            up += t.upMiBps;
            live += t.livePeers;
        }
        // The int64_t casts come before the shifts because 9 << 30 doesn't fit in a 32-bit int.
        const nlohmann::json body{
            {"counters", {{"fetched_bytes", int64_t(9) << 30}, {"uploaded_bytes", int64_t(13) << 30}}},
            {"download_speed", speedObject(down)}, {"upload_speed", speedObject(up)},
            {"peers", {{"live", live}, {"seen", live * 3}, {"live_seeders", 10}}}, {"uptime_seconds", 3600}};
        res.set_content(body.dump(), "application/json");
    });
    engine.on("GET", "/torrents", [list, outputFolder](const HttpRequest&, HttpResponse& res) {
        nlohmann::json torrents = nlohmann::json::array();
        for (size_t i = 0; i < list->size(); ++i) {
            // Pieces count as 256 KiB each, rounded down: 2300 MiB gives 9200.
            torrents.push_back({{"id", i}, {"info_hash", seededHash(i)}, {"name", list->at(i).name},
                {"output_folder", outputFolder}, {"total_pieces", list->at(i).total / 262144}});
        }
        res.set_content(nlohmann::json{{"torrents", torrents}}.dump(), "application/json");
    });
    // The pattern has to match the whole path, so "/torrents/3/stats/v1" doesn't end up here.
    engine.on("GET", "/torrents/[0-9]+", [list, outputFolder](const HttpRequest& req, HttpResponse& res) {
        // Skips the 10 characters of "/torrents/"; the route pattern guarantees that only digits
        // follow.
        const size_t i = std::stoul(req.path.substr(10));
        if (i >= list->size()) {
            res.status = 404;
            return;
        }
        const auto& t = list->at(i);
        nlohmann::json files = nlohmann::json::array();
        if (t.total > 0) {
            files.push_back({{"name", t.name}, {"components", {t.name}}, {"length", t.total}, {"included", true},
                {"attributes", {{"symlink", false}, {"hidden", false}, {"padding", false}, {"executable", false}}}});
        }
        res.set_content(nlohmann::json{{"id", i}, {"info_hash", seededHash(i)}, {"name", t.name},
                            {"output_folder", outputFolder}, {"total_pieces", t.total / 262144}, {"files", files}}
                            .dump(),
            "application/json");
    });
    engine.on("GET", "/torrents/[0-9]+/stats/v1", [list](const HttpRequest& req, HttpResponse& res) {
        // stoul stops at the first non-digit, so "3/stats/v1" gives 3.
        const size_t i = std::stoul(req.path.substr(10));
        if (i >= list->size()) {
            res.status = 404;
            return;
        }
        const auto& t = list->at(i);
        // Stays null for paused and initializing transfers; only the "live" state carries speeds
        // and peers.
        nlohmann::json live = nullptr;
        if (t.state == "live") {
            live = {
                {"snapshot",
                    {{"peer_stats", {{"live", t.livePeers}, {"seen", t.livePeers * 4}, {"live_seeders", t.seeders}}}}},
                {"download_speed", speedObject(t.downMiBps)}, {"upload_speed", speedObject(t.upMiBps)},
                {"time_remaining",
                    t.downMiBps > 0
                        ? nlohmann::json{{"duration", {{"secs", 300}, {"nanos", 0}}}, {"human_readable", "5m 0s"}}
                        : nlohmann::json(nullptr)}};
        }
        // The check on total keeps an initializing transfer, with 0 of 0 bytes, from being
        // reported as finished. file_progress has one entry for the single file in the details
        // reply, or none when that reply lists no files.
        const nlohmann::json body{{"state", t.state},
            {"file_progress", t.total > 0 ? nlohmann::json{t.progress} : nlohmann::json::array()}, {"error", nullptr},
            {"progress_bytes", t.progress}, {"uploaded_bytes", t.uploaded}, {"total_bytes", t.total},
            {"finished", t.total > 0 && t.progress == t.total}, {"live", live}};
        res.set_content(body.dump(), "application/json");
    });
}

} // namespace fernwake::testing
