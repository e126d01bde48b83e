// The live search and the outside lookups of the feed service: the archive's search feed, the user's
// template rules, the anime database and the podcast directory. Every source degrades to an empty list.

#include "rss/RSSAutomationService.h"

#include "model/HttpJson.h"
#include "rss/CuratedTorrentFeedDirectory.h"
#include "rss/RssLogging.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <algorithm>

namespace fernwake {

namespace {

// Together these caps bound one merge. The archive brings at most 12 items and the template rules
// at most 3 x 8 = 24, and of those 36 no more than 16 remain after de-duplication.
constexpr int kArchiveItemsKept = 12;
constexpr int kTemplateRulesUsed = 3;
constexpr int kItemsPerTemplateRule = 8;
constexpr int kMergedReleases = 16;
constexpr int kAnimeMatches = 6;
constexpr int kPodcastFeeds = 8;
// A call for 3 items still asks the database for 8, so the cached answer can also serve a later
// call for 6.
constexpr int kAiringRequestMinimum = 8;
// Fifteen minutes, counted from the moment the answer arrived.
constexpr qint64 kAiringCacheLifetimeSeconds = 900;

// A rule whose feed address holds this text can be searched. Other rules have nowhere to put the
// query and take no part in the live search.
const QString kQueryPlaceholder = QStringLiteral("{query}");

// Whether the text holds at least `count` user-perceived characters.
bool hasAtLeastCharacters(const QString& text, int count)
{
    // Counting graphemes rather than UTF-16 units means that an emoji made of several units, or an
    // "e" with a combining accent, counts as one. Empty text has no next boundary, so the loop
    // body does not run.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (finder.toNextBoundary() != -1) {
        if (++seen >= count)
            return true;
    }
    return false;
}

QString trimmedString(const QJsonObject& object, const QString& key)
{
    // A missing key, a null and a value of another type all turn into empty text here, so callers
    // need just one isEmpty() test.
    return object.value(key).toString().trimmed();
}

template <typename T>
QList<T> firstItems(const QList<T>& list, int limit)
{
    // mid() reads a negative length as "everything to the end", so without the max a limit of -1
    // would return the whole list instead of nothing.
    return list.mid(0, std::max(0, limit));
}

} // namespace

// The query and the rules are taken by value so that the coroutine frame owns them while it is
// suspended. A reference could dangle once the caller has moved on.
QCoro::Task<RSSDynamicSearchResults> RSSAutomationService::searchDynamic(
    QString query, QList<RSSSubscriptionRule> activeRules)
{
    const QString trimmed = query.trimmed();
    // One character is too little to search for: no request is started, and the answer carries
    // just the trimmed query.
    if (!hasAtLeastCharacters(trimmed, 2))
        co_return RSSDynamicSearchResults{trimmed, {}, {}, {}};

    QList<RSSSubscriptionRule> templateRules;
    for (const RSSSubscriptionRule& rule : std::as_const(activeRules)) {
        // Only rules with the placeholder fill the three places, in the caller's order. Rules
        // passed over before them cost nothing.
        if (templateRules.size() >= kTemplateRulesUsed)
            break;
        if (rule.feedURL.contains(kQueryPlaceholder))
            templateRules.append(rule);
    }

    // All four are in flight before any is awaited; tasks start running when they are made.
    auto archive = fetchDynamicArchiveTorrents(trimmed, kArchiveItemsKept);
    auto templates = fetchCustomQueryRuleTorrents(trimmed, templateRules);
    // The false does not narrow this search: aniListQueryText reads releasingOnly just in the
    // branch without a search text, so finished series match too.
    auto anime = queryAniList(trimmed, false, kAnimeMatches);
    auto podcasts = searchGlobalRSSDirectory(trimmed, kPodcastFeeds);

    // Template results go in front because deduplicateCandidates keeps the first of two equal
    // items and stops at its limit. With 10 distinct template items, 6 places remain for the
    // archive. Awaiting the templates first does not hold the archive request back, since it is
    // already running.
    QList<RSSFeedCandidate> releases = co_await templates;
    releases.append(co_await archive);

    RSSDynamicSearchResults results;
    results.query = trimmed;
    results.torrentReleases = deduplicateCandidates(releases, kMergedReleases);
    results.animeMatches = co_await anime;
    results.discoveredFeeds = co_await podcasts;
    co_return results;
}

QCoro::Task<QList<RSSFeedCandidate>> RSSAutomationService::fetchDynamicArchiveTorrents(QString query, int limit)
{
    QList<RSSFeedCandidate> candidates;
    try {
        candidates =
            co_await fetchCandidates(m_endpoints.archiveSearchFeedTemplate, QStringLiteral("Open Archive"), query);
    } catch (const std::exception& error) {
        // A live search shows what the other sources found; this one is left out.
        qCDebug(lcRss) << "archive search failed, left out of the results:" << error.what();
        co_return {};
    }
    // The limit counts items kept, not items read. If the first 5 are direct media, the loop can
    // go on to the 17th to collect 12 releases.
    QList<RSSFeedCandidate> kept;
    for (const RSSFeedCandidate& candidate : std::as_const(candidates)) {
        if (kept.size() >= limit)
            break;
        if (!candidate.isDirectMedia())
            kept.append(candidate);
    }
    co_return kept;
}

QCoro::Task<QList<RSSFeedCandidate>> RSSAutomationService::fetchCustomQueryRuleTorrents(
    QString query, QList<RSSSubscriptionRule> rules)
{
    QList<RSSFeedCandidate> result;
    // The rules are fetched one after another, so the result follows the rule order and the
    // waiting times add up.
    for (const RSSSubscriptionRule& rule : std::as_const(rules)) {
        QList<RSSFeedCandidate> candidates;
        // The try block sits inside the loop so that a failing rule loses just its own items. What
        // earlier rules found stays, and later rules still run.
        try {
            candidates = co_await fetchCandidates(rule.feedURL, rule.name, query);
        } catch (const std::exception& error) {
            qCDebug(lcRss) << "search of rule" << rule.name << "failed, left out of the results:" << error.what();
            continue;
        }
        // The cap applies to each rule separately, so a long feed cannot push out the rules after
        // it.
        result.append(firstItems(candidates, kItemsPerTemplateRule));
    }
    co_return result;
}

QList<RSSFeedCandidate> RSSAutomationService::deduplicateCandidates(
    const QList<RSSFeedCandidate>& candidates, int limit)
{
    // Keeps the order of the input and the first item of each key, so the caller decides by its
    // order which source wins. A limit of zero or less gives an empty list.
    QList<RSSFeedCandidate> result;
    QSet<QString> seen;
    for (const RSSFeedCandidate& candidate : candidates) {
        if (result.size() >= limit)
            break;
        // The info-hash identifies the release whatever address it comes from; the download
        // address stands in when there is none. The candidate's constructor has lower-cased the
        // hash already, so toLower() matters for the addresses.
        const QString key = candidate.infoHash().value_or(candidate.downloadURL()).toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.append(candidate);
    }
    return result;
}

QString RSSAutomationService::aniListQueryText(bool withSearch, bool releasingOnly)
{
    // The text has to agree with the variables queryAniList sends: $search is declared exactly
    // when that method also inserts a "search" value. Both use the same withSearch flag for this.
    QStringList lines;
    if (withSearch) {
        lines << QStringLiteral("query ($search: String, $perPage: Int) {")
              << QStringLiteral("  Page(page: 1, perPage: $perPage) {")
              << QStringLiteral("    media(type: ANIME, search: $search, sort: [POPULARITY_DESC], isAdult: false) {");
    } else {
        // Without a search text the list is ordered by trend, with popularity deciding between
        // equals, and can be narrowed to series now being released.
        lines << QStringLiteral("query ($perPage: Int) {") << QStringLiteral("  Page(page: 1, perPage: $perPage) {")
              << QStringLiteral("    media(type: ANIME")
                + (releasingOnly ? QStringLiteral(", status: RELEASING") : QString())
                + QStringLiteral(", sort: [TRENDING_DESC, POPULARITY_DESC], isAdult: false) {");
    }
    // Both branches leave the query, Page and media blocks open, and the last three lines close
    // them. The selected fields are the ones parseAniListQuickPicks reads, so a field added there
    // must be requested here as well.
    lines << QStringLiteral("      id siteUrl seasonYear episodes status")
          << QStringLiteral("      title { english romaji }") << QStringLiteral("    }") << QStringLiteral("  }")
          << QStringLiteral("}");
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<QList<SeasonalAnimeQuickPick>> RSSAutomationService::queryAniList(
    std::optional<QString> search, bool releasingOnly, int limit)
{
    const QUrl url = RSSEndpointSettings::originForHost(m_endpoints.aniListGraphQLHost);
    if (url.isEmpty())
        co_return {};

    // No value and an empty text mean the same: list by trend instead of searching.
    const bool withSearch = search && !search->isEmpty();
    // The page size is kept within 1 to 12, so a limit of 0 asks for 1 and a limit of 30 for 12.
    // The answer is not cut to the limit here; fetchAiringAnime does that itself.
    QJsonObject variables{{QStringLiteral("perPage"), std::clamp(limit, 1, 12)}};
    if (withSearch)
        variables.insert(QStringLiteral("search"), *search);
    const QJsonObject body{
        {QStringLiteral("query"), aniListQueryText(withSearch, releasingOnly)},
        {QStringLiteral("variables"), variables},
    };

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    request.setHeader(QNetworkRequest::UserAgentHeader, lookupUserAgent);

    HttpResult result;
    try {
        result =
            co_await load(request, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact), m_limits.lookupTimeout);
    } catch (const std::exception& error) {
        qCDebug(lcRss) << "anime database look-up failed, no quick picks:" << error.what();
        co_return {};
    }
    // The status is looked at only when the answer came over HTTP. A success status is not enough
    // to get picks: the parser still checks the body.
    if (!result.isHttp || !http::isSuccessStatus(result.statusCode)) {
        qCDebug(lcRss) << "anime database look-up answered HTTP" << result.statusCode << ", no quick picks";
        co_return {};
    }
    co_return parseAniListQuickPicks(result.body);
}

QList<SeasonalAnimeQuickPick> RSSAutomationService::parseAniListQuickPicks(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonValue dataValue = document.object().value(QStringLiteral("data"));
    // A GraphQL server can report a failed query with "data" set to null. That is not an object,
    // so it ends here as an empty list.
    if (!dataValue.isObject())
        return {};
    const QJsonValue page = dataValue.toObject().value(QStringLiteral("Page"));
    if (!page.isObject())
        return {};
    const QJsonValue media = page.toObject().value(QStringLiteral("media"));
    if (!media.isArray())
        return {};
    const QJsonArray mediaList = media.toArray();
    // One entry that is not an object rejects the whole answer before any pick is built. An object
    // without a usable title, in contrast, is skipped alone in the loop below.
    for (const QJsonValue& entry : mediaList) {
        if (!entry.isObject())
            return {};
    }

    // Matches at the end of a title only, after white space: "Some Show Season 2" loses its
    // ending, while "Season 2 Stories" stays whole. It is static so that the pattern is compiled
    // once.
    static const QRegularExpression seasonSuffix(QStringLiteral("\\s+Season\\s+\\d+$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);

    QList<SeasonalAnimeQuickPick> picks;
    QSet<QString> seenTitles;
    for (const QJsonValue& entry : mediaList) {
        const QJsonObject object = entry.toObject();
        const QJsonValue titleValue = object.value(QStringLiteral("title"));
        if (!titleValue.isObject())
            continue;
        const QJsonObject titles = titleValue.toObject();
        // The English title is preferred. The romaji one steps in when English is missing, null or
        // blank.
        QString title = trimmedString(titles, QStringLiteral("english"));
        if (title.isEmpty())
            title = trimmedString(titles, QStringLiteral("romaji"));
        if (title.isEmpty())
            continue;
        const QString lowered = title.toLower();
        // Titles that differ only in case count as one, and the entry the database ranked higher
        // stays.
        if (seenTitles.contains(lowered))
            continue;
        seenTitles.insert(lowered);

        // Without a numeric id the pick gets a random one. It is unique within the list but
        // changes each time the same answer is parsed.
        const std::optional<qint64> id = json::integerValue(object.value(QStringLiteral("id")));
        const QString identifier = QStringLiteral("anilist-")
            + (id ? QString::number(*id) : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());

        // The label and the episode text form the subtitle. A finished series of 2023 with 28
        // episodes reads "2023 · 28 ep"; one being released with no known episode count reads
        // "Airing · 1080p".
        QString label = QStringLiteral("Anime");
        if (object.value(QStringLiteral("status")).toString() == QLatin1String("RELEASING"))
            label = QStringLiteral("Airing");
        else if (const auto year = json::integerValue(object.value(QStringLiteral("seasonYear"))))
            label = QString::number(*year);

        const std::optional<qint64> episodes = json::integerValue(object.value(QStringLiteral("episodes")));
        const QString episodesText =
            episodes ? QString::number(*episodes) + QStringLiteral(" ep") : QStringLiteral("1080p");

        // The title is shown as it is, while the keyword drops the season ending. "Some Show" and
        // "Some Show Season 2" are therefore two picks with the same keyword.
        QString keyword = title;
        keyword.remove(seasonSuffix);
        keyword = keyword.trimmed();
        if (keyword.isEmpty())
            keyword = title;

        std::optional<QString> siteURL;
        const QJsonValue site = object.value(QStringLiteral("siteUrl"));
        if (site.isString())
            siteURL = site.toString();

        picks.append(
            SeasonalAnimeQuickPick(identifier, title, label + QStringLiteral(" · ") + episodesText, keyword, siteURL));
    }
    return picks;
}

QCoro::Task<QList<SeasonalAnimeQuickPick>> RSSAutomationService::fetchAiringAnime(int limit)
{
    const int count = std::max(0, limit);
    // The cache holds the full answer and each call cuts its own share from it. At exactly 900
    // seconds the entry counts as expired.
    if (m_airingAnimeCache && now() < m_airingAnimeCache->timestamp.addSecs(kAiringCacheLifetimeSeconds))
        co_return firstItems(m_airingAnimeCache->items, count);

    // No search text and true ask for trending series now being released. The larger of the two
    // numbers is requested, and queryAniList caps it at 12.
    const QList<SeasonalAnimeQuickPick> answer =
        co_await queryAniList(std::nullopt, true, std::max(count, kAiringRequestMinimum));
    // Empty stands for a failed request, an error status and an unreadable body alike, as
    // queryAniList reports them all this way.
    if (!answer.isEmpty()) {
        // The clock is read again after the await, so time spent on the request does not shorten
        // the entry's life.
        m_airingAnimeCache = AiringAnimeCache{now(), answer};
        co_return firstItems(answer, count);
    }
    // The fallback is never cached, so the next call asks the database again.
    co_return firstItems(CuratedTorrentFeedDirectory::fallbackSeasonalAnime(), count);
}

QCoro::Task<QList<DiscoveredRSSFeed>> RSSAutomationService::searchGlobalRSSDirectory(QString query, int limit)
{
    QUrl url = RSSEndpointSettings::originForHost(m_endpoints.podcastDirectoryHost);
    if (url.isEmpty())
        co_return {};
    // The term is one query value: "&", "=", "+" and "#" in it are encoded so that "Tom & Jerry" or
    // "C++" reach the directory whole instead of splitting or changing the request.
    const QByteArray term = QUrl::toPercentEncoding(query, QByteArrayLiteral("!$'()*,;:@/?"));
    url.setPath(QStringLiteral("/search"));
    // The term is added after arg() has run, so an escape such as "%20" in it cannot be taken for
    // a place marker. "Tom & Jerry" arrives as "Tom%20%26%20Jerry". Strict mode makes a malformed
    // query invalidate the URL instead of repairing it, which the next test catches.
    url.setQuery(
        QStringLiteral("media=podcast&limit=%1&term=").arg(std::clamp(limit, 1, 15)) + QString::fromLatin1(term),
        QUrl::StrictMode);
    if (!url.isValid())
        co_return {};

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, lookupUserAgent);
    request.setRawHeader("Accept", "application/json");

    HttpResult result;
    try {
        result = co_await load(request, "GET", {}, m_limits.lookupTimeout);
    } catch (const std::exception& error) {
        qCDebug(lcRss) << "podcast directory look-up failed, no feeds found:" << error.what();
        co_return {};
    }
    if (!result.isHttp || !http::isSuccessStatus(result.statusCode)) {
        qCDebug(lcRss) << "podcast directory look-up answered HTTP" << result.statusCode << ", no feeds found";
        co_return {};
    }
    co_return parseGlobalDirectoryJSON(result.body);
}

QList<DiscoveredRSSFeed> RSSAutomationService::parseGlobalDirectoryJSON(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonValue resultsValue = document.object().value(QStringLiteral("results"));
    if (!resultsValue.isArray())
        return {};
    const QJsonArray results = resultsValue.toArray();
    // As with the anime answer, an entry that is not an object rejects the list as a whole, while
    // gaps inside an object cost just that entry.
    for (const QJsonValue& entry : results) {
        if (!entry.isObject())
            return {};
    }

    QList<DiscoveredRSSFeed> feeds;
    QSet<QString> seenKeys;
    for (const QJsonValue& entry : results) {
        const QJsonObject object = entry.toObject();
        const QJsonValue feedValue = object.value(QStringLiteral("feedUrl"));
        if (!feedValue.isString())
            continue;
        QUrl feedURL;
        // validateFeedURL refuses by throwing. Catching it inside the loop drops this entry and
        // keeps the rest of the directory's answer.
        try {
            feedURL = validateFeedURL(feedValue.toString().trimmed(), QString());
        } catch (const std::exception& refusal) {
            qCDebug(lcRss) << "directory entry with an unusable feed address skipped:" << refusal.what();
            continue;
        }
        // The encoded form gives one spelling to compare. The lower-cased key serves comparison
        // and the tests below, while the feed keeps the address in its own case.
        const QString address = feedURL.toString(QUrl::FullyEncoded);
        const QString key = address.toLower();
        if (seenKeys.contains(key))
            continue;
        seenKeys.insert(key);

        const QString name = trimmedString(object, QStringLiteral("collectionName"));
        if (name.isEmpty())
            continue;
        const QString artist = trimmedString(object, QStringLiteral("artistName"));
        const QJsonValue genre = object.value(QStringLiteral("primaryGenreName"));
        const QString category = genre.isString() ? genre.toString().trimmed() : QStringLiteral("RSS");

        const std::optional<qint64> collectionId = json::integerValue(object.value(QStringLiteral("collectionId")));
        // With no collection id, the id comes from a hash of the address with a fixed seed, so
        // parsing the same entry again in this run gives the same id.
        const QString id =
            QStringLiteral("dir-") + (collectionId ? QString::number(*collectionId) : QString::number(qHash(key, 0)));
        // The badge is judged from the address alone. The key is lower-cased, so "/Video/feed.xml"
        // matches too.
        const QString badge = key.contains(QLatin1String("video")) || key.contains(QLatin1String("quicktime"))
            ? QStringLiteral("VIDEO RSS")
            : QStringLiteral("RSS");
        // The separator appears only with an artist: "Some Artist · Technology", or just
        // "Technology" without one.
        const QString detail = artist.isEmpty() ? category : artist + QStringLiteral(" · ") + category;

        feeds.append(DiscoveredRSSFeed{id, name, address, category, detail, badge});
    }
    return feeds;
}

} // namespace fernwake
