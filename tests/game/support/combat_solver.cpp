#include "game/support/combat_solver.h"

#include <algorithm>

#include "game/support/game_harness.h"

namespace gametest {

namespace {

constexpr int32_t kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kA = 90, kB = 88;

int32_t Wrap5(int32_t v) { return ((v % 5) + 5) % 5; }

// How close the field is to further lines: each line's filled cells squared, so nearly full lines
// count most.
int32_t Promise(const CombatBoard& f) {
  int32_t score = 0;
  for (int32_t k = 0; k < 5; ++k) {
    int32_t row = 0, column = 0;
    for (int32_t m = 0; m < 5; ++m) {
      row += f[m][k] != 0;
      column += f[k][m] != 0;
    }
    score += row * row + column * column;
  }
  return score;
}

constexpr int64_t kFatal = INT64_MIN / 4;

// What a placement is worth by itself: lines, less broken cells, and what the field promises.
int64_t Score(const CombatOutcome& o, int32_t hp) {
  if (o.hits >= hp) return kFatal + o.lines;  // chosen only when every move is fatal
  return static_cast<int64_t>(o.lines) * 1000 - static_cast<int64_t>(o.hits) * 400 + Promise(o.field);
}

// The best single placement of `a` or `b` on `field`.
int64_t BestOf(const CombatBoard& field, const CombatBoard& a, const CombatBoard& b, int32_t hp) {
  int64_t best = kFatal;
  for (const CombatBoard* piece : {&a, &b}) {
    for (int32_t x = 0; x < 5; ++x) {
      for (int32_t y = 0; y < 5; ++y) best = std::max(best, Score(CombatPlace(field, *piece, x, y), hp));
    }
  }
  return best;
}

void Steps(std::vector<int32_t>* keys, int32_t from, int32_t to, int32_t less, int32_t more) {
  const int32_t forward = Wrap5(to - from);
  if (forward <= 2) {
    keys->insert(keys->end(), static_cast<size_t>(forward), more);
  } else {
    keys->insert(keys->end(), static_cast<size_t>(5 - forward), less);
  }
}

}  // namespace

CombatOutcome CombatPlace(const CombatBoard& field, const CombatBoard& piece, int32_t x, int32_t y) {
  CombatOutcome o;
  o.field = field;
  for (int32_t i = 0; i < 5; ++i) {
    for (int32_t j = 0; j < 5; ++j) {
      int32_t& cell = o.field[Wrap5(x - 2 + i)][Wrap5(y - 2 + j)];
      if (cell == 0) {
        cell = piece[i][j];
      } else if (piece[i][j] == 1) {
        cell = 0;
        ++o.hits;
      }
    }
  }
  std::array<bool, 5> fullRow{}, fullColumn{};
  for (int32_t k = 0; k < 5; ++k) {
    fullRow[k] = fullColumn[k] = true;
    for (int32_t m = 0; m < 5; ++m) {
      if (o.field[m][k] == 0) fullRow[k] = false;
      if (o.field[k][m] == 0) fullColumn[k] = false;
    }
    o.lines += fullRow[k] + fullColumn[k];
  }
  for (int32_t cx = 0; cx < 5; ++cx) {
    for (int32_t cy = 0; cy < 5; ++cy) {
      if (fullRow[cy] || fullColumn[cx]) o.field[cx][cy] = 0;
    }
  }
  return o;
}

CombatMove CombatChoose(const CombatBoard& field, const CombatBoard& now, const CombatBoard& hold,
                         const CombatBoard& next, int32_t hp) {
  CombatMove best;
  int64_t bestScore = INT64_MIN;
  for (int32_t swap = 0; swap < 2; ++swap) {
    const CombatBoard& piece = swap ? hold : now;
    const CombatBoard& kept = swap ? now : hold;
    for (int32_t x = 0; x < 5; ++x) {
      for (int32_t y = 0; y < 5; ++y) {
        const CombatOutcome o = CombatPlace(field, piece, x, y);
        int64_t score = Score(o, hp);
        // Looking one round ahead, with the coming piece and whatever is then held; the round in
        // hand counts a little more.
        if (score > kFatal / 2) {
          const int64_t ahead = BestOf(o.field, next, kept, hp - o.hits);
          score = score * 10 + (ahead > kFatal / 2 ? ahead * 9 : -400000);
        }
        if (score > bestScore) {
          bestScore = score;
          best = CombatMove{swap == 1, x, y, o};
        }
      }
    }
  }
  return best;
}

std::vector<int32_t> CombatKeys(const CombatMove& move, int32_t fromX, int32_t fromY) {
  std::vector<int32_t> keys;
  Steps(&keys, fromX, move.x, kLeft, kRight);
  Steps(&keys, fromY, move.y, kUp, kDown);
  if (move.swap) keys.push_back(kB);
  keys.push_back(kA);
  return keys;
}

CombatBoard ReadCombatBoard(const GameHarness& h, const char* name) {
  CombatBoard b{};
  for (int32_t i = 0; i < 5; ++i) {
    for (int32_t j = 0; j < 5; ++j) b[i][j] = h.Var(name, i * gapi::kRowStride + j).Real() > 0.5 ? 1 : 0;
  }
  return b;
}

}  // namespace gametest
