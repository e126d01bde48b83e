#pragma once

// The application's screens, put together in one place: what each section of the main window shows,
// and the transfer inspector.

#include "shell/ScreenSet.h"

namespace fernwake {

ScreenSet fernwakeScreens();

// The inspector modal over the transfers screen.
QWidget* makeTransferInspector(
    AppState& state, const TransferItem& transfer, std::function<void()> onClose, QWidget* parent);

} // namespace fernwake
