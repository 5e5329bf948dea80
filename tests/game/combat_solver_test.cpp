// The play-through's fight player on fixture boards: placing wraps and breaks like the game's
// placement and clears full lines once, and the choice takes lines, avoids broken cells, never takes
// the last hit point while a safe cell exists, swaps for the held piece when that is better, and
// walks the cursor the short way round.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/support/combat_solver.h"

namespace {

using gametest::CombatBoard;
using gametest::CombatChoose;
using gametest::CombatKeys;
using gametest::CombatMove;
using gametest::CombatPlace;

// CombatKeys has to answer these same codes, since the cursor test compares its list with them
// element by element.
constexpr int32_t kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kA = 90, kB = 88;

// A board from five rows of text, top row first; '1' filled.
CombatBoard Board(const std::vector<std::string>& rows) {
  CombatBoard b{};
  for (int32_t y = 0; y < 5; ++y) {
    // The text is indexed row first and the board column first, so rows[y][x] lands in b[x][y].
    // Five rows of five characters are required, as nothing here checks the lengths; a character
    // other than '1' counts as empty.
    for (int32_t x = 0; x < 5; ++x) b[x][y] = rows[y][x] == '1' ? 1 : 0;
  }
  return b;
}

const CombatBoard kEmpty{};
const CombatBoard kDot = Board({"00000", "00000", "00100", "00000", "00000"});

// A piece is placed by its centre: its cell (px, py) lands on ((x + px - 2) mod 5, (y + py - 2)
// mod 5). At 4, 4 the piece cell (3, 2) goes to column 0 of row 4 and (2, 3) to row 0 of column 4.
// Full rows and columns must all be found before any is emptied: clearing the top row first would
// take the shared corner out of the right column, giving 1 line instead of 2.
TEST(combat_solver, PlacingWrapsBreaksFilledCellsAndClearsFullLinesOnce) {
  struct Case {
    const char* what;
    std::vector<std::string> field, piece;
    int32_t x, y;
    std::vector<std::string> after;
    // The initialisers are positional, with hits before lines here; the struct of the choice test
    // has them the other way round.
    int32_t hits, lines;
  };
  const Case cases[] = {
      {"a dot on an empty cell",
       {"00000", "00000", "00000", "00000", "00000"}, {"00000", "00000", "00100", "00000", "00000"}, 1, 3,
       {"00000", "00000", "00000", "01000", "00000"}, 0, 0},
      {"the piece wraps past the bottom right corner",
       {"00000", "00000", "00000", "00000", "00000"}, {"00000", "00000", "00111", "00100", "00000"}, 4, 4,
       {"00001", "00000", "00000", "00000", "11001"}, 0, 0},
      {"a filled cell under the piece breaks",
       {"00000", "00000", "00100", "00000", "00000"}, {"00000", "00000", "00110", "00000", "00000"}, 2, 2,
       {"00000", "00000", "00010", "00000", "00000"}, 1, 0},
      {"a row and a column clear their shared cell once",
       {"11110", "00001", "00001", "00001", "00001"}, {"00000", "00000", "00100", "00000", "00000"}, 4, 0,
       {"00000", "00000", "00000", "00000", "00000"}, 0, 2},
      {"holes of the piece leave filled cells alone",
       {"11111", "11111", "11011", "11111", "11111"}, {"00000", "00000", "00100", "00000", "00000"}, 2, 2,
       {"00000", "00000", "00000", "00000", "00000"}, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const gametest::CombatOutcome o = CombatPlace(Board(c.field), Board(c.piece), c.x, c.y);
    EXPECT_EQ(o.field, Board(c.after));
    EXPECT_EQ(o.hits, c.hits);
    EXPECT_EQ(o.lines, c.lines);
  }
}

TEST(combat_solver, TheChoiceTakesLinesAvoidsBreakingAndSwapsWhenTheHeldPieceIsBetter) {
  struct Case {
    const char* what;
    std::vector<std::string> field, now, hold;
    int32_t hp;
    bool swap;
    int32_t x, y, lines, hits;
  };
  // In the held-dot case the block is three cells wide, so covering the gap at column 3 breaks two
  // filled cells of that row and cannot complete it. In the last case swapping in the full board
  // would break all five filled cells.
  const Case cases[] = {
      {"the gap of a row takes the dot",
       {"00000", "00000", "11011", "00000", "00000"}, {"00000", "00000", "00100", "00000", "00000"},
       {"00000", "00000", "00000", "00000", "00000"}, 10, false, 2, 2, 1, 0},
      {"only the held dot completes the row",
       {"00000", "00000", "11101", "00000", "00000"}, {"00000", "01110", "01110", "01110", "00000"},
       {"00000", "00000", "00100", "00000", "00000"}, 10, true, 3, 2, 1, 0},
      {"a column filled through the wrap",
       {"00000", "10000", "10000", "10000", "00000"}, {"00000", "00000", "00100", "00100", "00000"},
       {"00000", "00000", "00000", "00000", "00000"}, 10, false, 0, 4, 1, 0},
      {"with one hit point left the line that breaks a cell is not taken",
       {"11110", "00000", "00001", "00000", "00000"}, {"00000", "00000", "00110", "00110", "00000"},
       {"11111", "11111", "11111", "11111", "11111"}, 1, false, -1, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CombatMove m = CombatChoose(Board(c.field), Board(c.now), Board(c.hold), kEmpty, c.hp);
    EXPECT_EQ(m.swap, c.swap);
    // A negative x marks a case where several placements are equally good, so only the swap, lines
    // and hits are pinned down.
    if (c.x >= 0) {
      EXPECT_EQ(m.x, c.x);
      EXPECT_EQ(m.y, c.y);
    }
    EXPECT_EQ(m.outcome.lines, c.lines);
    EXPECT_EQ(m.outcome.hits, c.hits);
  }
}

TEST(combat_solver, WhenEveryMoveBreaksCellsTheFewestAreBroken) {
  // The one hole is at column 1 of the bottom row.
  const CombatBoard full = Board({"11111", "11111", "11111", "11111", "10111"});
  const CombatBoard bar = Board({"00000", "00000", "01110", "00000", "00000"});
  const CombatMove m = CombatChoose(full, bar, bar, kEmpty, 10);
  // Every placement lands on at least two filled cells; over the hole only two break.
  EXPECT_EQ(m.outcome.hits, 2);
  // The column is left open because x = 0, 1 and 2 all lay the three-cell bar over the hole.
  EXPECT_EQ(m.y, 4);
}

TEST(combat_solver, TheCursorGoesTheShortWayRoundThenSwapsAndPlaces) {
  struct Case {
    int32_t fromX, fromY, x, y;
    bool swap;
    std::vector<int32_t> keys;
  };
  // On a ring of five the two ways round never tie. From 1, 3 to 3, 0 going down takes two steps
  // (3, 4, 0) against three up. Horizontal keys come first, then vertical, then the swap, and the
  // placing key ends the list.
  const Case cases[] = {
      {2, 2, 2, 2, false, {kA}},
      {0, 0, 4, 4, false, {kLeft, kUp, kA}},
      {2, 2, 0, 2, true, {kLeft, kLeft, kB, kA}},
      {1, 3, 3, 0, false, {kRight, kRight, kDown, kDown, kA}},
  };
  for (const Case& c : cases) {
    CombatMove m;
    m.swap = c.swap;
    m.x = c.x;
    m.y = c.y;
    EXPECT_EQ(CombatKeys(m, c.fromX, c.fromY), c.keys) << c.fromX << "," << c.fromY << " to " << c.x << "," << c.y;
  }
}

}  // namespace
