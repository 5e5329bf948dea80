// The gesture settings builtins (gesture_drag_time and the rest, each setter with its getter).
#pragma once

// Registers the 22 builtins; layer games only (the interaction group calls it for every game).
void Gesture_RegisterFunctions();
