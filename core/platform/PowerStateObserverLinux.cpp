/*
 * Emits powerStateChanged from two paths that share m_last, the last known state. A D-Bus property
 * change is reported without comparison, while the timer's poll reports only a reading that
 * differs. start() takes the first reading as the baseline and sets up both; stop() undoes them,
 * after which start() may be called again.
 */
#include "platform/PowerStateObserver.h"

#include <QDBusConnection>
#include <QTimer>
#include <QUuid>

namespace fernwake {

namespace {

// The objects whose property changes mean the power state may have changed: UPower itself (on battery),
// its display device (the charge) and the power-profiles daemon under both of its names.
struct WatchedObject {
    const char* path;
};
constexpr WatchedObject kWatched[] = {
    {"/org/freedesktop/UPower"},
    {"/org/freedesktop/UPower/devices/DisplayDevice"},
    {"/net/hadess/PowerProfiles"},
    {"/org/freedesktop/UPower/PowerProfiles"},
};

} // namespace

PowerStateObserver::PowerStateObserver(QObject* parent)
    : PowerStateObserver(Options{}, parent)
{ }

PowerStateObserver::PowerStateObserver(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    if (!m_options.reader)
        m_options.reader = [] { return PowerSource::currentPowerState(); };
}

PowerStateObserver::~PowerStateObserver()
{
    stop();
}

void PowerStateObserver::start()
{
    if (m_started)
        return;
    m_started = true;
    // The baseline has to be read before the timer runs, or the first poll would compare with a
    // default PowerState and could report a change that never happened.
    m_last = m_options.reader();

    if (m_options.busAddress != QLatin1String("none")) {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!m_options.busAddress.isEmpty()) {
            // The random name keeps each private connection apart, so that closing it in stop()
            // does not cut off another observer.
            m_connectionName = QStringLiteral("fernwake-power-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
            bus = QDBusConnection::connectToBus(m_options.busAddress, m_connectionName);
        }
        if (bus.isConnected()) {
            for (const WatchedObject& object : kWatched) {
                // The |= still calls connect for the remaining paths after one success, and one
                // success counts as listening. The empty service name accepts any sender, so the
                // path does the filtering.
                m_onBus |= bus.connect(QString(), QString::fromLatin1(object.path),
                    QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"), this,
                    SLOT(onPropertiesChanged()));
            }
        }
    }

    m_timer = new QTimer(this);
    m_timer->setInterval(m_options.pollInterval);
    connect(m_timer, &QTimer::timeout, this, &PowerStateObserver::poll);
    m_timer->start();
}

void PowerStateObserver::stop()
{
    if (!m_started)
        return;
    m_started = false;
    if (m_onBus) {
        QDBusConnection bus =
            m_connectionName.isEmpty() ? QDBusConnection::systemBus() : QDBusConnection(m_connectionName);
        for (const WatchedObject& object : kWatched) {
            bus.disconnect(QString(), QString::fromLatin1(object.path),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"), this,
                SLOT(onPropertiesChanged()));
        }
        m_onBus = false;
    }
    // This does not depend on m_onBus, since the name is set before the connection is known to
    // work.
    if (!m_connectionName.isEmpty()) {
        QDBusConnection::disconnectFromBus(m_connectionName);
        m_connectionName.clear();
    }
    delete m_timer;
    m_timer = nullptr;
}

void PowerStateObserver::onPropertiesChanged()
{
    if (!m_started)
        return;
    // Storing the new reading keeps the next poll from reporting the same change a second time.
    m_last = m_options.reader();
    emit powerStateChanged();
}

void PowerStateObserver::poll()
{
    const PowerState now = m_options.reader();
    if (now == m_last)
        return;
    m_last = now;
    emit powerStateChanged();
}

} // namespace fernwake
