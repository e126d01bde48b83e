#pragma once

#include <libtorrent/ip_filter.hpp>

#include <string>

namespace rqbit {

struct BlocklistResult {
    lt::ip_filter filter;
    size_t ranges = 0;
};

// P2P text lines ("name:start-end"), IPv4 or IPv6; blank, comment and unparsable lines are skipped.
BlocklistResult parseBlocklist(const std::string& text);
// Inflates gzip data (detected by its magic bytes) and leaves anything else as it is; throws on corrupt gzip.
std::string maybeGunzip(const std::string& data);
// Fetches http(s):// (bound to the device when given) or reads file:///. Throws std::runtime_error.
BlocklistResult loadBlocklist(const std::string& url, const std::string& bindDevice);

} // namespace rqbit
