// How the actions reach the builtins of the libraries below them (drawing, particles, sound,
// dialogs, the window, the mouse, saved games): straight through the handler the library exports,
// with arguments made as the compiled game makes them.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "runtime/builtin.h"

struct RValue;
class CInstance;

// A builtin of a library below: its handler, and the name its row registers it under (what a
// recording of the calls shows).
struct ActionCallee {
  const char* name;
  BuiltinHandler handler;
};

// Calls the builtin with bit copies of args (the caller keeps them); *result receives its answer
// (the caller releases it).
void Action_Call(const ActionCallee& callee, RValue* result, CInstance* self, CInstance* other, int32_t argc,
                 RValue* args);
// The same with numbers; the answer as a real, fallback when it is no number.
double Action_Real(const ActionCallee& callee, std::initializer_list<double> args, double fallback = 0,
                   CInstance* self = nullptr, CInstance* other = nullptr);
// The same with numbers and texts mixed; the values are released afterwards, the answer dropped.
void Action_Values(const ActionCallee& callee, std::initializer_list<RValue> values, CInstance* self = nullptr,
                   CInstance* other = nullptr);
// Arguments: a number, and a text the value owns a copy of (the caller frees it).
RValue Action_Number(double d);
RValue Action_Text(const char* text);
