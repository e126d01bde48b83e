#pragma once

// One RSS subscription: which feed to watch, which items to take, where to put them, and what it has
// taken already. A plain value copied between the application state and the feed service; the
// application state's copy is the one stored.

#include "rss/RSSFeedCandidate.h"
#include "rss/RSSResolutionFilter.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace fernwake {

struct RSSSubscriptionRule {
    QUuid id;
    QString name;
    QString feedURL; // the feed address, or a search template containing "{query}"
    bool isEnabled = true;
    RSSResolutionFilter resolutionFilter = RSSResolutionFilter::any;
    bool requireHEVC = false;
    bool requireMultiOrDualSub = false;
    // Kept as given; the matcher trims when it reads them.
    QString includeKeywords; // "," separates alternatives, blanks join required terms, "-term" excludes
    QString excludeKeywords; // any of these terms rejects an item
    QString destinationFolder;
    bool streamReadyPriority = true;
    QSet<QString> seenKeys; // de-duplication keys of the items taken (long ones as digests), bounded
    std::optional<QDateTime> lastCheckedAt;
    qint64 lastMatchedCount = 0;
    std::optional<QString> lastError;

    // Which seen keys are oldest, and how many keys the feed's items carried at its last fetch: the
    // bookkeeping of the bound on seenKeys, not part of the rule's value (never compared).
    struct SeenKeyAges {
        QStringList oldestFirst;
        qsizetype feedKeysAtLastFetch = 0;
        bool operator==(const SeenKeyAges&) const { return true; }
    };
    SeenKeyAges seenKeyAges;

    RSSSubscriptionRule() = default;
    RSSSubscriptionRule(QUuid id, QString name, QString feedURL, bool isEnabled, RSSResolutionFilter resolutionFilter,
        bool requireHEVC, bool requireMultiOrDualSub, QString includeKeywords, QString excludeKeywords,
        QString destinationFolder, bool streamReadyPriority, QSet<QString> seenKeys,
        std::optional<QDateTime> lastCheckedAt, qint64 lastMatchedCount, std::optional<QString> lastError);

    // Whether the rule takes the item: it is not in the seen history (unless that is ignored) and it
    // passes the resolution, codec, subtitle, include and exclude tests. Pure; never fails.
    bool matches(const RSSFeedCandidate& candidate, bool ignoreSeenHistory = false) const;

    // Records every de-duplication key of the item as seen, so that it is never matched again.
    // The oldest keys go first once there are more than StoredTextBounds allows, but never fewer stay
    // than the feed's items carried at its last fetch (up to a hard ceiling).
    void markDownloaded(const RSSFeedCandidate& candidate);
    // Notes how many keys the feed's items carry, for the bound above.
    void noteFeedItems(const QList<RSSFeedCandidate>& items);

    // The feed's host with every "www." removed, or feedURL itself when it has no readable host.
    QString hostLabel() const;
    // Resolution label (unless any), "HEVC", "Multi-Sub", "+<include>", "-<exclude>", as they apply.
    QStringList pillSummary() const;

    bool operator==(const RSSSubscriptionRule& other) const = default;

    QJsonObject toJson() const;
    // Takes the stored values as they are. Throws JsonDecodingError for a missing or null required key,
    // a wrong type, an "id" that is not a UUID or a "resolutionFilter" that is not one of its texts.
    static RSSSubscriptionRule fromJson(const QJsonObject& object);

    // The settings key of the stored list, and the list itself: one JSON array in list order. Decoding
    // fails as a whole when any element fails.
    static constexpr const char* storageKey = "fernwake.rssRules.v1";
    static QByteArray encodeList(const QList<RSSSubscriptionRule>& rules);
    static QList<RSSSubscriptionRule> decodeList(const QByteArray& bytes);
};

} // namespace fernwake
