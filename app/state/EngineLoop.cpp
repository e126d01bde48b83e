// The poll loop, the engine snapshot, idle sleep, the VPN freeze and resume, the telemetry, and the
// settings: their reading at start, the save with its normalisation, validation and engine restart, and
// the quick controls that take the same path.

#include "state/EngineLoop.h"

#include "state/AppStateInternal.h"

#include "engine/NetworkAndMemoryInspector.h"
#include "model/ByteFormatters.h"
#include "model/JsonCoding.h"
#include "model/TildeExpansion.h"

#include <QElapsedTimer>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace fernwake {

using appstate::assign;
using appstate::errorText;
using appstate::failureOf;

namespace {

// Used both as the displayed error and as the reason handed to holdLaunches.
const QString kEngineHeldMessage = QStringLiteral(
    "The saved engine settings could not be read, so the engine was not started with default settings "
    "(they would drop your network interface binding). Check the settings and save them to start the engine.");

// Compares the fields whose change makes saveAndApplyConfiguration restart the engine. The refresh
// minutes and the idle sleep switch are not among them.
bool engineFacingFieldsDiffer(const EngineConfiguration& a, const EngineConfiguration& b)
{
    return a.defaultDownloadFolder != b.defaultDownloadFolder || a.watchFolder != b.watchFolder
        || a.enableDHT != b.enableDHT || a.enableUPnP != b.enableUPnP || a.enableUTP != b.enableUTP
        || a.listenPort != b.listenPort || a.downloadLimitKBps != b.downloadLimitKBps
        || a.uploadLimitKBps != b.uploadLimitKBps || a.bindNetworkInterface != b.bindNetworkInterface
        || a.socks5ProxyURL != b.socks5ProxyURL || a.blocklistURL != b.blocklistURL;
}

bool acceptableProxy(const QString& proxy)
{
    const QString lowered = proxy.toLower();
    if (!lowered.startsWith(QLatin1String("socks5://")) && !lowered.startsWith(QLatin1String("socks5h://")))
        return false;
    // StrictMode refuses malformed text that the default tolerant mode would try to repair.
    const QUrl url(proxy, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

// Checks the scheme and the syntax only. Nothing is fetched, so an address that does not answer is
// still accepted.
bool acceptableBlocklist(const QString& blocklist)
{
    const QString lowered = blocklist.toLower();
    if (!lowered.startsWith(QLatin1String("https://")) && !lowered.startsWith(QLatin1String("http://"))
        && !lowered.startsWith(QLatin1String("file://")))
        return false;
    return QUrl(blocklist, QUrl::StrictMode).isValid();
}

} // namespace

EngineLoop::EngineLoop(
    Machine machine, ShellState& shell, DurableSaves& saves, CancellationToken teardown, QObject* parent)
    : QObject(parent)
    , m_machine(std::move(machine))
    , m_shell(shell)
    , m_saves(saves)
    , m_teardown(std::move(teardown))
{ }

// Ends only the poll loop. The monitors and the engine have their own stop calls.
EngineLoop::~EngineLoop()
{
    cancelTasks();
}

// --- Start and stop ------------------------------------------------------------------------------------

QString EngineLoop::engineHeldMessage()
{
    return kEngineHeldMessage;
}

// Tries the stored record, then the last good copy, and otherwise leaves the defaults in place.
// The defaults may run the engine only when nothing was lost, as on a first start. The returned
// notes tell what was recovered.
QStringList EngineLoop::restoreConfiguration()
{
    UserDefaultsStore& store = *m_machine.defaults;
    const UserDefaultsStore::LoadReport& report = store.loadReport();
    QStringList notes;
    // Without the file's record or the last good copy's, after a file that was there, the engine waits
    // for the user instead of starting on defaults without its interface lock.
    const QString configKey = QString::fromLatin1(kEngineConfigKey);
    // Gives m_config a defined value for every way out, including the one where the engine is
    // held.
    m_config = EngineConfiguration();
    // Missing and undecodable data both come back as nullopt; configPresent tells them apart
    // below.
    const auto decodeConfig = [](const std::optional<QByteArray>& data) -> std::optional<EngineConfiguration> {
        if (!data)
            return std::nullopt;
        try {
            return EngineConfiguration::fromJson(json::parseObject(*data));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    // Example: a key that is present but does not decode counts as lost, while an absent key in a
    // readable file with no loss reported means the settings were never saved.
    const bool configPresent = store.contains(configKey);
    std::optional<EngineConfiguration> config = decodeConfig(store.data(configKey));
    // A file that could not be read at all may have held the settings: they count as lost.
    const bool configLost =
        (configPresent && !config) || report.lostKeys.contains(configKey) || (report.unreadableWhole && !configPresent);
    // A record that decoded is used even if the load report names losses; the copy is only a
    // fallback.
    if (!config && configLost) {
        config = decodeConfig(store.lastGoodData(configKey));
        if (config)
            notes.append(QStringLiteral("the settings were taken from the last good copy"));
    }
    if (config) {
        m_config = *config;
    } else if (configLost) {
        // Makes refreshEngineSnapshot stop before it asks the engine for anything. A successful
        // pass through saveAndApplyConfiguration clears it.
        m_engineHeldForSettings = true;
        m_daemonErrorMessage = kEngineHeldMessage;
        // Every path that adds or acts would launch an engine on demand; none may until the user saved.
        m_machine.daemon->holdLaunches(kEngineHeldMessage);
    }
    return notes;
}

// Fills the first values directly, without change signals. It needs restoreConfiguration to have
// run, because the lock status and the disk space label come from m_config.
void EngineLoop::readMachineAtStart()
{
    m_availableInterfaces = m_machine.interfaceProvider();
    m_vpnLockStatus =
        NetworkAndMemoryInspector::evaluateVPNStatus(m_config.bindNetworkInterface, m_availableInterfaces);

    m_freeDiskSpaceLabel = ByteFormatters::availableDiskSpaceText(m_config.defaultDownloadFolder);

    const PowerState power = m_machine.powerStateReader();
    m_memoryTelemetry.appResidentMB = std::round(m_machine.residentMemoryMB());
    m_memoryTelemetry.daemonResidentMB = 0;
    m_memoryTelemetry.pressureWarning = false;
    m_memoryTelemetry.onBatteryPower = power.onBattery;
    m_memoryTelemetry.batteryPercent = power.batteryPercent;
    m_memoryTelemetry.isLowPowerMode = power.isLowPowerMode;
    m_memoryTelemetry.isEngineSleeping = false;
}

// Each monitor is connected before it is started, so its first report finds a receiver. The poll
// loop comes last.
void EngineLoop::start()
{
    // Path monitor: its reports arrive on the main thread from the monitor's own thread.
    QPointer<EngineLoop> self(this);
    connect(m_machine.pathMonitor, &NetworkPathMonitor::pathUpdated, this, [self](NetworkPath path) {
        if (self)
            self->onPathUpdated(path);
    });
    m_machine.pathMonitor->start();

    // A power change only refreshes the telemetry; the poll interval takes the battery state into
    // account when it is next computed.
    connect(m_machine.powerObserver, &PowerStateObserver::powerStateChanged, this, [self] {
        if (self)
            self->refreshTelemetryOnly(std::nullopt);
    });
    m_machine.powerObserver->start();
    m_powerStateObserverActive = true;

    // The level is ignored: an event of any level raises the warning.
    connect(m_machine.memoryPressure, &MemoryPressureMonitor::pressureEvent, this, [self](MemoryPressureLevel) {
        if (self)
            self->refreshTelemetryOnly(true);
    });
    m_machine.memoryPressure->start();

    // The loop gets the token by value, and cancelTasks cancels it through m_pollTask, which also
    // ends a sleep in progress early.
    m_pollTask = CancellationToken();
    runPollLoop(*m_pollTask);
}

void EngineLoop::cancelTasks()
{
    if (m_pollTask)
        m_pollTask->cancel();
}

// The flag makes a second call, or one before start, do nothing.
void EngineLoop::stopPowerObserver()
{
    if (!m_powerStateObserverActive)
        return;
    m_machine.powerObserver->stop();
    disconnect(m_machine.powerObserver, nullptr, this, nullptr);
    m_powerStateObserverActive = false;
}

// The monitors go first: a path report during the shutdown could otherwise wake the engine again.
void EngineLoop::stopMonitorsAndEngine()
{
    m_machine.pathMonitor->cancel();
    m_machine.memoryPressure->cancel();
    m_machine.daemon->shutdownSync();
}

// --- Poll loop and snapshot ----------------------------------------------------------------------------

qint64 EngineLoop::adaptivePollMilliseconds() const
{
    // The tests run in order of priority. A sleeping or frozen engine gets its own interval even
    // when rows are pending or an action is in flight.
    if (m_isEngineSleeping || m_vpnLockStatus.isFrozen())
        return kPollSleepingOrFrozenMs;
    // Something is about to change in the list, so the next look comes soon.
    if (m_listing->hasPendingRows() || *m_actionsInFlight > 0)
        return kPollBusyMs;
    // Seeding is only remembered, because a later transfer may still be downloading: a seeding one
    // followed by a downloading one gives the busy interval.
    bool seeding = false;
    for (const TransferItem& transfer : m_listing->listedTransfers()) {
        if (transfer.phase.isActivelyDownloading())
            return kPollBusyMs;
        if (transfer.phase == TransferPhase::seeding)
            seeding = true;
    }
    // Reached only when nothing downloads; the battery state matters in this case alone.
    if (seeding)
        return m_memoryTelemetry.onBatteryPower ? kPollSeedingOnBatteryMs : kPollSeedingMs;
    return kPollIdleMs;
}

// Alternates a refresh with a sleep until the token is cancelled. The interval is chosen after
// each refresh, from the state that refresh has just published.
QCoro::Task<void> EngineLoop::runPollLoop(CancellationToken token)
{
    const appstate::Liveness self(this, m_teardown);
    // Held here because the loop may still sleep on the clock after this object is gone.
    const std::shared_ptr<AppClock> clock = m_machine.clock;
    // The first round runs as soon as the main thread is free, not inside the initializer.
    co_await nextEventLoopTurn();
    while (!token.isCancelled()) {
        // Used when the object is gone but the token is not yet cancelled, so the loop does not
        // spin.
        qint64 interval = kPollControllerGoneMs;
        if (self) {
            co_await self->refreshEngineSnapshot();
            if (self)
                interval = self->adaptivePollMilliseconds();
        }
        // Cancellation may have come during the refresh; checking again avoids starting one more
        // sleep.
        if (token.isCancelled())
            break;
        co_await clock->sleep(std::chrono::milliseconds(interval), token, QStringLiteral("poll"));
    }
}

// Passes three gates before asking the engine: the interface lock, the hold for unreadable
// settings and the idle sleep. A closed gate returns early, but the telemetry is refreshed on
// every one of these paths.
QCoro::Task<void> EngineLoop::refreshEngineSnapshot()
{
    const appstate::Liveness self(this, m_teardown);

    // The list is read anew each round because the lock status right below is judged from it. This
    // also finds a lost interface when no path report came.
    assign(this, m_availableInterfaces, m_machine.interfaceProvider(), &EngineLoop::availableInterfacesChanged);
    assign(this, m_vpnLockStatus,
        NetworkAndMemoryInspector::evaluateVPNStatus(m_config.bindNetworkInterface, m_availableInterfaces),
        &EngineLoop::vpnLockStatusChanged);

    // Comes before the other gates, so that a lost interface stops the engine whether it was held,
    // asleep or running.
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
    // Pending rows override the sleep, since only a snapshot can show what became of them.
    if (m_isEngineSleeping && !m_listing->hasPendingRows()) {
        co_await refreshTelemetryOnly(std::nullopt);
        co_return;
    }

    m_listing->refreshCompanionLocation();
    assign(this, m_freeDiskSpaceLabel, ByteFormatters::availableDiskSpaceText(m_config.defaultDownloadFolder),
        &EngineLoop::freeDiskSpaceLabelChanged);

    // A read that overlaps an action may describe the engine from before the action reached it (its
    // requests can be answered before the action's): such a snapshot is no evidence of idleness.
    const quint64 wakesAtStart = m_engineWakes;
    const bool actionInFlightAtStart = *m_actionsInFlight > 0;
    // Numbers this read. If it begins as epoch 7 and the user pauses a transfer meanwhile,
    // wakeEngine moves the count to 8, and the answer to read 7 is dropped below.
    const quint64 epoch = beginStateEpoch();
    std::optional<RqbitDaemonManager::Snapshot> snapshot;
    QString failure;
    try {
        snapshot = co_await m_machine.daemon->fetchSnapshot(m_config);
    } catch (const std::exception& error) {
        // The text is only acted on after the liveness and epoch tests, so an outdated failure
        // does not mark the engine offline.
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
    // Publishing follows an order: the statistics and the list first, then the idle test, which
    // reads the listing and the loaded flag set here.
    if (snapshot) {
        QElapsedTimer assignment;
        assignment.start();
        m_hasLoadedInitialSession = true;
        assign(this, m_globalStats, snapshot->stats, &EngineLoop::globalStatsChanged);
        m_listing->publishTransfers(snapshot->transfers);
        // The toast appears once for each file set aside. Later snapshots carry the same name and
        // are skipped because it is remembered.
        if (snapshot->stats.sessionSetAside && snapshot->stats.sessionSetAside != m_toldSessionSetAside) {
            m_toldSessionSetAside = snapshot->stats.sessionSetAside;
            m_shell.showToast(QStringLiteral("The engine could not read its saved transfer list and started empty. "
                                             "The damaged file was kept as %1.")
                                  .arg(*m_toldSessionSetAside),
                true);
        }
        // A good answer ends whatever error was shown, such as one from an earlier failed read.
        if (m_daemonErrorMessage)
            assign(this, m_daemonErrorMessage, std::optional<QString>(), &EngineLoop::daemonErrorMessageChanged);
        m_listing->dropInspectedUnlessListed(snapshot->transfers);
        runIdleTest(snapshot->transfers, actionInFlightAtStart || wakesAtStart != m_engineWakes);
        co_await refreshTelemetryOnly(std::nullopt);
        // Covers the publishing of the snapshot and the telemetry, not the wait for the engine.
        m_lastSnapshotAssignmentNs = assignment.nsecsElapsed();
        co_return;
    }
    // A failed read only takes the engine offline in the statistics. The other figures and the
    // transfer list keep their last values.
    if (m_globalStats.isDaemonOnline) {
        GlobalSessionStats offline = m_globalStats;
        offline.isDaemonOnline = false;
        assign(this, m_globalStats, offline, &EngineLoop::globalStatsChanged);
    }
    assign(this, m_daemonErrorMessage, std::optional<QString>(failure), &EngineLoop::daemonErrorMessageChanged);
    co_await refreshTelemetryOnly(std::nullopt);
}

// Counts idle snapshots in a row and puts the engine to sleep when there are enough. A broken
// condition starts the count over, whereas an overlap with an action merely leaves this snapshot
// uncounted.
void EngineLoop::runIdleTest(const QList<TransferItem>& received, bool overlappedAnAction)
{
    const bool anyActive =
        std::any_of(received.begin(), received.end(), [](const TransferItem& t) { return t.phase.isActiveTransfer(); });
    // All conditions must hold together. A configured watch folder or an open inspector is enough
    // to keep the engine awake.
    const bool idle = m_hasLoadedInitialSession && m_config.sleepEngineWhenIdle && m_config.watchFolder.isEmpty()
        && !m_listing->hasPendingRows() && *m_actionsInFlight == 0 && !m_listing->isInspecting() && !anyActive;
    if (!idle) {
        m_consecutiveIdleSnapshots = 0;
        return;
    }
    if (overlappedAnAction)
        return;
    ++m_consecutiveIdleSnapshots;
    // The engine sleeps on the snapshot that brings the count up to kIdleSnapshotsBeforeSleep, not
    // on the one after it.
    if (m_consecutiveIdleSnapshots < kIdleSnapshotsBeforeSleep)
        return;
    m_machine.daemon->hibernateForIdle();
    assign(this, m_isEngineSleeping, true, &EngineLoop::isEngineSleepingChanged);
    // No snapshots are read during the sleep, so the last speeds would stay on display. The online
    // flag is left as it is, unlike in a freeze.
    GlobalSessionStats still = m_globalStats;
    still.downloadSpeedBps = 0;
    still.uploadSpeedBps = 0;
    assign(this, m_globalStats, still, &EngineLoop::globalStatsChanged);
}

// Returns true only when the request succeeded and this object still lives. Errors have been shown
// by then, so callers need no message of their own.
QCoro::Task<bool> EngineLoop::runEngineAction(std::function<QCoro::Task<void>()> request)
{
    const appstate::Liveness self(this, m_teardown);
    std::optional<QString> failure;
    {
        // The idle test must not put the engine to sleep while this request is on its way to it.
        const InFlightCount inFlight(m_actionsInFlight);
        // The count ends with these braces, before the caller can ask for a snapshot that would
        // otherwise seem to overlap the request.
        failure = co_await failureOf(request());
    }
    if (!self)
        co_return false;
    if (failure) {
        self->m_shell.showToast(*failure, true);
        co_return false;
    }
    co_return true;
}

// --- Interface lock ------------------------------------------------------------------------------------

void EngineLoop::applyFreezeSteps(const QString& interfaceName)
{
    // A snapshot still being read now carries an older number and is dropped, so it cannot put the
    // engine back online in the statistics.
    beginStateEpoch();
    m_machine.daemon->hibernateForIdle();
    // The steps repeat on every poll while frozen; the statistics are copied only if something in
    // them still has to change.
    if (m_globalStats.isDaemonOnline || m_globalStats.downloadSpeedBps != 0 || m_globalStats.uploadSpeedBps != 0) {
        GlobalSessionStats frozen = m_globalStats;
        frozen.isDaemonOnline = false;
        frozen.downloadSpeedBps = 0;
        frozen.uploadSpeedBps = 0;
        assign(this, m_globalStats, frozen, &EngineLoop::globalStatsChanged);
    }
    const QString message = QStringLiteral("VPN Lock froze swarm \u2014 \u2018") + interfaceName
        + QStringLiteral("\u2019 disconnected (0 B Wi-Fi leak).");
    assign(this, m_daemonErrorMessage, std::optional<QString>(message), &EngineLoop::daemonErrorMessageChanged);
}

// A path that is not satisfied is offline even if it is also marked as constrained. The interfaces
// are checked whatever the status, because a tunnel can vanish while the network itself stays up.
void EngineLoop::onPathUpdated(NetworkPath path)
{
    const NetworkConnectivityStatus status = path.isSatisfied
        ? (path.isConstrained ? NetworkConnectivityStatus::constrained : NetworkConnectivityStatus::online)
        : NetworkConnectivityStatus::offline;
    assign(this, m_networkStatus, status, &EngineLoop::networkStatusChanged);
    handleLiveNetworkInterfaceChange();
}

// Acts on an interface change at once, without waiting for the next poll. Freezing applies
// whenever the interface is missing; resuming applies only on the step from frozen to active.
QCoro::Task<void> EngineLoop::handleLiveNetworkInterfaceChange()
{
    const appstate::Liveness self(this, m_teardown);
    assign(this, m_availableInterfaces, m_machine.interfaceProvider(), &EngineLoop::availableInterfacesChanged);
    // Copied before the assignment, because the resume case has to know the status from before it.
    const VPNTunnelLockStatus previous = m_vpnLockStatus;
    assign(this, m_vpnLockStatus,
        NetworkAndMemoryInspector::evaluateVPNStatus(m_config.bindNetworkInterface, m_availableInterfaces),
        &EngineLoop::vpnLockStatusChanged);

    switch (m_vpnLockStatus.kind()) {
    case VPNTunnelLockStatus::Kind::unlocked:
        co_return;
    case VPNTunnelLockStatus::Kind::lockedActive:
        // Without this test each path report under an intact lock would wake the engine and
        // announce a reconnection.
        if (!previous.isFrozen())
            co_return;
        m_daemonErrorMessage.reset();
        emit daemonErrorMessageChanged();
        // Must come before the refresh, which would otherwise stop at the idle gate if the engine
        // had been asleep when the interface was lost.
        wakeEngine();
        co_await refreshEngineSnapshot();
        if (self)
            self->m_shell.showToast(QStringLiteral("VPN reconnected \u2014 transfers resumed."));
        co_return;
    case VPNTunnelLockStatus::Kind::killSwitchFrozen:
        // The engine is stopped before anything is awaited.
        applyFreezeSteps(m_vpnLockStatus.interfaceName());
        co_await refreshTelemetryOnly(std::nullopt);
        co_return;
    }
}

// --- Telemetry and wakes -------------------------------------------------------------------------------

RuntimeMemoryTelemetry EngineLoop::telemetryReading(std::optional<qint32> enginePID, bool pressureWarning) const
{
    // Builds a complete reading so that it is published as one change. Memory is rounded to whole
    // megabytes: 84.4 becomes 84 and 84.6 becomes 85.
    const PowerState power = m_machine.powerStateReader();
    RuntimeMemoryTelemetry reading;
    reading.appResidentMB = std::round(m_machine.residentMemoryMB());
    reading.daemonResidentMB = std::round(m_machine.processMemoryMB(enginePID));
    reading.pressureWarning = pressureWarning;
    reading.onBatteryPower = power.onBattery;
    reading.batteryPercent = power.batteryPercent;
    reading.isLowPowerMode = power.isLowPowerMode;
    reading.isEngineSleeping = m_isEngineSleeping;
    return reading;
}

// Awaits nothing itself, so the monitor handlers can call it without waiting and the reading is
// already published when the call returns.
QCoro::Task<void> EngineLoop::refreshTelemetryOnly(std::optional<bool> forcePressureWarning)
{
    const std::optional<qint32> pid = m_machine.daemon->currentPID();
    // No value means keep the present warning. That lets the regular refreshes leave alone what a
    // pressure event has set.
    const bool warning = forcePressureWarning.value_or(m_memoryTelemetry.pressureWarning);
    assign(this, m_memoryTelemetry, telemetryReading(pid, warning), &EngineLoop::memoryTelemetryChanged);
    co_return;
}

// Returns the new number. A snapshot keeps it for its later comparison, while wakes and freezes
// only need the count to move.
quint64 EngineLoop::beginStateEpoch()
{
    return ++m_stateEpoch;
}

// Has to run before a request is sent. It sends nothing to the engine: it restarts the idle count,
// outdates the snapshots being read and clears the sleeping flag, so that the next refresh asks
// the engine again.
void EngineLoop::wakeEngine()
{
    m_consecutiveIdleSnapshots = 0;
    ++m_engineWakes;
    // Every user action that reaches the engine outranks the snapshots begun before it.
    beginStateEpoch();
    if (m_isEngineSleeping)
        assign(this, m_isEngineSleeping, false, &EngineLoop::isEngineSleepingChanged);
}

// --- Settings ------------------------------------------------------------------------------------------

QCoro::Task<void> EngineLoop::saveAndApplyConfiguration(EngineConfiguration configuration)
{
    // The checks of self after the awaits cover destruction in the meantime; the configuration is
    // passed by value for the same reason.
    const appstate::Liveness self(this, m_teardown);
    EngineConfiguration next = configuration;
    next.defaultDownloadFolder = next.defaultDownloadFolder.trimmed();
    // Blanks alone give the default path, while a folder such as "~/Films" has its tilde expanded,
    // so what is stored is a full path.
    next.defaultDownloadFolder = next.defaultDownloadFolder.isEmpty() ? EngineConfiguration::defaultDownloadsPath()
                                                                      : expandTilde(next.defaultDownloadFolder);
    next.watchFolder = next.watchFolder.trimmed();
    // An empty watch folder is left empty, because runIdleTest reads that as having none.
    if (!next.watchFolder.isEmpty())
        next.watchFolder = expandTilde(next.watchFolder);
    // A limit below zero is stored as 0, so -1 from the quick control and 0 end up the same.
    next.downloadLimitKBps = std::max<qint64>(0, next.downloadLimitKBps);
    next.uploadLimitKBps = std::max<qint64>(0, next.uploadLimitKBps);
    // Values outside the range are moved to the nearest bound and saved, not refused.
    next.rssRefreshMinutes =
        std::clamp(next.rssRefreshMinutes, EngineConfiguration::kMinimumRefreshMinutes, kMaximumSavedRefreshMinutes);
    next.socks5ProxyURL = next.socks5ProxyURL.trimmed();
    next.blocklistURL = next.blocklistURL.trimmed();

    // Only these two texts can refuse a save. Nothing has been assigned yet, so after the toast
    // the old settings remain fully in force.
    if (!next.socks5ProxyURL.isEmpty() && !acceptableProxy(next.socks5ProxyURL)) {
        m_shell.showToast(
            QStringLiteral("SOCKS5 Proxy must start with socks5:// or socks5h:// (e.g. socks5://127.0.0.1:1080)."),
            true);
        co_return;
    }
    if (!next.blocklistURL.isEmpty() && !acceptableBlocklist(next.blocklistURL)) {
        m_shell.showToast(QStringLiteral("Blocklist URL must start with https://, http://, or file://."), true);
        co_return;
    }

    // Decided against the settings applied now, before anything awaits.
    const bool restartNeeded = engineFacingFieldsDiffer(next, m_config);

    // From here on m_config is the new state, which is why the restart decision had to be taken
    // above.
    assign(this, m_config, next, &EngineLoop::configChanged);
    m_listing->applySavedDownloadFolder(next.defaultDownloadFolder);
    assign(this, m_freeDiskSpaceLabel, ByteFormatters::availableDiskSpaceText(next.defaultDownloadFolder),
        &EngineLoop::freeDiskSpaceLabelChanged);
    // Lets the lock status follow a new binding right away, using the interface list of the last
    // reading.
    assign(this, m_vpnLockStatus,
        NetworkAndMemoryInspector::evaluateVPNStatus(next.bindNetworkInterface, m_availableInterfaces),
        &EngineLoop::vpnLockStatusChanged);
    // Comes before the restart, so a restart that fails does not cost the user the saved settings.
    storeConfiguration();
    // The user's own settings now stand: the engine held back at start may run.
    const bool releasedHeldEngine = m_engineHeldForSettings;
    if (m_engineHeldForSettings) {
        // The hold is lifted before the restart asks for a launch, and the message that explained
        // it goes with it.
        m_engineHeldForSettings = false;
        m_machine.daemon->holdLaunches(std::nullopt);
        assign(this, m_daemonErrorMessage, std::optional<QString>(), &EngineLoop::daemonErrorMessageChanged);
    }

    // Needed when only the idle switch was turned off: no restart follows then, and the refresh
    // below would stop at the sleeping flag.
    if (!next.sleepEngineWhenIdle && m_isEngineSleeping) {
        m_consecutiveIdleSnapshots = 0;
        assign(this, m_isEngineSleeping, false, &EngineLoop::isEngineSleepingChanged);
    }

    if (restartNeeded) {
        // Outdates the snapshots begun under the old settings and ends an idle sleep before the
        // engine is restarted.
        wakeEngine();
        const std::optional<QString> failure = co_await failureOf(m_machine.daemon->restart(next));
        if (!self)
            co_return;
        if (failure) {
            assign(self.get(), self->m_daemonErrorMessage, failure, &EngineLoop::daemonErrorMessageChanged);
            self->m_shell.showToast(*failure, true);
            // Only the save that lifted the hold emits this signal, so it must go out even when
            // the restart failed; a later save would find nothing to release.
            if (releasedHeldEngine)
                emit self->heldEngineReleased();
            co_return;
        }
        assign(
            self.get(), self->m_daemonErrorMessage, std::optional<QString>(), &EngineLoop::daemonErrorMessageChanged);
    }
    // The links kept while the engine was held, once it runs on the saved settings (not racing its launch).
    if (releasedHeldEngine)
        emit self->heldEngineReleased();
    co_await self->refreshEngineSnapshot();
    if (!self)
        co_return;
    // Said only once the settings are on disk.
    if (co_await self->m_saves.storedDurably() && self)
        self->m_shell.showToast(QStringLiteral("Settings saved."));
}

// Stores whatever m_config holds and does not wait for the disk; the save path awaits
// storedDurably for that.
void EngineLoop::storeConfiguration()
{
    m_machine.defaults->setData(
        QString::fromLatin1(kEngineConfigKey), QJsonDocument(m_config.toJson()).toJson(QJsonDocument::Compact));
}

// Starts from a copy of the current settings so that only the binding changes. A different
// interface restarts the engine, because the binding is among the compared fields.
void EngineLoop::bindVPNInterface(const QString& interfaceName)
{
    EngineConfiguration copy = m_config;
    copy.bindNetworkInterface = interfaceName.trimmed();
    saveAndApplyConfiguration(copy);
}

// The number may be out of range; the save path corrects it. Setting the limit already in force
// causes no restart but still confirms the save.
void EngineLoop::setQuickDownloadLimitKBps(qint64 kilobytesPerSecond)
{
    EngineConfiguration copy = m_config;
    copy.downloadLimitKBps = kilobytesPerSecond;
    saveAndApplyConfiguration(copy);
}

// Applies the switch without the restart, validation and toast of the full save, since the engine
// does not depend on it. An unchanged value writes nothing.
void EngineLoop::setIdleBatterySleep(bool enabled)
{
    if (enabled == m_config.sleepEngineWhenIdle)
        return;
    EngineConfiguration copy = m_config;
    copy.sleepEngineWhenIdle = enabled;
    assign(this, m_config, copy, &EngineLoop::configChanged);
    storeConfiguration();
    // The flag is cleared before the refresh, which would otherwise return without asking the
    // engine.
    if (!enabled && m_isEngineSleeping) {
        m_consecutiveIdleSnapshots = 0;
        assign(this, m_isEngineSleeping, false, &EngineLoop::isEngineSleepingChanged);
        refreshEngineSnapshot();
    }
}

} // namespace fernwake
