// Game controllers and joysticks, shaped like the two controller interfaces the gamepad code was
// written against: four "XInput" slots filled by the desktop's recognised game controllers, and
// "DirectInput" devices for every other joystick (axes on the +-1000 scale, hats in hundredths of a
// degree). Also the legacy two-joystick queries. Nothing here exposes the windowing library's types.
#pragma once
#include <cstdint>

// Starts the controller layer (again after a stop); false when it cannot start.
bool PlatformPads_Start();
void PlatformPads_Stop();
// Brings every device's state up to date (the window's pump does it too; this also works without).
void PlatformPads_Refresh();

// XInput-shaped slots 0 to 3. Buttons: bit 0 d-pad up, 1 down, 2 left, 3 right, 4 start, 5 back,
// 6 left stick, 7 right stick, 8 left shoulder, 9 right shoulder, 12 A, 13 B, 14 X, 15 Y.
// Thumb Y is positive up.
struct PlatformXInputState {
  uint16_t buttons;
  uint8_t leftTrigger;
  uint8_t rightTrigger;
  int16_t thumbLX, thumbLY, thumbRX, thumbRY;
};
constexpr int32_t kPlatformXInputSlots = 4;
// Gives newly attached controllers the free slots, lowest first, and frees the slots of controllers
// that went away.
void PlatformXInput_Scan();
bool PlatformXInput_GetState(int32_t slot, PlatformXInputState* out);
// Motor speeds 0 to 65535.
void PlatformXInput_SetState(int32_t slot, uint16_t left, uint16_t right);
// The device subtype of the slot: 1 for a game pad; 0 when the slot is empty.
int32_t PlatformXInput_Subtype(int32_t slot);

// DirectInput-shaped devices: attached joysticks that are not game controllers.
struct PlatformDInputDevice {
  int32_t instanceId;
  uint8_t productGuid[16];  // product << 16 | vendor in the first 32 bits, zeros, then "PIDVID"
  char name[128];
};
int32_t PlatformDInput_Enumerate(PlatformDInputDevice* out, int32_t capacity);
struct PlatformJoyState {
  int32_t axisCount;  // at most 8
  int32_t buttonCount;  // at most 128
  int32_t hatCount;   // at most 4
  int32_t axes[8];    // -1000 to 1000
  uint32_t pov[4];    // hundredths of a degree clockwise from up; 0xFFFF centred
  uint8_t buttons[128];
};
// Opens the device when needed and reads it; false when it is gone.
bool PlatformDInput_Poll(int32_t instanceId, PlatformJoyState* out);
void PlatformDInput_Close(int32_t instanceId);

// The legacy joysticks: index 0 and 1 are the first two joysticks of any kind.
struct PlatformLegacyJoystick {
  char name[32];
  int32_t axes;
  int32_t buttons;
  bool hasPov;
  uint32_t buttonMask;  // buttons 1 to 32
  uint32_t position[6];  // X, Y, Z, R, U, V: 0 to 65535, 32767 at rest
  uint32_t pov;          // hundredths of a degree, 65535 centred
};
bool PlatformJoystick_Get(int32_t index, PlatformLegacyJoystick* out);

// Test seams: virtual devices that behave as attached hardware. A "controller" is recognised as a
// game controller (buttons in the standard order a, b, x, y, back, guide, start, left stick, right
// stick, left shoulder, right shoulder, d-pad up, down, left, right; axes left x, left y, right x,
// right y, left trigger, right trigger); anything else is a plain joystick. Answers the device's
// instance id, or -1.
int32_t PlatformPads_AttachVirtual(bool controller, int32_t axes, int32_t buttons, int32_t hats, uint16_t vendor,
                                   uint16_t product, const char* name);
bool PlatformPads_DetachVirtual(int32_t instanceId);
// Raw values: axes -32768 to 32767; hats as 1 up, 2 right, 4 down, 8 left.
bool PlatformPads_SetVirtualAxis(int32_t instanceId, int32_t axis, int32_t value);
bool PlatformPads_SetVirtualButton(int32_t instanceId, int32_t button, bool down);
bool PlatformPads_SetVirtualHat(int32_t instanceId, int32_t hat, int32_t bits);
