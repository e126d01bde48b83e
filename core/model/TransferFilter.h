#pragma once

// The filter chips of the transfer list. Its value is its label; allCases() is the order of the chips.

#include <QList>
#include <QString>

#include <optional>

namespace fernwake {

struct TransferItem;

class TransferFilter {
public:
    enum Value { all, downloading, seeding, completed, paused, streamReady };

    constexpr TransferFilter(Value value = all) noexcept
        : m_value(value)
    { }
    constexpr Value value() const noexcept { return m_value; }
    constexpr operator Value() const noexcept { return m_value; }

    // "All", "Downloading", "Seeding", "Completed", "Paused", "Stream-Ready".
    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString displayText() const { return rawValue(); }

    // Whether the chip lets this transfer through: downloading admits connecting and downloading
    // transfers, completed every finished one (seeding ones too), stream-ready those that can be watched.
    bool admits(const TransferItem& transfer) const;

    static const QList<TransferFilter>& allCases();
    static std::optional<TransferFilter> fromRawValue(const QString& text);
    static std::optional<TransferFilter> fromText(const QString& text) { return fromRawValue(text); }

    friend constexpr bool operator==(TransferFilter a, TransferFilter b) noexcept { return a.m_value == b.m_value; }

    friend constexpr bool operator==(TransferFilter a, Value b) noexcept { return a.m_value == b; }

private:
    Value m_value;
};

} // namespace fernwake
