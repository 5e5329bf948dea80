/*
 * Reads and writes script variables by id or slot: on one object, through the global object and
 * the scope chain, or on a target that selects instances. In the per-object forms an id up to
 * kVariableBuiltinLast picks a row of the builtin table, whose getter or setter does the work,
 * while a larger one minus kVariableSlotBase is a slot. Variable_InitBuiltins has to fill that
 * table before builtin ids resolve, and Variable_CreateGlobalObject has to run before global or
 * scope access finds anything. Writes by user id keep the cell's flags. Target forms read from the
 * first selected instance but write to each one the walk visits.
 */
#include "runtime/variables.h"

#include <cstring>

#include "runtime/builtin.h"
#include "runtime/builtin_variables.h"
#include "runtime/error.h"
#include "runtime/console.h"
#include "runtime/gc.h"
#include "runtime/hash.h"
#include "runtime/memory_manager.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/strings.h"
#include "runtime/value.h"
#include "runtime/variable_names.h"

BuiltinVariableTableRecord BuiltinVariableTable{};
int32_t BuiltinVariable_FirstGlobal = 0;
KWObjectBase* g_GlobalObject = nullptr;
KWObjectBase* g_ScopeHead = nullptr;
uint8_t VariableNotFoundFlag = 0;
uint8_t ActionRelativeFlag = 0;
int32_t AsyncLoadMapId = -1;

void Variable_SetAsyncLoadMap(int32_t map) { AsyncLoadMapId = map; }

namespace {

constexpr int32_t kNameHashCapacity = 128;
constexpr int32_t kGlobalFlagCount = 10000;
constexpr uint32_t kAssignedFlags = kValueFlagEnumerable | kValueFlagConfigurable | kValueFlagWritable;

// Name to row. Keys are the rows' own copies, so a caller may pass a temporary text.
NameHash g_builtinNames;

struct GlobalFlagBytes {
  uint8_t* bytes;
  int32_t count;
};
// The count is 0 while no block is held, so GlobalVarFlags_Get needs only a range check.
GlobalFlagBytes g_globalFlags{nullptr, 0};

void FreeGlobalFlags() {
  Memory_Free(g_globalFlags.bytes);
  g_globalFlags.bytes = nullptr;
  g_globalFlags.count = 0;
}

// Builtin getters and setters take the instance part of the object: every object handed to them
// is a CInstance, whose KWObjectBase part starts at the same address.
inline CInstance* AsInstance(KWObjectBase* object) { return reinterpret_cast<CInstance*>(object); }

// Negative ids count as builtin too, so callers still have to check the id against the table
// before indexing.
inline bool IsBuiltinId(int32_t id) { return id <= kVariableBuiltinLast; }

// With a slot base of 100000, id 100012 is slot 12.
inline int32_t SlotOf(int32_t id) { return id - kVariableSlotBase; }

// Assigns into a variable's cell: the cell keeps its own flags, and a cell that was unset becomes
// enumerable, configurable and writable.
void AssignKeepingFlags(RValue* cell, RValue* value, int32_t arrayIndex) {
  // Flags and the unset test are taken before the write, because the write may change both the
  // kind and the flags of the cell.
  const uint32_t flags = cell->flags;
  const bool wasUnset = cell->Kind() == VALUE_UNSET;
  Value_SetIndexed(cell, value, arrayIndex);
  cell->flags = wasUnset ? kAssignedFlags : flags;
}

// An object value may hold a null pointer, so that is ruled out before the object's kind is read.
bool IsAccessor(const RValue* v) {
  return v->Kind() == VALUE_OBJECT && v->obj != nullptr && v->obj->m_objectKind == OBJECT_KIND_ACCESSOR;
}

// An unset variable named like a builtin function or script reads as that function's method value.
bool MakeMethodWhenFunctionName(int32_t id, RValue* result) {
  // Only an unset result is replaced, so a variable that has been set hides a function of the same
  // name.
  if (result->Kind() != VALUE_UNSET) return false;
  int32_t callId = -1;
  // The function table is keyed by name, so the id is first turned back into one. Instance mode
  // needs no code name, hence the null.
  if (!BuiltinFunction_FindId(Variable_NameOfId(nullptr, kVariableModeInstance, id), &callId)) return false;
  CScriptRef* method = Value_NewMethod(result);
  if (method != nullptr) method->m_callId = callId;
  return true;
}

// The cell of the first scope from the head in which the variable is set, and that scope.
RValue* FindInScopes(int32_t slot, KWObjectBase** scopeOut) {
  // Goes outward through m_outerScope, so a variable set in an inner scope hides the same slot
  // further out. Scopes without slots have no cell to look at and are skipped. scopeOut is written
  // only on a hit.
  for (KWObjectBase* scope = g_ScopeHead; scope != nullptr; scope = scope->m_outerScope) {
    if (scope->m_slotCount == 0) continue;
    RValue* cell = scope->GetSlotDirect(slot);
    if (cell->Kind() != VALUE_UNSET) {
      *scopeOut = scope;
      return cell;
    }
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Builtin-variable table

void BuiltinVariable_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
  // A row's position is its builtin id, so the order of the calls decides the ids, starting at 0.
  // Once the table is full the variable is dropped with a console message, and the caller is not
  // told.
  BuiltinVariableTableRecord& table = BuiltinVariableTable;
  if (table.count >= kBuiltinVariableCapacity) {
    DebugConsole.Output("INTERNAL ERROR: Adding too many variables\n");
    return;
  }
  BuiltinVariable& row = table.rows[table.count];
  Memory_Free(row.name);
  row.name = String_Duplicate(name);
  row.getter = getter;
  row.setter = setter;
  row.settable = setter != nullptr ? 1 : 0;
  if (g_builtinNames.m_entries == nullptr) NameHash_Init(&g_builtinNames, kNameHashCapacity);
  NameHash_Insert(&g_builtinNames, row.name, table.count);
  // Raised last, because the old count is both this row's index and the value just stored in the
  // hash.
  ++table.count;
}

int32_t BuiltinVariable_Find(const char* name) {
  if (name == nullptr) return -1;
  const int32_t i = NameHash_FindIndex(&g_builtinNames, name);
  // The search gives an entry index in the hash; the row index is the value kept in that entry.
  return i < 0 ? -1 : g_builtinNames.m_entries[i].m_value;
}

const char* BuiltinVariable_Name(int32_t index) {
  if (index < 0 || index >= BuiltinVariableTable.count) return "<unknown built-in variable>";
  // The text belongs to the row and lasts until the table is rebuilt or freed.
  return BuiltinVariableTable.rows[index].name;
}

void Variable_InitBuiltins() {
  // Rebuilt empty because its keys are the row texts freed just below; entries left in place would
  // point at freed memory.
  NameHash_Free(&g_builtinNames);
  NameHash_Init(&g_builtinNames, kNameHashCapacity);
  BuiltinVariableTableRecord& table = BuiltinVariableTable;
  for (BuiltinVariable& row : table.rows) {
    Memory_Free(row.name);
    row = BuiltinVariable{};
  }
  table.count = 0;
  // BuiltinVariable_Add numbers rows in call order, so swapping these two calls could renumber the
  // builtin variables.
  Variable_RegisterInstanceVars();
  Variable_RegisterGlobalVars();
}

void BuiltinVariable_FreeAll() {
  BuiltinVariableTableRecord& table = BuiltinVariableTable;
  for (BuiltinVariable& row : table.rows) {
    Memory_Free(row.name);
    row = BuiltinVariable{};
  }
  table.count = 0;
  // The keys were the rows' names: the entries go with them.
  NameHash_Free(&g_builtinNames);
  FreeGlobalFlags();
}

// ---------------------------------------------------------------------------------------------
// Access by id

bool Variable_GetById(KWObjectBase* instance, int32_t id, int32_t arrayIndex, RValue* result) {
  if (IsBuiltinId(id)) {
    // Rejects negative ids as well as ids past the last registered row.
    if (id < 0 || id >= BuiltinVariableTable.count) return false;
    const BuiltinVariableGetter getter = BuiltinVariableTable.rows[id].getter;
    // A row without a getter answers false and leaves the result untouched.
    return getter != nullptr && getter(AsInstance(instance), arrayIndex, result);
  }
  if (instance->m_slotCount == 0) return false;
  return Value_GetIndexed(result, instance->GetSlotDirect(SlotOf(id)), arrayIndex);
}

bool Variable_SetById(KWObjectBase* instance, int32_t id, int32_t arrayIndex, RValue* value) {
  if (IsBuiltinId(id)) {
    if (id < 0 || id >= BuiltinVariableTable.count) return false;
    const BuiltinVariable& row = BuiltinVariableTable.rows[id];
    // BuiltinVariable_Add marks a row settable only when it has a setter, so this test also keeps
    // a null setter from being called.
    if (!row.settable) return false;
    return row.setter(AsInstance(instance), arrayIndex, value);
  }
  // An object without slots has nowhere to put the value: nothing was written.
  if (instance->m_slotCount == 0) return false;
  AssignKeepingFlags(instance->GetSlotDirect(SlotOf(id)), value, arrayIndex);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The global object and the scope chain

KWObjectBase* Variable_CreateGlobalObject(int32_t instanceVarCount, int32_t globalVarCount) {
  // The one object may be addressed by instance slots or by global slots, so it is sized for the
  // larger numbering: counts of 12 and 30 give 30 slots.
  const int32_t slotCount = instanceVarCount > globalVarCount ? instanceVarCount : globalVarCount;
  KWObjectBase* global = KWObjectBase_Allocate(slotCount, VALUE_UNSET, false);
  global->m_generation = 3;
  global->m_outerScope = nullptr;
  global->m_prototype = nullptr;
  g_GlobalObject = global;
  // With no outer scope the global object ends the chain, and until another scope becomes the head
  // it is the whole chain.
  g_ScopeHead = global;
  return global;
}

void Variable_ReleaseGlobalObject() {
  if (g_GlobalObject == nullptr) return;
  KWObjectBase::Release(g_GlobalObject);
  g_GlobalObject = nullptr;
  // The scope head is cleared as well, since it may still refer to the object just released.
  g_ScopeHead = nullptr;
}

// Takes user ids only: the id goes straight to a slot without a builtin check. Answers true
// whenever the global object has slots, even for an unset variable, so a caller has to look at the
// result's kind to tell.
bool Variable_GlobalGet(int32_t id, int32_t arrayIndex, RValue* result) {
  KWObjectBase* global = g_GlobalObject;
  if (global == nullptr || global->m_slotCount == 0) return false;
  Value_GetIndexed(result, global->GetSlotDirect(SlotOf(id)), arrayIndex);
  MakeMethodWhenFunctionName(id, result);
  return true;
}

void Variable_GlobalSet(int32_t id, int32_t arrayIndex, RValue* value) {
  KWObjectBase* global = g_GlobalObject;
  if (global == nullptr) return;
  // A named local, so that the guard lasts until the assignment below is done.
  ContextStackGuard context(global);
  if (global->m_slotCount == 0) return;
  AssignKeepingFlags(global->GetSlotDirect(SlotOf(id)), value, arrayIndex);
}

bool Variable_ScopeGet(int32_t id, int32_t arrayIndex, RValue* result) {
  // The result is made unset before the search, because MakeMethodWhenFunctionName tests its kind.
  // When no scope has the variable, a value left from earlier would pass for the answer.
  Value_Free(result);
  result->flags = 0;
  result->kind = VALUE_UNSET;
  result->v64 = 0;
  KWObjectBase* scope = nullptr;
  RValue* cell = FindInScopes(SlotOf(id), &scope);
  if (cell != nullptr) {
    Value_GetIndexed(result, cell, arrayIndex);
    if (IsAccessor(result)) {
      RValue accessor = *result;  // an object value holds no counted reference
      // The call is given both the result and the accessor, which until now shared one cell; the
      // local copy keeps the accessor intact while the result is filled.
      JS_CallGetter(scope, result, &accessor);
    }
  }
  // Runs for a found cell too, since an indexed read or a getter may leave the result unset.
  if (MakeMethodWhenFunctionName(id, result)) return true;
  return cell != nullptr;
}

void Variable_ScopeSet(int32_t id, int32_t arrayIndex, RValue* value) {
  const int32_t slot = SlotOf(id);
  KWObjectBase* scope = nullptr;
  RValue* cell = FindInScopes(slot, &scope);
  // A variable set in no scope is created in the head scope. If there is no head, or it has no
  // slots, the value is dropped without an error.
  if (cell == nullptr) {
    scope = g_ScopeHead;
    if (scope == nullptr || scope->m_slotCount == 0) return;
    cell = scope->GetSlotDirect(slot);
  }
  // The setter runs in place of a write, so the accessor itself stays in the cell.
  if (IsAccessor(cell)) {
    JS_CallSetter(scope, value, cell);
    return;
  }
  // The guard gets the scope that owns the cell, which may lie further out than the head.
  ContextStackGuard context(scope);
  AssignKeepingFlags(cell, value, arrayIndex);
}

bool Variable_ScopeDelete(int32_t id, int32_t arrayIndex) {
  KWObjectBase* scope = nullptr;
  RValue* cell = FindInScopes(SlotOf(id), &scope);
  // Deleting a variable that is not set counts as success; false is kept for a cell that is set
  // but not configurable.
  if (cell == nullptr) return true;
  if ((cell->flags & kValueFlagConfigurable) == 0) return false;
  // An unset value is written rather than a slot removed, so the other variables keep their slot
  // numbers. Once the cell is unset FindInScopes passes over it, which can bring the same slot of
  // an outer scope back into view.
  RValue unset{};
  unset.kind = VALUE_UNSET;
  ContextStackGuard context(scope);
  Value_SetIndexed(cell, &unset, arrayIndex);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Global flag bytes

void GlobalVarFlags_Reset() {
  // The new block has one byte for each of 10000 slots, which covers ids 100000 to 109999.
  FreeGlobalFlags();
  g_globalFlags.bytes = static_cast<uint8_t*>(MemoryManager::Allocate(kGlobalFlagCount, __FILE__, __LINE__, true));
  g_globalFlags.count = kGlobalFlagCount;
}

int32_t GlobalVarFlags_Count() { return g_globalFlags.count; }
const uint8_t* GlobalVarFlags_Bytes() { return g_globalFlags.bytes; }

// Takes over the block without copying it, so the bytes must be ones that Memory_Free can release,
// and the caller must not free them. They must not be the block already held, which is freed
// first.
void GlobalVarFlags_Replace(uint8_t* bytes, int32_t count) {
  FreeGlobalFlags();
  g_globalFlags.bytes = bytes;
  g_globalFlags.count = bytes != nullptr ? count : 0;
}

uint8_t GlobalVarFlags_Get(int32_t id) {
  // Widened to 64 bits so that a very negative id cannot overflow. Ids outside the block read as
  // 0: with 10000 bytes, id 110000 is slot 10000, just past the end.
  const int64_t slot = static_cast<int64_t>(id) - kVariableSlotBase;
  if (slot < 0 || slot >= g_globalFlags.count) return 0;
  return g_globalFlags.bytes[slot];
}

// ---------------------------------------------------------------------------------------------
// Target forms

namespace {

inline KWObjectBase* AsObject(CInstance* instance) { return reinterpret_cast<KWObjectBase*>(instance); }

// Returning false ends the walk at the first instance; the write visitors return true to go on to
// the next.
bool TakeFirst(CInstance* instance, void* context) {
  *static_cast<CInstance**>(context) = instance;
  return false;
}

CInstance* FirstOfTarget(int32_t target, int32_t rule) {
  CInstance* found = nullptr;
  // The pointer stays null when the walk visits nobody, so callers must check for that.
  Variable_ForEachTargetInstance(target, rule, &TakeFirst, &found);
  return found;
}

// Lets through the "all" target, object indices and instance ids; other negative targets are
// turned away before a walk starts.
bool IsSelectable(int32_t target) { return target == kVariableTargetAll || target >= 0; }

bool ReadSlot(CInstance* instance, int32_t slot, int32_t arrayIndex, RValue* result) {
  KWObjectBase* object = AsObject(instance);
  // A slot of -1, as Variable_SlotOfName gives for an unknown name, may be passed in and simply
  // fails.
  if (slot < 0 || object->m_slotCount == 0) return false;
  return Value_GetIndexed(result, object->GetSlotDirect(slot), arrayIndex);
}

// Raises VariableNotFoundFlag only when no instance is found; a failed read on a found instance
// leaves the flag as it was. The flag is not cleared here: Variable_GetByIdOnTarget does that
// before it calls.
bool ReadByIdFirst(int32_t target, int32_t id, int32_t arrayIndex, RValue* result) {
  CInstance* instance = IsSelectable(target) ? FirstOfTarget(target, kTargetRuleById) : nullptr;
  if (instance == nullptr) {
    VariableNotFoundFlag = 1;
    return false;
  }
  return Variable_GetById(AsObject(instance), id, arrayIndex, result);
}

bool ReadSlotFirst(int32_t target, int32_t slot, int32_t arrayIndex, RValue* result) {
  CInstance* instance = IsSelectable(target) ? FirstOfTarget(target, kTargetRuleSlotRead) : nullptr;
  return instance != nullptr && ReadSlot(instance, slot, arrayIndex, result);
}

// Carried through the walk as its context. The any field tells "no instance visited" apart from
// "the write failed", which both leave result false.
struct WriteById {
  int32_t id;
  int32_t arrayIndex;
  RValue* value;
  bool any;
  bool result;
};

bool WriteOneById(CInstance* instance, void* context) {
  auto* w = static_cast<WriteById*>(context);
  w->any = true;
  // Overwritten at each visit, so the last instance decides: if only the second of three fails,
  // the answer is still true.
  w->result = Variable_SetById(AsObject(instance), w->id, w->arrayIndex, w->value);
  return true;
}

struct WriteSlot {
  int32_t slot;
  int32_t arrayIndex;
  RValue* value;
};

bool WriteOneSlot(CInstance* instance, void* context) {
  auto* w = static_cast<WriteSlot*>(context);
  KWObjectBase* object = AsObject(instance);
  // An instance that cannot hold the slot is passed over, and the walk goes on to the others.
  if (w->slot >= 0 && object->m_slotCount != 0) Value_SetIndexed(object->GetSlotDirect(w->slot), w->value, w->arrayIndex);
  return true;
}

}  // namespace

bool Variable_GetByIdOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* result) {
  VariableNotFoundFlag = 0;
  return ReadByIdFirst(target, id, arrayIndex, result);
}

bool Variable_GetByIdOnInstance(int32_t instanceId, int32_t id, int32_t arrayIndex, RValue* result) {
  // Numbers below the base would be read as object indices, so they are turned away before the
  // shared path.
  if (instanceId < kVariableTargetInstanceBase) {
    VariableNotFoundFlag = 1;
    return false;
  }
  return ReadByIdFirst(instanceId, id, arrayIndex, result);
}

bool Variable_GetByIdOnObject(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* result) {
  // Keeps instance ids and the "all" target from being taken for an object index.
  if (objectIndex < 0 || objectIndex >= kVariableTargetInstanceBase) {
    VariableNotFoundFlag = 1;
    return false;
  }
  return ReadByIdFirst(objectIndex, id, arrayIndex, result);
}

bool Variable_GetSlotOnTarget(int32_t target, int32_t slot, int32_t arrayIndex, RValue* result) {
  return ReadSlotFirst(target, slot, arrayIndex, result);
}

bool Variable_GetSlotOnInstance(int32_t instanceId, int32_t slot, int32_t arrayIndex, RValue* result) {
  return instanceId >= kVariableTargetInstanceBase && ReadSlotFirst(instanceId, slot, arrayIndex, result);
}

bool Variable_GetSlotOnObject(int32_t objectIndex, int32_t slot, int32_t arrayIndex, RValue* result) {
  return objectIndex >= 0 && objectIndex < kVariableTargetInstanceBase &&
         ReadSlotFirst(objectIndex, slot, arrayIndex, result);
}

bool Variable_SetByIdOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value) {
  if (!IsSelectable(target)) return false;
  WriteById w{id, arrayIndex, value, false, false};
  Variable_ForEachTargetInstance(target, kTargetRuleById, &WriteOneById, &w);
  if (w.any) return w.result;
  // Only an object index has a name to report, and even then it may belong to no object, so
  // existence is checked before the name is asked for.
  if (target >= 0 && target < kVariableTargetInstanceBase) {
    Error_Raise("Unable to find any instance for object index '%d' name '%s'", target,
                Services_ObjectExists(target) ? Object_GetName(target) : "(null)");
  } else {
    Error_Raise("Unable to find any instance for object index '%d'", target);
  }
  return false;
}

void Variable_SetSlotOnTarget(int32_t target, int32_t slot, int32_t arrayIndex, RValue* value) {
  // Unlike the write by id, a target that matches no instance raises no error here.
  if (!IsSelectable(target)) return;
  WriteSlot w{slot, arrayIndex, value};
  Variable_ForEachTargetInstance(target, kTargetRuleSlotWrite, &WriteOneSlot, &w);
}

const char* Variable_TargetObjectName(int32_t target) {
  // "All" has no object of its own, so the first instance found stands for it. Only this path
  // raises VariableNotFoundFlag; an instance id that finds nothing just gives the placeholder
  // text.
  if (target == kVariableTargetAll) {
    CInstance* first = FirstOfTarget(target, kTargetRuleById);
    if (first == nullptr) {
      VariableNotFoundFlag = 1;
      return "<unknown_object>";
    }
    return Object_GetName(Variable_InstanceObjectIndex(first));
  }
  // An object index gives its name directly and needs no instance.
  if (target >= 0 && target < kVariableTargetInstanceBase) return Object_GetName(target);
  if (target >= kVariableTargetInstanceBase) {
    CInstance* instance = FirstOfTarget(target, kTargetRuleById);
    if (instance != nullptr) return Object_GetName(Variable_InstanceObjectIndex(instance));
  }
  return "<unknown_object>";
}
