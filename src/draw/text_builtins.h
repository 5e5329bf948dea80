// The text builtins' handlers that other libraries call directly.
#pragma once

#include "runtime/builtin_kit.h"

// The handlers the actions call directly.
namespace text_builtins {
RZL_BUILTIN(F_DrawSetFont);  // draw_set_font
RZL_BUILTIN(F_DrawSetHalign);  // draw_set_halign
RZL_BUILTIN(F_DrawText);  // draw_text
RZL_BUILTIN(F_DrawTextTransformed);  // draw_text_transformed
}  // namespace text_builtins
