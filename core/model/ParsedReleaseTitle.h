#pragma once

// What a release name (a torrent's name, a feed item's title) says about itself: the clean title a user
// sees, the group, season and episode, and short quality badges. Transfers hold one each, and RSS records
// store one inside every candidate and history row, so toJson()/fromJson() are a persisted format.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace fernwake {

// A plain value: every field is set once by its producer (normally ReleaseMetadataParser::parse) and
// nothing here checks or normalises it. Aggregate initialisation takes the ten fields in declared order.
struct ParsedReleaseTitle {
    QString rawName;
    QString displayTitle;
    std::optional<QString> alternateTitle;
    std::optional<QString> releaseGroup;
    std::optional<QString> seasonEpisode; // "S01E05", "S02" or "E07"
    std::optional<QString> resolution; // "4K", "1440p", "1080p", "720p", "540p", "480p"
    std::optional<QString> codec; // "HEVC", "AV1", "H.264", optionally followed by " 10-bit"
    std::optional<QString> sourceQuality; // "Blu-ray", "WEB-DL", "WEBRip", "HDTV"
    QStringList audioSubBadges; // audio, subtitle and HDR badges in the order they were found
    bool isLikelyVideo = false;

    // The badges a row shows, at most seven: season/episode, resolution, codec, source (each when present
    // and not empty), the first two audio/subtitle badges as they are, then the release group when
    // present and not empty. Screens that show fewer take the first entries.
    QStringList summaryBadges() const;

    bool operator==(const ParsedReleaseTitle& other) const = default;

    // Keys are the field names; absent optionals are left out; "audioSubBadges" is always written.
    QJsonObject toJson() const;
    // Takes exactly what was stored, recomputing nothing. Throws JsonDecodingError when a required key
    // ("rawName", "displayTitle", "audioSubBadges", "isLikelyVideo") is missing or a value has the wrong
    // type.
    static ParsedReleaseTitle fromJson(const QJsonObject& object);
};

} // namespace fernwake
