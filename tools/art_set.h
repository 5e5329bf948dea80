// The game's sprites as the archive holds them, made by a tool and written by the game's archive
// build: the sprite entries by index, the texture-page regions their frames name, and the pages.
#pragma once
#include <string>
#include <vector>

#include "tools/archive_writer.h"

namespace lumarc {

struct ArtSet {
  std::vector<SpriteSpec> sprites;         // by sprite index; an unused index has present = false
  std::vector<TextureRegionSpec> regions;  // the TPAG chunk; frames name these by index
  std::vector<TextureSpec> textures;       // the TXTR chunk; regions name these by page
};

}  // namespace lumarc
