// Plugs the transfers screen and the transfer inspector into the main window's section factories.

#include "screens/transfers/TransferInspectorModal.h"
#include "screens/transfers/TransfersView.h"

#if __has_include("shell/ScreenRegistry.h")
#include "shell/ScreenRegistry.h"

FERNWAKE_REGISTER_SCREEN(fernwake::AppSection::transfers,
    [](fernwake::AppState& state, QWidget* parent) -> QWidget* { return new fernwake::TransfersView(state, parent); })

FERNWAKE_REGISTER_INSPECTOR([](fernwake::AppState& state, const fernwake::TransferItem& transfer,
                                std::function<void()> onClose, QWidget* parent) -> QWidget* {
    return new fernwake::TransferInspectorModal(state, transfer, std::move(onClose), parent);
})
#endif
