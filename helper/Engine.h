#pragma once

#include "Format.h"
#include "Options.h"

#include <libtorrent/fwd.hpp>
#include <libtorrent/ip_filter.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace rqbit {

// A start-up step failed: exit status 1.
struct StartupError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct AddQuery {
    bool overwrite = false;
    std::optional<std::string> outputFolder;
    std::optional<std::vector<int>> onlyFiles;
    bool fromWatchFolder = false;
};

// What a stream needs to serve one file of a transfer.
struct StreamTarget {
    std::string infoHash;
    std::string path; // on disk
    std::string displayName; // the torrent's own file name, for the content type
    int64_t length = 0;
    int64_t torrentOffset = 0; // where the file starts in the torrent's byte space
    int pieceLength = 0;
    int numPieces = 0;
};

class Engine {
public:
    explicit Engine(const Options& options);
    ~Engine();

    // Start-up steps 4 to 7; throws StartupError.
    void start(const lt::ip_filter* blocklist);
    // Saves what is unsaved and stops the session threads. Safe to call once.
    void shutdown(std::chrono::milliseconds budget);

    // JSON routes; throw ApiError.
    Json sessionStats();
    Json listTorrents(bool withStats);
    Json torrentDetails(const std::string& id);
    Json torrentStats(const std::string& id);
    Json addTorrent(const std::string& body, const AddQuery& query);
    void pause(const std::string& id);
    void resume(const std::string& id);
    void forget(const std::string& id, bool deleteFiles);
    void updateOnlyFiles(const std::string& id, const std::vector<int>& files);

    // Streaming; throw ApiError.
    StreamTarget streamTarget(const std::string& id, const std::string& fileIndex);
    // Blocks until the piece is verified. False when the transfer went away, the reader left
    // (keepWaiting returned false) or the engine stops.
    bool waitForPiece(
        const std::string& infoHash, int piece, int readAheadPieces, const std::function<bool()>& keepWaiting);

    // A stream's pieces stay urgent only while some stream of the transfer is open.
    void streamOpened(const std::string& infoHash);
    void streamClosed(const std::string& infoHash);

    const Options& options() const { return m_options; }

private:
    struct Sample {
        std::chrono::steady_clock::time_point at;
        int64_t down = 0;
        int64_t up = 0;
    };
    struct Transfer {
        int id = 0;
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
        bool fromWatch = false;
        std::shared_ptr<const lt::torrent_info> ti;
        std::vector<std::string> addedDefaultTrackers;
        std::string error;
        lt::torrent_status status;
        bool haveStatus = false;
        // Set when an action replaced the status with one taken without pieces, or may have changed what
        // the next alert reports: the next stats read asks libtorrent itself once.
        bool statusStale = true;
        // Piece-granular file progress worked out from status.pieces; valid until the status changes.
        std::vector<int64_t> fileProgress;
        bool fileProgressValid = false;
        std::deque<Sample> samples;
        int64_t piecesThisRun = 0;
        int openStreams = 0;
        bool raisedPiecePriority = false;
        int64_t lastDown = 0, lastUp = 0; // for the session totals
        std::chrono::steady_clock::time_point runStarted = std::chrono::steady_clock::now();
    };
    using TransferPtr = std::shared_ptr<Transfer>;

    // All below need m_mutex held.
    TransferPtr find(const std::string& id, bool forActionWithoutNotFound = false);
    static lt::torrent_status statusForAction(Transfer& t);
    TransferPtr findByHash(const lt::sha1_hash& h);
    Json listEntry(const Transfer& t) const;
    Json details(const Transfer& t) const;
    Json statsOf(Transfer& t);
    const std::vector<int64_t>& fileProgressOf(Transfer& t);
    std::string outputFolderOf(const Transfer& t) const;
    std::string stateOf(const Transfer& t, const lt::torrent_status& st) const;
    std::vector<std::string> componentsOf(const lt::file_storage& fs, int i) const;
    std::string diskPathOf(const Transfer& t, int fileIndex) const;
    void applyPriorities(Transfer& t);
    void applyStripRenames(Transfer& t);
    void handleMetadata(Transfer& t);
    void doPause(Transfer& t);
    int nextId() const;
    Json sessionJson() const;
    void saveSession();
    void saveTorrentFile(const Transfer& t, const std::string& bytes);
    TransferPtr addParsed(lt::add_torrent_params atp, const AddQuery& query, const std::string& magnetText,
        const std::string& magnetName, const std::string& torrentBytes, bool& existed);

    void loadDefaultTrackers();
    void restoreSession();
    void alertLoop();
    void handleAlert(lt::alert* a);
    void tick();
    lt::settings_pack buildSettings(bool& needDeviceCheck);

    Options m_options;
    std::unique_ptr<lt::session> m_session;
    mutable std::mutex m_mutex;
    std::condition_variable m_pieceCv;
    std::map<int, TransferPtr> m_byId;
    std::unordered_map<lt::sha1_hash, TransferPtr> m_byHash;
    std::vector<std::string> m_defaultTrackers;
    std::mutex m_saveMutex;
    std::thread m_alertThread;
    std::atomic<bool> m_stopping{false};
    std::chrono::steady_clock::time_point m_startedAt = std::chrono::steady_clock::now();

    // Session figures, refreshed from libtorrent's counters.
    int m_idxRecvPayload = -1, m_idxSentPayload = -1, m_idxConnAttempts = -1;
    int64_t m_fetched = 0, m_uploaded = 0, m_attempts = 0;
    std::deque<Sample> m_sessionSamples;
    std::atomic<uint64_t> m_blockedIncoming{0}, m_blockedOutgoing{0};
    std::map<lt::sha1_hash, std::pair<std::string, std::vector<std::string>>> m_pendingDeletes;
    std::chrono::steady_clock::time_point m_lastResumeSweep = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_lastUpdate{};

public:
    // Used by the watch folder: adds that must not throw.
    bool addFromWatchFolder(const std::string& bytes, bool isMagnet, std::string& error);
    void setIpFilter(const lt::ip_filter& filter);
};

} // namespace rqbit
