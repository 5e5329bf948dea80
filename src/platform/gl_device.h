// The graphics device over an OpenGL 3.3 core context on the desktop window. Everything is drawn
// into a back buffer of the game's size (colour RGBA8, depth D24S8) whose row 0 is the top row;
// presenting stretches it over the window.
#pragma once
#include <cstdint>
#include <string>

#include "platform/gfx_device.h"

struct GLDeviceDesc {
  void* window = nullptr;  // PlatformWindow_Handle(); the window was made with desc.opengl
  int32_t width = 0;       // back buffer
  int32_t height = 0;
  bool vsync = true;
};

// Makes the context and the device; null with *error set when the context, the GL version or a
// required feature (clip control) is missing.
GfxDevice* GLDevice_Create(const GLDeviceDesc& desc, std::string* error);
// Sanitizer builds, once a context is made: keeps the GL driver's libraries loaded to the process's
// end, so that the leak check still finds the blocks only their data points at. Elsewhere nothing.
void GL_KeepDriverLoaded();
// Destroys the device and its context.
void GLDevice_Destroy(GfxDevice* device);
// The renderer's name (the adapter text), empty without a device.
std::string GLDevice_RendererName(GfxDevice* device);
// The driver's vendor text, empty without a device.
std::string GLDevice_VendorName(GfxDevice* device);
// Swaps the window's buffers without anything else (the benchmark's reference).
void GLDevice_SwapWindowOnly(GfxDevice* device);
// The vertex-buffer benchmark's reference: a device vertex buffer's positions (3 floats at the start
// of every stride bytes) and colours (the word after them) drawn as triangles by one glDrawArrays
// with the default program as it stands; and a wait for the GPU.
void GLDevice_DrawBufferOnly(GfxDevice* device, uint32_t buffer, int32_t vertexCount, int32_t stride);
void GLDevice_Finish(GfxDevice* device);
// A render target shown whole and unchanged at every present (the application surface at the
// window's size) is drawn straight into the window where the window keeps its pixels across a swap
// and has an alpha channel. Tests and benchmarks switch that off to compare; CanDrawDirect says
// whether this window allows it, DrawingDirect whether a target is in the window now.
void GLDevice_AllowDirectDrawing(GfxDevice* device, bool on);
bool GLDevice_CanDrawDirect(GfxDevice* device);
bool GLDevice_DrawingDirect(GfxDevice* device);
// The window's top-left width x height, row 0 on top (what the last present showed).
bool GLDevice_ReadWindow(GfxDevice* device, int32_t width, int32_t height, uint32_t* out);
// For tests: called just before every swap of a device's window with what the swap is about to show
// (the whole window, 0xAARRGGBB, row 0 on top); null stops it.
using GLSwapWatch = void (*)(const uint32_t* pixels, int32_t width, int32_t height);
void GLDevice_WatchSwaps(GLSwapWatch watch);
