/*
 * Hands the command line and the assembled screens to runFernwake(), whose result becomes the
 * process exit code.
 */
#include "screens/Screens.h"
#include "shell/FernwakeApplication.h"

int main(int argc, char** argv)
{
    return fernwake::runFernwake(argc, argv, fernwake::fernwakeScreens());
}
