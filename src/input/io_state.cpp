/*
 * Keeps two copies of the keyboard, mouse and touch state. The live writers change g_IOLive as
 * events arrive, and IO_Update copies it into g_IOFrame, which the accessors read, so an event
 * arriving during a step does not alter what that step sees. Down states carry over between steps,
 * while pressed, released and wheel flags are handed over once and then cleared on the live side.
 * IO_Start must run first, since it fills the key map and opens the recording.
 */
#include "input/io_state.h"

#include <bit>
#include <cstring>

#include "platform/input_sdl.h"
#include "input/gamepad.h"
#include "input/input_record.h"
#include "input/input_settings.h"
#include "input/virtual_keys.h"
#include "runtime/utf8.h"

InputFrameState g_IOFrame;
// Counts the units in the live keyboard string and is the index the next typed unit goes to, so
// whatever rewrites that string must set it too.
int32_t g_KeyboardStringLength = 0;
LiveInputState g_IOLive;
PointerRecord g_LivePointers[kPointerRecordCount];
InputSettings g_InputSettings;

void Input_ClearRecording() {
  g_InputSettings.record = false;
  g_InputSettings.playback = false;
}

void Input_SetRecord(const std::string& file) {
  g_InputSettings.record = true;
  g_InputSettings.recordFile = file;
}

void Input_SetPlayback(const std::string& file) {
  g_InputSettings.playback = true;
  g_InputSettings.recordFile = file;
}

void Input_SetNoDirectInput(bool on) { g_InputSettings.noDirectInput = on; }

namespace {

constexpr int32_t kKeyboardStringLimit = 1023;  // typing past it keeps only the last character
constexpr int32_t kBackspace = 8;
constexpr int32_t kKeyLeftShift = 160;  // the right one is 161

bool ValidKey(int32_t key) { return key >= 0 && key <= 255; }
bool ValidButton(int32_t button) { return button >= 1 && button <= 3; }
bool ValidDevice(int32_t device) { return device >= 0 && device < kMouseDeviceCount; }
// Each device owns three entries, one per button: button 2 of device 1 is 1 * 3 + 2 - 1 = 4.
int32_t MouseEntry(int32_t button, int32_t device) { return device * 3 + button - 1; }
// One bit stands for eight keys, so 32 bits cover all 256: key 160 sets bit 20. IO_CopyLiveState
// looks only at marked words, so a pressed or released byte set without this would go unnoticed.
void MarkKey(int32_t key) { g_IOLive.keyWordsMarked |= uint32_t{1} << (key >> 3); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life cycle

void IO_Start() {
  std::memset(g_IOFrame.pointers, 0, sizeof g_IOFrame.pointers);
  LiveInputState& l = g_IOLive;
  std::memset(l.fingerDown, 0, sizeof l.fingerDown);
  std::memset(l.fingerPressed, 0, sizeof l.fingerPressed);
  std::memset(l.fingerReleased, 0, sizeof l.fingerReleased);
  IO_ClearState();
  // IO_ClearState leaves the map alone, so remapped keys survive a clear and return to themselves
  // here.
  for (int32_t i = 0; i < 256; ++i) g_IOFrame.keyMap[i] = i;
  g_IOLive.pushFrameFirst = true;
  InputRecord_Open();
  VirtualKeys_Start();
}

void IO_Update() {
  InputFrameState& f = g_IOFrame;
  ++f.frameCounter;
  // The copy below only sets pressed and released bytes to 1, so they must be zeroed first. In
  // playback this also keeps the last record's flags from repeating once the file has ended.
  std::memset(f.keyPressed, 0, sizeof f.keyPressed);
  std::memset(f.keyReleased, 0, sizeof f.keyReleased);
  std::memset(f.wheelUp, 0, sizeof f.wheelUp);
  std::memset(f.wheelDown, 0, sizeof f.wheelDown);
  std::memset(f.mousePressed, 0, sizeof f.mousePressed);
  std::memset(f.mouseReleased, 0, sizeof f.mouseReleased);
  // Returning here leaves the live state, the gamepads and the virtual keys out of the step.
  if (InputRecord_Playing()) {
    InputRecord_Read();
    return;
  }
  IO_CopyLiveState();
  Gamepads_Update();
  VirtualKeys_Update();
  // Written last, so that the record holds the frame after the updates above.
  if (InputRecord_Recording()) InputRecord_Write();
}

void IO_End() {
  InputRecord_Close();
  Gamepads_End();
  VirtualKeys_Free();
}

void IO_CopyLivePointerInput() { std::memcpy(g_IOFrame.pointers, g_LivePointers, sizeof g_IOFrame.pointers); }

void IO_CopyLiveState() {
  InputFrameState& f = g_IOFrame;
  LiveInputState& l = g_IOLive;
  // On the first copy after IO_Start the frame overwrites the live keys, mouse buttons and wheel,
  // which discards what events set in the meantime. Positions and fingers are not included.
  if (l.pushFrameFirst) {
    l.pushFrameFirst = false;
    l.lastChar = f.lastChar;
    std::memcpy(l.keyboardString, f.keyboardString, sizeof l.keyboardString);
    l.lastKey = f.lastKey;
    l.key = f.key;
    std::memcpy(l.keyDown, f.keyDown, sizeof l.keyDown);
    std::memcpy(l.keyPressed, f.keyPressed, sizeof l.keyPressed);
    std::memcpy(l.keyReleased, f.keyReleased, sizeof l.keyReleased);
    l.keyWordsMarked = ~uint32_t{0};
    l.mouseButton = f.mouseButton[0];
    l.mouseLastButton = f.mouseLastButton[0];
    std::memcpy(l.mouseDown, f.mouseDown, 3);
    std::memcpy(l.mousePressed, f.mousePressed, 3);
    std::memcpy(l.mouseReleased, f.mouseReleased, 3);
    l.wheelUp = f.wheelUp[0];
    l.wheelDown = f.wheelDown[0];
  }
  PlatformInput_GetCursorPos(&f.cursorX, &f.cursorY);
  f.windowMouseX = l.mouseX;
  f.windowMouseY = l.mouseY;
  f.deviceX[0] = l.mouseX;
  f.deviceY[0] = l.mouseY;
  f.pointers[0].x = l.mouseX;
  f.pointers[0].y = l.mouseY;
  f.pointers[0].last = 0;

  // The two Shift keys are polled: their key events report only the generic Shift.
  for (int32_t side = 0; side < 2; ++side) {
    const int32_t k = kKeyLeftShift + side;
    const bool down = PlatformInput_ShiftHeld(side == 1);
    // This is the previous step's value, so it must be read before keyDown is overwritten further
    // down. Held now and 0 before gives a press; up now and 1 before gives a release.
    const uint8_t before = f.keyDown[k];
    l.keyDown[k] = down ? 1 : 0;
    l.keyPressed[k] = down && before != 1 ? 1 : 0;
    l.keyReleased[k] = !down && before != 0 ? 1 : 0;
    if (l.keyPressed[k] != 0 || l.keyReleased[k] != 0) MarkKey(k);
  }

  f.lastKey = l.lastKey;
  f.lastChar = l.lastChar;
  if (l.stringPending) {
    l.stringPending = false;
    std::memcpy(f.keyboardString, l.keyboardString, sizeof f.keyboardString);
  }
  f.key = l.key;
  std::memcpy(f.keyDown, l.keyDown, sizeof f.keyDown);
  // Only the words of keys the pump changed: outside them every pressed and released byte is 0.
  for (uint32_t marked = l.keyWordsMarked; marked != 0; marked &= marked - 1) {
    // The lowest set bit gives the first key of its word, and marked & (marked - 1) then drops
    // that bit: a mark for key 65 is bit 8, which covers keys 64 to 71.
    const int32_t at = std::countr_zero(marked) * 8;
    for (int32_t k = at; k < at + 8; ++k) {
      if (l.keyPressed[k]) f.keyPressed[k] = 1;
      if (l.keyReleased[k]) f.keyReleased[k] = 1;
      l.keyPressed[k] = 0;
      l.keyReleased[k] = 0;
    }
  }
  l.keyWordsMarked = 0;
  f.mouseButton[0] = l.mouseButton;
  f.mouseLastButton[0] = l.mouseLastButton;
  std::memcpy(f.mouseDown, l.mouseDown, 3);
  f.wheelUp[0] = l.wheelUp;
  f.wheelDown[0] = l.wheelDown;
  for (int32_t b = 0; b < 3; ++b) {
    if (l.mousePressed[b]) f.mousePressed[b] = 1;
    if (l.mouseReleased[b]) f.mouseReleased[b] = 1;
  }
  l.wheelUp = 0;
  l.wheelDown = 0;
  std::memset(l.mousePressed, 0, sizeof l.mousePressed);
  std::memset(l.mouseReleased, 0, sizeof l.mouseReleased);
  for (int32_t d = 1; d < kMouseDeviceCount; ++d) {
    f.deviceX[d] = l.fingerX[d];
    f.deviceY[d] = l.fingerY[d];
    // A finger acts only as button 1 of its device, so device 2 uses entry 2 * 3 = 6.
    const int32_t e = MouseEntry(1, d);
    f.mouseDown[e] = l.fingerDown[d];
    if (l.fingerPressed[d]) f.mousePressed[e] = 1;
    if (l.fingerReleased[d]) f.mouseReleased[e] = 1;
    l.fingerPressed[d] = 0;
    l.fingerReleased[d] = 0;
  }
}

// Resets keys, typed text, mouse buttons and wheel in both copies, so neither the current step nor
// the next copy shows them. Fingers, pointer records, positions and the key map stay.
void IO_ClearState() {
  InputFrameState& f = g_IOFrame;
  LiveInputState& l = g_IOLive;
  f.keyboardString[0] = 0;
  std::memcpy(l.keyboardString, f.keyboardString, sizeof l.keyboardString);
  g_KeyboardStringLength = 0;
  IO_ClearKeys();
  f.mouseLastButton[0] = 0;
  f.mouseButton[0] = 0;
  l.mouseLastButton = 0;
  l.mouseButton = 0;
  f.wheelUp[0] = 0;
  f.wheelDown[0] = 0;
  l.wheelUp = 0;
  l.wheelDown = 0;
  for (int32_t b = 0; b < 3; ++b) {
    f.mouseDown[b] = f.mousePressed[b] = f.mouseReleased[b] = 0;
    l.mouseDown[b] = l.mousePressed[b] = l.mouseReleased[b] = 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Live writers

void IO_LiveKeyDown(int32_t key, int32_t, bool repeat) {
  if (!ValidKey(key)) return;
  // The map is applied on the way in, so the state arrays hold mapped keys. It can contain any
  // number, hence the second check: a key mapped outside 0 to 255 is ignored.
  const int32_t k = g_IOFrame.keyMap[key];
  if (!ValidKey(k)) return;
  LiveInputState& l = g_IOLive;
  l.previousKey = l.key;
  l.lastKey = k;
  l.key = k;
  // A press needs the key to have been up and the event not to be a repeat. If a held key was
  // cleared, its next repeat makes it down again without a new press.
  if (l.keyDown[k] != 1 && !repeat) {
    l.keyPressed[k] = 1;
    MarkKey(k);
  }
  l.keyDown[k] = 1;
}

void IO_LiveKeyUp(int32_t key, int32_t) {
  if (!ValidKey(key)) return;
  const int32_t k = g_IOFrame.keyMap[key];
  if (!ValidKey(k)) return;
  LiveInputState& l = g_IOLive;
  // Falls back to the key held before: with 65 held and 66 pressed, releasing 66 gives 65 if that
  // is still down. A repeat of 66 makes previousKey 66 as well, and since keyDown[k] is cleared
  // only afterwards, the inner test is what gives 0 instead of the released key.
  if (k == l.key) {
    const int32_t previous = l.previousKey;
    if (ValidKey(previous) && l.keyDown[previous] == 1) {
      l.key = previous == k ? 0 : previous;
    } else {
      l.key = 0;
    }
  }
  l.keyDown[k] = 0;
  // keyPressed is left alone, so a press and release inside one step report both, unlike the
  // mouse.
  l.keyReleased[k] = 1;
  MarkKey(k);
}

void IO_LiveChar(int32_t unit) {
  LiveInputState& l = g_IOLive;
  l.lastChar = static_cast<int16_t>(unit);
  l.stringPending = true;
  int32_t& count = g_KeyboardStringLength;
  // At 1023 units the one at index 1022 moves to the front and the new one lands at index 1, for a
  // length of 2. A Backspace here instead removes the moved unit and empties the string.
  if (count >= kKeyboardStringLimit) {
    l.keyboardString[0] = l.keyboardString[count - 1];
    count = 1;
    l.keyboardString[1] = 0;
  }
  if (unit == kBackspace && count > 0) {
    --count;
    l.keyboardString[count] = 0;
    return;
  }
  if (unit < 32) return;
  l.keyboardString[count] = static_cast<uint16_t>(unit);
  ++count;
  l.keyboardString[count] = 0;
}

void IO_LiveMouseMove(int32_t x, int32_t y) {
  g_IOLive.mouseX = x;
  g_IOLive.mouseY = y;
}

void IO_LiveMouseDown(int32_t button, int32_t x, int32_t y) {
  if (!ValidButton(button)) return;
  LiveInputState& l = g_IOLive;
  l.mouseLastButton = button;
  l.mouseButton = button;
  if (!l.mouseDown[button - 1]) l.mousePressed[button - 1] = 1;
  l.mouseDown[button - 1] = 1;
  if (button == 1) g_LivePointers[0] = PointerRecord{static_cast<int32_t>(0x80000003u), x, y, 0, 0};
}

void IO_LiveMouseUp(int32_t button, int32_t x, int32_t y) {
  if (!ValidButton(button)) return;
  LiveInputState& l = g_IOLive;
  l.mouseButton = 0;
  l.mouseDown[button - 1] = 0;
  l.mousePressed[button - 1] = 0;  // a press and release inside one step reports the release only
  l.mouseReleased[button - 1] = 1;
  if (button == 1) g_LivePointers[0] = PointerRecord{0, x, y, 0, 0};
}

void IO_LiveFingerDown(int32_t device, int32_t x, int32_t y) {
  if (device < 1 || device >= kMouseDeviceCount) return;
  LiveInputState& l = g_IOLive;
  if (!l.fingerDown[device]) l.fingerPressed[device] = 1;
  l.fingerDown[device] = 1;
  l.fingerX[device] = x;
  l.fingerY[device] = y;
  g_LivePointers[device] = PointerRecord{kPointerDown, x, y, 0, 0};
}

void IO_LiveFingerMove(int32_t device, int32_t x, int32_t y) {
  if (device < 1 || device >= kMouseDeviceCount) return;
  g_IOLive.fingerX[device] = x;
  g_IOLive.fingerY[device] = y;
  // A moving finger refreshes its pointer record only while it is down; otherwise the record would
  // show it as touching.
  if (g_IOLive.fingerDown[device]) g_LivePointers[device] = PointerRecord{kPointerDown, x, y, 0, 0};
}

void IO_LiveFingerUp(int32_t device, int32_t x, int32_t y) {
  if (device < 1 || device >= kMouseDeviceCount) return;
  LiveInputState& l = g_IOLive;
  l.fingerDown[device] = 0;
  l.fingerPressed[device] = 0;  // as with the mouse, a tap inside one step reports the release only
  l.fingerReleased[device] = 1;
  l.fingerX[device] = x;
  l.fingerY[device] = y;
  g_LivePointers[device] = PointerRecord{0, x, y, 0, 0};
}

// A flag, not a count: several turns within a step read as one.
void IO_LiveWheelUp() { g_IOLive.wheelUp = 1; }
void IO_LiveWheelDown() { g_IOLive.wheelDown = 1; }

// ---------------------------------------------------------------------------------------------
// Accessors

int32_t Input_GetLastChar() { return g_IOFrame.lastChar; }

void Input_SetLastChar(int32_t value) {
  // Keeps the low byte as a signed value: 65 stays 65, 200 becomes -56 and 321 becomes 65.
  const int16_t c = static_cast<int16_t>(static_cast<int8_t>(value & 0xFF));
  g_IOFrame.lastChar = c;
  g_IOLive.lastChar = c;
}

const char* Input_GetKeyboardString() {
  // A 16-bit unit takes at most three bytes in UTF-8, and one more holds the final zero. The
  // buffer is shared by all calls, so a result holds only until the next one.
  static char text[kKeyboardStringUnits * 3 + 1];
  char* out = text;
  for (int32_t i = 0; i < kKeyboardStringUnits && g_IOFrame.keyboardString[i] != 0; ++i) {
    Utf8_Encode(&out, g_IOFrame.keyboardString[i]);
  }
  *out = '\0';
  return text;
}

void Input_SetKeyboardString(const char* utf8) {
  InputFrameState& f = g_IOFrame;
  int32_t stored = 0;
  if (utf8 != nullptr && *utf8 != '\0') {
    int32_t n = Utf8_Length(utf8);
    if (n > kKeyboardStringUnits - 1) n = kKeyboardStringUnits - 1;
    const char* cursor = utf8;
    for (; stored < n; ++stored) f.keyboardString[stored] = static_cast<uint16_t>(Utf8_Decode(&cursor));
  }
  f.keyboardString[stored] = 0;
  g_KeyboardStringLength = stored;
  // Typing appends to the live string, so it must match; otherwise the next typed character would
  // bring the old text back.
  std::memcpy(g_IOLive.keyboardString, f.keyboardString, sizeof f.keyboardString);
}

int32_t Input_GetLastKey() { return g_IOFrame.lastKey; }

void Input_SetLastKey(int32_t key) {
  g_IOFrame.lastKey = key;
  g_IOLive.lastKey = key;
  // Only the live key is zeroed, so Input_GetKey keeps its value until the next copy.
  g_IOLive.key = 0;
}

int32_t Input_GetKey() { return g_IOFrame.key; }

void Input_SetKey(int32_t key) {
  // Changes the frame only; the next live copy replaces it.
  if (ValidKey(key)) g_IOFrame.key = key;
}

bool IO_KeyDown(int32_t key) { return ValidKey(key) && g_IOFrame.keyDown[key] != 0; }
bool IO_KeyPressed(int32_t key) { return ValidKey(key) && g_IOFrame.keyPressed[key] != 0; }
bool IO_KeyReleased(int32_t key) { return ValidKey(key) && g_IOFrame.keyReleased[key] != 0; }

void IO_ClearKey(int32_t key) {
  if (!ValidKey(key)) return;
  g_IOFrame.keyDown[key] = g_IOFrame.keyPressed[key] = g_IOFrame.keyReleased[key] = 0;
  g_IOLive.keyDown[key] = g_IOLive.keyPressed[key] = g_IOLive.keyReleased[key] = 0;
}

void IO_ClearKeys() {
  InputFrameState& f = g_IOFrame;
  LiveInputState& l = g_IOLive;
  f.lastKey = f.key = 0;
  f.lastChar = 0;
  l.lastKey = l.key = 0;
  l.lastChar = 0;
  std::memset(f.keyDown, 0, sizeof f.keyDown);
  std::memset(f.keyPressed, 0, sizeof f.keyPressed);
  std::memset(f.keyReleased, 0, sizeof f.keyReleased);
  std::memset(l.keyDown, 0, sizeof l.keyDown);
  std::memset(l.keyPressed, 0, sizeof l.keyPressed);
  std::memset(l.keyReleased, 0, sizeof l.keyReleased);
}

int32_t IO_GetKeyMap(int32_t key) { return ValidKey(key) ? g_IOFrame.keyMap[key] : key; }

void IO_SetKeyMap(int32_t key, int32_t code) {
  if (ValidKey(key)) g_IOFrame.keyMap[key] = code;
}

int32_t IO_GetMouseLastButton(int32_t device) { return ValidDevice(device) ? g_IOFrame.mouseLastButton[device] : 0; }
int32_t IO_GetMouseButton(int32_t device) { return ValidDevice(device) ? g_IOFrame.mouseButton[device] : 0; }

void Input_SetMouseLastButton(int32_t button, int32_t device) {
  // For device 0 the value lasts until the next live copy. Other devices have no live counterpart,
  // so IO_CopyLiveState leaves theirs alone.
  if (ValidButton(button) && ValidDevice(device)) g_IOFrame.mouseLastButton[device] = button;
}

void Input_SetMouseButton(int32_t button, int32_t device) {
  if (ValidButton(button) && ValidDevice(device)) g_IOFrame.mouseButton[device] = button;
}

bool Input_GetMouseButtonState(int32_t button, int32_t device) {
  return ValidButton(button) && ValidDevice(device) && g_IOFrame.mouseDown[MouseEntry(button, device)] != 0;
}
bool IO_MousePressed(int32_t button, int32_t device) {
  return ValidButton(button) && ValidDevice(device) && g_IOFrame.mousePressed[MouseEntry(button, device)] != 0;
}
bool IO_MouseReleased(int32_t button, int32_t device) {
  return ValidButton(button) && ValidDevice(device) && g_IOFrame.mouseReleased[MouseEntry(button, device)] != 0;
}
bool IO_WheelUp(int32_t device) { return ValidDevice(device) && g_IOFrame.wheelUp[device] != 0; }
bool IO_WheelDown(int32_t device) { return ValidDevice(device) && g_IOFrame.wheelDown[device] != 0; }

void IO_ClearMouseButton(int32_t button, int32_t device) {
  if (!ValidButton(button) || !ValidDevice(device)) return;
  const int32_t e = MouseEntry(button, device);
  g_IOFrame.mouseDown[e] = g_IOFrame.mousePressed[e] = g_IOFrame.mouseReleased[e] = 0;
  // These live fields cover the mouse only; for a finger, the next copy sets the down entry again
  // from fingerDown.
  if (device == 0) {
    g_IOLive.mouseDown[button - 1] = g_IOLive.mousePressed[button - 1] = g_IOLive.mouseReleased[button - 1] = 0;
  }
}

int32_t IO_DeviceWindowX(int32_t device) { return ValidDevice(device) ? g_IOFrame.deviceX[device] : 0; }
int32_t IO_DeviceWindowY(int32_t device) { return ValidDevice(device) ? g_IOFrame.deviceY[device] : 0; }
