/*
 * Gives a resolution filter its short label and reads a filter back from JSON. Reading takes the
 * raw texts only, so "4K / 2160p" is accepted but the short label "4K" is not.
 */
#include "rss/RSSResolutionFilter.h"

#include "model/JsonCoding.h"

namespace fernwake {

QString RSSResolutionFilter::shortLabel() const
{
    switch (value()) {
    case any:
        return QStringLiteral("Any");
    case p1080:
        return QStringLiteral("1080p");
    case p2160:
        return QStringLiteral("4K");
    case p720:
        return QStringLiteral("720p");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("Any");
}

RSSResolutionFilter RSSResolutionFilter::fromJson(const QJsonValue& value)
{
    if (!value.isString())
        throw JsonDecodingError(QStringLiteral("Resolution filter is not a string."));
    if (auto filter = fromRawValue(value.toString()))
        return *filter;
    throw JsonDecodingError(QStringLiteral("Unknown resolution filter \"%1\".").arg(value.toString()));
}

} // namespace fernwake
