#pragma once

#include "SessionStore.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace rqbit {

// Writes the session and resume data on threads of their own, so no request waits on the disk while
// holding the engine mutex. A save in progress gathers the changes that arrive meanwhile into the next
// one, and a save writes only the transfers that changed (journal lines), not the whole session.
class SessionSaver {
public:
    // The transfers changed since the last call, by id: the saved form, or none for one that left.
    using Changes = std::map<int64_t, std::optional<SavedTransfer>>;
    // changes is called on the writing thread and takes the engine mutex itself.
    SessionSaver(SessionStore& store, std::function<Changes()> changes);
    ~SessionSaver();
    SessionSaver(const SessionSaver&) = delete;
    SessionSaver& operator=(const SessionSaver&) = delete;

    // onDisk: what load() gave, the state the files hold now.
    void start(std::vector<SavedTransfer> onDisk);
    // Writes what is pending (without rewriting session.json), then stops the threads.
    void stop();

    // Blocks until the files hold every change made before the call. False, with the reason, when that
    // write failed.
    bool save(std::string* error);
    // Asks for a save without waiting for it.
    void saveSoon();
    // A file written without waiting for the disk: flushed, with every other one that came meanwhile,
    // before session.json is next rewritten (and at the stop), so session.json never names a file that a
    // power cut could leave empty.
    void flushLater(std::string path);
    // Resume data to write; a newer one for the same transfer replaces one not yet written.
    void queueResume(const std::string& hex, std::vector<char> bytes);
    // Drops queued resume data of a transfer that leaves the session.
    void dropResume(const std::string& hex);
    // From now on resume files are written without waiting for the disk: the stop has begun.
    void hurry() { m_resumeFast = true; }
    // Writes every queued resume file at once, without waiting for the disk before the renames, and
    // blocks until done or the deadline.
    bool flushResume(Clock::time_point deadline);

private:
    void runSession();
    void runResume();
    // With m_mutex held by the caller through lock; unlocks while writing.
    void writeChanges(std::unique_lock<std::mutex>& lock);

    SessionStore& m_store;
    std::function<Changes()> m_changes;

    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    uint64_t m_requested = 0; // tickets handed out
    uint64_t m_written = 0; // every ticket up to here is on disk
    uint64_t m_failedUpTo = 0; // tickets whose write failed
    std::string m_lastError;
    bool m_writing = false;
    bool m_stop = false;
    // Only the writer (m_writing) touches these: the state in the files, and changes not yet written.
    std::map<int64_t, SavedTransfer> m_onDisk;
    Changes m_pending;
    std::vector<std::string> m_unflushed; // guarded by m_mutex
    size_t m_journalLines = 0;
    Clock::time_point m_lastCompaction = Clock::now();
    std::thread m_sessionThread;

    std::mutex m_resumeMutex;
    std::condition_variable m_resumeWake, m_resumeDone;
    std::map<std::string, std::vector<char>> m_resume;
    std::string m_resumeWriting; // the file the resume thread is writing now
    std::atomic<bool> m_resumeFast{false}; // read between the files of a batch
    bool m_resumeStop = false;
    std::thread m_resumeThread;
};

} // namespace rqbit
