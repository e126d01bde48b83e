#pragma once

// The main window's sections. Its value is its label; allCases() is the sidebar's order. Not stored.

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace fernwake {

class AppSection {
public:
    enum Value { transfers, rssAutomation, glowreel, settings };

    constexpr AppSection(Value value = transfers) noexcept
        : m_value(value)
    { }

    constexpr Value value() const noexcept { return m_value; }
    constexpr operator Value() const noexcept { return m_value; }

    // "Transfers", "RSS Auto", "Glowreel", "Settings".
    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString displayText() const { return rawValue(); }

    static const QList<AppSection>& allCases();
    // Exactly one of the four labels; anything else gives none.
    static std::optional<AppSection> fromRawValue(const QString& text);

    friend constexpr bool operator==(AppSection a, AppSection b) noexcept { return a.m_value == b.m_value; }
    friend constexpr bool operator==(AppSection a, Value b) noexcept { return a.m_value == b; }

private:
    Value m_value;
};

inline size_t qHash(AppSection section, size_t seed = 0) noexcept
{
    return qHash(section.rawValue(), seed);
}

} // namespace fernwake
