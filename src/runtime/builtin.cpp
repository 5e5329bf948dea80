#include "runtime/builtin.h"

#include <cstring>

#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"
#include "runtime/value.h"
#include "runtime/devtools_interface.h"

BuiltinFunctionTableRecord BuiltinFunctionTable{nullptr, 0, 0};
BuiltinFunction* g_CurrentBuiltin = nullptr;
bool g_BuiltinScriptExecuteById = false;

namespace {
// Arguments of most calls fit here; longer lists go to the heap.
constexpr int32_t kInlineArgs = 16;
}  // namespace

int32_t BuiltinFunction_Add(const char* name, BuiltinHandler handler, int32_t argc, uint8_t flag) {
  if (name == nullptr) return -1;
  const size_t length = std::strlen(name);
  if (length >= sizeof(BuiltinFunction::name)) return -1;

  BuiltinFunctionTableRecord& table = BuiltinFunctionTable;
  if (table.count >= table.capacity) {
    const int32_t capacity = table.capacity + kBuiltinTableStep;
    MemoryManager::ResizeField(&table.records, sizeof(BuiltinFunction) * static_cast<size_t>(capacity), __FILE__,
                               __LINE__);
    std::memset(table.records + table.capacity, 0,
                sizeof(BuiltinFunction) * static_cast<size_t>(capacity - table.capacity));
    table.capacity = capacity;
  }
  BuiltinFunction& record = table.records[table.count];
  std::memcpy(record.name, name, length + 1);
  record.handler = handler;
  record.argc = argc;
  record.flag = flag;
  record.spare = -1;
  return ++table.count;
}

void BuiltinFunction_Replace(const char* name, BuiltinHandler handler) {
  if (name == nullptr) return;
  BuiltinFunctionTableRecord& table = BuiltinFunctionTable;
  for (int32_t i = 0; i < table.count; ++i) {
    if (std::strcmp(table.records[i].name, name) == 0) {
      table.records[i].handler = handler;
      return;
    }
  }
}

bool BuiltinFunction_FindId(const char* name, int32_t* id) {
  *id = -1;
  if (name == nullptr || name[0] == '\0') return false;

  const int32_t script = Script_IndexOf(name);
  if (script >= 0) {
    *id = kCallIdScriptBase + script;
    return true;
  }
  const int32_t extension = Extension_FindFunction(name);
  if (extension >= 0) {
    *id = kCallIdExtensionBase + extension;
    return true;
  }
  if (g_BuiltinScriptExecuteById && std::strcmp(name, "script_execute") == 0) {
    *id = kCallIdScriptExecute;
    return true;
  }
  const BuiltinFunctionTableRecord& table = BuiltinFunctionTable;
  for (int32_t i = 0; i < table.count; ++i) {
    if (std::strcmp(table.records[i].name, name) == 0) {
      *id = i;
      return true;
    }
  }
  return false;
}

void BuiltinFunction_GetInfo(int32_t index, const BuiltinFunction** record, BuiltinHandler* handler, int32_t* argc,
                             uint8_t* flag) {
  const BuiltinFunctionTableRecord& table = BuiltinFunctionTable;
  if (index < 0 || index >= table.count) return;
  const BuiltinFunction& r = table.records[index];
  if (record != nullptr) *record = &r;
  if (handler != nullptr) *handler = r.handler;
  if (argc != nullptr) *argc = r.argc;
  if (flag != nullptr) *flag = r.flag;
}

void BuiltinFunction_FreeAll() {
  BuiltinFunctionTableRecord& table = BuiltinFunctionTable;
  Memory_Free(table.records);
  table.records = nullptr;
  table.count = 0;
  table.capacity = 0;
}

namespace {
// Field by field, as values are written: one wide read of fields just stored one by one waits for
// those stores to retire, which cost more than the rest of a call.
inline void CopyFields(RValue* to, const RValue* from) {
  to->v64 = from->v64;
  to->flags = from->flags;
  // Keeps the compiler from joining the two 4-byte reads into the one wide read this avoids.
  asm("" ::: "memory");
  to->kind = from->kind;
}

inline void SetUndefined(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNDEFINED;
}

inline bool KnownRow(int32_t index) {
  const BuiltinFunctionTableRecord& table = BuiltinFunctionTable;
  return static_cast<uint32_t>(index) < static_cast<uint32_t>(table.count) && table.records[index].handler != nullptr;
}

// The call itself, shared by every entry: args holds at least the row's count of values.
inline void Invoke(int32_t index, RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  BuiltinFunction* record = &BuiltinFunctionTable.records[index];
  const ProfilerCall timed(0, index);
  Builtin_Run(record, record->handler, result, self, other, argc, args);
}

// Room for the padded or copied arguments of one call; longer lists go to the heap.
class ArgSlots {
 public:
  explicit ArgSlots(int32_t count)
      : slots_(count > kInlineArgs ? static_cast<RValue*>(Memory_Alloc(sizeof(RValue) * static_cast<size_t>(count)))
                                   : inline_) {}
  ~ArgSlots() {
    if (slots_ != inline_) Memory_Free(slots_);
  }
  ArgSlots(const ArgSlots&) = delete;
  ArgSlots& operator=(const ArgSlots&) = delete;
  RValue* get() { return slots_; }

 private:
  RValue inline_[kInlineArgs];
  RValue* slots_;
};

// Slots up to the registered count that the caller did not pass read as undefined, so a handler
// that reads them without checking reads nothing of the caller's.
void InvokePadded(int32_t index, int32_t count, RValue& result, CInstance* self, CInstance* other,
                                    int32_t argc, RValue* args) {
  ArgSlots padded(count);
  RValue* slots = padded.get();
  for (int32_t i = 0; i < argc; ++i) CopyFields(&slots[i], &args[i]);
  for (int32_t i = argc; i < count; ++i) SetUndefined(&slots[i]);
  Invoke(index, result, self, other, argc, slots);
}
}  // namespace

void Builtin_CallPaddedOrTimed(int32_t index, RValue& result, CInstance* self, CInstance* other, int32_t argc,
                               RValue* args) {
  if (argc < 0) argc = 0;
  const int32_t count = BuiltinFunctionTable.records[index].argc;
  if (count > argc) {
    InvokePadded(index, count, result, self, other, argc, args);
  } else {
    Invoke(index, result, self, other, argc, args);
  }
}

namespace {
// Every case the common path below leaves: an unknown row, padding, many arguments, the profiler,
// an old result that holds something.
__attribute__((noinline)) RValue* CallBuiltinGeneral(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                     int32_t index, RValue** args) {
  if (__builtin_expect(!KnownRow(index), 0)) {
    Error_Raise("call to unknown builtin function (index %d)", index);
    Value_SetUndefined(result);
    return result;
  }
  if (argc < 0) argc = 0;

  // Bit copies: the handler reads them, the caller keeps ownership. The count is the handler's to
  // check (with its own text); the slots it did not pass are padded here, in the one copy.
  const int32_t count = BuiltinFunctionTable.records[index].argc;
  const int32_t slots = count > argc ? count : argc;
  RValue inlineArgs[kInlineArgs];
  RValue* values = inlineArgs;
  if (__builtin_expect(slots > kInlineArgs, 0)) {
    values = static_cast<RValue*>(Memory_Alloc(sizeof(RValue) * static_cast<size_t>(slots)));
  }
  for (int32_t i = 0; i < argc; ++i) CopyFields(&values[i], args[i]);
  for (int32_t i = argc; i < slots; ++i) SetUndefined(&values[i]);

  // An old result that holds nothing to release is given up at once and the handler writes the
  // slot itself; any other goes only after the call (it can be one of the arguments the handler
  // reads), the handler writing a local first.
  const uint32_t oldKind = result->Kind();
  const bool held = oldKind == VALUE_STRING || oldKind == VALUE_ARRAY || oldKind == VALUE_PTR;
  RValue fresh;
  RValue* into = held ? &fresh : result;
  SetUndefined(into);
  Invoke(index, *into, self, other, argc, values);
  if (__builtin_expect(values != inlineArgs, 0)) Memory_Free(values);
  if (__builtin_expect(!held, 1)) return result;

  Value_Free(result);
  CopyFields(result, &fresh);
  // An array the handler made names the local as its owner; the result slot takes that role.
  if (fresh.Kind() == VALUE_ARRAY && fresh.arr != nullptr && fresh.arr->owner == &fresh) result->arr->owner = result;
  return result;
}

// The arguments most calls pass; the common path copies them without a loop's bookkeeping.
constexpr int32_t kFewArgs = 4;
}  // namespace

RValue* Code_CallBuiltin(CInstance* self, CInstance* other, RValue* result, int32_t argc, int32_t index,
                         RValue** args) {
  // The common call: a known row given every argument it counts, a few of them, no profiler, and
  // an old result that holds nothing to release (the handler writes the slot itself).
  const BuiltinFunctionTableRecord& table = BuiltinFunctionTable;
  if (__builtin_expect(static_cast<uint32_t>(index) >= static_cast<uint32_t>(table.count), 0)) {
    return CallBuiltinGeneral(self, other, result, argc, index, args);
  }
  BuiltinFunction* record = &table.records[index];
  const uint32_t oldKind = result->Kind();
  if (__builtin_expect(record->handler == nullptr || static_cast<uint32_t>(argc) > kFewArgs || record->argc > argc ||
                           g_ProfilerRecording || oldKind == VALUE_STRING || oldKind == VALUE_ARRAY ||
                           oldKind == VALUE_PTR,
                       0)) {
    return CallBuiltinGeneral(self, other, result, argc, index, args);
  }
  RValue values[kFewArgs];
  for (int32_t i = 0; i < argc; ++i) CopyFields(&values[i], args[i]);
  SetUndefined(result);
  Builtin_Run(record, record->handler, *result, self, other, argc, values);
  return result;
}
