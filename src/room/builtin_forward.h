// Calls of builtins that other subsystems register (drawing, particles, sound, dialogs, saved
// games), looked up by name at call time: the rooms sit below those subsystems and work whichever
// of them is present.
#pragma once
#include <cstdint>
#include <initializer_list>

struct RValue;
class CInstance;

// Calls the named builtin with bit copies of args (the caller keeps them); *result receives its
// answer (the caller releases it). False, with nothing called, when no builtin has that name.
bool Forward_Call(const char* name, RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The same with numbers; the answer as a real, fallback when the builtin is missing or answers no
// number.
double Forward_Real(const char* name, std::initializer_list<double> args, double fallback = 0,
                    CInstance* self = nullptr, CInstance* other = nullptr);
// Arguments for Forward_Call: a number, and a text the value owns a copy of (the caller frees it).
RValue Forward_Number(double d);
RValue Forward_Text(const char* text);
// Whether a builtin of that name is registered.
bool Forward_Exists(const char* name);
