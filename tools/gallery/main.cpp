#include "GalleryScenes.h"

#include "kit/KitScenes.h"

int main(int argc, char** argv)
{
    return fernwake::KitScenes::runSceneProgram(
        argc, argv, QStringLiteral(FERNWAKE_APP_FONTS_DIR), [] { fernwake::gallery::registerGalleryScenes(); });
}
