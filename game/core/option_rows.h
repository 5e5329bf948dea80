// The option rows the title's options and the pause menu share: the controls, the colours, full
// screen and both volumes.
#pragma once

namespace game {

// Adds the five rows with their current values to the menu being built.
void AddOptionRows(bool fullscreen);
// Left or right on full screen or a volume row changes it, with its sound.
void StepOptionRows(bool fullscreen);
// A on "Edit Controls" or "Edit Colors" opens that editor; false for any other row.
bool ActivateOptionRow();

}  // namespace game
