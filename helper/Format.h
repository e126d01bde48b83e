#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace rqbit {

using Json = nlohmann::ordered_json;

// Compact, valid UTF-8 whatever the torrent names hold.
std::string dumpJson(const Json& j);
Json speedJson(double bytesPerSecond);
std::string humanSpeed(double bytesPerSecond);
Json durationJson(double seconds);
std::string humanDuration(uint64_t seconds);
// null when nothing is left or nothing moves.
Json timeRemainingJson(uint64_t bytesLeft, double bytesPerSecond);
std::string reasonPhrase(int status);

} // namespace rqbit
