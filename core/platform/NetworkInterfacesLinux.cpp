/*
 * Walks the linked list from getifaddrs once and turns each usable node into an AddressEntry that
 * holds its own copies of the strings. An interface with several addresses yields one entry for
 * each, so names can repeat in the result.
 */
#include "platform/NetworkInterfaces.h"

#include "platform/PlatformLogging.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace fernwake::NetworkInterfaces {

QList<AddressEntry> addressEntries()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0 || list == nullptr) {
        // The interface lock then sees no interface and freezes the engine, the safe side.
        qCDebug(lcPlatform) << "listing the network interfaces failed:" << std::strerror(errno);
        return {};
    }

    QList<AddressEntry> entries;
    // item moves along while list keeps the head, which freeifaddrs needs to release the whole
    // chain.
    for (const ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
        if (item->ifa_addr == nullptr || item->ifa_name == nullptr)
            continue;
        const int family = item->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        // The length has to fit the address family, or getnameinfo refuses the address and the
        // entry would be lost.
        const socklen_t length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        char host[NI_MAXHOST] = {};
        if (::getnameinfo(item->ifa_addr, length, host, sizeof(host), nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        AddressEntry entry;
        entry.name = QString::fromLocal8Bit(item->ifa_name);
        entry.isUp = (item->ifa_flags & IFF_UP) != 0;
        entry.isRunning = (item->ifa_flags & IFF_RUNNING) != 0;
        entry.isLoopback = (item->ifa_flags & IFF_LOOPBACK) != 0;
        entry.family = family == AF_INET ? Family::ipv4 : Family::ipv6;
        entry.numericAddress = QString::fromLatin1(host, static_cast<qsizetype>(::strnlen(host, sizeof(host))));
        entries.append(entry);
    }
    ::freeifaddrs(list);
    return entries;
}

} // namespace fernwake::NetworkInterfaces
