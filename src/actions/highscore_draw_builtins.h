// draw_highscore, which writes the input's highscore table with the drawing's text. Its row is the
// runner's (the interaction group's order).
#pragma once

#include "runtime/builtin_kit.h"

// Writes the ten places between x1 and x2 from y1 down, a tenth of y2 - y1 apart: names at x1, values
// right-aligned at x2.
void Highscore_DrawTable(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

namespace highscore_draw_builtins {
RZL_BUILTIN(F_DrawHighscore);
}  // namespace highscore_draw_builtins
