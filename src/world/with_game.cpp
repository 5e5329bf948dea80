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
  CInstance* self = g_GameContext.self;
  CInstance* other = g_GameContext.other;
  const int32_t count = With_Begin(world, &self, &other, target);
  GameContext_Set(self, other);
  return count;
}

bool WithNext(WithState* state) {
  CompiledCode_BreakIfStopped();
  CInstance* self = g_GameContext.self;
  const bool more = With_Next(Of(state), &self);
  GameContext_Set(self, g_GameContext.other);
  return more;
}

void WithEnd(WithState* state) {
  CInstance* self = g_GameContext.self;
  CInstance* other = g_GameContext.other;
  With_End(Of(state), &self, &other);
  GameContext_Set(self, other);
}

}  // namespace gapi
