// The scene machine: the current scene with its state, phase and timer on obj_game, the switch that
// sends "end" and "start", and the small setters and counters.
#include "game_link.h"

using gapi::Value;

namespace {

void SendMode(const Value& scene, const char* mode) {
  const int32_t index = scene.Int();
  const Value m(mode);
  const Value* args[] = {&m};
  game::CallScript(index, gamelink::ScriptName(index), 1, args);
}

bool KeepsText(const Value& v) { return v.IsString() && v.Text()[0] == '\0'; }
bool KeepsNumber(const Value& v) { return v.IsNumber() && v == Value(-1); }

// The three steps of scr_game_state on any instance's state, phase and timer.
void ApplyState(CInstance* instance, const Value& state, const Value& phase, const Value& timer) {
  if (!KeepsText(state)) game::SetOn(instance, g.state.ref(), state);
  if (!KeepsNumber(phase)) game::SetOn(instance, g.phase.ref(), phase);
  if (!KeepsNumber(timer)) game::SetOn(instance, g.timer.ref(), timer);
}

}  // namespace

GAME_SCRIPT(scr_game_scene) {
  // Taken first: "end" and "start" cannot change what is applied.
  const Value scene = s.arg(0), state = s.arg(1), phase = s.arg(2), timer = s.arg(3);
  const bool runStart = s.arg(4).True();
  const bool runEnd = s.arg(5).True();
  if (runEnd && bi::script_exists(g.scene).True()) SendMode(g.scene, "end");
  g.scene = scene;
  if (runStart) SendMode(scene, "start");
  sc::scr_game_state(state, phase, timer);
}

GAME_SCRIPT(scr_game_state) { ApplyState(game::GameInstance(), s.arg(0), s.arg(1), s.arg(2)); }

GAME_SCRIPT(set_state) { ApplyState(s.self(), s.arg(0), s.arg(1), s.arg(2)); }

GAME_SCRIPT(scr_game_timer) {
  const double left = g.timer.real() - 1;
  g.timer = left > 0 ? left : 0.0;
  s.ret(!gapi::Greater(g.timer.real(), 0));
}

GAME_SCRIPT(scr_game_goto) {
  g.goto_scene = s.arg(0);
  g.goto_state = s.arg(1);
  g.phase = 1;
  g.timer = 0;
}
