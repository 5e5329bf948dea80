// The keyboard and mouse state scripts see. It exists twice: the live state, written by the window
// as events arrive between frames, and the frame state, built from it once per step by IO_Update and
// read by every input builtin and the keyboard and mouse events. A press that arrives between two
// steps is therefore "pressed" in exactly one step.
#pragma once
#include <cstdint>

constexpr int32_t kMouseDeviceCount = 10;
constexpr int32_t kKeyboardStringUnits = 1025;  // 1,024 characters and a terminator
constexpr int32_t kPointerRecordCount = 128;

// One record of the pointer-input state (20 bytes); record 0 is the mouse.
struct PointerRecord {
  int32_t flags;  // bit 31: the pointer is down
  int32_t x;      // window client pixels
  int32_t y;
  int32_t reserved;
  int32_t last;
};
constexpr int32_t kPointerDown = static_cast<int32_t>(0x80000000u);

struct InputFrameState {
  uint8_t keyDown[256];
  uint8_t keyPressed[256];
  uint8_t keyReleased[256];
  int32_t lastKey;
  int32_t key;
  int16_t lastChar;
  uint16_t keyboardString[kKeyboardStringUnits];
  int32_t mouseLastButton[kMouseDeviceCount];
  int32_t mouseButton[kMouseDeviceCount];
  // Entry device x 3 + button - 1.
  uint8_t mouseDown[kMouseDeviceCount * 3];
  uint8_t mousePressed[kMouseDeviceCount * 3];
  uint8_t mouseReleased[kMouseDeviceCount * 3];
  uint8_t wheelUp[kMouseDeviceCount];
  uint8_t wheelDown[kMouseDeviceCount];
  int32_t cursorX;  // the cursor's desktop position
  int32_t cursorY;
  int32_t windowMouseX;  // client pixels
  int32_t windowMouseY;
  int32_t deviceX[kMouseDeviceCount];  // client pixels; entry 0 is the mouse
  int32_t deviceY[kMouseDeviceCount];
  int32_t keyMap[256];
  int32_t frameCounter;
  uint32_t previousTouchMask;
  PointerRecord pointers[kPointerRecordCount];  // the step's copy
};
extern InputFrameState g_IOFrame;
// The character count of keyboard_string (shared by both copies).
extern int32_t g_KeyboardStringLength;

struct LiveInputState {
  uint8_t keyDown[256];
  uint8_t keyPressed[256];
  uint8_t keyReleased[256];
  uint16_t keyboardString[kKeyboardStringUnits];
  int16_t lastChar;
  int32_t lastKey;
  int32_t key;
  int32_t previousKey;  // the key held before the current one
  int32_t mouseButton;
  int32_t mouseLastButton;
  uint8_t mouseDown[3];
  uint8_t mousePressed[3];
  uint8_t mouseReleased[3];
  uint8_t wheelUp;
  uint8_t wheelDown;
  int32_t mouseX;
  int32_t mouseY;
  // Fingers as mouse devices 1 to 9 (entry 0 unused): their left button and position.
  uint8_t fingerDown[kMouseDeviceCount];
  uint8_t fingerPressed[kMouseDeviceCount];
  uint8_t fingerReleased[kMouseDeviceCount];
  int32_t fingerX[kMouseDeviceCount];
  int32_t fingerY[kMouseDeviceCount];
  bool pushFrameFirst;  // the next copy first pushes the frame state into the live state
  // Bit w: keys 8w to 8w + 7 may have a pressed or released byte set; the copy walks only these.
  uint32_t keyWordsMarked;
  // The frame's keyboard_string may differ from this one (typed into, or the frame's read from a
  // recording): the next copy takes this one whole.
  bool stringPending;
};
extern LiveInputState g_IOLive;
extern PointerRecord g_LivePointers[kPointerRecordCount];

// Life cycle.
void IO_Start();
void IO_Update();
void IO_End();
// io_clear: keyboard string, keys, device 0's buttons and wheel (frame and live).
void IO_ClearState();
// The live state becomes the frame state (the first part of IO_Update outside playback).
void IO_CopyLiveState();
// The main loop's copy of the live pointer-input state before each frame.
void IO_CopyLivePointerInput();

// Live writers (the window's events).
void IO_LiveKeyDown(int32_t key, int32_t modifiers, bool repeat);
void IO_LiveKeyUp(int32_t key, int32_t modifiers);
void IO_LiveChar(int32_t unit);
void IO_LiveMouseMove(int32_t x, int32_t y);
void IO_LiveMouseDown(int32_t button, int32_t x, int32_t y);
void IO_LiveMouseUp(int32_t button, int32_t x, int32_t y);
void IO_LiveWheelUp();
// A finger as mouse device 1 to 9 (others are ignored): its left button and position.
void IO_LiveFingerDown(int32_t device, int32_t x, int32_t y);
void IO_LiveFingerMove(int32_t device, int32_t x, int32_t y);
void IO_LiveFingerUp(int32_t device, int32_t x, int32_t y);
void IO_LiveWheelDown();

// Accessors of the frame state.
int32_t Input_GetLastChar();
void Input_SetLastChar(int32_t value);
// UTF-8, each unit encoded on its own; valid until the next call.
const char* Input_GetKeyboardString();
void Input_SetKeyboardString(const char* utf8);
int32_t Input_GetLastKey();
void Input_SetLastKey(int32_t key);
int32_t Input_GetKey();
void Input_SetKey(int32_t key);
bool IO_KeyDown(int32_t key);
bool IO_KeyPressed(int32_t key);
bool IO_KeyReleased(int32_t key);
void IO_ClearKey(int32_t key);
void IO_ClearKeys();
int32_t IO_GetKeyMap(int32_t key);
void IO_SetKeyMap(int32_t key, int32_t code);
int32_t IO_GetMouseLastButton(int32_t device);
int32_t IO_GetMouseButton(int32_t device);
void Input_SetMouseLastButton(int32_t button, int32_t device);
void Input_SetMouseButton(int32_t button, int32_t device);
bool Input_GetMouseButtonState(int32_t button, int32_t device);
bool IO_MousePressed(int32_t button, int32_t device);
bool IO_MouseReleased(int32_t button, int32_t device);
bool IO_WheelUp(int32_t device);
bool IO_WheelDown(int32_t device);
void IO_ClearMouseButton(int32_t button, int32_t device);
// Window position of a mouse device (0 to 9; others read 0).
int32_t IO_DeviceWindowX(int32_t device);
int32_t IO_DeviceWindowY(int32_t device);
