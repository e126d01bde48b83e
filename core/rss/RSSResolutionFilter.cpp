#include "rss/RSSResolutionFilter.h"

#include "model/JsonCoding.h"

namespace fernwake {

QString RSSResolutionFilter::rawValue() const
{
    switch (m_value) {
    case any:
        return QStringLiteral("Any Quality");
    case p1080:
        return QStringLiteral("1080p");
    case p2160:
        return QStringLiteral("4K / 2160p");
    case p720:
        return QStringLiteral("720p");
    }
    return QStringLiteral("Any Quality");
}

QString RSSResolutionFilter::shortLabel() const
{
    switch (m_value) {
    case any:
        return QStringLiteral("Any");
    case p1080:
        return QStringLiteral("1080p");
    case p2160:
        return QStringLiteral("4K");
    case p720:
        return QStringLiteral("720p");
    }
    return QStringLiteral("Any");
}

const QList<RSSResolutionFilter>& RSSResolutionFilter::allCases()
{
    static const QList<RSSResolutionFilter> cases{any, p1080, p2160, p720};
    return cases;
}

std::optional<RSSResolutionFilter> RSSResolutionFilter::fromRawValue(const QString& text)
{
    for (RSSResolutionFilter filter : allCases()) {
        if (filter.rawValue() == text)
            return filter;
    }
    return std::nullopt;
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
