// Input, the platform layer's per-step work and the highscore table.
// Every slot has a do-nothing default (see subsystem_interfaces.h); the subsystem fills the table
// from its install function.
#pragma once
#include <cstdint>

struct InputInterface {
  void (*ioStart)();
  void (*ioUpdate)();
  void (*ioEnd)();
  void (*copyLivePointerInput)();  // live pointer block -> the frame's copy
  void (*virtualKeysDraw)();
  void (*virtualKeysClearAll)();
  void (*handleKeyboard)();
  void (*handleJoystick)();
  void (*handleMouse)();
  void (*gesturesRelease)();
  void (*gamepadPostDiscoveredAll)();
  void (*highscoreClear)();
  void (*highscoreSaveIfChanged)();
  void (*ioClear)();  // forget held keys and buttons (focus loss, error dialogs)
};
extern InputInterface g_Input;

// Puts every slot back to its default.
void InputInterface_Reset();
