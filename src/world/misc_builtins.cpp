/*
 * Backs the script functions that perform events, write debug text, touch alarms, reach variables
 * by name and set the game's frame rate. Global and instance variables are looked up the same way:
 * the builtin table first, then the object's user slots, so a builtin name hides a user variable.
 * Either way the name ends up as one id, a row number or a slot plus kVariableSlotBase, which the
 * Variable_ calls take. Misc_RegisterFunctions ties the handlers to their script names and runs
 * the extension, desktop and date registrations between its own tables.
 */
#include "world/misc_builtins.h"

#include <cstring>

#include "runtime/services.h"
#include "archive/archive_header.h"
#include "world/date_builtins.h"
#include "world/desktop_builtins.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/with.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/devtools_interface.h"
#include "runtime/vm_interface.h"
#include "runtime/error.h"
#include "runtime/event_log.h"
#include "runtime/frame_clock.h"
#include "runtime/hash.h"
#include "runtime/instance_ids.h"
#include "runtime/memory_manager.h"
#include "runtime/extensions_interface.h"
#include "runtime/value.h"
#include "runtime/variable_names.h"
#include "runtime/variables.h"

namespace {

// Serves as both the print precision and the pointer step in DebugMessage_Write, so slices neither
// overlap nor leave gaps.
constexpr size_t kSlice = 1023;

// Debugger tags go out for layer games whose header leaves the debugger on.
void TagForDebugger(const char* text) {
  if (Version2Mode && g_ArchiveHeader.debuggingDisabled == 0) g_DevTools.addDebugTag(1, text);
}

// ----- events

RZL_BUILTIN(F_EventInherited) { Event_PerformInherited(self, other); }

RZL_BUILTIN(F_EventPerform) { Perform_Event_Object(self, other, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }

// User events start at subtype 10 of EVENT_OTHER, so event_user(3) performs subtype 13.
RZL_BUILTIN(F_EventUser) { Perform_Event_Object(self, other, EVENT_OTHER, Arg_GetInt32(args, 0) + 10); }

RZL_BUILTIN(F_EventPerformObject) {
  Perform_Event_Checked(self, other, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

// ----- debug output and switches

RZL_BUILTIN(F_ShowDebugMessage) {
  // Stays null for a string argument, whose text is borrowed from the value; for other kinds it
  // owns the conversion buffer.
  char* block = nullptr;
  const char* text = nullptr;
  if (args[0].Kind() == VALUE_STRING) {
    text = Value_GetText(&args[0]);
  } else {
    size_t capacity = 16;
    block = static_cast<char*>(Memory_Alloc(capacity));
    block[0] = '\0';
    char* cursor = block;
    Value_ToString(&cursor, &block, &capacity, &args[0]);
    // Taken only after the conversion, which receives the address of block and can replace the
    // buffer; a pointer saved earlier could dangle.
    text = block;
  }
  if (text == nullptr) text = "";
  DebugMessage_Write(OutputConsole, text, std::strlen(text));
  TagForDebugger(text);
  // Freed last, because text may point into this buffer while the console and the debugger tag use
  // it.
  Memory_Free(block);
}

RZL_BUILTIN(F_ShowDebugOverlay) { g_Services.setDebugOverlay(Arg_GetBool(args, 0)); }

// The text acts as a command matched by prefix, and it is logged and tagged whether or not a
// command matches. VMTraceOn and VMTraceOff part at their ninth character, so neither test catches
// the other's command.
RZL_BUILTIN(F_DebugEvent) {
  const char* text = Arg_GetString(args, 0);
  if (text == nullptr) text = "";
  // Passing the text as an argument and not as the format keeps a percent sign in it from being
  // read as a conversion.
  EventLog_Write("%s", text);
  // The prefix lengths are the switch's own; "DumpMemory" needs only its first six characters.
  if (std::strncmp(text, "DumpMemory", 6) == 0) {
    MemoryManager::PrintTotal();
  } else if (std::strncmp(text, "VMTraceOn", 9) == 0) {
    g_VM.setVMTrace(true);
  } else if (std::strncmp(text, "VMTraceOff", 10) == 0) {
    g_VM.setVMTrace(false);
  } else if (std::strncmp(text, "VMBadRefsIgnore", 15) == 0) {
    g_VM.setVMIgnoreBadRefs(true);
  } else if (std::strncmp(text, "VMBadRefsCrash", 14) == 0) {
    g_VM.setVMIgnoreBadRefs(false);
  } else if (std::strncmp(text, "MultithreadGCOn", 15) == 0) {
    g_VM.setVMMultithreadGC(true);
  } else if (std::strncmp(text, "MultithreadGCOff", 15) == 0) {
    g_VM.setVMMultithreadGC(false);
  }
  TagForDebugger(text);
}

// ----- alarms

RZL_BUILTIN(F_AlarmSet) {
  const int32_t index = Arg_GetInt32(args, 0);
  // The range check guards the array access below; a bad index leaves the alarms untouched.
  if (self == nullptr || index < 0 || index >= kAlarmCount) return;
  self->m_alarm[index] = Arg_GetInt32(args, 1);
}

RZL_BUILTIN(F_AlarmGet) {
  const int32_t index = Arg_GetInt32(args, 0);
  // A missing self or a bad index also gives -1, so the caller can't tell these from an alarm that
  // holds -1.
  Result_Real(result, self != nullptr && index >= 0 && index < kAlarmCount ? self->m_alarm[index] : -1);
}

// ----- variables by name

constexpr int32_t kNoIndex = kArrayIndexNone;

bool IsUnset(const RValue* v) { return v->Kind() == VALUE_UNSET; }

// How a name resolves on the global object: a builtin of the global part, of instances, a known
// user slot, or nothing.
enum class GlobalName { kBuiltinGlobal, kBuiltinInstance, kSlot, kNone };
// The id is written only when the name resolves, so callers must look at the returned kind first.
// Without a global object, user names resolve to nothing.
GlobalName ResolveGlobal(const char* name, int32_t* id) {
  const int32_t row = BuiltinVariable_Find(name);
  if (row >= 0) {
    *id = row;
    return row >= BuiltinVariable_FirstGlobal ? GlobalName::kBuiltinGlobal : GlobalName::kBuiltinInstance;
  }
  const int32_t slot = g_GlobalObject != nullptr ? Variable_SlotOfName(g_GlobalObject, name) : -1;
  if (slot < 0) return GlobalName::kNone;
  *id = slot + kVariableSlotBase;
  return GlobalName::kSlot;
}

// Reads the global variable into result (cleared first): unset for an unknown name, undefined for
// a builtin of instances.
void ReadGlobal(const char* name, RValue* result) {
  // Freeing before clearing releases whatever the caller's value still held.
  Value_Free(result);
  Value_Clear(result);
  int32_t id = -1;
  switch (ResolveGlobal(name, &id)) {
    case GlobalName::kBuiltinGlobal: Variable_GetById(g_GlobalObject, id, kNoIndex, result); break;
    case GlobalName::kBuiltinInstance: break;
    case GlobalName::kSlot: Variable_GlobalGet(id, kNoIndex, result); break;
    case GlobalName::kNone: result->kind = VALUE_UNSET; break;
  }
}

RZL_BUILTIN(F_VariableGlobalExists) {
  const char* name = Arg_GetString(args, 0);
  int32_t id = -1;
  const GlobalName kind = name != nullptr ? ResolveGlobal(name, &id) : GlobalName::kNone;
  bool exists = false;
  // Builtins of instances have to be ruled out before the read: ReadGlobal leaves them undefined,
  // not unset, so the IsUnset test would report them as existing.
  if (kind == GlobalName::kBuiltinGlobal || kind == GlobalName::kSlot) {
    RValue v;
    Value_Clear(&v);
    ReadGlobal(name, &v);
    exists = !IsUnset(&v);
    Value_Free(&v);
  }
  Result_BoolValue(result, exists);
}

RZL_BUILTIN(F_VariableGlobalGet) {
  const char* name = Arg_GetString(args, 0);
  RValue v;
  Value_Clear(&v);
  if (name != nullptr) ReadGlobal(name, &v);
  Result_Take(result, &v);
}

RZL_BUILTIN(F_VariableGlobalSet) {
  const char* name = Arg_GetString(args, 0);
  if (name == nullptr || g_GlobalObject == nullptr) return;
  const int32_t row = BuiltinVariable_Find(name);
  if (row >= 0) {
    // A builtin of instances is ignored, and the return below keeps it from gaining a user slot
    // that ReadGlobal could not reach, since the builtin row is found first.
    if (row >= BuiltinVariable_FirstGlobal) Variable_SetById(g_GlobalObject, row, kNoIndex, &args[1]);
    return;
  }
  // Unlike the lookup in ResolveGlobal, this adds a missing name, so the first write creates the
  // variable.
  const int32_t slot = Variable_SlotOfNameAdd(g_GlobalObject, name);
  if (slot >= 0) Variable_GlobalSet(slot + kVariableSlotBase, kNoIndex, &args[1]);
}

// The instance an id names (self, other, objects and negative numbers name none).
CInstance* InstanceOfId(const RValue* args) {
  const int32_t id = Arg_GetInt32(args, 0);
  return id >= kObjectIndexLimit ? Instance_FindById(id) : nullptr;
}

// Reads the named variable of the instance into v (cleared first); false for an unknown name.
bool ReadInstanceVariable(CInstance* instance, const char* name, RValue* v) {
  Value_Free(v);
  Value_Clear(v);
  const int32_t row = BuiltinVariable_Find(name);
  if (row >= 0) return Variable_GetById(instance, row, kNoIndex, v);
  const int32_t slot = Variable_SlotOfName(instance, name);
  if (slot < 0) return false;
  return Variable_GetById(instance, slot + kVariableSlotBase, kNoIndex, v);
}

bool VariableExistsOn(CInstance* instance, const char* name) {
  RValue v;
  Value_Clear(&v);
  const bool read = ReadInstanceVariable(instance, name, &v);
  // A name can have a slot and still hold no value on this instance, so both tests are needed.
  const bool exists = read && !IsUnset(&v);
  Value_Free(&v);
  return exists;
}

RZL_BUILTIN(F_VariableInstanceExists) {
  const char* name = Arg_GetString(args, 1);
  bool exists = false;
  if (name != nullptr) {
    // Goes through the with iterator, not InstanceOfId, so the first argument may cover several
    // instances; one live instance with the variable is enough. The step sits in the loop header,
    // so continue still advances.
    WithIterator it;
    for (WithIterator_Init(&it, Arg_GetInt32(args, 0), self, other, false);
         CInstance* i = WithIterator_NextInstance(&it); WithIterator_Next(&it)) {
      if (i->m_destroyed || i->m_deactivated) continue;
      if (VariableExistsOn(i, name)) {
        exists = true;
        break;
      }
    }
  }
  Result_BoolValue(result, exists);
}

RZL_BUILTIN(F_VariableInstanceGet) {
  CInstance* instance = InstanceOfId(args);
  const char* name = Arg_GetString(args, 1);
  RValue v;
  Value_Clear(&v);
  // An unknown name and a known one without a value both come out as undefined.
  if (instance == nullptr || name == nullptr || !ReadInstanceVariable(instance, name, &v) || IsUnset(&v)) {
    Value_Free(&v);
    Result_Undefined(result);
    return;
  }
  Result_Take(result, &v);
}

RZL_BUILTIN(F_VariableInstanceSet) {
  CInstance* instance = InstanceOfId(args);
  const char* name = Arg_GetString(args, 1);
  if (instance == nullptr || name == nullptr) return;
  const int32_t row = BuiltinVariable_Find(name);
  // The return applies even if the builtin refuses the write, so no user slot is created under a
  // builtin's name.
  if (row >= 0) {
    Variable_SetById(instance, row, kNoIndex, &args[2]);
    return;
  }
  const int32_t slot = Variable_SlotOfNameAdd(instance, name);
  if (slot >= 0) Variable_SetById(instance, slot + kVariableSlotBase, kNoIndex, &args[2]);
}

RZL_BUILTIN(F_VariableInstanceGetNames) {
  // Created before the checks, so an id that names no instance yields an empty array.
  Result_NewArray(result);
  CInstance* instance = InstanceOfId(args);
  if (instance == nullptr || instance->m_properties == nullptr) return;
  int32_t cursor = 0;
  int32_t key = 0;
  int32_t n = 0;
  while (void* cell = PropertyMap_Next(instance->m_properties, &cursor, &key)) {
    // The index n grows only for names that are added, so the array has no gaps: with three cells
    // and the second unset, the names land at 0 and 1.
    if (IsUnset(static_cast<const RValue*>(cell))) continue;
    RValue name;
    Value_Clear(&name);
    Value_SetString(&name, Variable_NameOfId(nullptr, kVariableModeGlobal, key + kVariableSlotBase));
    Array_SetElement(&result, &name, n++);
    Value_Free(&name);
  }
}

// ----- game speed

RZL_BUILTIN(F_GameSetSpeed) {
  const double value = Arg_GetReal(args, 0);
  const int32_t type = Arg_GetInt32(args, 1);
  if (value < 0) {
    Error_Display("game_set_speed() - game time can't run backwards", false);
    return;
  }
  // Zero is handled before the division below. Type 0 takes frames per second and type 1
  // microseconds per frame, so 20000 with type 1 sets a rate of 50. Another type leaves the rate
  // as it was.
  if (value == 0) {
    g_GameClock.SetRate(0);
  } else if (type == 0) {
    g_GameClock.SetRate(value);
  } else if (type == 1) {
    g_GameClock.SetRate(1000000.0 / value);
  }
}

RZL_BUILTIN(F_GameGetSpeed) {
  // A stopped clock answers 0 for both types, which also keeps a zero rate out of the division
  // below. At 60 frames per second a nonzero type gives about 16666.67.
  if (g_GameClock.m_rate <= 0) {
    Result_Real(result, 0);
    return;
  }
  const double fps = g_GameClock.GetSpeed();
  Result_Real(result, Arg_GetInt32(args, 0) == 0 ? fps : 1000000.0 / fps);
}

}  // namespace

// The text must be null-terminated and length must match it, since the short path and the last
// piece print up to the terminator.
void DebugMessage_Write(tagIConsole& console, const char* text, size_t length) {
  if (length <= 1024) {
    console.Output("%s\n", text);
    return;
  }
  // Subtracting 1 keeps the last piece from being empty: 2046 characters give one slice and a tail
  // of 1023, 2047 give two slices and a tail of 1. Only the tail carries the line break, so the
  // message stays on one line.
  const size_t slices = (length - 1) / kSlice;
  for (size_t s = 0; s < slices; ++s) console.Output("%.*s", static_cast<int>(kSlice), text + s * kSlice);
  console.Output("%s\n", text + slices * kSlice);
}

// The handlers are local to this file, so a new one needs a row in one of these tables to be
// reachable from scripts.
void Misc_RegisterFunctions() {
  static const BuiltinRow kEvents[] = {
      {"event_inherited", F_EventInherited, 0, 0},
      {"event_perform", F_EventPerform, 2, 0},
      {"event_user", F_EventUser, 1, 0},
      {"event_perform_object", F_EventPerformObject, 3, 0},
  };
  static const BuiltinRow kDebug[] = {
      {"show_debug_message", F_ShowDebugMessage, 1, 0},
      {"show_debug_overlay", F_ShowDebugOverlay, 1, 0},
      {"debug_event", F_DebugEvent, 1, 0},
  };
  static const BuiltinRow kAlarmsAndVariables[] = {
      {"alarm_set", F_AlarmSet, 2, 0},
      {"alarm_get", F_AlarmGet, 1, 0},
      {"variable_global_exists", F_VariableGlobalExists, 1, 0},
      {"variable_global_get", F_VariableGlobalGet, 1, 0},
      {"variable_global_set", F_VariableGlobalSet, 2, 0},
      {"variable_instance_exists", F_VariableInstanceExists, 2, 0},
      {"variable_instance_get", F_VariableInstanceGet, 2, 0},
      {"variable_instance_set", F_VariableInstanceSet, 3, 0},
      {"variable_instance_get_names", F_VariableInstanceGetNames, 1, 0},
  };
  static const BuiltinRow kSpeed[] = {
      {"game_set_speed", F_GameSetSpeed, 2, 1},
      {"game_get_speed", F_GameGetSpeed, 2, 1},
  };
  Builtin_AddRows(kEvents);
  g_Extensions.externalRegisterFunctions();
  DesktopBuiltins_AddHandleRows();
  Builtin_AddRows(kDebug);
  DesktopBuiltins_AddProcessRows();
  Builtin_AddRows(kAlarmsAndVariables);
  DesktopBuiltins_AddClipboardRows();
  Date_RegisterFunctions();
  Builtin_AddRows(kSpeed);
}
