/*
 * Brings the GL device up for a window, brackets a step's drawing between opening and closing the
 * scene, and takes the device down again. Start-up settles the display settings before the device
 * exists, then puts the cached and default states on top of it. After that a step runs
 * Frame_Begin, its drawing and Frame_End, with g_Frame.sceneDepth marking an open scene.
 * Frame_Begin also notices a lost device and resets it. Without a window no device is created, and
 * the frame calls return early on a null g_Device.
 */
#include "gfx/frame.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "gfx/surface.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/device_texture.h"
#include "gfx/display.h"
#include "gfx/render_state_cache.h"
#include "gfx/texture_table.h"
#include "gfx/transform.h"
#include "platform/gl_device.h"
#include "platform/timing.h"
#include "platform/window_sdl.h"
#include "runtime/console.h"
#include "runtime/frame_clock.h"
#include "runtime/notice_box.h"
#include "runtime/devtools_interface.h"

FrameState g_Frame;

namespace {

// Bits of headerFlags, tested one by one in Graphics_CreateDevice: 0x0A asks for vsync (0x2) and
// interpolation (0x8) in windowed mode.
constexpr uint32_t kHeaderFullscreen = 0x1;
constexpr uint32_t kHeaderVSync = 0x2;
constexpr uint32_t kHeaderSoftware = 0x4;
constexpr uint32_t kHeaderInterpolate = 0x8;
constexpr uint32_t kHeaderKeepAspect = 0x10;

// Set when the device is created and null again once it is released; resets and resizes test it
// before asking for a client size.
void* g_window = nullptr;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Device

bool Graphics_CreateDevice(void* window, int32_t width, int32_t height, uint32_t headerFlags) {
  g_window = window;
  // There is always a desktop compositor here: the extended interface of the engine's first target.
  g_Display.plainInterface = false;
  g_Display.vsync = (headerFlags & kHeaderVSync) != 0;
  g_Display.interpolationDefault = (headerFlags & kHeaderInterpolate) != 0;
  g_Display.keepAspect = (headerFlags & kHeaderKeepAspect) != 0;
  // Software mode is sticky: a value set before this call survives a clear header bit, while the
  // neighbouring flags are overwritten.
  g_Display.software = g_Display.software || (headerFlags & kHeaderSoftware) != 0;
  g_Display.fullscreen = (headerFlags & kHeaderFullscreen) != 0;
  for (int32_t stage = 0; stage < kSamplerStageCount; ++stage) {
    g_TextureStages.interpolate[stage] = g_Display.interpolationDefault;
  }

  StartupConsole.Output("Enumerate Adapters\n");
  Display_EnumerateAdapters();
  // Adapter names never switch on manual clears or the batching rule here: software renderers'
  // names can match them.
  Display_FindMode(width, height);
  // Full screen takes the first adapter's desktop size in place of the requested one: 640x480 on a
  // 1920x1080 desktop gives a 1920x1080 device.
  if (g_Display.fullscreen && !g_Adapters.empty()) {
    width = g_Adapters[0].desktopWidth;
    height = g_Adapters[0].desktopHeight;
  }
  StartupConsole.Output("Selected Resolution: %dx%d\n", width, height);
  StartupConsole.Output("Prepare to create device\n");
  StartupConsole.Output("Creating device - ARGB=32bit, D24S8, %s\n",
                        g_Display.software ? "Software vertex processing" : "Hardware vertex processing");

  GLDeviceDesc desc;
  desc.window = window;
  desc.width = width;
  desc.height = height;
  // Either kind of vsync turns this on, since the manual pacing leaves the last wait to the swap
  // itself.
  desc.vsync = g_Display.vsync || g_Display.manualVSync;
  std::string error;
  g_Device = GLDevice_Create(desc, &error);
  // A failure here ends the process, so code past this point has a device.
  if (g_Device == nullptr) {
    Display_MessageBox(("Failed to create the graphics device. " + error).c_str());
    std::exit(-1);
  }
  StartupConsole.Output("Creating screen render target\n");
  g_Display.backWidth = width;
  g_Display.backHeight = height;
  StartupConsole.Output("Get Device Caps\n");
  if (!g_Adapters.empty()) {
    const std::string name = GLDevice_RendererName(g_Device);
    name.copy(g_Adapters[0].description, sizeof g_Adapters[0].description - 1);
    const std::string vendor = GLDevice_VendorName(g_Device);
    vendor.copy(g_Adapters[0].deviceName, sizeof g_Adapters[0].deviceName - 1);
  }
  g_Display.antialiasMask = 0;
  g_Display.renderTargets = 1;  // the GL device draws into one target at a time
  StartupConsole.Output("Graphics initialisation end...\n");
  return true;
}

bool Graphics_Init(void* window, int32_t width, int32_t height, uint32_t headerFlags) {
  int32_t clientWidth = width, clientHeight = height;
  // The smaller size wins on each axis by itself: 1024x768 in a 1280x700 client area gives
  // 1024x700.
  if (window != nullptr && PlatformWindow_GetClientSize(&clientWidth, &clientHeight)) {
    width = std::min(width, clientWidth);
    height = std::min(height, clientHeight);
  }
  g_Transform.drawWidth = width;
  g_Transform.drawHeight = height;
  g_Frame = FrameState{};
  if (window == nullptr) {
    // No window (-headless): the back end keeps its state but draws nothing.
    Texture_ClearTable();
    GPUState::Reset();
    Graphics_SetViewArea(0, 0, static_cast<float>(width), static_cast<float>(height), 0);
    return true;
  }
  const int32_t depth = Display_GetColourDepth();
  if (depth != -1 && depth != 16 && depth != 32) {
    ShowMessageBoxUtf8(
        "This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in your display "
        "properties and run again.");
    return false;
  }
  const bool created = Graphics_CreateDevice(window, width, height, headerFlags);
  Matrix identity;
  Matrix_Identity(&identity);
  Transform_SetMatrix(kMatrixWorld, identity);
  Texture_ClearTable();
  GPUState::Reset();
  for (int32_t stage = 0; stage < kSamplerStageCount; ++stage) {
    g_TextureStages.interpolate[stage] = g_Display.interpolationDefault;
  }
  Graphics_RestoreDefaultStates();
  Frame_Clear(0, 1.0f, 0, 7);
  // Primitives batched so far go out before the viewport changes, or they would be drawn with the
  // new one.
  if (g_Device != nullptr) {
    GraphicsFlush();
    Graphics_SetViewport(0, 0, g_Display.backWidth, g_Display.backHeight);
    Graphics_SetViewArea(0, 0, static_cast<float>(g_Display.backWidth), static_cast<float>(g_Display.backHeight), 0);
  }
  g_Frame.sceneDepth = 0;
  // The four bytes are equal, so the pixel's channel order doesn't matter, and multiplying a
  // vertex colour by this texel leaves it unchanged.
  if (g_Frame.whiteTexture < 0) {
    uint32_t white = 0xFFFFFFFFu;
    g_Frame.whiteTexture = Texture_Create(1, 1, reinterpret_cast<uint8_t*>(&white), 4);
  }
  return created;
}

bool Graphics_ResetBackBuffer() {
  Graphics_RenderTarget_PopAll();
  if (g_Device == nullptr) return false;
  DevicePresentParams params;
  // Groups as (manualVSync || vsync) ? 1 : 0, the same rule as at creation.
  params.presentInterval = g_Display.manualVSync || g_Display.vsync ? 1 : 0;
  int32_t width = g_Display.backWidth, height = g_Display.backHeight;
  if (g_window != nullptr) PlatformWindow_GetClientSize(&width, &height);
  params.backBufferWidth = width;
  params.backBufferHeight = height;
  params.windowed = !g_Display.fullscreen;
  params.multisample = g_Display.antialias;
  if (!g_Device->Reset(params)) {
    DebugConsole.Output("Reset() Failed\n");
    return false;
  }
  // The recorded size changes only after a successful reset, so a failure keeps the old numbers.
  g_Display.backWidth = width;
  g_Display.backHeight = height;
  Graphics_SetScreenSize(width, height);
  Frame_Clear(0, 1.0f, 0, 7);
  Graphics_RestoreDefaultStates();
  return true;
}

// Clearing both pointers makes a repeated call destroy nothing and turns later frame and resize
// calls into early returns.
void Graphics_ReleaseDevice() {
  if (g_Device != nullptr) GLDevice_Destroy(g_Device);
  g_Device = nullptr;
  g_window = nullptr;
}

void Graphics_ApplyWindowSize() {
  if (g_Display.fullscreen || g_window == nullptr) return;
  int32_t width = 0, height = 0;
  if (PlatformWindow_GetClientSize(&width, &height)) Graphics_SetScreenSize(width, height);
}

// ---------------------------------------------------------------------------------------------
// Frame

double Frame_RefreshPeriod() {
  // The period of 60 Hz stands in when there is no adapter or its rate is 0, which also avoids a
  // division by zero. A 50 Hz mode gives 20000, or 10000 when interlaced.
  double period = 16666.666;
  if (!g_Adapters.empty() && g_Adapters[0].desktopRefresh != 0) {
    period = 1000000.0 / g_Adapters[0].desktopRefresh;
    if (g_Adapters[0].interlaced) period /= 2;
  }
  return period;
}

void Frame_PacePresent() {
  if (!g_Display.manualVSync || !g_Display.vsync) return;
  const double period = Frame_RefreshPeriod();
  const int64_t now = FramePace_Now();
  const int64_t previous = g_Frame.paceLastPresent;
  // The first call has no earlier present to measure from, so elapsed becomes 0 and the drift is
  // left alone below.
  if (previous < 0) g_Frame.paceLastPresent = now;
  const int64_t elapsed = now - g_Frame.paceLastPresent;
  const int32_t speed = std::max(1, FramePace_RoomSpeed());
  const int64_t target = 1000000 / speed;
  // At 30 frames a second on a 60 Hz display the target is 33333 and 0.9 of the period is 15000;
  // with 5000 elapsed and no drift the sleep is 13333 microseconds. Waking that early leaves the
  // swap to catch the wanted blank, and a negative wait becomes 0.
  if (elapsed - g_Frame.paceDrift < target) {
    double wait = static_cast<double>(target) - 0.9 * period - static_cast<double>(elapsed) +
                  static_cast<double>(g_Frame.paceDrift);
    wait = std::clamp(wait, 0.0, 1000000.0);
    FramePace_Sleep(static_cast<int64_t>(wait));
    // The swap waits for the vertical blank itself (swap interval 1).
  }
  const int64_t presented = FramePace_Now();
  g_Frame.paceLastPresent = presented;
  if (previous >= 0) {
    // Drift carries over what a frame missed its target by: 33400 against 33333 adds -67, so the
    // next sleep is 67 shorter. The clamp to one refresh period keeps a long stall from being made
    // up over many frames.
    const int64_t limit = static_cast<int64_t>(period);
    g_Frame.paceDrift = std::clamp(g_Frame.paceDrift + target - (presented - previous), -limit, limit);
  }
}

bool Frame_Begin() {
  if (g_Device == nullptr) return false;
  const ProfilerSection section(kSectionStartFrame);
  // A scene that is already open is left alone, so a second call neither resets the device nor
  // begins another scene.
  if (g_Frame.sceneDepth != 0) return true;
  const int32_t level = g_Device->TestCooperativeLevel();
  if (level == kDevDeviceNotReset || (level == kDevDeviceLost && !g_Display.plainInterface)) {
    Graphics_ResetDevice();
  }
  g_Device->BeginScene();
  Graphics_RenderTarget_PopAll();
  g_Frame.sceneDepth = 1;
  return true;
}

bool Frame_End(bool present) {
  if (g_Device == nullptr) return false;
  const ProfilerSection section(kSectionEndFrame);
  const int64_t start = Timing_Time();
  // Closing is skipped when no scene is open, yet the pacing and the present below still run.
  if (g_Frame.sceneDepth == 1) {
    // One flush: what follows draws nothing and changes no state the flush would send.
    GraphicsFlush();
    ++g_Frame.frameNumber;
    g_Frame.sceneDepth = 0;
    if (Graphics_RenderTarget_Depth() == 1) {
      Graphics_RenderTarget_Pop();
    } else {
      Graphics_RenderTarget_Abandon();
    }
    Graphics_Batch_EndFrame();
    g_Device->EndScene();
    Graphics_RenderTarget_PopAll();
  }
  Frame_PacePresent();
  bool presented = true;
  if (present) {
    if (g_Frame.windowNotShown) {
      PlatformWindow_Show();
      g_Frame.windowNotShown = false;
    }
    // A failed present is reported, not hidden.
    presented = g_Device->Present();
  }
  // The span starts before the flush, so it covers closing the scene as well as the pacing and the
  // present.
  g_Frame.lastPresentTime = Timing_Time() - start;
  return presented;
}

void Frame_Clear(uint32_t colour, float, uint32_t, uint32_t flags) {
  if (g_Device == nullptr || (flags & 7) == 0 || g_Frame.sceneDepth == 0) return;
  // Pending primitives go out first; flushed after the clear they would land on top of it.
  GraphicsFlush();
  // Swaps red and blue and keeps alpha and green: opaque red 0xFF0000FF becomes 0xFFFF0000.
  const uint32_t argb = (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
  g_Device->Clear(flags & 7, argb, 1.0f, 0);
}

bool Graphics_ResetDevice() {
  FreeAllSurfaces();
  if (!Graphics_ResetBackBuffer()) return false;
  Frame_Clear(0, 1.0f, 0, 7);
  if (Version2Mode) {
    GPUState::ApplyAll();
  } else {
    Graphics_RestoreDefaultStates();
  }
  return true;
}

void Graphics_RestoreDefaultStates() {
  if (g_Device == nullptr) return;
  g_Device->SetRenderState(kDevRS_NormalizeNormals, 1);
  GPUState::SetRenderState(kRS_BlendEnable, 1);
  GPUState::SetRenderState(kRS_ZTestEnable, g_Graphics3D.mode3D && g_Graphics3D.hidden ? 1 : 0);
  GPUState::SetRenderState(kRS_FogEnable, g_Fog.enable ? 1 : 0);
  // Mode, colour and range are sent only while fog is on.
  if (g_Fog.enable) {
    GPUState::SetRenderState(kRS_FogTableMode, 3);
    GPUState::SetRenderState(kRS_FogColour, g_Fog.colour);
    Graphics_UpdateFogRange();
  }
  g_Device->SetTexture(0, 0);
  Graphics_SetTextureInterpolation(g_Display.interpolationDefault);
  GraphicsFlush();
  g_Device->SetTextureStageMode(true);
  Graphics_SetTextureRepeat(g_TextureStages.repeat[0]);
  GPUState::ApplyAll();
}

// Textures, surfaces and batch storage are given back while the device still exists, so its
// release comes last.
void Graphics_Shutdown() {
  Texture_Free(g_Frame.whiteTexture);
  g_Frame.whiteTexture = -1;
  NamedImage_Free();  // they point into the archive image, which goes with the game
  FreeAllSurfaces();
  Graphics_Batch_FreeAll();
  Graphics_ReleaseDevice();
}
