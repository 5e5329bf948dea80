// What the window hands to the keyboard and mouse state as events arrive (the live state; the
// frame state is built from it once per step). The input module installs its live writers here;
// until then every hook does nothing.
#pragma once
#include <cstdint>

class IniFile;

struct LiveInputHooks {
  // Key codes are virtual-key numbers; modifiers: bit 0 Shift, bit 1 Alt, bit 2 Ctrl.
  void (*keyDown)(int32_t key, int32_t modifiers, bool repeat);  // IO_LiveKeyDown
  void (*keyUp)(int32_t key, int32_t modifiers);                 // IO_LiveKeyUp
  void (*character)(int32_t unit);                               // IO_LiveChar: one UTF-16 unit
  void (*mouseMove)(int32_t x, int32_t y);                       // live mouse position, client pixels
  void (*mouseDown)(int32_t button, int32_t x, int32_t y);       // IO_LiveMouseDown: 1 left, 2 right, 3 middle
  void (*mouseUp)(int32_t button, int32_t x, int32_t y);         // IO_LiveMouseUp
  // A finger on a touch screen as mouse device 1 to 9, client pixels (IO_LiveFinger*).
  void (*fingerDown)(int32_t device, int32_t x, int32_t y);
  void (*fingerMove)(int32_t device, int32_t x, int32_t y);
  void (*fingerUp)(int32_t device, int32_t x, int32_t y);
  // IO_LiveWheelUp / IO_LiveWheelDown; modifiers add bit 3 left, 4 right, 5 middle button.
  void (*wheelUp)(int32_t modifiers, int32_t x, int32_t y);
  void (*wheelDown)(int32_t modifiers, int32_t x, int32_t y);
  // Joysticks or gamepads came or went: probe the joysticks, re-scan the pads.
  void (*devicesChanged)();
  // Gamepad records made before the window, and the pads started once it exists.
  void (*createPads)();
  void (*startPads)();
  // options.ini's virtual buttons ([IO_VIRTUAL_BUTTONS], [IO_BUTTON_<n>]): VirtualKeys_LoadOptions.
  void (*loadVirtualKeys)(const IniFile* optionsIni);
};
extern LiveInputHooks g_LiveInput;

// Puts every hook back to its default (does nothing).
void LiveInput_ResetHooks();
