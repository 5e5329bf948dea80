// The desktop window: one top-level window, its event queue turned into plain records, cursors, and
// the mapping of desktop keys to the virtual-key numbers scripts use (vk_left is 37 and so on).
// Nothing here exposes the windowing library's own types.
#pragma once
#include <cstdint>

// What the window is made with. Sizes are client-area sizes in pixels.
struct PlatformWindowDesc {
  const char* title = nullptr;      // UTF-8
  int32_t width = 0;
  int32_t height = 0;
  bool fullscreen = false;  // covers the desktop, no decorations
  bool resizable = false;
  bool borderless = false;
  bool visible = false;     // created hidden unless set; PlatformWindow_Show shows it
  bool opengl = false;      // ready for a GL context (falls back to a plain window when that fails)
};

// The class name the desktop groups the program's windows by; takes effect when the video layer
// starts, so set it first. A class the user set in the environment wins.
void PlatformWindow_SetClassName(const char* name);
// Starts the video layer; false when no display can be reached. A driver that shows no window (the
// off-screen one) is taken only when SDL_VIDEODRIVER names it, never as the fallback for a display
// without a server. Safe to call more than once.
bool PlatformWindow_InitVideo();
// The video layer runs on a driver that shows windows (not the off-screen one).
bool PlatformWindow_DriverShowsWindows();
// The size of the desktop of the first display, in pixels; false when no display is known.
bool PlatformWindow_GetDesktopSize(int32_t* width, int32_t* height);
// Height a title bar and the sizing frames add to a decorated window. The desktop only tells once a
// window is mapped, so this is the usual figure for a decorated window.
int32_t PlatformWindow_FrameHeight();

bool PlatformWindow_Create(const PlatformWindowDesc& desc);
// Destroys the window and drops every event still queued for it.
void PlatformWindow_Destroy();
bool PlatformWindow_Exists();
// The native handle for the graphics back end (an opaque pointer), null without a window.
void* PlatformWindow_Handle();
void PlatformWindow_Show();
void PlatformWindow_Focus();
void PlatformWindow_SetTitle(const char* utf8);
bool PlatformWindow_GetClientSize(int32_t* width, int32_t* height);
// Width and height the decorations add (0 when the desktop does not say).
void PlatformWindow_GetDecorationSize(int32_t* extraWidth, int32_t* extraHeight);
void PlatformWindow_SetClientSize(int32_t width, int32_t height);
// Limits of the client size; 0 or less is no limit.
void PlatformWindow_SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight);
void PlatformWindow_SetFullscreen(bool on);
// Keeps mouse events coming while a button is held outside the window.
void PlatformWindow_CaptureMouse(bool on);
// The system cursor of the cursor table: 0 arrow, 1 none, 2 cross, 3 I-beam, 4 size NE-SW, 5 size N-S,
// 6 size NW-SE, 7 size W-E, 8 up arrow, 9 wait, 10 hand, 11 no, 12 app starting, 13 help, 14 size all.
void PlatformWindow_SetCursor(int32_t tableIndex);

// Posts a quit to the event queue (nothing when the event layer is not running).
void PlatformWindow_PostQuit();

// Modifier bits of the window events.
constexpr int32_t kPlatformModShift = 0x1;
constexpr int32_t kPlatformModAlt = 0x2;
constexpr int32_t kPlatformModCtrl = 0x4;
constexpr int32_t kPlatformModLeftButton = 0x8;    // wheel events only
constexpr int32_t kPlatformModRightButton = 0x10;  // wheel events only
constexpr int32_t kPlatformModMiddleButton = 0x20; // wheel events only

enum class PlatformEventKind : int32_t {
  kNone = 0,
  kQuit,          // a quit was posted (PlatformWindow_PostQuit, or the desktop asked the program to end)
  kClose,         // the user closed the window
  kFocusGained,
  kFocusLost,
  kSizeChanged,   // x, y: the new client size
  kMaximized,
  kMinimized,
  kRestored,
  kKeyDown,       // key, rightSide, repeat, modifiers
  kKeyUp,         // key, rightSide, modifiers
  kChar,          // unit: one UTF-16 unit of typed text (control characters included)
  kMouseMove,     // x, y in client pixels
  kMouseDown,     // button, x, y
  kMouseUp,       // button, x, y
  kMouseWheel,    // delta (> 0 away from the user), modifiers with the button bits, x, y
  kDeviceChange,  // a joystick or gamepad came or went
  kFingerDown,    // device (1 to 9, in the order the fingers went down), x, y in client pixels
  kFingerMove,    // device, x, y
  kFingerUp,      // device, x, y
};

struct PlatformEvent {
  PlatformEventKind kind = PlatformEventKind::kNone;
  int32_t key = 0;        // virtual-key number
  bool rightSide = false; // the right-hand Shift, Ctrl or Alt (the extended-key bit)
  bool repeat = false;    // key auto-repeat
  int32_t modifiers = 0;  // kPlatformMod* at the time of the event
  int32_t unit = 0;
  int32_t button = 0;     // 1 left, 2 right, 3 middle
  int32_t x = 0;
  int32_t y = 0;
  int32_t delta = 0;
  int32_t device = 0;     // finger events: the mouse device the finger feeds
};

// Takes the next event of the queue; false when it is empty. Events of other windows (message
// boxes) are skipped. Typed text arrives as one kChar per UTF-16 unit; Backspace, Tab, Return,
// Escape and Ctrl with a letter also give their control character after the key-down, as the
// desktop's own text translation does.
bool PlatformWindow_PollEvent(PlatformEvent* out);

// The virtual-key number of a desktop key code and its scan code; 0 for keys without one. The
// keypad's keys give the cursor keys' numbers while Num Lock is off. `rightSide` (optional) is set
// for the right-hand Shift, Ctrl and Alt.
int32_t Platform_VirtualKeyFromKeycode(int32_t keycode, int32_t scancode, bool numLock, bool* rightSide);
// The same for a key named as the windowing library names it ("Left", "Keypad 4", "Right Alt").
int32_t Platform_VirtualKeyFromKeyName(const char* name, bool numLock, bool* rightSide);

// Test seams: put a key, text or mouse event on the queue as if it came from the desktop (the
// window must exist). `modifiers` are kPlatformMod* bits; `numLock` sets the Num Lock state.
bool PlatformWindow_InjectKey(const char* keyName, bool down, bool repeat, int32_t modifiers, bool numLock);
bool PlatformWindow_InjectText(const char* utf8);
bool PlatformWindow_InjectMouseButton(int32_t button, bool down, int32_t x, int32_t y);
bool PlatformWindow_InjectMouseWheel(int32_t delta);
bool PlatformWindow_InjectMouseMove(int32_t x, int32_t y);
// The window gaining or losing the keyboard focus.
bool PlatformWindow_InjectFocus(bool gained);
// A touch-screen finger (any id) going down (0), moving (1) or up (2) at a client pixel.
bool PlatformWindow_InjectFinger(int64_t finger, int32_t action, int32_t x, int32_t y);
