// Conversions and comparisons of script values as the object runtime sees them: real, int32 and
// int64 are numbers, 1 a string, 5 undefined, 12 null, 13 a bool, 6 an object. Operations that can
// run script code answer 0 ok, 1 failed (the caller raises its own TypeError) or 2 an exception is
// pending (return at once). Results are written over, not released first.
#pragma once
#include <cstdint>

#include "runtime/value.h"

class CInstance;

// The NaN this runtime produces (also the global "NaN").
double JS_NaN();

bool JS_IsPrimitive(const RValue* value);
// Installed behind the runtime's JS_IsCallable.
bool ScriptObj_IsCallable(const RValue* value);
// All exponent bits set: an infinity or NaN.
bool JS_IsInfinite(double d);

// hint: VALUE_REAL, VALUE_INT32 or VALUE_INT64 ask for a number, VALUE_STRING for a string, anything
// else is no hint.
int32_t F_JS_ToPrimitive(RValue* result, const RValue* value, uint32_t hint);
int32_t JS_Object_DefaultValue(KWObjectBase* object, RValue* result, uint32_t hint);
bool JS_ToBoolean(const RValue* value);
// Installed behind the runtime's F_JS_ToNumber; the result is a real.
int32_t ScriptObj_ToNumber(RValue* result, const RValue* value);
// The number a text reads as (NaN when it is not one), in the C locale whatever the user's.
double JS_StringToNumber(const char* text);
double JS_ToInteger(const RValue* value);
int32_t F_JS_ToInt32(RValue* result, const RValue* value);
int32_t F_JS_ToUint32(RValue* result, const RValue* value);
int32_t F_JS_ToString(RValue* result, const RValue* value);
// The text of a number as ToString gives it (NaN, infinities and zero included), into a buffer of
// at least 32 bytes; answers the end of the text.
char* JS_NumberToText(char* buffer, double d);

int32_t F_JS_ToObject(RValue* result, const RValue* value);
int32_t JS_ToObjectValue(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
int32_t JS_ToObjectNoWrap(RValue* result, const RValue* value);
// The wrapper objects of a number and of a text (class "Number", "String").
void JS_NewNumberObjectOf(RValue* result, double value);
void JS_NewStringObjectOf(RValue* result, const char* text);

bool JS_StrictEquals(const RValue* x, const RValue* y);
// Result real 1 or 0.
int32_t JS_AbstractEquals(RValue* result, const RValue* x, const RValue* y);
// x < y: result real 1, real 0 or undefined.
int32_t JS_RelationalCompare(RValue* result, const RValue* x, const RValue* y, bool leftFirst);
