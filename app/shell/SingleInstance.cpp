#include "shell/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fernwake {

namespace {

// A later start sends one encoded URL per line and an empty line; the primary answers "ok".
constexpr qint64 kMaxMessageBytes = qint64(1024) * 1024;
const QByteArray kAcknowledgement = QByteArrayLiteral("ok\n");
// After an accept failed for want of descriptors or memory, the connections wait in the backlog this
// long before the next try; trying at once would spin, since the listener stays readable.
constexpr int kAcceptRetryMs = 100;

// Whether path is a folder of this user's that nobody else may enter or write to; why not in error.
bool isPrivateFolder(const QString& path, QString* error)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = QStringLiteral("%1 is not a folder").arg(path);
        return false;
    }
    if (st.st_uid != ::getuid()) {
        *error = QStringLiteral("%1 belongs to another user").arg(path);
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        *error = QStringLiteral("%1 may be entered by other users (mode %2; it must be 700)")
                     .arg(path, QString::number(st.st_mode & 0777, 8));
        return false;
    }
    return true;
}

bool hasScheme(const QString& text)
{
    // A scheme of two or more letters keeps "C:" style and plain relative paths out; a path never
    // holds "://" or starts with "magnet:" by accident.
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon < 2) {
        return false;
    }
    for (int i = 0; i < colon; ++i) {
        const QChar c = text.at(i);
        const bool allowed = c.isLetter()
            || (i > 0 && (c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.')));
        if (!allowed || c.unicode() > 127) {
            return false;
        }
    }
    return true;
}

// The schemes the application is opened with, and anything written as "scheme://"; "notes:1.torrent"
// stays a file name.
bool looksLikeURL(const QString& text)
{
    if (!hasScheme(text)) {
        return false;
    }
    const QString scheme = text.left(text.indexOf(QLatin1Char(':'))).toLower();
    static const QStringList known{QStringLiteral("magnet"), QStringLiteral("fernwake"), QStringLiteral("http"),
        QStringLiteral("https"), QStringLiteral("file")};
    return known.contains(scheme) || text.mid(scheme.size(), 3) == QLatin1String("://");
}

} // namespace

QList<QUrl> urlsFromArguments(const QStringList& arguments, const QString& workingDirectory)
{
    QList<QUrl> urls;
    const QDir base(workingDirectory);
    for (const QString& argument : arguments) {
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-'))) {
            continue;
        }
        if (looksLikeURL(argument)) {
            const QUrl url(argument);
            if (url.isValid()) {
                urls.append(url);
            }
            continue;
        }
        urls.append(QUrl::fromLocalFile(QDir::cleanPath(base.absoluteFilePath(argument))));
    }
    return urls;
}

QString SingleInstance::defaultServerName(QString* error)
{
    QString why;
    const QString fileName = QStringLiteral("fernwake-%1.socket").arg(getuid());
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime, &why)) {
        return QDir(runtime).filePath(fileName);
    }
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) {
        if (error) {
            *error = QStringLiteral("no runtime folder and no cache folder");
        }
        return QString();
    }
    const QString folder = QDir(cache).filePath(QStringLiteral("fernwake-runtime"));
    QDir().mkpath(cache);
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        why = QStringLiteral("cannot create %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    } else if (isPrivateFolder(folder, &why)) {
        return QDir(folder).filePath(fileName);
    }
    if (error) {
        *error = why;
    }
    return QString();
}

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent)
    , m_serverName(std::move(serverName))
{ }

SingleInstance::~SingleInstance()
{
    if (m_listener < 0) {
        return;
    }
    delete m_notifier;
    ::close(m_listener);
    // Only the file this process bound: a later primary may have replaced it.
    struct stat st { };
    const QByteArray path = QFile::encodeName(m_serverName);
    if (::lstat(path.constData(), &st) == 0 && quint64(st.st_dev) == m_socketDevice
        && quint64(st.st_ino) == m_socketInode) {
        ::unlink(path.constData());
    }
}

SingleInstance::Role SingleInstance::start(const QList<QUrl>& urls, int timeoutMs)
{
    if (m_serverName.isEmpty()) {
        QString why;
        defaultServerName(&why);
        m_errorText = QStringLiteral("No private folder for the single-instance socket: %1.").arg(why);
        return Role::failed;
    }
    // Two first starts at the same moment must not both take the socket: the lock makes "is anyone
    // there? then I listen" one step.
    QLockFile lock(m_serverName + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(timeoutMs * 2)) {
        m_errorText = QStringLiteral("Another Fernwake is starting and holds %1.").arg(lock.fileName());
        return Role::failed;
    }
    if (forward(urls, timeoutMs)) {
        return Role::forwarded;
    }
    if (!m_errorText.isEmpty()) {
        return Role::failed;
    }
    return listen() ? Role::primary : Role::failed;
}

bool SingleInstance::forward(const QList<QUrl>& urls, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(timeoutMs)) {
        // Nobody listens (no socket, or one left by a process that died): this process becomes the
        // primary. Any other failure (a full backlog, a time-out) means a primary that is busy, whose
        // socket must not be taken from it.
        const QLocalSocket::LocalSocketError error = socket.error();
        if (error != QLocalSocket::ServerNotFoundError && error != QLocalSocket::ConnectionRefusedError) {
            m_errorText =
                QStringLiteral("The running Fernwake did not answer on %1: %2").arg(m_serverName, socket.errorString());
        }
        return false;
    }
    m_foundRunningInstance = true;
    QByteArray message;
    for (const QUrl& url : urls) {
        message += url.toEncoded() + '\n';
    }
    message += '\n';
    socket.write(message);
    socket.flush();
    QByteArray reply;
    while (!reply.contains('\n')) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            m_errorText = QStringLiteral("The running Fernwake did not answer on %1.").arg(m_serverName);
            return false;
        }
        reply += socket.readAll();
    }
    if (reply != kAcknowledgement) {
        m_errorText = QStringLiteral("The running Fernwake refused the links.");
        return false;
    }
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    const QByteArray path = QFile::encodeName(m_serverName);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<size_t>(path.size()) >= sizeof(address.sun_path)) {
        m_errorText = QStringLiteral("Cannot listen on %1: the path is too long.").arg(m_serverName);
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    auto fail = [&](const char* what) {
        m_errorText = QStringLiteral("Cannot listen on %1: %2: %3")
                          .arg(m_serverName, QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    };
    if (fd < 0) {
        return fail("socket");
    }
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if (::bind(fd, raw, sizeof address) != 0) {
        // A socket file with nobody behind it: the forward above found it dead (refused), under the lock.
        if (errno != EADDRINUSE || ::unlink(path.constData()) != 0 || ::bind(fd, raw, sizeof address) != 0) {
            return fail("bind");
        }
    }
    struct stat st { };
    if (::chmod(path.constData(), 0600) != 0 || ::lstat(path.constData(), &st) != 0) {
        return fail("chmod");
    }
    if (::listen(fd, SOMAXCONN) != 0) {
        ::unlink(path.constData());
        return fail("listen");
    }
    m_listener = fd;
    m_socketDevice = quint64(st.st_dev);
    m_socketInode = quint64(st.st_ino);
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SingleInstance::acceptPending);
    return true;
}

void SingleInstance::acceptPending()
{
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return;
            }
            // Out of descriptors or memory: the server and its socket stay, and the waiting connections
            // are taken once some are free again.
            m_notifier->setEnabled(false);
            QTimer::singleShot(kAcceptRetryMs, m_notifier, [notifier = m_notifier] { notifier->setEnabled(true); });
            return;
        }
        auto* socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readClient(socket); });
        readClient(socket);
    }
}

void SingleInstance::readClient(QLocalSocket* socket)
{
    QByteArray buffer = socket->property("fernwakeBuffer").toByteArray() + socket->readAll();
    if (buffer.size() > kMaxMessageBytes) {
        socket->abort();
        return;
    }
    const qsizetype end = buffer.startsWith('\n') ? 0 : buffer.indexOf("\n\n");
    if (end < 0) {
        socket->setProperty("fernwakeBuffer", buffer);
        return;
    }
    socket->setProperty("fernwakeBuffer", QByteArray());
    QList<QUrl> urls;
    for (const QByteArray& line : buffer.left(end).split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        const QUrl url = QUrl::fromEncoded(line);
        if (url.isValid()) {
            urls.append(url);
        }
    }
    if (m_linkKeeper && !m_linkKeeper(urls)) {
        socket->write(QByteArrayLiteral("not kept\n"));
        socket->flush();
        return;
    }
    socket->write(kAcknowledgement);
    socket->flush();
    emit urlsReceived(urls);
}

} // namespace fernwake
