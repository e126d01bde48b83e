/*
 * Binds each section of the application to the factory for its screen and supplies the factory for
 * the transfer inspector.
 */
#include "screens/Screens.h"

#include "screens/companion/GlowreelCompanionView.h"
#include "screens/rss/RSSAutomationView.h"
#include "screens/settings/SettingsView.h"
#include "screens/transfers/TransferInspectorModal.h"
#include "screens/transfers/TransfersView.h"

namespace fernwake {

QWidget* makeTransferInspector(
    AppState& state, const TransferItem& transfer, std::function<void()> onClose, QWidget* parent)
{
    // The callback arrives by value and is moved on, which saves a second copy of whatever it
    // captures.
    return new TransferInspectorModal(state, transfer, std::move(onClose), parent);
}

ScreenSet fernwakeScreens()
{
    ScreenSet screens;
    // The makeScreen instances are passed, not called, so no screen is built here.
    screens.add(AppSection::transfers, makeScreen<TransfersView>)
        .add(AppSection::rssAutomation, makeScreen<RSSAutomationView>)
        .add(AppSection::settings, makeScreen<SettingsView>)
        .add(AppSection::glowreel, makeScreen<GlowreelCompanionView>)
        .setInspector(makeTransferInspector);
    return screens;
}

} // namespace fernwake
