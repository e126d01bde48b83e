#pragma once

// The machine's power state: whether it draws from its battery, the charge, and whether the user chose
// the power-saving profile (the counterpart of Low Power Mode). Linux sources: /sys/class/power_supply for
// the battery and power-profiles-daemon's active profile, asked over the system bus, for the low-power
// flag. Every reading is neutral (mains, no percent, not low-power) where the source is missing.

#include <QByteArray>
#include <QString>

#include <optional>

namespace fernwake {

struct PowerState {
    bool onBattery = false;
    std::optional<int> batteryPercent;
    bool isLowPowerMode = false;

    bool operator==(const PowerState& other) const = default;
};

namespace PowerSource {

inline constexpr const char* kDefaultPowerSupplyRoot = "/sys/class/power_supply";

// Battery and low-power flag together, from the system's own sources.
PowerState currentPowerState();

// Battery fields only (isLowPowerMode false), read from a power_supply tree: a system battery (type
// "Battery", scope not "Device") with status "Discharging" and no adapter online means battery power;
// the first system battery by name gives the percent from energy_now/energy_full or charge_now/charge_full
// (absent when the full value is 0), else its "capacity" file.
PowerState readBatteryState(const QString& powerSupplyRoot = QString::fromLatin1(kDefaultPowerSupplyRoot));

// Whether power-profiles-daemon runs with the "power-saver" profile; false when it does not run or cannot
// be asked within a short time.
bool isPowerSaverProfileActive();

} // namespace PowerSource
} // namespace fernwake
