// The exploration scene: its variables, the switch of the environment script, the intro card, and
// the dispatch of the other states (the treasure screen and the world map have files of their own).
#include "game/world/explore_scene.h"

#include <cstring>

#include "game/core/assets.h"
#include "game/world/enviro.h"
#include "game_link.h"

using gapi::Value;

namespace {

constexpr double kCardSteps = 120;
constexpr int32_t kMagenta = 16711935;

bool IsState(const char* name) {
  const Value state = g.state;
  return state.IsString() && std::strcmp(state.Text(), name) == 0;
}

bool HasEnviro() { return bi::script_exists(g.exp_enviro).True(); }

// The environment script through the index it is installed under.
Value CallEnviro(const char* mode) {
  const int32_t index = g.exp_enviro.i();
  const Value m(mode);
  const Value* args[] = {&m};
  return game::CallScript(index, gamelink::ScriptName(index), 1, args);
}

void IntroStep() {
  g.transition = 0;
  const Value phase = g.phase;
  if (phase == Value(0)) {
    g.timer = bi::max({0, g.timer.real() - 1});
    if (g.timer == Value(0)) {
      g.phase = 1;
      g.timer = kCardSteps;
    }
  } else if (phase == Value(1)) {
    g.timer = bi::max({0, g.timer.real() - 1});
    if (g.timer == Value(0)) {
      g.state = "explore";
      g.phase = 0;
      g.timer = 0;
      g.transition = 1;
    }
  }
}

void IntroDraw() {
  bi::draw_set_colour(0);
  bi::draw_rectangle(0, 0, g.width, g.height, false);
  sc::draw_reset();
  Value text("...");
  if (HasEnviro()) text = CallEnviro(g.phase == Value(1) ? "name" : "zone");
  sc::draw_setup(global.font_main, 1, 1, kMagenta, 1);
  bi::draw_text(64, 64, text);
  sc::draw_reset();
}

}  // namespace

GAME_SCRIPT(scr_explore_init) {
  g.exp_layer = "test";
  g.exp_x = 8;
  g.exp_y = 8;
  g.exp_px = 3;
  g.exp_py = 3;
  g.exp_pface = 2;
  g.exp_pframe = 0;
  g.exp_grid = bi::ds_grid_create(7, 7);
  g.exp_monster = 0;
  g.exp_trigger = noone;
  g.exp_enviro = noone;
  g.exp_treasure = 0;
  g.exp_tileset = 0;
  g.exp_bgm = -1;
  g.cursor_x = 0;
  g.cursor_y = 0;
  sc::scr_enviro_new(script::scr_enviro_walk);
}

GAME_SCRIPT(scr_enviro_new) {
  if (HasEnviro()) CallEnviro("finish");
  g.exp_enviro = s.arg(0);
  if (HasEnviro()) CallEnviro("start");
}

GAME_SCRIPT(scr_explore_step) {
  if (IsState("intro")) {
    IntroStep();
  } else if (IsState("explore")) {
    // The scene's start installs the script; a missing one is no call into an empty slot.
    if (HasEnviro()) CallEnviro("logic");
  } else if (IsState("treasure")) {
    gameworld::TreasureStep();
  } else if (IsState("worldmap")) {
    gameworld::WorldMapStep();
  }
}

GAME_SCRIPT(scr_explore_draw) {
  if (IsState("intro")) {
    IntroDraw();
  } else if (IsState("explore")) {
    sc::draw_reset();
    if (HasEnviro()) CallEnviro("draw");
  } else if (IsState("treasure")) {
    gameworld::TreasureDraw();
  } else if (IsState("worldmap")) {
    gameworld::WorldMapDraw();
  }
}
