#pragma once

// An anime the user can turn into a rule with one click: from the anime lookup or the built-in list.

#include <QJsonObject>
#include <QString>

#include <optional>

namespace fernwake {

struct SeasonalAnimeQuickPick {
    QString id;
    QString title;
    QString subtitle; // one line shown under the title
    QString filterKeyword; // what a rule made from the pick puts into its include keywords
    std::optional<QString> siteURL;

    SeasonalAnimeQuickPick() = default;
    // Without a filter keyword the pick filters on its title; an empty one is kept as it is.
    SeasonalAnimeQuickPick(QString id, QString title, QString subtitle,
        std::optional<QString> filterKeyword = std::nullopt, std::optional<QString> siteURL = std::nullopt);

    bool operator==(const SeasonalAnimeQuickPick& other) const = default;

    // Every field always, "siteURL" only when present.
    QJsonObject toJson() const;
    // Every field required, "siteURL" optional; throws JsonDecodingError.
    static SeasonalAnimeQuickPick fromJson(const QJsonObject& object);
};

} // namespace fernwake
