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

// The handlers the actions call directly.
namespace draw_builtins {
RZL_BUILTIN(F_DrawArrow);  // draw_arrow
RZL_BUILTIN(F_DrawEllipse);  // draw_ellipse
RZL_BUILTIN(F_DrawEllipseColour);  // draw_ellipse_colour
RZL_BUILTIN(F_DrawLine);  // draw_line
RZL_BUILTIN(F_DrawRectangle);  // draw_rectangle
RZL_BUILTIN(F_DrawRectangleColour);  // draw_rectangle_colour
RZL_BUILTIN(F_DrawSetColour);  // draw_set_colour
}  // namespace draw_builtins
