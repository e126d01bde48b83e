#pragma once

// Where the screens plug into the main window: one factory per section, and one for the transfer
// inspector. A screen library registers its factories when the program loads, with
// FERNWAKE_REGISTER_SCREEN in one of its .cpp files (the executable links screen libraries whole, so
// the registration is never dropped). A section without a factory shows an empty detail area.
//
//     FERNWAKE_REGISTER_SCREEN(fernwake::AppSection::transfers,
//         [](fernwake::AppState& state, QWidget* parent) -> QWidget* { return new TransfersView(state, parent); })
//
// The window builds only the selected section's screen and deletes it when another section is
// selected, so a screen's own view state lasts only while its section stays selected.

#include "state/AppSection.h"

#include "model/TransferItem.h"

#include <functional>

class QWidget;

namespace fernwake {

class AppState;

using ScreenFactory = std::function<QWidget*(AppState& state, QWidget* parent)>;
// The inspector modal for one transfer; it calls onClose from its close and "Done" buttons.
using InspectorFactory = std::function<QWidget*(
    AppState& state, const TransferItem& transfer, std::function<void()> onClose, QWidget* parent)>;

struct ScreenRegistry {
    ScreenRegistry() = delete;

    static bool add(AppSection section, ScreenFactory factory);
    static bool setInspector(InspectorFactory factory);
    // Empty when nothing is registered.
    static ScreenFactory factory(AppSection section);
    static InspectorFactory inspector();
    // Drops every registration (tests).
    static void clear();
};

} // namespace fernwake

#define FERNWAKE_REGISTER_SCREEN_CONCAT2(a, b) a##b
#define FERNWAKE_REGISTER_SCREEN_CONCAT(a, b) FERNWAKE_REGISTER_SCREEN_CONCAT2(a, b)
#define FERNWAKE_REGISTER_SCREEN(section, ...)                                                                         \
    static const bool FERNWAKE_REGISTER_SCREEN_CONCAT(fernwakeScreenRegistered_, __LINE__) =                           \
        ::fernwake::ScreenRegistry::add(section, __VA_ARGS__);
#define FERNWAKE_REGISTER_INSPECTOR(...)                                                                               \
    static const bool FERNWAKE_REGISTER_SCREEN_CONCAT(fernwakeInspectorRegistered_, __LINE__) =                        \
        ::fernwake::ScreenRegistry::setInspector(__VA_ARGS__);
