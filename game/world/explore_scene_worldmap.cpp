// The world map: the cursor runs over the 16 x 16 rooms and wraps at the edges; B goes back to the
// room, A or START asks the teleport, which on success blooms out into the chosen room.
#include "game/core/assets.h"
#include "game/world/explore_scene.h"
#include "game_link.h"

using gapi::Value;

namespace gameworld {

namespace {

constexpr int32_t kWhite = 16777215;

// The cursor one room along, onto the other edge past the last.
Value Along(const Value& at, int32_t by) { return sc::wrap(at.Real() + by, 0, 15); }

}  // namespace

void WorldMapStep() {
  const Value phase = g.phase;
  if (phase == Value(0)) {
    const Value x = sc::scr_input(0, "X"), y = sc::scr_input(0, "Y");
    if (x == Value(-2)) {
      g.cursor_x = Along(g.cursor_x, -1);
      Sound("MOVE", 1, 1.5);
    }
    if (x == Value(2)) {
      g.cursor_x = Along(g.cursor_x, 1);
      Sound("MOVE", 1, 1.5);
    }
    if (y == Value(-2)) {
      g.cursor_y = Along(g.cursor_y, -1);
      Sound("MOVE", 1, 1);
    }
    if (y == Value(2)) {
      g.cursor_y = Along(g.cursor_y, 1);
      Sound("MOVE", 1, 1);
    }
    if (Pressed("B")) {
      Sound("SWAP", 1, 0.5);
      g.state = "explore";
      g.phase = 1;
      return;
    }
    if ((Pressed("A") || Pressed("START")) && !sc::scr_pdata_teleport_to(g.cursor_x, g.cursor_y).True()) {
      Sound("MOVE", 1, 0.5);
    }
  } else if (phase == Value(1)) {
    g.transbloom = bi::min({1, g.transbloom.real() + 0.025});
    if (Full(g.transbloom.real())) {
      g.state = "explore";
      g.phase = 3;
    }
  }
}

void WorldMapDraw() {
  sc::scr_pdata_draw_worldmap(0, 0, 8);
  const double frame = gapi::Floor(sc::get_game_time().Real() * 0.1);
  bi::draw_sprite_ext(spr::spr_map_cursor, frame, g.cursor_x.real() * 8, g.cursor_y.real() * 8, 1, 1, 0, kWhite, 1);
}

}  // namespace gameworld
