/*
 * Builds a pick and converts it to and from JSON, so that what toJson() writes can be read back by
 * fromJson().
 */
#include "rss/SeasonalAnimeQuickPick.h"

#include "model/JsonCoding.h"

namespace fernwake {

// The fallback reads the member title, since title_ has been moved from by then. This relies on
// title being declared before filterKeyword in the struct, as members are initialised in that
// order.
SeasonalAnimeQuickPick::SeasonalAnimeQuickPick(QString id_, QString title_, QString subtitle_,
    std::optional<QString> filterKeyword_, std::optional<QString> siteURL_)
    : id(std::move(id_))
    , title(std::move(title_))
    , subtitle(std::move(subtitle_))
    , filterKeyword(filterKeyword_ ? std::move(*filterKeyword_) : title)
    , siteURL(std::move(siteURL_))
{ }

QJsonObject SeasonalAnimeQuickPick::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("title"), title);
    object.insert(QStringLiteral("subtitle"), subtitle);
    object.insert(QStringLiteral("filterKeyword"), filterKeyword);
    json::putOptional(object, QStringLiteral("siteURL"), siteURL);
    return object;
}

SeasonalAnimeQuickPick SeasonalAnimeQuickPick::fromJson(const QJsonObject& object)
{
    // The keyword is always passed on, so the fallback to the title never applies here and an
    // empty keyword stays empty.
    return SeasonalAnimeQuickPick(json::requireString(object, QStringLiteral("id")),
        json::requireString(object, QStringLiteral("title")), json::requireString(object, QStringLiteral("subtitle")),
        json::requireString(object, QStringLiteral("filterKeyword")),
        json::optionalString(object, QStringLiteral("siteURL")));
}

} // namespace fernwake
