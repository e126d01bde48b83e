/*
 * Picks a label for the power state by testing in order, so low power mode hides both mains and
 * battery charge.
 */
#include "engine/RuntimeMemoryTelemetry.h"

namespace fernwake {

QString RuntimeMemoryTelemetry::powerModeLabel() const
{
    if (isLowPowerMode)
        return QStringLiteral("Low Power");
    if (!onBatteryPower)
        return QStringLiteral("AC Power");
    if (!batteryPercent)
        return QStringLiteral("Battery");
    return QStringLiteral("Battery %1%").arg(*batteryPercent);
}

} // namespace fernwake
