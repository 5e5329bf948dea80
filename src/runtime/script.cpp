/*
 * Holds the script table built from the archive, binds each script to code at start-up and runs
 * scripts by index. Script_ReadChunk fills the table first; Script_Prepare then binds the entries
 * and runs the global code, so calls by index depend on both having succeeded. Interpreted scripts
 * run through their own code unit, compiled ones through a function pointer. Script_RunWithArgs
 * serves both kinds and publishes the arguments in CurrentArguments and CurrentArgumentCount for
 * the length of the call, while Script_CallByIndex handles compiled scripts and leaves those two
 * alone.
 */
#include "runtime/script.h"

#include <cstdio>
#include <cstring>

#include "runtime/builtin_kit.h"
#include "runtime/code.h"
#include "runtime/compiled_game.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/strings.h"
#include "runtime/value.h"
#include "runtime/variables.h"
#include "runtime/devtools_interface.h"

// The two arrays run in parallel: position i of names belongs to position i of scripts, and both
// are null where the archive lists no script.
ScriptTableRecord ScriptTable{nullptr, nullptr, 0};
// Borrowed from the caller of the running script; Script_RunWithArgs saves and restores it, so
// nested calls each see their own arguments.
RValue* CurrentArguments = nullptr;
int32_t CurrentArgumentCount = 0;

namespace {

// Arguments of most calls fit here; longer lists go to the heap.
constexpr int32_t kInlineArgs = 16;
// Longer messages are cut by snprintf, which still terminates them.
constexpr size_t kPendingTextSize = 1024;

// Copies the bytes because a word in the archive need not be aligned for a direct read.
uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Archive references: a block of `length` bytes at `offset` must end inside the image.
bool FitsInImage(size_t imageSize, uint64_t offset, uint64_t length) {
  // Subtracting after the first test avoids the overflow that offset + length could cause. In an
  // image of 100 bytes, offset 96 with length 4 passes (4 <= 4), and offset 97 fails (4 > 3).
  return offset <= imageSize && length <= imageSize - offset;
}

// A text at `offset` must be terminated inside the image; offset 0 is no text.
bool TextFitsInImage(const uint8_t* image, size_t imageSize, uint32_t offset) {
  if (offset == 0) return true;
  if (offset >= imageSize) return false;
  return std::memchr(image + offset, 0, imageSize - offset) != nullptr;
}

// The result points into the image and lives no longer than it does; the caller has checked the
// offset.
const char* ArchiveText(const uint8_t* image, uint32_t offset) {
  return offset == 0 ? nullptr : reinterpret_cast<const char*>(image + offset);
}

// Compiled games and games with a CODE chunk give a code index in a script record; others its text.
bool ScriptRecordsHoldCode() { return Code_GameHasCode(); }

void FreeScriptArrays(CScript** scripts, char** names, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    delete scripts[i];
    Memory_Free(names[i]);
  }
  Memory_Free(scripts);
  Memory_Free(names);
}

// Clearing after the release matters: script_execute releases its array again once the call has
// consumed the values, and must then find nothing left to free.
void ReleaseArguments(RValue* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    Value_Free(&values[i]);
    Value_Clear(&values[i]);
  }
}

// Falls back to the empty text so that the result can go straight to a %s.
const char* PendingErrorText() {
  const SharedString* text = g_ErrorState.pendingErrorText;
  return text != nullptr && text->m_text != nullptr ? text->m_text : "";
}

// The global object stands in for the instance of global initialisation code.
CInstance* GlobalObjectAsInstance() { return reinterpret_cast<CInstance*>(g_GlobalObject); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// CScript

CScript::~CScript() {
  // m_name is left alone because it points into the archive image, and m_compiled because the
  // script does not own it.
  delete m_code;
  Memory_Free(m_text);
}

// Drops what an earlier load left behind, so an entry can be loaded again. The script is not bound
// afterwards; Prepare does that.
void CScript::LoadEntry(const uint8_t* image, const uint8_t* record) {
  m_name = ArchiveText(image, ReadU32(record));
  delete m_code;
  m_code = nullptr;
  Memory_Free(m_text);
  m_text = nullptr;
  m_compiled = nullptr;
  m_codeIndex = -1;
  const uint32_t second = ReadU32(record + 4);
  if (ScriptRecordsHoldCode()) {
    // The cast turns a second word of 0xFFFFFFFF into -1, which Prepare takes as a script without
    // code.
    m_codeIndex = static_cast<int32_t>(second);
  } else {
    m_text = String_Duplicate(ArchiveText(image, second));
  }
}

// False makes Script_Prepare stop the start-up with an error message, so a script that merely has
// no code in a compiled game must answer true.
bool CScript::Prepare() {
  if (g_GameCode.compiled) {
    // A script without code stays unbound and is never called; one whose code the game lacks
    // cannot be bound.
    if (m_codeIndex < 0) {
      m_compiled = nullptr;
      return true;
    }
    m_compiled = CompiledGameLink_Function(m_codeIndex);
    return m_compiled != nullptr;
  }
  if (!g_GameCode.hasCodeChunk) return false;
  // Deleting the old unit first lets a second Prepare replace it without a leak.
  delete m_code;
  m_code = new CCode(m_codeIndex, 0);
  return true;
}

const char* CScript::GetText() const { return m_text != nullptr ? m_text : ""; }

// ---------------------------------------------------------------------------------------------
// The table

bool Script_ReadChunk(const uint8_t* data, const uint8_t* image, size_t imageSize) {
  // The null and order tests come first because data - image is converted to an unsigned value and
  // would be huge if negative.
  if (data == nullptr || image == nullptr || data < image || !FitsInImage(imageSize, data - image, 4)) return false;
  const uint32_t count = ReadU32(data);
  const uint64_t listOffset = static_cast<uint64_t>(data - image) + 4;
  // The count limit keeps the table size within int32_t and the 32-bit product i * 4 below from
  // wrapping. With a count of 3, the list needs 12 bytes after the count word.
  if (count > INT32_MAX / 8 || !FitsInImage(imageSize, listOffset, uint64_t{count} * 4)) return false;

  // Every record is checked before anything is built, so a bad chunk leaves the table untouched.
  const bool recordsHoldCode = ScriptRecordsHoldCode();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = ReadU32(data + 4 + i * 4);
    // Offset 0 marks a position without a script. It still takes up an index, so later scripts
    // keep their numbers.
    if (offset == 0) continue;
    if (!FitsInImage(imageSize, offset, 8)) return false;
    if (!TextFitsInImage(image, imageSize, ReadU32(image + offset))) return false;
    // The second word is a text offset only when records carry no code; as a code index it is not
    // checked here.
    if (!recordsHoldCode && !TextFitsInImage(image, imageSize, ReadU32(image + offset + 4))) return false;
  }

  const int32_t n = static_cast<int32_t>(count);
  CScript** scripts = nullptr;
  char** names = nullptr;
  if (n > 0) {
    // The fill loop skips empty positions without writing them, so both arrays must start out as
    // null pointers.
    scripts = static_cast<CScript**>(MEMORY_ALLOC(sizeof(CScript*) * static_cast<size_t>(n), true));
    names = static_cast<char**>(MEMORY_ALLOC(sizeof(char*) * static_cast<size_t>(n), true));
  }
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t offset = ReadU32(data + 4 + static_cast<size_t>(i) * 4);
    if (offset == 0) continue;
    auto* script = new CScript();
    script->LoadEntry(image, image + offset);
    scripts[i] = script;
    // The table keeps its own copy of the name, freed with the arrays, while the script's m_name
    // stays a pointer into the image.
    names[i] = String_Duplicate(script->m_name);
  }

  // The old table goes only after the new one is complete. CScript pointers taken from Script_Get
  // before this point dangle afterwards.
  FreeScriptArrays(ScriptTable.scripts, ScriptTable.names, ScriptTable.count);
  ScriptTable.scripts = scripts;
  ScriptTable.names = names;
  ScriptTable.count = n;
  return true;
}

void Script_ClearTable() {
  FreeScriptArrays(ScriptTable.scripts, ScriptTable.names, ScriptTable.count);
  // Resetting all three fields leaves an empty table, so lookups miss and a later clear does not
  // free the same arrays twice.
  ScriptTable.scripts = nullptr;
  ScriptTable.names = nullptr;
  ScriptTable.count = 0;
}

void Script_Shutdown() { Script_ClearTable(); }

int32_t Script_Count() { return ScriptTable.count; }

bool Script_IsValid(int32_t index) {
  return index >= 0 && index < ScriptTable.count && ScriptTable.scripts[index] != nullptr;
}

const char* Script_GetName(int32_t index) {
  // Two different answers: "<undefined>" means no script at this index, the empty text a script
  // whose record has no name.
  if (!Script_IsValid(index)) return "<undefined>";
  const char* name = ScriptTable.names[index];
  return name != nullptr ? name : "";
}

CScript* Script_Get(int32_t index) {
  if (index < 0 || index >= ScriptTable.count) return nullptr;
  // Null also for a position inside the table that holds no script, so callers test the pointer
  // and not the range.
  return ScriptTable.scripts[index];
}

// Goes through the service slot, so an installed lookup takes the place of Script_TableIndexOf.
int32_t Script_IndexOf(const char* name) { return g_Services.scriptIndexOf(name); }

int32_t Script_TableIndexOf(const char* name) {
  if (name == nullptr) return -1;
  // Searching from the end makes the last duplicate win: with the same name at 2 and 7, the answer
  // is 7. The comparison is case-sensitive.
  for (int32_t i = ScriptTable.count - 1; i >= 0; --i) {
    if (ScriptTable.scripts[i] == nullptr || ScriptTable.names[i] == nullptr) continue;
    if (std::strcmp(ScriptTable.names[i], name) == 0) return i;
  }
  return -1;
}

CScript* Script_FindSharingCode(const char* name) {
  const CScript* named = Script_Get(Script_IndexOf(name));
  if (named == nullptr) return nullptr;
  const VMBuffer* code = named->m_code != nullptr ? named->m_code->m_bytecode : nullptr;
  const uint8_t* bytes = code != nullptr ? code->m_code : nullptr;
  for (int32_t i = ScriptTable.count - 1; i >= 0; --i) {
    CScript* script = ScriptTable.scripts[i];
    if (script == nullptr || script->m_code == nullptr || script->m_code->m_argumentOffset != 0) continue;
    const VMBuffer* other = script->m_code->m_bytecode;
    // Compares the addresses of the bytecode, not its contents. The scan can come back to the
    // named script itself when that is the last match.
    if ((other != nullptr ? other->m_code : nullptr) == bytes) return script;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Start-up

bool Script_Prepare() {
  for (int32_t i = 0; i < ScriptTable.count; ++i) {
    CScript* script = ScriptTable.scripts[i];
    // The first script that cannot be bound ends the start-up: those after it stay unbound and no
    // global code runs.
    if (script == nullptr || script->Prepare()) continue;
    char message[kPendingTextSize];
    std::snprintf(message, sizeof message, "COMPILATION ERROR in Script: %s\n%s", Script_GetName(i),
                  PendingErrorText());
    Error_Display(message, true);
    return false;
  }

  // Script objects run global code here: a debugger's breakpoints must be in place first.
  if (g_GCEnabled) g_DevTools.debugAwaitBeforeGlobals();
  for (int32_t i = 0; i < g_GameCode.globalInitCount && g_GameCode.globalInitCodes != nullptr; ++i) {
    // The unit lives for one pass of the loop, so it is destroyed right after its code has run.
    CCode unit(static_cast<int32_t>(g_GameCode.globalInitCodes[i]), 0);
    RValue scratch;
    Value_Clear(&scratch);
    Code_RunEvent(GlobalObjectAsInstance(), GlobalObjectAsInstance(), &unit, &scratch, 0);
    Value_Free(&scratch);
  }

  // Runs after all global initialisation code, so scripts that set up their objects here can rely
  // on its results.
  if (g_GCEnabled) {
    // A compiled script has no unit and counts as top-level.
    for (int32_t i = 0; i < ScriptTable.count; ++i) {
      const CScript* script = ScriptTable.scripts[i];
      if (script == nullptr || (script->m_code != nullptr && script->m_code->m_argumentOffset != 0)) continue;
      RValue scratch;
      Value_Clear(&scratch);
      // No arguments are passed and the answer is ignored: a script that fails here does not stop
      // the others or the start-up.
      Script_RunWithArgs(i, GlobalObjectAsInstance(), GlobalObjectAsInstance(), 0, &scratch, {0, nullptr});
      Value_Free(&scratch);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Calls

RValue* Script_CallByIndex(CInstance* self, CInstance* other, RValue* result, int32_t argc, int32_t index,
                           RValue** args) {
  // Set before the lookup so that a bad index still leaves the caller a number. The cell is
  // overwritten without a release, so it must not own anything on entry.
  result->kind = VALUE_REAL;
  result->flags = 0;
  result->real = 0;
  const CScript* script = Script_Get(index);
  // A script with a negative code index was left unbound by Prepare and has no function to call.
  if (script != nullptr && script->m_codeIndex >= 0) {
    const ProfilerCall timed(1, script->m_codeIndex);
    CompiledFunction_Call(script->m_compiled, self, other, result, argc, args);
  }
  return result;
}

bool Script_RunWithArgs(int32_t index, CInstance* self, CInstance* other, int32_t argc, RValue* result,
                        ScriptArguments arguments) {
  // The script never sees more values than the record holds.
  if (arguments.values == nullptr || arguments.count < 0) arguments.count = 0;
  // Holds argc between 0 and the array's count: 5 with a count of 3 becomes 3, and -2 becomes 0.
  if (argc > arguments.count) argc = arguments.count;
  if (argc < 0) argc = 0;
  // Every path consumes the argc values, whether or not the script runs.
  RValue* const values = arguments.values;
  // The release at the end goes by values and this count, because Script_MoveArguments may repoint
  // CurrentArguments while the script runs.
  const int32_t consumed = argc;

  if (!Script_IsValid(index)) {
    ReleaseArguments(values, consumed);
    return false;
  }
  CScript* script = ScriptTable.scripts[index];
  RValue* const savedArguments = CurrentArguments;
  const int32_t savedCount = CurrentArgumentCount;
  CCode* unit = script->m_code;
  // A unit with no bytecode to interpret counts as a successful call that does nothing, and result
  // stays as the caller passed it.
  if (unit != nullptr &&
      (unit->m_compiled != nullptr || unit->m_bytecode == nullptr || unit->m_bytecode->m_size <= 0)) {
    ReleaseArguments(values, consumed);
    return true;
  }

  CurrentArguments = values;
  CurrentArgumentCount = argc;
  bool ok = true;
  if (unit != nullptr) {
    ok = Code_RunScript(self, other, unit, result, self != nullptr ? 1 : 0);
    if (!ok) {
      char text[kPendingTextSize];
      // The text is built in a local buffer before the old string is dropped, since
      // PendingErrorText points into that string. If an enclosing script call fails as well, it
      // puts its own line in front, so the outermost script is named first.
      std::snprintf(text, sizeof text, "In script %s:\n%s", Script_GetName(index), PendingErrorText());
      SharedString_Drop(g_ErrorState.pendingErrorText);
      g_ErrorState.pendingErrorText = SharedString_New(text);
    }
  } else {
    // Compiled functions take one pointer per argument instead of an array of values. Sixteen
    // arguments still use the stack array; a seventeenth moves the list to the heap.
    RValue* inlinePointers[kInlineArgs];
    RValue** pointers = inlinePointers;
    if (argc > kInlineArgs) pointers = static_cast<RValue**>(Memory_Alloc(sizeof(RValue*) * static_cast<size_t>(argc)));
    for (int32_t i = 0; i < argc; ++i) pointers[i] = &values[i];
    const ProfilerCall timed(1, script->m_codeIndex);
    CompiledFunction_Call(script->m_compiled, self, other, result, argc, pointers);
    if (pointers != inlinePointers) Memory_Free(pointers);
  }

  // The values stay alive until the script has finished, since CurrentArguments and the pointer
  // list refer to them without copying.
  ReleaseArguments(values, consumed);
  CurrentArguments = savedArguments;
  CurrentArgumentCount = savedCount;
  return ok;
}
