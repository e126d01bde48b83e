#pragma once

// Every rule and derived text of the settings screen and its update card, free of widgets so they are
// tested without a window. The screen only places what these return.

#include "engine/NetworkInterfaceOption.h"
#include "engine/RuntimeMemoryTelemetry.h"
#include "model/EngineConfiguration.h"
#include "update/AppUpdateState.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace fernwake {

// The screen's working copy of the settings and the rules that tie it to the applied record. Created
// with the screen, so nothing typed survives a visit to another section.
class SettingsDraft {
public:
    // The built-in default record until the screen first comes into view.
    SettingsDraft();

    const EngineConfiguration& draft() const { return m_draft; }
    EngineConfiguration& edit() { return m_draft; }
    bool didLoad() const { return m_didLoad; }

    // The screen comes into view: the first time only, the working copy becomes the applied record.
    void appear(const EngineConfiguration& config);
    // The applied record changed to a different value while the screen exists: it replaces the working
    // copy, unsaved edits included. Returns whether the copy changed.
    bool configChanged(const EngineConfiguration& config);

    // Save is offered exactly while the working copy differs from the applied record in any field, or
    // while the engine waits for the user to save settings that could not be read (the shown values are
    // then worth saving as they stand).
    bool isSaveEnabled(const EngineConfiguration& config, bool engineHeldForSettings = false) const
    {
        return engineHeldForSettings || !(m_draft == config);
    }

private:
    EngineConfiguration m_draft;
    bool m_didLoad = false;
};

// The record the screen starts from: the default download folder, watch folder empty, no limits,
// ratio 2.0 with auto-pause off, DHT, UPnP and uTP on, port 4248, no interface, proxy or blocklist,
// 15 minutes, stream focus and idle sleep on.
EngineConfiguration initialSettingsDraft();

// --- Folder rows ---------------------------------------------------------------------------------------

// The path as the row shows it: unchanged, or "Disabled" when empty.
QString folderPathText(const QString& path);
// "Open" and "Clear" are shown only where the row allows them and the path is not empty.
bool folderRowShowsOpen(const QString& path, bool allowReveal);
bool folderRowShowsClear(const QString& path, bool allowClear);

// --- Interface picker -----------------------------------------------------------------------------------

struct InterfacePickerEntry {
    QString text;
    QString value; // the interface name; empty for no lock

    bool operator==(const InterfacePickerEntry& other) const = default;
};

// "Automatic (All Interfaces)", then one entry per available interface in list order, then
// "<name> (Offline)" for a bound interface that is not among them, so a lock on a tunnel that is down
// stays visible and selected.
QList<InterfacePickerEntry> interfacePickerEntries(
    const QList<NetworkInterfaceOption>& availableInterfaces, const QString& boundInterface);
// The index of the entry whose value is the bound interface (always present in the list above).
int selectedInterfaceEntry(const QList<InterfacePickerEntry>& entries, const QString& boundInterface);

// --- Numeric fields --------------------------------------------------------------------------------------

// The value in the locale's integer format, group separators included.
QString formatLocaleInteger(qint64 value, const QLocale& locale);
// The text read as a whole number in the locale (blanks around it ignored, group separators allowed);
// nullopt when it is not one, so the field keeps its last good value.
std::optional<qint64> parseLocaleInteger(const QString& text, const QLocale& locale);

// --- Seed-ratio stepper ------------------------------------------------------------------------------------

struct SeedRatioStepper {
    static constexpr double minimum = 0.5;
    static constexpr double maximum = 10.0;
    static constexpr double step = 0.5;

    // One step up or down, held within the bounds.
    static double increment(double ratio);
    static double decrement(double ratio);
    static bool canIncrement(double ratio) { return ratio < maximum; }
    static bool canDecrement(double ratio) { return ratio > minimum; }
    // The whole stepper is disabled while auto-pause is off; the ratio keeps its value meanwhile.
    static bool isEnabled(const EngineConfiguration& draft) { return draft.autoPauseAtRatio; }
    // One decimal and the letter x: "2.0x".
    static QString label(double ratio);
};

// --- Update card --------------------------------------------------------------------------------------------

// The one trailing control of the update card for each updater state.
enum class UpdateActionControl { checkForUpdates, downloadUpdate, restartToUpdate, spinner };

// Application and engine resident memory together, in whole megabytes, the fraction cut off.
qint64 updateCardRAMFigure(const RuntimeMemoryTelemetry& telemetry);
// The whole percent of a download's progress, cut off, so 0.999 reads 99.
int updateDownloadPercent(double progress);
QString updateStatusSubtitle(const AppUpdateState& state, const RuntimeMemoryTelemetry& telemetry);
UpdateActionControl updateActionControl(const AppUpdateState& state);
// "Check for Updates", "Download Update", "Restart to Update"; empty for the spinner.
QString updateActionTitle(UpdateActionControl control);
// "Fernwake v<version>".
QString updateVersionLine(const QString& currentAppVersion);

} // namespace fernwake
