#pragma once

#include <libtorrent/file_storage.hpp>
#include <libtorrent/info_hash.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rqbit {

using Clock = std::chrono::steady_clock;

// Payload totals at one moment, for speeds over a sliding window.
struct Sample {
    Clock::time_point at;
    int64_t down = 0;
    int64_t up = 0;
};

// The last few samples, oldest first, in place: a thousand transfers should not cost a thousand deques.
// A full window drops its oldest sample.
template <size_t N>
class SampleWindow {
public:
    size_t size() const { return m_size; }
    const Sample& operator[](size_t i) const { return m_items[(m_first + i) % N]; }
    const Sample& front() const { return (*this)[0]; }
    const Sample& back() const { return (*this)[m_size - 1]; }
    void pop_front()
    {
        m_first = (m_first + 1) % N;
        --m_size;
    }
    void push_back(const Sample& s)
    {
        if (m_size == N)
            pop_front();
        m_items[(m_first + m_size) % N] = s;
        ++m_size;
    }

private:
    std::array<Sample, N> m_items{};
    size_t m_first = 0, m_size = 0;
};

// What the routes read of libtorrent's status, under libtorrent's names. A whole lt::torrent_status per
// transfer (its handle, strings and second bitfield) costs about a kilobyte, most of it never read.
struct TransferStatus {
    lt::typed_bitfield<lt::piece_index_t> pieces;
    lt::error_code errc;
    lt::file_index_t error_file = lt::torrent_status::error_file_none;
    lt::torrent_status::state_t state = lt::torrent_status::checking_resume_data;
    lt::torrent_flags_t flags{};
    bool need_save_resume = false;
    float progress = 0.f;
    int num_peers = 0;
    int num_seeds = 0;
    int num_connections = 0;
    int connect_candidates = 0;
    int list_peers = 0;
    int64_t total_wanted = 0;
    int64_t total_wanted_done = 0;
    int64_t all_time_upload = 0;
    int64_t total_payload_download = 0;
    int64_t total_payload_upload = 0;

    TransferStatus& operator=(const lt::torrent_status& st);
};

// One transfer of the session. Every field is guarded by the engine mutex.
struct Transfer {
    int64_t id = 0;
    lt::sha1_hash hash;
    std::string hex;
    lt::torrent_handle handle;
    std::string savePath;
    bool stripRoot = true;
    std::string magnet;
    std::string magnetName;
    std::optional<std::vector<int>> onlyFiles;
    bool paused = false; // the user's wish, saved
    bool pendingPause = false; // pause once initialized
    bool overwrite = true;
    std::shared_ptr<const lt::torrent_info> ti;
    // Each file's path below the output folder, distinct for distinct files; set with ti.
    std::vector<std::string> layout;
    // The default trackers handed to libtorrent for this transfer; thousands of transfers share one list.
    std::shared_ptr<const std::vector<std::string>> addedDefaultTrackers;
    // Restored paused: the default trackers are handed over at its start. A paused torrent never
    // announces, and each tracker entry costs libtorrent a few hundred bytes per transfer.
    bool defaultTrackersHeld = false;
    std::string error; // saved: a refusal that holds until the user starts the transfer again
    std::string storageError; // this run's disk failure, cleared by a start
    TransferStatus status;
    bool haveStatus = false;
    // Set when an action may have changed what the next alert reports: the next stats read asks
    // libtorrent itself once.
    bool statusStale = true;
    // Piece-granular file progress worked out from status.pieces; valid until the status changes.
    std::vector<int64_t> fileProgress;
    bool fileProgressValid = false;
    // The stats/v1 reply of a transfer at rest, written once and answered as it stands until the status or
    // what the reply reads of the transfer changes: a client polls every transfer, nearly all of them idle.
    std::string statsBody;
    bool statsBodyValid = false;
    struct StatsBodyKey {
        std::string error, storageError;
        bool paused = false, pendingPause = false;
        const lt::torrent_info* ti = nullptr;
        std::optional<std::vector<int>> onlyFiles;
        bool operator==(const StatsBodyKey&) const = default;
    } statsBodyKey;
    // After any change to status: what was worked out from it no longer holds.
    void statusChanged()
    {
        fileProgressValid = false;
        statsBodyValid = false;
    }
    SampleWindow<8> samples; // a tick's samples over the one-second speed window
    bool awake = false; // listed for the next tick (TransferRegistry::wake)
    int64_t piecesThisRun = 0;
    int openStreams = 0;
    bool raisedPiecePriority = false;
    int64_t lastDown = 0, lastUp = 0; // for the session totals
    Clock::time_point runStarted = Clock::now();
    // Resume data asked for and not yet written; the periodic sweep skips such transfers.
    bool resumeRequested = false;
    Clock::time_point lastResumeSave = Clock::now();
};
using TransferPtr = std::shared_ptr<Transfer>;

// The key a transfer is filed under: its v1 hash, else the truncated v2 one.
lt::sha1_hash keyOf(const lt::info_hash_t& ih);
std::string hexOfHash(const lt::sha1_hash& h);
std::optional<lt::sha1_hash> hashFromHex(const std::string& hex);

std::vector<std::string> splitPath(const std::string& p);
std::string joinPath(const std::vector<std::string>& parts, size_t from = 0);
bool isMultiFile(const lt::file_storage& fs);

// Each file's path below the output folder: the torrent's path without its root folder, a duplicate
// renamed libtorrent's way ("name.1.ext") so that two files never share one path on disk. Depends only
// on the torrent, so it is the same after a restart.
std::vector<std::string> fileLayout(const lt::file_storage& fs);
// Sets ti and the layout that goes with it.
void setMetadata(Transfer& t, std::shared_ptr<const lt::torrent_info> ti);
// The renames that make libtorrent write the layout (paths relative to the save path).
std::vector<std::pair<int, std::string>> layoutRenames(const Transfer& t);

std::vector<std::string> componentsOf(const Transfer& t, int i);
std::string outputFolderOf(const Transfer& t);
std::string diskPathOf(const Transfer& t, int fileIndex);

std::string torrentFileBytes(const lt::torrent_info& ti);

} // namespace rqbit

namespace rqbit {

// "initializing", "live", "paused" or "error", as the routes report it.
std::string stateOf(const Transfer& t, const TransferStatus& st);

} // namespace rqbit

namespace rqbit {

// Gives libtorrent the file priorities of the selection (asynchronous).
void applyPriorities(const Transfer& t);
// Whether piece p overlaps a selected file (every piece, without a selection).
bool pieceWanted(const Transfer& t, int piece);

} // namespace rqbit
