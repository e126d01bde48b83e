#include "rss/RSSAutomationService.h"

#include "model/Error.h"
#include "model/TolerantURL.h"
#include "rss/RSSAutomationError.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroNetworkReply>

#include <exception>
#include <memory>
#include <utility>

namespace fernwake {

namespace {

// The characters a "{query}" replacement keeps as they are: the unreserved ones (never encoded) and
// these. "&", "=" and "+" are escaped: left bare, the user's text would split or change the parameters
// of the address it fills in ("C++ & co" would add a parameter and turn "++" into blanks).
const QByteArray kQueryAllowedExtras = QByteArrayLiteral("!$'()*,;:@/?");

const QString kQueryPlaceholder = QStringLiteral("{query}");

// Statuses that Qt reports as errors although the server did answer; everything below 100 (and the
// proxy range) is a failure of the transfer itself.
bool isServerAnswer(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::NoError || int(error) >= 200;
}

// Only QException crosses a QFuture; the feed reader's own errors travel beside the result instead.
struct ParseOutcome {
    QList<RSSFeedCandidate> candidates;
    std::exception_ptr error;
};

struct DeleteLater {
    void operator()(QNetworkReply* reply) const
    {
        if (reply)
            reply->deleteLater();
    }
};

} // namespace

RSSAutomationService::RSSAutomationService(
    QNetworkAccessManager* session, RSSEndpointSettings endpoints, Limits limits, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_endpoints(std::move(endpoints))
    , m_limits(limits)
{
    if (!m_session) {
        // The ephemeral session keeps no cookies, not even for the life of the process.
        m_session = http::makeCookieFreeSession(this);
    }
}

RSSAutomationService::~RSSAutomationService()
{
    m_lifetime.reset();
    // Aborting emits finished at once and resumes the waiting operation while the service is still whole.
    const QList<QPointer<QNetworkReply>> replies = std::exchange(m_inFlight, {});
    for (const QPointer<QNetworkReply>& reply : replies) {
        if (reply && reply->isRunning())
            reply->abort();
    }
}

void RSSAutomationService::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

QDateTime RSSAutomationService::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

QUrl RSSAutomationService::validateFeedURL(const QString& text, const QString& queryReplacement)
{
    QString address = text.trimmed();
    if (address.contains(kQueryPlaceholder)) {
        const QString encoded =
            QString::fromLatin1(QUrl::toPercentEncoding(queryReplacement.trimmed(), kQueryAllowedExtras));
        address.replace(kQueryPlaceholder, encoded);
    }

    const std::optional<QUrl> url = readTolerantURL(address);
    if (!url || url->isRelative() || url->scheme().isEmpty())
        throw RSSAutomationError::invalidFeedURL();
    const QString scheme = url->scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw RSSAutomationError::unsupportedScheme(scheme);
    if (url->host().isEmpty())
        throw RSSAutomationError::invalidFeedURL();
    return *url;
}

QCoro::Task<RSSAutomationService::HttpResult> RSSAutomationService::load(
    QNetworkRequest request, QByteArray verb, QByteArray body, std::chrono::milliseconds transferTimeout)
{
    if (!m_session || !m_lifetime)
        throw TransportError(QStringLiteral("The network session is gone."));
    const std::weak_ptr<const char> lifetime = m_lifetime;

    request.setTransferTimeout(int(transferTimeout.count()));
    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        verb == "GET" ? m_session->get(request) : m_session->sendCustomRequest(request, verb, body));
    QPointer<QNetworkReply> watched(reply.get());
    m_inFlight.removeIf([](const QPointer<QNetworkReply>& running) { return !running || !running->isRunning(); });
    m_inFlight.append(watched);

    enum class Abort { none, timedOut, tooLarge };
    Abort aborted = Abort::none;
    const qint64 maxBytes = m_limits.maxBodyBytes;

    // Connections live on this context, so they end with this call even if the reply outlives it.
    QObject context;
    QTimer resourceTimer;
    resourceTimer.setSingleShot(true);
    QObject::connect(&resourceTimer, &QTimer::timeout, &context, [&] {
        if (watched && watched->isRunning()) {
            aborted = Abort::timedOut;
            watched->abort();
        }
    });
    resourceTimer.start(m_limits.resourceTimeout);

    auto checkSize = [&] {
        if (!watched || aborted != Abort::none)
            return;
        const QVariant length = watched->header(QNetworkRequest::ContentLengthHeader);
        if (watched->bytesAvailable() > maxBytes || (length.isValid() && length.toLongLong() > maxBytes)) {
            aborted = Abort::tooLarge;
            watched->abort();
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &context, checkSize);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &context, checkSize);

    if (!reply->isFinished())
        co_await reply.get();
    if (!watched || lifetime.expired())
        throw TransportError(QStringLiteral("The network session is gone."));

    switch (aborted) {
    case Abort::timedOut:
        throw TransportError(QStringLiteral("The request timed out."));
    case Abort::tooLarge:
        throw TransportError(QStringLiteral("The response is larger than %1 bytes.").arg(maxBytes));
    case Abort::none:
        break;
    }

    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        throw TransportError(QStringLiteral("The request timed out."));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!isServerAnswer(error) || (error != QNetworkReply::NoError && !status.isValid()))
        throw TransportError(reply->errorString());

    HttpResult result;
    result.isHttp = status.isValid();
    result.statusCode = status.toInt();
    result.body = reply->readAll();
    if (result.body.size() > maxBytes)
        throw TransportError(QStringLiteral("The response is larger than %1 bytes.").arg(maxBytes));
    co_return result;
}

QCoro::Task<QList<RSSFeedCandidate>> RSSAutomationService::fetchCandidates(
    QString feedURL, QString feedName, QString queryHint)
{
    const QUrl url = validateFeedURL(feedURL, queryHint);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, feedUserAgent);
    request.setRawHeader("Accept", feedAcceptHeader.toLatin1());
    const HttpResult result = co_await load(request, "GET", {}, m_limits.requestTimeout);

    if (result.isHttp && !http::isSuccessStatus(result.statusCode))
        throw RSSAutomationError::httpFailure(result.statusCode);

    // Reading a large or hostile feed takes long enough to be seen in the window: it runs on a worker,
    // and only its result comes back here.
    // The future is made before the await: g++ 12 destroys a lambda made inside a co_await expression
    // twice.
    const std::weak_ptr<const char> lifetime = m_lifetime;
    QFuture<ParseOutcome> parsing =
        QtConcurrent::run([body = result.body, feedName, host = m_endpoints.internetArchiveHost]() {
            ParseOutcome parsed;
            try {
                parsed.candidates = parseXMLData(body, feedName, host);
            } catch (...) {
                parsed.error = std::current_exception();
            }
            return parsed;
        });
    ParseOutcome outcome = co_await parsing;
    if (lifetime.expired())
        throw TransportError(QStringLiteral("The network session is gone."));
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(outcome.candidates);
}

QCoro::Task<RSSAutomationService::SyncResult> RSSAutomationService::syncRule(RSSSubscriptionRule rule)
{
    rule.lastCheckedAt = now();
    if (!rule.isEnabled)
        co_return SyncResult{std::move(rule), {}};

    QString hint;
    const QStringList pieces = rule.includeKeywords.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!pieces.isEmpty())
        hint = pieces.first().trimmed();
    if (hint.isEmpty())
        hint = rule.name;

    QList<RSSFeedCandidate> candidates;
    std::optional<QString> failure;
    try {
        candidates = co_await fetchCandidates(rule.feedURL, rule.name, hint);
    } catch (const Error& error) {
        failure = error.description();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure) {
        rule.lastError = failure;
        co_return SyncResult{std::move(rule), {}};
    }

    rule.noteFeedItems(candidates);
    // Matching reads every candidate's release title, which is worker's work for a long feed too.
    QFuture<QList<RSSFeedCandidate>> matching = QtConcurrent::run([rule, candidates = std::move(candidates)]() {
        QList<RSSFeedCandidate> kept;
        for (const RSSFeedCandidate& candidate : candidates) {
            if (!candidate.isDirectMedia() && rule.matches(candidate, false))
                kept.append(candidate);
        }
        return kept;
    });
    QList<RSSFeedCandidate> matches = co_await matching;
    rule.lastError = std::nullopt;
    co_return SyncResult{std::move(rule), std::move(matches)};
}

} // namespace fernwake
