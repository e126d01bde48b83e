#pragma once

// The sort choices of the transfer list. Its value is its label, which is also how the chosen order is
// remembered; the comparators belong to the list itself.

#include <QList>
#include <QString>

#include <optional>

namespace fernwake {

class TransferSortOrder {
public:
    enum Value { recent, name, progress, speed, size };

    constexpr TransferSortOrder(Value value = recent) noexcept
        : m_value(value)
    { }
    constexpr Value value() const noexcept { return m_value; }
    constexpr operator Value() const noexcept { return m_value; }

    // "Recent", "Name", "Progress", "Speed", "Size".
    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString displayText() const { return rawValue(); }

    static const QList<TransferSortOrder>& allCases();
    // Exact match; anything else gives none (the caller keeps its default).
    static std::optional<TransferSortOrder> fromRawValue(const QString& text);
    static std::optional<TransferSortOrder> fromText(const QString& text) { return fromRawValue(text); }

    friend constexpr bool operator==(TransferSortOrder a, TransferSortOrder b) noexcept
    {
        return a.m_value == b.m_value;
    }

    friend constexpr bool operator==(TransferSortOrder a, Value b) noexcept { return a.m_value == b; }

private:
    Value m_value;
};

} // namespace fernwake
