// The bytecode fuzz target: a code unit of arbitrary bytes is prepared and, when accepted, run by
// the plain run loop or the debugger's, with two arguments and a few locals. Built with
// -fsanitize=fuzzer as bytecode_fuzzer (clang, LUMENAR_FUZZ); the vm tests replay its saved
// inputs (tests/vm/fuzz_corpus/bytecode) through the same function under another name.
//
// The first byte chooses: bit 0 the debugger's run loop, bits 1-2 the locals (0-3), bits 3-4 the
// start (0, 4, 8 or 12); the rest is the code. Loops end through the stop a signal would ask for,
// which the window's pump (every 4096th branch) and the debugger's tick raise after a budget.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "archive/subsystem_loader.h"
#include "platform/stop_signal.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/devtools_interface.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/js_exception.h"
#include "runtime/memory_manager.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/variable_names.h"
#include "scriptobj/object_model.h"
#include "scriptobj/operator_builtins.h"
#include "scriptobj/scriptobj_install.h"
#include "vm/vm.h"
#include "vm/vm_buffer.h"
#include "vm/vm_debug_run.h"
#include "vm/vm_install.h"
#include "vm_fuzz_setup.h"

#ifdef LUMENAR_FUZZ_REPLAY
#define LUMENAR_FUZZ_ENTRY VMFuzz_Bytecode
#else
#define LUMENAR_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

int32_t g_budget = 0;

// Every 4096th branch and every long debug run come here: after a few rounds the run is asked to
// stop, as a SIGTERM would.
void Spend() {
  if (++g_budget >= 8) g_StopSignalState.store(1, std::memory_order_relaxed);
}


RValue Real(double d) {
  RValue v;
  v.real = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}

}  // namespace

extern "C" int LUMENAR_FUZZ_ENTRY(const uint8_t* data, size_t size) {
  VMFuzz_SetupOnce();
  if (size == 0 || size > 65536) return 0;
  const ErrorState savedErrors = g_ErrorState;
  const RuntimeServices savedServices = g_Services;
  const DevToolsInterface savedDevTools = g_DevTools;
  g_ErrorState.captureFlag = 1;
  g_Services.processMessages = &Spend;
  g_Services.runEnding = [] { return false; };
  g_DevTools.tickDebugger = &Spend;
  g_DevTools.debugWaitService = [] { VMDebug_Continue(); };
  g_budget = 0;
  g_StopSignalState.store(0, std::memory_order_relaxed);
  const std::unordered_set<KWObjectBase*> before = VMFuzz_LiveObjects();

  const uint8_t flags = data[0];
  auto* unit = new CCode(-1, 0);
  unit->m_name = "fuzz_unit";
  auto* buffer = new VMBuffer;
  buffer->m_size = static_cast<int32_t>(size - 1);
  if (size > 1) {
    buffer->m_code = static_cast<uint8_t*>(Memory_Alloc(size - 1));
    std::memcpy(buffer->m_code, data + 1, size - 1);
  }
  buffer->m_locals = static_cast<uint16_t>((flags >> 1) & 3);
  buffer->m_start = ((flags >> 3) & 3) * 4;
  unit->m_bytecode = buffer;
  unit->m_localCount = buffer->m_locals;

  if (VMBuffer_Prepare(buffer, unit->m_name)) {
    VMDebug_SetServer((flags & 1) != 0);
    g_VMDebug.lastService = -(int64_t{1} << 40);  // every long run spends budget at once
    RValue args[2] = {Real(3), Real(-1.5)};
    RValue result;
    Value_Clear(&result);
    result.kind = VALUE_UNSET;
    VM_ExecuteCode(unit, nullptr, nullptr, &result, nullptr, 2, args, nullptr);
    Value_Free(&result);
    VMDebug_SetServer(false);
    g_VMDebug = VMDebugState{};
  }
  delete unit;

  // What the input made goes.
  JS_ExceptionState_Reset();
  VMFuzz_ReleaseMadeSince(before);
  g_StopSignalState.store(0, std::memory_order_relaxed);
  g_ErrorState = savedErrors;
  g_Services = savedServices;
  g_DevTools = savedDevTools;
  return 0;
}
