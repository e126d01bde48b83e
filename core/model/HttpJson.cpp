/*
 * Sets up network sessions that keep no cookies, and reads whole numbers out of JSON. A new
 * session has its cookie jar replaced, its cache removed and its redirect rule set before the
 * caller gets it, so its first request already follows them.
 */
#include "model/HttpJson.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkRequest>
#include <QVariant>

#include <cmath>

namespace fernwake {

namespace {

// Keeps no cookies, not even for the life of the process.
class DiscardingCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

} // namespace

QNetworkAccessManager* http::makeCookieFreeSession(QObject* parent)
{
    auto* session = new QNetworkAccessManager(parent);
    discardCookies(session);
    session->setCache(nullptr);
    session->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    return session;
}

void http::discardCookies(QNetworkAccessManager* session)
{
    // The manager takes ownership of the jar, so nothing here deletes it.
    session->setCookieJar(new DiscardingCookieJar(session));
}

QByteArray http::userAgent::updateCheck(const QString& currentVersion)
{
    return QStringLiteral("Fernwake/%1 (Linux)").arg(currentVersion).toUtf8();
}

std::optional<qint64> json::integerValue(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // QJsonValue keeps whole numbers that fit 64 bits as integers; a double counts when it is whole and
    // within [-2^63, 2^63).
    const QVariant variant = value.toVariant();
    // Integers leave here without passing through a double, which is exact only up to 2^53:
    // 9007199254740993 would come back as 9007199254740992.
    if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int)
        return variant.toLongLong();
    const double number = value.toDouble();
    // The upper bound is exclusive because 2^63 does not fit and casting it would be undefined;
    // -2^63 fits exactly. So 3.0 gives 3, while 3.5 gives nothing.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9.2233720368547758e18
        || number >= 9.2233720368547758e18)
        return std::nullopt;
    return static_cast<qint64>(number);
}

} // namespace fernwake
