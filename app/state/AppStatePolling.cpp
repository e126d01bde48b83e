// The poll loop, the engine snapshot, idle sleep, the VPN freeze and resume, and the telemetry.

#include "state/AppState.h"
#include "state/AppStateInternal.h"

#include "engine/NetworkAndMemoryInspector.h"
#include "model/ByteFormatters.h"

#include <QElapsedTimer>

#include <cmath>

namespace fernwake {

using appstate::errorText;

// Keeps the controller's picture of the engine current and decides when the engine sleeps.
// runPollLoop alternates refreshEngineSnapshot with a wait whose length is picked here: frozen or
// sleeping first, then pending work and downloads, then seeding, else idle. m_stateEpoch ties the
// parts together: snapshots, wakes and freezes advance it, and a read that finds it changed
// discards its result. runIdleTest counts quiet snapshots towards sleep, wakeEngine undoes that,
// and network changes reach the same freeze steps from outside the loop.
qint64 AppState::adaptivePollMilliseconds() const
{
    if (m_isEngineSleeping || m_vpnLockStatus.isFrozen())
        return kPollSleepingOrFrozenMs;
    if (!m_pendingMagnets.isEmpty() || m_addsInFlight > 0)
        return kPollBusyMs;
    bool seeding = false;
    for (const TransferItem& transfer : m_transfers) {
        if (transfer.phase.isActivelyDownloading())
            return kPollBusyMs;
        if (transfer.phase == TransferPhase::seeding)
            seeding = true;
    }
    if (seeding)
        return m_memoryTelemetry.onBatteryPower ? kPollSeedingOnBatteryMs : kPollSeedingMs;
    return kPollIdleMs;
}

// The wait is chosen after the refresh, so it follows the new state. The loop can outlive the
// controller: it holds its own clock pointer and, once self is dead, just waits until the token is
// cancelled.
QCoro::Task<void> AppState::runPollLoop(CancellationToken token)
{
    const appstate::Liveness self(this, m_teardown);
    const std::shared_ptr<AppClock> clock = m_services.clock;
    // The first round runs as soon as the main thread is free, not inside the initializer.
    co_await nextEventLoopTurn();
    while (!token.isCancelled()) {
        qint64 interval = kPollControllerGoneMs;
        if (self) {
            co_await self->refreshEngineSnapshot();
            if (self)
                interval = self->adaptivePollMilliseconds();
        }
        if (token.isCancelled())
            break;
        co_await clock->sleep(std::chrono::milliseconds(interval), token, QStringLiteral("poll"));
    }
}

// The early exits come in order of weight: a frozen VPN lock, settings that hold the engine, then
// a sleeping engine, which a pending magnet overrides. They refresh the telemetry and leave the
// engine unread.
QCoro::Task<void> AppState::refreshEngineSnapshot()
{
    const appstate::Liveness self(this, m_teardown);

    assign(m_availableInterfaces, m_services.interfaceProvider(), &AppState::availableInterfacesChanged);
    // Evaluated on the interfaces stored just above; in the reverse order a lost tunnel would be
    // noticed one round late.
    assign(m_vpnLockStatus,
        NetworkAndMemoryInspector::evaluateVPNStatus(m_config.bindNetworkInterface, m_availableInterfaces),
        &AppState::vpnLockStatusChanged);

    if (m_vpnLockStatus.isFrozen()) {
        applyFreezeSteps(m_vpnLockStatus.interfaceName());
        co_await refreshTelemetryOnly(std::nullopt);
        co_return;
    }
    // Stored settings that could not be read: no engine on defaults until the user saves settings.
    if (m_engineHeldForSettings) {
        co_await refreshTelemetryOnly(std::nullopt);
        co_return;
    }
    if (m_isEngineSleeping && m_pendingMagnets.isEmpty()) {
        co_await refreshTelemetryOnly(std::nullopt);
        co_return;
    }

    assign(m_installedGlowreelURL, m_services.platform->locateGlowreelApp(), &AppState::installedGlowreelURLChanged);
    assign(m_freeDiskSpaceLabel, ByteFormatters::availableDiskSpaceText(m_config.defaultDownloadFolder),
        &AppState::freeDiskSpaceLabelChanged);

    // A read that overlaps an action may describe the engine from before the action reached it (its
    // requests can be answered before the action's): such a snapshot is no evidence of idleness.
    const quint64 wakesAtStart = m_engineWakes;
    const bool actionInFlightAtStart = m_addsInFlight > 0;
    // Taken right before the request, so whatever advances the epoch during the await makes this
    // number stale. With 7 here, a wakeEngine in the meantime makes the member 8 and the reply is
    // thrown away.
    const quint64 epoch = beginStateEpoch();
    std::optional<RqbitDaemonManager::Snapshot> snapshot;
    QString failure;
    try {
        snapshot = co_await m_daemon->fetchSnapshot(m_config);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;

    // A newer snapshot, a user action or a freeze that began while this one was being read knows the
    // engine better than this read does (a removed transfer would come back, a freeze would be undone).
    if (epoch != m_stateEpoch) {
        co_await refreshTelemetryOnly(std::nullopt);
        co_return;
    }
    if (snapshot) {
        QElapsedTimer assignment;
        assignment.start();
        // The idle test counts from the first successful read on; before that, an empty list just
        // means that nothing has been loaded.
        m_hasLoadedInitialSession = true;
        assign(m_globalStats, snapshot->stats, &AppState::globalStatsChanged);
        assign(m_transfers, snapshot->transfers, &AppState::transfersChanged);
        // The name already told is remembered, so later snapshots that carry the same one stay
        // silent.
        if (snapshot->stats.sessionSetAside && snapshot->stats.sessionSetAside != m_toldSessionSetAside) {
            m_toldSessionSetAside = snapshot->stats.sessionSetAside;
            showToast(QStringLiteral("The engine could not read its saved transfer list and started empty. "
                                     "The damaged file was kept as %1.")
                          .arg(*m_toldSessionSetAside),
                true);
        }
        if (m_daemonErrorMessage)
            assign(m_daemonErrorMessage, std::optional<QString>(), &AppState::daemonErrorMessageChanged);
        if (m_inspectedTransferID) {
            // An inspected transfer that has left the list would otherwise keep holding the idle
            // test back.
            const bool listed = std::any_of(snapshot->transfers.begin(), snapshot->transfers.end(),
                [this](const TransferItem& t) { return t.id() == *m_inspectedTransferID; });
            if (!listed)
                assign(m_inspectedTransferID, std::optional<QString>(), &AppState::inspectedTransferIDChanged);
        }
        runIdleTest(snapshot->transfers, actionInFlightAtStart || wakesAtStart != m_engineWakes);
        co_await refreshTelemetryOnly(std::nullopt);
        m_lastSnapshotAssignmentNs = assignment.nsecsElapsed();
        co_return;
    } else {
        // A failed read marks the engine offline but keeps the last transfers and speeds; a later
        // successful read clears the error.
        if (m_globalStats.isDaemonOnline) {
            GlobalSessionStats offline = m_globalStats;
            offline.isDaemonOnline = false;
            assign(m_globalStats, offline, &AppState::globalStatsChanged);
        }
        assign(m_daemonErrorMessage, std::optional<QString>(failure), &AppState::daemonErrorMessageChanged);
    }
    co_await refreshTelemetryOnly(std::nullopt);
}

// Idle snapshots have to come without a busy one between them. A busy one resets the count; an
// idle one that overlapped an action leaves it unchanged, since it proves nothing. With a
// threshold of n, the nth counted snapshot puts the engine to sleep.
void AppState::runIdleTest(const QList<TransferItem>& received, bool overlappedAnAction)
{
    const bool anyActive =
        std::any_of(received.begin(), received.end(), [](const TransferItem& t) { return t.phase.isActiveTransfer(); });
    // A watch folder or an inspected transfer also keeps the engine awake, even with no transfer
    // active.
    const bool idle = m_hasLoadedInitialSession && m_config.sleepEngineWhenIdle && m_config.watchFolder.isEmpty()
        && m_pendingMagnets.isEmpty() && m_addsInFlight == 0 && !m_inspectedTransferID && !anyActive;
    if (!idle) {
        m_consecutiveIdleSnapshots = 0;
        return;
    }
    if (overlappedAnAction)
        return;
    ++m_consecutiveIdleSnapshots;
    if (m_consecutiveIdleSnapshots < kIdleSnapshotsBeforeSleep)
        return;
    m_daemon->hibernateForIdle();
    assign(m_isEngineSleeping, true, &AppState::isEngineSleepingChanged);
    // Refreshes skip the engine while it sleeps, so the last speeds would stay on show. The online
    // flag is left alone here, unlike in applyFreezeSteps.
    GlobalSessionStats still = m_globalStats;
    still.downloadSpeedBps = 0;
    still.uploadSpeedBps = 0;
    assign(m_globalStats, still, &AppState::globalStatsChanged);
}

// Runs on each refresh while the lock is frozen, so its steps have to bear repetition. The new
// epoch voids a snapshot still being read, which would otherwise put the online state back.
void AppState::applyFreezeSteps(const QString& interfaceName)
{
    beginStateEpoch();
    m_daemon->hibernateForIdle();
    if (m_globalStats.isDaemonOnline || m_globalStats.downloadSpeedBps != 0 || m_globalStats.uploadSpeedBps != 0) {
        GlobalSessionStats frozen = m_globalStats;
        frozen.isDaemonOnline = false;
        frozen.downloadSpeedBps = 0;
        frozen.uploadSpeedBps = 0;
        assign(m_globalStats, frozen, &AppState::globalStatsChanged);
    }
    const QString message = QStringLiteral("VPN Lock froze swarm \u2014 \u2018") + interfaceName
        + QStringLiteral("\u2019 disconnected (0 B Wi-Fi leak).");
    assign(m_daemonErrorMessage, std::optional<QString>(message), &AppState::daemonErrorMessageChanged);
}

// Constrained matters just for a satisfied path; an unsatisfied one is offline either way.
void AppState::onPathUpdated(NetworkPath path)
{
    const NetworkConnectivityStatus status = path.isSatisfied
        ? (path.isConstrained ? NetworkConnectivityStatus::constrained : NetworkConnectivityStatus::online)
        : NetworkConnectivityStatus::offline;
    assign(m_networkStatus, status, &AppState::networkStatusChanged);
    handleLiveNetworkInterfaceChange();
}

QCoro::Task<void> AppState::handleLiveNetworkInterfaceChange()
{
    const appstate::Liveness self(this, m_teardown);
    assign(m_availableInterfaces, m_services.interfaceProvider(), &AppState::availableInterfacesChanged);
    // Copied before the assignment below overwrites it: the resume steps apply to a change from
    // frozen to active, not to an active lock that stays active.
    const VPNTunnelLockStatus previous = m_vpnLockStatus;
    assign(m_vpnLockStatus,
        NetworkAndMemoryInspector::evaluateVPNStatus(m_config.bindNetworkInterface, m_availableInterfaces),
        &AppState::vpnLockStatusChanged);

    switch (m_vpnLockStatus.kind()) {
    case VPNTunnelLockStatus::Kind::unlocked:
        co_return;
    case VPNTunnelLockStatus::Kind::lockedActive:
        if (!previous.isFrozen())
            co_return;
        assignAlways(m_daemonErrorMessage, std::optional<QString>(), &AppState::daemonErrorMessageChanged);
        // Clears a sleep that began before the freeze; with that flag still set and no pending
        // magnet, the refresh would stop at its sleeping exit.
        wakeEngine();
        co_await refreshEngineSnapshot();
        if (self)
            self->showToast(QStringLiteral("VPN reconnected \u2014 transfers resumed."));
        co_return;
    case VPNTunnelLockStatus::Kind::killSwitchFrozen:
        applyFreezeSteps(m_vpnLockStatus.interfaceName());
        co_await refreshTelemetryOnly(std::nullopt);
        co_return;
    }
}

// Memory figures are rounded to whole numbers, so small fluctuations do not make a different
// reading.
RuntimeMemoryTelemetry AppState::telemetryReading(std::optional<qint32> enginePID, bool pressureWarning) const
{
    const PowerState power = m_services.powerStateReader();
    RuntimeMemoryTelemetry reading;
    reading.appResidentMB = std::round(m_services.residentMemoryMB());
    reading.daemonResidentMB = std::round(m_services.processMemoryMB(enginePID));
    reading.pressureWarning = pressureWarning;
    reading.onBatteryPower = power.onBattery;
    reading.batteryPercent = power.batteryPercent;
    reading.isLowPowerMode = power.isLowPowerMode;
    reading.isEngineSleeping = m_isEngineSleeping;
    return reading;
}

// Without a forced value the previous pressure warning is carried over, so routine refreshes do
// not clear it.
QCoro::Task<void> AppState::refreshTelemetryOnly(std::optional<bool> forcePressureWarning)
{
    const std::optional<qint32> pid = m_daemon->currentPID();
    const bool warning = forcePressureWarning.value_or(m_memoryTelemetry.pressureWarning);
    assign(m_memoryTelemetry, telemetryReading(pid, warning), &AppState::memoryTelemetryChanged);
    co_return;
}

quint64 AppState::beginStateEpoch()
{
    return ++m_stateEpoch;
}

// Changes state only and starts no engine itself: the idle count begins again, and the next
// refresh is no longer stopped by the sleeping flag.
void AppState::wakeEngine()
{
    m_consecutiveIdleSnapshots = 0;
    ++m_engineWakes;
    // Every user action that reaches the engine outranks the snapshots begun before it.
    beginStateEpoch();
    if (m_isEngineSleeping)
        assign(m_isEngineSleeping, false, &AppState::isEngineSleepingChanged);
}

} // namespace fernwake
