// Native bodies of the object runtime that its other files install or call: they have the builtin
// signature, so they stay inside this library (nothing outside src/scriptobj includes this header).
#pragma once
#include <cstdint>

struct RValue;
class CInstance;

// new on a native or script function: a plain object, or one whose prototype is the function's.
void JS_ConstructPlainObject(RValue& result, CInstance* function, CInstance* other, int32_t argc, RValue* args);
void JS_ConstructScriptObject(RValue& result, CInstance* function, CInstance* other, int32_t argc, RValue* args);
// The Boolean wrapper of argument 0's truth.
void JS_NewBooleanObject(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
