/*
 * Holds the link to the compiled game, resolves the names in it and calls its functions.
 * CompiledGameLink_Load must come first, since the other link functions find nothing to work on
 * while g_CompiledGameLink is null. CompiledGameLink_RegisterNames and CompiledGameLink_Bind then
 * walk the link's null-terminated reference arrays and write ids into the records in place.
 * CompiledGameLink_Function hands out pointers into the function table, which CCode keeps and
 * later passes to CompiledFunction_Call.
 */
#include "runtime/compiled_game.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "runtime/builtin.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"
#include "runtime/variable_names.h"
#include "runtime/variables.h"

CompiledGameLink* g_CompiledGameLink = nullptr;

void CompiledFunction_Call(const CompiledFunction* entry, CInstance* self, CInstance* other, RValue* result,
                           int32_t argc, RValue** args) {
  if (entry == nullptr) return;
  try {
    switch (entry->kind) {
      case CompiledFunction::SCRIPT:
        if (entry->script != nullptr) entry->script(self, other, result, argc, args);
        break;
      case CompiledFunction::EVENT:
        // Events take no arguments and give no value, so result is left untouched here.
        if (entry->event != nullptr) entry->event(self, other);
        break;
      default:
        break;
    }
  } catch (const CompiledCodeBreak&) {
    // A stop signal broke the function off; its caller goes on to its own next call.
  }
}

bool CompiledGameLink_Load(CompiledGameFillFn fill) {
  // Dropping the old link first means a failed load leaves no link at all, not the previous
  // game's.
  CompiledGameLink_Free();
  if (fill == nullptr) return false;
  g_CompiledGameLink = static_cast<CompiledGameLink*>(MEMORY_ALLOC(sizeof(CompiledGameLink), true));
  if (!fill(g_CompiledGameLink)) {
    CompiledGameLink_Free();
    return false;
  }
  const intptr_t count = g_CompiledGameLink->functionCount;
  // A count that is negative or does not fit 32 bits becomes 0, so the narrowing cast cannot wrap.
  g_GameCode.codeCount = count > 0 && count <= INT32_MAX ? static_cast<int32_t>(count) : 0;
  return true;
}

void CompiledGameLink_Free() {
  Memory_Free(g_CompiledGameLink);
  g_CompiledGameLink = nullptr;
}

const CompiledFunction* CompiledGameLink_Function(int32_t index) {
  const CompiledGameLink* link = g_CompiledGameLink;
  // Checked against the link's own count, not g_GameCode.codeCount, which can be set separately.
  if (link == nullptr || link->functions == nullptr || index < 0 || index >= link->functionCount) return nullptr;
  return &link->functions[index];
}

void CompiledGameLink_RegisterNames() {
  const CompiledGameLink* link = g_CompiledGameLink;
  if (link == nullptr) return;
  const int32_t globals = link->globalVariableCount > 0 ? static_cast<int32_t>(link->globalVariableCount) : 0;
  const int32_t instances = link->instanceVariableCount > 0 ? static_cast<int32_t>(link->instanceVariableCount) : 0;
  Variable_ResetNameTables(instances, globals);
  if (link->variables == nullptr) return;
  for (int32_t i = 0; link->variables[i] != nullptr; ++i) {
    CompiledVariableRef* record = link->variables[i];
    if (record->name == nullptr) continue;
    // One record can fill both kinds of slot, as both ranges start at 0. With 3 globals and 5
    // instance names, record 1 is registered twice, record 4 only as an instance name, and record
    // 5 not at all, though it can still get a builtin index. Nameless records are skipped but keep
    // their position, so later slot numbers do not shift.
    if (i < globals) Variable_Register(record->name, kVariableModeGlobal, i);
    if (i < instances) Variable_Register(record->name, kVariableModeInstance, i);
    if (record->id == -1) record->id = BuiltinVariable_Find(record->name);
  }
}

bool CompiledGameLink_Bind() {
  const CompiledGameLink* link = g_CompiledGameLink;
  if (link == nullptr) return false;
  bool all = true;
  if (link->variables != nullptr) {
    for (CompiledVariableRef** p = link->variables; *p != nullptr; ++p) {
      CompiledVariableRef* record = *p;
      // Overwrites the id in every record, including a builtin index that
      // CompiledGameLink_RegisterNames stored.
      record->id = record->name != nullptr ? Variable_IdOfName(record->name) : -1;
      if (record->id < 0) all = false;
    }
  }
  if (link->builtins != nullptr) {
    // A call through an unbound reference is a fatal error only when it happens; the maker of the
    // game learns at load which names this runner lacks, each once, on the debug console and on
    // standard error.
    std::set<std::string> missing;
    for (CompiledBuiltinRef** p = link->builtins; *p != nullptr; ++p) {
      CompiledBuiltinRef* record = *p;
      if (BuiltinFunction_FindId(record->name, &record->callId)) continue;
      // Cleared before the duplicate check; binding carries on after a miss so that the remaining
      // references still get their ids.
      all = false;
      const char* name = record->name != nullptr ? record->name : "";
      // insert reports false for a name already in the set, so three references to one missing
      // builtin print a single message.
      if (!missing.insert(name).second) continue;
      DebugConsole.Output("The game calls the builtin %s, which this runner does not have\n", name);
      std::fprintf(stderr, "The game calls the builtin %s, which this runner does not have\n", name);
    }
  }
  return all;
}
