/*
 * Turns cached transfer statuses into the JSON figures of the API. On a tick, sample() folds the
 * counters of a transfer into the session totals and its own speed window, then sampleSession()
 * records those totals in a wider window, so it has to run after the transfers. The JSON builders
 * derive speeds from the two ends of these windows and byte progress from the cached piece
 * bitfield. File progress and non-live replies are kept on the transfer itself and reused while
 * their valid flags hold.
 */
#include "Statistics.h"

#include <libtorrent/session_stats.hpp>

#include <algorithm>

namespace rqbit {

namespace {

// The spans that sample() and sampleSession() trim their windows to; a longer span gives a
// steadier but slower speed.
constexpr auto kTransferSpeedWindow = std::chrono::milliseconds(1000);
constexpr auto kSessionSpeedWindow = std::chrono::milliseconds(4000);

// Serves one transfer as well as the session's sum. The clamps keep a negative count from wrapping
// to a huge unsigned number. Connections that are not yet peers count as connecting: 12
// connections with 9 peers give 3. All live peers are booked under TCP, or under SOCKS when
// proxied.
Json peerStats(const TransferStatus& st, bool proxied)
{
    Json p;
    const uint32_t live = uint32_t(std::max(0, st.num_peers));
    p["queued"] = uint32_t(std::max(0, st.connect_candidates));
    p["connecting"] = uint32_t(std::max(0, st.num_connections - st.num_peers));
    p["live"] = live;
    p["live_tcp"] = proxied ? 0u : live;
    p["live_utp"] = 0u;
    p["live_socks"] = proxied ? live : 0u;
    p["seen"] = uint32_t(std::max(0, st.list_peers));
    p["dead"] = 0u;
    p["not_needed"] = 0u;
    p["steals"] = 0u;
    p["live_seeders"] = uint32_t(std::max(0, st.num_seeds));
    return p;
}

// Average bytes per second between the oldest and newest sample: 1,000,000 bytes over 0.5 s give
// 2,000,000. Fewer than two samples, or no time between them, give zero, and a counter that
// restarted inside the window is clamped to zero instead of giving a negative speed.
template <size_t N>
void rates(const SampleWindow<N>& samples, double& down, double& up)
{
    down = up = 0;
    if (samples.size() < 2)
        return;
    const auto& a = samples.front();
    const auto& b = samples.back();
    const double dt = std::chrono::duration<double>(b.at - a.at).count();
    if (dt > 0) {
        down = double(std::max<int64_t>(0, b.down - a.down)) / dt;
        up = double(std::max<int64_t>(0, b.up - a.up)) / dt;
    }
}

} // namespace

Statistics::Statistics(bool proxied)
    : m_proxied(proxied)
{ }

void Statistics::sample(Transfer& t, Clock::time_point now, Clock::time_point lastTick)
{
    // libtorrent's per-transfer counters restart with each run; the session totals only grow.
    const int64_t down = t.status.total_payload_download, up = t.status.total_payload_upload;
    // A counter below its last value means a new run, so all of it is new: after 1000, a reading
    // of 1500 adds 500, but a reading of 300 adds 300.
    m_fetched += down >= t.lastDown ? down - t.lastDown : down;
    m_uploaded += up >= t.lastUp ? up - t.lastUp : up;
    if (t.samples.size() > 0 && t.samples.back().at < lastTick) {
        // The ticks it sat out would each have recorded the totals it stood at: the oldest of them still
        // inside the window stands for them all.
        Sample stood = t.samples.back();
        // Without this extra sample, bytes that arrived since the last tick would be averaged over
        // the whole idle gap and the speed would read far too low. The time never moves before the
        // real sample, which keeps the window in order.
        stood.at = std::max(stood.at, now - kTransferSpeedWindow);
        t.samples.push_back(stood);
    }
    t.lastDown = down;
    t.lastUp = up;
    t.samples.push_back({now, down, up});
    // Drops the front only while the next sample is also at or before the window's edge, so the
    // front stays the newest one that old and the speed covers the full window. With samples at 0,
    // 500, 1000 and 1500 ms and now at 1500, the edge is 500: the first goes and the span is 1000
    // ms. Two samples always stay, as rates() needs them.
    while (t.samples.size() > 2 && t.samples[1].at <= now - kTransferSpeedWindow)
        t.samples.pop_front();
}

// Equal ends are what makes rates() return zero. A transfer without samples is not still, so it
// gets a first one before it can count as such.
bool Statistics::still(const Transfer& t)
{
    return t.samples.size() > 0 && t.samples.front().down == t.samples.back().down
        && t.samples.front().up == t.samples.back().up;
}

void Statistics::sampleSession(Clock::time_point now)
{
    m_sessionSamples.push_back({now, m_fetched, m_uploaded});
    // Trims by the same rule as the window of a transfer, against the session's longer span.
    while (m_sessionSamples.size() > 2 && m_sessionSamples[1].at <= now - kSessionSpeedWindow)
        m_sessionSamples.pop_front();
}

Json Statistics::sessionJson(const TransferRegistry& registry) const
{
    Json j;
    Json counters;
    counters["fetched_bytes"] = m_fetched;
    counters["uploaded_bytes"] = m_uploaded;
    counters["blocked_incoming"] = m_blockedIncoming.load();
    counters["blocked_outgoing"] = m_blockedOutgoing.load();
    j["counters"] = counters;
    double down = 0, up = 0;
    rates(m_sessionSamples, down, up);
    j["download_speed"] = speedJson(down);
    j["upload_speed"] = speedJson(up);
    TransferStatus sum;
    for (const auto& [id, t] : registry.all()) {
        // Only live transfers count towards the session's peers; one without a status yet has
        // nothing to add.
        if (!t->haveStatus || stateOf(*t, t->status) != "live")
            continue;
        sum.num_peers += t->status.num_peers;
        sum.connect_candidates += t->status.connect_candidates;
        sum.num_connections += t->status.num_connections;
        sum.list_peers += t->status.list_peers;
        sum.num_seeds += t->status.num_seeds;
    }
    j["peers"] = peerStats(sum, m_proxied);
    j["uptime_seconds"] =
        uint64_t(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - m_startedAt).count());
    Json conn;
    for (const std::string kind : {"tcp", "utp", "socks"}) {
        Json fam;
        for (const std::string v : {"v4", "v6"}) {
            Json c;
            // The attempts are counted without family or transport, so they are all reported in
            // one cell, v4 of the transport in use, and the other cells stay zero. Successes there
            // are the peers connected now, not a running total.
            const bool main = kind == (m_proxied ? "socks" : "tcp") && v == "v4";
            c["attempts"] = main ? m_attempts.load() : 0;
            c["successes"] = main ? uint64_t(std::max(0, sum.num_peers)) : 0;
            c["errors"] = 0;
            fam[v] = c;
        }
        conn[kind] = fam;
    }
    j["connections"] = conn;
    return j;
}

// What libtorrent's file_progress gives with piece granularity (each verified piece's bytes counted in
// every file it overlaps), from the cached piece bitfield: a synchronous call into the network thread per
// read would cost a thread round trip each.
const std::vector<int64_t>& Statistics::fileProgressOf(Transfer& t)
{
    // Needs metadata: t.ti is used unchecked below. The returned reference is to the transfer's
    // own vector, which the next recount overwrites.
    if (t.fileProgressValid)
        return t.fileProgress;
    const auto& files = t.ti->orig_files();
    const int nf = files.num_files();
    const int np = t.ti->num_pieces();
    t.fileProgress.assign(size_t(nf), 0);
    // Without a matching bitfield each file reads zero. The valid flag stays unset, so the next
    // call tries again.
    if (t.status.pieces.size() != np)
        return t.fileProgress;
    const int64_t pl = t.ti->piece_length();
    int fi = 0;
    for (int p = 0; p < np && fi < nf; ++p) {
        if (!t.status.pieces.get_bit(lt::piece_index_t(p)))
            continue;
        const int64_t start = int64_t(p) * pl;
        const int64_t end = start + t.ti->piece_size(lt::piece_index_t(p));
        // Pieces are visited in rising order, so a file that ends at or before this piece's start
        // cannot overlap a later one, and fi never has to move back.
        while (fi < nf && files.file_offset(lt::file_index_t(fi)) + files.file_size(lt::file_index_t(fi)) <= start)
            ++fi;
        for (int f = fi; f < nf; ++f) {
            const int64_t fs = files.file_offset(lt::file_index_t(f));
            if (fs >= end)
                break;
            const int64_t fe = fs + files.file_size(lt::file_index_t(f));
            // Adds just the overlap of piece and file. With 16-byte pieces and files of 10 and 20
            // bytes, piece 0 gives 10 to the first and 6 to the second, and piece 1 gives its 14
            // bytes to the second.
            t.fileProgress[size_t(f)] += std::min(end, fe) - std::max(start, fs);
        }
    }
    t.fileProgressValid = true;
    return t.fileProgress;
}

const std::string& Statistics::transferBody(Transfer& t) const
{
    // The key holds what shapes the reply besides the status, so a change to any of these rebuilds
    // the text even while the valid flag is set.
    Transfer::StatsBodyKey key{t.error, t.storageError, t.paused, t.pendingPause, t.ti.get(), t.onlyFiles};
    if (t.statsBodyValid && t.statsBodyKey == key)
        return t.statsBody;
    const Json j = transferJson(t);
    t.statsBody = dumpJson(j);
    // A live reply holds speeds and times that move with every tick.
    t.statsBodyValid = !j.at("live").is_object();
    t.statsBodyKey = std::move(key);
    return t.statsBody;
}

Json Statistics::transferJson(Transfer& t) const
{
    const TransferStatus& st = t.status;
    const std::string state = stateOf(t, st);
    Json j;
    j["state"] = state;
    if (state == "initializing")
        j["initializing_paused"] = t.pendingPause;
    const bool running = state == "live" || state == "paused";
    Json progress = Json::array();
    if (running && t.ti) {
        const auto& fp = fileProgressOf(t);
        progress.get_ref<Json::array_t&>().reserve(fp.size());
        for (auto v : fp)
            progress.push_back(v);
    }
    j["file_progress"] = std::move(progress);
    if (state == "error") {
        std::string message = !t.error.empty() ? t.error : !t.storageError.empty() ? t.storageError : st.errc.message();
        // The file is named only when the message came from libtorrent's error code. Negative
        // values of error_file are its markers for errors outside a file and have no path.
        if (t.error.empty() && t.storageError.empty() && st.error_file >= lt::file_index_t(0) && t.ti
            && static_cast<int>(st.error_file) < t.ti->num_files())
            message += ": " + diskPathOf(t, static_cast<int>(st.error_file));
        j["error"] = message;
    } else {
        j["error"] = nullptr;
    }
    int64_t progressBytes = 0, totalBytes = 0;
    if (running && t.ti && st.pieces.size() == t.ti->num_pieces()) {
        // Piece-granular: every piece that overlaps a selected file. A seed keeps no piece picker, so
        // libtorrent's own wanted counts ignore a later selection.
        const auto& files = t.ti->orig_files();
        const int64_t pl = t.ti->piece_length();
        const int np = t.ti->num_pieces();
        std::vector<char> wanted(size_t(np), t.onlyFiles ? 0 : 1);
        if (t.onlyFiles) {
            for (int i : *t.onlyFiles) {
                lt::file_index_t fi(i);
                // An empty file owns no piece, but the range below would still select one: at
                // offset 0, -1 divided by the piece length rounds to 0.
                if (i < 0 || i >= files.num_files() || files.file_size(fi) == 0)
                    continue;
                const int64_t first = files.file_offset(fi) / pl;
                // The last byte decides, not the end: with 16-byte pieces, a file at offset 0 of
                // 16 bytes ends in piece 0, where its end offset would already point to piece 1.
                const int64_t last = (files.file_offset(fi) + files.file_size(fi) - 1) / pl;
                for (int64_t p = first; p <= last && p < np; ++p)
                    wanted[size_t(p)] = 1;
            }
        }
        for (int p = 0; p < np; ++p) {
            if (!wanted[size_t(p)])
                continue;
            const int64_t size = t.ti->piece_size(lt::piece_index_t(p));
            totalBytes += size;
            if (st.pieces.get_bit(lt::piece_index_t(p)))
                progressBytes += size;
        }
    } else if (running) {
        // Without a bitfield that fits the metadata, libtorrent's own wanted counts stand in.
        progressBytes = st.total_wanted_done;
        totalBytes = st.total_wanted;
    } else if (state == "initializing" && t.ti) {
        // While files are checked, progress is the fraction checked: 0.25 of 1000 bytes shows 250.
        // Other initial states show zero.
        progressBytes =
            st.state == lt::torrent_status::checking_files ? int64_t(double(t.ti->total_size()) * st.progress) : 0;
        totalBytes = t.ti->total_size();
    } else if (state == "error" && t.ti) {
        totalBytes = t.ti->total_size();
    }
    j["progress_bytes"] = progressBytes;
    j["uploaded_bytes"] = st.all_time_upload;
    j["total_bytes"] = totalBytes;
    // A selection that covers no piece has zero of zero bytes and so counts as finished.
    j["finished"] = running && progressBytes == totalBytes;
    if (state == "live") {
        double down = 0, up = 0;
        rates(t.samples, down, up);
        Json live;
        Json snap;
        const int64_t pieceLen = t.ti ? t.ti->piece_length() : 0;
        snap["downloaded_and_checked_bytes"] = t.piecesThisRun * pieceLen;
        snap["fetched_bytes"] = st.total_payload_download;
        snap["uploaded_bytes"] = st.total_payload_upload;
        snap["downloaded_and_checked_pieces"] = t.piecesThisRun;
        const auto runMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t.runStarted).count();
        snap["total_piece_download_ms"] = t.piecesThisRun > 0 ? uint64_t(runMs) : 0;
        snap["peer_stats"] = peerStats(st, m_proxied);
        live["snapshot"] = std::move(snap);
        // Wall time of the run shared over its pieces, so 10 s and 4 pieces give 2.5 s; null
        // avoids dividing by zero.
        if (t.piecesThisRun > 0)
            live["average_piece_download_time"] = durationJson(double(runMs) / 1000.0 / double(t.piecesThisRun));
        else
            live["average_piece_download_time"] = nullptr;
        live["download_speed"] = speedJson(down);
        live["upload_speed"] = speedJson(up);
        live["time_remaining"] = timeRemainingJson(uint64_t(std::max<int64_t>(0, totalBytes - progressBytes)), down);
        j["live"] = std::move(live);
    } else {
        j["live"] = nullptr;
    }
    return j;
}

} // namespace rqbit
