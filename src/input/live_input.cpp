/*
 * Holds the table of input hooks, filled at start-up with functions that do nothing, so a hook can
 * be called without a null test before the input module installs its own.
 */
#include "input/live_input.h"

namespace {

void NoKeyDown(int32_t, int32_t, bool) {}
void NoKeyUp(int32_t, int32_t) {}
void NoCharacter(int32_t) {}
void NoPoint(int32_t, int32_t) {}
void NoButton(int32_t, int32_t, int32_t) {}
void NoWheel(int32_t, int32_t, int32_t) {}
void Nothing() {}
void NoVirtualKeys(const IniFile*) {}

LiveInputHooks MakeDefaults() {
  // Zeroed first, so a hook added to the struct but not set below would be null.
  LiveInputHooks h{};
  h.keyDown = &NoKeyDown;
  h.keyUp = &NoKeyUp;
  h.character = &NoCharacter;
  h.mouseMove = &NoPoint;
  h.mouseDown = &NoButton;
  h.mouseUp = &NoButton;
  h.fingerDown = &NoButton;
  h.fingerMove = &NoButton;
  h.fingerUp = &NoButton;
  h.wheelUp = &NoWheel;
  h.wheelDown = &NoWheel;
  h.devicesChanged = &Nothing;
  h.createPads = &Nothing;
  h.startPads = &Nothing;
  h.loadVirtualKeys = &NoVirtualKeys;
  return h;
}

}  // namespace

LiveInputHooks g_LiveInput = MakeDefaults();

void LiveInput_ResetHooks() { g_LiveInput = MakeDefaults(); }
