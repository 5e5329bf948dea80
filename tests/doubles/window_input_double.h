// What the window hands to the input library, linked into a test program in place of the input
// library's own (window_input_double.cpp): a slot a test fills records the call, an empty one
// reaches the input library.
#pragma once
#include <cstdint>

class IniFile;

struct WindowInputDouble {
  void (*keyDown)(int32_t key, int32_t modifiers, bool repeat) = nullptr;
  void (*keyUp)(int32_t key, int32_t modifiers) = nullptr;
  void (*character)(int32_t unit) = nullptr;
  void (*mouseMove)(int32_t x, int32_t y) = nullptr;
  void (*mouseDown)(int32_t button, int32_t x, int32_t y) = nullptr;
  void (*mouseUp)(int32_t button, int32_t x, int32_t y) = nullptr;
  void (*fingerDown)(int32_t device, int32_t x, int32_t y) = nullptr;
  void (*fingerMove)(int32_t device, int32_t x, int32_t y) = nullptr;
  void (*fingerUp)(int32_t device, int32_t x, int32_t y) = nullptr;
  void (*wheelUp)(int32_t modifiers, int32_t x, int32_t y) = nullptr;
  void (*wheelDown)(int32_t modifiers, int32_t x, int32_t y) = nullptr;
  void (*devicesChanged)() = nullptr;
  void (*createPads)() = nullptr;
  void (*startPads)() = nullptr;
  void (*loadVirtualKeys)(const IniFile* optionsIni) = nullptr;
};
extern WindowInputDouble g_WindowInput;
