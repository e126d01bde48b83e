#pragma once

// The engine loop as a collaborator sees it, for testing one collaborator alone: an engine manager that
// cannot start (it finds no engine program), settings and stats to set up, and counts of the wakes and
// snapshots asked for. An engine action runs its request and reports success.

#include "state/EngineWork.h"

#include "engine/RqbitDaemonManager.h"

#include <memory>
#include <optional>

namespace fernwake::testing {

class FakeEngineWork : public EngineWork {
public:
    RqbitDaemonManager manager{[] {
        RqbitDaemonOptions options;
        options.binaryLocator = [] { return std::optional<QString>(); };
        return options;
    }()};
    EngineConfiguration configuration;
    GlobalSessionStats stats;
    std::shared_ptr<int> inFlight = std::make_shared<int>(0);
    int wakes = 0;
    int snapshots = 0;

    RqbitDaemonManager& daemon() override { return manager; }
    const EngineConfiguration& config() const override { return configuration; }
    const GlobalSessionStats& globalStats() const override { return stats; }
    void wakeEngine() override { ++wakes; }
    std::shared_ptr<int> actionsInFlight() override { return inFlight; }
    QCoro::Task<void> refreshEngineSnapshot() override
    {
        ++snapshots;
        co_return;
    }
    QCoro::Task<bool> runEngineAction(std::function<QCoro::Task<void>()> request) override
    {
        co_await request();
        co_return true;
    }
};

} // namespace fernwake::testing
