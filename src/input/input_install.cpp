#include "input/input_install.h"

#include "input/gamepad.h"
#include "input/gamepad_builtins.h"
#include "input/gesture_builtins.h"
#include "input/highscore.h"
#include "input/input_events.h"
#include "input/io_state.h"
#include "input/keyboard_builtins.h"
#include "input/legacy_joystick.h"
#include "input/touch_gestures.h"
#include "input/virtual_keys.h"
#include "input/window_mapping.h"
#include "runtime/builtin_kit.h"
#include "runtime/input_interface.h"
#include "runtime/services.h"

// The save area has the game's name by now (it gets it after the pre-scan registers the builtins),
// so the table is read from the game's own folder.
void Input_StartUp() {
  IO_Start();
  Joystick_Reset();
  Highscore_Load();
}

namespace {

// The left button and the pointer as the window last reported them, the pointer mapped through the
// views as the mouse variables map it.
bool DebugPointer(float* roomX, float* roomY) {
  int32_t x = 0;
  int32_t y = 0;
  ViewPort_WindowToRoomAny(g_IOLive.mouseX, g_IOLive.mouseY, &x, &y);
  *roomX = static_cast<float>(x);
  *roomY = static_cast<float>(y);
  return g_IOLive.mouseDown[0] != 0;
}

void Input_FillTables() {
  g_Input.virtualKeysSave = &VirtualKeys_Save;
  g_Input.virtualKeysLoad = &VirtualKeys_Load;


  g_Input.ioClear = &IO_ClearState;
  g_Input.debugPointer = &DebugPointer;
}

// The interaction family's own builtins (the runner's) come first; the input part ends it.
constexpr BuiltinGroupRow kBuiltins[] = {
    {kRZLInteraction, &Keyboard_RegisterFunctions, true},
    {kRZLInteraction, &Gesture_RegisterFunctions, true},
    {kRZLGamepad, &RegisterGamepadFunctions},
};

}  // namespace

const SubsystemRecord kInputSubsystem = {
    .name = "input",
    .fillTables = &Input_FillTables,
    .builtins = kBuiltins,
};
