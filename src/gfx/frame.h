// Bringing the device up, framing every step's drawing (scene, pacing, present), clearing,
// resetting the device with its default states, and shutting the back end down.
#pragma once
#include <cstdint>

struct FrameState {
  int32_t sceneDepth = 0;
  int32_t whiteTexture = -1;  // the texture every untextured primitive draws with; -1 none
  int64_t lastPresentTime = 0;  // microseconds the pacing and present of the last Frame_End took
  int64_t paceLastPresent = -1;
  int64_t paceDrift = 0;
  bool windowNotShown = true;
  uint32_t frameNumber = 0;  // frames ended so far: glyph caches know what the open batch may still read
};
extern FrameState g_Frame;

// What the pacing reads and waits with: the platform clock in microseconds, its sleep and the
// frames per second the game runs at. They sit in a file of their own (gfx/frame_pace.cpp), so a
// test program can link a fake clock in place of them.
int64_t FramePace_Now();
void FramePace_Sleep(int64_t micros);
int32_t FramePace_RoomSpeed();


// Start-up: window is the platform window handle (null without a window: no device, and the back
// end runs without drawing). False when the game must not start.
bool Graphics_Init(void* window, int32_t width, int32_t height, uint32_t headerFlags);
bool Graphics_CreateDevice(void* window, int32_t width, int32_t height, uint32_t headerFlags);
bool Graphics_ResetBackBuffer();
void Graphics_ReleaseDevice();
void Frame_PacePresent();
// The refresh period in microseconds from the first adapter's desktop mode.
double Frame_RefreshPeriod();

// The frame: Frame_Begin opens the scene (false without a device), Frame_End closes it, paces and
// presents.
bool Frame_Begin();
// True unless there is no device or the present failed.
bool Frame_End(bool present);
// colour: red in the low byte, alpha in the top byte; flags bit 0 colour, 1 depth, 2 stencil.
void Frame_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
bool Graphics_ResetDevice();
void Graphics_RestoreDefaultStates();
void Graphics_ApplyWindowSize();
void Graphics_Shutdown();
