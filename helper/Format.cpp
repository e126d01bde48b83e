/*
 * Turns raw speeds, durations, JSON values and HTTP status codes into text and JSON objects. The
 * JSON builders pair a number with a readable string: speedJson uses humanSpeed, and
 * timeRemainingJson uses durationJson and humanDuration. Nothing here keeps state between calls.
 */
#include "Format.h"

#include <cmath>
#include <cstdio>

namespace rqbit {

std::string dumpJson(const Json& j)
{
    // The library's default handler throws on bytes that are not UTF-8; replace writes U+FFFD in
    // their place.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string humanSpeed(double b)
{
    // Written as a negation so that NaN becomes 0 too.
    if (!(b > 0))
        b = 0;
    const char* units[] = {"B/s", "KiB/s", "MiB/s", "GiB/s"};
    int u = 0;
    // 1536 gives 1.50 KiB/s; the bound on u keeps larger values in GiB/s.
    while (u < 3 && b >= 1024.0) {
        b /= 1024.0;
        ++u;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f %s", b, units[u]);
    return buf;
}

Json speedJson(double b)
{
    if (!(b > 0))
        b = 0;
    Json j;
    j["mbps"] = b / 1048576.0;
    j["human_readable"] = humanSpeed(b);
    return j;
}

Json durationJson(double seconds)
{
    if (!(seconds > 0))
        seconds = 0;
    double whole = std::floor(seconds);
    Json j;
    j["secs"] = uint64_t(whole);
    // 2.5 seconds gives secs 2 and nanos 500000000; the cap keeps nanos below a full second.
    j["nanos"] = uint32_t(std::min(999999999.0, (seconds - whole) * 1e9));
    return j;
}

std::string humanDuration(uint64_t s)
{
    if (s >= 3600)
        return std::to_string(s / 3600) + "h " + std::to_string((s % 3600) / 60) + "m";
    if (s >= 60)
        return std::to_string(s / 60) + "m " + std::to_string(s % 60) + "s";
    return std::to_string(s) + "s";
}

Json timeRemainingJson(uint64_t bytesLeft, double bps)
{
    if (bytesLeft == 0 || !(bps > 0))
        return nullptr;
    double secs = double(bytesLeft) / bps;
    // A tiny rate can give a huge quotient, which would not fit the uint64_t casts below.
    if (secs > 1e15)
        secs = 1e15;
    Json j;
    j["duration"] = durationJson(secs);
    j["human_readable"] = humanDuration(uint64_t(secs));
    return j;
}

std::string reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "200 OK";
    case 206:
        return "206 Partial Content";
    case 400:
        return "400 Bad Request";
    case 403:
        return "403 Forbidden";
    case 404:
        return "404 Not Found";
    case 405:
        return "405 Method Not Allowed";
    case 413:
        return "413 Payload Too Large";
    case 415:
        return "415 Unsupported Media Type";
    case 416:
        return "416 Range Not Satisfiable";
    case 431:
        return "431 Request Header Fields Too Large";
    case 500:
        return "500 Internal Server Error";
    default:
        return std::to_string(status);
    }
}

} // namespace rqbit
