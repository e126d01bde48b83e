#pragma once

// The controller's own tests over the shared harness: nothing is stored until a test stores it, the
// anime feed template is the one the controller ships with, and teardown waits for nothing past the
// controller's destruction.

#include "harness/ControllerHarness.h"

#include "fakes/EngineTestSupport.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace fernwake::testing {

class StateHarness : public ControllerHarness {
public:
    StateHarness()
    {
        storesBaseConfig = false;
        animeFeedTemplate = QStringLiteral("https://feed.animetosho.org/rss2?q={query}");
    }
    ~StateHarness() override { stop(); }

    bool pathMonitorRunning() const { return pathMonitor && pathMonitor->isRunning(); }

protected:
    // The cancelled loops end before the controller goes; nothing is left to wait for after it.
    void settleBeforeRelease() override { clock->advance(std::chrono::milliseconds(0)); }
    void settleAfterRelease() override { }
};

} // namespace fernwake::testing
