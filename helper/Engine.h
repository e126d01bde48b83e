#pragma once

#include "Alerts.h"
#include "Format.h"
#include "Options.h"
#include "SessionSaver.h"
#include "SessionStore.h"
#include "Statistics.h"
#include "Streams.h"
#include "TransferRegistry.h"

#include <libtorrent/fwd.hpp>
#include <libtorrent/ip_filter.hpp>
#include <libtorrent/session.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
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

// The facade the HTTP API and the watch folder drive. The transfers live in the registry under m_mutex;
// disk writes (SessionSaver) and calls that wait on libtorrent's network thread run outside it.
class Engine {
public:
    explicit Engine(const Options& options);
    ~Engine();

    // Opens the peer listeners and waits for TCP, restores the saved transfers and starts the alert
    // thread (the blocklist and the bind device were checked before); throws StartupError.
    void start(const lt::ip_filter* blocklist);
    // Refuses every further change (503) before saving, so nothing a request does is lost behind the final
    // save; then saves resume data and the session within the budget and stops the session's threads.
    // Safe to call more than once.
    void shutdown(std::chrono::milliseconds budget);

    // JSON routes; throw ApiError.
    Json sessionStats();
    Json listTorrents(bool withStats);
    Json torrentDetails(const std::string& id);
    // The stats/v1 reply, serialised.
    std::string torrentStatsBody(const std::string& id);
    // The same reads when they can be answered from what the engine holds without waiting: nothing when
    // the engine mutex is busy or the transfer's status must first be asked of libtorrent.
    std::optional<std::string> quickTorrentStatsBody(const std::string& id);
    std::optional<Json> quickTorrentDetails(const std::string& id);
    std::optional<Json> quickSessionStats();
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

    // A verified piece's bytes through libtorrent, for a stream whose file read does not hold them yet.
    std::optional<PieceBytes> readPiece(
        const std::string& infoHash, int piece, const std::function<bool()>& keepWaiting);

    // A stream's pieces stay urgent only while some stream of the transfer is open.
    void streamOpened(const std::string& infoHash);
    void streamClosed(const std::string& infoHash);

    const Options& options() const { return m_options; }

    // Used by the watch folder: adds that must not throw.
    bool addFromWatchFolder(const std::string& bytes, std::string& error);
    void setIpFilter(const lt::ip_filter& filter);

private:
    // The session figures with the engine lock held.
    Json sessionStatsLocked();
    friend class AlertPump;

    // Events from the alert thread.
    void onTick(Clock::time_point now);
    void onStatuses(const std::vector<lt::torrent_status>& statuses);
    void onOutgoingAttempt();
    void onPieceFinished(const lt::sha1_hash& key, int piece);
    void onPieceRead(const lt::sha1_hash& key, int piece, const boost::shared_array<char>& data, int size, bool ok);
    void onMetadata(const lt::sha1_hash& key);
    void onResumeData(const lt::sha1_hash& key, std::vector<char> bytes);
    void onResumeDataFailed(const lt::sha1_hash& key);
    void onFinishedOrChecked(const lt::sha1_hash& key);
    void onPeerBlocked(bool outgoing);
    void onFilesDeleted(const lt::sha1_hash& key, bool deleted);
    void onStorageError(const lt::sha1_hash& key, const lt::error_code& ec, const std::string& file);
    // Looks for files with verified data that went missing (moved or deleted behind libtorrent's back);
    // the stat calls run outside the engine mutex.
    void checkFiles(Clock::time_point now);
    // Once the transfers have stayed unchanged for a moment after a change, gives back the memory the
    // burst of work left resident.
    void releaseSettledMemory(Clock::time_point now);
    void failStorage(Transfer& t, const std::string& message);

    // All below need m_mutex held.
    void markStale(Transfer& t);
    Json details(const Transfer& t) const;
    Json listEntry(const Transfer& t) const;
    void applyMetadata(Transfer& t);
    void doPause(Transfer& t);
    void requestResume(Transfer& t, lt::resume_data_flags_t flags);
    // A change to what session.json keeps of the transfer (or its removal), for the next save.
    void changed(const Transfer& t)
    {
        m_unsaved.insert(t.id);
        m_lastChange = Clock::now();
        m_releaseDue = true;
    }
    SessionSaver::Changes takeChanges();
    TransferPtr addParsed(lt::add_torrent_params atp, const AddQuery& query, const std::string& magnetText,
        const std::string& magnetName, bool& existed);
    void addDefaultTrackers(Transfer& t, lt::add_torrent_params& atp);
    // The default trackers that t lacks beside present and its torrent's own; none for a private torrent.
    std::shared_ptr<const std::vector<std::string>> missingDefaultTrackers(
        const Transfer& t, const std::vector<std::string>& present) const;

    // Without m_mutex: refreshes a transfer's status from libtorrent when an action made it stale.
    void refreshStatus(const TransferPtr& t);
    // Without m_mutex: the transfer an action is about to change, its status fresh from libtorrent.
    // Throws when the engine is stopping or no transfer has that id.
    TransferPtr freshForChange(const std::string& id);
    // Without m_mutex: waits for session.json to hold every change made so far. Logs a failure.
    bool persist(std::string* error = nullptr);
    void throwIfStopping() const;

    void loadDefaultTrackers();
    void restoreSession(const std::vector<SavedTransfer>& saved);
    lt::settings_pack buildSettings();

    Options m_options;
    std::unique_ptr<lt::session> m_session;
    mutable std::mutex m_mutex;
    TransferRegistry m_registry;
    Statistics m_statistics;
    SessionStore m_store;
    SessionSaver m_saver;
    Streams m_streams;
    std::unique_ptr<AlertPump> m_alerts;
    std::vector<std::string> m_defaultTrackers;
    std::shared_ptr<const std::vector<std::string>> m_allDefaultTrackers; // shared by the transfers lacking all
    std::atomic<bool> m_stopping{false};
    Clock::time_point m_lastFileCheck{};
    Clock::time_point m_lastTick{}; // the alert thread's

    std::set<int64_t> m_unsaved; // ids changed since the saver last asked
    Clock::time_point m_lastChange{}; // guarded by m_mutex, like m_releaseDue
    bool m_releaseDue = false;
    // Removals with files: what to tidy once libtorrent has deleted them (the output folder and the
    // folders inside it).
    std::map<lt::sha1_hash, std::pair<std::string, std::vector<std::string>>> m_pendingDeletes;
};

} // namespace rqbit
