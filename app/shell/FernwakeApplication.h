#pragma once

// The program: one instance per user, registration with the desktop, the dark look, the one
// controller shared by the main window and the tray's pop-over, links from the command line and from
// later starts, and the controller's shutdown at quit.

namespace fernwake {

int runFernwake(int argc, char** argv);

} // namespace fernwake
