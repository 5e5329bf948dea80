/*
 * Sends each window event either to a function in g_WindowInput or to the live input code,
 * choosing anew at each call. The slots are independent, so a test can intercept a few events and
 * leave the rest live. A filled slot replaces the live call and does not run beside it.
 */
#include "doubles/window_input_double.h"

#include "input/gamepad.h"
#include "input/io_state.h"
#include "input/virtual_keys.h"
#include "input/window_input.h"

// Starts with all slots null through the member defaults. A filled slot stays in force until it is
// set back to null, so a test that fills one has to empty it for the tests after it.
WindowInputDouble g_WindowInput;

void WindowInput_KeyDown(int32_t key, int32_t modifiers, bool repeat) {
  // Returning the void call leaves the function here, which keeps the live handler from seeing the
  // same key as well.
  if (g_WindowInput.keyDown != nullptr) return g_WindowInput.keyDown(key, modifiers, repeat);
  IO_LiveKeyDown(key, modifiers, repeat);
}
void WindowInput_KeyUp(int32_t key, int32_t modifiers) {
  if (g_WindowInput.keyUp != nullptr) return g_WindowInput.keyUp(key, modifiers);
  IO_LiveKeyUp(key, modifiers);
}
void WindowInput_Character(int32_t unit) {
  if (g_WindowInput.character != nullptr) return g_WindowInput.character(unit);
  IO_LiveChar(unit);
}
void WindowInput_MouseMove(int32_t x, int32_t y) {
  if (g_WindowInput.mouseMove != nullptr) return g_WindowInput.mouseMove(x, y);
  IO_LiveMouseMove(x, y);
}
void WindowInput_MouseDown(int32_t button, int32_t x, int32_t y) {
  if (g_WindowInput.mouseDown != nullptr) return g_WindowInput.mouseDown(button, x, y);
  IO_LiveMouseDown(button, x, y);
}
void WindowInput_MouseUp(int32_t button, int32_t x, int32_t y) {
  if (g_WindowInput.mouseUp != nullptr) return g_WindowInput.mouseUp(button, x, y);
  IO_LiveMouseUp(button, x, y);
}
void WindowInput_FingerDown(int32_t device, int32_t x, int32_t y) {
  if (g_WindowInput.fingerDown != nullptr) return g_WindowInput.fingerDown(device, x, y);
  IO_LiveFingerDown(device, x, y);
}
void WindowInput_FingerMove(int32_t device, int32_t x, int32_t y) {
  if (g_WindowInput.fingerMove != nullptr) return g_WindowInput.fingerMove(device, x, y);
  IO_LiveFingerMove(device, x, y);
}
void WindowInput_FingerUp(int32_t device, int32_t x, int32_t y) {
  if (g_WindowInput.fingerUp != nullptr) return g_WindowInput.fingerUp(device, x, y);
  IO_LiveFingerUp(device, x, y);
}
void WindowInput_WheelUp(int32_t modifiers, int32_t x, int32_t y) {
  if (g_WindowInput.wheelUp != nullptr) return g_WindowInput.wheelUp(modifiers, x, y);
  // The live wheel call takes no arguments: modifiers and position reach only a filled slot.
  IO_LiveWheelUp();
}
void WindowInput_WheelDown(int32_t modifiers, int32_t x, int32_t y) {
  if (g_WindowInput.wheelDown != nullptr) return g_WindowInput.wheelDown(modifiers, x, y);
  IO_LiveWheelDown();
}
void WindowInput_DevicesChanged() {
  if (g_WindowInput.devicesChanged != nullptr) return g_WindowInput.devicesChanged();
  Gamepads_DevicesChanged();
}
void WindowInput_CreatePads() {
  // Creating and starting the pads have separate slots, so a test can replace one step and still
  // run the other.
  if (g_WindowInput.createPads != nullptr) return g_WindowInput.createPads();
  DInput_CreatePads();
}
void WindowInput_StartPads() {
  if (g_WindowInput.startPads != nullptr) return g_WindowInput.startPads();
  DInput_Init();
}
void WindowInput_LoadVirtualKeys(const IniFile* optionsIni) {
  if (g_WindowInput.loadVirtualKeys != nullptr) return g_WindowInput.loadVirtualKeys(optionsIni);
  VirtualKeys_LoadOptions(optionsIni);
}
