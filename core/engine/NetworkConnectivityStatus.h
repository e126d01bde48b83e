#pragma once

// The network path's state as the application state's path monitor reports it. Its value is its text.

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace fernwake {

class NetworkConnectivityStatus {
public:
    enum Value { online, constrained, offline };

    constexpr NetworkConnectivityStatus(Value value = online) noexcept
        : m_value(value)
    { }
    constexpr Value value() const noexcept { return m_value; }
    constexpr operator Value() const noexcept { return m_value; }

    // "Online", "Constrained", "Offline".
    QString rawValue() const;
    QString displayText() const { return rawValue(); }

    static const QList<NetworkConnectivityStatus>& allCases();
    // Exactly one of the three texts; anything else gives none.
    static std::optional<NetworkConnectivityStatus> fromRawValue(const QString& text);
    static std::optional<NetworkConnectivityStatus> fromText(const QString& text) { return fromRawValue(text); }

    friend constexpr bool operator==(NetworkConnectivityStatus a, NetworkConnectivityStatus b) noexcept
    {
        return a.m_value == b.m_value;
    }

    friend constexpr bool operator==(NetworkConnectivityStatus a, Value b) noexcept { return a.m_value == b; }

private:
    Value m_value;
};

// Hashable, so a status can key a QHash or sit in a QSet.
inline size_t qHash(NetworkConnectivityStatus status, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(status.value()), seed);
}

} // namespace fernwake
