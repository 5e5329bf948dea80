// The display_* builtins over the display and the batch: sizes, modes, the pointer on the desktop,
// the vertex-buffer method, the alternate sync flag and the timing method. Their rows are the
// runner's (the graphic group's order).
#pragma once
#include <cstdint>

#include "runtime/builtin_kit.h"

// Settings only these builtins read and write.
struct DisplayBuiltinState {
  int32_t timingMethod = 0;
};
extern DisplayBuiltinState g_DisplayBuiltins;

namespace display_builtins {
RZL_BUILTIN(F_DisplayGetWidth);
RZL_BUILTIN(F_DisplayGetHeight);
RZL_BUILTIN(F_DisplayGetColourDepth);
RZL_BUILTIN(F_DisplayGetFrequency);
RZL_BUILTIN(F_DisplayGetOrientation);
RZL_BUILTIN(F_DisplaySetSize);
RZL_BUILTIN(F_DisplaySetColourDepth);
RZL_BUILTIN(F_DisplaySetFrequency);
RZL_BUILTIN(F_DisplaySetAll);
RZL_BUILTIN(F_DisplayTestAll);
RZL_BUILTIN(F_DisplayMouseGetX);
RZL_BUILTIN(F_DisplayMouseGetY);
RZL_BUILTIN(F_DisplayMouseSet);
RZL_BUILTIN(F_DisplayGetVertexBufferMethod);
RZL_BUILTIN(F_DisplaySetVertexBufferMethod);
RZL_BUILTIN(F_DisplayGetAlternateSync);
RZL_BUILTIN(F_DisplaySetUiVisibility);
RZL_BUILTIN(F_DisplaySetTimingMethod);
RZL_BUILTIN(F_DisplayGetTimingMethod);
}  // namespace display_builtins
