// Keyboard (5), Key press (9), Key release (10) and Mouse (6) events, sent once per step from the
// frame state of the keyboard and the mouse.
#pragma once
#include <cstdint>

class CInstance;

void HandleKeyboard();
void HandleMouse();

void DispatchKeyboardEvent(int32_t number);
void DispatchKeyPressEvent(int32_t number);
void DispatchKeyReleaseEvent(int32_t number);
// A pass of the Mouse event to every instance that has it.
void DispatchMouseEvent(int32_t number);
// A pass of the Mouse event to the instances under the mouse's room position.
void DispatchMouseEventAt(int32_t number);
void MouseEnterLeave_Update();

// The mouse room position HandleMouse took.
int32_t InputEvents_MouseX();
int32_t InputEvents_MouseY();

