#pragma once

// The value classes whose value is a text (a phase, a filter chip, a sort choice, a quality, a network
// state) share one shape: a closed set of cases, one text per case that is both what a user sees and
// what is stored, the list of all cases in their order, and the way back from a text. TextEnum gives
// that shape from a table; each class adds only what is its own.
//
// A class is written as
//     struct TransferPhaseCases {
//         enum Value { initializing, downloading, ... };
//         static constexpr const char* texts[] = {"Connecting", "Downloading", ...};
//     };
//     class TransferPhase : public TextEnum<TransferPhase, TransferPhaseCases> { ... };
// where texts[i] is the text of the case with value i, and the cases count from 0 in their order.

#include <QList>
#include <QString>

#include <iterator>
#include <optional>

namespace fernwake {

template <typename Derived, typename Cases>
class TextEnum : public Cases {
public:
    using Value = typename Cases::Value;

    static constexpr int caseCount = static_cast<int>(std::size(Cases::texts));

    constexpr TextEnum(Value value = Value(0)) noexcept
        : m_value(value)
    { }
    constexpr Value value() const noexcept { return m_value; }
    constexpr operator Value() const noexcept { return m_value; }

    // The case's text; a value outside the table (only a cast can make one) reads as the first case.
    QString rawValue() const
    {
        const int index = static_cast<int>(m_value);
        return QString::fromUtf8(Cases::texts[index >= 0 && index < caseCount ? index : 0]);
    }
    QString id() const { return rawValue(); }
    QString displayText() const { return rawValue(); }

    static const QList<Derived>& allCases()
    {
        static const QList<Derived> cases = [] {
            QList<Derived> all;
            for (int index = 0; index < caseCount; ++index)
                all.append(Derived(static_cast<Value>(index)));
            return all;
        }();
        return cases;
    }
    // Exact, case-sensitive match of one of the texts; anything else gives none.
    static std::optional<Derived> fromRawValue(const QString& text)
    {
        for (const Derived& candidate : allCases()) {
            if (candidate.rawValue() == text)
                return candidate;
        }
        return std::nullopt;
    }
    static std::optional<Derived> fromText(const QString& text) { return fromRawValue(text); }

    friend constexpr bool operator==(TextEnum a, TextEnum b) noexcept { return a.m_value == b.m_value; }
    friend constexpr bool operator==(TextEnum a, Value b) noexcept { return a.m_value == b; }

private:
    Value m_value;
};

} // namespace fernwake
