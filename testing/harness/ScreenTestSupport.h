#pragma once

// A real controller for the settings and companion screens' tests and screenshots: the shared harness
// as it stands (see ControllerHarness.h).

#include "harness/ControllerHarness.h"

#include "fakes/EngineTestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace fernwake::testing {

using ScreenToast = RecordedToast;

class ScreenHarness : public ControllerHarness {
public:
    ~ScreenHarness() override { stop(); }
};

} // namespace fernwake::testing
