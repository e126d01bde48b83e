#pragma once

// The engine loop: the adaptive poll with its snapshot of the engine, idle sleep, the VPN interface
// lock with its freeze and resume, the memory and power telemetry, and the engine settings with their
// save and restart. It is the one part that decides when the engine runs.

#include "state/AppClock.h"
#include "state/DurableSaves.h"
#include "state/EngineWork.h"
#include "state/ShellState.h"
#include "state/UserDefaultsStore.h"

#include "engine/NetworkConnectivityStatus.h"
#include "engine/NetworkInterfaceOption.h"
#include "engine/RqbitDaemonManager.h"
#include "engine/RuntimeMemoryTelemetry.h"
#include "engine/VPNTunnelLockStatus.h"
#include "model/EngineConfiguration.h"
#include "model/GlobalSessionStats.h"
#include "platform/MemoryPressureMonitor.h"
#include "platform/NetworkPathMonitor.h"
#include "platform/PowerSource.h"
#include "platform/PowerStateObserver.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace fernwake {

class EngineLoop : public QObject, public EngineWork {
    Q_OBJECT

public:
    static constexpr qint64 kPollSleepingOrFrozenMs = 12000;
    static constexpr qint64 kPollBusyMs = 1200;
    static constexpr qint64 kPollSeedingOnBatteryMs = 4500;
    static constexpr qint64 kPollSeedingMs = 3500;
    static constexpr qint64 kPollIdleMs = 8000;
    static constexpr qint64 kPollControllerGoneMs = 5000;
    static constexpr int kIdleSnapshotsBeforeSleep = 2;
    static constexpr qint64 kMaximumSavedRefreshMinutes = 1440;
    static constexpr const char* kEngineConfigKey = "fernwake.engineConfig.v1";

    // The engine, the store and the machine as the loop sees them; the monitors are started by start().
    struct Machine {
        RqbitDaemonManager* daemon = nullptr;
        std::shared_ptr<AppClock> clock;
        std::shared_ptr<UserDefaultsStore> defaults;
        NetworkPathMonitor* pathMonitor = nullptr;
        MemoryPressureMonitor* memoryPressure = nullptr;
        PowerStateObserver* powerObserver = nullptr;
        std::function<QList<NetworkInterfaceOption>()> interfaceProvider;
        std::function<PowerState()> powerStateReader;
        std::function<double()> residentMemoryMB;
        std::function<double(std::optional<qint32>)> processMemoryMB;
    };

    EngineLoop(
        Machine machine, ShellState& shell, DurableSaves& saves, CancellationToken teardown, QObject* parent = nullptr);
    ~EngineLoop() override;

    // The transfer list each snapshot fills; set once, before start().
    void attachListing(TransferListing& listing) { m_listing = &listing; }

    // Reads the stored settings: the file's record, else the last good copy's. Without either, after a
    // file that was there, the engine is held until the user saves settings. Returns what the start-up
    // report should say (empty when nothing).
    QStringList restoreConfiguration();
    // Why the engine waits for the user's settings.
    static QString engineHeldMessage();
    // The interfaces, the VPN lock, the free space and a first telemetry reading, without announcing.
    void readMachineAtStart();
    // The path, power and pressure monitors, then the poll loop (its first round on the next turn).
    void start();
    // Ends the poll loop.
    void cancelTasks();
    void stopPowerObserver();
    // Stops the path monitor and the pressure source and the engine, synchronously.
    void stopMonitorsAndEngine();

    const EngineConfiguration& config() const override { return m_config; }
    const GlobalSessionStats& globalStats() const override { return m_globalStats; }
    const std::optional<QString>& daemonErrorMessage() const { return m_daemonErrorMessage; }
    const std::optional<QString>& freeDiskSpaceLabel() const { return m_freeDiskSpaceLabel; }
    NetworkConnectivityStatus networkStatus() const { return m_networkStatus; }
    const QList<NetworkInterfaceOption>& availableInterfaces() const { return m_availableInterfaces; }
    const VPNTunnelLockStatus& vpnLockStatus() const { return m_vpnLockStatus; }
    const RuntimeMemoryTelemetry& memoryTelemetry() const { return m_memoryTelemetry; }
    bool isEngineSleeping() const { return m_isEngineSleeping; }
    bool isEngineHeldForSettings() const { return m_engineHeldForSettings; }

    RqbitDaemonManager& daemon() override { return *m_machine.daemon; }
    void wakeEngine() override;
    std::shared_ptr<int> actionsInFlight() override { return m_actionsInFlight; }
    // Interfaces and VPN lock, then (unless frozen, held, or asleep with nothing pending) one engine
    // snapshot, the idle test and a telemetry refresh. Never throws: failures land in daemonErrorMessage.
    QCoro::Task<void> refreshEngineSnapshot() override;
    QCoro::Task<bool> runEngineAction(std::function<QCoro::Task<void>()> request) override;
    // The poll interval the loop would wait now.
    qint64 adaptivePollMilliseconds() const;

    // --- Settings ---------------------------------------------------------------------------------------

    QCoro::Task<void> saveAndApplyConfiguration(EngineConfiguration configuration);
    void bindVPNInterface(const QString& interfaceName);
    void setQuickDownloadLimitKBps(qint64 kilobytesPerSecond);
    void setIdleBatterySleep(bool enabled);

    // --- For tests --------------------------------------------------------------------------------------

    int consecutiveIdleSnapshots() const { return m_consecutiveIdleSnapshots; }
    bool hasLoadedInitialSession() const { return m_hasLoadedInitialSession; }
    qint64 lastSnapshotAssignmentNs() const { return m_lastSnapshotAssignmentNs; }

signals:
    void configChanged();
    void globalStatsChanged();
    void daemonErrorMessageChanged();
    void freeDiskSpaceLabelChanged();
    void networkStatusChanged();
    void availableInterfacesChanged();
    void vpnLockStatusChanged();
    void memoryTelemetryChanged();
    void isEngineSleepingChanged();
    // The engine held at start may run now that the user saved settings (or tried to).
    void heldEngineReleased();

private:
    QCoro::Task<void> runPollLoop(CancellationToken token);
    QCoro::Task<void> handleLiveNetworkInterfaceChange();
    QCoro::Task<void> refreshTelemetryOnly(std::optional<bool> forcePressureWarning);
    void applyFreezeSteps(const QString& interfaceName);
    void runIdleTest(const QList<TransferItem>& received, bool overlappedAnAction);
    void onPathUpdated(NetworkPath path);
    // Marks the start of a snapshot, a user action or a freeze; a snapshot's reading is applied only
    // when nothing began after it.
    quint64 beginStateEpoch();
    RuntimeMemoryTelemetry telemetryReading(std::optional<qint32> enginePID, bool pressureWarning) const;
    void storeConfiguration();

    Machine m_machine;
    ShellState& m_shell;
    DurableSaves& m_saves;
    CancellationToken m_teardown;
    TransferListing* m_listing = nullptr;

    EngineConfiguration m_config;
    GlobalSessionStats m_globalStats;
    std::optional<QString> m_daemonErrorMessage;
    std::optional<QString> m_freeDiskSpaceLabel;
    NetworkConnectivityStatus m_networkStatus = NetworkConnectivityStatus::online;
    QList<NetworkInterfaceOption> m_availableInterfaces;
    VPNTunnelLockStatus m_vpnLockStatus = VPNTunnelLockStatus::unlocked();
    RuntimeMemoryTelemetry m_memoryTelemetry;
    bool m_isEngineSleeping = false;

    std::optional<CancellationToken> m_pollTask;
    bool m_powerStateObserverActive = false;
    bool m_engineHeldForSettings = false;
    bool m_hasLoadedInitialSession = false;
    int m_consecutiveIdleSnapshots = 0;
    // Adds of opened files and feed matches, and user actions, still on their way to the engine. Until
    // they are listed the snapshots look idle, and sleeping then would stop the engine under the request.
    std::shared_ptr<int> m_actionsInFlight = std::make_shared<int>(0);
    // Counts every wake, so that a snapshot can tell whether an action began while it was being read.
    quint64 m_engineWakes = 0;
    quint64 m_stateEpoch = 0;
    qint64 m_lastSnapshotAssignmentNs = 0;
    // The set-aside session file last told to the user, so each engine's report is told once.
    std::optional<QString> m_toldSessionSetAside;
};

} // namespace fernwake
