#include "shell/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <unistd.h>

namespace fernwake {

namespace {

// A later start sends one encoded URL per line and an empty line; the primary answers "ok".
constexpr qint64 kMaxMessageBytes = qint64(1024) * 1024;
const QByteArray kAcknowledgement = QByteArrayLiteral("ok\n");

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

QString SingleInstance::defaultServerName()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QDir::tempPath();
    }
    return QDir(folder).filePath(QStringLiteral("fernwake-%1.socket").arg(getuid()));
}

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent)
    , m_serverName(std::move(serverName))
{ }

SingleInstance::~SingleInstance()
{
    if (m_server) {
        m_server->close();
    }
}

SingleInstance::Role SingleInstance::start(const QList<QUrl>& urls, int timeoutMs)
{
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
        // primary.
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
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_serverName)) {
        // A socket file with nobody behind it: the forward above found it dead.
        QLocalServer::removeServer(m_serverName);
        if (!m_server->listen(m_serverName)) {
            m_errorText = QStringLiteral("Cannot listen on %1: %2").arg(m_serverName, m_server->errorString());
            delete m_server;
            m_server = nullptr;
            return false;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readClient(socket); });
            readClient(socket);
        }
    });
    return true;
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
