// Code units: every script, object event, room creation code and global initialisation code of the
// game, bound to a function of the compiled game or holding bytecode for the interpreter.
#pragma once
#include <cstdint>

#include "runtime/value.h"

class CInstance;
struct CompiledFunction;

// An interpreted unit's bytecode. The interpreter builds and owns the two prepared tables.
class VMBuffer {
 public:
  VMBuffer() = default;
  // Frees the prepared tables, and the bytecode unless it lies inside the archive image.
  virtual ~VMBuffer();
  VMBuffer(const VMBuffer&) = delete;
  VMBuffer& operator=(const VMBuffer&) = delete;

  int32_t m_size = 0;  // bytes of bytecode
  int32_t m_locals = 0;
  int32_t m_arguments = 0;
  uint8_t* m_code = nullptr;
  void* m_prepared = nullptr;       // the interpreter's prepared tables (memory manager block)
  void* m_preparedJumps = nullptr;  // its map from code words to instruction numbers
  int32_t m_start = 0;              // where execution begins (a unit sharing another's bytecode)
};

enum CodeUnitType : int32_t {
  CODE_TYPE_ORDINARY = 1,
  CODE_TYPE_ORDINARY_FLAGGED = 2,  // made with flag 1; runs the same way
  CODE_TYPE_CONSTANT = 3,          // stands for its constant value
};

class CCode {
 public:
  // Binds to compiled function `index` (compiled games) or to CODE entry `index` (interpreted games).
  // Units with an index of 0 or more join the code list.
  CCode(int32_t index, int32_t flag);
  // Leaves the code list (unless unlisted) and deletes the bytecode.
  virtual ~CCode();
  CCode(const CCode&) = delete;
  CCode& operator=(const CCode&) = delete;

  CCode* m_next = nullptr;
  CCode* m_previous = nullptr;  // the code list is linked both ways
  int32_t m_type = CODE_TYPE_ORDINARY;
  int32_t m_reserved = 1;
  const char* m_text = "";  // source text: empty for compiled units
  uint32_t m_reservedBlock[11] = {};
  RValue m_constant{};       // type-3 units
  VMBuffer* m_bytecode = nullptr;
  VMBuffer* m_lineTable = nullptr;  // not owned
  const char* m_textCopy = "";
  const char* m_name = nullptr;     // the compiled function's or CODE entry's name; not owned
  int32_t m_index = 0;
  const CompiledFunction* m_compiled = nullptr;
  uint8_t m_unlisted = 0;
  int32_t m_argumentOffset = 0;  // offset within the parent unit; 0 for a top-level unit
  int32_t m_localCount = 0;
  int32_t m_argumentCount = 0;
  int32_t m_argumentFlags = 0;
};

// What the loaded game says about its code. The loader fills it from the link and the archive.
struct GameCodeInfo {
  bool compiled = true;          // scripts are native functions, unless the archive carries code units
  bool hasCodeChunk = false;     // an interpreted game's CODE chunk with entries
  int32_t codeCount = 0;         // link word 4, or the CODE chunk's entry count
  int32_t globalInitCount = 0;   // the GLOB chunk: code indices run once by Script_Prepare
  const uint32_t* globalInitCodes = nullptr;
  bool executionOff = false;     // -oldexec: no unit runs
};
extern GameCodeInfo g_GameCode;
void Code_SetExecutionOff(bool off);
// What the code chunk says: whether it has entries, whether the game's code is compiled.
void Code_SetChunkFacts(bool hasCodeChunk, bool compiled);
void Code_SetCodeCount(int32_t count);
void Code_SetGlobalInitCodes(const uint32_t* codes, int32_t count);

// Whether the game has code at all: compiled, or a CODE chunk with entries.
bool Code_GameHasCode();

// The interpreter plugs in through g_VM (vmBindBytecode, vmExecute). Until it does,
// interpreted units get no bytecode and bytecode never runs (Code_Run still answers true).

// Every unit made with an index of 0 or more, newest first; the profiler and the debugger walk it.
extern CCode* g_CodeList;
extern int32_t g_CodeListCount;

// The units room loading registers for creation code, addressed by the position Code_Add returns.
struct CodeTableRecord {
  CCode** units;
  int32_t capacity;
  int32_t count;
};
extern CodeTableRecord CodeTable;

// Appends a unit for code index `index` (null for -1 or when the game has no code). A full table grows
// to (capacity * 3 + 1) / 2, or to the game's code count when that gives 0; without any room the
// answer is 0 and nothing is stored.
int32_t Code_Add(int32_t index, int32_t flag);
CCode* Code_GetByIndex(int32_t position);
// Deletes every unit of the table and frees it.
void Code_FreeTable();
void Code_ShutdownStub();

// Runs a unit: a compiled event with (self, other), bytecode through the interpreter, or a type-3
// unit's constant copied into the result. Always answers true.
bool Code_Run(CInstance* self, CInstance* other, CCode* unit, RValue* result, int32_t flags);
// As Code_Run; a failed run reports the pending error text (not fatal).
bool Code_RunEvent(CInstance* self, CInstance* other, CCode* unit, RValue* result, int32_t flags);
// As Code_Run; a failed run leaves the string "ERROR" in the result.
bool Code_RunScript(CInstance* self, CInstance* other, CCode* unit, RValue* result, int32_t flags);
