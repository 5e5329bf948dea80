// draw_highscore: the highscore table (input) written with the current font (draw).
#include "actions/highscore_draw_builtins.h"

#include <cstdio>

#include "actions/actions_install.h"
#include "draw/text.h"
#include "input/highscore.h"
#include "runtime/convert.h"

void Highscore_DrawTable(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const int32_t step = (y2 - y1) / 10;
  int32_t y = y1;
  for (int32_t place = 1; place <= kHighscorePlaces; ++place) {
    Text_Draw(static_cast<float>(x1), static_cast<float>(y), Highscore_GetName(place), -1, -1);
    char value[256];
    std::snprintf(value, sizeof value, "%d", Highscore_GetValue(place));
    Text_Draw(static_cast<float>(x2 - Text_Width(value, -1)), static_cast<float>(y), value, -1, -1);
    y += step;
  }
}

namespace highscore_draw_builtins {

RZL_BUILTIN(F_DrawHighscore) {
  Highscore_DrawTable(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3));
}

}  // namespace highscore_draw_builtins

// draw_highscore's row of the interaction group; the runner keeps the group's order.
namespace {
using namespace highscore_draw_builtins;
const BuiltinRow kInteractionGroupRows[] = {
    {"draw_highscore", &F_DrawHighscore, 4, 0},
};
}  // namespace
const BuiltinRowSpan kActionsInteractionRows = BuiltinRowSpan_Of(kInteractionGroupRows);
