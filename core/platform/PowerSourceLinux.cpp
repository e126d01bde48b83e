/*
 * Builds a PowerState from two independent sources: text files in the power_supply tree for the
 * battery fields, and a blocking D-Bus query for the power-saver flag. Small readers turn a
 * missing or malformed attribute into an empty result, so readBatteryState() can judge each supply
 * without separate error paths. Nothing is cached; each call reads the files and asks the bus
 * again.
 */
#include "platform/PowerSource.h"

#include "platform/PlatformLogging.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace fernwake::PowerSource {

namespace {

constexpr int kBusQueryTimeoutMs = 400;

// A missing file gives an empty string, which matches no type or status. Trimming matters because
// sysfs ends values with a newline, and "Battery" plus a newline would not equal "Battery".
QString readAttribute(const QString& folder, const char* name)
{
    QFile file(folder + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.read(4096)).trimmed();
}

std::optional<qint64> readInteger(const QString& folder, const char* name)
{
    bool ok = false;
    const qint64 value = readAttribute(folder, name).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

bool isAdapterType(const QString& type)
{
    return type == QLatin1String("Mains") || type.startsWith(QLatin1String("USB")) || type == QLatin1String("Wireless");
}

// For example, 42310000 of 50000000 is 84.62 percent and gives 85.
std::optional<int> percentOf(qint64 current, qint64 maximum)
{
    if (maximum <= 0)
        return std::nullopt;
    // std::lround rounds halves away from zero.
    return static_cast<int>(std::lround(static_cast<double>(current) / static_cast<double>(maximum) * 100.0));
}

// The first pair with both numbers readable decides, even when percentOf() returns nothing for it;
// capacity is reached only if neither pair is complete. An energy_now of 30000000 with an
// energy_full of 40000000 gives 75.
std::optional<int> batteryPercent(const QString& folder)
{
    for (const auto& [now, full] : {std::pair{"energy_now", "energy_full"}, std::pair{"charge_now", "charge_full"}}) {
        const auto current = readInteger(folder, now);
        const auto maximum = readInteger(folder, full);
        if (current && maximum)
            return percentOf(*current, *maximum);
    }
    if (const auto capacity = readInteger(folder, "capacity"))
        return static_cast<int>(*capacity);
    return std::nullopt;
}

// A non-empty address variable is taken as a bus without a check; otherwise a socket file must
// exist. This spares a machine without a bus the connection attempt.
bool systemBusReachable()
{
    const QByteArray address = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (!address.isEmpty())
        return true;
    return QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket"))
        || QFileInfo::exists(QStringLiteral("/var/run/dbus/system_bus_socket"));
}

std::optional<QString> askActiveProfile(const QString& service, const QString& path)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return std::nullopt;
    // Asking a name that nobody owns could start the daemon by bus activation; only ask a running one.
    QDBusConnectionInterface* names = bus.interface();
    if (!names || !names->isServiceRegistered(service).value())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    // Get takes an interface name and then a property name. The service name is passed as the
    // interface, so both must be spelled alike.
    call << service << QStringLiteral("ActiveProfile");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kBusQueryTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // Low-power mode then reads as off.
        qCDebug(lcPlatform) << "power profile query to" << service << "failed:" << reply.errorMessage();
        return std::nullopt;
    }
    // Get wraps its result in a variant, so the string has to be unpacked first; another type
    // counts as no answer.
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace

PowerState readBatteryState(const QString& powerSupplyRoot)
{
    PowerState state;
    const QDir root(powerSupplyRoot);
    if (!root.exists())
        return state;

    bool adapterOnline = false;
    bool anyAdapter = false;
    bool discharging = false;
    std::optional<QString> firstBattery;
    // Sorted by name, so BAT0 is the first battery.
    const QStringList names = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QString folder = root.filePath(name);
        const QString type = readAttribute(folder, "type");
        if (isAdapterType(type)) {
            anyAdapter = true;
            if (readInteger(folder, "online").value_or(0) == 1)
                adapterOnline = true;
        } else if (type == QLatin1String("Battery")) {
            // Mice, keyboards and headsets report their own batteries with scope "Device".
            if (readAttribute(folder, "scope").compare(QLatin1String("Device"), Qt::CaseInsensitive) == 0)
                continue;
            // The percent comes from this battery alone, whereas discharging is set by whichever
            // battery reports it: with BAT0 full and BAT1 discharging, the charge returned is
            // BAT0's.
            if (!firstBattery)
                firstBattery = folder;
            if (readAttribute(folder, "status") == QLatin1String("Discharging"))
                discharging = true;
        }
    }
    if (!firstBattery)
        return state;
    // An online adapter rules out battery power. Without one, an adapter that is listed but
    // offline is enough, even if the status reads "Full"; with no adapter listed, some battery
    // must say "Discharging".
    state.onBattery = !adapterOnline && (discharging || anyAdapter);
    state.batteryPercent = batteryPercent(*firstBattery);
    return state;
}

bool isPowerSaverProfileActive()
{
    if (!systemBusReachable())
        return false;
    // Newer daemons use the UPower name; Debian 12's uses the original one.
    for (const auto& [service, path] : {std::pair{"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
             std::pair{"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"}}) {
        // The first service that answers settles it, whatever its profile; the second name is
        // tried only after an empty result.
        if (const auto profile = askActiveProfile(QLatin1String(service), QLatin1String(path)))
            return *profile == QLatin1String("power-saver");
    }
    return false;
}

PowerState currentPowerState()
{
    PowerState state = readBatteryState();
    state.isLowPowerMode = isPowerSaverProfileActive();
    return state;
}

} // namespace fernwake::PowerSource
