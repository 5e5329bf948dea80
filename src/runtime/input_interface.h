// What the libraries below the input ask of it: the saved game's virtual keys, the clear of held
// keys, the debugger's pointer. The runner and the actions call the input directly.
// Every slot has a do-nothing default (see subsystem_interfaces.h); the subsystem fills the table
// from its install function.
#pragma once
#include <cstdint>

class IBuffer;

struct InputInterface {
  // The saved game's virtual-key block; the default writes none and reads none.
  void (*virtualKeysSave)(IBuffer* buffer);
  bool (*virtualKeysLoad)(IBuffer* buffer);
  void (*ioClear)();  // forget held keys and buttons (focus loss, error dialogs)
  // The primary mouse button as the window last reported it and the pointer in room coordinates,
  // for picking while the debugger holds the game (no step refreshes the frame's copy then).
  // Default: not pressed.
  bool (*debugPointer)(float* roomX, float* roomY);
};
extern InputInterface g_Input;

// Puts every slot back to its default.
void InputInterface_Reset();
