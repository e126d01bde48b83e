#pragma once

#include <optional>
#include <string>

namespace rqbit {

struct SocksProxy {
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
};

// socks5://[user:pass@]host:port with an explicit port; credentials percent-decoded. Nullopt otherwise.
std::optional<SocksProxy> parseSocksUrl(const std::string& url);

// Empty when the device exists and a socket may be bound to it; else the reason.
std::string checkBindDevice(const std::string& name);

} // namespace rqbit
