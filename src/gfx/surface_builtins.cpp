// The surface, draw_surface and screen_save builtins.
#include <algorithm>
#include <cstdio>

#include "world/world_interface.h"
#include "archive/archive_header.h"
#include "gfx/device_texture.h"
#include "gfx/display.h"
#include "gfx/png_write.h"
#include "gfx/readback.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "gfx/transform.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/devtools_interface.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"


namespace {

constexpr const char* kMissing = "Trying to use non-existing surface.";

// The builtins call this before using an id, so that a script hears of a missing surface; the
// surface functions themselves mostly just answer false.
bool Check(int32_t id) {
  if (Surface_Exists(id)) return true;
  Error_Report(kMissing, false);
  return false;
}

// The alpha for draw builtins that take none of their own: they follow the current drawing state.
float Alpha() { return g_TextureDrawState.alpha; }

// Writes pixels read from the device (BGRA words) as an RGBA PNG; false when nothing was read.
bool Save(const char* name, uint32_t* pixels, int32_t width, int32_t height, bool opaque) {
  // Takes over the pixel block: it is changed in place and freed here whether or not the file
  // could be written, so callers must not touch it afterwards.
  if (pixels == nullptr) return false;
  Pixels_SwapRB(pixels, width, height);
  if (opaque) Pixels_SetOpaque(pixels, width, height);
  const bool ok = write_png_file(name, pixels, width, height);
  Memory_Free(pixels);
  return ok;
}

bool SaveSurface(int32_t id, const char* name, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!Check(id)) return false;
  DeviceTexture* dt = Texture_GetDeviceTexture(Surface_GetTexture(id));
  // A failed read gives null, which Save turns into false. The surface's own alpha is kept, while
  // SaveScreen forces its image opaque.
  return Save(name, Graphics_Texture_ReadPixels(dt, x, y, width, height), width, height, false);
}

bool SaveScreen(const char* name, int32_t x, int32_t y, int32_t width, int32_t height) {
  const int32_t bw = g_Display.backWidth, bh = g_Display.backHeight;
  // Cuts off the part left of the screen: x = -10 with width 100 becomes x = 0 with width 90. The
  // top edge is treated the same way below.
  if (x < 0) {
    width += x;
    x = 0;
  }
  if (y < 0) {
    height += y;
    y = 0;
  }
  // The sum is taken in 64 bits so that a huge width from a script cannot wrap round and slip past
  // the test.
  if (int64_t{x} + width > bw) width = bw - x;
  if (int64_t{y} + height > bh) height = bh - y;
  // An area wholly outside the screen has a width or height of 0 or less by now, so nothing is
  // read or written.
  if (width < 1 || height < 1) return false;
  // The size goes in by pointer and the read may change it. The read therefore stands as its own
  // statement, so that Save gets the final values.
  uint32_t* pixels = Graphics_Screen_ReadPixels(bw, bh, x, y, &width, &height);
  return Save(name, pixels, width, height, true);
}

// Answers 0 for a missing surface or a failed read, which a script cannot tell from a transparent
// black pixel.
int64_t PixelExt(int32_t id, int32_t x, int32_t y) {
  if (!Check(id)) return 0;
  DeviceTexture* dt = Texture_GetDeviceTexture(Surface_GetTexture(id));
  uint32_t* p = Graphics_Texture_ReadPixels(dt, x, y, 1, 1);
  if (p == nullptr) return 0;
  const uint32_t v = p[0];
  Memory_Free(p);
  // Moves red to the low byte, the order script colours use, with alpha on top: 0xFF112233 becomes
  // 0xFF332211. The 64-bit result keeps such values positive.
  return (v & 0xFF00FF00u) | (v >> 16 & 0xFF) | (v & 0xFF) << 16;
}

// The debugger's tag of a surface change, kind 4.
void SurfaceTag(const char* format, int32_t a, int32_t b = 0, int32_t c = 0) {
  if (!ArchiveHeader_DebuggerTags()) return;
  char text[128];
  std::snprintf(text, sizeof text, format, a, b, c);
  g_DevTools.addDebugTag(4, text);
}

RZL_BUILTIN(F_SurfaceCreate) {
  const int32_t w = Arg_GetInt32(args, 0), h = Arg_GetInt32(args, 1);
  // Only 0 is caught here. Negative or too large sizes go on to Surface_Create, which refuses them
  // with -1, and the script gets that as the id.
  if (w == 0 || h == 0) {
    Error_Report("Can't create a surface with either a width or height of 0", true);
    return;
  }
  const int32_t id = Surface_Create(w, h, -1);
  Result_Real(result, id);
  SurfaceTag("Create %ix%i surface (id %i)", w, h, id);
}

RZL_BUILTIN(F_SurfaceCreateSpecial) {
  const int32_t w = Arg_GetInt32(args, 0), h = Arg_GetInt32(args, 1);
  if (w == 0 || h == 0) {
    Error_Report("Can't create a surface with either a width or height of 0", true);
    return;
  }
  // The third argument is the kind, which is passed on to the texture; a plain surface_create
  // passes 0 in its place.
  const int32_t id = Surface_CreateSpecial(w, h, -1, Arg_GetInt32(args, 2));
  Result_Real(result, id);
  SurfaceTag("Create %ix%i surface (id %i)", w, h, id);
}

RZL_BUILTIN(F_SurfaceCreateExt) {
  Error_Report("surface_create_ext() not supported", false);
  Result_Real(result, -1);
}

RZL_BUILTIN(F_SurfaceResize) {
  const int32_t id = Arg_GetInt32(args, 0);
  const int32_t w = Arg_GetInt32(args, 1), h = Arg_GetInt32(args, 2);
  // Each side is limited here, unlike on creation, where only the area counts: 16384 x 4096 can be
  // created but not asked for in a resize.
  if (w < 1 || w > 8192 || h < 1 || h > 8192) {
    Error_Report("Invalid surface dimensions", false);
    return;
  }
  // The application surface is not resized on the spot. The request is noted and
  // Graphics_KeepApplicationSurface carries it out later, so the 1 answered here means accepted,
  // not done. A second request before then replaces the first.
  if (id == g_ApplicationSurface.id) {
    g_ApplicationSurface.requestedWidth = w;
    g_ApplicationSurface.requestedHeight = h;
    g_ApplicationSurface.resizePending = true;
    Result_Real(result, 1);
    return;
  }
  if (!Surface_Exists(id)) {
    Error_Report("Surface does not exist", false);
    return;
  }
  if (Surface_Resize(id, w, h)) {
    Result_Real(result, 1);
    SurfaceTag("Resize surface to %ix%i (id %i)", w, h, id);
  }
}

RZL_BUILTIN(F_SurfaceExists) { Result_Bool(result, Surface_Exists(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_SurfaceFree) {
  const int32_t id = Arg_GetInt32(args, 0);
  // Unforced, so a script cannot free the application surface.
  Surface_Free(id, false);
  SurfaceTag("Free surface (id %i)", id);
}
RZL_BUILTIN(F_SurfaceGetWidth) { Result_Real(result, Surface_GetWidth(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_SurfaceGetHeight) { Result_Real(result, Surface_GetHeight(Arg_GetInt32(args, 0))); }

RZL_BUILTIN(F_SurfaceGetTexture) {
  const int32_t texture = Surface_GetTexture(Arg_GetInt32(args, 0));
  // The pointer carries the texture table id itself and is not an address to read from. A missing
  // surface gives -1 in the same form.
  Result_Pointer(result, reinterpret_cast<void*>(static_cast<intptr_t>(texture)));
}

RZL_BUILTIN(F_SurfaceSetTarget) {
  const int32_t id = Arg_GetInt32(args, 0);
  if (!Check(id)) return;
  Result_Bool(result, Surface_SetTargetExt(0, id));
}

RZL_BUILTIN(F_SurfaceSetTargetExt) {
  // The slot is argument 0 and the surface argument 1, the reverse of where surface_set_target has
  // its id.
  const int32_t id = Arg_GetInt32(args, 1);
  if (!Check(id)) return;
  Result_Bool(result, Surface_SetTargetExt(Arg_GetInt32(args, 0), id));
}

RZL_BUILTIN(F_SurfaceResetTarget) { Result_Bool(result, Surface_ResetTarget()); }
// The script's switch says "disable" while the flag says "enabled", so it is inverted here and
// again when read back. It concerns surfaces made afterwards.
RZL_BUILTIN(F_SurfaceDepthDisable) { g_SurfaceDepth = !Arg_GetBool(args, 0); }
RZL_BUILTIN(F_SurfaceGetDepthDisable) { Result_Bool(result, !g_SurfaceDepth); }

RZL_BUILTIN(F_DrawSurface) {
  const int32_t id = Arg_GetInt32(args, 0);
  if (Check(id)) Surface_Draw(id, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}

RZL_BUILTIN(F_DrawSurfaceExt) {
  const int32_t id = Arg_GetInt32(args, 0);
  if (!Check(id)) return;
  Surface_DrawExt(id, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                  Arg_GetFloat(args, 5), Arg_GetUInt32(args, 6), Arg_GetFloat(args, 7));
}

RZL_BUILTIN(F_DrawSurfacePart) {
  // There is no Check because Surface_DrawPart reports a missing surface itself; with one the
  // script would get the same error twice. The fixed values are scale 1, no tint and the current
  // alpha.
  Surface_DrawPart(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                   Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), 1, 1, 0xFFFFFF, Alpha());
}

RZL_BUILTIN(F_DrawSurfacePartExt) {
  Surface_DrawPart(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                   Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7),
                   Arg_GetFloat(args, 8), Arg_GetUInt32(args, 9), Arg_GetFloat(args, 10));
}

RZL_BUILTIN(F_DrawSurfaceGeneral) {
  const int32_t id = Arg_GetInt32(args, 0);
  if (!Check(id)) return;
  // Arguments 10 to 13 are the four corner colours, and the alpha in argument 14 applies to them
  // all.
  Surface_DrawGeneral(id, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                      Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7), Arg_GetFloat(args, 8),
                      Arg_GetFloat(args, 9), Arg_GetUInt32(args, 10), Arg_GetUInt32(args, 11),
                      Arg_GetUInt32(args, 12), Arg_GetUInt32(args, 13), Arg_GetFloat(args, 14));
}

RZL_BUILTIN(F_DrawSurfaceStretched) {
  const int32_t id = Arg_GetInt32(args, 0);
  if (!Check(id)) return;
  // White leaves the surface's colours unchanged.
  Surface_DrawStretched(id, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                        Arg_GetFloat(args, 4), 0xFFFFFF, Alpha());
}

RZL_BUILTIN(F_DrawSurfaceStretchedExt) {
  const int32_t id = Arg_GetInt32(args, 0);
  if (!Check(id)) return;
  Surface_DrawStretched(id, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                        Arg_GetFloat(args, 4), Arg_GetUInt32(args, 5), Arg_GetFloat(args, 6));
}

// Both tiled builtins end up here. The area starts as the screen size, and the world side may
// change it through the pointers before the tiles are laid in both directions from 0, 0.
void Tiled(int32_t id, float x, float y, float xs, float ys, uint32_t colour, float alpha) {
  if (!Check(id)) return;
  int32_t w = 0, h = 0;
  Graphics_GetScreenSize(&w, &h);
  g_World.surfaceTilingArea(&w, &h);
  Surface_DrawTiled(id, x, y, xs, ys, true, true, 0, 0, static_cast<float>(w), static_cast<float>(h), colour, alpha);
}

RZL_BUILTIN(F_DrawSurfaceTiled) {
  Tiled(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), 1, 1, 0xFFFFFF, Alpha());
}

RZL_BUILTIN(F_DrawSurfaceTiledExt) {
  Tiled(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
        Arg_GetFloat(args, 4), Arg_GetUInt32(args, 5), Arg_GetFloat(args, 6));
}

RZL_BUILTIN(F_SurfaceSave) {
  const int32_t id = Arg_GetInt32(args, 0);
  // For a missing surface the sizes are -1, but SaveSurface checks the id before it uses them.
  SaveSurface(id, Arg_GetString(args, 1), 0, 0, Surface_GetWidth(id), Surface_GetHeight(id));
}

RZL_BUILTIN(F_SurfaceSavePart) {
  SaveSurface(Arg_GetInt32(args, 0), Arg_GetString(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
              Arg_GetInt32(args, 4), Arg_GetInt32(args, 5));
}

RZL_BUILTIN(F_SurfaceGetPixelExt) {
  Result_Real(result, static_cast<double>(PixelExt(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2))));
}

RZL_BUILTIN(F_SurfaceGetPixel) {
  // Drops the alpha byte, leaving the plain colour: 0xFF332211 becomes 0x332211.
  Result_Real(result, static_cast<double>(PixelExt(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)) & 0xFFFFFF));
}

// With whole set, w and h are ignored and the source's full size is used.
void Copy(int32_t dst, int32_t x, int32_t y, int32_t src, int32_t sx, int32_t sy, int32_t w, int32_t h, bool whole) {
  if (!Surface_Exists(dst) || !Surface_Exists(src)) {
    Error_Report(kMissing, false);
    return;
  }
  DeviceTexture* d = Texture_GetDeviceTexture(Surface_GetTexture(dst));
  DeviceTexture* s = Texture_GetDeviceTexture(Surface_GetTexture(src));
  if (whole) {
    w = Surface_GetWidth(src);
    h = Surface_GetHeight(src);
  }
  // The destination is made the target for the length of the copy. Setting it also flushes the
  // batch, so earlier drawing to either surface is in place before pixels are copied. If it cannot
  // be set, nothing is copied and there is nothing to reset.
  if (!Surface_SetTargetExt(0, dst)) return;
  Graphics_Texture_CopyRect(d, x, y, s, sx, sy, w, h);
  // Pairs with the successful set above and brings back the script's own target, viewport and
  // view.
  Surface_ResetTarget();
}

RZL_BUILTIN(F_SurfaceCopy) {
  Copy(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), 0, 0, 0, 0, true);
}

RZL_BUILTIN(F_SurfaceCopyPart) {
  Copy(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
       Arg_GetInt32(args, 4), Arg_GetInt32(args, 5), Arg_GetInt32(args, 6), Arg_GetInt32(args, 7), false);
}

RZL_BUILTIN(F_ScreenSave) {
  SaveScreen(Arg_GetString(args, 0), 0, 0, g_Display.backWidth, g_Display.backHeight);
}

RZL_BUILTIN(F_ScreenSavePart) {
  // Areas reaching past the screen are allowed, as SaveScreen clips them; the saved image is then
  // smaller than asked for.
  SaveScreen(Arg_GetString(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
             Arg_GetInt32(args, 4));
}

// The third field is the argument count and has to keep pace with the indices a handler reads:
// F_DrawSurfaceGeneral reads up to index 14, so its row says 15.
constexpr BuiltinRow kRows[] = {
    {"surface_create", F_SurfaceCreate, 2, 1},
    {"surface_create_special", F_SurfaceCreateSpecial, 3, 1},
    {"surface_create_ext", F_SurfaceCreateExt, 3, 1},
    {"surface_resize", F_SurfaceResize, 3, 1},
    {"surface_exists", F_SurfaceExists, 1, 1},
    {"surface_free", F_SurfaceFree, 1, 1},
    {"surface_get_width", F_SurfaceGetWidth, 1, 1},
    {"surface_get_height", F_SurfaceGetHeight, 1, 1},
    {"surface_get_texture", F_SurfaceGetTexture, 1, 1},
    {"surface_set_target", F_SurfaceSetTarget, 1, 1},
    {"surface_set_target_ext", F_SurfaceSetTargetExt, 2, 1},
    {"surface_reset_target", F_SurfaceResetTarget, 0, 1},
    {"surface_depth_disable", F_SurfaceDepthDisable, 1, 1},
    {"surface_get_depth_disable", F_SurfaceGetDepthDisable, 0, 1},
    {"draw_surface", F_DrawSurface, 3, 1},
    {"draw_surface_ext", F_DrawSurfaceExt, 8, 1},
    {"draw_surface_part", F_DrawSurfacePart, 7, 1},
    {"draw_surface_part_ext", F_DrawSurfacePartExt, 11, 1},
    {"draw_surface_general", F_DrawSurfaceGeneral, 15, 1},
    {"draw_surface_stretched", F_DrawSurfaceStretched, 5, 1},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7, 1},
    {"draw_surface_tiled", F_DrawSurfaceTiled, 3, 1},
    {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7, 1},
    {"surface_save", F_SurfaceSave, 2, 1},
    {"surface_save_part", F_SurfaceSavePart, 6, 1},
    {"surface_getpixel_ext", F_SurfaceGetPixelExt, 3, 1},
    {"surface_getpixel", F_SurfaceGetPixel, 3, 1},
    {"surface_copy", F_SurfaceCopy, 4, 1},
    {"surface_copy_part", F_SurfaceCopyPart, 8, 1},
    {"screen_save", F_ScreenSave, 1, 0},
    {"screen_save_part", F_ScreenSavePart, 5, 0},
};

}  // namespace

void Surface_RegisterFunctions() { Builtin_AddRows(kRows); }
