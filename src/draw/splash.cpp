/*
 * Shows the bundle's splash image by running a short series of complete frames of its own. The
 * first draw reads the file and makes a texture of it; later draws reuse both from the file-level
 * variables, so the sequence has to end with a negative frame number, which frees them. The image
 * is drawn through a window-sized view set up anew for each frame.
 */
#include "draw/splash.h"

#include <algorithm>
#include <cmath>

#include "data/file_layer.h"
#include "draw/draw_state.h"
#include "gfx/batch.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/render_state_cache.h"
#include "gfx/texture_table.h"
#include "gfx/transform.h"
#include "platform/timing.h"
#include "runtime/console.h"
#include "runtime/matrix.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"

namespace {

constexpr const char* kSplashFile = "splash.png";
// The first draw does not wait, so five frames make four pauses: 4 x 0.5 s = 2 s.
constexpr int64_t kFramePauseMicros = 500000;
constexpr int32_t kFrames = 5;
// A larger file is no splash image this runner will decode.
constexpr int64_t kMaxFileBytes = int64_t{64} << 20;

uint8_t* g_bytes = nullptr;
int64_t g_size = 0;
int32_t g_texture = -1;
int32_t g_calls = 0;

// Works from a half-loaded state too, as each handle is tested first. Resetting the call count
// lets a later showing start without a pause again.
void Release() {
  if (g_texture >= 0) Texture_Free(g_texture);
  g_texture = -1;
  if (g_bytes != nullptr) Memory_Free(g_bytes);
  g_bytes = nullptr;
  g_size = 0;
  g_calls = 0;
}

// A window-sized orthographic view with (0, 0) at the top left, as the GUI is drawn.
void WindowView(int32_t w, int32_t h) {
  Graphics_SetViewport(0, 0, w, h);
  Matrix projection;
  Matrix_BuildOrtho(&projection, static_cast<float>(w), -static_cast<float>(h), 1.0f, 32000.0f);
  Transform_SetMatrix(kMatrixProjection, projection);
  Matrix view;
  Matrix_Identity(&view);
  // Moves the corner to the origin: a 1280 x 720 window shifts by -640 and -360.
  view.at(3, 0) = static_cast<float>(-std::floor(w * 0.5));
  view.at(3, 1) = static_cast<float>(-std::floor(h * 0.5));
  view.at(3, 2) = 1.0f;
  Transform_SetMatrix(kMatrixView, view);
  Matrix world;
  Matrix_Identity(&world);
  Transform_SetMatrix(kMatrixWorld, world);
}

}  // namespace

void Splash_DrawFrame(int32_t frame) {
  if (frame < 0) {
    Release();
    return;
  }
  if (g_bytes == nullptr) {
    g_bytes = LoadSave_ReadBundleFile(kSplashFile, &g_size);
    // A failed read leaves nothing behind, so the next call tries the file again.
    if (g_bytes == nullptr || g_size <= 0 || g_size > kMaxFileBytes) {
      Release();
      return;
    }
  }
  if (g_texture < 0) g_texture = Texture_AddFromImageData(g_bytes, static_cast<int32_t>(g_size));
  if (g_calls++ > 0) Timing_SleepMicros(kFramePauseMicros, g_Services.processMessages);
  const TextureEntry* e = Texture_Entry(g_texture);
  const int32_t w = g_Display.backWidth, h = g_Display.backHeight;
  if (e == nullptr || e->width <= 0 || e->height <= 0 || w <= 0 || h <= 0) return;
  // The side that reaches the window's edge first fills it; the other is centred.
  const float scale = std::min(static_cast<float>(w) / e->width, static_cast<float>(h) / e->height);
  // A 1920 x 1080 image in a 1280 x 1024 window gets scale 0.667, is drawn 1280 x 720 and starts
  // at y = 152.
  const float dw = e->width * scale, dh = e->height * scale;
  WindowView(w, h);
  Texture_DrawExt(g_texture, 0, 0, (static_cast<float>(w) - dw) * 0.5f, (static_cast<float>(h) - dh) * 0.5f, scale,
                  scale, 0, 0xFFFFFFFFu, 1.0f);
  GraphicsFlush();
}

void Splash_Show() {
  if (g_ConsoleSettings.headless || !LoadSave_BundleFileExists(kSplashFile)) return;
  // Kept to be restored after the last frame, since the setting is global.
  const bool interpolation = Graphics_GetTextureInterpolation();
  Graphics_SetTextureInterpolation(true);
  for (int32_t i = 0; i < kFrames; ++i) {
    Frame_Begin();
    Draw_Clear(0xFF000000u);
    Splash_DrawFrame(i);
    Frame_End(true);
    ProcessMessages();
  }
  Graphics_SetTextureInterpolation(interpolation);
  Splash_DrawFrame(-1);
}
