#include "gfx/screen_snapshot.h"

#include "gfx/display.h"
#include "gfx/png_write.h"
#include "gfx/readback.h"
#include "gfx/surface.h"
#include "runtime/memory_manager.h"

bool Graphics_Screen_SavePng(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  int32_t width = g_Display.backWidth, height = g_Display.backHeight;
  if (width < 1 || height < 1) return false;
  uint32_t* pixels = Graphics_Screen_ReadPixels(width, height, 0, 0, &width, &height);
  if (pixels == nullptr) return false;
  Pixels_SwapRB(pixels, width, height);
  // The back buffer's alpha is what blending left there, not what the window shows.
  Pixels_SetOpaque(pixels, width, height);
  const bool ok = write_png_file(name, pixels, width, height);
  Memory_Free(pixels);
  return ok;
}
