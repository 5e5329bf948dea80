// Variable access by id: the builtin-variable table, user variables of instances and of the global
// object, the scope chain, the global flag bytes and the variable-not-found flag.
#pragma once
#include <cstdint>

struct RValue;
class KWObjectBase;
class CInstance;

// VariableId: 0 .. 9999 select a builtin variable's row; 100000 and above the user slot id - 100000.
constexpr int32_t kVariableBuiltinLast = 9999;
constexpr int32_t kVariableSlotBase = 100000;

// Getters and setters answer whether they read or wrote; the array index is 0x80000000 without an
// index. Variables of the global part ignore the instance.
using BuiltinVariableGetter = bool (*)(CInstance* instance, int32_t arrayIndex, RValue* result);
using BuiltinVariableSetter = bool (*)(CInstance* instance, int32_t arrayIndex, RValue* value);

struct BuiltinVariable {
  char* name;  // the table's own copy
  BuiltinVariableGetter getter;
  BuiltinVariableSetter setter;  // null for a read-only variable
  uint8_t settable;              // 1 exactly when there is a setter
};

constexpr int32_t kBuiltinVariableCapacity = 500;

struct BuiltinVariableTableRecord {
  BuiltinVariable rows[kBuiltinVariableCapacity];
  int32_t count;
};
extern BuiltinVariableTableRecord BuiltinVariableTable;

// Rows below it are the instance part, rows at or above it the global part.
extern int32_t BuiltinVariable_FirstGlobal;

void BuiltinVariable_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter);
int32_t BuiltinVariable_Find(const char* name);  // row or -1
// "<unknown built-in variable>" for a row outside the table.
const char* BuiltinVariable_Name(int32_t index);
// Releases every row's name, empties the table and releases the global flag bytes.
void BuiltinVariable_FreeAll();
// Start-up's registration of the builtin variables (InitRunner1): empties the table and registers
// every name in its fixed order with the accessors the families handed in (builtin_variables.h).
void Variable_InitBuiltins();

// Get and set by id on an object. The compiled game passes CInstance*s, which are KWObjectBases
// (CInstance derives from KWObjectBase alone, at the same address); builtin getters and setters are
// handed the object as the CInstance it is. A user variable of an object without slots is neither
// read nor written.
bool Variable_GetById(KWObjectBase* instance, int32_t id, int32_t arrayIndex, RValue* result);
// False for a read-only builtin variable, a builtin setter that refuses, or a user variable of an
// object without slots: false whenever nothing was written.
bool Variable_SetById(KWObjectBase* instance, int32_t id, int32_t arrayIndex, RValue* value);

// The global object, made when the game's chunks are loaded; also the head of the scope chain then.
extern KWObjectBase* g_GlobalObject;
// The innermost scope; each scope's outer scope follows.
extern KWObjectBase* g_ScopeHead;
// Releases the global object, which ends the scope chain with it.
void Variable_ReleaseGlobalObject();
// Makes the global object (slot count the larger count, variables in its property map, generation 3)
// and makes it the scope head.
KWObjectBase* Variable_CreateGlobalObject(int32_t instanceVarCount, int32_t globalVarCount);

bool Variable_GlobalGet(int32_t id, int32_t arrayIndex, RValue* result);
void Variable_GlobalSet(int32_t id, int32_t arrayIndex, RValue* value);

// Each walks the scopes from the head outward, skipping scopes without slots.
bool Variable_ScopeGet(int32_t id, int32_t arrayIndex, RValue* result);
void Variable_ScopeSet(int32_t id, int32_t arrayIndex, RValue* value);
// False when the variable found is not configurable; true when deleted or found nowhere.
bool Variable_ScopeDelete(int32_t id, int32_t arrayIndex);

// One byte per global slot; the interpreter reads them.
void GlobalVarFlags_Reset();
uint8_t GlobalVarFlags_Get(int32_t id);  // 0 outside the bytes
// The bytes as a saved game keeps them; Replace takes over a memory-manager block (null for none).
int32_t GlobalVarFlags_Count();
const uint8_t* GlobalVarFlags_Bytes();
void GlobalVarFlags_Replace(uint8_t* bytes, int32_t count);

// Set when a target read finds no instance; the interpreter reads and clears it.
extern uint8_t VariableNotFoundFlag;
inline void Variable_SetNotFound(bool on) { VariableNotFoundFlag = on ? 1 : 0; }
// What argument_relative reads: set by a relative action, cleared around every event run.
extern uint8_t ActionRelativeFlag;
inline void Variable_SetActionRelative(uint8_t on) { ActionRelativeFlag = on; }
// The map id async_load reads while an asynchronous event is performed; -1 otherwise.
extern int32_t AsyncLoadMapId;
void Variable_SetAsyncLoadMap(int32_t map);

// Targets of the forms below: -3 every instance of the running room, 0 .. 99999 an object index,
// 100000 and above an instance id. Which instances a target selects depends on the rule; the runner
// walks them (g_Services.forEachTargetInstance) and the forms here decide what to do with them.
constexpr int32_t kVariableTargetAll = -3;
constexpr int32_t kVariableTargetInstanceBase = 100000;
enum VariableTargetRule : int32_t {
  // Reads by id: live room instances; an instance that exists and is not marked destroyed
  // (deactivated ones too); an object's live instances, then the live ones of the object-change and
  // the activation-change queues whose object or an ancestor has the index.
  kTargetRuleById = 0,
  // Slot reads: as by id, but the queues match an instance's own object index only.
  kTargetRuleSlotRead = 1,
  // Slot writes: as slot reads, without the activation-change queue.
  kTargetRuleSlotWrite = 2,
};

// Reads the first instance the target selects; false (and the not-found flag) when none.
bool Variable_GetByIdOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* result);
bool Variable_GetByIdOnInstance(int32_t instanceId, int32_t id, int32_t arrayIndex, RValue* result);
bool Variable_GetByIdOnObject(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* result);
// The same on a slot directly; the not-found flag is left alone.
bool Variable_GetSlotOnTarget(int32_t target, int32_t slot, int32_t arrayIndex, RValue* result);
bool Variable_GetSlotOnInstance(int32_t instanceId, int32_t slot, int32_t arrayIndex, RValue* result);
bool Variable_GetSlotOnObject(int32_t objectIndex, int32_t slot, int32_t arrayIndex, RValue* result);
// Writes every instance the target selects and gives the last write's result. Nothing written:
// "Unable to find any instance for object index '%d' name '%s'" for an object index ("(null)" when
// there is no such object), "Unable to find any instance for object index '%d'" for -3 or an instance
// id; other negative targets give false without an error.
bool Variable_SetByIdOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value);
// Writes the slot of every instance the target selects; reports nothing.
void Variable_SetSlotOnTarget(int32_t target, int32_t slot, int32_t arrayIndex, RValue* value);
// The object name of what the target names; "<unknown_object>" when nothing.
const char* Variable_TargetObjectName(int32_t target);
