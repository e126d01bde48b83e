#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace rqbit {

class Engine;

// Adds every *.torrent and *.magnet below a folder once, by polling; a file that fails is retried when it
// changes. Files are never moved or deleted.
class WatchFolder {
public:
    WatchFolder(Engine& engine, std::string folder);
    ~WatchFolder();
    void start();
    void stop();
    void scanOnce();

private:
    struct Seen {
        std::filesystem::file_time_type mtime;
        uintmax_t size = 0;
    };
    Engine& m_engine;
    std::string m_folder;
    std::map<std::string, Seen> m_seen;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false;
};

} // namespace rqbit
