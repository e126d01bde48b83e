/*
 * Converts a release title record to and from its stored JSON object and picks the badges a row
 * shows. Writing and reading share one set of key constants, so both directions agree on the
 * names. Changing a key's text cuts off records already stored: a required key then fails to load,
 * and an optional one reads as absent.
 */
#include "model/ParsedReleaseTitle.h"

#include "model/JsonCoding.h"

namespace fernwake {

namespace {
const QString kRawName = QStringLiteral("rawName");
const QString kDisplayTitle = QStringLiteral("displayTitle");
const QString kAlternateTitle = QStringLiteral("alternateTitle");
const QString kReleaseGroup = QStringLiteral("releaseGroup");
const QString kSeasonEpisode = QStringLiteral("seasonEpisode");
const QString kResolution = QStringLiteral("resolution");
const QString kCodec = QStringLiteral("codec");
const QString kSourceQuality = QStringLiteral("sourceQuality");
const QString kAudioSubBadges = QStringLiteral("audioSubBadges");
const QString kIsLikelyVideo = QStringLiteral("isLikelyVideo");

// An optional holding an empty string counts as absent, so it adds no blank entry.
void appendIfPresent(QStringList& list, const std::optional<QString>& value)
{
    if (value && !value->isEmpty())
        list.append(*value);
}
} // namespace

QStringList ParsedReleaseTitle::summaryBadges() const
{
    QStringList badges;
    // Four single badges, two from audioSubBadges and the group make seven. With "S01E05",
    // "1080p", "HEVC", no source, three audio badges and a group, the list has six entries and the
    // third audio badge is dropped.
    badges.reserve(7);
    appendIfPresent(badges, seasonEpisode);
    appendIfPresent(badges, resolution);
    appendIfPresent(badges, codec);
    appendIfPresent(badges, sourceQuality);
    // The audio and subtitle badges go in as they are, even an empty one, since the producer chose them.
    badges.append(audioSubBadges.mid(0, 2));
    appendIfPresent(badges, releaseGroup);
    return badges;
}

QJsonObject ParsedReleaseTitle::toJson() const
{
    QJsonObject object;
    object.insert(kRawName, rawName);
    object.insert(kDisplayTitle, displayTitle);
    json::putOptional(object, kAlternateTitle, alternateTitle);
    json::putOptional(object, kReleaseGroup, releaseGroup);
    json::putOptional(object, kSeasonEpisode, seasonEpisode);
    json::putOptional(object, kResolution, resolution);
    json::putOptional(object, kCodec, codec);
    json::putOptional(object, kSourceQuality, sourceQuality);
    // Written even when empty, because fromJson() requires the key.
    object.insert(kAudioSubBadges, json::fromStringList(audioSubBadges));
    object.insert(kIsLikelyVideo, isLikelyVideo);
    return object;
}

ParsedReleaseTitle ParsedReleaseTitle::fromJson(const QJsonObject& object)
{
    // Values are matched to fields by position. The six optionals in a row share one type, so
    // swapping two still compiles but stores them in the wrong fields.
    return ParsedReleaseTitle{
        json::requireString(object, kRawName),
        json::requireString(object, kDisplayTitle),
        json::optionalString(object, kAlternateTitle),
        json::optionalString(object, kReleaseGroup),
        json::optionalString(object, kSeasonEpisode),
        json::optionalString(object, kResolution),
        json::optionalString(object, kCodec),
        json::optionalString(object, kSourceQuality),
        json::requireStringList(object, kAudioSubBadges),
        json::requireBool(object, kIsLikelyVideo),
    };
}

} // namespace fernwake
