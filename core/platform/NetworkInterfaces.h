#pragma once

// The system's interface address list (getifaddrs), each address in numeric form (getnameinfo with
// NI_NUMERICHOST). Only IPv4 and IPv6 entries are returned, in the system's order; entries without an
// address or whose address cannot be rendered are left out.

#include <QList>
#include <QString>

namespace fernwake::NetworkInterfaces {

enum class Family { ipv4, ipv6 };

struct AddressEntry {
    QString name;
    bool isUp = false;
    bool isRunning = false;
    bool isLoopback = false;
    Family family = Family::ipv4;
    QString numericAddress; // as getnameinfo wrote it, zone suffix included

    bool operator==(const AddressEntry& other) const = default;
};

// Empty when the list cannot be read.
QList<AddressEntry> addressEntries();

} // namespace fernwake::NetworkInterfaces
