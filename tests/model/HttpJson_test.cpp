/*
 * Checks the whole-number reader for JSON values, the success test for HTTP status codes, and a
 * network session that keeps no cookies, all without sending a request.
 */
#include "model/HttpJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>

#include <gtest/gtest.h>

#include <limits>

using namespace fernwake;

namespace {

// Goes through Qt's parser, which keeps a whole number exact to 64 bits, where a QJsonValue built
// from a double holds just the double.
QJsonValue parsed(const char* number)
{
    return QJsonDocument::fromJson(QByteArray("{\"v\":") + number + "}").object().value(QStringLiteral("v"));
}

} // namespace

TEST(HttpJson, IntegerReaderTakesEveryWholeNumberOfSixtyFourBitsAndNothingElse)
{
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    // The limits are the hard part: -2^63 is exactly a double and fits, while 2^63 is one more
    // than the largest qint64 and has to be refused before a cast, which would be undefined. The
    // value counts and not the spelling, so 1e3 is whole.
    const struct {
        QJsonValue value;
        std::optional<qint64> expected;
    } cases[] = {
        {parsed("0"), 0},
        {parsed("-7"), -7},
        {parsed("9223372036854775807"), max},
        {parsed("-9223372036854775808"), min},
        {QJsonValue(-9223372036854775808.0), min},
        {QJsonValue(9223372036854775808.0), std::nullopt},
        {parsed("1e3"), 1000},
        {parsed("1.5"), std::nullopt},
        {QJsonValue(std::numeric_limits<double>::infinity()), std::nullopt},
        {QJsonValue(QStringLiteral("4")), std::nullopt},
        {QJsonValue(true), std::nullopt},
        {QJsonValue(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json::integerValue(c.value), c.expected)
            << QJsonDocument(QJsonObject{{"v", c.value}}).toJson().toStdString();
}

TEST(HttpJson, SuccessIsExactlyTheTwoHundreds)
{
    EXPECT_FALSE(http::isSuccessStatus(199));
    EXPECT_TRUE(http::isSuccessStatus(200));
    EXPECT_TRUE(http::isSuccessStatus(299));
    EXPECT_FALSE(http::isSuccessStatus(300));
    EXPECT_FALSE(http::isSuccessStatus(0));
}

TEST(HttpJson, CookieFreeSessionNeitherStoresNorSendsCookies)
{
    QObject owner;
    QNetworkAccessManager* session = http::makeCookieFreeSession(&owner);
    const QUrl url(QStringLiteral("http://127.0.0.1/"));
    // The jar answers false for a cookie it did not take, and then has none to offer for the same
    // URL.
    EXPECT_FALSE(session->cookieJar()->setCookiesFromUrl({QNetworkCookie("a", "b")}, url));
    EXPECT_TRUE(session->cookieJar()->cookiesForUrl(url).isEmpty());
    EXPECT_EQ(session->cache(), nullptr);
    // This policy follows redirects, but not from https down to http.
    EXPECT_EQ(session->redirectPolicy(), QNetworkRequest::NoLessSafeRedirectPolicy);
}
