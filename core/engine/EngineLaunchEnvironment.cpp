// The launch environment of the engine: folders, trackers file, ports and command line.

#include "engine/LoopbackPortReservation.h"
#include "engine/RqbitDaemonManager.h"
#include "platform/AtomicFile.h"

#include "engine/EngineLogging.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fernwake {

const QStringList& RqbitDaemonManager::defaultBootstrapTrackers()
{
    // Built on the first call and shared by later ones, so the returned reference stays valid.
    static const QStringList trackers{
        QStringLiteral("udp://tracker.opentrackr.org:1337/announce"),
        QStringLiteral("udp://open.stealth.si:80/announce"),
        QStringLiteral("udp://tracker.torrent.eu.org:451/announce"),
        QStringLiteral("udp://exodus.desync.com:6969/announce"),
        QStringLiteral("udp://open.demonii.com:1337/announce"),
        QStringLiteral("http://tracker.opentrackr.org:1337/announce"),
        QStringLiteral("http://tracker.bt4g.com:2095/announce"),
    };
    return trackers;
}

// Only composes the path; nothing is created here.
QString RqbitDaemonManager::defaultPersistenceDirectory()
{
    QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataFolder.isEmpty())
        dataFolder = QDir::homePath() + QStringLiteral("/.local/share");
    return dataFolder + QStringLiteral("/Fernwake/rqbit-session");
}

// Creates the folder along with its missing parents and does nothing when it already exists. It
// throws FileSystemError on failure, and parents made before that point stay in place.
void RqbitDaemonManager::createFolder(const QString& path)
{
    // Walk down from the root so that the failing component and the system's reason can be reported.
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    struct stat info { };
    // stat() follows symbolic links, so a link to a folder is accepted as the folder itself.
    if (::stat(QFile::encodeName(clean).constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return;
        throw FileSystemError(QStringLiteral("Couldn't create the folder “%1”: %2")
                                  .arg(clean, QString::fromLocal8Bit(std::strerror(EEXIST))));
    }
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        // For "/a/b/c" this tries "/a", "/a/b" and "/a/b/c" in turn.
        current += QLatin1Char('/') + part;
        const QByteArray encoded = QFile::encodeName(current);
        if (::mkdir(encoded.constData(), 0777) == 0)
            continue;
        // Saved at once, because the stat() below may overwrite errno before the message is built.
        const int error = errno;
        // EEXIST is the normal answer for parents that are already there, and it also covers a
        // folder another process has just made. A file in the way still fails.
        if (error == EEXIST && ::stat(encoded.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        throw FileSystemError(QStringLiteral("Couldn't create the folder “%1”: %2")
                                  .arg(clean, QString::fromLocal8Bit(std::strerror(error))));
    }
}

// Gets the folders and the trackers file ready and returns that file's path. Failing to create the
// download or persistence folder throws, whereas a failed trackers write is just logged and the
// path is returned all the same.
QString RqbitDaemonManager::prepareLaunchEnvironment(
    const EngineConfiguration& config, const QString& persistenceDirectory, const QStringList& trackers)
{
    createFolder(config.defaultDownloadFolder);
    createFolder(persistenceDirectory);
    if (!config.watchFolder.isEmpty()) {
        try {
            createFolder(config.watchFolder);
        } catch (const FileSystemError& error) {
            // The engine runs without its watch folder rather than not at all.
            qCDebug(lcEngine) << "watch folder not created, the engine runs without it:" << error.description();
        }
    }
    const QString trackersFile = persistenceDirectory + QStringLiteral("/default_trackers.txt");
    // One tracker per line, each ended by a line feed; an empty list gives an empty file.
    QByteArray content;
    for (const QString& tracker : trackers)
        content += tracker.toUtf8() + '\n';
    if (const auto failure = AtomicFile::write(trackersFile, content,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther))
        qCDebug(lcEngine) << "trackers file not written, the engine keeps the last one:" << *failure;
    return trackersFile;
}

// Binds a loopback port picked by the system and holds it for the lifetime of this object. If a
// step fails, m_port remains the fallback and m_fd is -1, so nothing is reserved.
LoopbackPortReservation::LoopbackPortReservation(quint16 fallback)
    : m_port(fallback)
{
    // Close-on-exec keeps a program launched meanwhile from inheriting the socket and holding the
    // port itself.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    // On Linux, sockets that all set this option may bind the same port while none of them
    // listens, so a process that sets it can bind the port while it is still held here.
    const int one = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 asks the system for a free port; getsockname() then tells which one it chose.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
        m_port = ntohs(bound.sin_port);
        return;
    }
    ::close(m_fd);
    m_fd = -1;
}

LoopbackPortReservation::~LoopbackPortReservation()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The reservation ends with this statement, so the port is free again, not held, when the caller
// receives it.
quint16 RqbitDaemonManager::allocateLoopbackPort()
{
    return LoopbackPortReservation(kFallbackAPIPort).port();
}

// Tries to bind the preferred port and then the ones after it, closing each test socket at once.
// The result is therefore a port that was free at that moment, not one kept for the caller.
qint64 RqbitDaemonManager::resolveAvailableListenPort(qint64 preferred)
{
    // From 6881 the search ends at 6901, from 65529 it ends at 65530, and from 65533 only that
    // port is tried.
    const qint64 last = std::max(preferred, std::min<qint64>(preferred + 20, 65530));
    for (qint64 candidate = preferred; candidate <= last; ++candidate) {
        // Checked before the cast to 16 bits, which would turn -1 into 65535.
        if (candidate < 0 || candidate > 65535)
            continue;
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            continue;
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<quint16>(candidate));
        // Binding to all addresses makes the test fail when the port is in use on any single IPv4
        // interface.
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (bound)
            return candidate;
    }
    // With no free candidate the preferred figure goes back unchanged, even when it is outside the
    // port range.
    return preferred;
}

namespace {

// KB/s to bytes per second; a figure too large for 64 bits is passed as the largest count.
QString bytesPerSecond(qint64 kiloBytesPerSecond)
{
    // Multiplying a larger figure would overflow, which is undefined for signed integers. An
    // ordinary one such as 500 gives "512000".
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 1024;
    if (kiloBytesPerSecond > limit)
        return QString::number(std::numeric_limits<qint64>::max());
    return QString::number(kiloBytesPerSecond * 1024);
}

} // namespace

// Turns the configuration into the engine's argument list. Each option and each value is its own
// element, so a path with spaces needs no quotes.
QStringList RqbitDaemonManager::buildDaemonArguments(const EngineConfiguration& config, quint16 apiPort,
    qint64 peerListenPort, const QString& trackersFilePath, const QString& persistencePath,
    const QString& downloadFolderPath, const std::optional<NetworkInterfaceOption>& boundInterface,
    bool lowPowerOrBattery)
{
    // One figure sets both the worker threads and the blocking threads: 2 on battery or low power,
    // otherwise 3.
    const QString workers = lowPowerOrBattery ? QStringLiteral("2") : QStringLiteral("3");
    const bool bound = !config.bindNetworkInterface.isEmpty();

    QStringList arguments{
        QStringLiteral("-v"),
        QStringLiteral("error"),
        QStringLiteral("--worker-threads"),
        workers,
        QStringLiteral("--max-blocking-threads"),
        workers,
        QStringLiteral("--concurrent-init-limit"),
        QStringLiteral("2"),
        QStringLiteral("--disable-dht-persistence"),
        QStringLiteral("--trackers-filename"),
        trackersFilePath,
        QStringLiteral("--http-api-listen-addr"),
        QStringLiteral("127.0.0.1:%1").arg(apiPort),
        QStringLiteral("--listen-port"),
        QString::number(peerListenPort),
    };
    if (!config.enableDHT)
        arguments << QStringLiteral("--disable-dht");
    // Binding to an interface turns port forwarding off even when the configuration enables it.
    if (!config.enableUPnP || bound)
        arguments << QStringLiteral("--disable-upnp-port-forward");
    if (bound || lowPowerOrBattery)
        arguments << QStringLiteral("--disable-lsd");
    if (config.enableUTP)
        arguments << QStringLiteral("--experimental-enable-utp-listen");
    // Zero or a negative figure adds no option, which leaves the rate without a limit from here;
    // the same goes for uploads.
    if (config.downloadLimitKBps > 0)
        arguments << QStringLiteral("--ratelimit-download") << bytesPerSecond(config.downloadLimitKBps);
    if (config.uploadLimitKBps > 0)
        arguments << QStringLiteral("--ratelimit-upload") << bytesPerSecond(config.uploadLimitKBps);
    if (bound) {
        arguments << QStringLiteral("--bind-device") << config.bindNetworkInterface;
        // The device is named in any case, but the listen address and the IPv4 restriction are
        // added only when the interface has a known IPv4 address.
        if (boundInterface && boundInterface->ipv4Address && !boundInterface->ipv4Address->isEmpty())
            arguments << QStringLiteral("--listen-ip") << *boundInterface->ipv4Address << QStringLiteral("--ipv4-only");
    }
    if (!config.socks5ProxyURL.isEmpty())
        arguments << QStringLiteral("--socks-url") << config.socks5ProxyURL;
    if (!config.blocklistURL.isEmpty())
        arguments << QStringLiteral("--blocklist-url") << config.blocklistURL;
    // The general options come before these two words, the session and watch folder options after
    // them, and the download folder last without an option name. A new argument has to go into the
    // matching part.
    arguments << QStringLiteral("server") << QStringLiteral("start") << QStringLiteral("--persistence-location")
              << persistencePath << QStringLiteral("--fastresume");
    if (!config.watchFolder.isEmpty())
        arguments << QStringLiteral("--watch-folder") << config.watchFolder;
    arguments << downloadFolderPath;
    return arguments;
}

} // namespace fernwake
