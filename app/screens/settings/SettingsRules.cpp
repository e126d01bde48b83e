/*
 * Turns the configuration, the interface list, memory telemetry and the updater's state into the
 * texts, indices and choices the settings screen shows. Apart from SettingsDraft, the functions
 * keep no state and work from their arguments alone. SettingsDraft holds one record, which
 * appear() fills once and configChanged() overwrites when the applied record differs. The picker
 * functions work as a pair: the list built for a bound interface is then searched with that same
 * name. For the update card, updateActionControl() reduces the state to one control, which
 * updateActionTitle() names.
 */
#include "screens/settings/SettingsRules.h"

#include <algorithm>
#include <cmath>

namespace fernwake {

SettingsDraft::SettingsDraft()
    : m_draft(initialSettingsDraft())
{ }

void SettingsDraft::appear(const EngineConfiguration& config)
{
    // Without this guard a later call would overwrite unsaved edits with the applied record.
    if (m_didLoad)
        return;
    m_draft = config;
    m_didLoad = true;
}

bool SettingsDraft::configChanged(const EngineConfiguration& config)
{
    // An equal record leaves the copy alone. This is the case after a save, when the applied
    // record catches up with the draft.
    if (m_draft == config)
        return false;
    m_draft = config;
    return true;
}

EngineConfiguration initialSettingsDraft()
{
    // Designated initializers must follow the order in which the members are declared. The draft
    // holds what normalized() returns, not necessarily these literals.
    return EngineConfiguration{.defaultDownloadFolder = EngineConfiguration::defaultDownloadsPath(),
        .watchFolder = QString(),
        .downloadLimitKBps = 0,
        .uploadLimitKBps = 0,
        .targetSeedRatio = 2.0,
        .autoPauseAtRatio = false,
        .enableDHT = true,
        .enableUPnP = true,
        .enableUTP = true,
        .listenPort = EngineConfiguration::kDefaultListenPort,
        .bindNetworkInterface = QString(),
        .socks5ProxyURL = QString(),
        .blocklistURL = QString(),
        .rssRefreshMinutes = 15,
        .streamReadySequentialFocus = true,
        .sleepEngineWhenIdle = true}
        .normalized();
}

QString folderPathText(const QString& path)
{
    return path.isEmpty() ? QStringLiteral("Disabled") : path;
}

bool folderRowShowsOpen(const QString& path, bool allowReveal)
{
    return allowReveal && !path.isEmpty();
}

bool folderRowShowsClear(const QString& path, bool allowClear)
{
    return allowClear && !path.isEmpty();
}

QList<InterfacePickerEntry> interfacePickerEntries(
    const QList<NetworkInterfaceOption>& availableInterfaces, const QString& boundInterface)
{
    QList<InterfacePickerEntry> entries;
    entries.append({QStringLiteral("Automatic (All Interfaces)"), QString()});
    bool boundIsListed = false;
    for (const NetworkInterfaceOption& option : availableInterfaces) {
        entries.append({option.displayLabel(), option.name});
        boundIsListed = boundIsListed || option.name == boundInterface;
    }
    // With "wg0" bound and only eth0 available, the list is Automatic, eth0, "wg0 (Offline)", and
    // the last entry's value is plain "wg0". An empty binding adds nothing, as it already matches
    // the Automatic entry.
    if (!boundInterface.isEmpty() && !boundIsListed)
        entries.append({boundInterface + QStringLiteral(" (Offline)"), boundInterface});
    return entries;
}

int selectedInterfaceEntry(const QList<InterfacePickerEntry>& entries, const QString& boundInterface)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].value == boundInterface)
            return static_cast<int>(i);
    }
    // Reached when no value matches, also for an empty list; in a list built above, index 0 is
    // Automatic.
    return 0;
}

QString formatLocaleInteger(qint64 value, const QLocale& locale)
{
    return locale.toString(value);
}

std::optional<qint64> parseLocaleInteger(const QString& text, const QLocale& locale)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    // A number too large for qint64 also clears ok, so overflow is treated like text that is not a
    // number.
    const qint64 value = locale.toLongLong(trimmed, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

double SeedRatioStepper::increment(double ratio)
{
    // The clamp catches values off the half-step grid: 9.8 goes to 10.0, not 10.3.
    return std::clamp(ratio + step, minimum, maximum);
}

double SeedRatioStepper::decrement(double ratio)
{
    // From 0.7 the result is 0.5, not 0.2.
    return std::clamp(ratio - step, minimum, maximum);
}

QString SeedRatioStepper::label(double ratio)
{
    // asprintf() ignores the user's locale, so the decimal sign is a point everywhere.
    return QString::asprintf("%.1fx", ratio);
}

qint64 updateCardRAMFigure(const RuntimeMemoryTelemetry& telemetry)
{
    const double total = telemetry.appResidentMB + telemetry.daemonResidentMB;
    // NaN and infinity have no defined conversion to an integer, so they must be turned away
    // before the cast.
    if (!std::isfinite(total) || total <= 0)
        return 0;
    // A figure beyond any real machine cannot be converted to a whole number safely.
    return static_cast<qint64>(std::min(total, 1e15));
}

int updateDownloadPercent(double progress)
{
    // std::clamp() would let NaN through to the integer cast, so this test comes first.
    if (!std::isfinite(progress))
        return 0;
    // Progress beyond the range is held to it: 1.2 reads 100 and 0.456 reads 45.
    return static_cast<int>(std::clamp(progress, 0.0, 1.0) * 100.0);
}

QString updateStatusSubtitle(const AppUpdateState& state, const RuntimeMemoryTelemetry& telemetry)
{
    const QString ram = QStringLiteral(" · RAM %1 MB").arg(updateCardRAMFigure(telemetry));
    switch (state.kind()) {
    case AppUpdateState::Kind::idle:
        return QStringLiteral("Direct signed Linux release") + ram;
    case AppUpdateState::Kind::checking:
        return QStringLiteral("Checking for updates…");
    case AppUpdateState::Kind::upToDate:
        return QStringLiteral("Up to date (v%1)").arg(state.text()) + ram;
    case AppUpdateState::Kind::available:
        return QStringLiteral("Version %1 available").arg(state.release() ? state.release()->version : QString());
    case AppUpdateState::Kind::downloading:
        // Both values go in through one arg() call, so a percent sign inside the version text
        // cannot be taken for the second placeholder. The last % is literal, as in "(45%)".
        return QStringLiteral("Downloading v%1 (%2%)…")
            .arg(state.text(), QString::number(updateDownloadPercent(state.progress())));
    case AppUpdateState::Kind::verifying:
        return QStringLiteral("Verifying SHA-256 & release signature for v%1…").arg(state.text());
    case AppUpdateState::Kind::readyToRestart:
        return QStringLiteral("v%1 verified and ready")
            .arg(state.staged() ? state.staged()->release.version : QString());
    case AppUpdateState::Kind::failed:
        return state.text();
    }
    // The switch has no default, so a compiler can warn about a kind without a text; this line
    // covers values outside the enumeration.
    return QString();
}

UpdateActionControl updateActionControl(const AppUpdateState& state)
{
    // The three busy kinds share the spinner, which leaves the card with no button while work is
    // running. A failed state offers the check again, so the user can retry.
    switch (state.kind()) {
    case AppUpdateState::Kind::checking:
    case AppUpdateState::Kind::downloading:
    case AppUpdateState::Kind::verifying:
        return UpdateActionControl::spinner;
    case AppUpdateState::Kind::available:
        return UpdateActionControl::downloadUpdate;
    case AppUpdateState::Kind::readyToRestart:
        return UpdateActionControl::restartToUpdate;
    case AppUpdateState::Kind::idle:
    case AppUpdateState::Kind::upToDate:
    case AppUpdateState::Kind::failed:
        return UpdateActionControl::checkForUpdates;
    }
    return UpdateActionControl::checkForUpdates;
}

QString updateActionTitle(UpdateActionControl control)
{
    switch (control) {
    case UpdateActionControl::checkForUpdates:
        return QStringLiteral("Check for Updates");
    case UpdateActionControl::downloadUpdate:
        return QStringLiteral("Download Update");
    case UpdateActionControl::restartToUpdate:
        return QStringLiteral("Restart to Update");
    case UpdateActionControl::spinner:
        return QString();
    }
    return QString();
}

QString updateVersionLine(const QString& currentAppVersion)
{
    return QStringLiteral("Fernwake v") + currentAppVersion;
}

} // namespace fernwake
