#include "SessionSaver.h"

#include "Log.h"

namespace rqbit {

SessionSaver::SessionSaver(SessionStore& store, std::function<std::vector<SavedTransfer>()> snapshot)
    : m_store(store)
    , m_snapshot(std::move(snapshot))
{ }

SessionSaver::~SessionSaver()
{
    stop();
}

void SessionSaver::start()
{
    m_thread = std::thread([this] { run(); });
}

void SessionSaver::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable())
            return;
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

bool SessionSaver::save(std::string* error)
{
    std::unique_lock lock(m_mutex);
    const uint64_t ticket = ++m_requested;
    if (!m_thread.joinable()) {
        // Not running (start-up or after stop): write on the caller's thread.
        lock.unlock();
        std::string err;
        const bool ok = m_store.writeSession(SessionStore::sessionText(m_snapshot()), &err);
        if (!ok && error)
            *error = err;
        return ok;
    }
    m_wake.notify_one();
    m_done.wait(lock, [&] { return m_written >= ticket || m_failedUpTo >= ticket; });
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

void SessionSaver::queueResume(const std::string& hex, std::vector<char> bytes)
{
    std::lock_guard lock(m_mutex);
    m_resume[hex] = std::move(bytes);
    ++m_resumeQueued;
    m_wake.notify_one();
}

void SessionSaver::dropResume(const std::string& hex)
{
    std::lock_guard lock(m_mutex);
    m_resume.erase(hex);
}

bool SessionSaver::flushResume(Clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    const uint64_t want = m_resumeQueued;
    return m_done.wait_until(lock, deadline, [&] { return m_resumeWritten >= want || !m_thread.joinable(); });
}

void SessionSaver::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(
            lock, [&] { return m_stop || m_requested > std::max(m_written, m_failedUpTo) || !m_resume.empty(); });
        if (m_requested > std::max(m_written, m_failedUpTo)) {
            // Every change behind these tickets was made before its ticket, so a snapshot taken now holds it.
            const uint64_t covering = m_requested;
            lock.unlock();
            std::string err;
            const bool ok = m_store.writeSession(SessionStore::sessionText(m_snapshot()), &err);
            if (!ok)
                RQ_LOG(LogLevel::Error, "cannot save session: " + err);
            lock.lock();
            if (ok) {
                m_written = covering;
            } else {
                m_failedUpTo = covering;
                m_lastError = err;
            }
            m_done.notify_all();
            continue;
        }
        if (!m_resume.empty()) {
            auto batch = std::move(m_resume);
            m_resume.clear();
            const uint64_t covering = m_resumeQueued;
            lock.unlock();
            for (const auto& [hex, bytes] : batch) {
                std::string err;
                if (!m_store.writeResume(hex, bytes, &err))
                    RQ_LOG(LogLevel::Error, "cannot save resume data: " + err);
            }
            lock.lock();
            m_resumeWritten = covering;
            m_done.notify_all();
            continue;
        }
        if (m_stop)
            return;
    }
}

} // namespace rqbit
