// The legacy joystick events (Mouse event numbers 16 to 43): the first two joysticks' directions and
// buttons, sent once per step to the objects that have them.
#pragma once

// Every step, after the mouse events. Nothing with -nodirectinput or when no object has one of the
// joystick numbers (decided at the first call after each start).
void HandleJoystick();
// Which of the two joysticks are present; only while the joystick events are in use.
void Joystick_Probe();
// A device came or went: the next step probes again.
void Joystick_RequestProbe();
// A new start decides again whether the events are in use and probes at its first step.
void Joystick_Reset();
