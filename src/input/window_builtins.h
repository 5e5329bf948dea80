// The window_* builtins, and the display_* ones that ask the device for a reset through the window
// record (display_reset, display_set_windows_alternate_sync). Their rows are the runner's (the
// graphic group's order).
#pragma once

#include "runtime/builtin_kit.h"

namespace window_builtins {
RZL_BUILTIN(F_DisplayReset);
RZL_BUILTIN(F_DisplaySetAlternateSync);
RZL_BUILTIN(F_WindowSetFullscreen);
RZL_BUILTIN(F_WindowGetFullscreen);
RZL_BUILTIN(F_WindowGetVisible);
RZL_BUILTIN(F_WindowSetCaption);
RZL_BUILTIN(F_WindowGetCaption);
RZL_BUILTIN(F_WindowSetMinWidth);
RZL_BUILTIN(F_WindowSetMaxWidth);
RZL_BUILTIN(F_WindowSetMinHeight);
RZL_BUILTIN(F_WindowSetMaxHeight);
RZL_BUILTIN(F_WindowSetCursor);
RZL_BUILTIN(F_WindowGetCursor);
RZL_BUILTIN(F_WindowSetColour);
RZL_BUILTIN(F_WindowGetColour);
RZL_BUILTIN(F_WindowSetPosition);
RZL_BUILTIN(F_WindowSetSize);
RZL_BUILTIN(F_WindowSetRectangle);
RZL_BUILTIN(F_WindowCenter);
RZL_BUILTIN(F_WindowGetX);
RZL_BUILTIN(F_WindowGetY);
RZL_BUILTIN(F_WindowGetWidth);
RZL_BUILTIN(F_WindowGetHeight);
RZL_BUILTIN(F_WindowGetVisibleRects);
RZL_BUILTIN(F_WindowMouseGetX);
RZL_BUILTIN(F_WindowMouseGetY);
RZL_BUILTIN(F_WindowMouseSet);
RZL_BUILTIN(F_WindowViewMouseGetX);
RZL_BUILTIN(F_WindowViewMouseGetY);
RZL_BUILTIN(F_WindowViewsMouseGetX);
RZL_BUILTIN(F_WindowViewsMouseGetY);
RZL_BUILTIN(F_WindowNothing);
RZL_BUILTIN(F_WindowZero);
}  // namespace window_builtins
