// The environment script: its modes, and the room set-up of phase 0.
#include <cstring>

#include "game/core/assets.h"
#include "game/world/enviro.h"
#include "game_link.h"

using gapi::Value;

namespace {

bool Is(const gapi::Value& v, const char* text) { return v.IsString() && std::strcmp(v.Text(), text) == 0; }

constexpr double kMaxPhase = 64;

// The explore phase as a whole number, or -1 for anything else (which every mode ignores).
int32_t Phase() {
  const gapi::Value p = g.phase.get();
  if (!p.IsNumber()) return -1;
  const double r = gapi::Floor(p.Real() + 0.5);
  if (gapi::Less(p.Real(), r) || gapi::Greater(p.Real(), r)) return -1;
  // Only small phases mean anything; others must not reach the integer cast.
  if (!(r >= -1 && r <= kMaxPhase)) return -1;
  return static_cast<int32_t>(r);
}

constexpr int32_t kRoomCells = 7;
constexpr double kCell = 16;
constexpr int32_t kDsKindGrid = 5;  // ds_exists' kind of a grid

bool Same(double a, double b) { return !gapi::Less(a, b) && !gapi::Greater(a, b); }
bool Above(const Value& v, double limit) { return gapi::Greater(v.Real(), limit); }

// The object a cell of the room grid makes, or -1 for none.
int32_t ObjectOfCell(const Value& cell) {
  if (!cell.IsNumber()) return -1;
  // The room file is a user's: a cell outside the kinds (huge, infinite, not a number) is empty.
  const double kind = gapi::Floor(cell.Real());
  if (!(kind >= 1 && kind <= 5)) return -1;
  switch (static_cast<int32_t>(kind)) {
    case 1: return obj::obj_exp_tile;
    case 2: return obj::obj_exp_wall;
    case 3: return obj::obj_exp_brick;
    case 4: {
      // The doorway always stands; a treasure only until it is collected.
      const double treasure = g.exp_treasure.real();
      if (Same(treasure, 12)) return obj::obj_exp_item;
      return Above(g.pdata_item[gapi::TruncInt32(treasure)], 0.5) ? -1 : obj::obj_exp_item;
    }
    case 5: {
      // A beaten boss stays away; any other monster comes back.
      const int32_t m = gapi::TruncInt32(g.exp_monster.real());
      return Above(g.mondata_boss[m], 0.5) && Above(g.mondata_clear[m], 0.5) ? -1 : obj::obj_exp_monster;
    }
    default: return -1;
  }
}

void Start() {
  g.exp_pface = 3;
  g.exp_pframe = 0;
  g.edit_cx = 0;
  g.edit_cy = 0;
  g.edit_type = 1;
  g.edit_val = 0;
  // The grid is made by the scene's start-up; before that there is nothing to empty.
  const Value grid = g.exp_grid;
  if (grid.IsNumber() && bi::ds_exists(grid, kDsKindGrid).True()) bi::ds_grid_clear(grid, 0);
}

void Finish() {
  bi::instance_destroy({obj::obj_expobject});
  bi::instance_destroy({obj::obj_effect});
}

// Columns outer, rows inner, the explorer's cell skipped whatever it holds, the explorer last.
void RoomSetUp() {
  sc::scr_load_world();
  bi::instance_destroy({obj::obj_effect});
  bi::instance_destroy({obj::obj_expobject});
  const double px = g.exp_px.real();
  const double py = g.exp_py.real();
  const Value grid = g.exp_grid;
  for (int32_t i = 0; i < kRoomCells; ++i) {
    for (int32_t j = 0; j < kRoomCells; ++j) {
      if (Same(i, px) && Same(j, py)) continue;
      const int32_t object = ObjectOfCell(bi::ds_grid_get(grid, i, j));
      if (object >= 0) bi::instance_create(kCell * i, kCell * j, object);
    }
  }
  const Value explorer = bi::instance_create(kCell * px, kCell * py, obj::obj_exp_player);
  for (game::With w(explorer.Int()); w.Next();) my.facing = g.exp_pface;
  g.transbloom = 1;
  g.phase = 1;
}

}  // namespace

GAME_SCRIPT(scr_enviro_walk) {
  const gapi::Value mode = s.arg(0);
  s.ret(0);
  if (Is(mode, "zone")) {
    s.ret("MADE BY#THE LUMENAR TEAM");
  } else if (Is(mode, "name")) {
    s.ret("TARNWHISTLE");
  } else if (Is(mode, "start")) {
    Start();
  } else if (Is(mode, "finish")) {
    Finish();
  } else if (Is(mode, "logic")) {
    const int32_t phase = Phase();
    if (phase == 0) {
      RoomSetUp();
    } else if (phase == 2) {
      gameworld::RoomEditorStep();
    } else if (phase >= 1 && phase <= 6) {
      gameworld::EnviroPlayStep(phase);
    }
  } else if (Is(mode, "draw")) {
    const int32_t phase = Phase();
    if (phase == 2) {
      gameworld::RoomEditorDraw();
    } else if (phase >= 0 && phase <= 6) {
      gameworld::EnviroDraw(phase);
    }
  }
}
