#include "SessionSaver.h"

#include "AtomicFile.h"
#include "Log.h"

namespace rqbit {

namespace {

// session.json is rewritten whole (and flushed) at most this often, or once the journal is this long.
constexpr auto kCompactionInterval = std::chrono::seconds(5);
constexpr size_t kCompactionLines = 4000;

} // namespace

SessionSaver::SessionSaver(SessionStore& store, std::function<Changes()> changes)
    : m_store(store)
    , m_changes(std::move(changes))
{ }

SessionSaver::~SessionSaver()
{
    stop();
}

void SessionSaver::start(std::vector<SavedTransfer> onDisk)
{
    for (auto& t : onDisk)
        m_onDisk[t.id] = std::move(t);
    // Begin with a journal of this run's changes only.
    m_journalLines = kCompactionLines;
    m_sessionThread = std::thread([this] { runSession(); });
    m_resumeThread = std::thread([this] { runResume(); });
}

void SessionSaver::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_sessionThread.joinable())
        m_sessionThread.join();
    // The kernel writes them back soon anyway; this only narrows the window for a power cut.
    if (!m_unflushed.empty()) {
        flushFiles(m_unflushed, m_store.folder());
        m_unflushed.clear();
    }
    {
        std::lock_guard lock(m_resumeMutex);
        m_resumeStop = true;
        m_resumeFast = true;
    }
    m_resumeWake.notify_all();
    if (m_resumeThread.joinable())
        m_resumeThread.join();
}

bool SessionSaver::save(std::string* error)
{
    std::unique_lock lock(m_mutex);
    const uint64_t ticket = ++m_requested;
    // The caller writes itself when no write is under way (no hand-over to another thread and back);
    // otherwise it waits for that write, and the next one, led by whoever comes first, carries its change
    // together with every other change that arrived meanwhile.
    while (m_written < ticket && m_failedUpTo < ticket) {
        if (!m_writing)
            writeChanges(lock);
        else
            m_done.wait(lock);
    }
    if (m_written >= ticket)
        return true;
    if (error)
        *error = m_lastError;
    return false;
}

void SessionSaver::saveSoon()
{
    std::lock_guard lock(m_mutex);
    ++m_requested;
    m_wake.notify_one();
}

void SessionSaver::flushLater(std::string path)
{
    std::lock_guard lock(m_mutex);
    m_unflushed.push_back(std::move(path));
}

void SessionSaver::writeChanges(std::unique_lock<std::mutex>& lock)
{
    // Every change behind the tickets handed out so far was made before its ticket, so a snapshot taken
    // from here on holds it.
    const uint64_t covering = m_requested;
    m_writing = true;
    lock.unlock();
    for (auto& [id, t] : m_changes())
        m_pending[id] = std::move(t);
    std::string lines;
    size_t changed = 0;
    for (const auto& [id, t] : m_pending) {
        auto it = m_onDisk.find(id);
        if (t && (it == m_onDisk.end() || !(it->second == *t))) {
            lines += SessionStore::putLine(*t);
            ++changed;
        } else if (!t && it != m_onDisk.end()) {
            lines += SessionStore::deleteLine(id);
            ++changed;
        }
    }
    std::string err;
    bool ok = true;
    if (changed == 0)
        m_pending.clear();
    if (changed > 0 || m_journalLines >= kCompactionLines) {
        const bool compactNow = m_journalLines + changed >= kCompactionLines
            || (m_journalLines + changed > 0 && Clock::now() - m_lastCompaction >= kCompactionInterval);
        if (changed > 0)
            ok = m_store.appendJournal(lines, &err);
        if (ok) {
            for (auto& [id, t] : m_pending) {
                if (t)
                    m_onDisk[id] = std::move(*t);
                else
                    m_onDisk.erase(id);
            }
            m_pending.clear();
            m_journalLines += changed;
            if (compactNow) {
                std::vector<std::string> unflushed;
                {
                    std::lock_guard guard(m_mutex);
                    unflushed.swap(m_unflushed);
                }
                if (!unflushed.empty())
                    flushFiles(unflushed, m_store.folder());
                std::vector<SavedTransfer> all;
                all.reserve(m_onDisk.size());
                for (const auto& [id, t] : m_onDisk)
                    all.push_back(t);
                std::string compactError;
                if (m_store.compact(all, &compactError)) {
                    m_journalLines = 0;
                    m_lastCompaction = Clock::now();
                } else {
                    // The journal still holds every change; only its length grows.
                    RQ_LOG(LogLevel::Warn, "cannot rewrite session.json: " + compactError);
                    m_lastCompaction = Clock::now();
                }
            }
        } else {
            RQ_LOG(LogLevel::Error, "cannot save session: " + err);
        }
    }
    lock.lock();
    m_writing = false;
    if (ok) {
        m_written = covering;
    } else {
        m_failedUpTo = covering;
        m_lastError = err;
    }
    m_done.notify_all();
    m_wake.notify_all();
}

void SessionSaver::runSession()
{
    std::unique_lock lock(m_mutex);
    auto pending = [&] { return m_requested > std::max(m_written, m_failedUpTo) && !m_writing; };
    for (;;) {
        if (pending()) {
            writeChanges(lock);
            continue;
        }
        if (m_stop && !m_writing)
            return;
        // Wakes now and then to fold the journal into session.json once changes have settled.
        const bool woken = m_wake.wait_for(lock, kCompactionInterval, [&] { return m_stop || pending(); });
        if (!woken && !m_writing && m_journalLines > 0)
            ++m_requested;
    }
}

void SessionSaver::queueResume(const std::string& hex, std::vector<char> bytes)
{
    {
        std::lock_guard lock(m_resumeMutex);
        m_resume[hex] = std::move(bytes);
    }
    m_resumeWake.notify_one();
}

void SessionSaver::dropResume(const std::string& hex)
{
    std::lock_guard lock(m_resumeMutex);
    m_resume.erase(hex);
}

bool SessionSaver::flushResume(Clock::time_point deadline)
{
    // Written here rather than by the resume thread, which may be waiting on the disk for an older file;
    // only a newer version of the file it is writing right now has to wait for it.
    std::unique_lock lock(m_resumeMutex);
    m_resumeFast = true;
    for (;;) {
        std::map<std::string, std::vector<char>> mine;
        for (auto it = m_resume.begin(); it != m_resume.end();) {
            if (it->first == m_resumeWriting) {
                ++it;
                continue;
            }
            mine.insert(std::move(*it));
            it = m_resume.erase(it);
        }
        if (!mine.empty()) {
            lock.unlock();
            for (const auto& [hex, bytes] : mine) {
                std::string err;
                if (!m_store.writeResume(hex, bytes, false, &err))
                    RQ_LOG(LogLevel::Error, "cannot save resume data: " + err);
            }
            lock.lock();
            continue;
        }
        if (m_resume.empty() && m_resumeWriting.empty())
            return true;
        if (m_resumeDone.wait_until(lock, deadline) == std::cv_status::timeout)
            return false;
    }
}

void SessionSaver::runResume()
{
    std::unique_lock lock(m_resumeMutex);
    for (;;) {
        m_resumeWake.wait(lock, [&] { return m_resumeStop || !m_resume.empty(); });
        if (m_resume.empty()) {
            if (m_resumeStop)
                return;
            continue;
        }
        // One file at a time, so that the stop can take the others over.
        auto node = m_resume.extract(m_resume.begin());
        m_resumeWriting = node.key();
        // At the stop the files must be in place before the client's SIGKILL, about 120 ms after its
        // SIGTERM: no waiting for the disk then.
        const bool flush = !m_resumeFast;
        lock.unlock();
        std::string err;
        if (!m_store.writeResume(node.key(), node.mapped(), flush, &err))
            RQ_LOG(LogLevel::Error, "cannot save resume data: " + err);
        lock.lock();
        m_resumeWriting.clear();
        m_resumeDone.notify_all();
    }
}

} // namespace rqbit
