#pragma once

// A transfer's state. Its value is its display text.

#include <QList>
#include <QString>

#include <optional>

namespace fernwake {

class TransferPhase {
public:
    enum Value { initializing, downloading, seeding, paused, completed, failed };

    constexpr TransferPhase(Value value = initializing) noexcept
        : m_value(value)
    { }
    constexpr Value value() const noexcept { return m_value; }
    constexpr operator Value() const noexcept { return m_value; }

    // "Connecting", "Downloading", "Seeding", "Paused", "Completed", "Error".
    QString rawValue() const;
    QString displayText() const { return rawValue(); }

    // Connecting, downloading or seeding.
    constexpr bool isActiveTransfer() const noexcept
    {
        return m_value == initializing || m_value == downloading || m_value == seeding;
    }
    // Connecting or downloading.
    constexpr bool isActivelyDownloading() const noexcept { return m_value == initializing || m_value == downloading; }

    static const QList<TransferPhase>& allCases();
    // Exact, case-sensitive match of the six texts; anything else gives none.
    static std::optional<TransferPhase> fromRawValue(const QString& text);
    static std::optional<TransferPhase> fromText(const QString& text) { return fromRawValue(text); }

    friend constexpr bool operator==(TransferPhase a, TransferPhase b) noexcept { return a.m_value == b.m_value; }

    friend constexpr bool operator==(TransferPhase a, Value b) noexcept { return a.m_value == b; }

private:
    Value m_value;
};

} // namespace fernwake
