// The compiled game of a carried archive folder that brings no code of its own: nothing to fill.
#include "runtime/compiled_game.h"

void CompiledGameLink_Fill(CompiledGameLink*) {}
