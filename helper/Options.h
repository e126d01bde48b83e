/*
 * Carries the engine's start-up settings: parseOptions turns the command line into one Options
 * value, and reports a command line it cannot accept by throwing UsageError.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace rqbit {

// Values rise with severity, from 0 for Trace to 4 for Error, so a new level must go in at its
// rank for comparisons by value to hold.
enum class LogLevel { Trace, Debug, Info, Warn, Error };

// A command line the engine cannot run with: exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    LogLevel logLevel = LogLevel::Info;
    int workerThreads = 0;
    int maxBlockingThreads = 8;
    int concurrentInitLimit = 5;
    bool disableDhtPersistence = false;
    std::string trackersFilename;
    std::string httpHost = "127.0.0.1";
    uint16_t httpPort = 3030;
    int listenPort = 4240;
    std::string listenIp;
    bool ipv4Only = false;
    bool disableDht = false;
    bool disableLsd = false;
    bool disableUpnp = false;
    bool enableUtp = false;
    // Having no value is distinct from holding zero, so readers must test for presence first.
    std::optional<uint32_t> rateDownload;
    std::optional<uint32_t> rateUpload;
    std::string bindDevice;
    std::string socksUrl;
    std::string blocklistUrl;
    std::string persistenceLocation;
    bool fastresume = false;
    std::string watchFolder;
    std::string downloadFolder;
    bool help = false;
    bool version = false;
};

// Throws UsageError. argv[0] is skipped.
Options parseOptions(int argc, char** argv);
std::string usageText();
const char* versionText();

} // namespace rqbit
