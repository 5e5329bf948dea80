// Conversions of script values to numbers and text: the compiled code's converters and the text
// form of every kind.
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

// The typed argument readers of builtins are the kit's (runtime/builtin_kit.h).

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
// Double to integer truncation toward zero, held to the int32 range; NaN gives 0. For positions,
// sizes and bounds, where the nearer end of the range is the sensible answer.
int32_t Real_HoldInt32(double d);
