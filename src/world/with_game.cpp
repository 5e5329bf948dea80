// The game's with-statement (runtime/game_api.h) over the world's: the state lives in the game's
// frame, self and other in the game's context.
#include <new>

#include "runtime/compiled_game.h"
#include "runtime/game_api.h"
#include "world/with.h"

static_assert(sizeof(::WithState) <= sizeof(gapi::WithState) && alignof(::WithState) <= alignof(gapi::WithState));

namespace gapi {

namespace {
::WithState* Of(WithState* state) { return std::launder(reinterpret_cast<::WithState*>(state->words)); }
}  // namespace

int32_t WithBegin(WithState* state, int32_t target) {
  CompiledCode_BreakIfStopped();  // before anything begins: no end is owed
  auto* world = new (state->words)::WithState{};
  return With_Begin(world, &g_GameContext.self, &g_GameContext.other, target);
}

bool WithNext(WithState* state) {
  CompiledCode_BreakIfStopped();
  return With_Next(Of(state), &g_GameContext.self);
}

void WithEnd(WithState* state) { With_End(Of(state), &g_GameContext.self, &g_GameContext.other); }

}  // namespace gapi
