// The link between the runner and the game compiled into the program: the game hands over its data
// archive, its variable and builtin references and its table of compiled functions.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/stop_signal.h"
#include "runtime/game_api.h"

// Compiled code breaks off where it calls the runtime (a script, a builtin, the with-statement's
// next instance) once a stop signal came, as bytecode does at its backward branches: the helper
// throws this, and the call that entered the compiled function catches it, so it crosses game code
// alone (whose resources its destructors hold). One relaxed load while no signal came.
struct CompiledCodeBreak {};
inline void CompiledCode_BreakIfStopped() {
  if (StopSignal_BreaksScripts()) throw CompiledCodeBreak{};
}

// The game's fill step: fills a zeroed link; false when there is no game. The runtime library itself
// links without any game: the loader hands the step in.
using CompiledGameFillFn = bool (*)(CompiledGameLink* link);

// The link of the loaded game; null before CompiledGameLink_Load and after CompiledGameLink_Free.
extern CompiledGameLink* g_CompiledGameLink;

// Makes a zeroed link and lets the game fill it; takes the code count from it. False (and no link)
// without a fill step or a game.
bool CompiledGameLink_Load(CompiledGameFillFn fill);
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
