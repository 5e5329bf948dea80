// The pointer devices' builtins (mouse devices 0 to 9 in the window, in the GUI layer, raw), the
// virtual keys' and the application surface's switches. Their rows are the runner's (the platform
// group's order).
#pragma once
#include <cstdint>

#include "input/keyboard_builtins.h"
#include "runtime/builtin_kit.h"

// Window position of mouse device 0 to 9; 0 for any other number.
int32_t Device_GetRawMouseX(int32_t device);
int32_t Device_GetRawMouseY(int32_t device);
// A window point through the GUI transform, not rounded.
void Platform_MouseToGUI(float x, float y, float* guiX, float* guiY);

namespace device_builtins {
// Made for the down, pressed and released arrays.
template <MouseArray Which>
RZL_BUILTIN(F_DeviceMouseCheck);
// Made for x (false) and y (true).
template <bool Y>
RZL_BUILTIN(F_DeviceMouseToGui);
RZL_BUILTIN(F_ApplicationSurfaceEnable);
RZL_BUILTIN(F_ApplicationSurfaceDrawEnable);
RZL_BUILTIN(F_ApplicationSurfaceIsEnabled);
RZL_BUILTIN(F_ApplicationGetPosition);
RZL_BUILTIN(F_DeviceMouseX);
RZL_BUILTIN(F_DeviceMouseY);
RZL_BUILTIN(F_DeviceMouseRawX);
RZL_BUILTIN(F_DeviceMouseRawY);
RZL_BUILTIN(F_VirtualKeyAdd);
RZL_BUILTIN(F_VirtualKeyDelete);
RZL_BUILTIN(F_VirtualKeyShow);
RZL_BUILTIN(F_VirtualKeyHide);
}  // namespace device_builtins
