// The power-state observer: the slow poll reports a changed reading once, and a PropertiesChanged signal
// from UPower on a private message bus is reported at once.

#include "platform/PowerStateObserver.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace fernwake;
using namespace fernwake::testing;
using namespace std::chrono_literals;

TEST(PowerStateObserver, PollReportsOnlyAChangedReading)
{
    PowerState state;
    int reads = 0;
    PowerStateObserver::Options options;
    // With this address the observer joins no bus, which leaves the poll as the only source of
    // changes.
    options.busAddress = QStringLiteral("none");
    options.pollInterval = 10ms;
    options.reader = [&] {
        ++reads;
        return state;
    };
    PowerStateObserver observer(options);
    int changes = 0;
    QObject::connect(&observer, &PowerStateObserver::powerStateChanged, [&] { ++changes; });
    observer.start();
    EXPECT_FALSE(observer.isListeningOnBus());
    // Several equal readings must pass without a report, the first one included.
    ASSERT_TRUE(waitUntil([&] { return reads > 5; }));
    EXPECT_EQ(changes, 0);
    // Two fields change, yet they count as one changed reading.
    state.onBattery = true;
    state.batteryPercent = 57;
    ASSERT_TRUE(waitUntil([&] { return changes == 1; }));
    const int readsAfter = reads;
    // Five more polls of the same new reading show that it is not reported again.
    ASSERT_TRUE(waitUntil([&] { return reads > readsAfter + 5; }));
    EXPECT_EQ(changes, 1);
    observer.stop();
    observer.stop();
}

TEST(PowerStateObserver, UPowerSignalOnAPrivateBusIsReportedAtOnce)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        GTEST_SKIP() << "needs dbus-daemon";
    QTemporaryDir dir;
    const QString socket = dir.filePath("bus");
    const QString config = dir.filePath("bus.conf");
    {
        // The inner scope closes the file, so the daemon finds the configuration written out in
        // full.
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The open policy lets any connection own names, send and receive, so that a plain client
        // can play the part of the system service.
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                  "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig><type>custom</type><listen>unix:path=%1</listen>"
                                  "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                                  "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                                  "</busconfig>\n")
                       .arg(socket)
                       .toUtf8());
    }
    QProcess bus;
    bus.start(
        daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--nopidfile")});
    ASSERT_TRUE(bus.waitForStarted());
    const QString address = QStringLiteral("unix:path=") + socket;
    // A started process does not listen yet; the socket file appears once the daemon has bound it.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socket); }));

    PowerStateObserver::Options options;
    options.busAddress = address;
    // An hour is far beyond the length of the test, so a report can only come from the signal.
    options.pollInterval = std::chrono::hours(1);
    // The reading stays the same throughout, so the expected report shows that the signal itself
    // is enough.
    options.reader = [] { return PowerState{}; };
    PowerStateObserver observer(options);
    int changes = 0;
    QObject::connect(&observer, &PowerStateObserver::powerStateChanged, [&] { ++changes; });
    observer.start();
    // The subscription must stand before the signal is sent, because a bus does not keep signals
    // for later listeners.
    ASSERT_TRUE(observer.isListeningOnBus());

    QDBusConnection sender = QDBusConnection::connectToBus(address, QStringLiteral("upower-stand-in"));
    ASSERT_TRUE(sender.isConnected());
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/UPower"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    // The arguments follow the standard signal: interface, changed values, invalidated names. The
    // sender does not own UPower's bus name, so the observer has to accept the signal by its
    // content.
    signal << QStringLiteral("org.freedesktop.UPower") << QVariantMap{{QStringLiteral("OnBattery"), true}}
           << QStringList();
    ASSERT_TRUE(sender.send(signal));
    EXPECT_TRUE(waitUntil([&] { return changes == 1; }));

    observer.stop();
    QDBusConnection::disconnectFromBus(QStringLiteral("upower-stand-in"));
    bus.terminate();
    bus.waitForFinished(5000);
}
