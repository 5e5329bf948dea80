// Conversions of script values to numbers and text: the compiled code's converters, the typed
// argument getters of builtins and the text form of every kind.
#pragma once
#include <cstddef>
#include <cstdint>

struct RValue;
struct StringBuilder;

const char* Value_KindName(const RValue* v);

// Converters of compiled code. An array converts its element [0][0], which is made when missing.
// Failures are fatal script errors; while errors are captured they give 0 (false).
double Value_GetReal(RValue* v);
intptr_t Value_GetPtr(RValue* v);
int64_t Value_GetInt64(RValue* v);
int32_t Value_GetInt32(RValue* v);
bool Value_GetBool(RValue* v);

// Typed getters of builtin arguments; i is 0-based. A wrong kind is a fatal script error naming the
// current builtin; while errors are captured the getter gives its default.
double Arg_GetReal(const RValue* args, int32_t i);
float Arg_GetFloat(const RValue* args, int32_t i);
int32_t Arg_GetInt32(const RValue* args, int32_t i);
uint32_t Arg_GetUInt32(const RValue* args, int32_t i);
int64_t Arg_GetInt64(const RValue* args, int32_t i);
bool Arg_GetBool(const RValue* args, int32_t i);
intptr_t Arg_GetPtrOrInt(const RValue* args, int32_t i);
// Borrowed text: a string's own text, or the printed form of a number, bool, int32, int64 or object,
// kept until the builtin call that asked for it returns (see ArgScratch).
const char* Arg_GetString(const RValue* args, int32_t i);

// Texts Arg_GetString made for non-string arguments. A caller of builtin handlers takes a mark
// before the call and releases back to it afterwards.
extern int32_t g_ArgScratchCount;
inline int32_t ArgScratch_Mark() { return g_ArgScratchCount; }
void ArgScratch_Release(int32_t mark);

// A growable text of three words: the cursor (at the terminating zero), the memory-manager block and
// its capacity in bytes. Both routines keep the text terminated and move the cursor to its end.
void Text_AppendGrow(char** cursor, char** block, size_t* capacity, const char* text);
void Value_ToString(char** cursor, char** block, size_t* capacity, const RValue* v);
void StringBuilder_AppendValue(StringBuilder* builder, const RValue* v);

// Double to integer truncation toward zero; NaN and values outside the target give its most
// negative value.
int32_t Real_TruncInt32(double d);
int64_t Real_TruncInt64(double d);
