#pragma once

// One row of the auto-download history: an item a rule took and the application added as a transfer.
// Stored by the application state as a JSON array, newest first.

#include "model/ParsedReleaseTitle.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

namespace fernwake {

struct RSSMatchedEpisodeRecord {
    QUuid id;
    QUuid ruleID;
    QString ruleName;
    QString title;
    ParsedReleaseTitle parsedRelease;
    QString downloadURL;
    QString destinationFolder;
    QDateTime matchedAt;

    bool operator==(const RSSMatchedEpisodeRecord& other) const = default;

    // All eight keys, always.
    QJsonObject toJson() const;
    // All eight keys required; throws JsonDecodingError.
    static RSSMatchedEpisodeRecord fromJson(const QJsonObject& object);

    // The settings key of the stored history, the number of rows kept, and the history itself: one JSON
    // array of rows, newest first. Decoding fails as a whole when any row fails.
    static constexpr const char* storageKey = "fernwake.rssMatchedHistory.v1";
    static constexpr int storedRowLimit = 60;
    static QByteArray encodeList(const QList<RSSMatchedEpisodeRecord>& records);
    static QList<RSSMatchedEpisodeRecord> decodeList(const QByteArray& bytes);
};

} // namespace fernwake
