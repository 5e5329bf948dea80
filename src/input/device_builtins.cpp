/*
 * Lets scripts read the pointer devices, edit the virtual key table and switch the application
 * surface. The builtins convert their arguments, check the device number or key handle where they
 * index by it, and hand over to the input state, the draw table or the surface settings. Virtual
 * key handles are table slots plus one, so adding a key and looking one up must agree on that
 * offset. The rows at the end bind the script names, many of them in pairs, to these functions.
 */
#include "input/device_builtins.h"

#include <cmath>

#include "archive/archive_header.h"
#include "gfx/surface.h"
#include "input/input_install.h"
#include "input/io_state.h"
#include "input/keyboard_builtins.h"
#include "input/virtual_keys.h"
#include "input/window_mapping.h"
#include "runtime/convert.h"
#include "runtime/draw_interface.h"
#include "runtime/error.h"

namespace {
bool IsDevice(int32_t device) { return device >= 0 && device < kMouseDeviceCount; }
}  // namespace

int32_t Device_GetRawMouseX(int32_t device) { return IsDevice(device) ? IO_DeviceWindowX(device) : 0; }
int32_t Device_GetRawMouseY(int32_t device) { return IsDevice(device) ? IO_DeviceWindowY(device) : 0; }

// The one GUI transform: the virtual keys and the gestures map their points through it as well.
void Platform_MouseToGUI(float x, float y, float* guiX, float* guiY) { g_Draw.mouseToGui(x, y, guiX, guiY); }

namespace device_builtins {

// ---- The application surface ----

RZL_BUILTIN(F_ApplicationSurfaceEnable) {
  // Tests the flag as it was before this call: a surface that is already on gets the archive
  // header's window size, whether the call then keeps it on or turns it off. Switching on from off
  // sets no size here.
  if (g_AppSurface.enabled) {
    Graphics_SetApplicationSurfaceSize(static_cast<int32_t>(g_ArchiveHeader.windowWidth),
                                       static_cast<int32_t>(g_ArchiveHeader.windowHeight));
  }
  // Anything above 0.5 is on, so 1 switches on while 0 and 0.5 switch off.
  g_AppSurface.enabled = Arg_GetReal(args, 0) > 0.5;
}
RZL_BUILTIN(F_ApplicationSurfaceDrawEnable) { g_AppSurface.autoDraw = Arg_GetReal(args, 0) > 0.5; }
RZL_BUILTIN(F_ApplicationSurfaceIsEnabled) { Result_Bool(result, g_AppSurface.enabled); }
RZL_BUILTIN(F_ApplicationGetPosition) {
  const IntRect r = Window_GetAppSurfaceRect();
  // Edges in the order left, top, right, bottom, not a width and height: an area of 640 by 480 at
  // (10, 20) gives 10, 20, 650, 500.
  const double values[4] = {static_cast<double>(r.left), static_cast<double>(r.top), static_cast<double>(r.right),
                            static_cast<double>(r.bottom)};
  Result_RealArray(result, values, 4);
}

// ---- Devices ----

template <MouseArray Which>
RZL_BUILTIN(F_DeviceMouseCheck) {
  const int32_t device = Arg_GetInt32(args, 0);
  const int32_t button = Arg_GetInt32(args, 1);
  // The device test comes first, so an unknown device answers false and its number never reaches
  // the button arrays.
  Result_Bool(result, IsDevice(device) && MouseButton_Check(Which, button, device));
}
RZL_BUILTIN(F_DeviceMouseX) { Result_Real(result, IO_DeviceMouseX(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_DeviceMouseY) { Result_Real(result, IO_DeviceMouseY(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_DeviceMouseRawX) { Result_Real(result, Device_GetRawMouseX(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_DeviceMouseRawY) { Result_Real(result, Device_GetRawMouseY(Arg_GetInt32(args, 0))); }
template <bool Y>
RZL_BUILTIN(F_DeviceMouseToGui) {
  const int32_t device = Arg_GetInt32(args, 0);
  // Leaves the result as the caller set it, unlike the raw positions, which answer 0 for an
  // unknown device.
  if (!IsDevice(device)) return;
  float gx = 0, gy = 0;
  // The transform takes a whole point, so both coordinates go in even though each instance returns
  // one.
  Platform_MouseToGUI(static_cast<float>(IO_DeviceWindowX(device)), static_cast<float>(IO_DeviceWindowY(device)), &gx,
                      &gy);
  // Floor rather than a cast, so points left of or above the GUI origin round the same way: -0.5
  // becomes -1, where a cast would give 0.
  Result_Real(result, std::floor(Y ? gy : gx));
}

// The header only declares the templates, so other files can link just the instances made here.
template RZL_BUILTIN(F_DeviceMouseCheck<MouseArray::kDown>);
template RZL_BUILTIN(F_DeviceMouseCheck<MouseArray::kPressed>);
template RZL_BUILTIN(F_DeviceMouseCheck<MouseArray::kReleased>);
template RZL_BUILTIN(F_DeviceMouseToGui<false>);
template RZL_BUILTIN(F_DeviceMouseToGui<true>);

// ---- Virtual keys ----

// The entry of a handle, or -1 after the non-fatal report.
namespace {
int32_t VirtualKeyEntry(const RValue* args) {
  // Undoes the plus one of virtual_key_add: handle 1 is entry 0, and handle 0 becomes -1 and is
  // refused. The check covers the table's range, not whether the entry is in use.
  const int32_t entry = Arg_GetInt32(args, 0) - 1;
  if (entry < 0 || entry >= VirtualKeys_Count() || VirtualKeys_Table() == nullptr) {
    Error_Report("Illegal virtual key handle", false);
    return -1;
  }
  return entry;
}
}  // namespace
RZL_BUILTIN(F_VirtualKeyAdd) {
  // Without a table, or with no free slot, the script gets -1, which VirtualKeyEntry later refuses
  // as a handle.
  const int32_t slot = VirtualKeys_Table() != nullptr ? VirtualKey_FindFree() : -1;
  if (slot < 0) {
    Result_Real(result, -1);
    return;
  }
  VirtualKey& k = VirtualKeys_Table()[slot];
  k.x1 = Arg_GetInt32(args, 0);
  k.y1 = Arg_GetInt32(args, 1);
  k.w = Arg_GetInt32(args, 2);
  k.h = Arg_GetInt32(args, 3);
  // The far edges are stored as well as the size: x1 10 with w 100 gives x2 110. Code that moves
  // or resizes a key has to update both.
  k.x2 = k.x1 + k.w;
  k.y2 = k.y1 + k.h;
  k.key = Arg_GetInt32(args, 4);
  k.button = 0;
  k.u = 0;
  k.v = 0;
  k.id = static_cast<int16_t>(slot);
  // Assigned, not or-ed, so flags from the slot's earlier use are dropped; virtual_key_show adds
  // the shown flag afterwards.
  k.flags = kVirtualKeyInUse;
  Result_Real(result, slot + 1);
}
RZL_BUILTIN(F_VirtualKeyDelete) {
  const int32_t entry = VirtualKeyEntry(args);
  if (entry >= 0) VirtualKey_Delete(entry);
}
RZL_BUILTIN(F_VirtualKeyShow) {
  const int32_t entry = VirtualKeyEntry(args);
  if (entry >= 0) VirtualKeys_Table()[entry].flags |= kVirtualKeyShown;
}
RZL_BUILTIN(F_VirtualKeyHide) {
  const int32_t entry = VirtualKeyEntry(args);
  // Clears only the shown flag and keeps the entry in use, so the handle stays good for a later
  // show. The cast brings the complement, computed as int, back to the width of the flags.
  if (entry >= 0) VirtualKeys_Table()[entry].flags &= static_cast<uint16_t>(~kVirtualKeyShown);
}

}  // namespace device_builtins

// The pointer devices', virtual keys' and application surface's rows of the platform group; the runner keeps the group's order.
namespace {
using namespace device_builtins;
// The third field is the argument count and must cover the highest index the function reads:
// virtual_key_add reads args 0 to 4, so its rows say 5.
const BuiltinRow kPlatformGroupRows[] = {
    {"application_surface_enable", &F_ApplicationSurfaceEnable, 1, 0},
    {"application_surface_draw_enable", &F_ApplicationSurfaceDrawEnable, 1, 0},
    {"application_surface_is_enabled", &F_ApplicationSurfaceIsEnabled, 0, 0},
    {"application_get_position", &F_ApplicationGetPosition, 0, 0},
    {"device_mouse_check_button", &F_DeviceMouseCheck<MouseArray::kDown>, 2, 0},
    {"Tavi_MouseCheckButton", &F_DeviceMouseCheck<MouseArray::kDown>, 2, 0},
    {"device_mouse_check_button_pressed", &F_DeviceMouseCheck<MouseArray::kPressed>, 2, 0},
    {"Tavi_MouseCheckButtonPressed", &F_DeviceMouseCheck<MouseArray::kPressed>, 2, 0},
    {"device_mouse_check_button_released", &F_DeviceMouseCheck<MouseArray::kReleased>, 2, 0},
    {"Tavi_MouseCheckButtonReleased", &F_DeviceMouseCheck<MouseArray::kReleased>, 2, 0},
    {"device_mouse_x", &F_DeviceMouseX, 1, 0},
    {"Tavi_MouseX", &F_DeviceMouseX, 1, 0},
    {"device_mouse_y", &F_DeviceMouseY, 1, 0},
    {"Tavi_MouseY", &F_DeviceMouseY, 1, 0},
    {"device_mouse_raw_x", &F_DeviceMouseRawX, 1, 0},
    {"Tavi_MouseXRaw", &F_DeviceMouseRawX, 1, 0},
    {"device_mouse_raw_y", &F_DeviceMouseRawY, 1, 0},
    {"Tavi_MouseYRaw", &F_DeviceMouseRawY, 1, 0},
    {"device_mouse_x_to_gui", &F_DeviceMouseToGui<false>, 1, 0},
    {"device_mouse_y_to_gui", &F_DeviceMouseToGui<true>, 1, 0},
    {"virtual_key_add", &F_VirtualKeyAdd, 5, 0},
    {"Tavi_AddVirtualKey", &F_VirtualKeyAdd, 5, 0},
    {"virtual_key_delete", &F_VirtualKeyDelete, 1, 0},
    {"Tavi_DeleteVirtualKey", &F_VirtualKeyDelete, 1, 0},
    {"virtual_key_show", &F_VirtualKeyShow, 1, 0},
    {"Tavi_ShowVirtualKey", &F_VirtualKeyShow, 1, 0},
    {"virtual_key_hide", &F_VirtualKeyHide, 1, 0},
    {"Tavi_HideVirtualKey", &F_VirtualKeyHide, 1, 0},
};
}  // namespace
const BuiltinRowSpan kInputPlatformRows = BuiltinRowSpan_Of(kPlatformGroupRows);
