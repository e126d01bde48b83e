#pragma once

// Turns other tools' RSS files into subscription rules: qBittorrent's "download_rules.json" (with the
// "feeds.json" beside it for feed names), a "feeds.json" on its own, or an OPML outline of feeds.

#include "rss/RSSSubscriptionRule.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>

#include <optional>

namespace fernwake::QBittorrentRSSImporter {

// "Library/Preferences/qBittorrent/rss" or ".config/qBittorrent/rss" under the home folder, the first
// that exists; none when neither does.
std::optional<QString> locateDefaultQBittorrentRSSDirectory(const QString& homeDirectory);

// Reads the chosen file's bytes. companionFeedsData is the "feeds.json" beside a rule file; when it does
// not read as a JSON object it is ignored. Every address passes RSSAutomationService::validateFeedURL;
// those it refuses are left out. Throws RSSAutomationError::parseFailure for an empty file, an OPML file
// that declares entities, or a file that is none of the accepted kinds. A JSON object holding no rule
// and no feed gives an empty list.
QList<RSSSubscriptionRule> parseRules(const QByteArray& data, const QString& defaultDestinationFolder,
    const std::optional<QByteArray>& companionFeedsData = std::nullopt);

// What a qBittorrent rule's "mustContain"/"mustNotContain" become in this system's filters.
struct TranslatedFilter {
    RSSResolutionFilter resolution = RSSResolutionFilter::any;
    bool requireHEVC = false;
    bool requireMultiSub = false;
    QString includeKeywords;
    QString excludeKeywords;

    bool operator==(const TranslatedFilter& other) const = default;
};

// Exposed for tests of the translation; the rule name is accepted and not used.
TranslatedFilter translateQBittorrentFilter(
    const QString& ruleName, const QString& mustContain, const QString& mustNotContain);

} // namespace fernwake::QBittorrentRSSImporter
