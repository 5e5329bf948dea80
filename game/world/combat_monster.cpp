// The monster's pieces (from its attack patterns, at random, the held one-cell piece) and the
// reading of its speed, hit points and patterns from the pixels of its frame.
#include <string>

#include "game/core/assets.h"
#include "game/world/combat_board.h"
#include "game_link.h"

using gameworld::Cell;
using gameworld::kBoard;
using gameworld::kPatterns;
using gapi::Value;

namespace {

constexpr double kWhite = 0xFFFFFF;
constexpr double kBlue = 0xFF0000;  // red in the low byte
constexpr int32_t kFrameWidth = 128, kFrameHeight = 72;

// A fresh 5 x 5 piece of holes: no piece shares its cells with another.
Value EmptyPiece() {
  Value piece = bi::array_create({0});
  for (int32_t i = 0; i < kBoard; ++i) {
    for (int32_t j = 0; j < kBoard; ++j) bi::array_set(piece, Cell(i, j), 0);
  }
  return piece;
}

bool White(const Value& surface, int32_t x, int32_t y) {
  return bi::surface_getpixel(surface, x, y) == Value(kWhite);
}

// The next pattern after the one in use that the monster has, or 0 when it has no other.
void AdvancePattern() {
  do {
    g.cb_monster_using = sc::wrap(g.cb_monster_using.real() + 1, 0, 8);
  } while (g.cb_monster_pattern[g.cb_monster_using.i()].get() == Value("") && g.cb_monster_using != Value(0));
}

}  // namespace

// Character k of the pattern (from 1) fills cell [(k - 1) div 5, (k - 1) mod 5]: the pattern runs
// column by column, and a missing character is a hole.
GAME_SCRIPT(scr_ccombat_monster_attack) {
  const Value n = s.arg(0);
  g.cb_monster_using = n;
  const Value pattern = g.cb_monster_pattern[n.Int()];
  Value piece = EmptyPiece();
  int32_t k = 1;
  for (int32_t i = 0; i < kBoard; ++i) {
    for (int32_t j = 0; j < kBoard; ++j) {
      bi::array_set(piece, Cell(i, j), bi::real(bi::string_char_at(pattern, k)));
      ++k;
    }
  }
  s.ret(piece);
}

// The outer ring stays empty so a random piece never reaches past the cursor's neighbours.
GAME_SCRIPT(scr_ccombat_random_attack) {
  Value piece = EmptyPiece();
  for (int32_t i = 1; i < kBoard - 1; ++i) {
    for (int32_t j = 1; j < kBoard - 1; ++j) bi::array_set(piece, Cell(i, j), bi::choose({0, 1}));
  }
  s.ret(piece);
}

GAME_SCRIPT(scr_ccombat_default_attack) {
  Value piece = EmptyPiece();
  bi::array_set(piece, Cell(2, 2), 1);
  s.ret(piece);
}

// Runs in the game object's Draw event before the scene draws, with no shader set, so the scratch
// surface receives the frame's own colours. Only white dots count; a pattern cell is blue (a hole)
// or white (solid), and any other colour adds nothing to the pattern.
GAME_SCRIPT(scr_ccombat_sync_monster) {
  s.ret(0);
  const Value surface = bi::surface_create(kFrameWidth, kFrameHeight);
  bi::surface_set_target(surface);
  bi::draw_clear_alpha(0x00FF00, 0);
  bi::draw_sprite_ext(spr::spr_monsters, g.cb_monster_load.get(), 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  bi::surface_reset_target();

  int32_t speed = 0;
  for (int32_t i = 0; i < 5; ++i) speed += White(surface, 20 + 8 * i, 52) ? 1 : 0;
  g.cb_monster_SPD = speed;
  int32_t hp = 0;
  for (int32_t i = 0; i < 5; ++i) {
    for (int32_t j = 0; j < 2; ++j) hp += White(surface, 20 + 8 * i, 60 + 8 * j) ? 1 : 0;
  }
  g.cb_monster_HP = hp;
  for (int32_t p = 0; p < kPatterns; ++p) {
    std::string pattern;
    for (int32_t x = 0; x < 5; ++x) {
      for (int32_t y = 0; y < 5; ++y) {
        const Value c = bi::surface_getpixel(surface, 56 + 8 * p + x, 64 + y);
        if (c == Value(kBlue)) pattern += '0';
        if (c == Value(kWhite)) pattern += '1';
      }
    }
    g.cb_monster_pattern[p] = pattern.c_str();
  }
  bi::surface_free(surface);
  g.cb_monster = g.cb_monster_load.get();

  // The first pieces: pattern 0 in play, the one-cell piece held, the next pattern coming.
  g.cb_monster_using = 0;
  g.cb_now = sc::scr_ccombat_monster_attack(0);
  g.cb_hold = sc::scr_ccombat_default_attack();
  AdvancePattern();
  g.cb_next = sc::scr_ccombat_monster_attack(g.cb_monster_using.get());
  g.cb_monster_load = -1;
}
