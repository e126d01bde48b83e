/*
 * Checks the power state from its two sources: a power_supply tree of small files, built afresh
 * for each case, and the active profile of a service on a message bus. The bus test starts a
 * daemon, points this process at it through an environment variable and then changes a fake
 * service that lives on a second thread. The last test reads the machine itself, so it can check
 * no more than the range of the percent.
 */
#include "platform/PowerSource.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace fernwake;

namespace {

using Attributes = std::map<std::string, std::string>;

// A power_supply tree of the given supplies, each a folder of one-line attribute files.
void writeSupply(const QString& root, const char* name, const Attributes& attributes)
{
    const QString folder = QDir(root).filePath(QString::fromLatin1(name));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const auto& [key, value] : attributes) {
        QFile file(QDir(folder).filePath(QString::fromStdString(key)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Kernel attribute files end in a newline, so the reader has to strip one here as well.
        file.write(QByteArray::fromStdString(value + "\n"));
    }
}

} // namespace

TEST(PowerSource, BatteryStateFromPowerSupplyTree)
{
    struct Supply {
        const char* name;
        Attributes attributes;
    };
    // The expected state lists on-battery, percent and low-power mode. Percent is now / full:
    // 28500000 / 50000000 gives 57, and 1005 / 2000 is 50.25, which gives 50. A full figure of 0
    // yields no percent even though a capacity of 40 is there. BAT0 wins with 80 although BAT1 is
    // listed before it.
    struct Case {
        const char* label;
        std::vector<Supply> supplies;
        PowerState expected;
    } cases[] = {
        {"desktop with mains only", {{"AC", {{"type", "Mains"}, {"online", "1"}}}}, {false, std::nullopt, false}},
        {"laptop on battery, energy figures",
            {{"AC", {{"type", "Mains"}, {"online", "0"}}},
                {"BAT0",
                    {{"type", "Battery"}, {"status", "Discharging"}, {"energy_now", "28500000"},
                        {"energy_full", "50000000"}}}},
            {true, 57, false}},
        {"laptop plugged in, charge figures rounding half away from zero",
            {{"AC", {{"type", "Mains"}, {"online", "1"}}},
                {"BAT0",
                    {{"type", "Battery"}, {"status", "Charging"}, {"charge_now", "1005"}, {"charge_full", "2000"}}}},
            {false, 50, false}},
        {"full of 0 gives no percent",
            {{"BAT0",
                {{"type", "Battery"}, {"status", "Discharging"}, {"energy_now", "10"}, {"energy_full", "0"},
                    {"capacity", "40"}}}},
            {true, std::nullopt, false}},
        {"capacity file when no energy or charge figures",
            {{"BAT1", {{"type", "Battery"}, {"status", "Full"}, {"capacity", "100"}}}}, {false, 100, false}},
        {"first system battery by name; device batteries ignored",
            {{"hidpp_battery_0",
                 {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}, {"capacity", "5"}}},
                {"BAT1", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "20"}}},
                {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "80"}}}},
            {true, 80, false}},
        {"only a mouse battery",
            {{"hid-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}, {"capacity", "5"}}}},
            {false, std::nullopt, false}},
        {"all adapters offline means battery even while the status says otherwise",
            {{"ADP1", {{"type", "Mains"}, {"online", "0"}}},
                {"BAT0", {{"type", "Battery"}, {"status", "Not charging"}, {"capacity", "70"}}}},
            {true, 70, false}},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps the supplies of one case out of the next.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        for (const auto& supply : c.supplies)
            writeSupply(dir.path(), supply.name, supply.attributes);
        EXPECT_EQ(PowerSource::readBatteryState(dir.path()), c.expected) << c.label;
    }
    // A missing tree gives the default state, not an error.
    EXPECT_EQ(PowerSource::readBatteryState(QStringLiteral("/nonexistent/power_supply")), PowerState{});
}

namespace {

// Stands in for power-profiles-daemon on a private bus: the one property the probe reads.
class FakePowerProfiles : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.hadess.PowerProfiles")
    Q_PROPERTY(QString ActiveProfile READ activeProfile)

public:
    // The property read and the setter both run on the service thread, the setter through
    // invokeMethod, so the string needs no lock.
    QString activeProfile() const { return m_profile; }
    void setActiveProfile(const QString& profile) { m_profile = profile; }

private:
    QString m_profile = QStringLiteral("balanced");
};

} // namespace

TEST(PowerSource, PowerSaverProfileIsReadFromTheSystemBus)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";

    // A private bus stands in for the system bus; the probe must not ask the machine's own.
    QProcess bus;
    // Without --nofork the daemon would detach and the kill at the end would miss it. The address
    // comes as the first line on standard output, which is why the test waits for output before it
    // reads.
    bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(bus.waitForStarted(5000));
    ASSERT_TRUE(bus.waitForReadyRead(5000));
    const QByteArray address = bus.readLine().trimmed();
    ASSERT_FALSE(address.isEmpty());
    // This must come before the probe first connects, because the address is looked up when the
    // connection is opened.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);

    // Nobody owns the name yet.
    EXPECT_FALSE(PowerSource::isPowerSaverProfileActive());

    // The service answers from a thread of its own, since the probe blocks while it asks.
    QThread serviceThread;
    serviceThread.start();
    auto* profiles = new FakePowerProfiles;
    // The object has no parent, since Qt refuses to move one that has. From here on it is touched
    // only through calls queued to its thread.
    profiles->moveToThread(&serviceThread);
    bool registered = false;
    // The blocking call keeps the captured locals valid and makes the result ready on return. It
    // needs the running event loop of the other thread and would deadlock if the object lived in
    // this one.
    QMetaObject::invokeMethod(
        profiles,
        [&] {
            QDBusConnection connection =
                QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("fake-profiles"));
            // The object is exported before the name is claimed, so whoever sees the name can
            // already read the property. If the export fails, the name is not requested.
            registered = connection.registerObject(QStringLiteral("/net/hadess/PowerProfiles"), profiles,
                             QDBusConnection::ExportAllProperties)
                && connection.registerService(QStringLiteral("net.hadess.PowerProfiles"));
        },
        Qt::BlockingQueuedConnection);
    ASSERT_TRUE(registered);

    // The service now answers, but with "balanced": its mere presence must not count as power
    // saving.
    EXPECT_FALSE(PowerSource::isPowerSaverProfileActive());
    QMetaObject::invokeMethod(
        profiles, [&] { profiles->setActiveProfile(QStringLiteral("power-saver")); }, Qt::BlockingQueuedConnection);
    EXPECT_TRUE(PowerSource::isPowerSaverProfileActive());
    EXPECT_TRUE(PowerSource::currentPowerState().isLowPowerMode);

    // The connection goes first, so that no call can reach the deleted object. Both steps have to
    // run before quit(), as a blocking call to a stopped event loop would never return.
    QMetaObject::invokeMethod(
        profiles,
        [&] {
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-profiles"));
            delete profiles;
        },
        Qt::BlockingQueuedConnection);
    serviceThread.quit();
    serviceThread.wait();
    bus.kill();
    bus.waitForFinished(5000);
}

TEST(PowerSource, LiveReadingNeverFails)
{
    // Whatever this machine has, the reading is coherent: a percent only ever lies within 0...100.
    const PowerState state = PowerSource::currentPowerState();
    if (state.batteryPercent) {
        EXPECT_GE(*state.batteryPercent, 0);
        EXPECT_LE(*state.batteryPercent, 100);
    }
}

#include "PowerSource_test.moc"
