/*
 * Converts auto-download history rows, singly and as lists, between memory and JSON. Long texts
 * are shortened only on the way out, so toJson() bounds the stored size of a row while fromJson()
 * takes what it finds. A row with an overlong text may therefore differ from the original after a
 * round trip. The list functions keep the order given and do not apply storedRowLimit.
 */
#include "rss/RSSMatchedEpisodeRecord.h"
#include "rss/StoredTextBounds.h"

#include "model/JsonCoding.h"

namespace fernwake {

QJsonObject RSSMatchedEpisodeRecord::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), json::fromUuid(id));
    object.insert(QStringLiteral("ruleID"), json::fromUuid(ruleID));
    using namespace StoredTextBounds;
    object.insert(QStringLiteral("ruleName"), clipped(ruleName, maxNameChars));
    object.insert(QStringLiteral("title"), clipped(title, maxTitleChars));
    // Clipping works on a copy, so the record in memory keeps its full texts.
    ParsedReleaseTitle release = parsedRelease;
    release.rawName = clipped(release.rawName, maxTitleChars);
    release.displayTitle = clipped(release.displayTitle, maxTitleChars);
    // Pointers to the optionals let one loop clip them in place. An absent part stays absent and
    // does not turn into an empty text.
    for (std::optional<QString>* part : {&release.alternateTitle, &release.releaseGroup, &release.seasonEpisode,
             &release.resolution, &release.codec, &release.sourceQuality}) {
        if (*part)
            **part = clipped(**part, maxNameChars);
    }
    // mid() returns the whole list when it is shorter than the bound. Cutting first avoids
    // clipping badges that would be dropped anyway.
    release.audioSubBadges = release.audioSubBadges.mid(0, maxBadges);
    for (QString& badge : release.audioSubBadges)
        badge = clipped(badge, maxNameChars);
    object.insert(QStringLiteral("parsedRelease"), release.toJson());
    object.insert(QStringLiteral("downloadURL"), clipped(downloadURL, maxURLChars));
    object.insert(QStringLiteral("destinationFolder"), clipped(destinationFolder, maxFolderChars));
    object.insert(QStringLiteral("matchedAt"), json::fromDate(matchedAt));
    return object;
}

RSSMatchedEpisodeRecord RSSMatchedEpisodeRecord::fromJson(const QJsonObject& object)
{
    RSSMatchedEpisodeRecord record;
    record.id = json::requireUuid(object, QStringLiteral("id"));
    record.ruleID = json::requireUuid(object, QStringLiteral("ruleID"));
    record.ruleName = json::requireString(object, QStringLiteral("ruleName"));
    record.title = json::requireString(object, QStringLiteral("title"));
    record.parsedRelease = ParsedReleaseTitle::fromJson(json::requireObject(object, QStringLiteral("parsedRelease")));
    record.downloadURL = json::requireString(object, QStringLiteral("downloadURL"));
    record.destinationFolder = json::requireString(object, QStringLiteral("destinationFolder"));
    record.matchedAt = json::requireDate(object, QStringLiteral("matchedAt"));
    return record;
}

QByteArray RSSMatchedEpisodeRecord::encodeList(const QList<RSSMatchedEpisodeRecord>& records)
{
    QJsonArray array;
    for (const auto& record : records)
        array.append(record.toJson());
    return json::serialize(array);
}

QList<RSSMatchedEpisodeRecord> RSSMatchedEpisodeRecord::decodeList(const QByteArray& bytes)
{
    const QJsonArray array = json::parseArray(bytes);
    QList<RSSMatchedEpisodeRecord> records;
    records.reserve(array.size());
    for (const QJsonValue& value : array) {
        // toObject() turns any other value into an empty object, so without this test the error
        // would be about a missing key, not about the row.
        if (!value.isObject())
            throw JsonDecodingError(QStringLiteral("A history row is not an object."));
        records.append(fromJson(value.toObject()));
    }
    return records;
}

} // namespace fernwake
