#pragma once

// The network path's state as the application state's path monitor reports it. Its value is its text.

#include "model/TextEnum.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace fernwake {

struct NetworkConnectivityStatusCases {
    enum Value { online, constrained, offline };
    static constexpr const char* texts[] = {"Online", "Constrained", "Offline"};
};

class NetworkConnectivityStatus : public TextEnum<NetworkConnectivityStatus, NetworkConnectivityStatusCases> {
public:
    using TextEnum::TextEnum;
};

// Hashable, so a status can key a QHash or sit in a QSet.
inline size_t qHash(NetworkConnectivityStatus status, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(status.value()), seed);
}

} // namespace fernwake
