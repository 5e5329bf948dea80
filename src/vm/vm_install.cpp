/*
 * Connects the interpreter to the rest of the runtime through the g_VM table. VM_FillTables,
 * reached through kVMSubsystem, stores the functions there, some directly and some as small
 * wrappers that set a flag or adapt a signature. VM_BindBytecode has to give a unit its buffer
 * before it can run, since VM_ExecuteCode returns at once for a unit without one. VM_Execute then
 * runs it on the arguments current at the call.
 */
#include "vm/vm_install.h"

#include "archive/code_chunks.h"
#include "archive/debug_units.h"
#include "runtime/code.h"
#include "runtime/script.h"
#include "runtime/vm_interface.h"
#include "vm/vm.h"

void VM_BindBytecode(CCode* unit, int32_t index) {
  CodeEntry entry;
  // A failed lookup leaves the unit as it was, with its earlier buffer if it had one.
  if (unit == nullptr || !Code_GetEntry(index, &entry)) return;
  auto* buffer = new VMBuffer;
  buffer->m_size = static_cast<int32_t>(entry.length);
  buffer->m_code = entry.bytecode;
  buffer->m_locals = entry.locals;
  buffer->m_arguments = entry.arguments;
  // A unit that shares another's bytecode starts part-way into it.
  buffer->m_start = static_cast<int32_t>(entry.parentOffset);
  delete unit->m_bytecode;
  unit->m_bytecode = buffer;
  unit->m_name = entry.name;
  unit->m_localCount = g_VariableCounts.locals > entry.locals ? g_VariableCounts.locals : entry.locals;
  // The low 13 bits are the count and the bits above them flags: 0x4003 gives 3 arguments and
  // flags 2.
  unit->m_argumentCount = entry.arguments & 0x1FFF;
  unit->m_argumentFlags = entry.arguments >> 13;
  // The debug file's source text and line table, when it has them: steps and error reports name
  // the unit's lines through them.
  const char* source = DebugInfo_UnitSource(index);
  unit->m_text = source != nullptr ? source : "";
  unit->m_lineTable = DebugInfo_UnitLines(index);
}

void VM_Execute(CCode* unit, CInstance* self, CInstance* other, RValue* result, int32_t flags) {
  (void)flags;
  // Scripts run with the arguments their caller made current.
  VM_ExecuteCode(unit, reinterpret_cast<KWObjectBase*>(self), reinterpret_cast<KWObjectBase*>(other), result,
                 nullptr, CurrentArgumentCount, CurrentArguments, nullptr);
}

const char* VM_CurrentUnitName() { return g_VMCurrent != nullptr ? g_VMCurrent->name : nullptr; }

namespace {

void VM_FillTables() {
  g_VM.vmBindBytecode = &VM_BindBytecode;
  g_VM.vmExecute = &VM_Execute;
  g_VM.setVMTrace = [](bool on) { g_VMTrace = on; };
  g_VM.setVMIgnoreBadRefs = [](bool on) { g_VMIgnoreBadRefs = on; };
  g_VM.setVMMultithreadGC = [](bool on) { g_VMMultithreadGC = on; };
  g_VM.vmRunningCodeName = &VM_CurrentUnitName;
  g_VM.vmCurrentPlace = [](const CCode** unit, int32_t* offset) {
    // With no unit running the outputs stay unwritten, so a caller must look at the returned bool
    // first.
    if (g_VMCurrent == nullptr || g_VMCurrent->unit == nullptr) return false;
    *unit = g_VMCurrent->unit;
    *offset = g_VMCurrent->instructionStart;
    return true;
  };
  g_VM.remapOldOpcodes = [](uint8_t* code, uint32_t size) { Code_RemapOldOpcodes(code, size); };
  g_VM.sizeInstructions = [](uint8_t* code, uint32_t size) { Code_SizeInstructions(code, size); };
  g_VM.vmExecuteCode = &VM_ExecuteCode;
  g_VM.vmArmExceptionHandler = &VM_ArmExceptionHandler;
  g_VM.vmKeepCurrentLocals = &VM_KeepCurrentLocals;
  g_VM.vmPushTryHook = &VM_PushTryHook;
  g_VM.vmPopTryHook = &VM_PopTryHook;
}

}  // namespace

const SubsystemRecord kVMSubsystem = {
    .name = "vm",
    .fillTables = &VM_FillTables,
};
