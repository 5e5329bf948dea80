// The colour, draw-state, shape, primitive and texture builtins: each reads its arguments and
// calls one drawing operation; none keeps state beyond the few switches of its own below.
#include "draw/draw_builtins.h"

#include <algorithm>
#include <cmath>

#include "draw/room_draw.h"
#include "runtime/services.h"
#include "draw/draw_state.h"
#include "gfx/device_texture.h"
#include "gfx/render_state_cache.h"
#include "gfx/readback.h"
#include "gfx/texture_table.h"
#include "gfx/vertex.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/draw_interface.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"
#include "world/world_interface.h"
#include "world/path.h"

// Implements the script functions for colours, draw state, shapes, primitives and textures, mostly
// by reading arguments by position and passing them to the Draw_, Graphics_ and Texture_ layers.
// The anti-aliasing settings and the global texture scale are stored in g_DrawSwitches, while
// pixel reads and the draw-event switch go through g_RoomDrawHooks. A texture value may be a
// texture id or a region handle, and IsTextureId tells the two apart for the texture functions.
// Primitives need their calls in order: begin, then vertices, then end, as F_DrawPath does within
// one call. RegisterGraphicFunctions hands the name table to the builtin registry.
DrawSwitches g_DrawSwitches;

namespace draw_builtins {

// ---------------------------------------------------------------------------------------------
// Colour and draw state

RZL_BUILTIN(F_DrawSetColour) { Draw_SetColour(Arg_GetInt32(args, 0)); }
// The mask keeps the low 24 bits, so scripts get the three colour bytes without anything held
// above them.
RZL_BUILTIN(F_DrawGetColour) { Result_Real(result, Draw_GetColour() & 0xFFFFFF); }
RZL_BUILTIN(F_DrawSetAlpha) { Draw_SetAlpha(Arg_GetFloat(args, 0)); }
RZL_BUILTIN(F_DrawGetAlpha) { Result_Real(result, Draw_GetAlpha()); }

RZL_BUILTIN(F_MakeColourRGB) {
  // Components are not masked: out-of-range values spill into the neighbouring bytes.
  const uint32_t r = static_cast<uint32_t>(Arg_GetInt32(args, 0));
  // The conversion to unsigned makes the multiplications and the sum below wrap on overflow, which
  // signed arithmetic would not be defined to do.
  const uint32_t g = static_cast<uint32_t>(Arg_GetInt32(args, 1));
  const uint32_t b = static_cast<uint32_t>(Arg_GetInt32(args, 2));
  // Red is the lowest byte: (255, 128, 0) gives 255 + 128 * 256 = 33023. With red at 300 and the
  // rest 0 the result is 300, which reads back as red 44 and green 1.
  Result_Real(result, static_cast<int32_t>(r + g * 256u + b * 65536u));
}
// Unlike the RGB form, each component is cut to its low byte first, so 256 becomes 0 and -1
// becomes 255.
RZL_BUILTIN(F_MakeColourHSV) {
  const ColourHSV c{static_cast<uint8_t>(Arg_GetInt32(args, 0) & 0xFF), static_cast<uint8_t>(Arg_GetInt32(args, 1) & 0xFF),
                     static_cast<uint8_t>(Arg_GetInt32(args, 2) & 0xFF)};
  Result_Real(result, Colour_FromHSV(c));
}
// Undoes F_MakeColourRGB for components in 0 to 255: 33023 % 256 gives back red 255.
RZL_BUILTIN(F_ColourGetRed) { Result_Real(result, Arg_GetInt32(args, 0) % 256); }
// Division drops the red byte and the remainder drops blue: 33023 / 256 is 128, and 128 % 256
// stays 128.
RZL_BUILTIN(F_ColourGetGreen) { Result_Real(result, Arg_GetInt32(args, 0) / 256 % 256); }
// The remainder matters here too, since it removes whatever a positive value carries above the
// blue byte.
RZL_BUILTIN(F_ColourGetBlue) { Result_Real(result, Arg_GetInt32(args, 0) / 65536 % 256); }
// Hue, saturation and value each convert the whole colour again and return one member of the
// result, so reading all three costs three conversions.
RZL_BUILTIN(F_ColourGetHue) { Result_Real(result, Colour_ToHSV(static_cast<uint32_t>(Arg_GetInt32(args, 0))).hue); }
RZL_BUILTIN(F_ColourGetSaturation) { Result_Real(result, Colour_ToHSV(static_cast<uint32_t>(Arg_GetInt32(args, 0))).saturation); }
RZL_BUILTIN(F_ColourGetValue) { Result_Real(result, Colour_ToHSV(static_cast<uint32_t>(Arg_GetInt32(args, 0))).value); }
// The third argument is a fraction and is read as a float; F_DrawHealthbar passes 0.5 to the same
// function for a halfway colour.
RZL_BUILTIN(F_MergeColour) {
  Result_Real(result, Colour_Merge(static_cast<uint32_t>(Arg_GetInt32(args, 0)),
                                   static_cast<uint32_t>(Arg_GetInt32(args, 1)), Arg_GetFloat(args, 2)));
}

RZL_BUILTIN(F_DrawSetBlendMode) { Graphics_SetBlendMode(Arg_GetInt32(args, 0)); }
RZL_BUILTIN(F_DrawSetBlendModeExt) { Graphics_SetBlendModeExt(Arg_GetUInt32(args, 0), Arg_GetUInt32(args, 1)); }
// The four flags are passed on in argument order, one switch per channel, so a call sets them all
// together.
RZL_BUILTIN(F_DrawSetColourWriteEnable) {
  Graphics_SetColourWriteEnable(Arg_GetBool(args, 0), Arg_GetBool(args, 1), Arg_GetBool(args, 2), Arg_GetBool(args, 3));
}
RZL_BUILTIN(F_DrawSetAlphaTest) { Graphics_SetAlphaTest(Arg_GetBool(args, 0)); }
RZL_BUILTIN(F_DrawGetAlphaTest) { Result_Real(result, Graphics_GetAlphaTest() ? 1 : 0); }
RZL_BUILTIN(F_DrawSetAlphaTestRef) { Graphics_SetAlphaTestRef(Arg_GetUInt32(args, 0)); }
RZL_BUILTIN(F_DrawGetAlphaTestRef) { Result_Real(result, Graphics_GetAlphaTestRef()); }
// Forces the top byte to 0xFF, so the clear is opaque whatever the script left in those bits.
// F_DrawClearAlpha is the form that takes an alpha, as a separate argument.
RZL_BUILTIN(F_DrawClear) { Draw_Clear(static_cast<uint32_t>(Arg_GetInt32(args, 0)) | 0xFF000000u); }
RZL_BUILTIN(F_DrawClearAlpha) { Draw_ClearAlpha(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1)); }
RZL_BUILTIN(F_DrawSetCirclePrecision) { Draw_SetCirclePrecision(Arg_GetInt32(args, 0)); }
RZL_BUILTIN(F_DrawEnableSwfAA) { g_DrawSwitches.swfAntiAlias = Arg_GetBool(args, 0); }
// Holds the level within 0 to 1 before storing it: 1.5 is kept as 1 and -0.2 as 0. The getter
// returns this stored value, so a script may read back something other than what it set.
RZL_BUILTIN(F_DrawSetSwfAALevel) {
  const float level = Arg_GetFloat(args, 0);
  g_DrawSwitches.swfAntiAliasLevel = level < 0.0f ? 0.0f : level > 1.0f ? 1.0f : level;
}
RZL_BUILTIN(F_DrawGetSwfAALevel) { Result_Real(result, g_DrawSwitches.swfAntiAliasLevel); }
RZL_BUILTIN(F_ShaderEnableCornerId) { Draw_SetCornerIds(Arg_GetBool(args, 0)); }

// The pixel under a room point as 0xAABBGGRR, 0 when it cannot be read.
uint32_t PixelAt(const RValue* args) {
  // Scripts give room coordinates while the screen is read in back-buffer pixels, so the hook
  // converts first and writes its result into these two.
  int32_t x = 0, y = 0;
  g_RoomDrawHooks.roomToBackBuffer(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), &x, &y);
  return Screen_GetPixel(x, y);
}
// Returns all four bytes, alpha included. The value is unsigned, so a high alpha byte does not
// make it negative.
RZL_BUILTIN(F_DrawGetPixelExt) { Result_Real(result, PixelAt(args)); }
// Removes the alpha byte so the result can be used as a plain colour: 0xFF0000FF becomes 255,
// which is red.
RZL_BUILTIN(F_DrawGetPixel) { Result_Real(result, PixelAt(args) & 0xFFFFFFu); }
RZL_BUILTIN(F_DrawEnableDrawEvent) { g_RoomDrawHooks.setDrawEventEnabled(Arg_GetBool(args, 0)); }

// ---------------------------------------------------------------------------------------------
// Shapes and the primitive builder

// draw_triangle and draw_roundrect_ext take any positive flag as an outline.
bool FloatFlag(const RValue* args, int32_t i) { return Arg_GetFloat(args, i) > 0.0f; }

RZL_BUILTIN(F_DrawPoint) { Draw_Point(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1)); }
RZL_BUILTIN(F_DrawPointColour) {
  Draw_PointColour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetInt32(args, 2));
}
RZL_BUILTIN(F_DrawLine) {
  Draw_Line(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}
RZL_BUILTIN(F_DrawLineWidth) {
  Draw_LineWidth(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                 Arg_GetFloat(args, 4));
}
RZL_BUILTIN(F_DrawLineColour) {
  Draw_LineColour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                  Arg_GetInt32(args, 4), Arg_GetInt32(args, 5));
}
RZL_BUILTIN(F_DrawLineWidthColour) {
  Draw_LineWidthColour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                       Arg_GetFloat(args, 4), Arg_GetInt32(args, 5), Arg_GetInt32(args, 6));
}
RZL_BUILTIN(F_DrawRectangle) {
  Draw_Rectangle(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                 Arg_GetBool(args, 4));
}
// The four colours at 4 to 7 push the outline flag back to 8, where the plain form has it at 4.
RZL_BUILTIN(F_DrawRectangleColour) {
  Draw_RectangleColour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                       Arg_GetInt32(args, 4), Arg_GetInt32(args, 5), Arg_GetInt32(args, 6), Arg_GetInt32(args, 7),
                       Arg_GetBool(args, 8));
}
// The corner size is fixed at 10 both ways; the ext form takes it from arguments 4 and 5 instead.
RZL_BUILTIN(F_DrawRoundRect) {
  Draw_RoundRect(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), 10, 10,
                 Arg_GetBool(args, 4));
}
// The outline flag goes through FloatFlag here, while F_DrawRoundRectColourExt reads its own with
// Arg_GetBool. Swapping one reader for the other could change which values count as an outline.
RZL_BUILTIN(F_DrawRoundRectExt) {
  Draw_RoundRect(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                 Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), FloatFlag(args, 6));
}
RZL_BUILTIN(F_DrawRoundRectColour) {
  Draw_RoundRectColour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), 10,
                       10, Arg_GetInt32(args, 4), Arg_GetInt32(args, 5), Arg_GetBool(args, 6));
}
RZL_BUILTIN(F_DrawRoundRectColourExt) {
  Draw_RoundRectColour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                       Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetInt32(args, 6), Arg_GetInt32(args, 7),
                       Arg_GetBool(args, 8));
}
RZL_BUILTIN(F_DrawTriangle) {
  Draw_Triangle(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), FloatFlag(args, 6));
}
RZL_BUILTIN(F_DrawTriangleColour) {
  Draw_TriangleColour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                      Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetInt32(args, 6), Arg_GetInt32(args, 7),
                      Arg_GetInt32(args, 8), Arg_GetBool(args, 9));
}
RZL_BUILTIN(F_DrawCircle) {
  Draw_Circle(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetBool(args, 3));
}
RZL_BUILTIN(F_DrawCircleColour) {
  Draw_CircleColour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetInt32(args, 3),
                    Arg_GetInt32(args, 4), Arg_GetBool(args, 5));
}
RZL_BUILTIN(F_DrawEllipse) {
  Draw_Ellipse(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
               Arg_GetBool(args, 4));
}
RZL_BUILTIN(F_DrawEllipseColour) {
  Draw_EllipseColour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                     Arg_GetInt32(args, 4), Arg_GetInt32(args, 5), Arg_GetBool(args, 6));
}
RZL_BUILTIN(F_DrawArrow) {
  Draw_Arrow(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
             Arg_GetFloat(args, 4));
}
RZL_BUILTIN(F_DrawButton) {
  Draw_Button(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
              Arg_GetBool(args, 4));
}
// A path as a line strip of a vertex every 4 pixels of its length, in the draw colour; relative
// drawing moves its start to (x, y).
RZL_BUILTIN(F_DrawPath) {
  const int32_t path = Arg_GetInt32(args, 0);
  // Checked before any other path call, so the point and length lookups below are made just for a
  // path that exists.
  if (!Path_Exists(path)) {
    Error_Report("Trying to drawn non-existing path.", false);
    return;
  }
  const bool absolute = Arg_GetBool(args, 3);
  double startX = 0, startY = 0, speed = 0;
  // Position 0.0 is the start of the path. The speed is fetched because the call returns it, but
  // it plays no part in the drawing.
  Path_PointOf(path, 0.0, &startX, &startY, &speed);
  // The shift that brings the start to the requested point: a path starting at (100, 50) and drawn
  // at (20, 30) is moved by (-80, -20). In absolute mode it is 0 and arguments 1 and 2 are not
  // used.
  const double dx = absolute ? 0.0 : Arg_GetFloat(args, 1) - startX,
               dy = absolute ? 0.0 : Arg_GetFloat(args, 2) - startY;
  // The number of segments, not vertices: a length of 100 gives 25 segments and so 26 vertices.
  // The spacing is therefore near 4 rather than exact for lengths that are not a multiple of 4.
  const auto n = static_cast<int64_t>(std::llround(Path_LengthOf(path) / 4.0));
  // A length below 2 rounds to 0 segments. Leaving here avoids dividing by zero in the loop, and
  // because no primitive has been begun yet, none is left open.
  if (n <= 0) return;
  Draw_PrimitiveBegin(kPrimitiveLineStrip, -1);
  // Past the primitive's cap the vertices are dropped anyway; stop asking for them.
  const int64_t last = std::min<int64_t>(n, kPrimitiveMaxVertices);
  // The bound is included so that the last vertex lands on position 1.0, the end of the path,
  // whenever n is within the cap.
  for (int64_t i = 0; i <= last; ++i) {
    double x = 0, y = 0;
    // Divides by n rather than last, so a capped path keeps its spacing and stops early instead of
    // spreading its vertices over the full length. Without the casts, integer division would give
    // 0 for each i below n.
    Path_PointOf(path, static_cast<double>(i) / static_cast<double>(n), &x, &y, &speed);
    Draw_Vertex(static_cast<float>(x + dx), static_cast<float>(y + dy));
  }
  // Closes the primitive begun above; nothing between the two returns early, so begin and end stay
  // paired.
  Draw_PrimitiveEnd();
}

// The script gives colours for the two ends of the bar, and the one for the middle is made here.
RZL_BUILTIN(F_DrawHealthbar) {
  // These hold the colours for an empty and a full bar, not amounts; the amount is argument 4.
  const int32_t minimum = Arg_GetInt32(args, 6), maximum = Arg_GetInt32(args, 7);
  Draw_Healthbar(
      Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
      Arg_GetInt32(args, 5), minimum,
      static_cast<int32_t>(Colour_Merge(static_cast<uint32_t>(minimum), static_cast<uint32_t>(maximum), 0.5)), maximum,
      Arg_GetInt32(args, 8), Arg_GetBool(args, 9), Arg_GetBool(args, 10));
}
// Passes -1 in the place where the textured form passes its texture value.
RZL_BUILTIN(F_DrawPrimitiveBegin) { Draw_PrimitiveBegin(Arg_GetInt32(args, 0), -1); }
// Read as a pointer or an integer because a texture value can be a region handle as well as a
// small id; an int32 read could cut a handle short.
RZL_BUILTIN(F_DrawPrimitiveBeginTexture) { Draw_PrimitiveBegin(Arg_GetInt32(args, 0), Arg_GetPtrOrInt(args, 1)); }
RZL_BUILTIN(F_DrawPrimitiveEnd) { Draw_PrimitiveEnd(); }
RZL_BUILTIN(F_DrawVertex) { Draw_Vertex(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1)); }
// Colour is at 2 and alpha at 3, given for each vertex.
RZL_BUILTIN(F_DrawVertexColour) {
  Draw_VertexColour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetInt32(args, 2), Arg_GetFloat(args, 3));
}
RZL_BUILTIN(F_DrawVertexTexture) {
  Draw_VertexTexture(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}
// The position is at 0 and 1 and the texture coordinates at 2 and 3, which moves colour to 4 and
// alpha to 5.
RZL_BUILTIN(F_DrawVertexTextureColour) {
  Draw_VertexTextureColour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                           Arg_GetInt32(args, 4), Arg_GetFloat(args, 5));
}

// ---------------------------------------------------------------------------------------------
// Textures

// A texture value names a texture id when it is one the table has.
bool IsTextureId(int64_t v, int32_t* id) {
  // The range is tested on the full 64 bits before narrowing. Otherwise a handle such as
  // 0x100000002 would be cut to 2 and taken for texture 2. On failure *id is left as the caller
  // set it.
  if (v < 0 || v >= Texture_Count()) return false;
  *id = static_cast<int32_t>(v);
  // True means just that the number lies within the table's range; the callers that need a live
  // texture also ask Texture_Exists.
  return true;
}

}  // namespace draw_builtins

using namespace draw_builtins;

// Fills eight numbers: the page coordinates come first, then the region's offset at 4 and 5, and
// at 6 and 7 the share of the frame that its stored pixels cover.
void TextureValue_Uvs(int64_t v, double uvs[8]) {
  // The answer for a texture id, or for a value with no usable region: the whole texture, no
  // offset, and full coverage.
  const double plain[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  for (int32_t i = 0; i < 8; ++i) uvs[i] = plain[i];
  int32_t id = 0;
  // An id must not reach TextureRegion_FromHandle, since it is a table index and not a handle; it
  // yields a null region and keeps the defaults.
  const TextureRegion* r = IsTextureId(v, &id) ? nullptr : TextureRegion_FromHandle(v);
  // This call has to return false for a null region, because the block reads through r as soon as
  // it returns true.
  if (TextureRegion_PageUVs(r, uvs)) {
    uvs[4] = r->targetX;
    uvs[5] = r->targetY;
    // A region 48 wide cut from a frame 64 wide gives 0.75. The cast keeps the fraction that
    // integer division would lose, and a frame width of 0 gives 0.0 instead of a division by zero.
    uvs[6] = r->frameWidth != 0 ? static_cast<double>(r->sourceWidth) / r->frameWidth : 0.0;
    uvs[7] = r->frameHeight != 0 ? static_cast<double>(r->sourceHeight) / r->frameHeight : 0.0;
  }
}

namespace {

RZL_BUILTIN(F_TextureGetUvs) {
  double uvs[8];
  TextureValue_Uvs(Arg_GetPtrOrInt(args, 0), uvs);
  Result_RealArray(result, uvs, 8);
}

RZL_BUILTIN(F_TextureExists) {
  int32_t id = 0;
  // The && order matters: Texture_Exists is asked just for numbers already known to lie within the
  // table.
  Result_Real(result, IsTextureId(Arg_GetPtrOrInt(args, 0), &id) && Texture_Exists(id) ? 1 : 0);
}
// A region handle or a missing texture gives 1 rather than 0, so a script that divides by the
// width still gets a finite result.
RZL_BUILTIN(F_TextureGetWidth) {
  int32_t id = 0;
  const bool ok = IsTextureId(Arg_GetPtrOrInt(args, 0), &id) && Texture_Exists(id);
  Result_Real(result, ok ? Texture_GetWidth(id) : 1.0);
}
RZL_BUILTIN(F_TextureGetHeight) {
  int32_t id = 0;
  const bool ok = IsTextureId(Arg_GetPtrOrInt(args, 0), &id) && Texture_Exists(id);
  Result_Real(result, ok ? Texture_GetHeight(id) : 1.0);
}
RZL_BUILTIN(F_TextureSetInterpolation) { Graphics_SetTextureInterpolation(Arg_GetBool(args, 0)); }
RZL_BUILTIN(F_TextureSetInterpolationExt) {
  Graphics_SetTextureInterpolationExt(Arg_GetInt32(args, 0), Arg_GetBool(args, 1));
}
RZL_BUILTIN(F_TextureSetBlending) { Graphics_SetTextureBlending(Arg_GetBool(args, 0)); }
RZL_BUILTIN(F_TextureSetRepeat) { Graphics_SetTextureRepeat(Arg_GetBool(args, 0)); }
RZL_BUILTIN(F_TextureSetRepeatExt) { Graphics_SetTextureRepeatExt(Arg_GetInt32(args, 0), Arg_GetBool(args, 1)); }
// The GL device has no separate residency step: preloading creates the device texture now.
RZL_BUILTIN(F_TexturePreload) {
  int32_t id = 0;
  // Region handles and out-of-range values are ignored without a report.
  if (!IsTextureId(Arg_GetPtrOrInt(args, 0), &id)) return;
  // The null test covers a table entry that has no device texture to create.
  if (DeviceTexture* t = Texture_GetDeviceTexture(id)) Graphics_Texture_EnsureCreated(t);
}
// GL keeps no residency priority; the value is accepted and has no effect.
RZL_BUILTIN(F_TextureSetPriority) {}
RZL_BUILTIN(F_TextureGlobalScale) {
  const int32_t scale = Arg_GetInt32(args, 0);
  // A power of two shares no bits with the number below it: 8 & 7 is 0 and passes, while 6 & 5 is
  // 4 and is refused. The sign test must come first, because 0 would pass the bit test.
  if (scale <= 0 || (scale & (scale - 1)) != 0) {
    Error_Raise("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
    return;
  }
  // Reached just by valid values, so a refused one leaves the earlier scale in place.
  g_DrawSwitches.textureGlobalScale = scale;
}

// Both spellings of a colour function point to the same handler, so a new or changed row needs its
// twin changed too. The third column is the argument count: draw_healthbar reads indices 0 to 10
// and says 11. It also covers arguments a handler ignores, as with the 2 of texture_set_priority.
constexpr BuiltinRow kRows[] = {
    {"draw_set_colour", F_DrawSetColour, 1, 0},
    {"draw_set_color", F_DrawSetColour, 1, 0},
    {"draw_get_colour", F_DrawGetColour, 0, 0},
    {"draw_get_color", F_DrawGetColour, 0, 0},
    {"draw_set_alpha", F_DrawSetAlpha, 1, 0},
    {"draw_get_alpha", F_DrawGetAlpha, 0, 0},
    {"make_colour_rgb", F_MakeColourRGB, 3, 0},
    {"make_color_rgb", F_MakeColourRGB, 3, 0},
    {"make_colour", F_MakeColourRGB, 3, 0},
    {"make_color", F_MakeColourRGB, 3, 0},
    {"make_colour_hsv", F_MakeColourHSV, 3, 0},
    {"make_color_hsv", F_MakeColourHSV, 3, 0},
    {"colour_get_red", F_ColourGetRed, 1, 0},
    {"color_get_red", F_ColourGetRed, 1, 0},
    {"colour_get_green", F_ColourGetGreen, 1, 0},
    {"color_get_green", F_ColourGetGreen, 1, 0},
    {"colour_get_blue", F_ColourGetBlue, 1, 0},
    {"color_get_blue", F_ColourGetBlue, 1, 0},
    {"colour_get_hue", F_ColourGetHue, 1, 0},
    {"color_get_hue", F_ColourGetHue, 1, 0},
    {"colour_get_saturation", F_ColourGetSaturation, 1, 0},
    {"color_get_saturation", F_ColourGetSaturation, 1, 0},
    {"colour_get_value", F_ColourGetValue, 1, 0},
    {"color_get_value", F_ColourGetValue, 1, 0},
    {"merge_colour", F_MergeColour, 3, 0},
    {"merge_color", F_MergeColour, 3, 0},
    {"draw_set_blend_mode", F_DrawSetBlendMode, 1, 1},
    {"draw_set_blend_mode_ext", F_DrawSetBlendModeExt, 2, 1},
    {"draw_set_colour_write_enable", F_DrawSetColourWriteEnable, 4, 1},
    {"draw_set_color_write_enable", F_DrawSetColourWriteEnable, 4, 1},
    {"draw_set_alpha_test", F_DrawSetAlphaTest, 1, 0},
    {"draw_get_alpha_test", F_DrawGetAlphaTest, 0, 0},
    {"draw_set_alpha_test_ref_value", F_DrawSetAlphaTestRef, 1, 0},
    {"draw_get_alpha_test_ref_value", F_DrawGetAlphaTestRef, 0, 0},
    {"draw_clear", F_DrawClear, 1, 0},
    {"draw_clear_alpha", F_DrawClearAlpha, 2, 0},
    {"draw_set_circle_precision", F_DrawSetCirclePrecision, 1, 1},
    {"draw_getpixel_ext", F_DrawGetPixelExt, 2, 0},
    {"draw_getpixel", F_DrawGetPixel, 2, 0},
    {"draw_enable_drawevent", F_DrawEnableDrawEvent, 1, 0},
    {"draw_enable_swf_aa", F_DrawEnableSwfAA, 1, 1},
    {"draw_set_swf_aa_level", F_DrawSetSwfAALevel, 1, 1},
    {"draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0, 1},
    {"shader_enable_corner_id", F_ShaderEnableCornerId, 1, 1},

    {"draw_point", F_DrawPoint, 2, 0},
    {"draw_point_colour", F_DrawPointColour, 3, 1},
    {"draw_point_color", F_DrawPointColour, 3, 1},
    {"draw_line", F_DrawLine, 4, 0},
    {"draw_line_width", F_DrawLineWidth, 5, 0},
    {"draw_line_colour", F_DrawLineColour, 6, 1},
    {"draw_line_color", F_DrawLineColour, 6, 1},
    {"draw_line_width_colour", F_DrawLineWidthColour, 7, 1},
    {"draw_line_width_color", F_DrawLineWidthColour, 7, 1},
    {"draw_rectangle", F_DrawRectangle, 5, 0},
    {"draw_rectangle_colour", F_DrawRectangleColour, 9, 1},
    {"draw_rectangle_color", F_DrawRectangleColour, 9, 1},
    {"draw_roundrect", F_DrawRoundRect, 5, 0},
    {"draw_roundrect_ext", F_DrawRoundRectExt, 7, 0},
    {"draw_roundrect_colour", F_DrawRoundRectColour, 7, 1},
    {"draw_roundrect_color", F_DrawRoundRectColour, 7, 1},
    {"draw_roundrect_colour_ext", F_DrawRoundRectColourExt, 9, 1},
    {"draw_roundrect_color_ext", F_DrawRoundRectColourExt, 9, 1},
    {"draw_triangle", F_DrawTriangle, 7, 0},
    {"draw_triangle_colour", F_DrawTriangleColour, 10, 1},
    {"draw_triangle_color", F_DrawTriangleColour, 10, 1},
    {"draw_circle", F_DrawCircle, 4, 0},
    {"draw_circle_colour", F_DrawCircleColour, 6, 1},
    {"draw_circle_color", F_DrawCircleColour, 6, 1},
    {"draw_ellipse", F_DrawEllipse, 5, 0},
    {"draw_ellipse_colour", F_DrawEllipseColour, 7, 1},
    {"draw_ellipse_color", F_DrawEllipseColour, 7, 1},
    {"draw_arrow", F_DrawArrow, 5, 0},
    {"draw_button", F_DrawButton, 5, 0},
    {"draw_healthbar", F_DrawHealthbar, 11, 0},
    {"draw_path", F_DrawPath, 4, 0},
    {"draw_primitive_begin", F_DrawPrimitiveBegin, 1, 1},
    {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2, 1},
    {"draw_primitive_end", F_DrawPrimitiveEnd, 0, 1},
    {"draw_vertex", F_DrawVertex, 2, 1},
    {"draw_vertex_colour", F_DrawVertexColour, 4, 1},
    {"draw_vertex_color", F_DrawVertexColour, 4, 1},
    {"draw_vertex_texture", F_DrawVertexTexture, 4, 1},
    {"draw_vertex_texture_colour", F_DrawVertexTextureColour, 6, 1},
    {"draw_vertex_texture_color", F_DrawVertexTextureColour, 6, 1},

    {"texture_get_uvs", F_TextureGetUvs, 1, 1},
    {"texture_exists", F_TextureExists, 1, 1},
    {"texture_get_width", F_TextureGetWidth, 1, 1},
    {"texture_get_height", F_TextureGetHeight, 1, 1},
    {"texture_set_interpolation", F_TextureSetInterpolation, 1, 1},
    {"texture_set_interpolation_ext", F_TextureSetInterpolationExt, 2, 1},
    {"texture_set_blending", F_TextureSetBlending, 1, 1},
    {"texture_set_repeat", F_TextureSetRepeat, 1, 1},
    {"texture_set_repeat_ext", F_TextureSetRepeatExt, 2, 1},
    {"texture_preload", F_TexturePreload, 1, 1},
    {"texture_set_priority", F_TextureSetPriority, 2, 1},
    {"texture_global_scale", F_TextureGlobalScale, 1, 1},
};

}  // namespace

// Names in the table cannot be found by scripts through this registry until this has run.
void RegisterGraphicFunctions() { Builtin_AddRows(kRows); }
