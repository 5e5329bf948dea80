// A brick: its picture slides into the cell it was pushed to, and once the brick-line check marks it
// busted it breaks into four puffs of smoke and leaves the room.
#include "game/core/assets.h"
#include "game/world/explore_members.h"
#include "game_link.h"

using gapi::Value;
using gameworld::kBrickColumn;

namespace {

constexpr double kSlide = 0.9;
constexpr double kSnap = 0.5;

double Slid(double offset) {
  const double v = offset * kSlide;
  return gapi::Less(gapi::Abs(v), kSnap) ? 0 : v;
}

// Four puffs at the centres of the cell's quarters, top-left, top-right, bottom-left, bottom-right,
// each shaken by up to a pixel; the cell is the brick's own, not where its picture slides.
void Break() {
  const double cx = bv.x.real() + 8;
  const double cy = bv.y.real() + 8;
  const double quarters[4][2] = {{4, 4}, {12, 4}, {4, 12}, {12, 12}};
  for (const auto& q : quarters) {
    const double x = cx + q[0] + bi::irandom_range(-1, 1).Real();
    const double y = cy + q[1] + bi::irandom_range(-1, 1).Real();
    sc::scr_effect_create_sprite(x, y, -1000, spr::spr_fx_smoke, 0, 0.25, gameworld::kRed, -1, 1, 1, 1, 1, 0, 0, 0, -1);
  }
  bi::instance_destroy({});
}

}  // namespace

GAME_EVENT(obj_exp_brick, Create, 0) {
  bi::event_inherited();
  my.z = 800;
  my.bump_x = 0;
  my.bump_y = 0;
  my.busted = 0;
}
GAME_EVENT(obj_exp_brick, Destroy, 0) {}
GAME_EVENT(obj_exp_brick, Other, 10) {
  my.bump_x = Slid(my.bump_x.real());
  my.bump_y = Slid(my.bump_y.real());
  if (gapi::Greater(my.busted.real(), 0.5)) bi::event_user(4);
}
GAME_EVENT(obj_exp_brick, Other, 11) {}
// The cell's square stays put while the picture slides over it.
GAME_EVENT(obj_exp_brick, Other, 12) {
  gameworld::DrawCellSquare();
  gameworld::DrawSheetPart(kBrickColumn, gameworld::kWhite, my.bump_x.real(), my.bump_y.real());
}
GAME_EVENT(obj_exp_brick, Other, 13) {}
GAME_EVENT(obj_exp_brick, Other, 14) { Break(); }
GAME_EVENT(obj_exp_brick, Draw, 0) {}
