// The link between the runner and the game compiled into the program: the game hands over its data
// archive, its variable and builtin references and its table of compiled functions.
#pragma once
#include <cstddef>
#include <cstdint>

class CInstance;
struct RValue;
struct StackTraceFrame;

// A script takes (self, other, result, argc, args) and leaves its value in the result; an event, a
// room's creation code or global initialisation code takes (self, other) only.
using CompiledScriptFn = void (*)(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args);
using CompiledEventFn = void (*)(CInstance* self, CInstance* other);

// One record of the compiled-function table, written {name, function} by the game; the kind of
// function is kept so that each is only ever called through its own signature.
struct CompiledFunction {
  enum Kind : int32_t { NONE = 0, SCRIPT = 1, EVENT = 2 };

  constexpr CompiledFunction() : name(nullptr), kind(NONE), script(nullptr) {}
  constexpr CompiledFunction(const char* n, CompiledScriptFn f) : name(n), kind(SCRIPT), script(f) {}
  constexpr CompiledFunction(const char* n, CompiledEventFn f) : name(n), kind(EVENT), event(f) {}

  const char* name;  // "rzl_Script_<script>" or "rzl_Object_<object>_<event kind>_<number>"
  Kind kind;
  union {
    CompiledScriptFn script;
    CompiledEventFn event;
  };
};

// Calls an entry through its own signature: an event gets (self, other) only and leaves the result
// alone. A null entry or function does nothing.
void CompiledFunction_Call(const CompiledFunction* entry, CInstance* self, CInstance* other, RValue* result,
                           int32_t argc, RValue** args);

// A variable the compiled code names: id -1 marks a builtin variable; the runner rewrites every id
// by name when the game is loaded.
struct CompiledVariableRef {
  const char* name;
  int32_t id;
};

// A builtin the compiled code calls; the runner fills the call id by name.
struct CompiledBuiltinRef {
  const char* name;
  int32_t callId;
};

// Nine words, filled by the game. The variable table lists the user variables first, in slot order,
// then the builtin variables (id -1); both reference lists end with a null pointer.
struct CompiledGameLink {
  const uint8_t* archive;            // the "FORM" image carried in the program, or null
  size_t archiveSize;
  intptr_t globalVariableCount;
  intptr_t instanceVariableCount;
  intptr_t functionCount;            // entries of the compiled-function table (code units)
  CompiledVariableRef** variables;
  CompiledBuiltinRef** builtins;
  const CompiledFunction* functions;  // indexed by code index
  StackTraceFrame** stackTraceHead;   // the head the game's frames link into
};
static_assert(sizeof(CompiledGameLink) == 9 * sizeof(void*));

// Defined by the compiled game, never by the runtime: a program links exactly one game, which writes
// the nine words.
void CompiledGameLink_Fill(CompiledGameLink* link);

// The runner hands the game's fill step over before loading; the runtime library itself links without
// any game.
using CompiledGameFillFn = void (*)(CompiledGameLink* link);
void CompiledGameLink_SetFill(CompiledGameFillFn fill);

// The link of the loaded game; null before CompiledGameLink_Load and after CompiledGameLink_Free.
extern CompiledGameLink* g_CompiledGameLink;

// Makes a zeroed link and lets the game fill it; takes the code count from it. False (and no link)
// when no fill step was handed over.
bool CompiledGameLink_Load();
void CompiledGameLink_Free();

// The compiled-function table's record `index`, or null outside the table or without a link.
const CompiledFunction* CompiledGameLink_Function(int32_t index);

// Registers the variable names of the link: the first global-count names as global slots, the first
// instance-count names as instance slots, and gives every builtin-variable record (id -1) the index
// of its builtin variable. The name tables are reset to the link's counts first.
void CompiledGameLink_RegisterNames();
// Resolves the link by name: every variable record gets the VariableId of its name, every builtin
// reference the call id of its name (-1 when the name is unknown). Answers whether every name
// resolved.
bool CompiledGameLink_Bind();
