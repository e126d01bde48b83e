#pragma once

// The screens the main window shows: one factory per section, and one for the transfer inspector. The
// application's set is put together in one place (screens/Screens.cpp); a test or a scene program passes
// the screens it wants. A section without a factory shows an empty detail area.
//
//     ScreenSet().add(AppSection::transfers, makeScreen<TransfersView>)
//
// The window builds only the selected section's screen and deletes it when another section is
// selected, so a screen's own view state lasts only while its section stays selected.

#include "state/AppSection.h"

#include "model/TransferItem.h"

#include <QHash>

#include <functional>

class QWidget;

namespace fernwake {

class AppState;

using ScreenFactory = std::function<QWidget*(AppState& state, QWidget* parent)>;
// The inspector modal for one transfer; it calls onClose from its close and "Done" buttons.
using InspectorFactory = std::function<QWidget*(
    AppState& state, const TransferItem& transfer, std::function<void()> onClose, QWidget* parent)>;

// The factory of a screen built from the controller and its parent.
template <class View>
QWidget* makeScreen(AppState& state, QWidget* parent)
{
    return new View(state, parent);
}

class ScreenSet {
public:
    ScreenSet& add(AppSection section, ScreenFactory factory);
    ScreenSet& setInspector(InspectorFactory factory);

    // Empty when the set has none.
    ScreenFactory factory(AppSection section) const;
    InspectorFactory inspector() const { return m_inspector; }

private:
    QHash<int, ScreenFactory> m_screens;
    InspectorFactory m_inspector;
};

} // namespace fernwake
