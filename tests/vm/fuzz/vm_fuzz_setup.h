// What the bytecode and the debugger-link fuzz targets need once per process: the object table,
// the script-object runtime and the interpreter, nothing shown. One guard for both, so both can run
// in one test program.
#pragma once
#include <unordered_set>
#include <vector>

#include "archive/subsystem_loader.h"
#include "runtime/console.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/variable_names.h"
#include "scriptobj/object_model.h"
#include "scriptobj/operator_builtins.h"
#include "scriptobj/scriptobj_install.h"
#include "vm/vm_install.h"

inline void VMFuzz_SetupOnce() {
  static const bool ready = [] {
    g_ConsoleSettings.headless = true;
    Objects_Init();
    Variable_ResetNameTables(0, 0);
    g_GCEnabled = false;
    Subsystem_Load(kScriptObjSubsystem);
    Subsystem_Load(kVMSubsystem);
    JS_RegisterOperators();
    return true;
  }();
  (void)ready;
}

// The objects alive before one input runs.
inline std::unordered_set<KWObjectBase*> VMFuzz_LiveObjects() {
  std::unordered_set<KWObjectBase*> live;
  for (int32_t i = 0; i < ObjectTable.capacity; ++i) {
    if (ObjectTable.items[i] != nullptr) live.insert(ObjectTable.items[i]);
  }
  return live;
}

// Releases what the input made, each once, as the test fixture does, read from the table at each
// step (a release may free others with it); what a global still holds stays.
inline void VMFuzz_ReleaseMadeSince(const std::unordered_set<KWObjectBase*>& before) {
  std::vector<KWObjectBase*> made;
  for (int32_t i = 0; i < ObjectTable.capacity; ++i) {
    KWObjectBase* o = ObjectTable.items[i];
    if (o != nullptr && before.count(o) == 0) made.push_back(o);
  }
  const std::unordered_set<KWObjectBase*> toRelease(made.begin(), made.end());
  for (int32_t i = 0; i < ObjectTable.capacity; ++i) {
    KWObjectBase* o = ObjectTable.items[i];
    if (o != nullptr && toRelease.count(o) != 0) KWObjectBase::Release(o);
  }
}
