#pragma once

namespace fernwake::gallery {

// Every kit component in each of its states, one scene per family of components.
void registerGalleryScenes();

} // namespace fernwake::gallery
