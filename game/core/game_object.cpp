// obj_game: its three events and the scripts they run, the start-up, one step and one draw.
#include "game/core/assets.h"
#include "game_link.h"

using gapi::Value;

namespace {

// Calls the scene script `scene` with a mode when it names a script.
void RunScene(const Value& scene, const char* mode) {
  if (!bi::script_exists(scene).True()) return;
  const int32_t index = scene.Int();
  const Value m(mode);
  const Value* args[] = {&m};
  game::CallScript(index, gamelink::ScriptName(index), 1, args);
}

}  // namespace

GAME_EVENT(obj_game, Create, 0) {
  game::BindGameInstance(g_GameContext.self);
  sc::scr_game_init();
}

GAME_EVENT(obj_game, Step, 0) { sc::scr_game_step(); }

GAME_EVENT(obj_game, Draw, 0) { sc::scr_game_draw(); }

GAME_SCRIPT(scr_game_init) {
  bi::randomize();

  g.scene = noone;
  g.state = "";
  g.phase = 0;
  g.timer = 0;
  g.screenflash = 0;
  g.goto_scene = noone;
  g.goto_state = "";

  g.mousex = -1;
  g.mousey = -1;
  g.hitfreeze = 0;
  g.camera_on = false;
  g.splitscreen_on = false;
  g.transition = 0;
  g.transbloom = 0;
  g.bkg_pal = 0;
  g.bkg_goto = 0;

  g.width = 128;
  g.height = 128;
  g.surface = bi::surface_create(g.width, g.height);

  g.split_surface[0] = noone;
  g.split_surface[1] = noone;
  g.secret_surface = noone;

  // Random greys until the saved palette replaces them.
  const int32_t greys[4] = {10, 100, 170, 250};
  for (int32_t i = 0; i < 4; ++i) g.pal[i] = sc::color_random(sc::MRGB(greys[i], greys[i], greys[i]), 30);

  global.font_main = bi::font_add_sprite(spr::spr_font_big, 33, false, 1);
  global.font_thin = bi::font_add_sprite(spr::spr_font_thin, 33, false, 0);
  global.font_tiny = bi::font_add_sprite(spr::spr_font_tiny, 33, false, 0);

  sc::tr3d_init();
  sc::scr_menu_init();
  sc::scr_input_init();
  sc::scr_cam3d_init();
  sc::scr_caudio_init();
  sc::scr_caudio_setup();
  sc::scr_caudio_sync_ost();
  sc::scr_paledit_init();
  sc::scr_monsterdata_init();
  sc::scr_explore_init();
  sc::scr_ccombat_init();

  // Saved options over the defaults above; the monster table exists before its records load.
  sc::scr_pdata_init();
  sc::scr_pdata_load();
  sc::scr_pdata_load_progress("");

  g.draw_order = bi::ds_priority_create();

  sc::scr_game_scene(script::scr_scene_splash, "", 0, 1, true, true);
}

GAME_SCRIPT(scr_game_step) {
  g.mouselook_x = 0;
  g.mouselook_y = 0;
  sc::scr_update_joysticks();
  g.mousex = bv.mouse_x.real() * (g.width.real() / bv.room_width.real());
  g.mousey = bv.mouse_y.real() * (g.height.real() / bv.room_height.real());
  // The "3" key of the main keyboard, in every scene and over every screen.
  if (bi::keyboard_check_pressed(51).True()) bi::window_set_fullscreen(!bi::window_get_fullscreen().True());

  if (sc::scr_keybinding().True()) return;
  if (sc::scr_paledit_step().True()) return;
  RunScene(g.scene, "step");
}

GAME_SCRIPT(scr_game_draw) {
  const Value pending = g.cb_monster_load;
  if (!(pending.IsNumber() && pending == Value(-1))) sc::scr_ccombat_sync_monster();
  RunScene(g.scene, "draw");
  sc::scr_paledit_draw();
  sc::scr_keybind_draw();
}
