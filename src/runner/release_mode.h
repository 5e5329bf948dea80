// The release-mode switch: checked or unchecked handlers behind the grid accessors and the vertex
// writers, and the checks of the direct grid accessors of compiled scripts.
#pragma once

// Keeps the flag and puts the checked (true) or the unchecked (false) handlers in place.
void Code_SetReleaseMode(bool checked);
bool Code_GetReleaseMode();
