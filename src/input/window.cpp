/*
 * Makes the main window, pumps its events and keeps the shared g_MainWindow record in step with
 * them. Window_ProcessMessages polls events and hands all but a quit to Window_HandleEvent, which
 * passes keys, mouse, wheel and touch on through the WindowInput functions and notes focus and
 * size in the record. A resize is only noted there, with a countdown; Window_ApplyPendingSize
 * gives the window its size later. CreateMainWindow fills the record before it tries the platform
 * window, so the sizes are there without one.
 */
#include "input/window.h"

#include "platform/stop_signal.h"
#include "platform/threads.h"
#include "platform/window_sdl.h"
#include "archive/archive.h"
#include "archive/archive_header.h"
#include "archive/options.h"
#include "gfx/display.h"
#include "input/window_input.h"
#include "input/window_mapping.h"
#include "runtime/console.h"
#include "runtime/services.h"

namespace {

constexpr int32_t kKeyShift = 16;
constexpr int32_t kKeyCtrl = 17;
constexpr int32_t kKeyAlt = 18;
constexpr int32_t kKeyReturn = 13;
constexpr int32_t kKeyF4 = 115;
constexpr int32_t kKeyLeftCtrl = 162;
constexpr int32_t kKeyRightCtrl = 163;
constexpr int32_t kKeyLeftAlt = 164;
constexpr int32_t kKeyRightAlt = 165;
// Frames after a size change before the new size is applied, so that a drag settles first.
constexpr int32_t kSizeCountdown = 10;

void KeyDown(int32_t key, int32_t modifiers, bool repeat) { WindowInput_KeyDown(key, modifiers, repeat); }
void KeyUp(int32_t key, int32_t modifiers) { WindowInput_KeyUp(key, modifiers); }

void HandleKeyDown(const PlatformEvent& e) {
  const int32_t mods = e.modifiers;
  switch (e.key) {
    case kKeyAlt:
      KeyDown(kKeyAlt, mods, e.repeat);
      KeyDown(e.rightSide ? kKeyRightAlt : kKeyLeftAlt, mods, e.repeat);
      return;
    case kKeyCtrl:
      KeyDown(kKeyCtrl, mods, e.repeat);
      KeyDown(e.rightSide ? kKeyRightCtrl : kKeyLeftCtrl, mods, e.repeat);
      return;
    case kKeyShift:
      // Only the generic code: the input polls the two sides, so they never become the last key.
      KeyDown(kKeyShift, mods, e.repeat);
      return;
    default:
      break;
  }
  // Taken before the ordinary key path: unless a game change is in progress, F4 with Alt posts a
  // quit and never reaches the input as a key press.
  if (e.key == kKeyF4 && (mods & kPlatformModAlt) != 0) {
    if (g_ArchiveSettings.gameChangeInProgress) {
      Game_End();
      KeyDown(e.key, mods, e.repeat);
    } else {
      Window_PostQuit();  // the desktop's own Alt+F4: close the window
    }
    return;
  }
  KeyDown(e.key, mods, e.repeat);
  // Key repeats are skipped, or holding Alt and Return would flip the mode again and again. Return
  // itself has already been reported above.
  if (e.key == kKeyReturn && (mods & kPlatformModAlt) != 0 && !e.repeat && g_Options.altEnterFullscreen) {
    Window_SetFullscreen(!Window_GetFullscreen());
  }
}

// Releases both codes that the press sent, or one of them would stay held; Shift takes the default
// branch since only 16 was pressed.
void HandleKeyUp(const PlatformEvent& e) {
  const int32_t mods = e.modifiers;
  switch (e.key) {
    case kKeyAlt:
      KeyUp(kKeyAlt, mods);
      KeyUp(e.rightSide ? kKeyRightAlt : kKeyLeftAlt, mods);
      return;
    case kKeyCtrl:
      KeyUp(kKeyCtrl, mods);
      KeyUp(e.rightSide ? kKeyRightCtrl : kKeyLeftCtrl, mods);
      return;
    default:
      KeyUp(e.key, mods);
      return;
  }
}

void HandleSizeChanged(const PlatformEvent& e) {
  MainWindow& w = g_MainWindow;
  if (w.fullscreen) return;
  // The size the window was made with (or last reported) is no change: the desktop reports it once
  // the window is mapped, and again after the runner applied a size itself.
  if (e.x == w.seenWidth && e.y == w.seenHeight) return;
  w.seenWidth = e.x;
  w.seenHeight = e.y;
  w.sizeChanged = true;
  if (e.x != 0 && e.y != 0) {
    w.pendingWidth = e.x;
    w.pendingHeight = e.y;
  } else {
    // A zero side, say 800 by 0, leaves nothing to apply: Window_ApplyPendingSize takes only sizes
    // above 0.
    w.pendingWidth = -1;
    w.pendingHeight = -1;
  }
  w.sizeCountdown = kSizeCountdown;
}

}  // namespace

void CreateMainWindow(int32_t width, int32_t height) {
  MainWindow& w = g_MainWindow;
  WindowInput_CreatePads();

  const uint32_t flags = g_ArchiveHeader.flags;
  const bool keepAspect = (flags & kHeaderFlagKeepAspect) != 0;
  w.borderless = (flags & kHeaderFlagBorderless) != 0;
  w.resizable = (flags & kHeaderFlagResizable) != 0;
  const int32_t headerWidth = width;
  const int32_t headerHeight = height;

  PlatformWindow_SetClassName("KWLumenarKW");
  // Headless stops the test first, so video is not even started; without a display the size is not
  // fitted and no window is tried.
  const bool display = !g_ConsoleSettings.headless && PlatformWindow_InitVideo();
  int32_t desktopWidth = 0;
  int32_t desktopHeight = 0;
  if (display && PlatformWindow_GetDesktopSize(&desktopWidth, &desktopHeight)) {
    if (desktopWidth < width) {
      // Height is worked out before width is overwritten, as the ratio needs the old width: 1600
      // by 900 on a 1280 wide desktop becomes 1280 by 720.
      if (keepAspect && width > 0) {
        height = static_cast<int32_t>(static_cast<float>(desktopWidth) / static_cast<float>(width) *
                                      static_cast<float>(height));
      }
      width = desktopWidth;
    }
    const int32_t frameHeight = w.borderless ? 0 : PlatformWindow_FrameHeight();
    // Works on the size already fitted in width: 1280 by 720 with 690 rows free keeps its shape as
    // 1226 by 690; without the aspect flag only the height is cut.
    if (desktopHeight - frameHeight < height) {
      if (keepAspect && height > 0) {
        width = static_cast<int32_t>(static_cast<float>(desktopHeight - frameHeight) / static_cast<float>(height) *
                                     static_cast<float>(width));
      }
      height = desktopHeight - frameHeight;
    }
  }

  w.captureCount = 0;
  w.clientWidth = width;
  w.clientHeight = height;
  w.windowWidth = width;
  w.windowHeight = height;
  w.seenWidth = width;
  w.seenHeight = height;
  w.fullscreen = (flags & kHeaderFlagFullscreen) != 0;
  if (w.fullscreen) {
    // The header's size, not the fitted one, is what Window_ApplyFullscreen goes back to.
    w.windowedWidth = headerWidth;
    w.windowedHeight = headerHeight;
  }
  w.drawWidth = headerWidth;
  w.drawHeight = headerHeight;
  w.active = true;
  w.exists = false;

  StartupConsole.Output("AdjustWindowRectEx\n");
  StartupConsole.Output("RegisterClassEx\n");
  StartupConsole.Output("CreateWindowEx\n");
  if (display) {
    PlatformWindowDesc desc;
    desc.title = "";
    desc.width = width;
    desc.height = height;
    desc.fullscreen = w.fullscreen;
    desc.resizable = w.resizable && !w.borderless;
    desc.borderless = w.borderless;
    desc.opengl = w.openGL;
    w.exists = PlatformWindow_Create(desc);
  }
  if (!w.exists) {
    if (!g_ConsoleSettings.headless) DebugConsole.Output("Failed to create mainwindow\n");
    Window_SetCaption(ArchiveHeader_Caption());
    return;
  }
  int32_t extraWidth = 0;
  int32_t extraHeight = 0;
  PlatformWindow_GetDecorationSize(&extraWidth, &extraHeight);
  w.windowWidth = width + extraWidth;
  w.windowHeight = height + extraHeight;
  Window_SetCaption(ArchiveHeader_Caption());
  Window_ApplySizeLimits();

  if ((flags & kHeaderFlagShowCursor) != 0 && g_Options.showCursor) {
    w.cursor = kCursorDefault;
    w.cursorTableIndex = 0;
  } else {
    w.cursor = kCursorNone;
    w.cursorTableIndex = 1;
  }
  PlatformWindow_SetCursor(w.cursorTableIndex);
  WindowInput_StartPads();
}

void DestroyMainWindow() {
  PlatformWindow_Destroy();
  g_MainWindow.exists = false;
  // A button held now will send its release to no window, so the count must not carry over to the
  // next one.
  g_MainWindow.captureCount = 0;
}

void Window_Show() {
  if (Window_Exists()) PlatformWindow_Show();
}

void Window_Focus() {
  if (Window_Exists()) PlatformWindow_Focus();
}

WindowPumpResult Window_ProcessMessages() {
  WindowPumpResult result;
  if (!Thread_IsMain()) return result;
  // SIGTERM or SIGINT ends the run as closing the window does, with or without a window.
  if (StopSignal_Requested()) {
    result.quit = true;
    return result;
  }
  if (g_ConsoleSettings.headless) return result;
  PlatformEvent event;
  while (PlatformWindow_PollEvent(&event)) {
    if (event.kind == PlatformEventKind::kQuit) {
      result.quit = true;
      return result;
    }
    // Once set it stays: focus lost and regained within one pump still reports a deactivation,
    // while the record's active flag ends true.
    result.deactivated |= Window_HandleEvent(event).deactivated;
  }
  return result;
}

void Window_PostQuit() {
  if (g_ConsoleSettings.headless) return;
  PlatformWindow_PostQuit();
}

// Only a lost focus marks the result; kClose posts a quit that the pump meets later as kQuit and
// turns into the end of the run.
WindowPumpResult Window_HandleEvent(const PlatformEvent& e) {
  WindowPumpResult result;
  MainWindow& w = g_MainWindow;
  switch (e.kind) {
    case PlatformEventKind::kClose:
      Window_PostQuit();  // the window stays until shutdown
      break;
    case PlatformEventKind::kFocusGained:
      // A key let go while another program has the focus sends no release here, so input is
      // cleared on both focus changes.
      IO_Clear();
      w.active = true;
      break;
    case PlatformEventKind::kFocusLost:
      IO_Clear();
      w.active = false;
      result.deactivated = true;
      break;
    case PlatformEventKind::kSizeChanged:
      HandleSizeChanged(e);
      break;
    case PlatformEventKind::kKeyDown:
      HandleKeyDown(e);
      break;
    case PlatformEventKind::kKeyUp:
      HandleKeyUp(e);
      break;
    case PlatformEventKind::kChar:
      WindowInput_Character(e.unit);
      break;
    case PlatformEventKind::kMouseMove:
      WindowInput_MouseMove(e.x, e.y);
      break;
    case PlatformEventKind::kMouseDown:
      // Captured from the first button down to the last one up, so a drag outside the window still
      // ends here: left and right down count 2, left up leaves 1 and the capture stays.
      if (w.captureCount == 0) PlatformWindow_CaptureMouse(true);
      ++w.captureCount;
      WindowInput_MouseDown(e.button, e.x, e.y);
      break;
    case PlatformEventKind::kMouseUp: {
      const int32_t before = w.captureCount;
      w.captureCount = before - 1;
      // An up without a counted down would give -1; the count is held at 0.
      if (before <= 1) {
        w.captureCount = 0;
        PlatformWindow_CaptureMouse(false);
      }
      WindowInput_MouseUp(e.button, e.x, e.y);
      break;
    }
    case PlatformEventKind::kMouseWheel:
      if (e.delta > 0) {
        WindowInput_WheelUp(e.modifiers, e.x, e.y);
      } else if (e.delta < 0) {
        WindowInput_WheelDown(e.modifiers, e.x, e.y);
      }
      break;
    case PlatformEventKind::kDeviceChange:
      WindowInput_DevicesChanged();
      break;
    case PlatformEventKind::kFingerDown:
      WindowInput_FingerDown(e.device, e.x, e.y);
      break;
    case PlatformEventKind::kFingerMove:
      WindowInput_FingerMove(e.device, e.x, e.y);
      break;
    case PlatformEventKind::kFingerUp:
      WindowInput_FingerUp(e.device, e.x, e.y);
      break;
    case PlatformEventKind::kQuit:
    case PlatformEventKind::kMaximized:
    case PlatformEventKind::kMinimized:
    case PlatformEventKind::kRestored:
    case PlatformEventKind::kNone:
      break;
  }
  return result;
}

void Window_ApplyPendingSize() {
  MainWindow& w = g_MainWindow;
  if (!w.fullscreen && w.pendingWidth > 0 && w.pendingHeight > 0) {
    // Noted before the resize, so that the desktop's report of this size is not taken for a new
    // change.
    w.seenWidth = w.pendingWidth;
    w.seenHeight = w.pendingHeight;
    PlatformWindow_SetClientSize(w.pendingWidth, w.pendingHeight);
  }
  w.sizeChanged = false;
}

// Carries out what the record's fullscreen flag already says, so the flag must be set before the
// call.
void Window_ApplyFullscreen() {
  MainWindow& w = g_MainWindow;
  PlatformWindow_SetFullscreen(w.fullscreen);
  Graphics_SetFullscreen(w.fullscreen);
  if (!w.fullscreen && w.windowedWidth > 0 && w.windowedHeight > 0) {
    w.seenWidth = w.windowedWidth;
    w.seenHeight = w.windowedHeight;
    PlatformWindow_SetClientSize(w.windowedWidth, w.windowedHeight);
  }
}

bool Window_IsActive() { return g_MainWindow.active; }
