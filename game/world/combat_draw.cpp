// The fight on screen: the hero and the monster (or the sealed monster's mosaic) sliding into place,
// the typed words and the answer choice, the puzzle panel with its field, pieces, bars, clock and
// boxes, the command bar, and the effects over everything. Nothing here changes the game's state.
#include "game/world/combat_board.h"
#include "game/world/combat_flow.h"

#include "game/core/assets.h"
#include "game_link.h"

using gapi::Value;
using gameworld::Cell;
using gameworld::kBoard;

namespace {

constexpr int32_t kBlack = 0x000000, kBlue = 0xFF0000, kRed = 0x0000FF, kMagenta = 0xFF00FF, kWhite = 0xFFFFFF;
constexpr int32_t kChaosColumns = 9, kChaosRows = 8;
// The portrait inside a monster's frame, and its size.
constexpr int32_t kPictureLeft = 56, kPictureWidth = 72, kPictureHeight = 64;
// Where the words are typed: a line of nine thin letters (54 pixels) ends left of x 56, where the
// portraits begin, so no monster's text meets its picture.
constexpr int32_t kSpeechX = 2, kSpeechY = 4;

struct Anchors {
  double heroX = 32, heroY = 112;
  double monsterX = 92, monsterY = 64;
  double panelX = 44, panelY = 28;
  double barY = 112;
  int32_t picture = kWhite;
};

// Slides from `from` to `to` while phase 0 runs the timer up to 1.
double Slide(double from, double to) {
  if (!(g.phase == Value(0))) return to;
  return sc::get_tween(g.timer, from, to - from, 1, 4, 1).Real();
}

Anchors Place(const Value& state) {
  Anchors a;
  if (state == Value("intro")) {
    a.heroX = Slide(-32, 32);
    a.monsterX = Slide(156, 92);
    a.barY = Slide(128, 112);
    if (g.phase == Value(0)) a.picture = kBlack;
  } else if (state == Value("dialogue")) {
    a.heroX = Slide(16, 32);
    a.monsterX = Slide(108, 92);
  } else if (state == Value("puzzle")) {
    a.heroX = Slide(32, 16);
    a.monsterX = Slide(92, 108);
    a.panelY = Slide(-100, 28);
  }
  return a;
}

double Clock(double rate) { return gapi::Floor(sc::get_game_time().Real() * rate); }

bool Above0(const game::Var& board, int32_t i, int32_t j) { return gapi::Greater(board[Cell(i, j)].real(), 0); }

void Hero(const Anchors& a, double dx, double dy, int32_t colour) {
  const int32_t sprite = gapi::Greater(g.mondata_clear[18].real(), 0.5) ? spr::spr_hero_swim : spr::spr_hero_paras;
  bi::draw_sprite_ext(sprite, Clock(0.05), a.heroX + dx, a.heroY + dy, 1, 1, 0, colour, 1);
}

void OwnPicture(double left, double top, int32_t colour) {
  bi::draw_sprite_part_ext(spr::spr_monsters, g.cb_monster, kPictureLeft, 0, kPictureWidth, kPictureHeight, left, top, 1,
                           1, colour, 1);
}

// The sealed monster is a mosaic of 8 x 8 squares cut from the monsters the chaos grid names.
void MonsterPicture(const Anchors& a, int32_t colour) {
  const double left = a.monsterX - kPictureWidth / 2, top = a.monsterY - kPictureHeight;
  if (!gameworld::CombatSealed()) {
    OwnPicture(left, top, colour);
    return;
  }
  for (int32_t i = 0; i < kChaosColumns; ++i) {
    for (int32_t j = 0; j < kChaosRows; ++j) {
      bi::draw_sprite_part_ext(spr::spr_monsters, bi::ds_grid_get(g.cb_chaosgrid, i, j), kPictureLeft + 8 * i, 8 * j, 8,
                               8, left + 8 * i, top + 8 * j, 1, 1, colour, 1);
    }
  }
}

void Words() {
  const double phase = g.phase.real();
  if (gapi::Less(phase, 1) || gapi::Greater(phase, 4)) return;
  sc::draw_setup(global.font_thin, 0, 0, kBlack, 1);
  bi::draw_text_ext(kSpeechX, kSpeechY, g.cb_text_draw, 8, 9999);
  sc::draw_reset();
  if (!(Value(phase) == Value(2)) || !(g.timer == Value(0))) return;
  const bool second = g.cb_decision == Value(1);
  sc::draw_setup(global.font_main, 0, 0, kBlack, 1);
  if (g.cb_decision == Value(0)) bi::draw_set_colour(kRed);
  bi::draw_text_ext(80, 76, g.cb_answer_A, 8, 9999);
  sc::draw_setup(global.font_main, 0, 0, kBlack, 1);
  if (second) bi::draw_set_colour(kRed);
  bi::draw_text_ext(80, 92, g.cb_answer_B, 8, 9999);
  sc::draw_reset();
  bi::draw_sprite_ext(spr::spr_cursor_menu, Clock(0.1), 72, 76 + 16 * g.cb_decision.real(), 1, 1, 0, kRed, 1);
}

void Brick(double x, double y, int32_t colour) { bi::draw_sprite_ext(spr::spr_combat_brick, 0, x, y, 1, 1, 0, colour, 1); }

// The piece in play is centred on the cursor and wraps round the field's edges.
void Field(const Anchors& a) {
  for (int32_t i = 0; i < kBoard; ++i) {
    for (int32_t j = 0; j < kBoard; ++j) {
      const int32_t cx = sc::wrap(g.cb_cursor_x.real() - 2 + i, 0, 4).Int();
      const int32_t cy = sc::wrap(g.cb_cursor_y.real() - 2 + j, 0, 4).Int();
      const double x = a.panelX + 8 * cx, y = a.panelY + 8 * cy;
      const bool filled = Above0(g.cb_field, cx, cy), piece = Above0(g.cb_now, i, j);
      if (filled) {
        const double click = g.cb_click[Cell(cx, cy)].real();
        if (gapi::Greater(click, 0)) {
          Brick(x, y + click, kBlue);
        } else {
          Brick(x, y, kBlack);
        }
      }
      if (piece) Brick(x, y, kBlue);
      if (piece && filled) Brick(x, y, kRed);
    }
  }
}

void Panel(const Anchors& a) {
  const double px = a.panelX, py = a.panelY;
  bi::draw_sprite_ext(spr::spr_combat_frame, 0, px - 4, py - 4, 1, 1, 0, kWhite, 1);
  bi::draw_sprite_ext(spr::spr_combat_hp, g.cb_player_HP, px, py, -1, 1, 0, kWhite, 1);
  bi::draw_sprite_ext(spr::spr_combat_hp, g.cb_monster_HP, px + 40, py, 1, 1, 0, kWhite, 1);
  bi::draw_sprite_ext(spr::spr_combat_clock, 0, 64, py - 16, 1, 1, 0, kWhite, 1);
  bi::draw_sprite_ext(spr::spr_combat_clock, 1, 64, py - 16, 1, 1, 360 * g.cb_clock.real(), kWhite, 1);
  Field(a);
  if (g.timer == Value(0)) {
    bi::draw_sprite_ext(spr::spr_combat_cursor, Clock(0.05), px + 8 * g.cb_cursor_x.real(), py + 8 * g.cb_cursor_y.real(),
                        1, 1, 0, kWhite, 1);
  }
  for (int32_t i = 0; i < kBoard; ++i) {
    for (int32_t j = 0; j < kBoard; ++j) {
      if (Above0(g.cb_next, i, j)) {
        bi::draw_sprite_ext(spr::spr_combat_mbrick, 0, px - 4 + 5 + 3 * i, py - 4 + 57 + 3 * j, 1, 1, 0, kRed, 1);
      }
      if (Above0(g.cb_hold, i, j)) {
        bi::draw_sprite_ext(spr::spr_combat_mbrick, 0, px - 4 + 29 + 3 * i, py - 4 + 65 + 3 * j, 1, 1, 0, kBlack, 1);
      }
    }
  }
}

void Puzzle(const Anchors& a) {
  const double hurt = g.cb_player_dmg.real();
  if (gapi::Greater(hurt, 0)) {
    const double r1 = bi::random_range(-2, 2).Real(), r2 = bi::random_range(-2, 2).Real();
    Hero(a, r1 * hurt, r2 * hurt, kRed);
  } else {
    Hero(a, 0, 0, kWhite);
  }
  // A hurt monster flashes as its own picture, never the mosaic.
  const double pain = g.cb_monster_dmg.real();
  if (gapi::Greater(pain, 0)) {
    const double r3 = bi::random_range(-2, 2).Real(), r4 = bi::random_range(-2, 2).Real();
    OwnPicture(a.monsterX - kPictureWidth / 2 + r3 * pain, a.monsterY - kPictureHeight + r4 * pain, kRed);
  } else {
    MonsterPicture(a, kWhite);
  }
  Panel(a);
}

void CommandBar(const Anchors& a) {
  bi::draw_set_colour(kBlack);
  bi::draw_rectangle(0, a.barY, g.width, a.barY + 16, false);
  const game::Var* labels[] = {&g.cb_command_A, &g.cb_command_B, &g.cb_command_C};
  const int32_t xs[] = {4, 64, 124};
  for (int32_t k = 0; k < 3; ++k) {
    sc::draw_setup(global.font_main, k, 0, kMagenta, 1);
    bi::draw_text(xs[k], a.barY + 4, *labels[k]);
  }
}

}  // namespace

GAME_SCRIPT(scr_ccombat_draw) {
  bi::draw_set_colour(kMagenta);
  bi::draw_rectangle(0, 0, g.width, g.height, false);
  sc::draw_reset();
  const Value state = g.state;
  const Anchors a = Place(state);
  if (state == Value("intro")) {
    Hero(a, 0, 0, a.picture);
    MonsterPicture(a, a.picture);
  } else if (state == Value("dialogue")) {
    Hero(a, 0, 0, kWhite);
    MonsterPicture(a, kWhite);
    Words();
  } else if (state == Value("puzzle")) {
    Puzzle(a);
  }
  CommandBar(a);
  sc::draw_reset();
  sc::scr_effect_draw_all();
  s.ret(0);
}
