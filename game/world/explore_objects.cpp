// The explore objects: obj_expobject and its six children (explorer, floor tile, wall, brick, item,
// monster). None acts or draws by itself: the environment performs their user events, 0 for logic,
// 2 for drawing, 4 for removal. Every child has its own handler of each of the eight events, so the
// parent's run only where a child's Create calls event_inherited.
#include "game/core/assets.h"
#include "game/world/explore_members.h"
#include "game/world/explore_passes.h"
#include "game_link.h"

using gapi::Value;

namespace {

void Remove() { bi::instance_destroy({}); }

}  // namespace

namespace gameworld {

// The explore sheet's part of a column in the room's tile-set row, on the running member's cell.
void DrawSheetPart(int32_t column, uint32_t colour, double dx, double dy) {
  const double top = kCell * gapi::Floor(g.exp_tileset.real());
  bi::draw_sprite_part_ext(spr::spr_exp_bricks, 0, kCell * column, top, kCell, kCell, bv.x.real() + 8 + dx,
                           bv.y.real() + 8 + dy, 1, 1, colour, 1);
}

void DrawCellSquare() {
  const double cx = bv.x.real() + 8;
  const double cy = bv.y.real() + 8;
  bi::draw_set_colour(kWhite);
  bi::draw_rectangle(cx, cy, cx + 15, cy + 15, false);
  sc::draw_reset();
}

}  // namespace gameworld

using gameworld::DrawSheetPart;
using gameworld::kBlue;
using gameworld::kChestColumn;
using gameworld::kRed;
using gameworld::kTileColumn;
using gameworld::kWallColumn;
using gameworld::kWhite;

// obj_expobject: the family's draw band starts at 0. The explorer, the brick and the monster have
// files of their own.
GAME_EVENT(obj_expobject, Create, 0) { my.z = 0; }
GAME_EVENT(obj_expobject, Destroy, 0) {}
GAME_EVENT(obj_expobject, Other, 10) {}
GAME_EVENT(obj_expobject, Other, 11) {}
GAME_EVENT(obj_expobject, Other, 12) {}
GAME_EVENT(obj_expobject, Other, 13) {}
GAME_EVENT(obj_expobject, Other, 14) { Remove(); }
GAME_EVENT(obj_expobject, Draw, 0) {}

GAME_EVENT(obj_exp_tile, Create, 0) {
  bi::event_inherited();
  my.z = 1000;
}
GAME_EVENT(obj_exp_tile, Destroy, 0) {}
GAME_EVENT(obj_exp_tile, Other, 10) {}
GAME_EVENT(obj_exp_tile, Other, 11) {}
GAME_EVENT(obj_exp_tile, Other, 12) { DrawSheetPart(kTileColumn); }
GAME_EVENT(obj_exp_tile, Other, 13) {}
GAME_EVENT(obj_exp_tile, Other, 14) { Remove(); }
GAME_EVENT(obj_exp_tile, Draw, 0) {}

// A wall sets its band without the parent's Create.
GAME_EVENT(obj_exp_wall, Create, 0) { my.z = 600; }
GAME_EVENT(obj_exp_wall, Destroy, 0) {}
GAME_EVENT(obj_exp_wall, Other, 10) {}
GAME_EVENT(obj_exp_wall, Other, 11) {}
GAME_EVENT(obj_exp_wall, Other, 12) { DrawSheetPart(kWallColumn); }
GAME_EVENT(obj_exp_wall, Other, 13) {}
GAME_EVENT(obj_exp_wall, Other, 14) { Remove(); }
GAME_EVENT(obj_exp_wall, Draw, 0) {}

GAME_EVENT(obj_exp_item, Create, 0) {
  bi::event_inherited();
  my.z = 400;
}
GAME_EVENT(obj_exp_item, Destroy, 0) {}
GAME_EVENT(obj_exp_item, Other, 10) {}
GAME_EVENT(obj_exp_item, Other, 11) {}
// The doorway keeps its own colours; a chest is solid red until its treasure is collected, then blue.
// The colour follows the save at every draw, so one instance turns blue when its treasure is taken.
GAME_EVENT(obj_exp_item, Other, 12) {
  const Value treasure = g.exp_treasure;
  if (treasure.IsNumber() && !gapi::Less(treasure.Real(), 12) && !gapi::Greater(treasure.Real(), 12)) {
    bi::draw_sprite_ext(spr::spr_exp_doorway, 0, bv.x.real() + 8, bv.y.real() + 8, 1, 1, 0, kWhite, 1);
    return;
  }
  const bool collected = gapi::Greater(g.pdata_item[gapi::TruncInt32(treasure.Real())].real(), 0.5);
  DrawSheetPart(kChestColumn, collected ? kBlue : kRed);
}
GAME_EVENT(obj_exp_item, Other, 13) {}
GAME_EVENT(obj_exp_item, Other, 14) { Remove(); }
GAME_EVENT(obj_exp_item, Draw, 0) {}

namespace gameworld {

void ExploreLogicPass() {
  for (const int32_t event : {0, 1}) {
    for (game::With w(obj::obj_effect); w.Next();) bi::event_user(event);
    for (game::With w(obj::obj_expobject); w.Next();) bi::event_user(event);
  }
}

void ExploreDrawPass(std::vector<double>* order) {
  const Value queue = bi::ds_priority_create();
  for (game::With w(obj::obj_expobject); w.Next();) {
    bi::ds_priority_add(queue, bv.id, my.z.real() - bv.y.real());
  }
  for (game::With w(obj::obj_effect); w.Next();) bi::ds_priority_add(queue, bv.id, -1000);
  while (!bi::ds_priority_empty(queue).True()) {
    const Value id = bi::ds_priority_delete_max(queue);
    if (order != nullptr) order->push_back(id.Real());
    for (game::With w(id.Int()); w.Next();) bi::event_user(2);
  }
  bi::ds_priority_destroy(queue);
}

}  // namespace gameworld
