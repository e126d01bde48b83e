#pragma once

// What every HTTP client in the core needs alike: the 2xx check, a session that keeps no cookies, the
// one reader of JSON integers and the User-Agent texts the servers see.

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>

class QNetworkAccessManager;
class QObject;

namespace fernwake::http {

constexpr bool isSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

// A session that sends and stores no cookies, caches nothing and follows only redirects that do not
// lower security. Owned by parent.
QNetworkAccessManager* makeCookieFreeSession(QObject* parent);
// Gives an existing session the cookie jar that keeps nothing.
void discardCookies(QNetworkAccessManager* session);

// The User-Agent texts, as the servers have always seen them.
namespace userAgent {
// Remote .torrent downloads.
inline const QByteArray remoteTorrent = QByteArrayLiteral("Fernwake/1.0 (Linux)");
// Feed requests of the RSS automation.
inline const QString feed = QStringLiteral("Fernwake/1.1.2 (Linux; Native RSS Engine)");
// The anime-database and podcast-directory look-ups.
inline const QString lookup = QStringLiteral("Fernwake/1.1.2 (Linux)");
// The update check, for the running version.
QByteArray updateCheck(const QString& currentVersion);
// The update download.
inline const QByteArray updateDownload = QByteArrayLiteral("Fernwake/Updater (Linux)");
} // namespace userAgent

} // namespace fernwake::http

namespace fernwake::json {

// A JSON number that is a whole number within the signed 64-bit range (both ends included); anything
// else, a fraction or another JSON type, is nothing.
std::optional<qint64> integerValue(const QJsonValue& value);

} // namespace fernwake::json
