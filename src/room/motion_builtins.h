// The motion, path-following and motion-planning builtins of the Game group.
#pragma once

// Registers the builtins (with the instance builtins).
void Motion_RegisterFunctions();
