#pragma once

// The quality a subscription rule asks of an item. Its value is its text: the text is what the rule
// builder shows, what JSON stores, and the only way back from text to a filter.

#include <QHashFunctions>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace fernwake {

class RSSResolutionFilter {
public:
    // In the order of allCases() and of the rule builder's pills.
    enum Value { any, p1080, p2160, p720 };

    constexpr RSSResolutionFilter(Value value = any) noexcept
        : m_value(value)
    { }

    constexpr Value value() const noexcept { return m_value; }

    // "Any Quality", "1080p", "4K / 2160p", "720p".
    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString displayText() const { return rawValue(); }
    // "Any", "1080p", "4K", "720p".
    QString shortLabel() const;

    static const QList<RSSResolutionFilter>& allCases();

    // Exactly one of the four raw texts; anything else (other letter case, other spacing) gives none.
    static std::optional<RSSResolutionFilter> fromRawValue(const QString& text);
    static std::optional<RSSResolutionFilter> fromText(const QString& text) { return fromRawValue(text); }

    QJsonValue toJson() const { return rawValue(); }
    // Throws JsonDecodingError for anything but one of the four raw texts.
    static RSSResolutionFilter fromJson(const QJsonValue& value);

    friend constexpr bool operator==(RSSResolutionFilter a, RSSResolutionFilter b) noexcept
    {
        return a.m_value == b.m_value;
    }

private:
    Value m_value;
};

inline size_t qHash(RSSResolutionFilter filter, size_t seed = 0) noexcept
{
    return ::qHash(filter.rawValue(), seed);
}

} // namespace fernwake

template <>
struct std::hash<fernwake::RSSResolutionFilter> {
    size_t operator()(fernwake::RSSResolutionFilter filter) const noexcept { return fernwake::qHash(filter); }
};
