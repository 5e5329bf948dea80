/*
 * Builds the game's code units, keeps track of them and runs them. The facts in g_GameCode have to
 * be set first, because both the CCode constructor and Code_Add read them to choose between
 * compiled and interpreted code and to bound indices. Code_Add creates units and stores them in
 * CodeTable, which owns them, while the constructor also links each unit of index 0 or more into
 * g_CodeList, which owns nothing. Code_RunEvent and Code_RunScript both go through Code_Run, which
 * picks the way to run from the unit's type and binding.
 */
#include "runtime/code.h"

#include <cstring>

#include "runtime/devtools_interface.h"
#include "runtime/vm_interface.h"
#include "runtime/compiled_game.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"
#include "runtime/value.h"

GameCodeInfo g_GameCode;

void Code_SetExecutionOff(bool off) { g_GameCode.executionOff = off; }

void Code_SetChunkFacts(bool hasCodeChunk, bool compiled) {
  g_GameCode.hasCodeChunk = hasCodeChunk;
  g_GameCode.compiled = compiled;
}

void Code_SetCodeCount(int32_t count) { g_GameCode.codeCount = count; }

void Code_SetGlobalInitCodes(const uint32_t* codes, int32_t count) {
  g_GameCode.globalInitCodes = codes;
  g_GameCode.globalInitCount = count;
}
CCode* g_CodeList = nullptr;
int32_t g_CodeListCount = 0;
CodeTableRecord CodeTable{nullptr, 0, 0};

VMBuffer::~VMBuffer() {
  Memory_Free(m_prepared);
  Memory_Free(m_preparedJumps);
  // Bytecode used in place belongs to the archive image.
  if (m_code != nullptr && !IsInArchive(m_code)) Memory_Free(m_code);
}

bool Code_GameHasCode() { return g_GameCode.compiled || g_GameCode.hasCodeChunk; }

// An index that matches no function or entry still gives a usable unit: it stays unbound, and
// Code_Run then does nothing for it.
CCode::CCode(int32_t index, int32_t flag) : m_index(index) {
  Value_Clear(&m_constant);
  m_constant.kind = VALUE_REAL;  // zero at construction
  if (g_GameCode.compiled) {
    m_compiled = CompiledGameLink_Function(index);
    if (m_compiled != nullptr) m_name = m_compiled->name;
  } else if (index >= 0 && index < g_GameCode.codeCount) {
    g_VM.vmBindBytecode(this, index);
  }
  // Taken after binding, so a source text set by the binder reaches both fields. The type below is
  // likewise set last and replaces whatever binding left there.
  m_textCopy = m_text;
  m_reserved = 1;
  m_type = flag == 1 ? CODE_TYPE_ORDINARY_FLAGGED : CODE_TYPE_ORDINARY;
  if (index >= 0) {
    m_next = g_CodeList;
    if (g_CodeList != nullptr) g_CodeList->m_previous = this;
    g_CodeList = this;
    ++g_CodeListCount;
  }
}

CCode::~CCode() {
  // Unlinked in place: freeing every unit of a large game costs no walk of the list.
  if (m_unlisted == 0 && (m_previous != nullptr || g_CodeList == this)) {
    if (m_previous != nullptr) {
      m_previous->m_next = m_next;
    } else {
      g_CodeList = m_next;
    }
    if (m_next != nullptr) m_next->m_previous = m_previous;
    --g_CodeListCount;
  }
  delete m_bytecode;
  // A constant may hold a string or an array.
  Value_Free(&m_constant);
}

int32_t Code_Add(int32_t index, int32_t flag) {
  CodeTableRecord& table = CodeTable;
  if (table.count >= table.capacity) {
    // Grows by about half, rounding up: 1 becomes 2, 2 becomes 3, 10 becomes 15. Only an empty
    // table computes 0 and takes the code count instead.
    int32_t capacity = (table.capacity * 3 + 1) / 2;
    if (capacity == 0) capacity = g_GameCode.codeCount;
    if (capacity > table.capacity) {
      MemoryManager::ResizeField(&table.units, sizeof(CCode*) * static_cast<size_t>(capacity), __FILE__, __LINE__);
      // Clears only the added slots; those below the old capacity hold live units.
      std::memset(table.units + table.capacity, 0, sizeof(CCode*) * static_cast<size_t>(capacity - table.capacity));
      table.capacity = capacity;
    }
    if (table.units == nullptr || table.count >= table.capacity) return 0;
  }
  CCode* unit = nullptr;
  if (Code_GameHasCode() && index != -1) unit = new CCode(index, flag);
  // A null unit still takes a slot, so positions keep matching the order of the calls.
  table.units[table.count] = unit;
  return table.count++;
}

CCode* Code_GetByIndex(int32_t position) {
  if (position < 0 || position >= CodeTable.count) return nullptr;
  return CodeTable.units[position];
}

void Code_FreeTable() {
  CodeTableRecord& table = CodeTable;
  // Deleting a unit also takes it off g_CodeList; empty slots are null, which delete ignores.
  for (int32_t i = 0; i < table.count; ++i) delete table.units[i];
  Memory_Free(table.units);
  table.units = nullptr;
  table.capacity = 0;
  table.count = 0;
}

void Code_ShutdownStub() {}

bool Code_Run(CInstance* self, CInstance* other, CCode* unit, RValue* result, int32_t flags) {
  // Leaves before the pending error is cleared, so with execution off an earlier error state stays
  // as it was.
  if (g_GameCode.executionOff) return true;
  g_ErrorState.pendingError = 0;
  if (unit == nullptr) return true;
  switch (unit->m_type) {
    case CODE_TYPE_ORDINARY:
    case CODE_TYPE_ORDINARY_FLAGGED: {
      const ProfilerCall timed(1, unit->m_index);
      if (unit->m_compiled != nullptr) {
        // Units run as events: the result stays the caller's.
        RValue scratch;
        Value_Clear(&scratch);
        CompiledFunction_Call(unit->m_compiled, self, other, &scratch, 0, nullptr);
        Value_Free(&scratch);
      } else if (unit->m_bytecode != nullptr && unit->m_bytecode->m_size > 0) {
        g_VM.vmExecute(unit, self, other, result, flags);
      }
      break;
    }
    case CODE_TYPE_CONSTANT:
      // The old value is released before the copy, so the caller must pass an initialised result,
      // even for a unit expected to return nothing.
      Value_Free(result);
      Value_Copy(result, &unit->m_constant);
      break;
    default:
      break;
  }
  return true;
}

bool Code_RunEvent(CInstance* self, CInstance* other, CCode* unit, RValue* result, int32_t flags) {
  const bool ok = Code_Run(self, other, unit, result, flags);
  if (!ok) {
    const SharedString* text = g_ErrorState.pendingErrorText;
    Error_Report(text != nullptr && text->m_text != nullptr ? text->m_text : "", false);
    g_ErrorState.pendingError = 0;
  }
  return ok;
}

bool Code_RunScript(CInstance* self, CInstance* other, CCode* unit, RValue* result, int32_t flags) {
  const bool ok = Code_Run(self, other, unit, result, flags);
  if (!ok) Value_SetString(result, "ERROR");
  return ok;
}
