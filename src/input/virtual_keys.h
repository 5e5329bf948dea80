// On-screen virtual keys: rectangles in GUI coordinates that press a key or a mouse button of
// device 0 while a pointer touches them. Read from options.ini, kept in the saved game.
#pragma once
#include <cstdint>

class IniFile;
class IBuffer;

struct VirtualKey {
  uint16_t flags;  // bit 0 in use, bit 1 shown
  int16_t id;      // the slot's own index
  int32_t x1, y1;  // top left, GUI coordinates
  int32_t x2, y2;  // bottom right, exclusive
  int32_t w, h;
  int32_t u, v;    // texture position: kept and saved only
  int32_t key;     // key code pressed (0: none)
  int32_t button;  // mouse button 1 to 3 pressed on device 0 when key is 0
};
constexpr int32_t kVirtualKeySlots = 128;
constexpr uint16_t kVirtualKeyInUse = 1;
constexpr uint16_t kVirtualKeyShown = 2;
constexpr int32_t kVirtualKeyBlockMagic = 851;

// The table (null until made) and its slot count.
VirtualKey* VirtualKeys_Table();
int32_t VirtualKeys_Count();

// Makes the 128 cleared slots when there are none yet (IO_Start; options.ini may have made them).
void VirtualKeys_Start();
void VirtualKeys_Free();
// The first slot not in use, or -1.
int32_t VirtualKey_FindFree();
void VirtualKey_Delete(int32_t index);
void VirtualKeys_ClearAll();
// options.ini [IO_VIRTUAL_BUTTONS] NUM_BUTTONS, [IO_BUTTON_<n>] X Y W H U V KEY BUTTON.
void VirtualKeys_LoadOptions(const IniFile* ini);
// The saved game's block: s32 851, s32 count, 44 bytes a slot.
void VirtualKeys_Save(IBuffer* buffer);
// False, changing nothing, when the block does not start with 851, claims more slots than the
// table has, or ends before its slots do.
bool VirtualKeys_Load(IBuffer* buffer);
// Touches of the step's pointer records press and release the keys (part of IO_Update).
void VirtualKeys_Update();
// Draws the slots in use with the shown bit over the finished frame (through the drawing table);
// nothing when none is shown.
void VirtualKeys_Draw();

