/*
 * Converts pointer positions between window, application surface and room, and carries out the
 * window operations on the platform window and g_MainWindow. A mouse position starts as window
 * pixels, loses its letterbox margins and scaling in SurfacePoint, and is then mapped into the
 * room by the view port under it. The ports must have been registered in g_ViewPorts for this;
 * without a screen port the whole room is spread over the picture. A new window size is not set
 * here but left pending for the countdown.
 */
#include "input/window_mapping.h"

#include <cmath>
#include <cstring>

#include "platform/input_sdl.h"
#include "platform/window_sdl.h"
#include "room/running_room.h"
#include "room/camera.h"
#include "archive/archive_header.h"
#include "world/event_dispatch.h"
#include "world/world_interface.h"
#include "input/io_state.h"
#include "input/window_record.h"
#include "runtime/console.h"
#include "runtime/convert.h"

ViewPortRecord g_ViewPorts[kViewPortCount];
// Register and unregister change it only when a record's active flag flips, so registering a port
// twice counts once.
int32_t g_ViewPortActiveCount = 0;
AppSurfaceState g_AppSurface = {true, true, 1.0f, 1.0f};

namespace {

constexpr double kDegreesToRadians = 3.1415927410125732 / 180.0;
constexpr int32_t kScreenViewPorts = 8;  // ports with a room view behind them
uint32_t g_windowColour = 0xFF000000u;
// The last room position of each mouse device, kept when a conversion has nothing to divide by.
int32_t g_lastRoomX[kMouseDeviceCount] = {};
int32_t g_lastRoomY[kMouseDeviceCount] = {};

// Round to nearest, ties to even.
// Ports, regions and camera matrices are any values a room or a script gave: a room position past
// the int range is held to it (NaN gives 0).
int32_t RoundEven(double v) { return Real_HoldInt32(std::nearbyint(v)); }

// Each side falls back to the window's on its own: a surface of 0 by 720 with a 1280 by 600 window
// gives 1280 by 720.
void BaseSize(float* w, float* h) {
  *w = static_cast<float>(g_ArchiveHeader.applicationSurfaceWidth != 0 ? g_ArchiveHeader.applicationSurfaceWidth
                                                                       : g_ArchiveHeader.windowWidth);
  *h = static_cast<float>(g_ArchiveHeader.applicationSurfaceHeight != 0 ? g_ArchiveHeader.applicationSurfaceHeight
                                                                        : g_ArchiveHeader.windowHeight);
}

// The window point in application-surface pixels; false when the client has nothing left after the
// letterbox.
bool SurfacePoint(int32_t wx, int32_t wy, float* sx, float* sy) {
  const IntRect r = Window_GetAppSurfaceRect();
  int32_t cw = 0;
  int32_t ch = 0;
  Window_GetClientSize(&cw, &ch);
  // The margins are alike on both sides, so taking off twice the left one leaves the picture's
  // width. With a 640 wide base in a 1000 wide client and a left margin of 100, the picture is 800
  // wide and window x 500 gives 640 / 800 * 400 = 320 at scale 1.
  const float dw = static_cast<float>(cw - 2 * r.left);
  const float dh = static_cast<float>(ch - 2 * r.top);
  if (dw == 0 || dh == 0 || g_AppSurface.scaleX == 0 || g_AppSurface.scaleY == 0) return false;
  float bw = 0;
  float bh = 0;
  BaseSize(&bw, &bh);
  *sx = static_cast<float>(Real_HoldInt32(bw / dw / g_AppSurface.scaleX * static_cast<float>(wx - r.left)));
  *sy = static_cast<float>(Real_HoldInt32(bh / dh / g_AppSurface.scaleY * static_cast<float>(wy - r.top)));
  return true;
}

bool ScreenViewPort(int32_t i) {
  const ViewPortRecord& p = g_ViewPorts[i];
  // The index is tested before m_views is read, since ports from 8 up have no view, and the room
  // before it is followed.
  return p.active && i < kScreenViewPorts && g_RunRoom != nullptr && g_RunRoom->m_views[i].visible &&
         p.surfaceId == -1;
}

bool Contains(const ViewPortRecord& p, float sx, float sy, int32_t rx, int32_t ry) {
  // Edges are half open, so ports side by side do not both hold a point: 0 to 320 takes 319 but
  // not 320. Version2Mode compares the surface point with the port; otherwise the converted room
  // point is compared with the region.
  if (Version2Mode) return sx >= p.portX && sx < p.portX + p.portWidth && sy >= p.portY && sy < p.portY + p.portHeight;
  const float x = static_cast<float>(rx);
  const float y = static_cast<float>(ry);
  return x >= p.regionX && x < p.regionX + p.regionWidth && y >= p.regionY && y < p.regionY + p.regionHeight;
}

// Walks the screen ports from the top; the port holding the point, or -1 with the last conversion.
int32_t FindPort(int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY, bool* any) {
  *any = false;
  // A missing screen port and a point outside the ports both return -1; any tells them apart, and
  // ViewPort_WindowToRoomAny needs that to choose its fallback.
  int32_t screens = 0;
  for (int32_t i = 0; i < kScreenViewPorts; ++i) screens += ScreenViewPort(i) ? 1 : 0;
  if (screens == 0) return -1;
  *any = true;
  float sx = 0;
  float sy = 0;
  const bool surface = SurfacePoint(wx, wy, &sx, &sy);
  for (int32_t i = kViewPortCount - 1; i >= 0; --i) {
    if (!ScreenViewPort(i)) continue;
    // Writes the room position before the port is known to hold the point, so a miss leaves that
    // of the last port converted, the lowest one: the pointer keeps a position outside the ports.
    if (!ViewPort_WindowToRoom(i, wx, wy, roomX, roomY)) continue;
    if (surface && Contains(g_ViewPorts[i], sx, sy, *roomX, *roomY)) return i;
  }
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// View ports

void ViewPort_Register(int32_t index, float portX, float portY, float portWidth, float portHeight, float regionX,
                       float regionY, float regionWidth, float regionHeight, float angle, int32_t surfaceId,
                       int32_t cameraId) {
  if (index < 0 || index >= kViewPortCount) return;
  ViewPortRecord& p = g_ViewPorts[index];
  if (!p.active) ++g_ViewPortActiveCount;
  p = ViewPortRecord{true,     regionX,   regionY,    regionWidth, regionHeight, portX, portY,
                     portWidth, portHeight, angle, surfaceId,  cameraId};
}

void ViewPort_Unregister(int32_t index) {
  if (index < 0 || index >= kViewPortCount) return;
  if (g_ViewPorts[index].active) --g_ViewPortActiveCount;
  g_ViewPorts[index] = ViewPortRecord{};
}

void ViewPort_Reset() {
  for (ViewPortRecord& p : g_ViewPorts) p = ViewPortRecord{};
  g_ViewPortActiveCount = 0;
  g_AppSurface.enabled = true;
  g_AppSurface.autoDraw = true;
}

void Window_GetClientSize(int32_t* width, int32_t* height) {
  if (Window_Exists() && PlatformWindow_GetClientSize(width, height)) return;
  *width = g_MainWindow.clientWidth;
  *height = g_MainWindow.clientHeight;
}

IntRect Window_GetAppSurfaceRect() {
  // The back buffer follows the client area here: the device is reset to the client size.
  int32_t bw = 0;
  int32_t bh = 0;
  Window_GetClientSize(&bw, &bh);
  IntRect r{0, 0, bw, bh};
  float baseW = 0;
  float baseH = 0;
  BaseSize(&baseW, &baseH);
  if ((g_ArchiveHeader.flags & kHeaderFlagKeepAspect) == 0 || !g_AppSurface.autoDraw || baseW <= 0 || baseH <= 0 ||
      bw <= 0 || bh <= 0) {
    return r;
  }
  // Client taller than the base shape: bars above and below. An 800 by 800 client with a 640 by
  // 480 base gives h 600, top 100, bottom 700.
  if (static_cast<float>(bh) / static_cast<float>(bw) > baseH / baseW) {
    const float h = baseH / baseW * static_cast<float>(bw);
    r.top = static_cast<int32_t>((static_cast<float>(bh) - h) / 2);
    r.bottom = r.top + static_cast<int32_t>(h);
  } else {
    // Bars left and right: 1000 by 600 with the same base gives w 800, left 100, right 900.
    const float w = static_cast<float>(bh) * baseW / baseH;
    r.left = static_cast<int32_t>((static_cast<float>(bw) - w) / 2);
    r.right = r.left + static_cast<int32_t>(w);
  }
  return r;
}

// Does not test whether the point lies in the port. On false the outputs are untouched, which lets
// callers pass in the value they want to fall back on.
bool ViewPort_WindowToRoom(int32_t port, int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY) {
  if (port < 0 || port >= kViewPortCount) return false;
  const ViewPortRecord& p = g_ViewPorts[port];
  if (!p.active || p.portWidth == 0 || p.portHeight == 0) return false;
  float sx = 0;
  float sy = 0;
  if (!SurfacePoint(wx, wy, &sx, &sy)) return false;
  const float px = sx - p.portX;
  const float py = sy - p.portY;
  if (Version2Mode) {
    float m[16];
    if (!Camera_InverseViewProj(p.cameraId, m)) {
      *roomX = 0;
      *roomY = 0;
      return true;
    }
    // Port position as -1 to 1: x 160 in a port 640 wide gives 0.25 * 2 - 1 = -0.5.
    const float nx = px / p.portWidth * 2 - 1;
    const float ny = py / p.portHeight * 2 - 1;
    // A row vector times the matrix at depth 0, so m[8] to m[11] drop out; the result is then
    // divided by w unless that changes nothing or would divide by 0.
    float x = nx * m[0] + ny * m[4] + m[12];
    float y = nx * m[1] + ny * m[5] + m[13];
    const float w = nx * m[3] + ny * m[7] + m[15];
    if (w != 0 && w != 1) {
      x /= w;
      y /= w;
    }
    *roomX = Real_HoldInt32(x);
    *roomY = Real_HoldInt32(y);
    return true;
  }
  const double rx = static_cast<double>(px) * p.regionWidth / p.portWidth;
  const double ry = static_cast<double>(py) * p.regionHeight / p.portHeight;
  if (std::fabs(p.angle) < 0.0001f) {
    *roomX = RoundEven(p.regionX + rx);
    *roomY = RoundEven(p.regionY + ry);
    return true;
  }
  // Turned about the region's centre. With an angle of 90 and a 100 by 100 region at 0, 0, the
  // unturned point 100, 50 has cx 50 and cy 0 and comes out at 50, 100.
  const double a = -p.angle * kDegreesToRadians;
  const double cx = rx - p.regionWidth / 2.0;
  const double cy = ry - p.regionHeight / 2.0;
  *roomX = RoundEven(p.regionX + p.regionWidth / 2.0 + std::cos(a) * cx + std::sin(a) * cy);
  *roomY = RoundEven(p.regionY + p.regionHeight / 2.0 - std::sin(a) * cx + std::cos(a) * cy);
  return true;
}

void ViewPort_WindowToRoomAny(int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY) {
  bool any = false;
  if (g_RunRoom != nullptr) {
    FindPort(wx, wy, roomX, roomY, &any);
    if (any) return;
  }
  const IntRect r = Window_GetAppSurfaceRect();
  int32_t cw = 0;
  int32_t ch = 0;
  Window_GetClientSize(&cw, &ch);
  const int32_t dw = cw - 2 * r.left;
  const int32_t dh = ch - 2 * r.top;
  if (g_RunRoom == nullptr) {
    *roomX = wx - r.left;
    *roomY = wy - r.top;
    return;
  }
  if (dw == 0 || dh == 0) return;  // nothing to divide by: the last position stands
  *roomX = Real_HoldInt32(static_cast<double>(wx - r.left) * g_RunRoom->m_width / dw);
  *roomY = Real_HoldInt32(static_cast<double>(wy - r.top) * g_RunRoom->m_height / dh);
}

// Starts from the rounded input, which stays the answer when the port cannot convert.
void ViewPort_RoomToWindow(int32_t port, float x, float y, int32_t* windowX, int32_t* windowY) {
  *windowX = RoundEven(x);
  *windowY = RoundEven(y);
  if (port < 0 || port >= kViewPortCount) return;
  const ViewPortRecord& p = g_ViewPorts[port];
  if (!p.active || p.regionWidth == 0 || p.regionHeight == 0) return;
  if (Version2Mode) {
    // The view-projection is the inverse's inverse; only the inverse is offered by the cameras.
    return;
  }
  const double dx = (static_cast<double>(x) - p.regionX) * p.portWidth / p.regionWidth;
  const double dy = (static_cast<double>(y) - p.regionY) * p.portHeight / p.regionHeight;
  if (std::fabs(p.angle) < 0.01f) {
    *windowX = RoundEven(p.portX + dx);
    *windowY = RoundEven(p.portY + dy);
    return;
  }
  // The opposite sign to ViewPort_WindowToRoom undoes its turn: in the example there, 50, 100 goes
  // back to 100, 50 for a port equal to the region.
  const double a = p.angle * kDegreesToRadians;
  const double cx = dx - p.portWidth / 2.0;
  const double cy = dy - p.portHeight / 2.0;
  *windowX = RoundEven(p.portX + p.portWidth / 2.0 + std::cos(a) * cx + std::sin(a) * cy);
  *windowY = RoundEven(p.portY + p.portHeight / 2.0 - std::sin(a) * cx + std::cos(a) * cy);
}

int32_t ViewPort_Find(int32_t wx, int32_t wy) {
  int32_t rx = 0;
  int32_t ry = 0;
  bool any = false;
  return FindPort(wx, wy, &rx, &ry, &any);
}

void IO_DeviceMouseRoom(int32_t device, int32_t* x, int32_t* y) {
  if (device < 0 || device >= kMouseDeviceCount) {
    *x = 0;
    *y = 0;
    return;
  }
  const int32_t wx = IO_DeviceWindowX(device);
  const int32_t wy = IO_DeviceWindowY(device);
  if (g_RunRoom == nullptr) {
    *x = wx;
    *y = wy;
    return;
  }
  // Converted straight into the stored position, so a conversion that writes nothing gives the
  // last one again.
  ViewPort_WindowToRoomAny(wx, wy, &g_lastRoomX[device], &g_lastRoomY[device]);
  *x = g_lastRoomX[device];
  *y = g_lastRoomY[device];
}

int32_t IO_DeviceMouseX(int32_t device) {
  int32_t x = 0;
  int32_t y = 0;
  IO_DeviceMouseRoom(device, &x, &y);
  return x;
}

int32_t IO_DeviceMouseY(int32_t device) {
  int32_t x = 0;
  int32_t y = 0;
  IO_DeviceMouseRoom(device, &x, &y);
  return y;
}

// ---------------------------------------------------------------------------------------------
// Window operations

void Window_SetPosition(int32_t x, int32_t y) {
  // The desktop places the client area itself: no frame or caption to subtract.
  if (Window_Exists()) PlatformWindow_SetPosition(x, y);
}

int32_t Window_GetX() {
  int32_t x = 0;
  int32_t y = 0;
  return Window_Exists() && PlatformWindow_GetPosition(&x, &y) ? x : 0;
}

int32_t Window_GetY() {
  int32_t x = 0;
  int32_t y = 0;
  return Window_Exists() && PlatformWindow_GetPosition(&x, &y) ? y : 0;
}

int32_t Window_GetWidth() {
  int32_t w = 0;
  int32_t h = 0;
  Window_GetClientSize(&w, &h);
  return w;
}

int32_t Window_GetHeight() {
  int32_t w = 0;
  int32_t h = 0;
  Window_GetClientSize(&w, &h);
  return h;
}

void Window_SetSize(int32_t w, int32_t h) {
  if (w < 1 || h < 1) return;
  MainWindow& m = g_MainWindow;
  m.pendingWidth = w;
  m.pendingHeight = h;
  if (m.fullscreen || (Window_GetWidth() == w && Window_GetHeight() == h)) return;
  // A reset due on the next frame, countdown 1, is not put off; 0 or 5 becomes 10, and anything
  // above 10 stays.
  if (m.sizeCountdown != 1 && m.sizeCountdown <= 10) m.sizeCountdown = 10;
}

void Window_SetRectangle(int32_t x, int32_t y, int32_t w, int32_t h) {
  Window_SetPosition(x, y);
  Window_SetSize(w, h);
  g_MainWindow.sizeChanged = true;
}

void Window_SetMinWidth(int32_t v) {
  g_MainWindow.minWidth = v;
  Window_ApplySizeLimits();
}
void Window_SetMaxWidth(int32_t v) {
  g_MainWindow.maxWidth = v;
  Window_ApplySizeLimits();
}
void Window_SetMinHeight(int32_t v) {
  g_MainWindow.minHeight = v;
  Window_ApplySizeLimits();
}
void Window_SetMaxHeight(int32_t v) {
  g_MainWindow.maxHeight = v;
  Window_ApplySizeLimits();
}

int32_t Window_GetVisibleRects(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double* out, int32_t capacity) {
  PlatformRect displays[16];
  const int32_t n = PlatformDisplay_GetRects(displays, 16);
  int32_t written = 0;
  for (int32_t i = 0; i < n && written < capacity; ++i, ++written) {
    const PlatformRect& d = displays[i];
    double* o = out + written * 8;
    // Displays that only touch the rectangle do not overlap and get four zeros before their own
    // bounds. For 1800 to 2000 across displays 0 to 1920 and 1920 to 3840, the parts are 1800 to
    // 1920 and 1920 to 2000.
    const bool overlaps = x2 > d.left && x1 < d.right && y2 > d.top && y1 < d.bottom;
    o[0] = overlaps ? (x1 > d.left ? x1 : d.left) : 0;
    o[1] = overlaps ? (y1 > d.top ? y1 : d.top) : 0;
    o[2] = overlaps ? (x2 < d.right ? x2 : d.right) : 0;
    o[3] = overlaps ? (y2 < d.bottom ? y2 : d.bottom) : 0;
    o[4] = d.left;
    o[5] = d.top;
    o[6] = d.right;
    o[7] = d.bottom;
  }
  return written;
}

void Window_SetMouse(int32_t x, int32_t y) {
  if (g_MainWindow.active) PlatformInput_WarpMouse(x, y);
}

// Alpha is forced to opaque and left out on reading: 0x12345678 is kept as 0xFF345678 and read as
// 0x345678.
void Window_SetColour(uint32_t colour) { g_windowColour = 0xFF000000u | (colour & 0xFFFFFFu); }
uint32_t Window_GetColour() { return g_windowColour & 0xFFFFFFu; }

int32_t Window_MouseGetX() { return IO_DeviceWindowX(0); }
int32_t Window_MouseGetY() { return IO_DeviceWindowY(0); }

int32_t Window_ViewMouseGetX(int32_t port) {
  int32_t x = IO_DeviceWindowX(0);
  int32_t y = IO_DeviceWindowY(0);
  // The outputs are also the inputs, so a port that cannot convert leaves the window position as
  // the answer.
  ViewPort_WindowToRoom(port, x, y, &x, &y);
  return x;
}

int32_t Window_ViewMouseGetY(int32_t port) {
  int32_t x = IO_DeviceWindowX(0);
  int32_t y = IO_DeviceWindowY(0);
  // Both coordinates are needed, since a turned port mixes x into y.
  ViewPort_WindowToRoom(port, x, y, &x, &y);
  return y;
}
