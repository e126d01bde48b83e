// rqbit: the bundled BitTorrent engine, driven over its HTTP JSON interface.
#include "Blocklist.h"
#include "Engine.h"
#include "HttpApi.h"
#include "Log.h"
#include "Network.h"
#include "Options.h"
#include "WatchFolder.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace rqbit;

namespace {

[[noreturn]] void fail(const std::string& message)
{
    RQ_LOG(LogLevel::Error, message);
    std::fflush(stderr);
    _exit(1);
}

void createFolder(const std::string& path, const char* what)
{
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec || !fs::is_directory(path))
        fail(std::string("cannot create ") + what + " " + path + ": "
            + (ec ? ec.message() : std::string("not a folder")));
    if (::access(path.c_str(), W_OK) != 0)
        fail(std::string(what) + " " + path + " is not writable");
}

// Exit status when another engine holds the persistence folder; the client tells the user so.
constexpr int kExitSessionInUse = 3;
// An engine the client has just stopped may take a moment to die and drop its lock.
constexpr auto kLockWait = std::chrono::milliseconds(1000);

// Two engines on one persistence folder would overwrite each other's session.json. The lock lives as
// long as the process, and goes with it however it ends. The descriptor is kept open on purpose.
void lockPersistenceFolder(const std::string& folder)
{
    const std::string path = folder + "/session.lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        fail("cannot open " + path + ": " + std::strerror(errno));
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            // A file system without locks (some network mounts): run as before rather than not at all.
            RQ_LOG(LogLevel::Warn, "cannot lock " + path + ": " + std::strerror(errno));
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            RQ_LOG(LogLevel::Error,
                "the persistence folder " + folder + " is in use by another engine (" + path
                    + " is locked); stop that engine first");
            std::fflush(stderr);
            _exit(kExitSessionInUse);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

int main(int argc, char** argv)
{
    // A few malloc arenas shared by all threads, set before any starts: an arena per request thread keeps
    // the peak of the requests it served (a list of a thousand transfers builds megabytes), and a trim gives
    // back only whole free pages of each. One arena alone slows the JSON routes by a fifth.
    mallopt(M_ARENA_MAX, 4);
    Options options;
    try {
        options = parseOptions(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "error: " << e.what() << "\n\n" << usageText();
        return 2;
    }
    if (options.help) {
        std::cout << usageText();
        return 0;
    }
    if (options.version) {
        std::cout << versionText() << "\n";
        return 0;
    }
    setLogLevel(options.logLevel);

    // Signals are taken by sigwait on the main thread; every thread started below inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    createFolder(options.downloadFolder, "download folder");
    createFolder(options.persistenceLocation, "persistence folder");
    lockPersistenceFolder(options.persistenceLocation);
    if (!options.watchFolder.empty())
        createFolder(options.watchFolder, "watch folder");
    options.downloadFolder = fs::absolute(options.downloadFolder).lexically_normal().string();
    if (options.downloadFolder.size() > 1 && options.downloadFolder.back() == '/')
        options.downloadFolder.pop_back();

    if (!options.socksUrl.empty() && !parseSocksUrl(options.socksUrl))
        fail("invalid --socks-url '" + options.socksUrl + "': expected socks5://[user:pass@]host:port");
    if (!options.bindDevice.empty())
        if (auto why = checkBindDevice(options.bindDevice); !why.empty())
            fail(why);

    std::optional<BlocklistResult> blocklist;
    if (!options.blocklistUrl.empty()) {
        try {
            blocklist = loadBlocklist(options.blocklistUrl, options.bindDevice);
            RQ_LOG(LogLevel::Info, "blocklist: " + std::to_string(blocklist->ranges) + " ranges");
        } catch (const std::exception& e) {
            fail(std::string("cannot load blocklist: ") + e.what());
        }
    }

    Engine engine(options);
    try {
        engine.start(blocklist ? &blocklist->filter : nullptr);
    } catch (const std::exception& e) {
        fail(e.what());
    }

    std::unique_ptr<WatchFolder> watch;
    if (!options.watchFolder.empty()) {
        watch = std::make_unique<WatchFolder>(engine, options.watchFolder);
        watch->start();
    }

    HttpApi api(engine);
    if (!api.bind(options.httpHost, options.httpPort))
        fail("cannot listen for HTTP on " + options.httpHost + ":" + std::to_string(options.httpPort));
    api.run();
    RQ_LOG(LogLevel::Info, "HTTP API listening on " + options.httpHost + ":" + std::to_string(options.httpPort));

    int sig = 0;
    sigwait(&stopSignals, &sig);
    RQ_LOG(LogLevel::Info, "stopping on signal " + std::to_string(sig));
    // The client follows its SIGTERM with a SIGKILL about 120 ms later: save first, then leave at once.
    if (watch)
        watch->stop();
    // No request may reach the engine while it saves and stops.
    api.stopServing();
    engine.shutdown(std::chrono::milliseconds(80));
    std::fflush(stderr);
    _exit(0);
}
