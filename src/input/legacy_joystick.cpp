/*
 * Sends the joystick mouse events for as long as a direction or button is held. HandleJoystick
 * decides once whether an object uses them, probes which joysticks are present when asked to, and
 * then polls those; g_mask carries both the request and the result.
 */
#include "input/legacy_joystick.h"

#include <cstdint>

#include "input/input_events.h"
#include "input/input_settings.h"
#include "platform/gamepad_sdl.h"
#include "world/event_dispatch.h"
#include "world/object_type.h"

namespace {

// Kept clear of bits 0 and 1, which record the presence of the two joysticks.
constexpr uint32_t kProbeRequest = 1u << 16;
// Axis positions run 0 to 65535; below or above these a direction counts as held.
constexpr uint32_t kLow = 20000;
constexpr uint32_t kHigh = 44000;

int32_t g_inUse = -1;  // -1 not yet decided
uint32_t g_mask = kProbeRequest;

// Covers 16 to 19 and 31 to 34 for directions, 21 to 28 and 36 to 43 for buttons.
bool EventsInUse() {
  int32_t objects = 0;
  for (int32_t first : {16, 21, 31, 36}) {
    const int32_t last = first == 16 || first == 31 ? first + 3 : first + 7;
    for (int32_t n = first; n <= last; ++n) {
      if (const EventObjectList* list = EventObjectList_Get(EVENT_MOUSE, n)) objects += list->count;
    }
  }
  return objects > 0;
}

// One joystick's held directions and buttons 1 to 8: its axis numbers start at `axes`, its buttons
// at `buttons` + 1.
void SendJoystick(int32_t index, int32_t axes, int32_t buttons) {
  PlatformLegacyJoystick j;
  if (!PlatformJoystick_Get(index, &j)) return;
  // The two axes are tested separately, so a diagonal sends two events.
  if (j.position[0] < kLow) DispatchMouseEvent(axes);
  if (j.position[0] > kHigh) DispatchMouseEvent(axes + 1);
  if (j.position[1] < kLow) DispatchMouseEvent(axes + 2);
  if (j.position[1] > kHigh) DispatchMouseEvent(axes + 3);
  for (int32_t n = 1; n <= 8; ++n) {
    if ((j.buttonMask & (1u << (n - 1))) != 0) DispatchMouseEvent(buttons + n);
  }
}

}  // namespace

void Joystick_Probe() {
  if (g_inUse != 1) return;
  PlatformLegacyJoystick j;
  g_mask = (g_mask & kProbeRequest) | (PlatformJoystick_Get(0, &j) ? 1u : 0u) | (PlatformJoystick_Get(1, &j) ? 2u : 0u);
}

void Joystick_RequestProbe() { g_mask |= kProbeRequest; }

void Joystick_Reset() {
  g_inUse = -1;
  g_mask = kProbeRequest;
}

void HandleJoystick() {
  if (g_InputSettings.noDirectInput) return;
  if (g_inUse < 0) g_inUse = EventsInUse() ? 1 : 0;
  if (g_inUse == 0) return;
  if ((g_mask & kProbeRequest) != 0) {
    // Cleared here because Joystick_Probe preserves the bit; otherwise each step would probe
    // again.
    g_mask &= ~kProbeRequest;
    Joystick_Probe();
  }
  if ((g_mask & 1u) != 0) SendJoystick(0, 16, 20);
  if ((g_mask & 2u) != 0) SendJoystick(1, 31, 35);
}
