#pragma once

// The quality a subscription rule asks of an item. Its value is its text: the text is what the rule
// builder shows, what JSON stores, and the only way back from text to a filter.

#include "model/TextEnum.h"

#include <QHashFunctions>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace fernwake {

struct RSSResolutionFilterCases {
    // In the order of allCases() and of the rule builder's pills.
    enum Value { any, p1080, p2160, p720 };
    static constexpr const char* texts[] = {"Any Quality", "1080p", "4K / 2160p", "720p"};
};

class RSSResolutionFilter : public TextEnum<RSSResolutionFilter, RSSResolutionFilterCases> {
public:
    using TextEnum::TextEnum;

    // "Any", "1080p", "4K", "720p".
    QString shortLabel() const;

    QJsonValue toJson() const { return rawValue(); }
    // Throws JsonDecodingError for anything but one of the four raw texts.
    static RSSResolutionFilter fromJson(const QJsonValue& value);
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
