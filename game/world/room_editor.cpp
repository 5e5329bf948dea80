// The room editor's step: phase 2 of the explore state. The mouse picks a cell of the room (rows 0
// to 6) or a slot of the toolbar (row 7); keys move between rooms, choose the painted kind and step
// the room's values; space saves and play-tests the room from the cell under the mouse.
#include "game/world/enviro.h"
#include "game/world/room_editor_layout.h"
#include "game_link.h"

using gapi::Value;

namespace {

using gameworld::kBrickSlot;
using gameworld::kDoorway;
using gameworld::kEditorCellSize;
using gameworld::kEditorLastCell;
using gameworld::kItemSlot;
using gameworld::kLastRoom;
using gameworld::kLastTileset;
using gameworld::kMonsterSlot;
using gameworld::kMusicSlot;
using gameworld::kToolbarRow;

constexpr int32_t kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;
constexpr int32_t kKeySpace = 32;
constexpr int32_t kMouseLeft = 1, kMouseRight = 2, kMouseMiddle = 3;

bool Pressed(int32_t key) { return bi::keyboard_check_pressed(key).True(); }
bool Held(int32_t button) { return bi::mouse_check_button(button).True(); }
bool WentDown(int32_t button) { return bi::mouse_check_button_pressed(button).True(); }

// One step of a room value through its range, looping at both ends. The value is floored first:
// the loop only lands whole numbers, so a fraction that came in with a hand-edited room would
// otherwise leave the value stuck outside the range.
Value Stepped(const Value& value, int32_t by, const Value& highest) {
  return sc::wrap(gapi::Floor(value.Real()) + by, 0, highest);
}

void StepMusic(int32_t by) {
  g.exp_bgm = Stepped(g.exp_bgm, by, g.cmusic_count);
  sc::scr_caudio_stop_music();
  sc::scr_caudio_play_music(g.exp_bgm, 1, 1);
}

// The tool of a toolbar column steps its value; the kinds' columns share the tile set, the label
// column has nothing to step.
void StepTool(int32_t column, int32_t by) {
  if (column <= kBrickSlot) {
    g.exp_tileset = Stepped(g.exp_tileset, by, kLastTileset);
  } else if (column == kItemSlot) {
    g.exp_treasure = Stepped(g.exp_treasure, by, kDoorway);
  } else if (column == kMonsterSlot) {
    g.exp_monster = Stepped(g.exp_monster, by, g.mondata_max);
  } else if (column == kMusicSlot) {
    StepMusic(by);
  }
}

void SaveRoom() {
  sc::scr_save_world();
  sc::scr_pdata_update_map();
}

// Saves the room and loads its neighbour; at the world's edge the same room comes back.
bool MoveRoom() {
  double x = g.exp_x.real(), y = g.exp_y.real();
  if (Pressed(kKeyLeft)) {
    x = x - 1 < 0 ? 0 : x - 1;
  } else if (Pressed(kKeyRight)) {
    x = x + 1 > kLastRoom ? kLastRoom : x + 1;
  } else if (Pressed(kKeyUp)) {
    y = y - 1 < 0 ? 0 : y - 1;
  } else if (Pressed(kKeyDown)) {
    y = y + 1 > kLastRoom ? kLastRoom : y + 1;
  } else {
    return false;
  }
  SaveRoom();
  g.exp_x = x;
  g.exp_y = y;
  sc::scr_load_world();
  return true;
}

void Keys() {
  // Q, W, E, R, T: the later key of one step wins.
  const int32_t kinds[] = {81, 87, 69, 82, 84};
  for (int32_t k = 0; k < 5; ++k) {
    if (Pressed(kinds[k])) g.edit_type = k + 1;
  }
  if (Pressed(90)) g.exp_tileset = Stepped(g.exp_tileset, -1, kLastTileset);  // Z
  if (Pressed(88)) g.exp_tileset = Stepped(g.exp_tileset, 1, kLastTileset);   // X
  if (Pressed(67)) StepMusic(-1);                                              // C
  if (Pressed(86)) StepMusic(1);                                               // V
  if (Pressed(65)) g.exp_monster = Stepped(g.exp_monster, -1, g.mondata_max);  // A
  if (Pressed(83)) g.exp_monster = Stepped(g.exp_monster, 1, g.mondata_max);   // S
  if (Pressed(68)) g.exp_treasure = Stepped(g.exp_treasure, -1, kDoorway);     // D
  if (Pressed(70)) g.exp_treasure = Stepped(g.exp_treasure, 1, kDoorway);      // F
}

// Buttons in the order middle, right, left: the first one held decides, so right beats left.
void MouseAndPlayTest() {
  const int32_t cx = g.edit_cx.i();
  const int32_t cy = g.edit_cy.i();
  const bool toolbar = cy == kToolbarRow;
  if (Held(kMouseMiddle)) {
    if (toolbar && WentDown(kMouseMiddle)) StepTool(cx, -1);
  } else if (Held(kMouseRight)) {
    if (!toolbar) {
      bi::ds_grid_set(g.exp_grid, cx, cy, 0);
    } else if (WentDown(kMouseRight)) {
      StepTool(cx, 1);
    }
  } else if (Held(kMouseLeft)) {
    if (!toolbar) {
      bi::ds_grid_set(g.exp_grid, cx, cy, g.edit_type.real() + g.edit_val.real() / 10);
    } else if (WentDown(kMouseLeft) && cx < kMusicSlot) {
      g.edit_type = cx + 1;
    }
  } else if (Pressed(kKeySpace)) {
    SaveRoom();
    g.exp_px = cx;
    g.exp_py = cy < kEditorLastCell ? cy : kEditorLastCell;
    g.transition = 1;
    g.phase = 0;
  }
}

}  // namespace

namespace gameworld {

void RoomEditorStep() {
  g.edit_cx = bi::clamp(gapi::Floor(g.mousex.real() / kEditorCellSize), 0, kEditorLastCell);
  g.edit_cy = bi::clamp(gapi::Floor(g.mousey.real() / kEditorCellSize), 0, kToolbarRow);
  if (MoveRoom()) return;
  Keys();
  MouseAndPlayTest();
}

}  // namespace gameworld
