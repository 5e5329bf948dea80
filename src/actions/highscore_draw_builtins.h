// draw_highscore, which writes the input's highscore table with the drawing's text. Its row is the
// runner's (the interaction group's order).
#pragma once

#include "runtime/builtin_kit.h"

namespace highscore_draw_builtins {
RZL_BUILTIN(F_DrawHighscore);
}  // namespace highscore_draw_builtins
