#include "platform/PowerSource.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
        file.write(QByteArray::fromStdString(value + "\n"));
    }
}

} // namespace

TEST(PowerSource, BatteryStateFromPowerSupplyTree)
{
    struct Supply { const char* name; Attributes attributes; };
    struct Case { const char* label; std::vector<Supply> supplies; PowerState expected; } cases[] = {
        {"desktop with mains only", {{"AC", {{"type", "Mains"}, {"online", "1"}}}}, {false, std::nullopt, false}},
        {"laptop on battery, energy figures",
         {{"AC", {{"type", "Mains"}, {"online", "0"}}},
          {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"energy_now", "28500000"}, {"energy_full", "50000000"}}}},
         {true, 57, false}},
        {"laptop plugged in, charge figures rounding half away from zero",
         {{"AC", {{"type", "Mains"}, {"online", "1"}}},
          {"BAT0", {{"type", "Battery"}, {"status", "Charging"}, {"charge_now", "1005"}, {"charge_full", "2000"}}}},
         {false, 50, false}},
        {"full of 0 gives no percent",
         {{"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"energy_now", "10"}, {"energy_full", "0"}, {"capacity", "40"}}}},
         {true, std::nullopt, false}},
        {"capacity file when no energy or charge figures",
         {{"BAT1", {{"type", "Battery"}, {"status", "Full"}, {"capacity", "100"}}}}, {false, 100, false}},
        {"first system battery by name; device batteries ignored",
         {{"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}, {"capacity", "5"}}},
          {"BAT1", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "20"}}},
          {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "80"}}}},
         {true, 80, false}},
        {"only a mouse battery", {{"hid-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}, {"capacity", "5"}}}},
         {false, std::nullopt, false}},
        {"all adapters offline means battery even while the status says otherwise",
         {{"ADP1", {{"type", "Mains"}, {"online", "0"}}}, {"BAT0", {{"type", "Battery"}, {"status", "Not charging"}, {"capacity", "70"}}}},
         {true, 70, false}},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        for (const auto& supply : c.supplies)
            writeSupply(dir.path(), supply.name, supply.attributes);
        EXPECT_EQ(PowerSource::readBatteryState(dir.path()), c.expected) << c.label;
    }
    EXPECT_EQ(PowerSource::readBatteryState(QStringLiteral("/nonexistent/power_supply")), PowerState{});
}

TEST(PowerSource, ActiveProfileFromBusReplies)
{
    EXPECT_EQ(PowerSource::activeProfileFromPropertyReply("s \"power-saver\"\n"), QStringLiteral("power-saver"));
    EXPECT_EQ(PowerSource::activeProfileFromPropertyReply("(<'balanced'>,)\n"), QStringLiteral("balanced"));
    EXPECT_EQ(PowerSource::activeProfileFromPropertyReply(""), std::nullopt);
    EXPECT_EQ(PowerSource::activeProfileFromPropertyReply("Error: no such service"), std::nullopt);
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
