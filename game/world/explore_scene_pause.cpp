// The pause menu over the room: the controls, the colours, full screen, both volumes and the way
// back to the title. It is rebuilt every step so its values show the current settings; closing it
// keeps the changed options in the player's options file.
#include <cstring>

#include "game/core/option_rows.h"
#include "game/world/explore_scene.h"
#include "game_link.h"

using gapi::Value;

namespace gameworld {

namespace {

constexpr int32_t kPlay = 1, kToTitle = 6;
constexpr int32_t kBlack = 0, kWhite = 16777215;

bool Is(const Value& v, const char* text) { return v.IsString() && std::strcmp(v.Text(), text) == 0; }

Value ChosenRow() { return g.menu_text[g.menu_choice.i()]; }

// Back to the title; the other rows are the options the title's menu shares.
void Activate() {
  if (game::ActivateOptionRow()) return;
  if (Is(ChosenRow(), "BACK TO TITLE")) {
    Sound("PLACE", 1, 1);
    g.phase = kToTitle;
  }
}

}  // namespace

void PauseMenuStep() {
  if (Pressed("START") || Pressed("B")) {
    Sound("SWAP", 1, 0.5);
    g.phase = kPlay;
    sc::scr_pdata_save();
    return;
  }
  const bool fullscreen = bi::window_get_fullscreen().Real() > 0.5;
  sc::scr_menu_start(5);
  game::AddOptionRows(fullscreen);
  sc::scr_menu_add("BACK TO TITLE", "");
  sc::scr_menu_end();
  sc::scr_menu_scroll();
  game::StepOptionRows(fullscreen);
  if (Pressed("A")) Activate();
}

void PauseWindowDraw() {
  bi::draw_set_colour(kBlack);
  bi::draw_rectangle(2, 74, 125, 125, false);
  bi::draw_set_colour(kWhite);
  bi::draw_rectangle(3, 75, 124, 124, false);
  sc::draw_reset();
  sc::scr_menu_draw(4, 76, 120);
  sc::scr_pdata_draw_worldmap(32, 4, 4);
}

}  // namespace gameworld
