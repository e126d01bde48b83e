#pragma once

// The one object that does network work for RSS automation: it validates and completes feed addresses,
// fetches feeds and hands their bodies to the hardened XML reader, syncs subscription rules, and runs
// the live search over the archive feed, the user's template rules, the anime database and the podcast
// directory. It lives on the main thread; its operations are coroutines that interleave only at their
// network waits, so its little state (the airing-anime cache) needs no lock.

#include "model/HttpJson.h"
#include "rss/DiscoveredRSSFeed.h"
#include "rss/RSSDynamicSearchResults.h"
#include "rss/RSSEndpointSettings.h"
#include "rss/RSSFeedCandidate.h"
#include "rss/RSSSubscriptionRule.h"
#include "rss/SeasonalAnimeQuickPick.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;
class QNetworkReply;

namespace fernwake {

// Time-outs and the body limit of the service's requests.
struct RSSServiceLimits {
    // A feed request gives up when no data moves for this long...
    std::chrono::milliseconds requestTimeout{12000};
    // ...and a whole transfer when it takes longer than this.
    std::chrono::milliseconds resourceTimeout{18000};
    // The anime-database and podcast-directory requests.
    std::chrono::milliseconds lookupTimeout{7000};
    // A body is taken whole into memory before parsing; a reply larger than this is cut off with a
    // transport error instead of growing without end.
    qint64 maxBodyBytes = 32LL * 1024 * 1024;
};

class RSSAutomationService : public QObject {
    Q_OBJECT

public:
    using Limits = RSSServiceLimits;

    struct SyncResult {
        RSSSubscriptionRule rule; // the updated copy: store it in place of the old one
        QList<RSSFeedCandidate> newMatches; // in feed order, not limited here
    };

    struct AiringAnimeCache {
        QDateTime timestamp;
        QList<SeasonalAnimeQuickPick> items;
    };

    inline static const QString feedUserAgent = http::userAgent::feed;
    inline static const QString lookupUserAgent = http::userAgent::lookup;
    inline static const QString feedAcceptHeader =
        QStringLiteral("application/rss+xml, application/atom+xml, application/xml, text/xml, */*");

    // Without a session the service makes its own: no cookies, no cache, no stored credentials. A session
    // that is given stays owned by the caller and must outlive the service.
    explicit RSSAutomationService(QNetworkAccessManager* session = nullptr, RSSEndpointSettings endpoints = {},
        Limits limits = {}, QObject* parent = nullptr);
    ~RSSAutomationService() override;

    const RSSEndpointSettings& endpoints() const noexcept { return m_endpoints; }
    const Limits& limits() const noexcept { return m_limits; }
    const std::optional<AiringAnimeCache>& airingAnimeCache() const noexcept { return m_airingAnimeCache; }

    // The time the service stamps syncs and the airing cache with; the system clock unless replaced.
    void setClock(std::function<QDateTime()> clock);

    // Trims the text, fills every "{query}" with the trimmed, percent-encoded replacement and checks the
    // result: an absolute http or https address with a host. Throws RSSAutomationError
    // (invalidFeedURL, unsupportedScheme). Pure; callable from any thread.
    static QUrl validateFeedURL(const QString& text, const QString& queryReplacement);

    // Validates the address (queryHint fills a template), fetches it and parses the body. Candidates in
    // document order, each carrying feedName. Throws RSSAutomationError or TransportError. Await it with
    // co_await: QCoro 0.8's waitFor never returns from a task that throws.
    QCoro::Task<QList<RSSFeedCandidate>> fetchCandidates(QString feedURL, QString feedName, QString queryHint);

    // Fetches an enabled rule's feed and keeps the torrent items the rule accepts. Never throws: a failure
    // becomes the returned rule's lastError. Only lastCheckedAt and lastError change.
    QCoro::Task<SyncResult> syncRule(RSSSubscriptionRule rule);

    // Currently releasing series for the airing shelf: the anime database's answer, held for 15 minutes,
    // or the built-in picks when the database gives nothing. Never throws.
    QCoro::Task<QList<SeasonalAnimeQuickPick>> fetchAiringAnime(int limit);

    // One live search over four sources in flight together. Never throws: a source that fails gives an
    // empty list.
    QCoro::Task<RSSDynamicSearchResults> searchDynamic(QString query, QList<RSSSubscriptionRule> activeRules);

    // The hardened feed reader: RSS 2.0 items and Atom entries with the torrent indexers' extensions.
    // Throws RSSAutomationError::parseFailure for an empty body, any entity declaration, or a malformed
    // document in which no item was finished; a document that breaks off later gives the items finished
    // before the break.
    static QList<RSSFeedCandidate> parseXMLData(const QByteArray& data, const QString& feedName,
        const QString& internetArchiveHost = RSSEndpointSettings{}.internetArchiveHost);

    static QList<SeasonalAnimeQuickPick> parseAniListQuickPicks(const QByteArray& data);
    static QList<DiscoveredRSSFeed> parseGlobalDirectoryJSON(const QByteArray& data);
    // Drops later candidates with the same info-hash (or, without one, download address), any case.
    static QList<RSSFeedCandidate> deduplicateCandidates(const QList<RSSFeedCandidate>& candidates, int limit);

    // The GraphQL query text sent to the anime database.
    static QString aniListQueryText(bool withSearch, bool releasingOnly);

protected:
    // The four sources of a live search; each gives an empty list on any failure.
    QCoro::Task<QList<RSSFeedCandidate>> fetchDynamicArchiveTorrents(QString query, int limit);
    QCoro::Task<QList<RSSFeedCandidate>> fetchCustomQueryRuleTorrents(QString query, QList<RSSSubscriptionRule> rules);
    QCoro::Task<QList<SeasonalAnimeQuickPick>> queryAniList(
        std::optional<QString> search, bool releasingOnly, int limit);
    QCoro::Task<QList<DiscoveredRSSFeed>> searchGlobalRSSDirectory(QString query, int limit);

private:
    struct HttpResult {
        QByteArray body;
        int statusCode = 0;
        bool isHttp = false;
    };
    // Sends one request through the session and takes the whole body, within the time-outs and the
    // body limit. Throws TransportError.
    QCoro::Task<HttpResult> load(
        QNetworkRequest request, QByteArray verb, QByteArray body, std::chrono::milliseconds transferTimeout);

    QDateTime now() const;

    QPointer<QNetworkAccessManager> m_session;
    RSSEndpointSettings m_endpoints;
    Limits m_limits;
    std::optional<AiringAnimeCache> m_airingAnimeCache;
    std::function<QDateTime()> m_clock;
    // The requests still running, which the destructor aborts: a session that outlives the service, or
    // one destroyed with it, would otherwise leave their operations waiting forever.
    QList<QPointer<QNetworkReply>> m_inFlight;
    // Expired from the start of destruction on: an operation resumed by the destructor's abort starts
    // no new request.
    std::shared_ptr<const char> m_lifetime = std::make_shared<const char>('\0');
};

} // namespace fernwake
