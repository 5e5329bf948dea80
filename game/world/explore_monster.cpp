// The room monster: a four-part figure from its own picture, the sealed monster's changing disguise,
// and its leaving: a beaten boss vanishes, a monster beaten in a fight is saved as beaten and removed.
#include "game/core/assets.h"
#include "game/world/explore_members.h"
#include "game_link.h"

using gapi::Value;
using gameworld::kWhite;

namespace {

constexpr int32_t kSealedMonster = 18;
constexpr double kFigure = 24;

bool Above(double v, double limit) { return gapi::Greater(v, limit); }

int32_t Index() { return gapi::TruncInt32(my.monster.real()); }

void Step() {
  if (gapi::Less(bi::random(100).Real(), 5)) my.drawmon = bi::irandom(g.mondata_max);
  const int32_t m = Index();
  if (Above(g.mondata_boss[m].real(), 0.5) && Above(g.mondata_clear[m].real(), 0.5)) {
    bi::instance_destroy({});
    return;
  }
  my.frame = sc::easy_animate(my.frame, 4, 0.1);
}

void Draw() {
  gameworld::DrawCellSquare();
  double left = 0;
  double top = 0;
  const int32_t parts = static_cast<int32_t>(gapi::Floor(my.frame.real()));
  for (int32_t i = 0; i < parts; ++i) {
    left += kFigure;
    if (!gapi::Less(left, 2 * kFigure)) {
      left = 0;
      top += kFigure;
    }
  }
  int32_t picture = Index();
  if (picture == kSealedMonster && !sc::scr_pdata_all_items().True()) picture = gapi::TruncInt32(my.drawmon.real());
  bi::draw_sprite_part_ext(spr::spr_monsters, picture, left, top, kFigure, kFigure, bv.x.real() + 8 - 4,
                           bv.y.real() + 8 - 8, 1, 1, kWhite, 1);
}

// After a won fight: beaten in the save, then gone.
void Remove() {
  g.mondata_clear[Index()] = 1;
  for (game::With w(obj::obj_game); w.Next();) sc::scr_pdata_save_progress(g.pdata_file);
  bi::instance_destroy({});
}

}  // namespace

GAME_EVENT(obj_exp_monster, Create, 0) {
  bi::event_inherited();
  my.z = 0;
  my.frame = 0;
  my.monster = g.exp_monster;
  my.drawmon = bi::irandom(g.mondata_max);
}
GAME_EVENT(obj_exp_monster, Destroy, 0) {}
GAME_EVENT(obj_exp_monster, Other, 10) { Step(); }
GAME_EVENT(obj_exp_monster, Other, 11) {}
GAME_EVENT(obj_exp_monster, Other, 12) { Draw(); }
GAME_EVENT(obj_exp_monster, Other, 13) {}
GAME_EVENT(obj_exp_monster, Other, 14) { Remove(); }
// The monster has a sprite; its empty Draw event keeps the runner from drawing it by itself.
GAME_EVENT(obj_exp_monster, Draw, 0) {}
