// The drawing builtins: colour and draw state, shapes, the script-built primitive, textures.
#pragma once
#include "runtime/builtin_kit.h"
#include <cstdint>

// The switches this family owns.
struct DrawSwitches {
  bool swfAntiAlias = false;
  float swfAntiAliasLevel = 1.0f;
  int32_t textureGlobalScale = 1;
};
extern DrawSwitches g_DrawSwitches;

void RegisterGraphicFunctions();
// The eight uvs of a texture value (texture_get_uvs, sprite_get_uvs): a region's place on its page;
// [0, 0, 1, 1, 0, 0, 1, 1] for anything that is not a region.
void TextureValue_Uvs(int64_t value, double uvs[8]);
