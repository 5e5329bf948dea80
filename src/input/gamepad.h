// Gamepads: one GamepadDevice per slot, slots 0 to 3 in the XInput layout (16 buttons, 4 axes) and
// slots 4 to 11 in the DirectInput layout, filled every step from the controller layer. Connecting
// and losing a pad posts the asynchronous system event with {"event_type", "pad_index"}.
#pragma once
#include <cstdint>

class GamepadDevice {
 public:
  GamepadDevice(int32_t buttons, int32_t axes);
  ~GamepadDevice();
  GamepadDevice(const GamepadDevice&) = delete;
  GamepadDevice& operator=(const GamepadDevice&) = delete;

  void Resize(int32_t buttons, int32_t axes);
  void ClearValues();
  // last := current, then current := the given values (counts as the pad's own).
  void SetValues(const float* buttons, const float* axes);
  // A change posts "gamepad discovered" or "gamepad lost"; a pad left disconnected is cleared.
  void SetConnected(bool flag);
  void SetDescription(const char* text);
  int32_t ButtonCount() const;
  int32_t AxisCount() const;
  // b and a are raw numbers (after GamepadMapButton / GamepadMapAxis).
  bool ButtonDown(int32_t b) const;
  bool ButtonPressed(int32_t b) const;
  bool ButtonReleased(int32_t b) const;
  float ButtonValue(int32_t b) const;
  float AxisValue(int32_t a) const;
  void SetVibration(float left, float right);

  bool connected = false;
  int32_t buttonCount = 0;
  int32_t axisCount = 0;
  float* buttonsLast = nullptr;
  float* buttonsCurrent = nullptr;
  float* axesCurrent = nullptr;
  float* axesLast = nullptr;
  float buttonThreshold = 0.5f;
  float axisDeadZone = 0;
  float vibrationLeft = 0;
  float vibrationRight = 0;
  char description[512] = {};

 private:
  float ButtonRead(int32_t b, bool last) const;
};

constexpr int32_t kXInputPads = 4;
constexpr int32_t kDInputPads = 8;
constexpr int32_t kGamepadSystemEvent = 75;

int32_t Gamepad_Count();
// The pad of a slot, null outside the table or for an empty slot.
GamepadDevice* Gamepad_Get(int32_t slot);
// Resizes the table; new slots are empty.
void Gamepad_SetCount(int32_t n);

// The window's two steps: the DirectInput pads, then the devices and the table.
void DInput_CreatePads();
int32_t DInput_Init();
void Gamepads_Init(int32_t dinputSlots);
void Gamepads_Update();
void Gamepads_End();
// A device came or went: re-scan the XInput slots and, unless -nodirectinput, the other devices.
void Gamepads_DevicesChanged();
void XInput_Scan();
void DInput_Reenumerate();
// "gamepad discovered" again for every connected pad (a game restart).
void Gamepad_PostDiscoveredAll();
// Whether the controller layer started (gamepad_is_supported); started by the builtins' registrar.
bool Gamepad_XInputLoaded();
bool Gamepad_LoadXInput();

// gp_* constants to raw button and axis numbers of a slot.
int32_t GamepadMapButton(int32_t slot, int32_t button);
int32_t GamepadMapAxis(int32_t slot, int32_t axis);

// Hat position (hundredths of a degree, 0xFFFF centred) to d-pad bits 1 up, 2 right, 4 down, 8 left.
int32_t Gamepad_PovToBits(uint32_t pov);
