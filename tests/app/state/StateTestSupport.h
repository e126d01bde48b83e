#pragma once

// What the controller's own tests include: the shared harness, which they start from
// controllerTestSetup() (nothing stored until a test stores it, the shipped anime feed template).

#include "harness/ControllerHarness.h"

#include "fakes/EngineTestSupport.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>
