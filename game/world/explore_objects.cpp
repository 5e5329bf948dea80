// The explore objects: obj_expobject and its six children (explorer, floor tile, wall, brick, item,
// monster). None acts or draws by itself: the environment performs their user events, 0 for logic,
// 2 for drawing, 4 for removal. Every child has its own handler of each of the eight events, so the
// parent's run only where a child's Create calls event_inherited.
#include "game/core/assets.h"
#include "game/world/explore_passes.h"
#include "game_link.h"

using gapi::Value;

namespace {

void Remove() { bi::instance_destroy({}); }

}  // namespace

// obj_expobject: the family's draw band starts at 0.
GAME_EVENT(obj_expobject, Create, 0) { my.z = 0; }
GAME_EVENT(obj_expobject, Destroy, 0) {}
GAME_EVENT(obj_expobject, Other, 10) {}
GAME_EVENT(obj_expobject, Other, 11) {}
GAME_EVENT(obj_expobject, Other, 12) {}
GAME_EVENT(obj_expobject, Other, 13) {}
GAME_EVENT(obj_expobject, Other, 14) { Remove(); }
GAME_EVENT(obj_expobject, Draw, 0) {}

// The explorer: its walking and drawing come with the room set-up.
GAME_EVENT(obj_exp_player, Create, 0) { bi::event_inherited(); }
GAME_EVENT(obj_exp_player, Destroy, 0) {}
GAME_EVENT(obj_exp_player, Other, 10) {}
GAME_EVENT(obj_exp_player, Other, 11) {}
GAME_EVENT(obj_exp_player, Other, 12) {}
GAME_EVENT(obj_exp_player, Other, 13) {}
GAME_EVENT(obj_exp_player, Other, 14) { Remove(); }
GAME_EVENT(obj_exp_player, Draw, 0) {}

GAME_EVENT(obj_exp_tile, Create, 0) {
  bi::event_inherited();
  my.z = 1000;
}
GAME_EVENT(obj_exp_tile, Destroy, 0) {}
GAME_EVENT(obj_exp_tile, Other, 10) {}
GAME_EVENT(obj_exp_tile, Other, 11) {}
GAME_EVENT(obj_exp_tile, Other, 12) {}
GAME_EVENT(obj_exp_tile, Other, 13) {}
GAME_EVENT(obj_exp_tile, Other, 14) { Remove(); }
GAME_EVENT(obj_exp_tile, Draw, 0) {}

// A wall sets its band without the parent's Create.
GAME_EVENT(obj_exp_wall, Create, 0) { my.z = 600; }
GAME_EVENT(obj_exp_wall, Destroy, 0) {}
GAME_EVENT(obj_exp_wall, Other, 10) {}
GAME_EVENT(obj_exp_wall, Other, 11) {}
GAME_EVENT(obj_exp_wall, Other, 12) {}
GAME_EVENT(obj_exp_wall, Other, 13) {}
GAME_EVENT(obj_exp_wall, Other, 14) { Remove(); }
GAME_EVENT(obj_exp_wall, Draw, 0) {}

GAME_EVENT(obj_exp_brick, Create, 0) {
  bi::event_inherited();
  my.z = 800;
  my.bump_x = 0;
  my.bump_y = 0;
  my.busted = 0;
}
GAME_EVENT(obj_exp_brick, Destroy, 0) {}
GAME_EVENT(obj_exp_brick, Other, 10) {}
GAME_EVENT(obj_exp_brick, Other, 11) {}
GAME_EVENT(obj_exp_brick, Other, 12) {}
GAME_EVENT(obj_exp_brick, Other, 13) {}
GAME_EVENT(obj_exp_brick, Other, 14) { Remove(); }
GAME_EVENT(obj_exp_brick, Draw, 0) {}

GAME_EVENT(obj_exp_item, Create, 0) {
  bi::event_inherited();
  my.z = 400;
}
GAME_EVENT(obj_exp_item, Destroy, 0) {}
GAME_EVENT(obj_exp_item, Other, 10) {}
GAME_EVENT(obj_exp_item, Other, 11) {}
GAME_EVENT(obj_exp_item, Other, 12) {}
GAME_EVENT(obj_exp_item, Other, 13) {}
GAME_EVENT(obj_exp_item, Other, 14) { Remove(); }
GAME_EVENT(obj_exp_item, Draw, 0) {}

// The monster has a sprite; its empty Draw event keeps the runner from drawing it by itself.
GAME_EVENT(obj_exp_monster, Create, 0) {
  bi::event_inherited();
  my.z = 0;
}
GAME_EVENT(obj_exp_monster, Destroy, 0) {}
GAME_EVENT(obj_exp_monster, Other, 10) {}
GAME_EVENT(obj_exp_monster, Other, 11) {}
GAME_EVENT(obj_exp_monster, Other, 12) {}
GAME_EVENT(obj_exp_monster, Other, 13) {}
GAME_EVENT(obj_exp_monster, Other, 14) { Remove(); }
GAME_EVENT(obj_exp_monster, Draw, 0) {}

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
