// Adds and transfer actions: the requests that change what the engine holds.

#include "engine/RqbitDaemonManager.h"

#include "model/BencodeDecoder.h"
#include "model/BencodeError.h"
#include "model/HttpJson.h"
#include "model/MagnetURI.h"
#include "model/TolerantURL.h"
#include "model/TorrentDescriptor.h"
#include "platform/AtomicFile.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <memory>

namespace fernwake {

namespace {

const QString kMagnetContentType = QStringLiteral("text/plain; charset=utf-8");
const QString kTorrentContentType = QStringLiteral("application/octet-stream");

// Gives nothing for bytes that are not valid UTF-8, so that callers can choose another message
// instead of showing replacement characters.
std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would keep it
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // The conversion runs when the result of decode is assigned to the string, so the error flag
    // can be asked only after that.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The first `count` user-perceived characters.
QString prefixCharacters(const QString& text, int count)
{
    // Counting graphemes keeps the cut from splitting a surrogate pair or parting a letter from
    // its combining accent.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count) {
        // -1 means that the text ended before count characters were seen, so it is returned whole.
        if (finder.toNextBoundary() < 0)
            return text;
        ++seen;
    }
    // The position is an offset in UTF-16 units, as left expects, and can be larger than count.
    return text.left(finder.position());
}

// The texts the feed service and the updater give for the same failures. Qt reports the transfer
// time-out as a cancellation ("Operation canceled"), and nothing else cancels this request without
// handling it first.
QString transportFailureText(const QNetworkReply* reply)
{
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        return QStringLiteral("The request timed out.");
    return reply->errorString();
}

// Reads a .torrent file: opened without blocking and only when it is a regular file (a FIFO would wait
// for a writer for ever, a device could stream without end), and never past the bencode reader's cap,
// whose own error a larger file gets.
QByteArray readTorrentFile(const QString& path)
{
    AtomicFile::ReadResult read = AtomicFile::read(path, BencodeDecoder::maxPayloadBytes);
    switch (read.status) {
    case AtomicFile::ReadResult::Status::ok:
        return std::move(read.bytes);
    case AtomicFile::ReadResult::Status::tooLarge:
        throw BencodeError::payloadTooLarge();
    case AtomicFile::ReadResult::Status::missing:
    case AtomicFile::ReadResult::Status::notRegular:
    case AtomicFile::ReadResult::Status::unreadable:
        break;
    }
    // Missing, not regular and unreadable share this error; its text carries the path and the
    // reason.
    throw FileSystemError(QStringLiteral("Couldn't read “%1”: %2").arg(path, read.error));
}

// One error for both places that notice a withdrawn add: after the download and after the engine's
// start.
TorrentDaemonError cancelledAddError()
{
    return TorrentDaemonError::engineRequestFailed(QStringLiteral("The add was cancelled."));
}

} // namespace

// Sorts the text into a magnet, a local file or a remote file. A magnet goes to the engine as
// text; the other two are read into memory, checked and sent as bytes. The checks come before
// postTorrentPayload, so a bad link or file fails before the engine is started for it. Arguments
// are taken by value because a coroutine can go on after the caller's own objects are gone.
QCoro::Task<qint64> RqbitDaemonManager::addMagnetOrRemoteTorrent(QString text, EngineConfiguration config,
    std::optional<QString> customOutputFolder, std::optional<bool> focusFirstEpisode, AddCancellation cancellation)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        throw TorrentDaemonError::invalidInput(QStringLiteral("Paste a magnet: link or .torrent URL."));

    if (trimmed.toLower().startsWith(QLatin1String("magnet:"))) {
        // The parsed magnet is not kept: the engine gets the trimmed text as it was pasted.
        if (!MagnetURI::parse(trimmed))
            throw TorrentDaemonError::invalidInput(
                QStringLiteral("Invalid magnet link: missing valid 40-hex or Base32 urn:btih hash."));
        co_return co_await postTorrentPayload(trimmed.toUtf8(), kMagnetContentType, std::move(config),
            std::move(customOutputFolder), focusFirstEpisode.value_or(false), std::move(cancellation));
    }

    const std::optional<QUrl> parsed = readTolerantURL(trimmed);
    // Text that yields no scheme stops here, since the scheme decides below how the bytes are
    // obtained.
    if (!parsed || parsed->scheme().isEmpty())
        throw TorrentDaemonError::invalidInput(
            QStringLiteral("Invalid URL format. Expected magnet:, https://, http://, or local .torrent file."));

    const QUrl& url = *parsed;
    const QString scheme = url.scheme().toLower();
    QByteArray body;
    if (scheme == QLatin1String("file")) {
        body = readTorrentFile(url.toLocalFile());
    } else if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        // The cancellation is copied, not moved, because postTorrentPayload needs it again after
        // the download.
        body = co_await fetchRemoteTorrent(url, cancellation);
    } else {
        throw TorrentDaemonError::invalidInput(QStringLiteral("Unsupported URL scheme '%1'.").arg(scheme));
    }
    // Only a check: the engine receives the bytes as they came.
    (void)TorrentDescriptor::parse(body);
    co_return co_await postTorrentPayload(std::move(body), kTorrentContentType, std::move(config),
        std::move(customOutputFolder), focusFirstEpisode.value_or(false), std::move(cancellation));
}

// Takes a path instead of a URL and then goes the same way: read, check, post. It hands on no
// cancellation.
QCoro::Task<qint64> RqbitDaemonManager::addLocalTorrentFile(QString path, EngineConfiguration config,
    std::optional<QString> customOutputFolder, std::optional<bool> focusFirstEpisode)
{
    QByteArray body = readTorrentFile(path);
    (void)TorrentDescriptor::parse(body);
    co_return co_await postTorrentPayload(std::move(body), kTorrentContentType, std::move(config),
        std::move(customOutputFolder), focusFirstEpisode.value_or(false));
}

// Downloads a .torrent file into memory and returns its bytes, or throws for a cancelled add, a
// transport failure, a failing status or content that is plainly something else. The reply is
// released with deleteLater on each way out except the one where the manager is gone.
QCoro::Task<QByteArray> RqbitDaemonManager::fetchRemoteTorrent(QUrl url, AddCancellation cancellation)
{
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", http::userAgent::remoteTorrent);
    // Qt measures the time without any bytes arriving, so a slow download that keeps moving is not
    // cut off.
    request.setTransferTimeout(m_api->timeouts().remoteTorrentMs);
    // The next settings keep the request apart from others: nothing is read from or saved to a
    // cache, stored cookies are neither sent nor added to, and remembered credentials are not
    // reused.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);

    QNetworkReply* reply = m_api->getRemote(request);
    // A body past the bencode reader's cap can only be refused with the cap's error, so reading stops one
    // byte past it instead of holding whatever the server sends.
    constexpr qsizetype cap = BencodeDecoder::maxPayloadBytes + 1;
    // Body and flag are shared with readSome, which stays connected to the reply and may outlast
    // this coroutine's frame when the manager goes away.
    auto body = std::make_shared<QByteArray>();
    auto capped = std::make_shared<bool>(false);
    auto readSome = [reply, body, capped] {
        if (*capped)
            return;
        // Asks for no more than is missing up to the cap, so the body cannot grow past it.
        body->append(reply->read(cap - body->size()));
        // The flag is set before abort, which finishes the reply with an error: the code after the
        // wait must already see that this end was intended.
        if (body->size() >= cap) {
            *capped = true;
            reply->abort();
        }
    };
    // With the reply as context the connection ends together with it, so the captured pointer is
    // not used afterwards.
    connect(reply, &QIODevice::readyRead, reply, readSome);
    cancellation.onCancel(reply, [reply] { reply->abort(); });
    if (!reply->isFinished()) {
        // The manager may be destroyed while the download runs: its client then aborts the reply, and this
        // request ends without touching the manager or the reply again (both go with the manager).
        const QPointer<RqbitDaemonManager> self(this);
        co_await reply;
        if (!self)
            throw managerGoneError();
    }

    // Tested before the transport error: a cancelled reply reports OperationCanceledError, which
    // transportFailureText would call a time-out.
    if (cancellation.isCancelled()) {
        reply->deleteLater();
        throw cancelledAddError();
    }
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // At the cap the reply's error comes from the abort in readSome, so it is not taken for a
    // failure and the body goes on to the checks below.
    if (!*capped) {
        if (isTransportFailure(reply)) {
            const QString message = transportFailureText(reply);
            reply->deleteLater();
            throw TransportError(message);
        }
        // Collects what the reply still holds, such as bytes that arrived before readyRead was
        // connected.
        readSome();
    }
    const int status = statusAttribute.toInt();
    const QString contentType = QString::fromLatin1(reply->rawHeader("Content-Type")).toLower();
    // Status and content type have been copied out by now; the reply is not used below.
    reply->deleteLater();

    // The status is tested before the content, because an error page is often HTML and would
    // otherwise be reported as a wrong link.
    if (!http::isSuccessStatus(status))
        throw TorrentDaemonError::engineRequestFailed(
            QStringLiteral("Remote server returned HTTP %1 while downloading .torrent.").arg(status));
    if (contentType.contains(QLatin1String("video/")) || contentType.contains(QLatin1String("audio/")))
        throw TorrentDaemonError::invalidInput(QStringLiteral(
            "This URL is a direct media stream rather than a .torrent file. Open it directly in Glowreel."));
    // The first byte catches a page sent under another type: a .torrent file is a bencoded
    // dictionary and starts with 'd'.
    if (contentType.contains(QLatin1String("text/html")) || body->startsWith('<'))
        throw TorrentDaemonError::invalidInput(
            QStringLiteral("The remote link returned an HTML web page instead of a "
                           ".torrent file. Copy the magnet: or .torrent link directly."));
    co_return *body;
}

// The common end of the adds: gets the engine running, settles the folder, posts the body, keeps
// the detail from the answer and returns the engine's id for the transfer.
QCoro::Task<qint64> RqbitDaemonManager::postTorrentPayload(QByteArray body, QString contentType,
    EngineConfiguration config, std::optional<QString> customOutputFolder, bool focusFirstEpisode,
    AddCancellation cancellation)
{
    Q_UNUSED(focusFirstEpisode);
    // The manager can be destroyed during the waits below. The QPointer then turns null, and no
    // member may be touched after a wait until it has been tested.
    const QPointer<RqbitDaemonManager> self(this);
    const quint16 port = co_await ensureRunning(config);
    if (!self)
        throw managerGoneError();
    // Withdrawn while the engine was being started: the engine must never see it.
    if (cancellation.isCancelled())
        throw cancelledAddError();

    // A custom folder made of blanks counts as none; any other is used trimmed.
    QString folder = config.defaultDownloadFolder;
    if (customOutputFolder && !customOutputFolder->trimmed().isEmpty())
        folder = customOutputFolder->trimmed();
    createFolder(folder);

    // The engine reads a bare "+" in a query value as a blank, so everything but unreserved characters
    // and "/" is escaped: a folder "A+B" must not land in "A B".
    const QString query =
        QStringLiteral("?overwrite=true&output_folder=") + QString::fromLatin1(QUrl::toPercentEncoding(folder, "/"));
    // The folder "/data/A+B" stands in this query as "/data/A%2BB".
    const HttpResult result =
        co_await m_api->post(port, QStringLiteral("/torrents") + query, m_api->timeouts().requestMs, body, contentType);
    if (!self)
        throw managerGoneError();
    // No HTTP answer at all is a transport error; an answer with a failing status is reported
    // below in the engine's own words.
    if (!result.isHttpReply)
        throw TransportError(result.transportError);
    if (http::isSuccessStatus(result.status)) {
        // parseAddResponse throws when the answer has no id, so nothing is stored then. The folder
        // is passed unescaped, as the fallback for an answer that names none.
        AddResponse response = parseAddResponse(result.body, folder);
        // Stored before the id is returned, so that the detail is in place as soon as the caller
        // knows the transfer.
        m_snapshots.details().insert(response.id, response.detail);
        co_return response.id;
    }
    const std::optional<QString> text = decodeUtf8(result.body);
    // Invalid UTF-8 and blank text are treated alike: both get the general message, since there is
    // nothing to quote.
    const QString trimmed = text ? text->trimmed() : QString();
    if (trimmed.isEmpty())
        throw TorrentDaemonError::engineRequestFailed(QStringLiteral("BitTorrent engine could not add transfer."));
    // The cut at 240 characters keeps a long answer from filling the message.
    throw TorrentDaemonError::engineRequestFailed(prefixCharacters(trimmed, 240));
}

// A running engine alone is not enough: the actions below dereference m_apiPort and rely on this
// test for it.
bool RqbitDaemonManager::engineIsRunningWithPort() const
{
    return engineIsRunning() && m_apiPort.has_value();
}

// Without a configuration a stopped engine stays stopped and this returns quietly. The callers
// deal with that later: postEmptyAction throws, while updateIncludedFiles ends without an error.
QCoro::Task<void> RqbitDaemonManager::startIfStopped(std::optional<EngineConfiguration> config)
{
    // ensureRunning checks the manager after each of its waits and throws when it is gone.
    if (!engineIsRunningWithPort() && config)
        co_await ensureRunning(*config);
}

// Starts a stopped engine first when a configuration is given, then sends the action. The manager
// is tested between the two because postEmptyAction is its member and reads its port. The other
// three actions begin in the same way.
QCoro::Task<void> RqbitDaemonManager::pauseTransfer(qint64 engineID, std::optional<EngineConfiguration> config)
{
    const QPointer<RqbitDaemonManager> self(this);
    co_await startIfStopped(std::move(config));
    if (!self)
        throw managerGoneError();
    co_await postEmptyAction(QStringLiteral("/torrents/%1/pause").arg(engineID));
}

QCoro::Task<void> RqbitDaemonManager::resumeTransfer(qint64 engineID, std::optional<EngineConfiguration> config)
{
    const QPointer<RqbitDaemonManager> self(this);
    co_await startIfStopped(std::move(config));
    if (!self)
        throw managerGoneError();
    // Resuming is called "start" in the engine's paths.
    co_await postEmptyAction(QStringLiteral("/torrents/%1/start").arg(engineID));
}

QCoro::Task<void> RqbitDaemonManager::removeTransfer(
    qint64 engineID, bool deleteFiles, std::optional<EngineConfiguration> config)
{
    const QPointer<RqbitDaemonManager> self(this);
    co_await startIfStopped(std::move(config));
    if (!self)
        throw managerGoneError();
    // deleteFiles chooses between two engine actions, "delete" and "forget".
    co_await postEmptyAction(QStringLiteral("/torrents/%1/%2")
                                 .arg(engineID)
                                 .arg(deleteFiles ? QStringLiteral("delete") : QStringLiteral("forget")));
    if (!self)
        throw managerGoneError();
    // Reached only when the engine accepted the removal: postEmptyAction throws on a refusal, so a
    // transfer that is still there keeps its detail.
    m_snapshots.forgetDetail(engineID);
}

QCoro::Task<void> RqbitDaemonManager::updateIncludedFiles(
    qint64 engineID, QList<qint64> fileIndices, std::optional<EngineConfiguration> config)
{
    const QPointer<RqbitDaemonManager> self(this);
    co_await startIfStopped(std::move(config));
    if (!self)
        throw managerGoneError();
    // Unlike in the other actions, an offline engine is no error here: the selection is not sent
    // and the call simply ends.
    if (!engineIsRunningWithPort())
        co_return;
    // Indices 0 and 2 are sent as {"only_files":[0,2]}; an empty list is sent as an empty array.
    QJsonArray indices;
    for (qint64 index : fileIndices)
        indices.append(index);
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("only_files"), indices}}).toJson(QJsonDocument::Compact);
    // Neither the reply nor a transport failure matters: the next snapshot reads the detail again.
    co_await m_api->post(*m_apiPort, QStringLiteral("/torrents/%1/update_only_files").arg(engineID),
        m_api->timeouts().fileSelectionMs, body, QStringLiteral("application/json"));
    if (!self)
        throw managerGoneError();
    // Dropped whatever the engine answered, because the kept detail may still carry the old
    // included flags.
    m_snapshots.forgetDetail(engineID);
}

// Sends an action without a body and turns a failure into an exception. After its one wait it uses
// nothing but locals, so it needs no test of the manager; a caller that goes on has to make its
// own, as removeTransfer does.
QCoro::Task<void> RqbitDaemonManager::postEmptyAction(QString path)
{
    if (!engineIsRunningWithPort())
        throw TorrentDaemonError::engineRequestFailed(QStringLiteral("BitTorrent engine is currently offline."));
    const HttpResult result = co_await m_api->post(*m_apiPort, path, m_api->timeouts().actionMs);
    if (!result.isHttpReply)
        throw TransportError(result.transportError);
    if (http::isSuccessStatus(result.status))
        co_return;
    // An answer that is not UTF-8 is reported by its status instead, for example "HTTP 500".
    const std::optional<QString> text = decodeUtf8(result.body);
    throw TorrentDaemonError::engineRequestFailed(
        text ? prefixCharacters(*text, 200) : QStringLiteral("HTTP %1").arg(result.status));
}

} // namespace fernwake
