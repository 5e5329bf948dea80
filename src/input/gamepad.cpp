/*
 * Keeps one table of gamepads, with the XInput pads in the first slots and the DirectInput pads
 * after them, and turns platform state into button and axis values. DInput_CreatePads has to run
 * before Gamepads_Init, which fills the table and binds devices to pads. After that,
 * Gamepads_Update reads new values, and Gamepads_DevicesChanged handles arrivals and removals. A
 * change of a pad's connected flag posts a system event with its slot. Scripts' button and axis
 * constants go through GamepadMapButton and GamepadMapAxis to become indexes into a pad's arrays.
 */
#include "input/gamepad.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "data/ds_builders.h"
#include "http/async_requests.h"
#include "platform/gamepad_sdl.h"
#include "archive/archive_header.h"
#include "input/input_settings.h"
#include "input/gamepad_mapping.h"
#include "input/legacy_joystick.h"
#include "runtime/console.h"

namespace {

constexpr int32_t kXInputButtons = 16;
constexpr int32_t kXInputAxes = 4;
constexpr int32_t kDInputButtons = 128;
constexpr int32_t kDInputAxes = 40;
constexpr int32_t kMappedButtons = 17;
constexpr int32_t kMappedAxes = 4;
// Flags combined with an index: 0x3002 given to ButtonRead means the negative half of axis 2, and
// 0x8001 given to AxisValue means axis 1 with its sign flipped.
constexpr int32_t kAxisAsButton = 0x1000;
constexpr int32_t kAxisNegative = 0x2000;
constexpr int32_t kAxisIgnored = 0x4000;
constexpr int32_t kAxisInverted = 0x8000;
constexpr int32_t kGpFirst = 0x8001;  // gp_face1

// Slots below kXInputPads own their device; the later ones borrow theirs from g_dinputPads.
// Deleting through the table must therefore stop at kXInputPads, or those pads would be freed
// twice.
std::vector<GamepadDevice*> g_table;
GamepadDevice* g_dinputPads[kDInputPads] = {};
std::vector<GamepadDevice*> g_freePads;  // a stack: the back is taken first
bool g_xinputLoaded = false;
bool g_mappingsLoaded = false;

// An enumerated device and the pad it drives. The pad is borrowed, and null when none was free;
// the mapping is null when GamepadMapping_Find knows none for the product GUID.
struct DInputDevice {
  int32_t instanceId;
  uint8_t productGuid[16];
  std::string name;
  GamepadDevice* pad;
  const GamepadMapping* mapping;
};
std::vector<DInputDevice> g_devices;

bool NoDirectInput() { return g_InputSettings.noDirectInput; }
// Needs both the platform layer started and bit 4 of the archive's option flags; without either,
// the XInput slots exist but stay disconnected.
bool PollXInput() { return g_xinputLoaded && (g_ArchiveHeader.optionFlags & 4) != 0; }

int32_t SlotOf(const GamepadDevice* pad) {
  for (size_t i = 0; i < g_table.size(); ++i) {
    if (g_table[i] == pad) return static_cast<int32_t>(i);
  }
  return -1;
}

// The slot in the event is the table index, or -1 for a pad that is not in the table. Nothing is
// posted if the map could not be created.
void PostGamepadEvent(const char* type, int32_t slot) {
  const int32_t map = CreateDsMap(2, "event_type", 0.0, type, "pad_index", static_cast<double>(slot), nullptr);
  if (map >= 0) Async_PostMapEvent(map, kGamepadSystemEvent);
}

GamepadDevice* TakeFreePad() {
  if (g_freePads.empty()) return nullptr;
  GamepadDevice* pad = g_freePads.back();
  g_freePads.pop_back();
  return pad;
}

// Goes on the back of the stack, so the pad released last is the next one handed out.
void ReturnPad(GamepadDevice* pad) {
  if (pad != nullptr) g_freePads.push_back(pad);
}

// Treats every DirectInput pad as free again, whatever is bound to it, so it belongs only where
// the devices are about to be bound afresh.
void FreeStackInOrder() {
  g_freePads.clear();
  // The first device takes slot 4: the stack's back holds pad 0.
  for (int32_t i = kDInputPads - 1; i >= 0; --i) {
    if (g_dinputPads[i] != nullptr) g_freePads.push_back(g_dinputPads[i]);
  }
}

DInputDevice MakeDevice(const PlatformDInputDevice& d) {
  DInputDevice device{};
  device.instanceId = d.instanceId;
  std::memcpy(device.productGuid, d.productGuid, 16);
  device.mapping = GamepadMapping_Find(d.productGuid);
  device.name = device.mapping != nullptr ? device.mapping->name : std::string(d.name);
  device.pad = nullptr;
  return device;
}

// Reads one mapping entry from the raw values. An entry with no source, or with an index the
// device lacks, gives 0 instead of being left out, so the positions after it do not shift.
float MappedSource(const GamepadMappingEntry& e, bool forButton, const std::vector<float>& buttons,
                   const std::vector<float>& axes, int32_t hatBits[4], std::vector<bool>* buttonUsed,
                   std::vector<bool>* axisUsed) {
  const auto inRange = [](int32_t i, size_t n) { return i >= 0 && static_cast<size_t>(i) < n; };
  switch (e.kind) {
    case kMapAxis:
      if (!inRange(e.index, axes.size())) return 0;
      // Brings an axis from -1..1 to 0..1, so a trigger resting at -1 reads 0. The axis is not
      // marked as used here, and so ReadMapped can still list it among the extra axes.
      if (forButton) return (1 + axes[e.index]) / 2;
      (*axisUsed)[e.index] = true;
      return axes[e.index];
    case kMapButton:
      if (!inRange(e.index, buttons.size())) return 0;
      if (forButton) (*buttonUsed)[e.index] = true;
      return buttons[e.index];
    case kMapHat:
      if (e.index < 0 || e.index > 3) return 0;
      return (hatBits[e.index] & e.mask) != 0 ? 1.0f : 0.0f;
    default:
      return 0;
  }
}

// Puts the mapped controls first in a fixed order, then appends the raw ones no entry has used.
// With 12 raw buttons, 10 of them taken by button entries, the pad ends up with 17 + 2 = 19
// buttons.
void ReadMapped(DInputDevice& d, const std::vector<float>& buttons, const std::vector<float>& axes,
                int32_t hatBits[4]) {
  // The order here is the button index scripts get: GamepadMapButton turns gp_face1 into 0, which
  // is kMapA. Reordering it would change what the constants read.
  static const int32_t kButtonEntries[kMappedButtons] = {
      kMapA,       kMapB,         kMapX,        kMapY,      kMapLeftShoulder, kMapRightShoulder,
      kMapLeftTrigger, kMapRightTrigger, kMapGuide, kMapStart, kMapLeftStick,   kMapRightStick,
      kMapDpUp,    kMapDpDown,    kMapDpLeft,   kMapDpRight, kMapBack};
  static const int32_t kAxisEntries[kMappedAxes] = {kMapLeftX, kMapLeftY, kMapRightX, kMapRightY};
  std::vector<bool> buttonUsed(buttons.size(), false);
  std::vector<bool> axisUsed(axes.size(), false);
  std::vector<float> outButtons;
  std::vector<float> outAxes;
  for (int32_t entry : kButtonEntries) {
    outButtons.push_back(MappedSource(d.mapping->entries[entry], true, buttons, axes, hatBits, &buttonUsed, &axisUsed));
  }
  for (int32_t entry : kAxisEntries) {
    outAxes.push_back(MappedSource(d.mapping->entries[entry], false, buttons, axes, hatBits, &buttonUsed, &axisUsed));
  }
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (!buttonUsed[i]) outButtons.push_back(buttons[i]);
  }
  for (size_t i = 0; i < axes.size(); ++i) {
    if (!axisUsed[i]) outAxes.push_back(axes[i]);
  }
  d.pad->Resize(static_cast<int32_t>(outButtons.size()), static_cast<int32_t>(outAxes.size()));
  d.pad->SetValues(outButtons.data(), outAxes.data());
}

void DInput_Poll(DInputDevice& d) {
  PlatformJoyState s;
  if (!PlatformDInput_Poll(d.instanceId, &s)) {
    // The device keeps its pad, so a later poll that succeeds reconnects it in the same slot.
    if (d.pad != nullptr) d.pad->SetConnected(false);
    return;
  }
  if (d.pad == nullptr) return;
  std::vector<float> buttons(static_cast<size_t>(s.buttonCount));
  for (int32_t b = 0; b < s.buttonCount; ++b) buttons[b] = s.buttons[b] != 0 ? 1.0f : 0.0f;
  std::vector<float> axes(static_cast<size_t>(s.axisCount));
  // The low 16 bits are taken as a signed number in thousandths: 500 becomes 0.5.
  for (int32_t a = 0; a < s.axisCount; ++a) axes[a] = static_cast<float>(static_cast<int16_t>(s.axes[a])) / 1000.0f;
  int32_t hatBits[4] = {};
  for (int32_t h = 0; h < s.hatCount; ++h) hatBits[h] = Gamepad_PovToBits(s.pov[h]);
  if (d.mapping != nullptr) {
    ReadMapped(d, buttons, axes, hatBits);
  } else {
    for (int32_t h = 0; h < s.hatCount; ++h) {
      // Without a mapping, each hat adds four buttons after the real ones, in the order up, right,
      // down, left. With 10 buttons and one hat, hat up is button 10.
      for (int32_t bit : {1, 2, 4, 8}) buttons.push_back((hatBits[h] & bit) != 0 ? 1.0f : 0.0f);
    }
    d.pad->Resize(static_cast<int32_t>(buttons.size()), static_cast<int32_t>(axes.size()));
    d.pad->SetValues(buttons.data(), axes.data());
  }
  // Comes after the values, so a pad already holds its first reading when the discovery event is
  // posted.
  d.pad->SetConnected(true);
}

void XInput_ReadPad(GamepadDevice* pad, const PlatformXInputState& s) {
  float buttons[kXInputButtons];
  for (int32_t i = 0; i < kXInputButtons; ++i) buttons[i] = (s.buttons >> i & 1u) != 0 ? 1.0f : 0.0f;
  // XInput's button mask has no bits for the triggers, so they take places 10 and 11. Full travel
  // is 255 / 256, just under 1.
  buttons[10] = static_cast<float>(s.leftTrigger) / 256.0f;
  buttons[11] = static_cast<float>(s.rightTrigger) / 256.0f;
  const float axes[kXInputAxes] = {s.thumbLX / 32768.0f, s.thumbLY / 32768.0f, s.thumbRX / 32768.0f,
                                   s.thumbRY / 32768.0f};
  pad->SetValues(buttons, axes);
}

// The trailing parentheses zero the array. A count of 0 gives null, which delete[] accepts and the
// loops never touch.
float* NewArray(int32_t n) { return n > 0 ? new float[static_cast<size_t>(n)]() : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// GamepadDevice

GamepadDevice::GamepadDevice(int32_t buttons, int32_t axes)
    : buttonCount(buttons),
      axisCount(axes),
      buttonsLast(NewArray(buttons)),
      buttonsCurrent(NewArray(buttons)),
      axesCurrent(NewArray(axes)),
      axesLast(NewArray(axes)) {
  StartupConsole.Output("GAMEPAD: %d axis values (last) at 0x%x\n", axes,
                        static_cast<unsigned>(reinterpret_cast<uintptr_t>(axesLast)));
}

GamepadDevice::~GamepadDevice() {
  delete[] buttonsLast;
  delete[] buttonsCurrent;
  delete[] axesCurrent;
  delete[] axesLast;
}

// A changed count drops both the current and the previous values of that kind. After the next
// SetValues the previous ones are 0, so a button held across the change reads as newly pressed.
void GamepadDevice::Resize(int32_t buttons, int32_t axes) {
  if (buttons != buttonCount) {
    delete[] buttonsLast;
    delete[] buttonsCurrent;
    buttonsLast = NewArray(buttons);
    buttonsCurrent = NewArray(buttons);
    buttonCount = buttons;
  }
  if (axes != axisCount) {
    delete[] axesCurrent;
    delete[] axesLast;
    axesCurrent = NewArray(axes);
    axesLast = NewArray(axes);
    axisCount = axes;
  }
}

void GamepadDevice::ClearValues() {
  for (int32_t i = 0; i < buttonCount; ++i) buttonsLast[i] = buttonsCurrent[i] = 0;
  for (int32_t i = 0; i < axisCount; ++i) axesLast[i] = axesCurrent[i] = 0;
}

// Shifts current to last before storing, which is what ButtonPressed and ButtonReleased compare.
// Call it once per update: a second call would make both equal and lose the edge. The inputs must
// hold at least buttonCount and axisCount values.
void GamepadDevice::SetValues(const float* buttons, const float* axes) {
  for (int32_t i = 0; i < buttonCount; ++i) {
    buttonsLast[i] = buttonsCurrent[i];
    buttonsCurrent[i] = buttons[i];
  }
  for (int32_t i = 0; i < axisCount; ++i) {
    axesLast[i] = axesCurrent[i];
    axesCurrent[i] = axes[i];
  }
}

void GamepadDevice::SetConnected(bool flag) {
  if (flag != connected) {
    connected = flag;
    // Posted on a change of state only, so repeated failed polls do not repeat the event.
    PostGamepadEvent(flag ? "gamepad discovered" : "gamepad lost", SlotOf(this));
  }
  // Clears the previous values together with the current ones, so a button held when the pad is
  // lost does not report a release.
  if (!connected) ClearValues();
}

void GamepadDevice::SetDescription(const char* text) {
  if (text == nullptr || std::strncmp(text, description, sizeof description) == 0) return;
  std::strncpy(description, text, sizeof description - 1);
  // strncpy does not terminate a text that fills the space, so the last byte is set by hand.
  description[sizeof description - 1] = '\0';
}

int32_t GamepadDevice::ButtonCount() const { return connected ? buttonCount : 0; }
int32_t GamepadDevice::AxisCount() const { return connected ? axisCount : 0; }

float GamepadDevice::ButtonRead(int32_t b, bool last) const {
  if (b < 0) return 0;
  if ((b & kAxisAsButton) != 0) {
    // The flags are stripped to leave the axis number; kAxisIgnored has no other effect here.
    const int32_t axis = b & ~(kAxisAsButton | kAxisNegative | kAxisIgnored);
    if (axis >= axisCount) return 0;
    const float v = last ? axesLast[axis] : axesCurrent[axis];
    if ((b & kAxisNegative) != 0) return v < -axisDeadZone ? std::fabs(v) : 0.0f;
    return v > -axisDeadZone ? v : 0.0f;
  }
  if (b >= buttonCount) return 0;
  return last ? buttonsLast[b] : buttonsCurrent[b];
}

bool GamepadDevice::ButtonDown(int32_t b) const { return b >= 0 && ButtonRead(b, false) >= buttonThreshold; }
bool GamepadDevice::ButtonPressed(int32_t b) const {
  return b >= 0 && ButtonRead(b, false) >= buttonThreshold && ButtonRead(b, true) < buttonThreshold;
}
bool GamepadDevice::ButtonReleased(int32_t b) const {
  return b >= 0 && ButtonRead(b, false) < buttonThreshold && ButtonRead(b, true) >= buttonThreshold;
}
float GamepadDevice::ButtonValue(int32_t b) const { return ButtonRead(b, false); }

// Reads an axis with the dead zone applied, or a button's current value when kAxisAsButton is set,
// to which no dead zone applies.
float GamepadDevice::AxisValue(int32_t a) const {
  if (a < 0) return 0;
  if ((a & kAxisAsButton) != 0) {
    const int32_t b = a & ~kAxisAsButton;
    return b < buttonCount ? buttonsCurrent[b] : 0.0f;
  }
  float sign = 1;
  if ((a & kAxisInverted) != 0) {
    sign = -1;
    a &= ~kAxisInverted;
  }
  if (a >= axisCount) return 0;
  float v = axesCurrent[a];
  const float dz = axisDeadZone;
  if (dz > 0) {
    const float s = v < 0 ? -1.0f : 1.0f;
    if (std::fabs(v) < dz) {
      v = 0;
    } else if (dz >= 1) {
      v = s;
    } else {
      // Rescales what lies beyond the dead zone, so the value rises from 0 at its edge instead of
      // jumping. With a dead zone of 0.2, -0.6 becomes -(0.6 - 0.2) / 0.8 = -0.5. The branch above
      // keeps a dead zone of 1 from dividing by zero.
      v = s * (std::fabs(v) - dz) / (1 - dz);
    }
  }
  return sign * v;
}

void GamepadDevice::SetVibration(float left, float right) {
  // Kept within 0..1 because Gamepads_Update multiplies by 65535 and casts to 16 bits. Only that
  // update sends it on, and only to XInput pads.
  vibrationLeft = left < 0 ? 0 : (left > 1 ? 1 : left);
  vibrationRight = right < 0 ? 0 : (right > 1 ? 1 : right);
}

// ---------------------------------------------------------------------------------------------
// The table

int32_t Gamepad_Count() { return static_cast<int32_t>(g_table.size()); }

// Null both for a slot outside the table and for a slot that holds no pad.
GamepadDevice* Gamepad_Get(int32_t slot) {
  if (slot < 0 || slot >= Gamepad_Count()) return nullptr;
  return g_table[static_cast<size_t>(slot)];
}

void Gamepad_SetCount(int32_t n) {
  OutputConsole.Output("Attempting to set gamepadcount to %d\n", n);
  if (n < 0) n = 0;
  g_table.resize(static_cast<size_t>(n), nullptr);
}

bool Gamepad_XInputLoaded() { return g_xinputLoaded; }

bool Gamepad_LoadXInput() {
  g_xinputLoaded = PlatformPads_Start();
  return g_xinputLoaded;
}

void DInput_CreatePads() {
  // The registrar runs before the save area has the game's name: the mappings are read here, still
  // before the first enumeration.
  if (!g_mappingsLoaded) {
    g_mappingsLoaded = true;
    GamepadMapping_LoadDefaults();
  }
  for (GamepadDevice*& pad : g_dinputPads) {
    if (pad == nullptr) pad = new GamepadDevice(kDInputButtons, kDInputAxes);
  }
  FreeStackInOrder();
}

// Returns the number of devices found, or -1 when DirectInput is off or the platform layer fails
// to start. In the first case the XInput slots are still built; in the second the table is left as
// it was.
int32_t DInput_Init() {
  if (NoDirectInput()) {
    Gamepads_Init(0);
    return -1;
  }
  if (!PlatformPads_Start()) return -1;
  g_devices.clear();
  PlatformDInputDevice found[16];
  const int32_t n = PlatformDInput_Enumerate(found, 16);
  for (int32_t i = 0; i < n; ++i) g_devices.push_back(MakeDevice(found[i]));
  Gamepads_Init(kDInputPads);
  return static_cast<int32_t>(g_devices.size());
}

// Rebuilds the table with n DirectInput slots, where n must not exceed kDInputPads. The XInput
// devices are made anew, while the DirectInput pads are reused.
void Gamepads_Init(int32_t n) {
  for (int32_t s = 0; s < kXInputPads && s < Gamepad_Count(); ++s) {
    delete g_table[static_cast<size_t>(s)];
    g_table[static_cast<size_t>(s)] = nullptr;
  }
  Gamepad_SetCount(n + kXInputPads);
  for (int32_t s = 0; s < kXInputPads; ++s) g_table[static_cast<size_t>(s)] = new GamepadDevice(kXInputButtons, kXInputAxes);
  if (!NoDirectInput()) {
    FreeStackInOrder();
    for (int32_t i = 0; i < n; ++i) g_table[static_cast<size_t>(kXInputPads + i)] = g_dinputPads[i];
    int32_t bound = 0;
    for (DInputDevice& d : g_devices) {
      // Devices beyond the n slots get no pad, as it would not appear in the table.
      if (bound++ >= n) break;
      d.pad = TakeFreePad();
      if (d.pad != nullptr) d.pad->SetDescription(d.name.c_str());
    }
  }
  XInput_Scan();
}

void XInput_Scan() {
  if (!PollXInput()) return;
  PlatformXInput_Scan();
  for (int32_t s = 0; s < kXInputPads && s < Gamepad_Count(); ++s) {
    GamepadDevice* pad = g_table[static_cast<size_t>(s)];
    if (pad == nullptr) continue;
    PlatformXInputState state;
    if (!PlatformXInput_GetState(s, &state)) {
      // Emptied so that the next controller in this slot does not inherit the name, as a new one
      // is set for subtype 1 alone.
      if (pad->connected) pad->description[0] = '\0';
      pad->SetConnected(false);
      continue;
    }
    if (pad->connected) continue;
    pad->SetConnected(true);
    if (PlatformXInput_Subtype(s) == 1) pad->SetDescription("Xbox 360 Controller (XInput STANDARD GAMEPAD)");
  }
}

// Matches the new enumeration against the old list by instance id. Known devices keep their pad,
// and so their slot; new ones take a free pad, and those left over are closed.
void DInput_Reenumerate() {
  PlatformDInputDevice found[16];
  const int32_t n = PlatformDInput_Enumerate(found, 16);
  std::vector<DInputDevice> next;
  for (int32_t i = 0; i < n; ++i) {
    bool known = false;
    for (DInputDevice& d : g_devices) {
      if (d.instanceId != found[i].instanceId) continue;
      next.push_back(d);
      // Marks the old entry as moved, so the loop below does not disconnect and close a device
      // that is still in use.
      d.instanceId = -1;  // taken over
      known = true;
      break;
    }
    if (known) continue;
    DInputDevice d = MakeDevice(found[i]);
    d.pad = TakeFreePad();
    if (d.pad != nullptr) {
      d.pad->SetDescription(d.name.c_str());
      d.pad->SetConnected(true);
    }
    next.push_back(d);
  }
  for (DInputDevice& gone : g_devices) {
    if (gone.instanceId == -1) continue;
    if (gone.pad != nullptr) {
      gone.pad->SetConnected(false);
      gone.pad->description[0] = '\0';
      ReturnPad(gone.pad);
    }
    PlatformDInput_Close(gone.instanceId);
  }
  g_devices = std::move(next);
}

void Gamepads_DevicesChanged() {
  Joystick_RequestProbe();
  // Until the window has built the table there is nothing to bind devices to.
  if (g_table.empty()) return;
  XInput_Scan();
  if (!NoDirectInput()) DInput_Reenumerate();
}

void Gamepads_Update() {
  PlatformPads_Refresh();
  if (!NoDirectInput()) {
    for (DInputDevice& d : g_devices) DInput_Poll(d);
  }
  if (!PollXInput()) return;
  // Reads only pads already connected; new XInput controllers are picked up by XInput_Scan. A pad
  // that fails to answer is marked as lost here.
  for (int32_t s = 0; s < kXInputPads && s < Gamepad_Count(); ++s) {
    GamepadDevice* pad = g_table[static_cast<size_t>(s)];
    if (pad == nullptr || !pad->connected) continue;
    PlatformXInputState state;
    if (!PlatformXInput_GetState(s, &state)) {
      pad->description[0] = '\0';
      pad->SetConnected(false);
      continue;
    }
    XInput_ReadPad(pad, state);
    PlatformXInput_SetState(s, static_cast<uint16_t>(pad->vibrationLeft * 65535),
                            static_cast<uint16_t>(pad->vibrationRight * 65535));
  }
}

void Gamepads_End() {
  for (int32_t s = 0; s < kXInputPads && s < Gamepad_Count(); ++s) delete g_table[static_cast<size_t>(s)];
  // Cleared before the DirectInput pads are deleted, since its later slots point to them.
  g_table.clear();
  for (GamepadDevice*& pad : g_dinputPads) {
    delete pad;
    pad = nullptr;
  }
  g_freePads.clear();
  for (const DInputDevice& d : g_devices) PlatformDInput_Close(d.instanceId);
  g_devices.clear();
  // Freed after g_devices has been emptied, because its entries hold pointers to mappings. With
  // the flag below reset, DInput_CreatePads loads them again.
  GamepadMapping_FreeAll();
  g_mappingsLoaded = false;
  PlatformPads_Stop();
  g_xinputLoaded = false;
}

void Gamepad_PostDiscoveredAll() {
  for (size_t i = 0; i < g_table.size(); ++i) {
    if (g_table[i] != nullptr && g_table[i]->connected) PostGamepadEvent("gamepad discovered", static_cast<int32_t>(i));
  }
}

// Values below 0x8000 are raw indexes and pass through. The constants depend on the slot: 0x8003
// becomes 14 on an XInput slot, the X bit of its button mask, and 2 on a DirectInput slot.
int32_t GamepadMapButton(int32_t slot, int32_t button) {
  if (button < 0x8000) return button;
  if (slot >= 0 && slot < kXInputPads) {
    static const int32_t kXInput[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
    const int32_t k = button - kGpFirst;
    return k >= 0 && k < 16 ? kXInput[k] : 0;
  }
  const int32_t k = button - kGpFirst;
  return k >= 0 && k < 16 ? k : button;
}

// XInput counts stick up as positive, so both vertical axes come back with kAxisInverted. The
// result is meant for AxisValue; mapping it a second time on an XInput slot would give 0.
int32_t GamepadMapAxis(int32_t slot, int32_t axis) {
  if (axis < 0x8000) return axis;
  const int32_t k = axis - (kGpFirst + 16);  // gp_axislh
  if (slot >= 0 && slot < kXInputPads) {
    static const int32_t kXInput[4] = {0, kAxisInverted | 1, 2, kAxisInverted | 3};
    return k >= 0 && k < 4 ? kXInput[k] : 0;
  }
  return k >= 0 && k < 4 ? k : axis;
}

// Turns a hat angle in hundredths of a degree into bits: 1 up, 2 right, 4 down, 8 left. A low word
// of 0xFFFF means centred.
int32_t Gamepad_PovToBits(uint32_t pov) {
  if ((pov & 0xFFFF) == 0xFFFF) return 0;
  static const int32_t kBits[9] = {1, 3, 2, 6, 4, 12, 8, 9, 0};
  // Adding half a sector centres the eight 45-degree sectors on their directions: 9000 gives 11250
  // / 4500 = 2, which is right, and 31500 gives 7, which is up and left. The remainder wraps
  // angles just below 36000 back to up.
  return kBits[((pov + 2250) % 36000) / 4500];
}
