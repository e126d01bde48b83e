// Plugs the RSS automation screen into the main window's section factory.

#include "screens/rss/RSSAutomationView.h"

#if __has_include("shell/ScreenRegistry.h")
#include "shell/ScreenRegistry.h"

FERNWAKE_REGISTER_SCREEN(
    fernwake::AppSection::rssAutomation, [](fernwake::AppState& state, QWidget* parent) -> QWidget* {
        return new fernwake::RSSAutomationView(state, parent);
    })
#endif
