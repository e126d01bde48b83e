#pragma once

// One item read from a feed, with the keys that recognise it again in a later fetch. Immutable once
// made: the lower-cased title and the de-duplication keys are worked out once, at construction, because
// every rule's matcher reads them for every item.

#include "model/ParsedReleaseTitle.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace fernwake {

class RSSFeedCandidate {
public:
    // parsedRelease is ReleaseMetadataParser::parse(title); infoHash is lower-cased when given. Nothing
    // else is trimmed or checked, and an empty info-hash stays an empty text.
    RSSFeedCandidate(QString guid, QString title, QString downloadURL, std::optional<QString> infoHash,
                     std::optional<QString> pubDateText, std::optional<qint64> sizeBytes, QString feedName,
                     bool isDirectMedia);

    // The same with a parsed title given as it is (a decoded record, or a caller that parsed already).
    RSSFeedCandidate(QString guid, QString title, ParsedReleaseTitle parsedRelease, QString downloadURL,
                     std::optional<QString> infoHash, std::optional<QString> pubDateText,
                     std::optional<qint64> sizeBytes, QString feedName, bool isDirectMedia);

    const QString& guid() const noexcept { return m_guid; }
    const QString& title() const noexcept { return m_title; }
    const ParsedReleaseTitle& parsedRelease() const noexcept { return m_parsedRelease; }
    const QString& downloadURL() const noexcept { return m_downloadURL; }
    const std::optional<QString>& infoHash() const noexcept { return m_infoHash; }
    const std::optional<QString>& pubDateText() const noexcept { return m_pubDateText; }
    const std::optional<qint64>& sizeBytes() const noexcept { return m_sizeBytes; }
    const QString& feedName() const noexcept { return m_feedName; }
    bool isDirectMedia() const noexcept { return m_isDirectMedia; }

    // feedName + "|" + guid + "|" + downloadURL.
    QString id() const;

    // In order: "hash:<infoHash>" (when present and not empty), "guid:<guid>" (when not empty),
    // "url:<downloadURL>" (always), "ep:<title slug>:<season-episode>" (when the parsed title has a
    // season-episode marker, even an empty one); all lower-cased.
    const QStringList& deduplicationKeys() const noexcept { return m_deduplicationKeys; }

    // The raw title, fully lower-cased: the text every rule's substring tests run on.
    const QString& loweredTitle() const noexcept { return m_loweredTitle; }

    // Field names as keys; infoHash, pubDateText and sizeBytes only when present.
    QJsonObject toJson() const;
    // "guid", "title", "downloadURL" and "feedName" are required; a missing or null "parsedRelease" is
    // parsed again from the title; "isDirectMedia" missing or null is false. Throws JsonDecodingError.
    static RSSFeedCandidate fromJson(const QJsonObject& object);

    // Field by field; the derived members follow from the fields.
    bool operator==(const RSSFeedCandidate& other) const;

    // The title slug of the "ep:" key: displayTitle lower-cased, every run of characters other than
    // a-z and 0-9 made one "-".
    static QString titleSlug(const QString& displayTitle);

private:
    void deriveKeys();

    QString m_guid;
    QString m_title;
    ParsedReleaseTitle m_parsedRelease;
    QString m_downloadURL;
    std::optional<QString> m_infoHash;
    std::optional<QString> m_pubDateText;
    std::optional<qint64> m_sizeBytes;
    QString m_feedName;
    bool m_isDirectMedia = false;

    QString m_loweredTitle;
    QStringList m_deduplicationKeys;
};

} // namespace fernwake
