// Which explore object stands at a point of the room, and the brick-line rule built on it: a straight
// run of two or more bricks with a wall at both ends breaks.
#include "game/core/assets.h"
#include "game_link.h"

using gapi::Value;

namespace {

constexpr double kCell = 16;

// The first instance of the objects, in their order, whose cell square (edges included) holds the
// point; noone when none does.
Value FirstAt(const Value& px, const Value& py, std::initializer_list<int32_t> objects) {
  for (const int32_t object : objects) {
    for (game::With w(object); w.Next();) {
      const double x = bv.x.real();
      const double y = bv.y.real();
      if (bi::point_in_rectangle(px, py, x, y, x + kCell, y + kCell).True()) return bv.id.get();
    }
  }
  return noone;
}

// The object of an existing instance, -1 for anything else.
int32_t ObjectOf(const Value& id) {
  if (!bi::instance_exists(id).True()) return -1;
  int32_t object = -1;
  for (game::With w(id.Int()); w.Next();) object = bv.object_index.get().Int();
  return object;
}

}  // namespace

GAME_SCRIPT(scr_explore_touching) {
  s.ret(FirstAt(s.arg(0), s.arg(1),
                {obj::obj_exp_wall, obj::obj_exp_brick, obj::obj_exp_item, obj::obj_exp_monster, obj::obj_exp_player}));
}

GAME_SCRIPT(scr_explore_touching_any) {
  s.ret(FirstAt(s.arg(0), s.arg(1),
                {obj::obj_exp_tile, obj::obj_exp_wall, obj::obj_exp_brick, obj::obj_exp_item, obj::obj_exp_monster,
                 obj::obj_exp_player}));
}

// Every closed run is found from the wall at each end, so the count is twice its bricks.
GAME_SCRIPT(scr_explore_check_lines) {
  double count = 0;
  const Value list = bi::ds_list_create();
  for (game::With w(obj::obj_exp_wall); w.Next();) {
    bi::ds_list_clear(list);
    for (const int32_t d : {0, 90, 180, 270}) {
      const double sx = bi::lengthdir_x(kCell, d).Real();
      const double sy = bi::lengthdir_y(kCell, d).Real();
      double px = bv.x.real() + 8 + sx;
      double py = bv.y.real() + 8 + sy;
      Value t = sc::scr_explore_touching(px, py);
      while (ObjectOf(t) == obj::obj_exp_brick) {
        bi::ds_list_add({list, t});
        px += sx;
        py += sy;
        t = sc::scr_explore_touching(px, py);
      }
      const int32_t size = bi::ds_list_size(list).Int();
      if (ObjectOf(t) == obj::obj_exp_wall && size >= 2) {
        for (int32_t i = 0; i < size; ++i) {
          for (game::With b(bi::ds_list_find_value(list, i).Int()); b.Next();) my.busted = 1;
          count += 1;
        }
      }
      bi::ds_list_clear(list);
    }
  }
  bi::ds_list_destroy(list);

  const char* tag = count >= 7 ? "CLEAR-D" : count >= 5 ? "CLEAR-C" : count >= 3 ? "CLEAR-B" : nullptr;
  if (tag != nullptr) sc::scr_caudio_play_sound(tag, 1, 1);
}
