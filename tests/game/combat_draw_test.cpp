// The combat screen through the harness: exact goldens of the intro's slide-in, the answer choice,
// a puzzle with a piece wrapped over the field's edges, a damage flash and the sealed monster's
// mosaic; and the panel's places read back pixel by pixel in a palette of four plain colours, among
// them an empty field that no monster shows through; every monster's texts clear of its portrait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "archive/archive_header.h"
#include "game/combat_support.h"

namespace {

using combattest::Cell;
using combattest::CombatTest;
using gapi::Value;

constexpr int32_t kPal[4] = {10 | 20 << 8 | 30 << 16, 40 | 50 << 8 | 60 << 16, 70 | 80 << 8 | 90 << 16,
                             200 | 210 << 8 | 220 << 16};

class combat_draw : public CombatTest {
 protected:
  // A fresh game for each picture: the hero's animation follows the game clock and the shakes the
  // random generator, both of which the tests before would have moved on.
  void SetUp() override {
    delete harness_;
    harness_ = new gametest::GameHarness;
    ASSERT_TRUE(harness_->Start()) << harness_->Error();
    for (int32_t k = 0; k < 4; ++k) saved_[k] = g.pal[k].real();
  }
  void TearDown() override {
    for (int32_t k = 0; k < 4; ++k) g.pal[k] = saved_[k];
  }
  // The combat scene's drawing of the record as it stands, without a step.
  void Draw() {
    g.transition = 0;
    g.transbloom = 0;
    H().Call(script::scr_scene_combat, {"draw"});
  }
  void Golden(const char* name) {
    Draw();
    EXPECT_EQ(H().SurfaceMatchesGolden(name), "");
  }
  // The key colour (0 to 3) of a surface pixel drawn in the plain palette, -1 for another colour.
  int32_t Key(int32_t x, int32_t y) {
    const uint32_t pixel = H().SurfacePixels()[static_cast<size_t>(y * 128 + x)];
    for (int32_t k = 0; k < 4; ++k) {
      const uint32_t p = static_cast<uint32_t>(kPal[k]);
      const uint32_t argb = 0xFF000000u | (p & 0xFF) << 16 | (p >> 8 & 0xFF) << 8 | (p >> 16 & 0xFF);
      if (pixel == argb) return k;
    }
    return -1;
  }
  // A puzzle round with the cursor in the bottom right corner: the piece, a plus with a stray cell,
  // wraps to the left column and the top row; a filled cell lies under one of its cells.
  void WrappedPuzzle() {
    Begin(1);
    At("puzzle", 1, 0);
    g.cb_cursor_x = 4;
    g.cb_cursor_y = 4;
    const int32_t piece[][2] = {{2, 2}, {3, 2}, {4, 2}, {2, 3}, {2, 4}, {0, 0}};
    for (const auto& c : piece) g.cb_now[Cell(c[0], c[1])] = 1;
    g.cb_field[Cell(0, 4)] = 1;  // under piece cell [3, 2]
    g.cb_field[Cell(1, 1)] = 1;
    g.cb_field[Cell(3, 3)] = 1;
    g.cb_click[Cell(3, 3)] = 1.5;
    for (int32_t i = 0; i < 5; ++i) {
      g.cb_next[Cell(i, 0)] = 1;
      g.cb_next[Cell(i, 4)] = 1;
    }
    g.cb_next[Cell(2, 2)] = 1;
    g.cb_hold[Cell(2, 2)] = 1;
    g.cb_hold[Cell(0, 0)] = 1;
    g.cb_player_HP = 7;
    g.cb_monster_HP = 3;
    g.cb_clock = 0.25;
  }

  double saved_[4] = {};
};

TEST_F(combat_draw, TheIntroSlidesInAsSilhouettes) {
  Begin(1);
  At("intro", 0, 0);
  Golden("combat_intro_start");
  At("intro", 0, 1);
  Golden("combat_intro_end");
}

TEST_F(combat_draw, TheAnswerChoiceShowsTheSecondAnswerChosen) {
  Begin(13);
  At("dialogue", 2, 0);
  g.cb_text_draw = "TICK#TOCK#TICK#TOCK";
  g.cb_answer_A = "TICK";
  g.cb_answer_B = "TOCK";
  g.cb_decision = 1;
  g.cb_command_A = "TALK";
  Golden("combat_answer");
}

TEST_F(combat_draw, APuzzleWithAPieceWrappedOverTheEdges) {
  WrappedPuzzle();
  Golden("combat_puzzle");
}

TEST_F(combat_draw, BothSidesFlashWhenHurt) {
  WrappedPuzzle();
  g.cb_player_dmg = 1;
  g.cb_monster_dmg = 1;
  Golden("combat_damage");
}

TEST_F(combat_draw, TheSealedMonsterIsAMosaicOfOtherMonsters) {
  Begin(18);
  Treasures(7);
  At("dialogue", 4, 0);
  const double grid = g.cb_chaosgrid.real();
  for (int32_t i = 0; i < 9; ++i) {
    for (int32_t j = 0; j < 8; ++j)
      vm::Call("ds_grid_set", {vm::Num(grid), vm::Num(i), vm::Num(j), vm::Num((i * 7 + j * 3) % 20)});
  }
  g.cb_text_draw = "YOUR#TRUE#FORM#IS#SEALED#AWAY";
  g.cb_command_A = "NEXT";
  Golden("combat_sealed");
}

// The biggest monster stands half behind the panel; the field, empty, shows none of it.
TEST_F(combat_draw, TheLargestMonsterBesideAnEmptyField) {
  Begin(19);
  At("puzzle", 1, 0);
  g.cb_next[Cell(2, 2)] = 1;
  g.cb_hold[Cell(2, 2)] = 1;
  g.cb_player_HP = 10;
  g.cb_monster_HP = 6;
  g.cb_clock = 0.5;
  Golden("combat_puzzle_beside");
}

// With nothing on the field, its 40 x 40 pixels are the field's own: key colour 3 with the blue
// dots at the cells' inner corners, whatever stands, shakes or slides behind the panel.
TEST_F(combat_draw, NothingBehindThePanelShowsInsideTheEmptyField) {
  for (int32_t k = 0; k < 4; ++k) g.pal[k] = kPal[k];
  struct Case {
    const char* what;
    double phase, timer, hurt;
    int32_t treasures;
  };
  const Case cases[] = {
      {"standing", 2, 5, 0, 12},
      {"hurt, shaking at the largest offset", 3, 100, 4, 12},
      {"the panel halfway down", 0, 0.5, 0, 12},
      {"sealed (monster 18 a mosaic)", 2, 5, 0, 7},
  };
  for (int32_t m = 0; m < 20; ++m) {
    for (const Case& c : cases) {
      if (c.treasures < 12 && m != 18) continue;
      Begin(m);
      Treasures(c.treasures);
      At("puzzle", c.phase, c.timer);
      g.cb_player_dmg = c.hurt;
      g.cb_monster_dmg = c.hurt;
      Draw();
      // The field's corner from the panel's anchor, which slides in from above in phase 0.
      // A pixel shows the texel under its centre, so the field's first row is the one past py - 0.5.
      const double py = c.phase == 0 ? -100 + 128 * std::sin(c.timer * 1.5707963267948966) : 28;
      const int32_t top = static_cast<int32_t>(std::ceil(py - 0.5));
      int32_t wrong = 0;
      for (int32_t y = std::max(top, 0); y < top + 40; ++y) {
        for (int32_t x = 44; x < 84; ++x) {
          const int32_t cx = x - 44, cy = y - top;
          const bool dot = cx % 8 == 7 && cy % 8 == 7 && cx < 39 && cy < 39;
          if (Key(x, y) != (dot ? 1 : 3)) ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0) << "monster " << m << ", " << c.what;
    }
  }
}

TEST_F(combat_draw, ThePanelLiesWhereTheFieldAndTheBoxesAre) {
  for (int32_t k = 0; k < 4; ++k) g.pal[k] = kPal[k];
  WrappedPuzzle();
  g.timer = 5;  // no cursor
  Draw();
  struct Spot {
    int32_t x, y, key;
    const char* what;
  };
  const Spot spots[] = {
      {40, 24, 3, "the frame's transparent corner"},
      {41, 25, 0, "the frame's outline from (40, 24)"},
      {42, 26, 1, "the frame's inner line"},
      {63, 11, 0, "the clock's centre"},
      {64, 12, 0, "the clock's centre"},
      {45, 81, 2, "the next pattern's first cell"},
      {57, 93, 2, "the next pattern's last cell"},
      {48, 84, -2, "between next cells"},
      {69, 89, 0, "the hold pattern's first cell"},
      {75, 95, 0, "the hold pattern's centre cell"},
      {45, 61, 2, "a piece cell over a filled cell, wrapped to column 0"},
      {53, 61, 1, "a piece cell wrapped to column 1"},
      {77, 61, 1, "the piece's centre on the cursor (4, 4)"},
      {77, 29, 1, "a piece cell wrapped to row 0"},
      {61, 45, 1, "the stray piece cell"},
      {53, 37, 0, "a filled cell with no piece"},
      {69, 54, 1, "the just-placed cell, lowered"},
      {69, 53, -2, "above the lowered cell"},
      {127, 111, 3, "the background"},
      {127, 112, 0, "the command bar"},
  };
  for (const Spot& s : spots) {
    const int32_t key = Key(s.x, s.y);
    if (s.key == -2) {
      EXPECT_NE(key, 2) << s.what;
      EXPECT_NE(key, 1) << s.what;
    } else {
      EXPECT_EQ(key, s.key) << s.what << " at " << s.x << "," << s.y;
    }
  }
}

// Full screen on the offscreen display (1024 x 768): the archive's header asks to keep the aspect
// ratio, so the square picture keeps its shape, 6 x 6 window pixels to a game pixel between two
// bars of the window's colour, and shows the surface.
TEST_F(combat_draw, FullScreenLetterboxesTheFightAtSixPixelsAGamePixel) {
  EXPECT_NE(g_ArchiveHeader.flags & kHeaderFlagKeepAspect, 0u);
  for (int32_t k = 0; k < 4; ++k) g.pal[k] = kPal[k];
  WrappedPuzzle();
  g.cb_clock = 1;
  g.transition = 0;
  g.transbloom = 0;
  H().Press(51);  // "3" toggles full screen
  H().Step(3);
  ASSERT_EQ(g.state, Value("puzzle"));
  int32_t w = 0, h = 0;
  const std::vector<uint32_t> window = H().WindowPixels(&w, &h);
  ASSERT_EQ(w, 1024);
  ASSERT_EQ(h, 768);
  const std::vector<uint32_t> surface = H().SurfacePixels();
  ASSERT_EQ(surface.size(), 128u * 128u);
  int32_t bar = 0, picture = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t got = window[static_cast<size_t>(y * w + x)] | 0xFF000000u;
      if (x < 128 || x >= 896) {
        bar += got == 0xFF000000u ? 0 : 1;
      } else {
        picture += got == (surface[static_cast<size_t>((y / 6) * 128 + (x - 128) / 6)] | 0xFF000000u) ? 0 : 1;
      }
    }
  }
  EXPECT_EQ(bar, 0) << "bar pixels that are not the window's black";
  EXPECT_EQ(picture, 0) << "picture pixels that are not their game pixel";
}

// A placement that breaks two filled cells and fills row 0 shows "-2" over the hero; the line check
// 30 frames later shows "-1" over the monster.
class combat_draw_Numbers : public combat_draw {
 protected:
  void HurtAndClear() {
    Begin(1);
    At("puzzle", 1, 0);
    // The cursor on the centre lays piece cell [i, j] on field cell [i, j]. Row 0 fills up round
    // its one filled cell, which a hole of the piece leaves alone; two solid cells break cells.
    for (int32_t x = 0; x < 5; ++x) g.cb_now[Cell(x, 0)] = x == 1 ? 0 : 1;
    g.cb_field[Cell(1, 0)] = 1;
    for (const auto& c : {std::pair{2, 1}, std::pair{3, 3}}) {
      g.cb_field[Cell(c.first, c.second)] = 1;
      g.cb_now[Cell(c.first, c.second)] = 1;
    }
    H().Press(90);               // A places
    H().Step();
    g.transition = 0;
    g.transbloom = 0;
  }
  // The damage numbers' places.
  static std::vector<std::pair<double, double>> Numbers() {
    std::vector<std::pair<double, double>> out;
    for (game::With w(obj::obj_effect); w.Next();) {
      if (my.text.get() != Value("")) out.emplace_back(bv.x.real(), bv.y.real());
    }
    return out;
  }
};

// Over its whole rise, the number's text box and one pixel round it show only the plate (key 0)
// and the glyphs (key 3), as many glyph pixels on every frame: nothing of the hero, the parasol or
// the monster shows between or beside the digits.
TEST_F(combat_draw_Numbers, SitOnAPlateOverEveryBackgroundTheyCross) {
  for (int32_t k = 0; k < 4; ++k) g.pal[k] = kPal[k];
  HurtAndClear();
  ASSERT_EQ(g.cb_player_HP.real(), 8);
  int32_t shown[2] = {0, 0}, ink[2] = {-1, -1};  // the hero's number, the monster's
  for (int32_t f = 0; f < 100; ++f) {
    Draw();
    for (const auto& [x, y] : Numbers()) {
      const int32_t side = x < 64 ? 0 : 1;
      // The text "-N" is two 6 x 8 cells centred on (x, y).
      int32_t glyphs = 0, other = 0;
      for (int32_t py = 0; py < 128; ++py) {
        for (int32_t px = 0; px < 128; ++px) {
          const double cx = px + 0.5, cy = py + 0.5;
          if (!(cx > x - 7 && cx < x + 7 && cy > y - 5 && cy < y + 5)) continue;
          const int32_t key = Key(px, py);
          glyphs += key == 3 ? 1 : 0;
          other += key == 0 || key == 3 ? 0 : 1;
        }
      }
      const char* who = side == 0 ? "the hero's" : "the monster's";
      EXPECT_EQ(other, 0) << who << " number at " << x << "," << y;
      if (ink[side] < 0) ink[side] = glyphs;
      EXPECT_EQ(glyphs, ink[side]) << who << " number at " << x << "," << y;
      ++shown[side];
    }
    H().Step();
  }
  EXPECT_GT(ink[0], 0);
  EXPECT_GT(ink[1], 0);
  EXPECT_GE(shown[0], 55);
  EXPECT_GE(shown[1], 55);
}

TEST_F(combat_draw_Numbers, OverTheParasolAndOverTheMonster) {
  HurtAndClear();
  H().Step(12);
  Golden("combat_number_hero");
  H().Step(30);
  Golden("combat_number_monster");
}

}  // namespace

// Every text a monster says (its intro with the question and both answers' responses, its win and
// its loss, as the fight wraps them) stays clear of its portrait: the text's box, as the thin font
// measures it at the speech place, holds no pixel the scene draws without the text. The sealed
// monster's line is checked against its mosaic too.
class monster_text_fits : public combat_draw {
 protected:
  static constexpr int32_t kSpeechX = 2, kSpeechY = 4;  // where the fight types its words
  struct Box {
    int32_t left, top, right, bottom;  // right and bottom past the box
  };
  static Box TextBox(const Value& text) {
    vm::Call("draw_set_font", {vm::Num(global.font_thin.real())});
    const double w = vm::Call("string_width_ext", {vm::Str(text.Text()), vm::Num(8), vm::Num(9999)}).Real();
    const double h = vm::Call("string_height_ext", {vm::Str(text.Text()), vm::Num(8), vm::Num(9999)}).Real();
    return Box{kSpeechX, kSpeechY, kSpeechX + static_cast<int32_t>(std::ceil(w)), kSpeechY + static_cast<int32_t>(std::ceil(h))};
  }
  // The scene's pixels inside the box that are not the background, with the speech box empty.
  int32_t Covered(const Box& b) {
    g.cb_text_draw = "";
    Draw();
    int32_t covered = 0;
    for (int32_t y = std::max(b.top, 0); y < std::min(b.bottom, 128); ++y) {
      for (int32_t x = std::max(b.left, 0); x < std::min(b.right, 128); ++x) covered += Key(x, y) != 3 ? 1 : 0;
    }
    return covered;
  }
  // The texts one dialogue row shows, wrapped as the fight wraps them.
  std::vector<std::pair<const char*, Value>> Shown(int32_t m, int32_t row) {
    const int32_t at = m * gapi::kRowStride + row;
    H().Call(script::scr_ccombat_dialogue, {g.mondata_question[at], g.mondata_answerA[at], g.mondata_answerB[at],
                                            g.mondata_responseA[at], g.mondata_responseB[at], 1});
    std::vector<std::pair<const char*, Value>> texts;
    const std::pair<const char*, Value> all[] = {
        {"question", g.cb_question}, {"response A", g.cb_response_A}, {"response B", g.cb_response_B}};
    for (const auto& t : all) {
      if (!(t.second == Value(""))) texts.push_back(t);
    }
    return texts;
  }
};

TEST_F(monster_text_fits, EveryMonstersTextsKeepClearOfItsPortrait) {
  for (int32_t k = 0; k < 4; ++k) g.pal[k] = kPal[k];
  const char* const rows[] = {"intro", "loss (the monster wins)", "win"};
  int32_t checked = 0;
  for (int32_t m = 0; m < 20; ++m) {
    for (int32_t row = 0; row < 3; ++row) {
      Begin(m);
      for (const auto& [what, text] : Shown(m, row)) {
        At("dialogue", 3, 0);
        const Box b = TextBox(text);
        EXPECT_GT(b.right - b.left, 0) << text.Text();
        EXPECT_EQ(Covered(b), 0) << g.mondata_tag[m].get().Text() << "'s " << rows[row] << " " << what << " \""
                                 << text.Text() << "\" (box " << b.left << "," << b.top << " to " << b.right << ","
                                 << b.bottom << ") meets its portrait";
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 62);  // three rows of twenty, and the question and second response of the intro that asks
  Begin(18);
  Treasures(7);
  At("dialogue", 3, 0);
  const Value sealed = "YOUR#TRUE#FORM#IS#SEALED#AWAY";
  EXPECT_EQ(Covered(TextBox(sealed)), 0) << "the sealed monster's line meets its mosaic";
}
