// A small player for the fights of the play-through: it reads the field, the piece in play, the held
// piece and the coming one, tries every cursor cell with each of the two pieces in hand and the best
// answer to the coming piece after it, and picks the placement that clears the most lines for the
// fewest broken cells without ever taking the last hit point. Then it says which keys bring the
// cursor there (the field wraps), whether to swap, and place.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace gametest {

class GameHarness;

// A 5 x 5 board of 0 and 1, indexed [column][row] like the fight record.
using CombatBoard = std::array<std::array<int32_t, 5>, 5>;

// What laying `piece` with its centre on (x, y) does to `field`: the field after the line check,
// the filled cells the piece broke (each costs a hit point) and the full lines it cleared.
struct CombatOutcome {
  CombatBoard field{};
  int32_t hits = 0;
  int32_t lines = 0;
};
CombatOutcome CombatPlace(const CombatBoard& field, const CombatBoard& piece, int32_t x, int32_t y);

struct CombatMove {
  bool swap = false;  // play the held piece (the piece in play goes on hold)
  int32_t x = 2, y = 2;
  CombatOutcome outcome;
};
// The best move for a player with `hp` hit points left, looking one round ahead to `next`.
CombatMove CombatChoose(const CombatBoard& field, const CombatBoard& now, const CombatBoard& hold,
                        const CombatBoard& next, int32_t hp);

// The key presses (Windows key codes) that carry out `move` from the cursor at (fromX, fromY): the
// arrows the short way round, then B to swap when the move says so, then A to place.
std::vector<int32_t> CombatKeys(const CombatMove& move, int32_t fromX, int32_t fromY);

// A board of the running fight's record ("cb_field", "cb_now", "cb_hold").
CombatBoard ReadCombatBoard(const GameHarness& h, const char* name);

}  // namespace gametest
