#pragma once

// The program: one instance per user, registration with the desktop, the dark look, the one
// controller shared by the main window and the tray's pop-over, links from the command line and from
// later starts, and the controller's shutdown at quit.

#include "shell/ScreenSet.h"

namespace fernwake {

// `screens`: what the main window shows in each section.
int runFernwake(int argc, char** argv, ScreenSet screens);

} // namespace fernwake
