// The table of builtin functions and the compiled game's call of a builtin by index.
#pragma once
#include <cstdint>

struct RValue;
class CInstance;

using BuiltinHandler = void (*)(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

struct BuiltinFunction {
  char name[64];
  BuiltinHandler handler;
  int32_t argc;   // -1: any number
  uint8_t flag;   // kept for the registering group; not interpreted here
  int32_t spare;  // -1
};

// Records are only appended, so an index is a stable call id.
struct BuiltinFunctionTableRecord {
  BuiltinFunction* records;
  int32_t count;
  int32_t capacity;
};
extern BuiltinFunctionTableRecord BuiltinFunctionTable;

constexpr int32_t kBuiltinTableStep = 500;

// Call ids: builtins 0 .. count - 1, scripts from 100000, extension functions from 500000.
constexpr int32_t kCallIdScriptBase = 100000;
constexpr int32_t kCallIdScriptExecute = 499999;
constexpr int32_t kCallIdExtensionBase = 500000;

// The builtin being called (null outside calls); argument errors print its name.
extern BuiltinFunction* g_CurrentBuiltin;

// Interpreted games resolve "script_execute" to the call-by-index id; compiled games do not.
extern bool g_BuiltinScriptExecuteById;

// Returns the new count; -1 for a null name or one longer than 63 characters (nothing is added).
int32_t BuiltinFunction_Add(const char* name, BuiltinHandler handler, int32_t argc, uint8_t flag);
// Gives the first record of that name a new handler; nothing when the name is unknown.
void BuiltinFunction_Replace(const char* name, BuiltinHandler handler);
bool BuiltinFunction_FindId(const char* name, int32_t* id);
// Any output may be null; outputs are left alone for an index outside the table.
void BuiltinFunction_GetInfo(int32_t index, const BuiltinFunction** record, BuiltinHandler* handler, int32_t* argc,
                             uint8_t* flag);
void BuiltinFunction_FreeAll();

// The one call of a builtin handler, for every caller: compiled code (Code_CallBuiltin), the
// interpreter (and the debugger's watches it runs), the script objects' functions. It names the
// builtin for argument errors (g_CurrentBuiltin), times it while the profiler records, hands a
// fixed-count builtin undefined for the arguments not passed, and releases the texts the argument
// readers made during the call. The handler borrows the argc values at args and writes `result`,
// which must hold nothing that needs releasing. Answers false, calling nothing, for an index
// outside the table or a row without a handler (the caller reports it in its own way).
// The common call (every argument passed, no profiler) is inline here, since the interpreter's call
// instruction runs it; padding and timing are runtime/builtin.cpp's.
inline bool Builtin_Call(int32_t index, RValue& result, CInstance* self, CInstance* other, int32_t argc,
                         RValue* args);
// The same for a body no row names (the script objects' own methods): the current builtin stays,
// nothing is padded or timed, the texts its readers made are released. Inline below, as the sort
// calls its comparator through it once a comparison.
inline void Builtin_CallBody(BuiltinHandler body, RValue& result, CInstance* self, CInstance* other,
                             int32_t argc, RValue* args);

// Calls builtin `index` with copies of the argc values args points at. The handler writes a fresh
// result that replaces the old contents of `result` afterwards, so the result may alias an argument.
// Too few arguments for a fixed-count builtin is a fatal script error and the handler is not called.
RValue* Code_CallBuiltin(CInstance* self, CInstance* other, RValue* result, int32_t argc, int32_t index,
                         RValue** args);

// ---------------------------------------------------------------------------------------------
// The call routine's inline part.

extern bool g_ProfilerRecording;
extern int32_t g_ArgScratchCount;
void ArgScratch_Release(int32_t mark);
// Builtin_Call's other case: a padded or timed call of a known row (runtime/builtin.cpp).
void Builtin_CallPaddedOrTimed(int32_t index, RValue& result, CInstance* self, CInstance* other, int32_t argc,
                               RValue* args);

// The steps every call of a handler takes, written once for every entry: the row named for
// argument errors, the scratch mark taken, the call, the name given back, and the texts the
// argument readers made released.
inline void Builtin_Run(BuiltinFunction* record, BuiltinHandler handler, RValue& result, CInstance* self,
                        CInstance* other, int32_t argc, RValue* args) {
  BuiltinFunction* saved = g_CurrentBuiltin;
  const int32_t scratchMark = g_ArgScratchCount;
  g_CurrentBuiltin = record;
  handler(result, self, other, argc, args);
  g_CurrentBuiltin = saved;
  if (__builtin_expect(g_ArgScratchCount != scratchMark, 0)) ArgScratch_Release(scratchMark);
}

inline void Builtin_CallBody(BuiltinHandler body, RValue& result, CInstance* self, CInstance* other,
                             int32_t argc, RValue* args) {
  Builtin_Run(g_CurrentBuiltin, body, result, self, other, argc, args);
}

inline bool Builtin_Call(int32_t index, RValue& result, CInstance* self, CInstance* other, int32_t argc,
                         RValue* args) {
  const BuiltinFunctionTableRecord& table = BuiltinFunctionTable;
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(table.count)) return false;
  BuiltinFunction* record = &table.records[index];
  if (record->handler == nullptr) return false;
  if (record->argc > argc || argc < 0 || g_ProfilerRecording) {
    Builtin_CallPaddedOrTimed(index, result, self, other, argc, args);
    return true;
  }
  Builtin_Run(record, record->handler, result, self, other, argc, args);
  return true;
}
