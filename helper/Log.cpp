/*
 * Keeps the process-wide log level and writes log lines to stderr; the level is read without the
 * lock that keeps lines from different threads whole.
 */
#include "Log.h"

#include <atomic>
#include <ctime>
#include <mutex>

namespace rqbit {

namespace {
std::atomic<int> gLevel{int(LogLevel::Info)};
std::mutex gMutex;
const char* name(LogLevel l)
{
    switch (l) {
    case LogLevel::Trace:
        return "TRACE";
    case LogLevel::Debug:
        return "DEBUG";
    case LogLevel::Info:
        return "INFO";
    case LogLevel::Warn:
        return "WARN";
    case LogLevel::Error:
        return "ERROR";
    }
    return "";
}
} // namespace

void setLogLevel(LogLevel level)
{
    gLevel = int(level);
}
bool logEnabled(LogLevel level)
{
    // Relies on LogLevel values rising with severity: at Warn, Warn and Error pass.
    return int(level) >= gLevel.load();
}

void logLine(LogLevel level, const std::string& text)
{
    std::lock_guard lock(gMutex);
    std::fprintf(stderr, "%s rqbit: %s\n", name(level), text.c_str());
    std::fflush(stderr);
}

} // namespace rqbit
