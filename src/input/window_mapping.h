// Window operations behind the window_* builtins that the window itself does not need, and the
// mapping of window points to room points through the view ports drawn in the last frame (what
// mouse_x and mouse_y read).
#pragma once
#include <cstdint>

// One view port drawn in the last frame.
struct ViewPortRecord {
  bool active;
  float regionX, regionY, regionWidth, regionHeight;  // room region
  float portX, portY, portWidth, portHeight;          // application-surface pixels
  float angle;                                        // degrees
  int32_t surfaceId;                                  // the view's target surface, -1 the screen
  int32_t cameraId;
};
constexpr int32_t kViewPortCount = 32;
extern ViewPortRecord g_ViewPorts[kViewPortCount];
extern int32_t g_ViewPortActiveCount;

// The draw phase's registration (indices above 31 are ignored).
void ViewPort_Register(int32_t index, float portX, float portY, float portWidth, float portHeight, float regionX,
                       float regionY, float regionWidth, float regionHeight, float angle, int32_t surfaceId,
                       int32_t cameraId);
void ViewPort_Unregister(int32_t index);
// Clears every record; the application surface and its automatic drawing are on again.
void ViewPort_Reset();

// The application surface as the drawing layer keeps it: on, drawn automatically, and its scale.
struct AppSurfaceState {
  bool enabled;
  bool autoDraw;
  float scaleX;
  float scaleY;
};
extern AppSurfaceState g_AppSurface;

struct IntRect {
  int32_t left, top, right, bottom;
};
// Where the application surface lands in the back buffer: the whole of it, or letterboxed to the
// header's aspect with keep-aspect and automatic drawing on.
IntRect Window_GetAppSurfaceRect();
// The client size of the window (the recorded size without a desktop window).
void Window_GetClientSize(int32_t* width, int32_t* height);

// Window point to room point through one view port; false (the outputs untouched) when the port is
// unusable or the client has no width or height left after the letterbox.
bool ViewPort_WindowToRoom(int32_t port, int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY);
void ViewPort_WindowToRoomAny(int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY);
void ViewPort_RoomToWindow(int32_t port, float x, float y, int32_t* windowX, int32_t* windowY);
// The topmost active screen view port holding the window point, or -1.
int32_t ViewPort_Find(int32_t wx, int32_t wy);
// Room position of a mouse device (0 to 9; others give 0).
void IO_DeviceMouseRoom(int32_t device, int32_t* x, int32_t* y);
int32_t IO_DeviceMouseX(int32_t device);
int32_t IO_DeviceMouseY(int32_t device);

// Window operations.
void Window_SetPosition(int32_t x, int32_t y);
int32_t Window_GetX();
int32_t Window_GetY();
int32_t Window_GetWidth();
int32_t Window_GetHeight();
void Window_SetSize(int32_t w, int32_t h);
void Window_SetRectangle(int32_t x, int32_t y, int32_t w, int32_t h);
void Window_SetMinWidth(int32_t v);
void Window_SetMaxWidth(int32_t v);
void Window_SetMinHeight(int32_t v);
void Window_SetMaxHeight(int32_t v);
// Per display 8 doubles {visible left, top, right, bottom, display left, top, right, bottom}; the
// visible part is all 0 when the rectangle misses the display. Answers the display count.
int32_t Window_GetVisibleRects(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double* out, int32_t capacity);
// Moves the cursor to a client point, only while the window is active.
void Window_SetMouse(int32_t x, int32_t y);
void Window_SetColour(uint32_t colour);
uint32_t Window_GetColour();
int32_t Window_MouseGetX();
int32_t Window_MouseGetY();
int32_t Window_ViewMouseGetX(int32_t port);
int32_t Window_ViewMouseGetY(int32_t port);
