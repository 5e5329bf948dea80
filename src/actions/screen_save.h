// The screen snapshot of action_snapshot.
#pragma once

// Writes what the window shows as a PNG file in the save area. A null or empty name is reported
// ("Trying to save screen to empty image file name.") and writes nothing. False when nothing was
// written.
bool Command_ScreenSave(const char* name);
