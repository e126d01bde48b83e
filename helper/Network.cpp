/*
 * Checks two network settings before they are used: a proxy address is split into its parts, and a
 * device name is tried on a throwaway socket. Neither function connects anywhere or keeps state.
 */
#include "Network.h"

#include "Magnet.h"

#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rqbit {

std::optional<SocksProxy> parseSocksUrl(const std::string& url)
{
    const std::string scheme = "socks5://";
    if (url.size() <= scheme.size() || toLowerAscii(url.substr(0, scheme.size())) != scheme)
        return std::nullopt;
    std::string rest = url.substr(scheme.size());
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    // Runs before the credentials are split off, so a slash or question mark in a password must be
    // percent-encoded.
    if (rest.find('/') != std::string::npos || rest.find('?') != std::string::npos)
        return std::nullopt;
    SocksProxy p;
    // The last "@" ends the credentials and their first colon ends the user name:
    // "joe:a@b:c@host:1080" gives user "joe" and password "a@b:c". Decoding comes after the split,
    // so an encoded colon can be part of the user name.
    if (auto at = rest.rfind('@'); at != std::string::npos) {
        std::string cred = rest.substr(0, at);
        rest = rest.substr(at + 1);
        auto colon = cred.find(':');
        p.user = percentDecode(cred.substr(0, colon), false);
        if (colon != std::string::npos)
            p.password = percentDecode(cred.substr(colon + 1), false);
        if (p.user.empty())
            return std::nullopt;
    }
    std::string portText;
    // Brackets keep the colons of an IPv6 host apart from the port: "[::1]:1080" gives "::1" and
    // "1080".
    if (!rest.empty() && rest[0] == '[') {
        auto close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return std::nullopt;
        p.host = rest.substr(1, close - 1);
        portText = rest.substr(close + 2);
    } else {
        auto colon = rest.rfind(':');
        if (colon == std::string::npos)
            return std::nullopt;
        p.host = rest.substr(0, colon);
        portText = rest.substr(colon + 1);
    }
    // Five digits at most keep the sum below within an int.
    if (p.host.empty() || portText.empty() || portText.size() > 5)
        return std::nullopt;
    int port = 0;
    for (char c : portText) {
        if (c < '0' || c > '9')
            return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535)
        return std::nullopt;
    p.port = port;
    return p;
}

std::string checkBindDevice(const std::string& name)
{
    // IFNAMSIZ counts the terminating null, so a name of that length is already too long.
    if (name.size() >= IFNAMSIZ || if_nametoindex(name.c_str()) == 0)
        return "unknown network device '" + name + "'";
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::string("cannot open a socket: ") + std::strerror(errno);
    int rc = ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name.c_str(), socklen_t(name.size()));
    // Saved first, because close may overwrite errno.
    int err = errno;
    ::close(fd);
    if (rc != 0)
        return "cannot bind to device '" + name + "': " + std::strerror(err);
    return {};
}

} // namespace rqbit
