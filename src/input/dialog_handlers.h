// The two dialog handlers the actions still call directly (to become calls of input/dialogs.h); the
// rest of the dialogs' handlers stay inside src/input (input/dialog_builtins.h).
#pragma once

#include "runtime/builtin_kit.h"

namespace dialog_builtins {
RZL_BUILTIN(F_ShowMessage);   // show_message
RZL_BUILTIN(F_ShowQuestion);  // show_question
}  // namespace dialog_builtins
