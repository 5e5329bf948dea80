// Functions of shared libraries that the game brings along in its program folder, defined once by
// library, name and argument kinds and then called by index from scripts and extension packages.
// Main thread only.
#pragma once
#include <cstdint>

struct RValue;

constexpr int32_t kExternalMaxArguments = 16;
// Above this many arguments every argument must be a real.
constexpr int32_t kExternalMaxMixedArguments = 4;

// Defines a function and answers its index, or -1 (with the reason on the debug console). The
// convention is accepted and not used: every function is called the one way of this platform.
// textArgs[i] marks argument i as a text; the library loads from the program folder only.
int32_t DLL_Define(const char* library, const char* name, int32_t convention, int32_t argc, const bool* textArgs,
                   bool textResult);
// Calls function `index` with argc arguments; the result is a real 0 unless the function ran.
void DLL_Call(int32_t index, int32_t argc, const RValue* args, RValue* result);
// Unloads the library that definitions of this name (or its resolved path) loaded; their calls
// then do nothing until the function is defined again.
void DLL_Free(const char* library);

// Forgets every definition and unloads what they loaded (tests).
void DLL_FreeAll();

// The runner's "-ext" switch, read at each call: while it is set no external function runs.
void External_BindCallSwitch(const bool* callsOff);

// The external_* builtins (not in Steam mode), registered among the miscellaneous ones.
void External_RegisterFunctions();
