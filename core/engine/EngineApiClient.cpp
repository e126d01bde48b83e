#include "engine/EngineApiClient.h"

#include "model/HttpJson.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace fernwake {

namespace {

// The engine on 127.0.0.1 is never reached through a proxy; other hosts follow the system's settings.
class LoopbackDirectProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        const QString host = query.peerHostName();
        if (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1"))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

} // namespace

EngineApiClient::EngineApiClient(EngineTimeouts timeouts, QObject* parent)
    : QObject(parent)
    , m_timeouts(timeouts)
{
    m_engine = new EngineHttpClient(m_timeouts.resourceMs, this);
    m_remote = http::makeCookieFreeSession(this);
    m_remote->setProxyFactory(new LoopbackDirectProxyFactory);
    m_remote->setTransferTimeout(m_timeouts.requestMs);
}

EngineApiClient::~EngineApiClient()
{
    // A download still running when the client goes would otherwise be deleted with its session without
    // ever finishing, leaving the request that awaits it suspended for good. Aborting it finishes it now,
    // while its owner is already marked gone, so the request ends with an error instead.
    const auto replies = m_remote->findChildren<QNetworkReply*>(QString(), Qt::FindDirectChildrenOnly);
    for (QNetworkReply* reply : replies)
        reply->abort();
}

EngineApiClient::Call* EngineApiClient::start(quint16 port, const QByteArray& method, const QString& pathAndQuery,
    int timeoutMs, const QByteArray& body, const QString& contentType)
{
    EngineHttpClient::Request request;
    request.port = port;
    request.method = method;
    request.target = pathAndQuery.toUtf8();
    request.timeoutMs = timeoutMs;
    if (!body.isEmpty())
        request.body = body;
    if (!contentType.isEmpty())
        request.setContentType(contentType);
    return m_engine->start(std::move(request));
}

QCoro::Task<EngineApiClient::Result> EngineApiClient::get(quint16 port, QString pathAndQuery, int timeoutMs)
{
    return finish(start(port, "GET", pathAndQuery, timeoutMs));
}

QCoro::Task<EngineApiClient::Result> EngineApiClient::post(
    quint16 port, QString pathAndQuery, int timeoutMs, QByteArray body, QString contentType)
{
    return finish(start(port, "POST", pathAndQuery, timeoutMs, body, contentType));
}

QCoro::Task<bool> EngineApiClient::ping(quint16 port)
{
    const Result result = co_await get(port, QStringLiteral("/stats"), m_timeouts.pingMs);
    co_return result.isHttpReply&& http::isSuccessStatus(result.status);
}

QNetworkReply* EngineApiClient::getRemote(const QNetworkRequest& request)
{
    QNetworkReply* reply = m_remote->get(request);
    auto* resourceTimer = new QTimer(reply);
    resourceTimer->setSingleShot(true);
    connect(resourceTimer, &QTimer::timeout, reply, &QNetworkReply::abort);
    resourceTimer->start(m_timeouts.resourceMs);
    return reply;
}

} // namespace fernwake
