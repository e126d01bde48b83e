/*
 * Polls a folder tree about every two seconds and hands new or changed .torrent and .magnet files
 * to the engine. What was seen is kept in memory only, so a new run offers every file again. The
 * first scan ends before the thread starts, so m_seen needs no lock between them.
 */
#include "WatchFolder.h"

#include "AtomicFile.h"
#include "Engine.h"
#include "Log.h"
#include "Magnet.h"

namespace fs = std::filesystem;

namespace rqbit {

WatchFolder::WatchFolder(Engine& engine, std::string folder)
    : m_engine(engine)
    , m_folder(std::move(folder))
{ }

WatchFolder::~WatchFolder()
{
    stop();
}

void WatchFolder::start()
{
    scanOnce();
    m_thread = std::thread([this] {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            m_cv.wait_for(lock, std::chrono::seconds(2));
            if (m_stop)
                break;
            // Unlocked while scanning so that stop can set m_stop at once; the loop condition sees
            // it even if the notify found nobody waiting.
            lock.unlock();
            scanOnce();
            lock.lock();
        }
    });
}

void WatchFolder::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    // Not joinable if never started or already joined, so the destructor can follow an explicit
    // stop.
    if (m_thread.joinable())
        m_thread.join();
}

void WatchFolder::scanOnce()
{
    std::error_code ec;
    // A missing folder sets ec and ends this scan; the next poll tries again.
    fs::recursive_directory_iterator it(m_folder, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const auto& entry = *it;
        std::error_code fec;
        if (!entry.is_regular_file(fec))
            continue;
        const std::string path = entry.path().string();
        const std::string ext = toLowerAscii(entry.path().extension().string());
        if (ext != ".torrent" && ext != ".magnet")
            continue;
        Seen now{entry.last_write_time(fec), entry.file_size(fec)};
        if (fec)
            continue;
        auto known = m_seen.find(path);
        if (known != m_seen.end() && known->second.mtime == now.mtime && known->second.size == now.size)
            continue;
        // Recorded before the read, so a file that fails is logged once, not at every poll.
        m_seen[path] = now;
        auto data = readWholeFile(path, size_t(16) << 20);
        if (!data) {
            RQ_LOG(LogLevel::Warn, "watch folder: cannot read " + path);
            continue;
        }
        std::string error;
        if (!m_engine.addFromWatchFolder(*data, error))
            RQ_LOG(LogLevel::Warn, "watch folder: cannot add " + path + ": " + error);
        else
            RQ_LOG(LogLevel::Info, "watch folder: added " + path);
    }
}

} // namespace rqbit
