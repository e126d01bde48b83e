#pragma once

#include "SessionStore.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace rqbit {

// Writes session.json and resume data on a thread of its own, so no request waits on the disk while
// holding the engine mutex. A save in progress gathers the changes that arrive meanwhile into the next
// one, instead of one whole-session write per change.
class SessionSaver {
public:
    // snapshot is called on the saver's thread and takes the engine mutex itself.
    SessionSaver(SessionStore& store, std::function<std::vector<SavedTransfer>()> snapshot);
    ~SessionSaver();

    void start();
    // Writes what is pending, then stops the thread.
    void stop();

    // Blocks until session.json holds every change made before the call. False, with the reason, when
    // that write failed.
    bool save(std::string* error);
    // Asks for a save without waiting for it.
    void saveSoon();
    // Resume data to write; a newer one for the same transfer replaces one not yet written.
    void queueResume(const std::string& hex, std::vector<char> bytes);
    // Drops queued resume data of a transfer that leaves the session.
    void dropResume(const std::string& hex);
    // Blocks until every resume file queued before the call is written, or the deadline passes.
    bool flushResume(Clock::time_point deadline);

private:
    void run();

    SessionStore& m_store;
    std::function<std::vector<SavedTransfer>()> m_snapshot;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    uint64_t m_requested = 0; // tickets handed out
    uint64_t m_written = 0; // every ticket up to here is on disk
    uint64_t m_failedUpTo = 0; // tickets whose write failed
    std::string m_lastError;
    std::map<std::string, std::vector<char>> m_resume;
    uint64_t m_resumeQueued = 0, m_resumeWritten = 0;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace rqbit
