// The Misc group's own builtins: performing events from scripts, debug output and switches, alarms,
// variables of the global object and of instances by name, and the game speed.
#pragma once
#include <cstddef>

class tagIConsole;

// Writes a debug message: texts over 1024 characters go out in slices of 1023 characters and then
// the rest, the last write ending the line.
void DebugMessage_Write(tagIConsole& console, const char* text, size_t length);

void Misc_RegisterFunctions();
