// The one way a subsystem adds builtin functions: handlers share one signature, read their
// arguments through the typed readers below, are added as a table of rows with one call, and write
// their results through the Result_ helpers.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "runtime/builtin.h"
#include "runtime/value.h"

struct RValue;
struct ValueArray;
class CInstance;
class KWObjectBase;

// Defines a builtin handler with the shared signature.
#define RZL_BUILTIN(name) \
  void name([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
            [[maybe_unused]] int32_t argc, [[maybe_unused]] RValue* args)

struct BuiltinRow {
  const char* name;
  BuiltinHandler handler;
  int32_t argc;  // -1: any number
  uint8_t flag;
};

// Adds every row in order; a row the table refuses (no name, a name over 63 characters) is skipped.
void Builtin_AddRows(const BuiltinRow* rows, size_t count);
template <size_t N>
void Builtin_AddRows(const BuiltinRow (&rows)[N]) {
  Builtin_AddRows(rows, N);
}

// One library's rows of a group whose order several libraries share (the runner keeps the order of
// its platform, window and interaction groups by name, and the handlers stay in their libraries).
struct BuiltinRowSpan {
  const BuiltinRow* rows;
  size_t count;
};
template <size_t N>
constexpr BuiltinRowSpan BuiltinRowSpan_Of(const BuiltinRow (&rows)[N]) {
  return BuiltinRowSpan{rows, N};
}
// Adds the rows of the spans in the order of the names. Answers how many names no span holds plus
// how many rows of the spans the order leaves out (nothing is added for either); 0 when they match.
size_t Builtin_AddRowsInOrder(const char* const* names, size_t count, std::initializer_list<BuiltinRowSpan> spans);
template <size_t N>
size_t Builtin_AddRowsInOrder(const char* const (&names)[N], std::initializer_list<BuiltinRowSpan> spans) {
  return Builtin_AddRowsInOrder(names, N, spans);
}

// Arguments: typed readers, i 0-based. A wrong kind is a fatal script error naming the current
// builtin; while errors are captured the reader gives its default.
// Every kind; Arg_GetReal takes a finite real itself, the commonest argument by far.
double Arg_GetRealOfAnyKind(const RValue* args, int32_t i);
inline double Arg_GetReal(const RValue* args, int32_t i) {
  const RValue& a = args[i];
  if (a.kind == VALUE_REAL && std::isfinite(a.real)) return a.real;
  return Arg_GetRealOfAnyKind(args, i);
}
float Arg_GetFloat(const RValue* args, int32_t i);
int32_t Arg_GetInt32(const RValue* args, int32_t i);
uint32_t Arg_GetUInt32(const RValue* args, int32_t i);
int64_t Arg_GetInt64(const RValue* args, int32_t i);
bool Arg_GetBool(const RValue* args, int32_t i);
intptr_t Arg_GetPtrOrInt(const RValue* args, int32_t i);
// Borrowed text: a string's own text, or the printed form of a number, bool, int32, int64 or object,
// kept until the builtin call that asked for it returns (ArgScratch in runtime/convert.h).
const char* Arg_GetString(const RValue* args, int32_t i);

// Results: each releases what the result held first.
void Result_Real(RValue& result, double d);
void Result_Bool(RValue& result, bool b);  // 1 or 0, as a real
void Result_Int64(RValue& result, int64_t i);
void Result_String(RValue& result, const char* text);  // null gives the empty string
void Result_Text(RValue& result, const char* text);    // null gives a string without text
void Result_Undefined(RValue& result);
// A new one-row array of count reals.
void Result_RealArray(RValue& result, const double* values, int32_t count);
// A value of the bool kind, 1 or 0.
void Result_BoolValue(RValue& result, bool b);
// A pointer value (texture handles, buffer addresses); the result never owns what it points at.
void Result_Pointer(RValue& result, void* pointer);
// The null value.
void Result_Null(RValue& result);
// An object value (an instance answered by the creating builtins).
void Result_Object(RValue& result, KWObjectBase* object);
// A copy of the value (shared strings and arrays gain a reference); the value may be the result itself.
void Result_Copy(RValue& result, const RValue* value);
// Takes the value over: its references move to the result and the value is left undefined.
void Result_Take(RValue& result, RValue* value);
// A new empty array the result owns; the handler fills its rows.
ValueArray* Result_NewArray(RValue& result);
// A string of n characters (terminated) whose text the handler writes through the pointer answered.
char* Result_StringOfLength(RValue& result, size_t n);
// A string that takes over a terminated memory-manager block as its text.
void Result_AdoptText(RValue& result, char* block);

// The builtin groups registered at the pre-scan, in their fixed order. Each group runs the
// registrars handed in for it, in the order they were handed in.
enum RZLFunctionGroup : int32_t {
  kRZLHighScore = 0,
  kRZLGame,
  kRZLMath,
  kRZLGraphic,
  kRZLAction,
  kRZLFile,
  kRZLResource,
  kRZLInteraction,
  kRZL3D,
  kRZLParticle,
  kRZLMisc,
  kRZLDs,
  kRZLSound,
  kRZLPhysics,
  kRZLGamepad,
  kRZLBuffers,
  kRZLNetworking,
  kRZLShaders,
  kRZLTavi,
  kRZLGroupCount,
};
using RZLRegistrar = void (*)();
// Appends a registrar to a group (a registrar already there is not added again).
void RZLFunctions_AddRegistrar(RZLFunctionGroup group, RZLRegistrar registrar);
// The same for a registrar that must follow every ordinary one of its group, whichever install
// hands it in first.
void RZLFunctions_AddLateRegistrar(RZLFunctionGroup group, RZLRegistrar registrar);
// The label written before the group ("Math..").
const char* RZLFunctions_GroupLabel(RZLFunctionGroup group);
// Runs every group's registrars in order, writing each label to the start-up console.
void InitRZLFunctions();
