// The explorer: walks from cell to cell with the direction buttons, pushes bricks onto empty cells,
// takes the treasure, opens the world map at the doorway, meets the monster and leaves over the
// room's edges. It changes no scene itself: it writes what happened into obj_game's variables.
#include <algorithm>

#include "game/core/assets.h"
#include "game/world/explore_members.h"
#include "game_link.h"

using gapi::Value;
using gameworld::kCell;
using gameworld::kWhite;

namespace {

constexpr double kIdleFrame = 0.8;  // shows column 0; the first walking step shows column 1
constexpr double kPushPause = 30;

bool Same(double a, double b) { return !gapi::Less(a, b) && !gapi::Greater(a, b); }

double Toward(double at, double to) {
  if (gapi::Less(at, to)) return std::min(to, at + 1);
  if (gapi::Greater(at, to)) return std::max(to, at - 1);
  return at;
}

int32_t AxisSign(const char* axis) {
  const double v = sc::scr_input(0, axis).Real();
  return gapi::Less(v, 0) ? -1 : gapi::Greater(v, 0) ? 1 : 0;
}

int32_t ObjectOf(const Value& id) {
  int32_t object = -1;
  for (game::With w(id.Int()); w.Next();) object = bv.object_index.get().Int();
  return object;
}

// Moves the brick one cell on if the cell behind it is inside the room and holds nothing at all.
bool Push(const Value& brick, int32_t dx, int32_t dy) {
  double bx = 0;
  double by = 0;
  for (game::With w(brick.Int()); w.Next();) {
    bx = bv.x.real() + kCell * dx;
    by = bv.y.real() + kCell * dy;
  }
  if (!gapi::Less(bx, g.width.real() - kCell) || !gapi::Less(by, g.height.real() - kCell) || gapi::Less(bx, 0) ||
      gapi::Less(by, 0)) {
    return false;
  }
  if (bi::instance_exists(sc::scr_explore_touching_any(bx + 8, by + 8)).True()) return false;
  sc::scr_caudio_play_sound("SWAP", 1, bi::random_range(0.6, 0.7));
  for (game::With w(brick.Int()); w.Next();) {
    bv.x = bx;
    bv.y = by;
    my.bump_x = -kCell * dx;
    my.bump_y = -kCell * dy;
  }
  return true;
}

// Over an edge: the entry cell of the next room and phase 3. True when the target lies outside.
bool LeaveRoom(double tx, double ty) {
  const double column = gapi::Floor(bv.x.real() / kCell);
  const double row = gapi::Floor(bv.y.real() / kCell);
  if (gapi::Less(tx, 0)) {
    g.exp_py = row;
    g.exp_px = 6;
    g.exp_x = g.exp_x.real() - 1;
  } else if (!gapi::Less(tx, g.width.real() - kCell)) {
    g.exp_py = row;
    g.exp_px = 0;
    g.exp_x = g.exp_x.real() + 1;
  } else if (gapi::Less(ty, 0)) {
    g.exp_px = column;
    g.exp_py = 6;
    g.exp_y = g.exp_y.real() - 1;
  } else if (!gapi::Less(ty, g.height.real() - kCell)) {
    g.exp_px = column;
    g.exp_py = 0;
    g.exp_y = g.exp_y.real() + 1;
  } else {
    return false;
  }
  g.phase = 3;
  return true;
}

void Step() {
  // Walking: one pixel a step; arriving goes straight on to the next move.
  if (!Same(bv.x.real(), my.x2.real()) || !Same(bv.y.real(), my.y2.real())) {
    my.frame = sc::easy_animate(my.frame, 4, 0.2);
    bv.x = Toward(bv.x.real(), my.x2.real());
    bv.y = Toward(bv.y.real(), my.y2.real());
    if (!Same(bv.x.real(), my.x2.real()) || !Same(bv.y.real(), my.y2.real())) return;
  }
  // After a push: wait, then check the brick lines and act in the same step.
  if (gapi::Greater(my.pause_timer.real(), 0)) {
    my.pause_timer = std::max(0.0, my.pause_timer.real() - 1);
    if (gapi::Greater(my.pause_timer.real(), 0)) return;
    sc::scr_explore_check_lines();
  }

  int32_t dx = AxisSign("X");
  int32_t dy = AxisSign("Y");
  if (dx != 0) dy = 0;
  if (dx == 0 && dy == 0) {
    my.frame = kIdleFrame;
    return;
  }
  const double tx = bv.x.real() + kCell * dx;
  const double ty = bv.y.real() + kCell * dy;
  const Value touched = sc::scr_explore_touching(tx + 8, ty + 8);
  my.facing = gapi::Floor(bi::point_direction(0, 0, dx, dy).Real() / 90);

  if (LeaveRoom(tx, ty)) return;

  if (!bi::instance_exists(touched).True()) {
    my.x2 = tx;
    my.y2 = ty;
    sc::scr_caudio_play_sound("MOVE", 1, bi::random_range(0.4, 0.5));
    return;
  }
  const int32_t object = ObjectOf(touched);
  if (object == obj::obj_exp_brick && Push(touched, dx, dy)) {
    my.pause_timer = kPushPause;
    my.frame = 3;  // the pushing pose
    return;
  }
  if (object == obj::obj_exp_item) {
    const Value treasure = g.exp_treasure;
    if (treasure.IsNumber() && Same(treasure.Real(), 12)) {
      g.cursor_x = g.exp_x;
      g.cursor_y = g.exp_y;
      g.state = "worldmap";
    } else {
      g.state = "treasure";
      for (game::With w(touched.Int()); w.Next();) bi::instance_destroy({});
    }
    g.phase = 0;
    g.timer = 0;
    return;
  }
  if (object == obj::obj_exp_monster) {
    g.exp_trigger = touched;
    return;
  }
  my.frame = kIdleFrame;
}

// The hero's own sheet changes once the sealed monster is beaten with every treasure found.
void Draw() {
  gameworld::DrawCellSquare();
  const bool changed = gapi::Greater(g.mondata_clear[18].real(), 0.5) && sc::scr_pdata_all_items().True();
  bi::draw_sprite_part_ext(spr::spr_exp_hero, changed ? 1 : 0, 24 * gapi::Floor(my.frame.real()),
                           24 * gapi::Floor(my.facing.real()), 24, 24, bv.x.real() + 8 - 4, bv.y.real() + 8 - 8, 1, 1,
                           kWhite, 1);
}

}  // namespace

GAME_EVENT(obj_exp_player, Create, 0) {
  bi::event_inherited();
  my.z = 0;
  my.frame = 0;
  my.facing = 3;
  my.x2 = bv.x;
  my.y2 = bv.y;
  my.pause_timer = 0;
}
GAME_EVENT(obj_exp_player, Destroy, 0) {}
GAME_EVENT(obj_exp_player, Other, 10) { Step(); }
GAME_EVENT(obj_exp_player, Other, 11) {}
GAME_EVENT(obj_exp_player, Other, 12) { Draw(); }
GAME_EVENT(obj_exp_player, Other, 13) {}
GAME_EVENT(obj_exp_player, Other, 14) { bi::instance_destroy({}); }
GAME_EVENT(obj_exp_player, Draw, 0) {}
