/*
 * Finds a newer release, downloads and unpacks it, and starts the script that swaps it in for the
 * running application. checkForUpdates turns a manifest into an AppReleaseInfo;
 * downloadAndStageUpdate streams that release's image into a staging folder, hashing as it writes,
 * and a worker thread checks and copies the application out; prepareRestartAndInstall runs the
 * swap script or hands the image over. The two network operations are coroutines that can outlive
 * the service, so they test m_lifetime after waiting on a reply, before using a member again. A
 * failed download removes its staging folder; a staged one leaves that to the swap script.
 */
#include "update/AppUpdateService.h"
#include "platform/FolderEntries.h"

#include "model/HttpJson.h"
#include "platform/CodeSignature.h"
#include "platform/DiskImage.h"
#include "update/UpdateEndpointSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroNetworkReply>

#include <cerrno>
#include <coroutine>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fernwake {

namespace {

// Body bytes are written and hashed in pieces of this size, and a capped body is read with it as
// the network buffer limit.
constexpr qsizetype kDownloadChunkSize = 65536;
// 16 chunks of 65536 bytes, so at most 1 MiB of a download waits in memory ahead of the disk
// writes.
constexpr qint64 kDownloadReadBufferSize = 16 * kDownloadChunkSize;
// Stands in for the total when the reply announces no usable length; progress is then only an
// estimate, and a longer download rests at kProgressCap.
constexpr double kDefaultExpectedLength = 10000000.0;
// Progress stays below 1.0 while bytes arrive; 1.0 is sent once, after the file has been closed
// without an error.
constexpr double kProgressCap = 0.99;
constexpr double kProgressStep = 0.02;

// What an operation resumed by its service's destruction ends with.
void throwIfServiceGone(const std::weak_ptr<const char>& lifetime)
{
    // The coroutine holds its own weak reference because the service, and with it every member,
    // may be gone after a co_await. Call this before touching a member again.
    if (lifetime.expired())
        throw AppUpdateError::networkFailure(QStringLiteral("The update service was stopped."));
}

// Deletion waits for the event loop because a coroutine is often resumed from inside the reply's
// own finished or readyRead signal, where deleting the sender at once would pull it away from
// under the signal.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const
    {
        if (reply)
            reply->deleteLater();
    }
};
using ReplyHandle = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// Resumes once the reply has bytes to read or has finished, whichever comes first.
class ReplyActivity {
public:
    explicit ReplyActivity(QNetworkReply* reply)
        : m_reply(reply)
    { }

    // A finished reply emits nothing more, so suspending on one would wait for ever. With unread
    // bytes this is true as well, so a caller has to read before it awaits again or its loop
    // spins.
    bool await_ready() const noexcept { return m_reply->bytesAvailable() > 0 || m_reply->isFinished(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        // Shared because the lambda needs both connections, and neither exists until after the
        // lambda has been made and copied into them.
        auto connections = std::make_shared<std::pair<QMetaObject::Connection, QMetaObject::Connection>>();
        auto resume = [connections, handle]() {
            // Both connections go before the coroutine continues: finished often follows
            // readyRead, and a second resume of the same handle would be undefined behaviour.
            QObject::disconnect(connections->first);
            QObject::disconnect(connections->second);
            handle.resume();
        };
        // The reply is also the context object, so destroying it removes both connections and no
        // stale handle is called.
        connections->first = QObject::connect(m_reply, &QIODevice::readyRead, m_reply, resume);
        connections->second = QObject::connect(m_reply, &QNetworkReply::finished, m_reply, resume);
    }

    void await_resume() const noexcept { }

private:
    QNetworkReply* m_reply;
};

// Spaces go first so that the "v" is the first character when it is tested: " v1.2.3 " gives
// "1.2.3".
QString trimmedVersion(const QString& text)
{
    QString version = text.trimmed();
    if (version.startsWith(QLatin1Char('v')) || version.startsWith(QLatin1Char('V')))
        version.remove(0, 1);
    return version;
}

// A URL given by the manifest, used only when it is https.
std::optional<QUrl> httpsURL(const QJsonValue& value)
{
    // A missing value, a number and a malformed address all give nullopt, which makes
    // parseReleaseManifest use the address it builds from the release folder.
    if (!value.isString())
        return std::nullopt;
    // Strict mode makes a malformed address invalid where the tolerant default would try to repair
    // it.
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https"))
        return std::nullopt;
    return url;
}

std::optional<QUrl> formedURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    // Text without a scheme would parse as a valid relative address, which cannot be requested.
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

// A version text as a piece of a file or folder name: the label after "-" or "+" may hold anything.
QString pathSafe(const QString& version)
{
    // For example, "1.2.0-rc/1" becomes "1.2.0-rc_1". Left in, the slash would add a folder level
    // to the staging path. The release itself keeps its version unchanged; only file and folder
    // names use this form.
    QString safe = version;
    for (QChar& c : safe) {
        if (c == QLatin1Char('/') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    return safe;
}

// Gives -1 when there is no HTTP status, as for a connection that failed before any header or an
// address that is not HTTP. Callers therefore test for a negative status apart from the 2xx range.
int httpStatus(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : -1;
}

// Neither operation aborts its own replies, so a cancelled one is the transfer time-out, which Qt
// reports as "Operation canceled".
QString failureMessage(QNetworkReply* reply)
{
    // The service's destructor aborts replies too, but the operations test m_lifetime before they
    // ask for this text, so that case never reads as a time-out.
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return QStringLiteral("The request timed out.");
    return reply->errorString();
}

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void removeQuietly(const QString& path)
{
    // Errors are dropped because this cleans up on paths that already have a failure to report. A
    // path that does not exist counts as removed, and a symbolic link is removed without following
    // it.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), ignored);
}

// Copies an unpacked application out of the image: links stay links, and the copy is writable by its
// owner so that a later update can replace it.
void copyTree(const std::string& from, const std::string& to)
{
    // lstat describes a link itself; stat would describe its target, and links inside the
    // application would be copied as full files or folders.
    struct stat st { };
    if (::lstat(from.c_str(), &st) != 0)
        throw FileSystemError(
            QStringLiteral("Could not read %1: %2").arg(QFile::decodeName(from.c_str()), systemMessage(errno)));
    if (S_ISLNK(st.st_mode)) {
        // One byte more than the reported length, because readlink cuts a long target without an
        // error. With a size of 10 the buffer holds 11 bytes: a result of 10 fits, while 11 means
        // the target may have been cut and is refused.
        std::string target(size_t(st.st_size) + 1, '\0');
        const ssize_t length = ::readlink(from.c_str(), target.data(), target.size());
        if (length < 0 || size_t(length) >= target.size())
            throw FileSystemError(
                QStringLiteral("Could not read %1: %2").arg(QFile::decodeName(from.c_str()), systemMessage(errno)));
        // readlink adds no terminating NUL, so the string is cut to the bytes it returned before
        // it is used as a path.
        target.resize(size_t(length));
        if (::symlink(target.c_str(), to.c_str()) != 0)
            throw FileSystemError(
                QStringLiteral("Could not create %1: %2").arg(QFile::decodeName(to.c_str()), systemMessage(errno)));
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        // Owner-only until the children are in place, since a folder taken over as read-only could
        // not be filled. The source's permission bits are applied last with owner access added:
        // 0555 ends as 0755. mkdir also fails when the target exists, so a copy never merges into
        // an older one.
        if (::mkdir(to.c_str(), 0700) != 0)
            throw FileSystemError(
                QStringLiteral("Could not create %1: %2").arg(QFile::decodeName(to.c_str()), systemMessage(errno)));
        const auto names = folderEntries(from);
        if (!names)
            throw FileSystemError(
                QStringLiteral("Could not read %1: %2").arg(QFile::decodeName(from.c_str()), systemMessage(errno)));
        for (const auto& name : *names)
            copyTree(from + '/' + name, to + '/' + name);
        ::chmod(to.c_str(), (st.st_mode & 0777) | 0700);
        return;
    }
    // Pipes, sockets and devices end the copy here, before open, which could block on a pipe that
    // has no writer.
    if (!S_ISREG(st.st_mode))
        throw FileSystemError(QStringLiteral("Could not copy %1: not a file").arg(QFile::decodeName(from.c_str())));
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        throw FileSystemError(
            QStringLiteral("Could not read %1: %2").arg(QFile::decodeName(from.c_str()), systemMessage(errno)));
    // O_EXCL refuses an existing target, and the file stays private to its owner while it is
    // filled. Afterwards the source's permission bits are set with owner write added, so 0555
    // becomes 0755 and 0444 becomes 0644.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        // Saved before close, which may overwrite errno and with it the reason that open failed.
        const int error = errno;
        ::close(in);
        throw FileSystemError(
            QStringLiteral("Could not create %1: %2").arg(QFile::decodeName(to.c_str()), systemMessage(error)));
    }
    std::vector<char> buffer(1 << 16);
    // The first errno met, or 0. Errors are collected here and thrown only after both descriptors
    // are closed, so a failed copy leaks neither.
    int failure = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        // A signal interrupted the call before any byte was moved; this is no failure, and the
        // read is simply repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got < 0)
                failure = errno;
            break;
        }
        // write may take fewer bytes than it was given, so the rest is offered again from where it
        // stopped: after 40000 of 65536 bytes, the next call offers 25536.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                // A write of zero bytes sets no errno, so EIO stands in. Without this the loop
                // would offer the same bytes for ever.
                failure = put < 0 ? errno : EIO;
                break;
            }
            done += put;
        }
        // The break above leaves only the inner loop; this one stops the reading too.
        if (failure)
            break;
    }
    ::close(in);
    // Some file systems report a failed write only at close, so its result counts. An earlier
    // failure is kept, as it is the cause.
    if (::close(out) != 0 && !failure)
        failure = errno;
    if (failure)
        throw FileSystemError(
            QStringLiteral("Could not copy %1: %2").arg(QFile::decodeName(from.c_str()), systemMessage(failure)));
    ::chmod(to.c_str(), (st.st_mode & 0777) | 0200);
}

// What the staging task ended with; thrown as an error on the caller's side, since only QException
// crosses a QFuture.
struct StageOutcome {
    // Starts as success; stageFromImage replaces it at the first step that fails.
    enum class Kind { staged, mountFailed, appBundleMissing, signatureInvalid, fileSystem } kind = Kind::staged;
    QString message;
};

// Runs on a worker thread and works on its own copies of the arguments, so it needs nothing from
// the service. The order matters: attach the image, find the application, verify it, and only then
// copy it to the staging folder.
StageOutcome stageFromImage(const QString& imagePath, const QString& mountPoint, const QString& stagedAppPath,
    const QString& runningApplicationFolder, DiskImage::Limits limits)
{
    const DiskImage::AttachResult attached = DiskImage::attach(imagePath, mountPoint, limits);
    // Returns before the detach at the end, because nothing was attached.
    if (!attached.ok)
        return {StageOutcome::Kind::mountFailed, attached.message};

    StageOutcome outcome;
    const QString appInImage = mountPoint + QStringLiteral("/Fernwake.app");
    struct stat st { };
    // lstat needs only an entry of that name, so a link whose target is missing counts as present
    // here and goes on to the signature check.
    if (::lstat(QFile::encodeName(appInImage).constData(), &st) != 0) {
        outcome = {StageOutcome::Kind::appBundleMissing, {}};
    } else {
        // The publisher key comes from the application that is running now, never from the image,
        // so an update has to carry the signature of the same publisher. Without a readable key no
        // update can be accepted, which is reported as an invalid signature as well.
        const auto key = CodeSignature::publisherKey(runningApplicationFolder);
        if (!key || !CodeSignature::verify(appInImage, *key)) {
            outcome = {StageOutcome::Kind::signatureInvalid, {}};
        } else {
            try {
                // exists follows links and is false for one whose target is missing, hence the
                // second test. Anything left at this path would make mkdir or open in copyTree
                // fail.
                if (QFileInfo::exists(stagedAppPath) || QFileInfo(stagedAppPath).isSymLink()) {
                    std::error_code error;
                    std::filesystem::remove_all(
                        std::filesystem::path(QFile::encodeName(stagedAppPath).toStdString()), error);
                    if (error)
                        throw FileSystemError(QStringLiteral("Could not remove %1: %2")
                                                  .arg(stagedAppPath, QString::fromLocal8Bit(error.message().c_str())));
                }
                copyTree(QFile::encodeName(appInImage).toStdString(), QFile::encodeName(stagedAppPath).toStdString());
            } catch (const FileSystemError& error) {
                outcome = {StageOutcome::Kind::fileSystem, error.description()};
            }
        }
    }
    // Refusals and copy failures reach this line too, since they only set the outcome. The image
    // has to be detached before the caller removes the staging folder that holds the mount point.
    DiskImage::detach(mountPoint);
    return outcome;
}

// A body read no further than its cap: a reply past it is aborted as soon as it shows, by its announced
// length or by its bytes, and what came is dropped.
struct CappedBody {
    QByteArray bytes;
    bool tooLarge = false;
    // The reply's HTTP status, -1 when it is no HTTP reply. Taken before the first read: reading a file
    // address makes Qt report a status of 200 for it.
    int status = -1;
};

QCoro::Task<CappedBody> readCapped(QNetworkReply* reply, qint64 cap)
{
    // The network thread holds no more than this ahead of the reads below.
    reply->setReadBufferSize(kDownloadChunkSize);
    // Holds at most cap + 1 bytes at any time, whatever the server sends.
    CappedBody body;
    bool statusTaken = false;
    for (;;) {
        // Looked up again on each round, because the header may not have arrived yet when the loop
        // starts.
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!statusTaken && (announced.isValid() || reply->bytesAvailable() > 0 || reply->isFinished())) {
            body.status = httpStatus(reply);
            statusTaken = true;
        }
        if (announced.isValid() && announced.toLongLong() > cap)
            body.tooLarge = true;
        else if (reply->isOpen()) // a failed reply closes itself
            body.bytes += reply->read(cap + 1 - body.bytes.size());
        // The read above asks for one byte beyond the cap to tell a full body from one that is too
        // long. With a cap of 100 and 60 bytes held it asks for 41: a body of 100 bytes passes,
        // and byte 101 marks it as too large.
        if (body.tooLarge || body.bytes.size() > cap) {
            body.bytes.clear();
            body.tooLarge = true;
            reply->abort();
            co_return body;
        }
        // Finished alone is not enough, because a finished reply can still hold unread bytes in
        // its buffer.
        if (reply->isFinished() && reply->bytesAvailable() == 0)
            co_return body;
        co_await ReplyActivity(reply);
    }
}

QString appendedLines(const QStringList& lines)
{
    // No newline follows the last line.
    return lines.join(QLatin1Char('\n'));
}

// A file address always names an absolute path; a relative one is taken against the current folder,
// which the script inherits. Absolute, no path can be read by sh, mv or rm as an option.
QString absolutePath(const QString& path)
{
    // An empty path stays empty. Resolved against the current folder it would name that folder,
    // and the swap script would then move or delete it.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return path;
    return QDir::current().absoluteFilePath(path);
}

// The shell drops NUL characters from a script, so such a path would name another file there.
bool holdsNul(const QString& path)
{
    return path.contains(QChar(u'\0'));
}

} // namespace

// The folder is where the publisher key for staged updates is read from; when the caller gives
// none, the running application is looked up.
AppUpdateService::AppUpdateService(QNetworkAccessManager* session, QString runningApplicationFolder, Limits limits)
    : m_session(session)
    , m_runningApplicationFolder(runningApplicationFolder.isEmpty() ? CodeSignature::runningApplicationFolder()
                                                                    : std::move(runningApplicationFolder))
    , m_limits(limits)
{ }

// The primary address comes first, and checkForUpdates keeps this order. Addresses that do not
// parse are left out, so the list may be empty; a check given an empty list ends with
// invalidManifest.
QList<QUrl> AppUpdateService::manifestEndpoints()
{
    const UpdateEndpointSettings settings = UpdateEndpointSettings::current();
    QList<QUrl> endpoints;
    for (const QString& text : {settings.primaryManifestEndpoint, settings.fallbackManifestEndpoint}) {
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid())
            endpoints.append(url);
    }
    return endpoints;
}

AppUpdateService::~AppUpdateService()
{
    // The operations hold weak references to this. It has to expire before the first abort, so
    // that an operation resumed inside abort ends by throwing.
    m_lifetime.reset();
    // Aborting emits finished at once, which resumes the waiting operation; it must see the service as
    // gone, and it may not start another request here.
    const QList<QPointer<QNetworkReply>> replies = std::exchange(m_inFlight, {});
    // Walks a local copy, since abort runs waiting coroutines in the middle of the loop. The
    // guarded pointers read as null for replies that are already deleted.
    for (const QPointer<QNetworkReply>& reply : replies) {
        if (reply && !reply->isFinished())
            reply->abort();
    }
}

// Both network operations start their requests here, so that the destructor can find and abort
// them. The caller owns the reply and wraps it in a ReplyHandle; the service keeps only a guarded
// pointer.
QNetworkReply* AppUpdateService::startTracked(const QNetworkRequest& request, int deadlineMs) const
{
    // Ended replies are dropped at each new request, which keeps the list from growing over the
    // life of the service.
    m_inFlight.removeIf([](const QPointer<QNetworkReply>& reply) { return !reply || reply->isFinished(); });
    QNetworkReply* reply = m_session->get(request);
    m_inFlight.append(reply);
    // The transfer time-out starts over with every byte, so a server that drips holds a request for ever
    // without this. The abort reads as the time-out it is ("Operation canceled").
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply] {
        if (!reply->isFinished())
            reply->abort();
    });
    // The timer is a child of the reply and is destroyed with it, so it cannot fire for a reply
    // that no longer exists.
    deadline->start(deadlineMs);
    return reply;
}

QString AppUpdateService::releaseBucketBase()
{
    return UpdateEndpointSettings::current().releaseBucketBase;
}

// Reads one to four numbers and ignores a label: "v1.2.3-beta" gives 1, 2, 3, and so does
// "1.2.3+7". Anything else gives nullopt, and the version cannot be compared.
std::optional<QList<std::int64_t>> AppUpdateService::parseSemverComponents(const QString& version)
{
    const QString text = trimmedVersion(version);
    if (text.isEmpty())
        return std::nullopt;
    qsizetype cut = text.size();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')) {
            cut = i;
            break;
        }
    }
    const QString core = text.left(cut);
    if (core.isEmpty())
        return std::nullopt;
    // Empty pieces are kept so that they can be refused below; skipping them would read "1..2" as
    // "1.2".
    const QStringList pieces = core.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (pieces.isEmpty() || pieces.size() > 4)
        return std::nullopt;
    QList<std::int64_t> numbers;
    for (const QString& piece : pieces) {
        if (piece.isEmpty())
            return std::nullopt;
        for (const QChar c : piece) {
            // Plain ASCII digits only, which rules out signs, spaces and the digits of other
            // scripts before the conversion.
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        bool ok = false;
        const qlonglong value = piece.toLongLong(&ok, 10);
        // A number too large for 64 bits fails the conversion and makes the whole version
        // unreadable; it is not cut to fit.
        if (!ok || value < 0)
            return std::nullopt;
        numbers.append(value);
    }
    return numbers;
}

// Compares piece by piece as numbers, so "1.10" is newer than "1.9". A version that cannot be read
// gives false in either direction, and since labels are ignored, "1.2.0-beta" and "1.2.0" count as
// equal.
bool AppUpdateService::isNewerVersion(const QString& remote, const QString& current)
{
    const auto r = parseSemverComponents(remote);
    const auto c = parseSemverComponents(current);
    if (!r || !c)
        return false;
    const qsizetype length = std::max(r->size(), c->size());
    for (qsizetype i = 0; i < length; ++i) {
        const std::int64_t a = i < r->size() ? r->at(i) : 0;
        const std::int64_t b = i < c->size() ? c->at(i) : 0;
        if (a != b)
            return a > b;
    }
    return false;
}

bool AppUpdateService::isNewerRelease(const QString& remoteVersion, std::optional<std::int64_t> remoteBuild,
    const QString& currentVersion, std::optional<std::int64_t> currentBuild)
{
    if (isNewerVersion(remoteVersion, currentVersion))
        return true;
    // Builds decide only when neither version is newer than the other, and only when both are
    // known. Version 1.2 build 8 replaces 1.2 build 7, but 1.1 build 9 does not.
    return !isNewerVersion(currentVersion, remoteVersion) && remoteBuild && currentBuild
        && *remoteBuild > *currentBuild;
}

// Accepts lower-case digits only, so callers convert the text first. That also lets a digest be
// compared directly with the output of toHex.
bool AppUpdateService::isValidSHA256Hex(const QString& text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool letter = c >= QLatin1Char('a') && c <= QLatin1Char('f');
        if (!digit && !letter)
            return false;
    }
    return true;
}

// Returns the first digest that starts a line, in lower case. The file names after the digests are
// not looked at, so with several entries the first one counts.
std::optional<QString> AppUpdateService::parseSHA256Sums(const QString& text)
{
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A "\r\n" pair counts as two breaks and leaves an empty line between them, which the loop
        // below skips.
        const bool lineBreak =
            c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
        if (lineBreak) {
            lines.append(current);
            current.clear();
        } else {
            current.append(text[i]);
        }
    }
    // The last line may end without a break, so what is left is added here.
    lines.append(current);
    static const QRegularExpression blanks(QStringLiteral("[ \t]+"));
    for (const QString& raw : std::as_const(lines)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const QStringList pieces = line.split(blanks, Qt::SkipEmptyParts);
        if (pieces.isEmpty())
            continue;
        const QString candidate = pieces.first().toLower();
        if (isValidSHA256Hex(candidate))
            return candidate;
    }
    return std::nullopt;
}

// Only a readable version and a usable download address are required. Any other field that is
// missing or malformed is left empty or replaced by a built address, so it does not stop the
// update from being offered.
std::optional<AppReleaseInfo> AppUpdateService::parseReleaseManifest(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    const QJsonValue versionValue = object.value(QLatin1String("version"));
    if (!versionValue.isString())
        return std::nullopt;
    const QString version = trimmedVersion(versionValue.toString());
    if (!parseSemverComponents(version))
        return std::nullopt;

    const QString base = releaseBucketBase();
    // With version 1.2.3 the built addresses end in "/v1.2.3/Fernwake-1.2.3.dmg" and
    // "/v1.2.3/SHA256SUMS.txt". The "v" is added here because trimmedVersion has removed it.
    const QString folder = base + QStringLiteral("/v") + version;
    AppReleaseInfo release;
    release.version = version;

    if (auto url = httpsURL(object.value(QLatin1String("downloadUrl"))))
        release.downloadURL = *url;
    else if (auto formed = formedURL(folder + QStringLiteral("/Fernwake-") + version + QStringLiteral(".dmg")))
        release.downloadURL = *formed;
    else
        return std::nullopt;

    if (auto url = httpsURL(object.value(QLatin1String("sha256Url"))))
        release.sha256URL = *url;
    else
        release.sha256URL = formedURL(folder + QStringLiteral("/SHA256SUMS.txt"));

    const QJsonValue digestValue = object.value(QLatin1String("sha256"));
    if (digestValue.isString()) {
        const QString digest = digestValue.toString().trimmed().toLower();
        // A digest of the wrong form is treated as absent, which makes checkForUpdates look for
        // one in the checksum file.
        if (isValidSHA256Hex(digest))
            release.sha256 = digest;
    }

    release.build = json::integerValue(object.value(QLatin1String("build")));

    const QJsonValue notesValue = object.value(QLatin1String("releaseNotes"));
    if (notesValue.isString()) {
        const QString notes = notesValue.toString().trimmed();
        if (!notes.isEmpty())
            release.releaseNotes = notes;
    }
    return release;
}

// The parameters are taken by value because a coroutine keeps them in its own frame, where they
// stay valid across each co_await even when the caller's objects are gone. A result of nullopt
// means that no newer release was found.
QCoro::Task<std::optional<AppReleaseInfo>> AppUpdateService::checkForUpdates(
    QString currentVersion, std::optional<std::int64_t> currentBuild, QList<QUrl> endpoints) const
{
    const std::weak_ptr<const char> lifetime = m_lifetime;
    const QByteArray userAgent = http::userAgent::updateCheck(currentVersion);
    // What the caller gets when the list is empty. Each endpoint that fails replaces it, so
    // otherwise the last failure is the one reported.
    AppUpdateError lastError = AppUpdateError::invalidManifest();

    // A transport failure or an HTTP error moves on to the next endpoint. A reply that arrives but
    // is no manifest ends the check at once, and so does one that offers nothing newer.
    for (const QUrl& endpoint : std::as_const(endpoints)) {
        QNetworkRequest request(endpoint);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setTransferTimeout(m_limits.checkTimeoutMs);
        request.setRawHeader("User-Agent", userAgent);
        request.setRawHeader("Cache-Control", "no-cache");
        ReplyHandle reply(startTracked(request, m_limits.checkDeadlineMs));
        const CappedBody manifest = co_await readCapped(reply.get(), m_limits.maxManifestBytes);
        throwIfServiceGone(lifetime);

        const int status = manifest.status;
        // Tested before the reply's own error, because Qt also turns a status such as 404 into a
        // network error, and the short "HTTP 404" would be lost.
        if (status >= 0 && !http::isSuccessStatus(status)) {
            lastError = AppUpdateError::networkFailure(QStringLiteral("HTTP %1").arg(status));
            continue;
        }
        // No manifest is that large: the reply is not one.
        if (manifest.tooLarge)
            throw AppUpdateError::invalidManifest();
        if (reply->error() != QNetworkReply::NoError) {
            lastError = AppUpdateError::networkFailure(failureMessage(reply.get()));
            continue;
        }
        // The reply ended without an error but has no HTTP status, so it did not come from a web
        // server and its body is not used.
        if (status < 0) {
            lastError = AppUpdateError::networkFailure(QStringLiteral("HTTP 0"));
            continue;
        }

        std::optional<AppReleaseInfo> release = parseReleaseManifest(manifest.bytes);
        if (!release)
            throw AppUpdateError::invalidManifest();
        if (!isNewerRelease(release->version, release->build, currentVersion, currentBuild))
            co_return std::nullopt;

        // The extra request is made only when the manifest itself gave no usable digest.
        if (!release->sha256 && release->sha256URL) {
            QNetworkRequest sumsRequest(*release->sha256URL);
            sumsRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
            sumsRequest.setTransferTimeout(m_limits.checkTimeoutMs);
            sumsRequest.setRawHeader("User-Agent", userAgent);
            ReplyHandle sums(startTracked(sumsRequest, m_limits.checkDeadlineMs));
            const CappedBody sumsBody = co_await readCapped(sums.get(), m_limits.maxManifestBytes);
            throwIfServiceGone(lifetime);
            const int sumsStatus = sumsBody.status;
            // A failure here does not end the check. The release is returned without a digest, and
            // downloadAndStageUpdate then refuses it with checksumMismatch, whose expected digest
            // is empty.
            if (!sumsBody.tooLarge && sums->error() == QNetworkReply::NoError && http::isSuccessStatus(sumsStatus)) {
                const QByteArray& body = sumsBody.bytes;
                QStringDecoder decoder(QStringDecoder::Utf8);
                const QString text = decoder(body);
                // Text that is not valid UTF-8 is dropped whole; no digest is looked for in a
                // partly decoded file.
                if (!decoder.hasError()) {
                    if (auto digest = parseSHA256Sums(text)) {
                        AppReleaseInfo withDigest = *release;
                        withDigest.sha256 = *digest;
                        co_return withDigest;
                    }
                }
            }
        }
        co_return release;
    }
    throw AppUpdateError(lastError);
}

// Ends with a staging folder that holds the image and the application copied out of it, or throws.
// onProgress gets rising values up to 1.0, and onVerifying follows once all the bytes are on disk.
QCoro::Task<StagedAppUpdate> AppUpdateService::downloadAndStageUpdate(AppReleaseInfo release, QUrl cacheParentDirectory,
    std::function<void(double)> onProgress, std::function<void()> onVerifying) const
{
    const std::weak_ptr<const char> lifetime = m_lifetime;
    // Six characters of a fresh UUID keep two downloads of the same version apart, so neither
    // writes into or removes the folder of the other.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(6);
    const QString nameVersion = pathSafe(release.version);
    const QString staging =
        cacheParentDirectory.toLocalFile() + QStringLiteral("/FernwakeUpdate-") + nameVersion + QLatin1Char('-') + id;
    {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(staging).toStdString()), error);
        if (error)
            throw FileSystemError(QStringLiteral("Could not create the folder %1: %2")
                                      .arg(staging, QString::fromLocal8Bit(error.message().c_str())));
    }
    // Cleans up and returns the error for the caller to throw. Paths that have the image open
    // close it first.
    auto fail = [&staging](const QString& message) {
        removeQuietly(staging);
        return AppUpdateError::networkFailure(message);
    };

    QNetworkRequest request(release.downloadURL);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(m_limits.downloadTimeoutMs);
    request.setRawHeader("User-Agent", http::userAgent::updateDownload);
    ReplyHandle reply(startTracked(request, m_limits.downloadDeadlineMs));
    QNetworkReply* stream = reply.get();
    // Without a limit the network thread queues the whole body in memory whenever it outruns the writes.
    stream->setReadBufferSize(kDownloadReadBufferSize);

    // The header comes before the first body bytes, or with the end of a reply that has no body.
    co_await ReplyActivity(stream);
    if (lifetime.expired())
        throw fail(QStringLiteral("The update service was stopped."));
    const int status = httpStatus(stream);
    // Checked before the reply's error so that the message names the status. The image file is not
    // created yet, so the body of an error page is never written as an image.
    if (status >= 0 && (status < 200 || status > 299))
        throw fail(QStringLiteral("Download returned HTTP %1").arg(status));
    if (stream->isFinished() && stream->error() != QNetworkReply::NoError)
        throw fail(failureMessage(stream));
    if (status < 0)
        throw fail(QStringLiteral("Download returned HTTP 0"));

    // A missing header converts to 0, which selects the default length and avoids a division by
    // zero below.
    const qlonglong announced = stream->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    const double expectedLength = announced >= 1 ? double(announced) : kDefaultExpectedLength;

    const QString imagePath = staging + QStringLiteral("/Fernwake-") + nameVersion + QStringLiteral(".dmg");
    QFile image(imagePath);
    if (!image.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString message = image.errorString();
        removeQuietly(staging);
        throw FileSystemError(QStringLiteral("Could not open %1 for writing: %2").arg(imagePath, message));
    }

    // Hashing the same buffers that are written saves reading the whole image again afterwards.
    QCryptographicHash hasher(QCryptographicHash::Sha256);
    QByteArray buffer;
    buffer.reserve(kDownloadChunkSize);
    std::int64_t written = 0;
    // Below any real progress value, so the first full chunk is always reported.
    double lastReported = -1.0;

    for (;;) {
        while (stream->bytesAvailable() > 0) {
            // Fills the buffer up to exactly one chunk: with 40000 bytes held it asks for at most
            // 25536 more. A partly filled buffer survives the wait below and is filled further by
            // the next bytes.
            buffer.append(stream->read(kDownloadChunkSize - buffer.size()));
            if (buffer.size() < kDownloadChunkSize)
                continue;
            if (image.write(buffer) != buffer.size()) {
                const QString message = image.errorString();
                image.close();
                throw fail(message);
            }
            hasher.addData(buffer);
            written += buffer.size();
            // resize(0) keeps the reserved memory for the next chunk.
            buffer.resize(0);
            const double progress = std::min(double(written) / expectedLength, kProgressCap);
            // Limits how often the callback runs. For a body of 64 chunks each adds 0.015625: the
            // first is reported, the second is only 0.015625 further and is skipped, and the third
            // is 0.03125 further and is reported as 0.046875.
            if (progress - lastReported >= kProgressStep) {
                if (onProgress)
                    onProgress(progress);
                lastReported = progress;
            }
        }
        // Tested only after the inner loop has emptied the reply, so the final bytes are taken
        // before the loop ends.
        if (stream->isFinished())
            break;
        co_await ReplyActivity(stream);
        if (lifetime.expired()) {
            image.close();
            throw fail(QStringLiteral("The update service was stopped."));
        }
    }
    // A connection that breaks off also ends the loop as finished, so a cut download is told from
    // a complete one only here.
    if (stream->error() != QNetworkReply::NoError) {
        const QString message = failureMessage(stream);
        image.close();
        throw fail(message);
    }
    // What remains is shorter than a chunk; the loop above writes full chunks only.
    if (!buffer.isEmpty()) {
        if (image.write(buffer) != buffer.size()) {
            const QString message = image.errorString();
            image.close();
            throw fail(message);
        }
        hasher.addData(buffer);
    }
    // Writes may still sit in the file's buffer, and a full disk can show up only when they are
    // flushed.
    if (!image.flush()) {
        const QString message = image.errorString();
        image.close();
        throw fail(message);
    }
    image.close();
    // Closing can fail as well. This has to be known before the image is verified and attached by
    // its path.
    if (image.error() != QFileDevice::NoError)
        throw fail(image.errorString());
    // The network reply is not needed for the verification and unpacking that follow, so it is
    // released now.
    reply.reset();

    if (onProgress)
        onProgress(1.0);
    if (onVerifying)
        onVerifying();
    const QString actual = QString::fromLatin1(hasher.result().toHex());
    const QString expected = release.sha256.value_or(QString());
    // A release without a digest is refused just like one with the wrong digest; nothing is
    // unpacked unless the sums agree.
    if (!release.sha256 || expected.toLower() != actual) {
        removeQuietly(staging);
        throw AppUpdateError::checksumMismatch(expected, actual);
    }

    // A refused image stays nowhere: whatever fails from here on removes the staging folder too.
    const QString mountPoint = staging + QStringLiteral("/mnt");
    if (!QDir().mkpath(mountPoint)) {
        removeQuietly(staging);
        throw FileSystemError(QStringLiteral("Could not create the folder %1").arg(mountPoint));
    }

    const QString stagedAppPath = staging + QStringLiteral("/Fernwake.app");
    // Attaching, verifying and copying can take long, so they run on a worker thread while the
    // caller's event loop goes on. The folder and the limits are copied into the task, so the
    // service may be destroyed meanwhile.
    QFuture<StageOutcome> stagingTask = QtConcurrent::run(
        stageFromImage, imagePath, mountPoint, stagedAppPath, m_runningApplicationFolder, m_limits.unpack);
    const StageOutcome outcome = co_await stagingTask;
    // One removal covers each of the failures that the switch below turns into an error.
    if (outcome.kind != StageOutcome::Kind::staged)
        removeQuietly(staging);
    switch (outcome.kind) {
    case StageOutcome::Kind::staged:
        break;
    case StageOutcome::Kind::mountFailed:
        throw AppUpdateError::mountFailed(outcome.message);
    case StageOutcome::Kind::appBundleMissing:
        throw AppUpdateError::appBundleMissingInDMG();
    case StageOutcome::Kind::signatureInvalid:
        throw AppUpdateError::signatureInvalid();
    case StageOutcome::Kind::fileSystem:
        throw FileSystemError(outcome.message);
    }

    // The staging folder now belongs to the result. The swap script deletes it after the exchange;
    // when the image is handed over for installing by hand, the folder stays, because the image
    // lies inside it.
    co_return StagedAppUpdate{std::move(release), QUrl::fromLocalFile(stagedAppPath), QUrl::fromLocalFile(imagePath),
        QUrl::fromLocalFile(staging)};
}

// The shell expands nothing inside single quotes, so only the quote itself needs care. It closes
// the quoted text, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
QString AppUpdateService::shellQuoted(const QString& path)
{
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The script waits until the process is gone or 100 pauses of 0.1 s have passed, about ten
// seconds, and then moves the old bundle aside and the new one in. If the first move fails, the
// old bundle is still in place; if the second fails, it is moved back. All three branches start
// the application again, and the script ends by deleting the staging folder and itself.
QString AppUpdateService::swapScriptText(std::int32_t pid, const QString& bundlePath, const QString& stagedAppPath,
    const QString& stagingPath, const QString& scriptPath)
{
    // Quoting keeps a path one word; a leading "-" would still make mv or rm read it as options.
    const auto operand = [](const QString& path) {
        return shellQuoted(path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path);
    };
    const QString bundle = operand(bundlePath);
    // The backup sits beside the bundle, so setting it aside is a rename within one folder. The
    // script first removes a backup left from before, since mv would otherwise put the bundle
    // inside that folder.
    const QString backup = operand(bundlePath + QStringLiteral(".update-backup"));
    const QString staged = operand(stagedAppPath);
    const QString staging = operand(stagingPath);
    const QString script = operand(scriptPath);
    // Started in the background so that the script can clean up while the application runs on.
    const QString relaunch = operand(bundlePath + QLatin1Char('/') + executableRelativePath()) + QStringLiteral(" &");
    return appendedLines({
        QStringLiteral("#!/bin/sh"),
        QStringLiteral("OLD_PID=%1").arg(pid),
        QStringLiteral("i=0"),
        QStringLiteral("while kill -0 \"$OLD_PID\" 2>/dev/null && [ $i -lt 100 ]; do"),
        QStringLiteral("  sleep 0.1"),
        QStringLiteral("  i=$((i + 1))"),
        QStringLiteral("done"),
        QString(),
        QStringLiteral("rm -rf ") + backup,
        QStringLiteral("if mv ") + bundle + QLatin1Char(' ') + backup + QStringLiteral("; then"),
        QStringLiteral("  if mv ") + staged + QLatin1Char(' ') + bundle + QStringLiteral("; then"),
        QStringLiteral("    rm -rf ") + backup,
        QStringLiteral("    ") + relaunch,
        QStringLiteral("  else"),
        QStringLiteral("    mv ") + backup + QLatin1Char(' ') + bundle + QStringLiteral(" 2>/dev/null || true"),
        QStringLiteral("    ") + relaunch,
        QStringLiteral("  fi"),
        QStringLiteral("else"),
        QStringLiteral("  ") + relaunch,
        QStringLiteral("fi"),
        QStringLiteral("rm -rf ") + staging,
        QStringLiteral("rm -f ") + script,
    });
}

// Either starts the swap script or, where the bundle cannot be replaced in place, returns the
// image for the user to open. Nothing is written to disk before all the conditions for a swap
// hold.
UpdateRestartOutcome AppUpdateService::prepareRestartAndInstall(
    const StagedAppUpdate& update, const QUrl& currentBundleURL, std::int32_t currentPID) const
{
    QString rawPath = absolutePath(currentBundleURL.toLocalFile());
    // A trailing slash would leave the last component empty: "/Applications/Fernwake.app/" has to
    // give the parent "/Applications" and the extension "app". The size test keeps a lone "/" as
    // it is.
    while (rawPath.size() > 1 && rawPath.endsWith(QLatin1Char('/')))
        rawPath.chop(1);
    const QString bundlePath = QDir::cleanPath(rawPath);
    const qsizetype slash = rawPath.lastIndexOf(QLatin1Char('/'));
    const QString parentPath = slash > 0 ? rawPath.left(slash) : QStringLiteral("/");
    const QString lastComponent = rawPath.mid(slash + 1);
    const qsizetype dot = lastComponent.lastIndexOf(QLatin1Char('.'));
    // A dot in first place starts a hidden name, not an extension, so a bundle called just ".app"
    // is not swapped.
    const QString extension = dot > 0 ? lastComponent.mid(dot + 1) : QString();

    const auto handOver = UpdateRestartOutcome::openDMGInFinder(update.dmgURL);
    if (extension != QLatin1String("app"))
        return handOver;
    // The application runs from a mounted volume, typically the disk image it came in, so the user
    // has to install it elsewhere.
    if (bundlePath.startsWith(QLatin1String("/Volumes/")))
        return handOver;
    // macOS runs some downloaded applications from a temporary read-only location. Swapping that
    // path would leave the application the user has on disk unchanged.
    if (bundlePath.contains(QLatin1String("/AppTranslocation/")))
        return handOver;
    // Renaming the bundle changes entries in its parent folder, so that folder has to be writable.
    if (::access(QFile::encodeName(parentPath).constData(), W_OK) != 0)
        return handOver;
    // The old bundle is deleted after the swap, and removing its contents needs write access to
    // the bundle itself.
    if (::access(QFile::encodeName(bundlePath).constData(), W_OK) != 0)
        return handOver;

    // Qt gives an empty temporary folder when TMPDIR names one that does not exist; the script must
    // never land in the root folder then.
    const QString temporaryFolder = QDir::tempPath();
    if (temporaryFolder.isEmpty() || !QFileInfo(temporaryFolder).isDir())
        throw FileSystemError(
            QStringLiteral("The temporary folder %1 does not exist").arg(qEnvironmentVariable("TMPDIR")));
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8);
    // Eight characters of a new UUID give each attempt its own script, so one that is still
    // running is not overwritten.
    const QString scriptPath =
        absolutePath(temporaryFolder + QStringLiteral("/fernwake-update-") + id + QStringLiteral(".sh"));
    const QString stagedAppPath = absolutePath(update.stagedAppURL.toLocalFile());
    const QString stagingPath = absolutePath(update.stagingDirectory.toLocalFile());
    for (const QString* path : {&bundlePath, &stagedAppPath, &stagingPath, &scriptPath}) {
        if (holdsNul(*path))
            throw FileSystemError(QStringLiteral("The path %1 holds a NUL character")
                                      .arg(QString(*path).replace(QChar(u'\0'), QStringLiteral("\\0"))));
    }
    // Made absolute above because the script uses these paths in its own process, after this one
    // has quit.
    const QString text = swapScriptText(currentPID, bundlePath, stagedAppPath, stagingPath, scriptPath);

    // The text goes to a temporary file that takes the final name only at commit, so a failed
    // write leaves no half script to run.
    QSaveFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw FileSystemError(QStringLiteral("Could not write %1: %2").arg(scriptPath, file.errorString()));
    // Only the owner may read, change or run the script.
    if (!QFile::setPermissions(scriptPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        throw FileSystemError(QStringLiteral("Could not make %1 executable").arg(scriptPath));

    QProcess shell;
    shell.setProgram(QStringLiteral("/bin/sh"));
    shell.setArguments({scriptPath});
    // The shell outlives this process, so it is cut off from the input and output that the
    // application was started with.
    shell.setStandardInputFile(QProcess::nullDevice());
    shell.setStandardOutputFile(QProcess::nullDevice());
    shell.setStandardErrorFile(QProcess::nullDevice());
    // Detached, because the script waits for this very process to end; an ordinary child would be
    // killed when the QProcess object is destroyed on return.
    if (!shell.startDetached())
        throw UpdateLaunchError(QStringLiteral("Could not start /bin/sh: %1").arg(shell.errorString()));
    // The script's wait for currentPID has begun. After about ten seconds it goes on with the swap
    // even if that process still runs, so the caller should quit promptly on this result.
    return UpdateRestartOutcome::restarting();
}

} // namespace fernwake
