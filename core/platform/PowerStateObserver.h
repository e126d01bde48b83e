#pragma once

// The power-state observer, the counterpart of the power-state-change notification: it listens for
// PropertiesChanged of UPower and of the power-profiles daemon on the system bus where they run, and
// otherwise reads the power state at a slow interval and reports when it differs. Reports on the thread
// that made the observer.

#include "platform/PowerSource.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QTimer;

namespace fernwake {

class PowerStateObserver : public QObject {
    Q_OBJECT

public:
    struct Options {
        // The reading compared by the fallback poll; PowerSource::currentPowerState when empty.
        std::function<PowerState()> reader;
        std::chrono::milliseconds pollInterval{30000};
        // A bus address to listen on instead of the system bus ("unix:path=…"); empty: the system bus.
        // "none" listens on no bus at all.
        QString busAddress;
    };

    explicit PowerStateObserver(QObject* parent = nullptr);
    explicit PowerStateObserver(Options options, QObject* parent = nullptr);
    ~PowerStateObserver() override;

    // Starts listening; the poll runs whether or not a bus answers, so a missing service costs nothing
    // but a slow reading. A second start does nothing.
    void start();
    void stop();
    bool isListeningOnBus() const { return m_onBus; }

signals:
    void powerStateChanged();

private slots:
    void onPropertiesChanged();

private:
    void poll();

    Options m_options;
    QTimer* m_timer = nullptr;
    PowerState m_last;
    bool m_started = false;
    bool m_onBus = false;
    QString m_connectionName;
};

} // namespace fernwake
