// The display layer: the adapters with their display modes, the mode search, the display queries,
// the mouse on the screen and the device settings the presentation reads.
#pragma once
#include <cstdint>
#include <vector>

struct AdapterMode {
  uint16_t width;
  uint16_t height;
  uint8_t bitsPerPixel;
  uint8_t refreshRate;
  uint16_t modeNumber;  // the index that enumerated it
  int32_t ordinal;      // its adapter
};

struct DisplayAdapter {
  uint32_t flags = 0;       // bit 0: desktop narrower than tall
  uint32_t groupCount = 1;
  std::vector<AdapterMode> modes;  // 16- and 32-bit modes in enumeration order
  char description[512] = {};  // the renderer's name
  char deviceName[512] = {};   // the driver's vendor
  int32_t desktopX = 0, desktopY = 0, desktopWidth = 640, desktopHeight = 480, desktopBits = 8, desktopRefresh = 60;
  bool interlaced = false;
  int32_t ordinal = 0;
};
extern std::vector<DisplayAdapter> g_Adapters;

// Device settings that outlive resets.
struct DisplaySettings {
  bool plainInterface = true;
  int32_t antialias = 0;      // 0, 2, 4, 8 or 16
  bool swapDiscard = false;   // else copy
  uint32_t antialiasMask = 0;  // display_aa
  int32_t renderTargets = 4;
  int32_t backWidth = 0;
  int32_t backHeight = 0;
  bool fullscreen = false;
  bool vsync = true;
  bool manualVSync = false;
  bool manualClears = false;
  bool software = false;
  bool interpolationDefault = false;
  bool keepAspect = false;
};
extern DisplaySettings g_Display;
// What the next device reset asks for: the matching back buffer, the sync, software vertices.
void Graphics_SetFullscreen(bool on);
void Graphics_SetManualVSync(bool on);
void Graphics_SetSoftwareVertices(bool on);

// One adapter from the desktop's first display; its description is the renderer's name once a
// device exists.
void Display_EnumerateAdapters();
// The mode of the first adapter for a requested size (null when it lists none that qualifies).
const AdapterMode* Display_FindMode(int32_t width, int32_t height);

int32_t Display_GetWidth();
int32_t Display_GetHeight();
int32_t Display_GetFrequency();   // -1 when unknown
int32_t Display_GetColourDepth();  // -1 when unknown
// The desktop mode cannot be changed from here: each answers false.
bool Display_SetMode(int32_t width, int32_t height, int32_t frequency, int32_t bitsPerPixel);
bool Display_TestAll(int32_t width, int32_t height, int32_t frequency, int32_t bitsPerPixel);
int32_t Display_GetMouseX();
int32_t Display_GetMouseY();
// Moves the cursor only while the window is active (the window layer says whether it is).
void Display_SetMouse(int32_t x, int32_t y);
void Display_SetAntialias(int32_t level);
void Display_SetVSync(bool on);
void Display_MessageBox(const char* text);
