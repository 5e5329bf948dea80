/*
 * Reads game pads through SDL along two separate paths. Devices SDL knows as game controllers are
 * put into a fixed set of slots by PlatformXInput_Scan and then read by slot number; other
 * joysticks are enumerated, then opened on their first poll and kept in a map by SDL instance id.
 * PlatformPads_Start has to succeed before either path finds a device, and PlatformPads_Stop
 * closes every handle held here. The virtual devices for tests appear to SDL as ordinary
 * joysticks, so they travel through the same code as real ones.
 */
#include "platform/gamepad_sdl.h"

#include <SDL.h>

#include <cstring>
#include <map>

namespace {

bool g_started = false;
// A null entry is a free slot. A pad keeps its slot number until a scan finds it detached.
SDL_GameController* g_slots[kPlatformXInputSlots] = {};
// The left and right strengths last sent to each slot, set back to 0 when the slot is emptied so
// that the next pad there is not compared with the old pad's values.
uint16_t g_rumble[kPlatformXInputSlots][2] = {};
std::map<SDL_JoystickID, SDL_Joystick*> g_joysticks;  // opened as plain joysticks
std::map<SDL_JoystickID, SDL_Joystick*> g_virtual;    // test devices, kept open to set their values

// Start and stop use the same mask because SDL counts each subsystem's starts and stops.
constexpr uint32_t kJoySubsystems = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;

// Known XInput products: always read through the controller slots.
bool KnownXInput(uint16_t vendor, uint16_t product) {
  return (vendor == 0x045E && (product == 0x028E || product == 0x02A1)) || (vendor == 0x28DE && product == 0x11FF);
}

// Returns the cached handle or opens the device on first use. A handle whose device is gone is
// closed and null returned; SDL gives a reconnected device a new instance id, so the old id finds
// nothing afterwards.
SDL_Joystick* OpenJoystick(SDL_JoystickID id) {
  auto it = g_joysticks.find(id);
  if (it != g_joysticks.end()) {
    if (SDL_JoystickGetAttached(it->second)) return it->second;
    SDL_JoystickClose(it->second);
    g_joysticks.erase(it);
    return nullptr;
  }
  // SDL opens by device index, which shifts as devices come and go, so the lasting instance id is
  // looked up afresh.
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) != id) continue;
    SDL_Joystick* j = SDL_JoystickOpen(i);
    if (j != nullptr) g_joysticks[id] = j;
    return j;
  }
  return nullptr;
}

// Hundredths of a degree clockwise from up, so right is 9000; a centred hat gives 0xFFFF.
uint32_t HatToPov(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return 0xFFFF;
  }
}

// -32768 has no positive counterpart in 16 bits, so it becomes 32767 instead of wrapping back to
// itself.
int16_t Negate(Sint16 v) { return v == -32768 ? 32767 : static_cast<int16_t>(-v); }

// Scales 0..32767 to 0..255, rounding down: 16384 gives 127 and 32767 gives 255. Negative values
// count as released.
uint8_t Trigger(Sint16 v) { return v <= 0 ? 0 : static_cast<uint8_t>(v * 255 / 32767); }

}  // namespace

bool PlatformPads_Start() {
  if (g_started) return true;
  // Without this hint SDL drops joystick input while the window lacks focus. It is set before the
  // subsystem starts.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  g_started = SDL_InitSubSystem(kJoySubsystems) == 0;
  return g_started;
}

void PlatformPads_Stop() {
  if (!g_started) return;
  for (int32_t s = 0; s < kPlatformXInputSlots; ++s) {
    if (g_slots[s] != nullptr) SDL_GameControllerClose(g_slots[s]);
    g_slots[s] = nullptr;
    g_rumble[s][0] = g_rumble[s][1] = 0;
  }
  // The handles are closed before the subsystem quits, since they are not valid after it. A
  // virtual device that was also polled is in both maps; SDL counts its opens, so it is closed
  // once for each.
  for (auto& entry : g_joysticks) SDL_JoystickClose(entry.second);
  g_joysticks.clear();
  for (auto& entry : g_virtual) SDL_JoystickClose(entry.second);
  g_virtual.clear();
  SDL_QuitSubSystem(kJoySubsystems);
  g_started = false;
}

void PlatformPads_Refresh() {
  if (g_started) SDL_GameControllerUpdate();
}

void PlatformXInput_Scan() {
  if (!g_started) return;
  // Detached pads leave first, so their slots are free for the devices found below in the same
  // scan.
  for (int32_t s = 0; s < kPlatformXInputSlots; ++s) {
    if (g_slots[s] != nullptr && !SDL_GameControllerGetAttached(g_slots[s])) {
      SDL_GameControllerClose(g_slots[s]);
      g_slots[s] = nullptr;
      g_rumble[s][0] = g_rumble[s][1] = 0;
    }
  }
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (!SDL_IsGameController(i)) continue;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    bool taken = false;
    int32_t free = -1;
    // Every slot is looked at, even after a free one is found: with slot 0 empty and this pad
    // already in slot 1, stopping early would open it twice.
    for (int32_t s = 0; s < kPlatformXInputSlots; ++s) {
      if (g_slots[s] == nullptr) {
        if (free < 0) free = s;
      } else if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(g_slots[s])) == id) {
        taken = true;
      }
    }
    if (taken || free < 0) continue;
    // If opening fails the slot stays null, and the next scan tries again.
    g_slots[free] = SDL_GameControllerOpen(i);
  }
}

bool PlatformXInput_GetState(int32_t slot, PlatformXInputState* out) {
  if (slot < 0 || slot >= kPlatformXInputSlots || g_slots[slot] == nullptr) return false;
  SDL_GameController* c = g_slots[slot];
  // A pad pulled out since the last scan still holds its slot, but is already reported as absent.
  if (!SDL_GameControllerGetAttached(c)) return false;
  // The position in this table is the bit number in the result: A is entry 12 and sets 0x1000.
  // Bits 10 and 11 have no button and stay 0.
  static const SDL_GameControllerButton kBits[16] = {
      SDL_CONTROLLER_BUTTON_DPAD_UP,      SDL_CONTROLLER_BUTTON_DPAD_DOWN,    SDL_CONTROLLER_BUTTON_DPAD_LEFT,
      SDL_CONTROLLER_BUTTON_DPAD_RIGHT,   SDL_CONTROLLER_BUTTON_START,        SDL_CONTROLLER_BUTTON_BACK,
      SDL_CONTROLLER_BUTTON_LEFTSTICK,    SDL_CONTROLLER_BUTTON_RIGHTSTICK,   SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
      SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_INVALID,     SDL_CONTROLLER_BUTTON_INVALID,
      SDL_CONTROLLER_BUTTON_A,            SDL_CONTROLLER_BUTTON_B,            SDL_CONTROLLER_BUTTON_X,
      SDL_CONTROLLER_BUTTON_Y};
  PlatformXInputState s{};
  for (int32_t bit = 0; bit < 16; ++bit) {
    if (kBits[bit] != SDL_CONTROLLER_BUTTON_INVALID && SDL_GameControllerGetButton(c, kBits[bit])) {
      s.buttons = static_cast<uint16_t>(s.buttons | (1u << bit));
    }
  }
  s.leftTrigger = Trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  s.rightTrigger = Trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  s.thumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
  // SDL's vertical axes grow downwards; the sign is turned so that up is positive.
  s.thumbLY = Negate(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
  s.thumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
  s.thumbRY = Negate(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
  *out = s;
  return true;
}

void PlatformXInput_SetState(int32_t slot, uint16_t left, uint16_t right) {
  if (slot < 0 || slot >= kPlatformXInputSlots || g_slots[slot] == nullptr) return;
  // Only changes reach the motors: a rumble lasts until the next change.
  if (g_rumble[slot][0] == left && g_rumble[slot][1] == right) return;
  g_rumble[slot][0] = left;
  g_rumble[slot][1] = right;
  SDL_GameControllerRumble(g_slots[slot], left, right, 0xFFFF);
}

int32_t PlatformXInput_Subtype(int32_t slot) {
  if (slot < 0 || slot >= kPlatformXInputSlots || g_slots[slot] == nullptr) return 0;
  return 1;
}

int32_t PlatformDInput_Enumerate(PlatformDInputDevice* out, int32_t capacity) {
  if (!g_started) return 0;
  int32_t n = 0;
  for (int i = 0; i < SDL_NumJoysticks() && n < capacity; ++i) {
    // Game controllers are left to the slots, so one pad does not show up through both paths.
    if (SDL_IsGameController(i)) continue;
    const uint16_t vendor = SDL_JoystickGetDeviceVendor(i);
    const uint16_t product = SDL_JoystickGetDeviceProduct(i);
    if (KnownXInput(vendor, product)) continue;
    PlatformDInputDevice& d = out[n++];
    std::memset(&d, 0, sizeof d);
    d.instanceId = SDL_JoystickGetDeviceInstanceID(i);
    // The ids are stored low byte first: vendor 0x045E becomes 5E 04. The marker below fills bytes
    // 10 to 15 without a terminator.
    d.productGuid[0] = static_cast<uint8_t>(vendor & 0xFF);
    d.productGuid[1] = static_cast<uint8_t>(vendor >> 8);
    d.productGuid[2] = static_cast<uint8_t>(product & 0xFF);
    d.productGuid[3] = static_cast<uint8_t>(product >> 8);
    std::memcpy(d.productGuid + 10, "PIDVID", 6);
    const char* name = SDL_JoystickNameForIndex(i);
    // The record was zeroed and the last byte is never written, so a name cut short still ends in
    // a zero.
    std::strncpy(d.name, name != nullptr ? name : "", sizeof d.name - 1);
  }
  return n;
}

bool PlatformDInput_Poll(int32_t instanceId, PlatformJoyState* out) {
  if (!g_started) return false;
  SDL_Joystick* j = OpenJoystick(instanceId);
  if (j == nullptr) return false;
  PlatformJoyState s{};
  // The counts are cut before they serve as loop bounds, so a device with 12 axes reports and
  // fills only 8.
  s.axisCount = SDL_JoystickNumAxes(j);
  if (s.axisCount > 8) s.axisCount = 8;
  s.buttonCount = SDL_JoystickNumButtons(j);
  if (s.buttonCount > 128) s.buttonCount = 128;
  s.hatCount = SDL_JoystickNumHats(j);
  if (s.hatCount > 4) s.hatCount = 4;
  for (int32_t a = 0; a < s.axisCount; ++a) {
    const int32_t v = SDL_JoystickGetAxis(j, a);
    // Each half has its own divisor, because the negative side reaches one step further: -32768
    // gives -1000 and 32767 gives 1000.
    s.axes[a] = v >= 0 ? v * 1000 / 32767 : v * 1000 / 32768;
  }
  for (int32_t b = 0; b < s.buttonCount; ++b) s.buttons[b] = SDL_JoystickGetButton(j, b) ? 0x80 : 0;
  for (int32_t h = 0; h < 4; ++h) s.pov[h] = h < s.hatCount ? HatToPov(SDL_JoystickGetHat(j, h)) : 0xFFFF;
  *out = s;
  return true;
}

// Closes only a handle opened by polling. A later poll of the same id opens it again if the device
// is still attached.
void PlatformDInput_Close(int32_t instanceId) {
  auto it = g_joysticks.find(instanceId);
  if (it == g_joysticks.end()) return;
  SDL_JoystickClose(it->second);
  g_joysticks.erase(it);
}

// Takes the current device index, not an instance id, and updates the joysticks itself, so it
// needs no PlatformPads_Refresh beforehand.
bool PlatformJoystick_Get(int32_t index, PlatformLegacyJoystick* out) {
  if (!g_started || index < 0 || index >= SDL_NumJoysticks()) return false;
  SDL_Joystick* j = OpenJoystick(SDL_JoystickGetDeviceInstanceID(index));
  if (j == nullptr) return false;
  SDL_JoystickUpdate();
  PlatformLegacyJoystick s{};
  const char* name = SDL_JoystickName(j);
  std::strncpy(s.name, name != nullptr ? name : "", sizeof s.name - 1);
  s.axes = SDL_JoystickNumAxes(j);
  s.buttons = SDL_JoystickNumButtons(j);
  s.hasPov = SDL_JoystickNumHats(j) > 0;
  // The mask has room for 32 buttons, while the count reported above stays the device's full
  // number.
  for (int b = 0; b < s.buttons && b < 32; ++b) {
    if (SDL_JoystickGetButton(j, b)) s.buttonMask |= 1u << b;
  }
  for (int a = 0; a < 6; ++a) {
    const int32_t v = a < s.axes ? SDL_JoystickGetAxis(j, a) : 0;
    // Shifts the signed range to start at 0: rest gives 32767, 32767 gives 65534, and -32768 would
    // give -1 and is raised to 0. Axes the device lacks read as rest.
    const int32_t p = v + 32767;
    s.position[a] = static_cast<uint32_t>(p < 0 ? 0 : (p > 65535 ? 65535 : p));
  }
  s.pov = s.hasPov ? HatToPov(SDL_JoystickGetHat(j, 0)) : 0xFFFF;
  *out = s;
  return true;
}

int32_t PlatformPads_AttachVirtual(bool controller, int32_t axes, int32_t buttons, int32_t hats, uint16_t vendor,
                                   uint16_t product, const char* name) {
  if (!PlatformPads_Start()) return -1;
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
  desc.naxes = static_cast<Uint16>(axes);
  desc.nbuttons = static_cast<Uint16>(buttons);
  desc.nhats = static_cast<Uint16>(hats);
  desc.vendor_id = vendor;
  desc.product_id = product;
  desc.name = name;
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) return -1;
  // The handle stays open in g_virtual because the setters below need it to change the device's
  // values.
  SDL_Joystick* j = SDL_JoystickOpen(index);
  if (j == nullptr) return -1;
  const SDL_JoystickID id = SDL_JoystickInstanceID(j);
  g_virtual[id] = j;
  return id;
}

bool PlatformPads_DetachVirtual(int32_t instanceId) {
  auto it = g_virtual.find(instanceId);
  if (it == g_virtual.end()) return false;
  // The index is found while the device is still open; SDL detaches by index, the caller knows
  // only the instance id.
  int index = -1;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == instanceId) index = i;
  }
  SDL_JoystickClose(it->second);
  g_virtual.erase(it);
  return index >= 0 && SDL_JoystickDetachVirtual(index) == 0;
}

bool PlatformPads_SetVirtualAxis(int32_t instanceId, int32_t axis, int32_t value) {
  auto it = g_virtual.find(instanceId);
  return it != g_virtual.end() && SDL_JoystickSetVirtualAxis(it->second, axis, static_cast<Sint16>(value)) == 0;
}

bool PlatformPads_SetVirtualButton(int32_t instanceId, int32_t button, bool down) {
  auto it = g_virtual.find(instanceId);
  return it != g_virtual.end() && SDL_JoystickSetVirtualButton(it->second, button, down ? 1 : 0) == 0;
}

// The bits are 1 up, 2 right, 4 down and 8 left and may be combined: 3 is up and right, which
// reads back as 4500.
bool PlatformPads_SetVirtualHat(int32_t instanceId, int32_t hat, int32_t bits) {
  auto it = g_virtual.find(instanceId);
  Uint8 value = SDL_HAT_CENTERED;
  if (bits & 1) value |= SDL_HAT_UP;
  if (bits & 2) value |= SDL_HAT_RIGHT;
  if (bits & 4) value |= SDL_HAT_DOWN;
  if (bits & 8) value |= SDL_HAT_LEFT;
  return it != g_virtual.end() && SDL_JoystickSetVirtualHat(it->second, hat, value) == 0;
}
