/*
 * Runs a single SDL window and turns SDL's event queue into PlatformEvents.
 * PlatformWindow_PollEvent hands out waiting characters first, then feeds SDL events to Translate,
 * which fills in an event, queues characters or drops what it was given. State outlives single
 * events: the modifiers that decide whether later text counts, the held Shift keys and the finger
 * slots. PlatformWindow_Create starts the video part itself, and PlatformWindow_Destroy clears the
 * queues and finger slots. The inject functions push made-up SDL events into the same queue, so
 * these are translated like real input.
 */
#include "platform/window_sdl.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "platform/input_sdl.h"

namespace {

// Null means there is no window; the functions that need one then do nothing or return false.
SDL_Window* g_window = nullptr;
bool g_videoStarted = false;
std::string g_className;
// Filled on first use by CursorFor and emptied when the window is destroyed.
SDL_Cursor* g_cursors[15] = {};
// Units of typed text and control characters waiting to be handed out one by one.
std::deque<PlatformEvent> g_pending;
// Modifiers of the latest key event: the text event a key-down produces comes after it and carries
// none of its own.
Uint16 g_keyModifiers = KMOD_NONE;
// The two Shift keys as the events last left them ([0] left, [1] right): the runner polls them
// rather than taking them from key events, which report Shift by its generic code only.
bool g_shiftHeld[2] = {false, false};

// The usual title bar plus two sizing frames of a decorated window.
constexpr int32_t kFrameHeightEstimate = 31;

// Looks only at whether the variables are set and connects to nothing. A named driver passes
// without a display, since drivers such as offscreen need none.
bool DisplayReachable() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && *driver != '\0') return true;
  // Without a display the video drivers only complain on stderr before failing.
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// Drivers that show nobody a window. The video layer falls back to them when the display it was
// pointed at has no server, and a run would then go on unseen.
bool ShowsNoWindow(const char* driver) {
  return driver != nullptr && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0 ||
                               SDL_strcasecmp(driver, "evdev") == 0);
}

// The user named the driver in SDL_VIDEODRIVER (a comma-separated list).
bool DriverChosen(const char* driver) {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver == nullptr || asked == nullptr) return false;
  const size_t length = std::strlen(driver);
  // Compares whole entries, ignoring case. In "x11,offscreen" the first entry has length 3 and
  // cannot match offscreen; the second has length 9 and does. The length test also keeps a mere
  // prefix from matching.
  for (const char* p = asked; *p != '\0';) {
    const char* end = std::strchr(p, ',');
    const size_t n = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
    if (n == length && SDL_strncasecmp(p, driver, n) == 0) return true;
    if (end == nullptr) break;
    p = end + 1;
  }
  return false;
}

// Each SDL mask covers the left and right key, so the side is lost here.
int32_t ModifierBits(Uint16 mod) {
  int32_t bits = 0;
  if (mod & KMOD_SHIFT) bits |= kPlatformModShift;
  if (mod & KMOD_ALT) bits |= kPlatformModAlt;
  if (mod & KMOD_CTRL) bits |= kPlatformModCtrl;
  return bits;
}

// The way back, for injected keys, picks the left-hand keys. For Alt this matters: the left one
// makes MenuShortcutHeld true, so an injected Alt suppresses text unless Ctrl is held too.
Uint16 SdlModifiers(int32_t bits, bool numLock) {
  Uint16 mod = KMOD_NONE;
  if (bits & kPlatformModShift) mod |= KMOD_LSHIFT;
  if (bits & kPlatformModAlt) mod |= KMOD_LALT;
  if (bits & kPlatformModCtrl) mod |= KMOD_LCTRL;
  if (numLock) mod |= KMOD_NUM;
  return mod;
}

// Id 0 means that SDL tied the event to no window; it counts as ours while a window exists. Events
// still carrying the id of another window are refused.
bool OurWindow(Uint32 windowId) {
  return g_window != nullptr && (windowId == 0 || windowId == SDL_GetWindowID(g_window));
}

// The desktop's keyboard layouts give letters and digits the same virtual keys at the same places,
// so a key code outside the table is placed by its position.
int32_t VirtualKeyFromScancode(int32_t scancode) {
  // Both code sets run through the alphabet without gaps, so the distance from A carries over: Q
  // is 16 places on, and 65 + 16 = 81.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + (scancode - SDL_SCANCODE_A);
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
  switch (scancode) {
    // SDL places 0 after 9, so the run that starts at 1 does not reach it.
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_SEMICOLON: return 186;
    case SDL_SCANCODE_EQUALS: return 187;
    case SDL_SCANCODE_COMMA: return 188;
    case SDL_SCANCODE_MINUS: return 189;
    case SDL_SCANCODE_PERIOD: return 190;
    case SDL_SCANCODE_SLASH: return 191;
    case SDL_SCANCODE_GRAVE: return 192;
    case SDL_SCANCODE_LEFTBRACKET: return 219;
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH: return 220;
    case SDL_SCANCODE_RIGHTBRACKET: return 221;
    case SDL_SCANCODE_APOSTROPHE: return 222;
    case SDL_SCANCODE_NONUSBACKSLASH: return 226;
    default: return 0;
  }
}

// The keypad without Num Lock: the cursor-block keys printed on it.
int32_t KeypadWithoutNumLock(int32_t keycode) {
  // Keypad keys outside this list give 0 and keep their usual code: plus is 107 with or without
  // Num Lock.
  switch (keycode) {
    case SDLK_KP_0: return 45;  // insert
    case SDLK_KP_1: return 35;  // end
    case SDLK_KP_2: return 40;  // down
    case SDLK_KP_3: return 34;  // page down
    case SDLK_KP_4: return 37;  // left
    case SDLK_KP_5: return 12;  // clear
    case SDLK_KP_6: return 39;  // right
    case SDLK_KP_7: return 36;  // home
    case SDLK_KP_8: return 38;  // up
    case SDLK_KP_9: return 33;  // page up
    case SDLK_KP_PERIOD: return 46;  // delete
    default: return 0;
  }
}

// Maps a key by the symbol the layout gives it, not by its place. Returns 0 for a code outside the
// table. Left and right modifiers such as Shift share one code, so rightSide tells them apart; it
// is set for right-hand keys and otherwise left alone, so the caller starts it at false.
int32_t VirtualKeyFromKeycodeOnly(int32_t keycode, bool* rightSide) {
  if (keycode >= SDLK_a && keycode <= SDLK_z) return 'A' + (keycode - SDLK_a);
  if (keycode >= SDLK_0 && keycode <= SDLK_9) return keycode;  // the same digits
  // SDL's codes for F1 to F12 and F13 to F24 are two separate runs, while the virtual keys are
  // one: F12 gives 112 + 11 = 123 and F13 gives 124.
  if (keycode >= SDLK_F1 && keycode <= SDLK_F12) return 112 + (keycode - SDLK_F1);
  if (keycode >= SDLK_F13 && keycode <= SDLK_F24) return 124 + (keycode - SDLK_F13);
  // SDL orders the keypad 1 to 9 and then 0, so 0 has its own case below: 5 gives 97 + 4 = 101,
  // and 0 gives 96.
  if (keycode >= SDLK_KP_1 && keycode <= SDLK_KP_9) return 97 + (keycode - SDLK_KP_1);
  switch (keycode) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_CLEAR: return 12;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER: return 13;
    case SDLK_LSHIFT: return 16;
    case SDLK_RSHIFT: *rightSide = true; return 16;
    case SDLK_LCTRL: return 17;
    case SDLK_RCTRL: *rightSide = true; return 17;
    case SDLK_LALT: return 18;
    case SDLK_RALT:
    case SDLK_MODE: *rightSide = true; return 18;
    case SDLK_PAUSE: return 19;
    case SDLK_CAPSLOCK: return 20;
    case SDLK_ESCAPE: return 27;
    case SDLK_SPACE: return 32;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    case SDLK_END: return 35;
    case SDLK_HOME: return 36;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_SELECT: return 41;
    case SDLK_EXECUTE: return 43;
    case SDLK_PRINTSCREEN: return 44;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    case SDLK_HELP: return 47;
    case SDLK_LGUI: return 91;
    case SDLK_RGUI: *rightSide = true; return 92;
    case SDLK_APPLICATION:
    case SDLK_MENU: return 93;
    case SDLK_SLEEP: return 95;
    case SDLK_KP_0: return 96;
    case SDLK_KP_MULTIPLY: return 106;
    case SDLK_KP_PLUS: return 107;
    case SDLK_KP_MINUS: return 109;
    case SDLK_KP_PERIOD:
    case SDLK_KP_DECIMAL: return 110;
    case SDLK_KP_DIVIDE: return 111;
    case SDLK_NUMLOCKCLEAR: return 144;
    case SDLK_SCROLLLOCK: return 145;
    case SDLK_AC_BACK: return 166;
    case SDLK_AC_FORWARD: return 167;
    case SDLK_AC_REFRESH: return 168;
    case SDLK_AC_STOP: return 169;
    case SDLK_AC_SEARCH: return 170;
    case SDLK_AC_BOOKMARKS: return 171;
    case SDLK_AC_HOME: return 172;
    case SDLK_MUTE: case SDLK_AUDIOMUTE: return 173;
    case SDLK_VOLUMEDOWN: return 174;
    case SDLK_VOLUMEUP: return 175;
    case SDLK_AUDIONEXT: return 176;
    case SDLK_AUDIOPREV: return 177;
    case SDLK_AUDIOSTOP: return 178;
    case SDLK_AUDIOPLAY: return 179;
    case SDLK_MAIL: return 180;
    case SDLK_MEDIASELECT: return 181;
    // Here and below, the sign a US keyboard types with Shift shares its key's code, for layouts
    // whose key gives that sign directly.
    case SDLK_SEMICOLON: case SDLK_COLON: return 186;
    case SDLK_EQUALS: case SDLK_PLUS: return 187;
    case SDLK_COMMA: case SDLK_LESS: return 188;
    case SDLK_MINUS: case SDLK_UNDERSCORE: return 189;
    case SDLK_PERIOD: case SDLK_GREATER: return 190;
    case SDLK_SLASH: case SDLK_QUESTION: return 191;
    case SDLK_BACKQUOTE: return 192;
    case SDLK_LEFTBRACKET: return 219;
    case SDLK_BACKSLASH: return 220;
    case SDLK_RIGHTBRACKET: return 221;
    case SDLK_QUOTE: case SDLK_QUOTEDBL: return 222;
    default: return 0;
  }
}

// Alt without Ctrl makes a combination a menu shortcut, which types nothing. Only the left Alt:
// on many layouts the right one is AltGr, which types the characters printed on the keys.
bool MenuShortcutHeld(Uint16 mod) { return (mod & KMOD_LALT) != 0 && (mod & KMOD_CTRL) == 0; }

// The control character the desktop's text translation gives a key-down, or 0.
int32_t ControlCharacter(int32_t keycode, Uint16 mod) {
  if (MenuShortcutHeld(mod)) return 0;
  switch (keycode) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER: return 13;
    case SDLK_ESCAPE: return 27;
    default: break;
  }
  // Ctrl with a letter gives the letter's place in the alphabet: Ctrl+C is 1 + 2 = 3. With either
  // Alt held as well it gives nothing, since Ctrl with Alt can stand for AltGr.
  if ((mod & KMOD_CTRL) != 0 && (mod & KMOD_ALT) == 0 && keycode >= SDLK_a && keycode <= SDLK_z) {
    return 1 + (keycode - SDLK_a);
  }
  return 0;
}

// Decodes UTF-8 and queues UTF-16 units, one kChar event each. Broken input costs only the broken
// part: a lead byte with too few continuation bytes is dropped, and decoding resumes at the byte
// that interrupted it.
void QueueText(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    uint32_t cp = 0;
    int extra = 0;
    if (*p < 0x80) {
      cp = *p;
    } else if ((*p & 0xE0) == 0xC0) {
      // The mask strips the length marker from the lead byte. For é, bytes C3 A9, it leaves 3; the
      // loop below shifts that by six bits and adds 0x29, which gives 0xE9.
      cp = *p & 0x1F;
      extra = 1;
    } else if ((*p & 0xF0) == 0xE0) {
      cp = *p & 0x0F;
      extra = 2;
    } else if ((*p & 0xF8) == 0xF0) {
      cp = *p & 0x07;
      extra = 3;
    } else {
      ++p;  // a stray continuation byte
      continue;
    }
    ++p;
    bool whole = true;
    for (int i = 0; i < extra; ++i) {
      // The string's ending zero fails this test too, so a sequence cut off at the end does not
      // read past it.
      if ((*p & 0xC0) != 0x80) {
        whole = false;
        break;
      }
      cp = (cp << 6) | (*p & 0x3F);
      ++p;
    }
    if (!whole) continue;
    PlatformEvent e;
    e.kind = PlatformEventKind::kChar;
    if (cp >= 0x10000) {
      // A character beyond 16 bits goes out as a surrogate pair, high half first. U+1F600 less
      // 0x10000 is 0xF600; its upper bits give 0xD800 + 0x3D = 0xD83D and its lower ten give
      // 0xDC00 + 0x200 = 0xDE00.
      cp -= 0x10000;
      e.unit = static_cast<int32_t>(0xD800 + (cp >> 10));
      g_pending.push_back(e);
      e.unit = static_cast<int32_t>(0xDC00 + (cp & 0x3FF));
      g_pending.push_back(e);
    } else {
      e.unit = static_cast<int32_t>(cp);
      g_pending.push_back(e);
    }
  }
}

// The runner counts left, right, middle, whereas SDL counts left, middle, right, so the number
// cannot be passed through. Other buttons give 0, and Translate drops them.
int32_t MouseButton(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    default: return 0;
  }
}

// Fingers feed mouse devices 1 to 9: a finger takes the lowest free device when it goes down and
// gives it back when it lifts; a tenth finger is not seen.
constexpr int32_t kFingerDevices = 9;
// Both ids together name a finger, since two touch devices may use the same finger id.
struct FingerSlot {
  bool used;
  SDL_TouchID touch;
  SDL_FingerID finger;
};
FingerSlot g_fingers[kFingerDevices] = {};

// Looks first for the slot the finger already holds, so a repeated down keeps its device; a free
// slot is taken only with take set. Devices are the slot index plus 1, which leaves 0 for none: no
// slot was free, or a move or lift came from a finger that holds none.
int32_t FingerDevice(SDL_TouchID touch, SDL_FingerID finger, bool take) {
  for (int32_t i = 0; i < kFingerDevices; ++i) {
    if (g_fingers[i].used && g_fingers[i].touch == touch && g_fingers[i].finger == finger) return i + 1;
  }
  if (!take) return 0;
  for (int32_t i = 0; i < kFingerDevices; ++i) {
    if (!g_fingers[i].used) {
      g_fingers[i] = FingerSlot{true, touch, finger};
      return i + 1;
    }
  }
  return 0;
}

// A finger position (0 to 1 across the window) in client pixels.
void FingerPixels(float fx, float fy, int32_t* x, int32_t* y) {
  int w = 0, h = 0;
  // Uses the window's size at this moment: 0.5 across a width of 640 gives 320.
  if (g_window != nullptr) SDL_GetWindowSize(g_window, &w, &h);
  *x = static_cast<int32_t>(std::floor(static_cast<double>(fx) * w));
  *y = static_cast<int32_t>(std::floor(static_cast<double>(fy) * h));
}

bool TranslateFinger(const SDL_TouchFingerEvent& f, Uint32 type, PlatformEvent* e) {
  if (g_window == nullptr) return false;
  e->device = FingerDevice(f.touchId, f.fingerId, type == SDL_FINGERDOWN);
  if (e->device == 0) return false;
  FingerPixels(f.x, f.y, &e->x, &e->y);
  if (type == SDL_FINGERDOWN) {
    e->kind = PlatformEventKind::kFingerDown;
  } else if (type == SDL_FINGERMOTION) {
    e->kind = PlatformEventKind::kFingerMove;
  } else {
    e->kind = PlatformEventKind::kFingerUp;
    // Freed after the device number is in the event, so the lift still names its device and the
    // next finger down may take the slot.
    g_fingers[e->device - 1].used = false;
  }
  return true;
}

// Turns one library event into ours; false for events the runner does not see.
bool Translate(const SDL_Event& ev, PlatformEvent* out) {
  // Filled in a local copy, so the caller's event stays untouched when this one is dropped.
  PlatformEvent e;
  switch (ev.type) {
    case SDL_QUIT:
      e.kind = PlatformEventKind::kQuit;
      break;
    case SDL_WINDOWEVENT:
      if (!OurWindow(ev.window.windowID)) return false;
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_CLOSE: e.kind = PlatformEventKind::kClose; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: e.kind = PlatformEventKind::kFocusGained; break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          e.kind = PlatformEventKind::kFocusLost;
          // A key released while another window has the focus may bring no key-up here, so held
          // keys are forgotten now rather than left stuck.
          g_keyModifiers = KMOD_NONE;
          g_shiftHeld[0] = g_shiftHeld[1] = false;
          break;
        // SDL sends this for every change of size, including those the program asks for. The
        // narrower SDL_WINDOWEVENT_RESIZED falls to the default case, so one change is not
        // reported twice.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          e.kind = PlatformEventKind::kSizeChanged;
          e.x = ev.window.data1;
          e.y = ev.window.data2;
          break;
        case SDL_WINDOWEVENT_MAXIMIZED: e.kind = PlatformEventKind::kMaximized; break;
        case SDL_WINDOWEVENT_MINIMIZED: e.kind = PlatformEventKind::kMinimized; break;
        case SDL_WINDOWEVENT_RESTORED: e.kind = PlatformEventKind::kRestored; break;
        default: return false;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (!OurWindow(ev.key.windowID)) return false;
      // Taken from the event rather than the keyboard's present state, so an injected key can
      // bring its own Num Lock.
      const bool numLock = (ev.key.keysym.mod & KMOD_NUM) != 0;
      e.key = Platform_VirtualKeyFromKeycode(ev.key.keysym.sym, ev.key.keysym.scancode, numLock, &e.rightSide);
      e.kind = ev.type == SDL_KEYDOWN ? PlatformEventKind::kKeyDown : PlatformEventKind::kKeyUp;
      e.repeat = ev.key.repeat != 0;
      e.modifiers = ModifierBits(ev.key.keysym.mod);
      // Noted before the return for unknown keys below, because such a key may still be followed
      // by text that depends on its modifiers.
      g_keyModifiers = ev.key.keysym.mod;
      if (ev.key.keysym.sym == SDLK_LSHIFT || ev.key.keysym.sym == SDLK_RSHIFT) {
        g_shiftHeld[ev.key.keysym.sym == SDLK_RSHIFT ? 1 : 0] = ev.type == SDL_KEYDOWN;
      }
      if (ev.type == SDL_KEYDOWN) {
        // Although queued first, the character comes out second: this key-down is returned now,
        // and the next PlatformWindow_PollEvent call finds the character. Enter thus arrives as
        // key 13 and then character 13. A repeated key-down queues its character again.
        if (int32_t unit = ControlCharacter(ev.key.keysym.sym, ev.key.keysym.mod)) {
          PlatformEvent c;
          c.kind = PlatformEventKind::kChar;
          c.unit = unit;
          g_pending.push_back(c);
        }
      }
      if (e.key == 0) {
        // The control character still counts as typed.
        return false;
      }
      break;
    }
    case SDL_TEXTINPUT:
      if (!OurWindow(ev.text.windowID)) return false;
      if (!MenuShortcutHeld(g_keyModifiers)) QueueText(ev.text.text);
      // Text is not an event of its own here. Its units wait in g_pending, and the false sends
      // PlatformWindow_PollEvent round its loop, where it finds them.
      return false;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      if (!TranslateFinger(ev.tfinger, ev.type, &e)) return false;
      break;
    case SDL_MOUSEMOTION:
      // Fingers arrive as fingers; the mouse copies the library makes of them would move device 0.
      if (ev.motion.which == SDL_TOUCH_MOUSEID) return false;
      if (!OurWindow(ev.motion.windowID)) return false;
      e.kind = PlatformEventKind::kMouseMove;
      e.x = ev.motion.x;
      e.y = ev.motion.y;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (ev.button.which == SDL_TOUCH_MOUSEID) return false;
      if (!OurWindow(ev.button.windowID)) return false;
      e.button = MouseButton(ev.button.button);
      if (e.button == 0) return false;
      e.kind = ev.type == SDL_MOUSEBUTTONDOWN ? PlatformEventKind::kMouseDown : PlatformEventKind::kMouseUp;
      e.x = ev.button.x;
      e.y = ev.button.y;
      break;
    case SDL_MOUSEWHEEL: {
      if (!OurWindow(ev.wheel.windowID)) return false;
      int32_t delta = ev.wheel.y;
      // Flipped means that the system has reversed the direction, as natural scrolling does.
      // Negating makes positive stand for away from the user again.
      if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
      // Purely sideways scrolling ends here.
      if (delta == 0) return false;
      e.kind = PlatformEventKind::kMouseWheel;
      e.delta = delta;
      int x = 0;
      int y = 0;
      // Position, buttons and modifiers come from SDL's state at this moment, not from the event.
      // An injected wheel turn therefore reports SDL's own pointer position, not the one an
      // injected move named.
      const Uint32 buttons = SDL_GetMouseState(&x, &y);
      e.x = x;
      e.y = y;
      e.modifiers = ModifierBits(SDL_GetModState());
      if (buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) e.modifiers |= kPlatformModLeftButton;
      if (buttons & SDL_BUTTON(SDL_BUTTON_RIGHT)) e.modifiers |= kPlatformModRightButton;
      if (buttons & SDL_BUTTON(SDL_BUTTON_MIDDLE)) e.modifiers |= kPlatformModMiddleButton;
      break;
    }
    // These need no window and do not say which device changed. One controller may cause both a
    // joystick and a controller event, so a single plug can be reported twice.
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
      e.kind = PlatformEventKind::kDeviceChange;
      break;
    default:
      return false;
  }
  *out = e;
  return true;
}

// Null for an index outside 0 to 14, or when SDL cannot make the cursor; the entry then stays
// empty and the next call tries again.
SDL_Cursor* CursorFor(int32_t index) {
  static const SDL_SystemCursor kSystem[15] = {
      SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_CROSSHAIR,
      SDL_SYSTEM_CURSOR_IBEAM,     SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS,
      SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_ARROW,  // no up arrow here
      SDL_SYSTEM_CURSOR_WAIT,      SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_NO,
      SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_SIZEALL,  // nor help
  };
  if (index < 0 || index >= 15) return nullptr;
  if (g_cursors[index] == nullptr) g_cursors[index] = SDL_CreateSystemCursor(kSystem[index]);
  return g_cursors[index];
}

void FreeCursors() {
  for (SDL_Cursor*& c : g_cursors) {
    if (c != nullptr) SDL_FreeCursor(c);
    // An empty entry lets CursorFor make the cursor anew later.
    c = nullptr;
  }
}

}  // namespace

// Matters only for a video start still to come, since PlatformWindow_InitVideo passes the name on
// just before SDL starts its driver. Null clears it.
void PlatformWindow_SetClassName(const char* name) { g_className = name != nullptr ? name : ""; }

bool PlatformWindow_InitVideo() {
  // Closing the window only asks the runner to quit; the runner posts the quit itself.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Video may already run from an earlier call or from other code. It is then taken as it is: the
  // class name and the driver check below play no part.
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
    g_videoStarted = true;
    return true;
  }
  if (!DisplayReachable()) return false;
  // The desktop drivers read the class from the environment as they start; it is taken away again
  // so that programs the game starts do not inherit it.
  static const char* const kClassVariables[] = {"SDL_VIDEO_X11_WMCLASS", "SDL_VIDEO_WAYLAND_WMCLASS"};
  bool setHere[2] = {false, false};
  if (!g_className.empty()) {
    for (int i = 0; i < 2; ++i) {
      // A class the user set in the environment wins and, being unmarked in setHere, is also left
      // in place afterwards.
      if (std::getenv(kClassVariables[i]) != nullptr) continue;
      setHere[i] = setenv(kClassVariables[i], g_className.c_str(), 0) == 0;
    }
  }
  bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  // Done whether or not the start succeeded, so a failed one leaves no variable behind.
  for (int i = 0; i < 2; ++i) {
    if (setHere[i]) unsetenv(kClassVariables[i]);
  }
  const char* driver = started ? SDL_GetCurrentVideoDriver() : nullptr;
  // With SDL_VIDEODRIVER unset, ending up on offscreen counts as a failed start and is shut down
  // again; with it set to offscreen, the same driver is kept.
  if (started && ShowsNoWindow(driver) && !DriverChosen(driver)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    started = false;
  }
  g_videoStarted = started;
  return started;
}

// Unlike PlatformWindow_InitVideo, this makes no exception for a driver the user chose: offscreen
// gives false either way.
bool PlatformWindow_DriverShowsWindows() {
  return SDL_WasInit(SDL_INIT_VIDEO) != 0 && !ShowsNoWindow(SDL_GetCurrentVideoDriver());
}

bool PlatformWindow_GetDesktopSize(int32_t* width, int32_t* height) {
  SDL_DisplayMode mode;
  // Asks about the first display only. On false the outputs are untouched.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  *width = mode.w;
  *height = mode.h;
  return true;
}

// A fixed estimate that needs no window; PlatformWindow_GetDecorationSize asks about the real one.
int32_t PlatformWindow_FrameHeight() { return kFrameHeightEstimate; }

namespace {

// Whether an X11 window's own visual has no alpha (at most 24 bits), asked of the X library the
// video driver loaded; false when that cannot be told.
bool X11WindowIsOpaque(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL reads the version from the struct to learn which layout the caller was built with, so it
  // must be filled in before the query.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  // RTLD_NOLOAD finds the library only if it is already in the process. A handle obtained this way
  // still holds a reference, which the dlclose below gives back.
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (x11 == nullptr) return false;
  using GetAttributes = Status (*)(Display*, Window, XWindowAttributes*);
  const auto get = reinterpret_cast<GetAttributes>(dlsym(x11, "XGetWindowAttributes"));
  XWindowAttributes attributes{};
  // The call returns 0 on failure, and the depth then means nothing. A depth of 24 passes; a
  // 32-bit visual, the usual kind with alpha, does not.
  const bool opaque = get != nullptr && get(info.info.x11.display, info.info.x11.window, &attributes) != 0 &&
                      attributes.depth <= 24;
  dlclose(x11);
  return opaque;
}

}  // namespace

bool PlatformWindow_Create(const PlatformWindowDesc& desc) {
  // There is one window at a time: the old one goes first, along with its cursors, waiting events
  // and finger slots.
  if (g_window != nullptr) PlatformWindow_Destroy();
  if (!PlatformWindow_InitVideo()) return false;
  Uint32 flags = 0;
  if (!desc.visible) flags |= SDL_WINDOW_HIDDEN;
  if (desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (desc.borderless) flags |= SDL_WINDOW_BORDERLESS;
  const int w = desc.width > 0 ? desc.width : 1;
  const int h = desc.height > 0 ? desc.height : 1;
  const char* title = desc.title != nullptr ? desc.title : "";
  if (desc.opengl) {
    // A drawing buffer with an alpha channel lets the graphics device draw a render target straight
    // into the window instead of copying it over every frame. A window nobody sees always gets one;
    // an X11 window only while the window itself stays without alpha (a 24-bit visual), since a
    // shown window with alpha may come out see-through.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool offscreen = driver != nullptr && std::strcmp(driver, "offscreen") == 0;
    const bool x11 = driver != nullptr && std::strcmp(driver, "x11") == 0;
    // Must be set before the window is made, because SDL chooses the window's visual from these
    // attributes at that point.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, offscreen || x11 ? 8 : 0);
    g_window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags | SDL_WINDOW_OPENGL);
    // X11WindowIsOpaque also answers false when it cannot tell, so in doubt the window is made
    // again without alpha. The attribute has to change between the two, or the second window would
    // ask for the same visual.
    if (g_window != nullptr && x11 && !X11WindowIsOpaque(g_window)) {
      SDL_DestroyWindow(g_window);
      SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
      g_window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags | SDL_WINDOW_OPENGL);
    }
  }
  // Reached when OpenGL was not asked for or no such window could be made. A plain window is the
  // last attempt, so success does not prove that the window supports OpenGL.
  if (g_window == nullptr) {
    g_window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  }
  if (g_window == nullptr) return false;
  g_pending.clear();
  return true;
}

void PlatformWindow_Destroy() {
  if (g_window == nullptr) return;
  // Given up first, while the window that may hold the mouse still exists.
  SDL_CaptureMouse(SDL_FALSE);
  SDL_DestroyWindow(g_window);
  g_window = nullptr;
  FreeCursors();
  // Events queued for the window die with it, so a quit posted before the window went does not
  // reach the next pass.
  SDL_PumpEvents();
  // This empties the whole queue, so events with no tie to the window, such as device changes, are
  // lost as well.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  g_pending.clear();
  // The lift of a finger still down may have been flushed just now; without this its device would
  // stay taken.
  for (FingerSlot& slot : g_fingers) slot.used = false;
}

bool PlatformWindow_Exists() { return g_window != nullptr; }
void* PlatformWindow_Handle() { return g_window; }

void PlatformWindow_Show() {
  if (g_window != nullptr) SDL_ShowWindow(g_window);
}

void PlatformWindow_Focus() {
  if (g_window == nullptr) return;
  SDL_RaiseWindow(g_window);
}

void PlatformWindow_SetTitle(const char* utf8) {
  if (g_window != nullptr) SDL_SetWindowTitle(g_window, utf8 != nullptr ? utf8 : "");
}

bool PlatformWindow_GetClientSize(int32_t* width, int32_t* height) {
  if (g_window == nullptr) return false;
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(g_window, &w, &h);
  *width = w;
  *height = h;
  return true;
}

void PlatformWindow_GetDecorationSize(int32_t* extraWidth, int32_t* extraHeight) {
  *extraWidth = 0;
  *extraHeight = 0;
  int top = 0, left = 0, bottom = 0, right = 0;
  // The outputs stay 0 without a window or when the driver cannot tell the border sizes.
  if (g_window != nullptr && SDL_GetWindowBordersSize(g_window, &top, &left, &bottom, &right) == 0) {
    *extraWidth = left + right;
    *extraHeight = top + bottom;
  }
}

void PlatformWindow_SetClientSize(int32_t width, int32_t height) {
  if (g_window != nullptr && width > 0 && height > 0) SDL_SetWindowSize(g_window, width, height);
}

void PlatformWindow_SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight) {
  if (g_window == nullptr) return;
  // SDL refuses limits of zero or less, so a missing minimum is passed as 1.
  SDL_SetWindowMinimumSize(g_window, minWidth > 0 ? minWidth : 1, minHeight > 0 ? minHeight : 1);
  // The library keeps "no limit" as 0; a limit on one side only leaves the other open.
  const int openSide = 16384;
  if (maxWidth > 0 || maxHeight > 0) {
    // A limit of 800 on the width alone becomes 800 by 16384.
    SDL_SetWindowMaximumSize(g_window, maxWidth > 0 ? maxWidth : openSide, maxHeight > 0 ? maxHeight : openSide);
  } else {
    SDL_SetWindowMaximumSize(g_window, openSide, openSide);
  }
}

void PlatformWindow_SetFullscreen(bool on) {
  // Desktop fullscreen covers the screen at its present resolution and does not switch the display
  // mode.
  if (g_window != nullptr) SDL_SetWindowFullscreen(g_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// While this is on, mouse moves and releases outside the window still arrive, so a drag can leave
// the window and end there.
void PlatformWindow_CaptureMouse(bool on) {
  if (g_window != nullptr) SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

void PlatformWindow_SetCursor(int32_t tableIndex) {
  // g_videoStarted stays true if the video part is shut down elsewhere, so SDL is asked as well.
  if (!g_videoStarted || SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  // Index 1 hides the pointer, so the arrow at that place in CursorFor's table merely keeps the
  // later entries in position.
  if (tableIndex == 1) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  if (SDL_Cursor* c = CursorFor(tableIndex)) SDL_SetCursor(c);
  // Runs even when no cursor was found: an unknown index after a hidden pointer brings back the
  // last shape.
  SDL_ShowCursor(SDL_ENABLE);
}

// The quit joins the end of SDL's queue, so PlatformWindow_PollEvent returns it after the events
// already there. Destroying the window before then discards it.
void PlatformWindow_PostQuit() {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
  SDL_Event ev{};
  ev.type = SDL_QUIT;
  SDL_PushEvent(&ev);
}

bool PlatformWindow_PollEvent(PlatformEvent* out) {
  // Goes round again for each dropped event, so false means that nothing is waiting, not that one
  // event was of no interest.
  for (;;) {
    // Characters go out before the next SDL event is taken, which keeps a key's characters ahead
    // of whatever follows that key.
    if (!g_pending.empty()) {
      *out = g_pending.front();
      g_pending.pop_front();
      return true;
    }
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return false;
    SDL_Event ev;
    if (SDL_PollEvent(&ev) == 0) return false;
    if (Translate(ev, out)) return true;
  }
}

// Reflects the events translated so far, so it changes as PlatformWindow_PollEvent works through
// the queue.
bool PlatformInput_ShiftHeld(bool rightSide) { return g_shiftHeld[rightSide ? 1 : 0]; }

// Tries the keypad's cursor meaning (without Num Lock only), then the key code, then the position.
// Keypad 7 gives 36 without Num Lock and 97 + 6 = 103 with it. A Cyrillic letter is in neither
// table, so the key in the place of A gives 65. The result is 0 when all three fail; rightSide may
// be null.
int32_t Platform_VirtualKeyFromKeycode(int32_t keycode, int32_t scancode, bool numLock, bool* rightSide) {
  bool right = false;
  int32_t vk = numLock ? 0 : KeypadWithoutNumLock(keycode);
  if (vk == 0) vk = VirtualKeyFromKeycodeOnly(keycode, &right);
  if (vk == 0) vk = VirtualKeyFromScancode(scancode);
  if (rightSide != nullptr) *rightSide = right;
  return vk;
}

// A name SDL does not know becomes its unknown key and ends as 0.
int32_t Platform_VirtualKeyFromKeyName(const char* name, bool numLock, bool* rightSide) {
  const SDL_Keycode key = SDL_GetKeyFromName(name);
  return Platform_VirtualKeyFromKeycode(key, SDL_GetScancodeFromKey(key), numLock, rightSide);
}

// Only queues the event; it takes effect when PlatformWindow_PollEvent reaches it, and SDL's own
// keyboard state does not change. A control character follows from the key-down itself, but a
// printable one needs PlatformWindow_InjectText as well.
bool PlatformWindow_InjectKey(const char* keyName, bool down, bool repeat, int32_t modifiers, bool numLock) {
  if (g_window == nullptr) return false;
  SDL_Event ev{};
  ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  ev.key.windowID = SDL_GetWindowID(g_window);
  ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  ev.key.repeat = repeat ? 1 : 0;
  ev.key.keysym.sym = SDL_GetKeyFromName(keyName);
  ev.key.keysym.scancode = SDL_GetScancodeFromKey(ev.key.keysym.sym);
  ev.key.keysym.mod = SdlModifiers(modifiers, numLock);
  // SDL returns 1 for a queued event, 0 for one an event filter removed and a negative number for
  // a failure, so only the first counts.
  return SDL_PushEvent(&ev) == 1;
}

bool PlatformWindow_InjectText(const char* utf8) {
  if (g_window == nullptr) return false;
  SDL_Event ev{};
  ev.type = SDL_TEXTINPUT;
  ev.text.windowID = SDL_GetWindowID(g_window);
  // Cut to SDL's fixed text field, with the ending zero kept. QueueText drops a character split by
  // the cut, so longer text needs several calls. The modifiers of the last key event still apply:
  // after an injected Alt key without Ctrl, this text is ignored.
  SDL_strlcpy(ev.text.text, utf8, sizeof ev.text.text);
  return SDL_PushEvent(&ev) == 1;
}

bool PlatformWindow_InjectMouseButton(int32_t button, bool down, int32_t x, int32_t y) {
  if (g_window == nullptr) return false;
  SDL_Event ev{};
  ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  ev.button.windowID = SDL_GetWindowID(g_window);
  // The reverse of MouseButton, except that any number other than 2 or 3 counts as left.
  ev.button.button = button == 2 ? SDL_BUTTON_RIGHT : button == 3 ? SDL_BUTTON_MIDDLE : SDL_BUTTON_LEFT;
  ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  ev.button.clicks = 1;
  ev.button.x = x;
  ev.button.y = y;
  return SDL_PushEvent(&ev) == 1;
}

bool PlatformWindow_InjectMouseWheel(int32_t delta) {
  if (g_window == nullptr) return false;
  SDL_Event ev{};
  ev.type = SDL_MOUSEWHEEL;
  ev.wheel.windowID = SDL_GetWindowID(g_window);
  // Counted in SDL's wheel steps. A delta of 0 is queued and reported as success, but Translate
  // then drops it.
  ev.wheel.y = delta;
  ev.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  return SDL_PushEvent(&ev) == 1;
}

// The window's real focus does not change. A loss still passes through Translate, so it also
// clears the held Shift keys and the noted modifiers.
bool PlatformWindow_InjectFocus(bool gained) {
  if (g_window == nullptr) return false;
  SDL_Event ev{};
  ev.type = SDL_WINDOWEVENT;
  ev.window.windowID = SDL_GetWindowID(g_window);
  ev.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  return SDL_PushEvent(&ev) == 1;
}

bool PlatformWindow_InjectMouseMove(int32_t x, int32_t y) {
  if (g_window == nullptr) return false;
  SDL_Event ev{};
  // The zeroed which field marks an ordinary mouse; the id for mouse copies of fingers would make
  // Translate drop the move.
  ev.type = SDL_MOUSEMOTION;
  ev.motion.windowID = SDL_GetWindowID(g_window);
  ev.motion.x = x;
  ev.motion.y = y;
  return SDL_PushEvent(&ev) == 1;
}

bool PlatformWindow_InjectFinger(int64_t finger, int32_t action, int32_t x, int32_t y) {
  if (g_window == nullptr) return false;
  int w = 0, h = 0;
  SDL_GetWindowSize(g_window, &w, &h);
  // The pixel is divided by the size below, so both sides must be above zero.
  if (w <= 0 || h <= 0) return false;
  SDL_Event ev{};
  // Action 0 is down, 1 is a move and anything else a lift. Use the same finger number throughout
  // a gesture: FingerDevice finds the slot by it, and a move or lift with no down before it is
  // dropped.
  ev.type = action == 0 ? SDL_FINGERDOWN : action == 1 ? SDL_FINGERMOTION : SDL_FINGERUP;
  ev.tfinger.touchId = 1;
  ev.tfinger.fingerId = finger;
  // The middle of the pixel, so the way back to pixels lands on it.
  ev.tfinger.x = static_cast<float>((x + 0.5) / w);
  // With a height of 480, y = 10 becomes 10.5 / 480, and FingerPixels rounds 10.5 down to 10.
  // Without the half, float rounding could land just under 10 and give 9.
  ev.tfinger.y = static_cast<float>((y + 0.5) / h);
  ev.tfinger.pressure = action == 2 ? 0.0f : 1.0f;
  return SDL_PushEvent(&ev) == 1;
}
