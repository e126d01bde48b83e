/*
 * Runs the transfers scenes as a program, handing their registration to the shared scene runner.
 */
#include "scene-shots/KitScenes.h"

namespace fernwake::transfersScenes {
void registerScenes();
}

int main(int argc, char** argv)
{
    return fernwake::KitScenes::runSceneProgram(
        argc, argv, QStringLiteral(FERNWAKE_APP_FONTS_DIR), [] { fernwake::transfersScenes::registerScenes(); });
}
