#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rqbit {

// A magnet link read leniently: what a user types into the client must never be refused here when the
// client's own reader took it.
struct Magnet {
    std::array<unsigned char, 20> infoHash{};
    std::string name; // empty when the link has no dn
    std::vector<std::string> trackers;
    std::vector<std::string> webSeeds;
};

std::string percentDecode(std::string_view s, bool plusIsSpace);
std::string toLowerAscii(std::string s);
// Without the white space at either end.
std::string trimAscii(const std::string& s);
std::string hexOf(const unsigned char* data, size_t len);
std::optional<std::array<unsigned char, 20>> parseHexHash(const std::string& s);
std::optional<std::array<unsigned char, 20>> parseBase32Hash(const std::string& s);

// Text that starts with "magnet:" in any case, or exactly 40 hex digits. Nullopt when no valid btih.
std::optional<Magnet> parseMagnet(const std::string& text);

} // namespace rqbit
