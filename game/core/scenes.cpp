// The five scene scripts. Each takes its mode ("start", "end", "step", "draw"); the title and the
// credits fill in their own content. The gameplay scenes hand their logic to the exploration and
// the combat and wrap their drawing in the render path.
#include <cstring>

#include "game/core/render_path.h"
#include "game_link.h"

namespace {

// The mode a scene was called with; "" for anything that is not a text.
const char* ModeOf(const game::Script& s) {
  const gapi::Value mode = s.arg(0);
  return mode.IsString() ? mode.Text() : "";
}

bool Is(const char* mode, const char* name) { return std::strcmp(mode, name) == 0; }

void FlatShader() { sc::scr_start_overlord(); }
void WorldMapShader() { sc::scr_start_overlord_3D(640); }
void ExploreDraw() { sc::scr_explore_draw(); }
void CombatDraw() { sc::scr_ccombat_draw(); }

}  // namespace

GAME_SCRIPT(scr_scene_splash) {
  if (Is(ModeOf(s), "draw")) game::RenderScene(&FlatShader, nullptr);
}

GAME_SCRIPT(scr_scene_credits) {
  if (Is(ModeOf(s), "draw")) game::RenderScene(&FlatShader, nullptr);
}

GAME_SCRIPT(scr_scene_explore) {
  const char* mode = ModeOf(s);
  if (Is(mode, "start")) {
    g.transition = 1;
    sc::scr_enviro_new(script::scr_enviro_walk);
  } else if (Is(mode, "end")) {
    sc::scr_enviro_new(-1);
  } else if (Is(mode, "step")) {
    sc::scr_explore_step();
  } else if (Is(mode, "draw")) {
    game::RenderScene(&FlatShader, &ExploreDraw);
  }
}

// No call of the game switches to the world map; it stays faded out under the 3-D set-up.
GAME_SCRIPT(scr_scene_worldmap) {
  const char* mode = ModeOf(s);
  if (Is(mode, "start")) {
    g.transition = 1;
  } else if (Is(mode, "draw")) {
    game::RenderScene(&WorldMapShader, nullptr);
  }
}

// A fight is set up before the switch, so "start" and "end" have nothing to do.
GAME_SCRIPT(scr_scene_combat) {
  const char* mode = ModeOf(s);
  if (Is(mode, "step")) {
    sc::scr_ccombat_step();
  } else if (Is(mode, "draw")) {
    game::RenderScene(&FlatShader, &CombatDraw);
  }
}
