/*
 * Reports network path changes by listening on a netlink route socket in a second thread. start()
 * opens and binds the socket, then hands it to a NetlinkWorker; the worker empties the socket,
 * reads the interface list anew and posts the path back to the monitor's thread, where pathUpdated
 * is emitted. cancel() ends the thread before it closes the socket, since the worker uses the
 * descriptor but does not close it.
 */
#include "platform/NetworkPathMonitor.h"

#include "platform/NetworkInterfaces.h"

#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace fernwake {

// Lives on the monitor's thread: owns the netlink socket and its notifier, and after each batch of
// kernel messages reads the path and posts it to the monitor's thread.
class NetlinkWorker : public QObject {
public:
    NetlinkWorker(int fd, QPointer<NetworkPathMonitor> monitor)
        : m_fd(fd)
        , m_monitor(std::move(monitor))
    { }

    // Reached through the queued call in start(), because a socket notifier has to be created in
    // the thread whose event loop serves it.
    void begin()
    {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { drain(); });
        report();
    }

private:
    // Message contents are thrown away; they only show that something changed. Five messages
    // waiting in the socket thus cause one report(), and the loop ends when recv finds nothing
    // more.
    void drain()
    {
        std::array<char, 16384> buffer{};
        bool any = false;
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n > 0) {
                any = true;
                continue;
            }
            // ENOBUFS: the kernel dropped messages; the fresh reading below covers them.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == ENOBUFS) {
                any = true;
                continue;
            }
            break;
        }
        if (any)
            report();
    }

    void report()
    {
        const NetworkPath path = NetworkPathMonitor::currentPath();
        QPointer<NetworkPathMonitor> monitor = m_monitor;
        if (!monitor)
            return;
        QMetaObject::invokeMethod(
            monitor.data(),
            [monitor, path] {
                // This runs later, so cancel() may have come in between; the report is dropped if
                // the monitor is gone or stopped by then.
                if (monitor && monitor->isRunning())
                    emit monitor->pathUpdated(path);
            },
            Qt::QueuedConnection);
    }

    int m_fd;
    QPointer<NetworkPathMonitor> m_monitor;
    QSocketNotifier* m_notifier = nullptr;
};

class NetworkPathMonitor::Reader {
public:
    QThread thread;
    NetlinkWorker* worker = nullptr;
    int fd = -1;
    bool running = false;
};

NetworkPathMonitor::NetworkPathMonitor(QObject* parent)
    : QObject(parent)
    , m_reader(std::make_unique<Reader>())
{ }

NetworkPathMonitor::~NetworkPathMonitor()
{
    cancel();
}

bool NetworkPathMonitor::start()
{
    if (m_reader->running)
        return true;
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return false;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    // Binding joins the groups before the first path is read, so a change during start-up waits in
    // the socket and is still noticed.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return false;
    }
    m_reader->fd = fd;
    m_reader->running = true;
    m_reader->worker = new NetlinkWorker(fd, QPointer<NetworkPathMonitor>(this));
    m_reader->worker->moveToThread(&m_reader->thread);
    // The worker has no parent, as moveToThread requires. It is deleted when its thread finishes,
    // so cancel() merely clears the pointer.
    QObject::connect(&m_reader->thread, &QThread::finished, m_reader->worker, &QObject::deleteLater);
    m_reader->thread.setObjectName(QStringLiteral("network path monitor"));
    m_reader->thread.start();
    NetlinkWorker* worker = m_reader->worker;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->begin(); }, Qt::QueuedConnection);
    return true;
}

void NetworkPathMonitor::cancel()
{
    if (!m_reader->running)
        return;
    m_reader->running = false;
    m_reader->thread.quit();
    // Once wait() returns, the worker no longer reads from the descriptor; closing it earlier
    // could leave the worker on a reused number.
    m_reader->thread.wait();
    m_reader->worker = nullptr;
    if (m_reader->fd >= 0)
        ::close(m_reader->fd);
    m_reader->fd = -1;
}

bool NetworkPathMonitor::isRunning() const
{
    return m_reader->running;
}

NetworkPath NetworkPathMonitor::currentPath()
{
    NetworkPath path;
    // One fitting address is enough. A running interface with just an fe80 address leaves the path
    // unsatisfied; an IPv4 address beside it satisfies it.
    for (const NetworkInterfaces::AddressEntry& entry : NetworkInterfaces::addressEntries()) {
        // A link-local IPv6 address alone reaches nothing beyond the link.
        const bool linkLocal = entry.family == NetworkInterfaces::Family::ipv6
            && entry.numericAddress.startsWith(QLatin1String("fe80"), Qt::CaseInsensitive);
        if (entry.isUp && entry.isRunning && !entry.isLoopback && !entry.numericAddress.isEmpty() && !linkLocal) {
            path.isSatisfied = true;
            break;
        }
    }
    return path;
}

} // namespace fernwake
