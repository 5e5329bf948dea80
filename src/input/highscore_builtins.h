// The highscore_* builtins over the table of input/highscore.h (highscore_add_current, which reads
// the runner's score, is the runner's). Their rows are the runner's (the interaction group's order).
#pragma once

#include "runtime/builtin_kit.h"

namespace highscore_builtins {
RZL_BUILTIN(F_HighscoreShow);
RZL_BUILTIN(F_HighscoreSetBackground);
RZL_BUILTIN(F_HighscoreSetBorder);
RZL_BUILTIN(F_HighscoreSetFont);
RZL_BUILTIN(F_HighscoreSetStrings);
RZL_BUILTIN(F_HighscoreSetColors);
RZL_BUILTIN(F_HighscoreShowExt);
RZL_BUILTIN(F_HighscoreClear);
RZL_BUILTIN(F_HighscoreAdd);
RZL_BUILTIN(F_HighscoreValue);
RZL_BUILTIN(F_HighscoreName);
}  // namespace highscore_builtins
