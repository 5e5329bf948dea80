// What both devtools fuzz targets need once per process: the object table, the script-object
// runtime and the interpreter, nothing shown. One guard for both, so their replays can share a
// test program.
#pragma once
#include "archive/subsystem_loader.h"
#include "runtime/console.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/variable_names.h"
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
