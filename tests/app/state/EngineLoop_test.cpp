// The engine loop alone, over a stand-in transfer list and an engine that cannot start: the poll table,
// the interface lock's freeze, the engine held for unreadable settings, and the one engine action helper.

#include "state/EngineLoop.h"

#include "harness/RunTask.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace fernwake {
namespace {

using namespace std::chrono_literals;

// What the loop sees of the transfer list, and what it did to it.
class FakeListing : public TransferListing {
public:
    QList<TransferItem> transfers;
    bool pendingRows = false;
    bool inspecting = false;
    // The two counters show how far a refresh went: the frozen and held tests expect them to stay
    // at 0.
    int companionLookups = 0;
    int publishes = 0;

    // Hands out a reference to the test's own list, so a later change to it is seen at the next
    // call without attaching the listing again.
    const QList<TransferItem>& listedTransfers() const override { return transfers; }
    bool hasPendingRows() const override { return pendingRows; }
    bool isInspecting() const override { return inspecting; }
    void refreshCompanionLocation() override { ++companionLookups; }
    // Counts the call and drops the list it is given, so a refresh can't change the phases a test
    // has set.
    void publishTransfers(const QList<TransferItem>&) override { ++publishes; }
    void dropInspectedUnlessListed(const QList<TransferItem>&) override { }
    void applySavedDownloadFolder(const QString&) override { }
};

// Member order matters: the folder exists before the store opens a path in it, and the clock and
// store exist before the shell and saves built from them. The loop's callbacks point back into
// this object, so it must stay in place and outlive every loop that make() returns.
struct LoopFixture {
    QTemporaryDir folder;
    std::shared_ptr<VirtualAppClock> clock = std::make_shared<VirtualAppClock>();
    std::shared_ptr<UserDefaultsStore> store =
        std::make_shared<UserDefaultsStore>(folder.filePath(QStringLiteral("defaults.json")));
    // The locator finds no binary, so the daemon has nothing to launch and no test here can start
    // a real engine.
    RqbitDaemonManager daemon{[] {
        RqbitDaemonOptions options;
        options.binaryLocator = [] { return std::optional<QString>(); };
        return options;
    }()};
    ShellState shell{clock, store};
    DurableSaves saves{store, shell, CancellationToken()};
    FakeListing listing;
    // Only loopback is present by default, so a configuration bound to wg0 finds its interface
    // missing.
    QList<NetworkInterfaceOption> interfaces{
        {.name = QStringLiteral("lo"), .addressSummary = QStringLiteral("127.0.0.1")}};
    PowerState power;

    // Settings are restored and the machine is read before this returns, so anything a test stores
    // or sets for the start must be in place beforehand. The interface and power callbacks read
    // the fixture's fields at each call, not copies taken here.
    std::unique_ptr<EngineLoop> make()
    {
        EngineLoop::Machine machine;
        machine.daemon = &daemon;
        machine.clock = clock;
        machine.defaults = store;
        machine.interfaceProvider = [this] { return interfaces; };
        machine.powerStateReader = [this] { return power; };
        machine.residentMemoryMB = [] { return 40.0; };
        machine.processMemoryMB = [](std::optional<qint32>) { return 0.0; };
        auto loop = std::make_unique<EngineLoop>(std::move(machine), shell, saves, CancellationToken());
        loop->attachListing(listing);
        loop->restoreConfiguration();
        loop->readMachineAtStart();
        return loop;
    }

    // Writes under the key the loop restores from. A call after make() comes too late for that
    // loop's start.
    void storeConfig(const EngineConfiguration& config)
    {
        store->setData(QString::fromLatin1(EngineLoop::kEngineConfigKey),
            QJsonDocument(config.toJson()).toJson(QJsonDocument::Compact));
    }
};

TransferItem transferIn(TransferPhase phase)
{
    return TransferItem{.engineID = 1, .rawName = QStringLiteral("t"), .phase = phase};
}

TEST(EngineLoop, PollIntervalFollowsTheListTheActionsAndThePower)
{
    struct Case {
        const char* name;
        QList<TransferItem> transfers;
        bool pendingRows;
        bool onBattery;
        qint64 expected;
    };
    // The pending row case has an empty list and still expects the busy interval, so a row alone
    // is enough. The two seeding cases differ only in power, which isolates the battery's effect.
    const QList<Case> cases{
        {"nothing", {}, false, false, EngineLoop::kPollIdleMs},
        {"a pending row", {}, true, false, EngineLoop::kPollBusyMs},
        {"downloading", {transferIn(TransferPhase::downloading)}, false, false, EngineLoop::kPollBusyMs},
        {"connecting", {transferIn(TransferPhase::initializing)}, false, false, EngineLoop::kPollBusyMs},
        {"seeding", {transferIn(TransferPhase::seeding)}, false, false, EngineLoop::kPollSeedingMs},
        {"seeding on battery", {transferIn(TransferPhase::seeding)}, false, true, EngineLoop::kPollSeedingOnBatteryMs},
        {"paused only", {transferIn(TransferPhase::paused)}, false, false, EngineLoop::kPollIdleMs},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps stored settings and power from carrying over to the
        // next.
        LoopFixture f;
        f.listing.transfers = c.transfers;
        f.listing.pendingRows = c.pendingRows;
        f.power.onBattery = c.onBattery;
        auto loop = f.make();
        EXPECT_EQ(loop->adaptivePollMilliseconds(), c.expected) << c.name;
    }
}

TEST(EngineLoop, ActionIsCountedInFlightAndItsFailureBecomesAnErrorToast)
{
    LoopFixture f;
    auto loop = f.make();
    std::optional<bool> outcome;
    // The closure is a named local because its coroutine uses the captures after it suspends. The
    // flag is a parameter, and the inner lambda copies it, so each run keeps its own value across
    // the sleep.
    const auto act = [&](bool fail) -> QCoro::Task<void> {
        outcome = co_await loop->runEngineAction([&, fail]() -> QCoro::Task<void> {
            co_await f.clock->sleep(100ms, CancellationToken(), QStringLiteral("request"));
            if (fail)
                throw std::runtime_error("the engine refused");
        });
    };

    // The task starts at once and runs up to the 100 ms sleep, so the call returns with the action
    // still under way and no outcome yet.
    act(true);
    // While the request is on its way the engine counts as busy, so the idle test leaves it running.
    EXPECT_EQ(*loop->actionsInFlight(), 1);
    EXPECT_EQ(loop->adaptivePollMilliseconds(), EngineLoop::kPollBusyMs);
    // Moving the virtual clock by the full 100 ms ends the sleep. The throw, the count going back
    // to 0 and the toast have all happened by the time this returns, as the next lines check
    // without waiting.
    f.clock->advance(100ms);
    EXPECT_EQ(outcome, false);
    EXPECT_EQ(*loop->actionsInFlight(), 0);
    ASSERT_TRUE(f.shell.toastBanner());
    EXPECT_EQ(f.shell.toastBanner()->message, QStringLiteral("the engine refused"));
    EXPECT_TRUE(f.shell.toastBanner()->isError);

    // Clears the first run's toast; otherwise the last check would find that one and fail even
    // though the second action succeeded.
    f.shell.setToastBanner(std::nullopt);
    act(false);
    f.clock->advance(100ms);
    EXPECT_EQ(outcome, true);
    EXPECT_FALSE(f.shell.toastBanner());
}

TEST(EngineLoop, AMissingBoundInterfaceFreezesWithoutAskingTheEngine)
{
    LoopFixture f;
    EngineConfiguration config;
    config.bindNetworkInterface = QStringLiteral("wg0");
    f.storeConfig(config);
    auto loop = f.make();
    // Frozen already, before any refresh, because the lock is judged from the interfaces read at
    // start.
    EXPECT_TRUE(loop->vpnLockStatus().isFrozen());

    testing::run(loop->refreshEngineSnapshot());
    EXPECT_EQ(loop->daemonErrorMessage(),
        QStringLiteral("VPN Lock froze swarm \u2014 \u2018wg0\u2019 disconnected (0 B Wi-Fi leak)."));
    EXPECT_FALSE(loop->globalStats().isDaemonOnline);
    EXPECT_EQ(loop->adaptivePollMilliseconds(), EngineLoop::kPollSleepingOrFrozenMs);
    // The refresh ends without touching the transfer list, and it doesn't count as a first load of
    // the session.
    EXPECT_EQ(f.listing.companionLookups, 0);
    EXPECT_EQ(f.listing.publishes, 0);
    EXPECT_FALSE(loop->hasLoadedInitialSession());
}

TEST(EngineLoop, UnreadableStoredSettingsHoldTheEngine)
{
    LoopFixture f;
    // The JSON object is never closed, so parsing fails, which is a different case from having no
    // stored settings.
    f.store->setData(QString::fromLatin1(EngineLoop::kEngineConfigKey), QByteArray("{not json"));
    auto loop = f.make();
    EXPECT_TRUE(loop->isEngineHeldForSettings());
    EXPECT_EQ(loop->daemonErrorMessage(), EngineLoop::engineHeldMessage());
    // The loop falls back to default settings, but the hold keeps the engine from being run with
    // them in place of the user's own.
    EXPECT_EQ(loop->config(), EngineConfiguration());

    testing::run(loop->refreshEngineSnapshot());
    EXPECT_EQ(f.listing.companionLookups, 0);
    // The refresh leaves the held message standing, so the reason stays visible between polls.
    EXPECT_EQ(loop->daemonErrorMessage(), EngineLoop::engineHeldMessage());

    // Readable settings never hold it.
    LoopFixture plain;
    plain.storeConfig(EngineConfiguration());
    EXPECT_FALSE(plain.make()->isEngineHeldForSettings());
}

} // namespace
} // namespace fernwake
