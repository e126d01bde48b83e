/*
 * Runs the shared scene program with the app's font folder and the gallery's scenes.
 */
#include "GalleryScenes.h"

#include "scene-shots/KitScenes.h"

int main(int argc, char** argv)
{
    return fernwake::KitScenes::runSceneProgram(
        argc, argv, QStringLiteral(FERNWAKE_APP_FONTS_DIR), [] { fernwake::gallery::registerGalleryScenes(); });
}
