// The drawing builtins: colour and draw state, shapes, the script-built primitive, textures.
#pragma once
#include <cstdint>

// The switches this family owns.
struct DrawSwitches {
  bool swfAntiAlias = false;
  float swfAntiAliasLevel = 1.0f;
  int32_t textureGlobalScale = 1;
};
extern DrawSwitches g_DrawSwitches;

void RegisterGraphicFunctions();
