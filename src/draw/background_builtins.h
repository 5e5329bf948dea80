// The background drawing builtins' handlers that other libraries call directly.
#pragma once

#include "runtime/builtin_kit.h"

// The handlers the actions call directly.
namespace background_builtins {
RZL_BUILTIN(F_DrawBackgroundExt);  // draw_background_ext
RZL_BUILTIN(F_DrawBackgroundTiledExt);  // draw_background_tiled_ext
}  // namespace background_builtins
