// The display_*_gui_* builtins: the size and transform of the GUI layer the room drawer keeps.
// Their rows are the runner's (the platform group's order).
#pragma once

#include "runtime/builtin_kit.h"

namespace gui_builtins {
RZL_BUILTIN(F_DisplaySetGuiSize);
RZL_BUILTIN(F_DisplaySetGuiMaximise);
RZL_BUILTIN(F_DisplayGetGuiWidth);
RZL_BUILTIN(F_DisplayGetGuiHeight);
}  // namespace gui_builtins
