// The graphics back end: device, frame and texture tables.
// Every slot has a do-nothing default (see subsystem_interfaces.h); the subsystem fills the table
// from its install function.
#pragma once
#include <cstdint>

struct GfxInterface {
  void (*embeddedImageInit)();
  // Device and default textures for the header's size and flags; false: the game does not start.
  bool (*graphicsStartUp)(int32_t width, int32_t height, uint32_t headerFlags);
  bool (*wantsGLWindow)();  // the window must be made ready for a GL context
  void (*startFrame)();
  void (*endFrame)(bool present);
  void (*applyWindowSize)();
  void (*resetDevice)();
  void (*gpuStateApplyAll)();
  void (*gpuStateReset)();
  void (*setTextureInterpolation)(bool on);
  void (*vertexBuffersFree)();
  void (*vertexFormatsFree)();
  void (*vertexSetReleaseMode)(bool checked);  // validating (true) or fast vertex writers
  void (*displayFree)();
  void (*textureFreeAll)();
  void (*graphicsShutdown)();
};
extern GfxInterface g_Gfx;

// Puts every slot back to its default.
void GfxInterface_Reset();
