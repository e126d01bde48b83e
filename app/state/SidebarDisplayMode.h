#pragma once

// The sidebar's form. Stored as its raw text under "fernwake.sidebarMode.v1".

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace fernwake {

class SidebarDisplayMode {
public:
    enum Value { expanded, compact, hidden };

    constexpr SidebarDisplayMode(Value value = expanded) noexcept
        : m_value(value)
    { }

    constexpr Value value() const noexcept { return m_value; }
    constexpr operator Value() const noexcept { return m_value; }

    // "expanded", "compact", "hidden".
    QString rawValue() const;

    static const QList<SidebarDisplayMode>& allCases();
    // Exact match only ("Compact" is no mode).
    static std::optional<SidebarDisplayMode> fromRawValue(const QString& text);

    friend constexpr bool operator==(SidebarDisplayMode a, SidebarDisplayMode b) noexcept
    {
        return a.m_value == b.m_value;
    }
    friend constexpr bool operator==(SidebarDisplayMode a, Value b) noexcept { return a.m_value == b; }

private:
    Value m_value;
};

inline size_t qHash(SidebarDisplayMode mode, size_t seed = 0) noexcept
{
    return qHash(mode.rawValue(), seed);
}

} // namespace fernwake
