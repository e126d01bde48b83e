#pragma once

// The network path monitor, the counterpart of NWPathMonitor: a netlink route socket subscribed to link
// and address changes, read on a thread of its own. Each change (and once at the start) the monitor reads
// the interface list and reports the path on the thread that made the monitor. Linux knows no
// "constrained" path, so a path is satisfied (some interface other than loopback is up and running with
// an address) or not.

#include <QObject>

#include <memory>

namespace fernwake {

struct NetworkPath {
    bool isSatisfied = false;
    bool isConstrained = false;

    bool operator==(const NetworkPath& other) const = default;
};

class NetworkPathMonitor : public QObject {
    Q_OBJECT

public:
    explicit NetworkPathMonitor(QObject* parent = nullptr);
    ~NetworkPathMonitor() override;

    // Opens the socket and starts its thread; the first path follows at once. False when the socket
    // cannot be opened (nothing is reported then). A second start does nothing.
    bool start();
    // Stops the thread and closes the socket; no report follows. Safe to call twice.
    void cancel();
    bool isRunning() const;

    // The path as the interface list shows it now.
    static NetworkPath currentPath();

signals:
    // On the thread that made the monitor, once per batch of kernel messages.
    void pathUpdated(fernwake::NetworkPath path);

private:
    class Reader;
    std::unique_ptr<Reader> m_reader;
};

} // namespace fernwake
