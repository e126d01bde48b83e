#pragma once

#include <QString>

#include <optional>

namespace fernwake {

// One reading of memory and power for the telemetry strip and the battery pop-over.
struct RuntimeMemoryTelemetry {
    double appResidentMB = 0; // 1 MB = 1,048,576 bytes
    double daemonResidentMB = 0; // 0 when no engine runs
    bool pressureWarning = false;
    bool onBatteryPower = false;
    std::optional<int> batteryPercent;
    bool isLowPowerMode = false;
    bool isEngineSleeping = false;

    double residentMB() const { return appResidentMB + daemonResidentMB; }
    // "Low Power", "AC Power", "Battery" or "Battery 57%".
    QString powerModeLabel() const;

    bool operator==(const RuntimeMemoryTelemetry& other) const = default;
};

} // namespace fernwake
