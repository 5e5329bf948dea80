/*
 * Implements the room asset calls that scripts use, and registers them through
 * Room_AddResourceRows. The setters turn their first argument into a Room pointer and write its
 * fields directly; when there is no such room they return without a message. Calls that address a
 * background or view check the slot index before they touch the array. Adding, copying and
 * assigning whole rooms is left to the room table's functions. The choice between the view row and
 * the viewport and camera rows is made at registration, so no handler has to test for it.
 */
#include <algorithm>
#include <cstdint>

#include "draw/background.h"
#include "room/room.h"
#include "actions/room_resource_builtins.h"
#include "room/room_table.h"
#include "runtime/builtin_kit.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/strings.h"

namespace {

// May be null, so callers must test the pointer before they write through it.
Room* RoomArg(const RValue* args) { return Room_Data(Arg_GetInt32(args, 0)); }

// Slots 0..7; negative ones fall out of range too.
bool SlotOk(int32_t slot) { return static_cast<uint32_t>(slot) < static_cast<uint32_t>(kRoomViewCount); }

// The old text is freed before the new one is copied, so text must not point into *slot. A null
// text is stored as an empty string.
void ReplaceText(char** slot, const char* text) {
  Memory_Free(*slot);
  *slot = String_Duplicate(text != nullptr ? text : "");
}

RZL_BUILTIN(F_RoomExists) { Result_Bool(result, Room_Exists(Arg_GetInt32(args, 0))); }

RZL_BUILTIN(F_RoomGetName) { Result_String(result, Room_GetName(Arg_GetInt32(args, 0))); }

RZL_BUILTIN(F_RoomSetWidth) {
  if (Room* r = RoomArg(args)) r->m_width = Arg_GetInt32(args, 1);
}

RZL_BUILTIN(F_RoomSetHeight) {
  if (Room* r = RoomArg(args)) r->m_height = Arg_GetInt32(args, 1);
}

RZL_BUILTIN(F_RoomSetCaption) {
  if (Room* r = RoomArg(args)) ReplaceText(&r->m_caption, Arg_GetString(args, 1));
}

RZL_BUILTIN(F_RoomSetPersistent) {
  if (Room* r = RoomArg(args)) r->m_persistent = Arg_GetBool(args, 1);
}

// Only the text: the room's creation code unit stays.
RZL_BUILTIN(F_RoomSetCode) {
  if (Room* r = RoomArg(args)) ReplaceText(&r->m_creationCodeText, Arg_GetString(args, 1));
}

// The fill colour and the switch that shows it are set together, so a script that changes the
// colour has to pass the switch again.
RZL_BUILTIN(F_RoomSetBackgroundColour) {
  Room* r = RoomArg(args);
  if (r == nullptr) return;
  r->m_colour = Arg_GetInt32(args, 1);
  r->m_showColour = Arg_GetBool(args, 2);
}

// Overwrites the whole slot rather than patching it: index, position, tiling, speed and alpha come
// from the arguments.
RZL_BUILTIN(F_RoomSetBackground) {
  Room* r = RoomArg(args);
  const int32_t slot = Arg_GetInt32(args, 1);
  if (r == nullptr || !SlotOk(slot)) return;
  RoomBackground& b = r->m_backgrounds[slot];
  b.visible = Arg_GetBool(args, 2);
  b.foreground = Arg_GetBool(args, 3);
  b.index = Arg_GetInt32(args, 4);
  b.x = Arg_GetFloat(args, 5);
  b.y = Arg_GetFloat(args, 6);
  b.htiled = Arg_GetBool(args, 7);
  b.vtiled = Arg_GetBool(args, 8);
  // The call has no scale arguments, so a scale set earlier on this slot goes back to 1.
  b.xscale = 1;
  b.yscale = 1;
  b.hspeed = Arg_GetFloat(args, 9);
  b.vspeed = Arg_GetFloat(args, 10);
  b.alpha = Arg_GetFloat(args, 11);
}

// Position and size inside the room are read as floats, while the port rectangle, borders, speeds
// and followed object are read as integers. The slot's cameraId is left as it was.
RZL_BUILTIN(F_RoomSetView) {
  Room* r = RoomArg(args);
  const int32_t slot = Arg_GetInt32(args, 1);
  if (r == nullptr || !SlotOk(slot)) return;
  RoomView& v = r->m_views[slot];
  v.visible = Arg_GetBool(args, 2);
  v.xview = Arg_GetFloat(args, 3);
  v.yview = Arg_GetFloat(args, 4);
  v.wview = Arg_GetFloat(args, 5);
  v.hview = Arg_GetFloat(args, 6);
  v.xport = Arg_GetInt32(args, 7);
  v.yport = Arg_GetInt32(args, 8);
  v.wport = Arg_GetInt32(args, 9);
  v.hport = Arg_GetInt32(args, 10);
  v.hborder = Arg_GetInt32(args, 11);
  v.vborder = Arg_GetInt32(args, 12);
  v.hspeed = Arg_GetInt32(args, 13);
  v.vspeed = Arg_GetInt32(args, 14);
  v.object = Arg_GetInt32(args, 15);
}

// Sets a subset of what room_set_view does: visibility and the port rectangle. The argument
// indexes differ, because the port starts at argument 3 here and at 7 there.
RZL_BUILTIN(F_RoomSetViewport) {
  Room* r = RoomArg(args);
  const int32_t slot = Arg_GetInt32(args, 1);
  if (r == nullptr || !SlotOk(slot)) return;
  RoomView& v = r->m_views[slot];
  v.visible = Arg_GetBool(args, 2);
  v.xport = Arg_GetInt32(args, 3);
  v.yport = Arg_GetInt32(args, 4);
  v.wport = Arg_GetInt32(args, 5);
  v.hport = Arg_GetInt32(args, 6);
}

// The result is an array of five numbers (visible, x, y, width, height) even for a missing room or
// a bad slot, which give five zeros. Scripts can therefore index it without checking first.
RZL_BUILTIN(F_RoomGetViewport) {
  double values[5] = {0, 0, 0, 0, 0};
  Room* r = RoomArg(args);
  const int32_t slot = Arg_GetInt32(args, 1);
  if (r != nullptr && SlotOk(slot)) {
    const RoomView& v = r->m_views[slot];
    values[0] = v.visible ? 1 : 0;
    values[1] = v.xport;
    values[2] = v.yport;
    values[3] = v.wport;
    values[4] = v.hport;
  }
  Result_RealArray(result, values, 5);
}

RZL_BUILTIN(F_RoomSetViewEnabled) {
  if (Room* r = RoomArg(args)) r->m_enableViews = Arg_GetBool(args, 1);
}

// Gives -1 for a missing room or a slot out of range.
RZL_BUILTIN(F_RoomGetCamera) {
  Room* r = RoomArg(args);
  const int32_t slot = Arg_GetInt32(args, 1);
  Result_Real(result, r != nullptr && SlotOk(slot) ? r->m_views[slot].cameraId : -1);
}

RZL_BUILTIN(F_RoomSetCamera) {
  Room* r = RoomArg(args);
  const int32_t slot = Arg_GetInt32(args, 1);
  if (r != nullptr && SlotOk(slot)) r->m_views[slot].cameraId = Arg_GetInt32(args, 2);
}

RZL_BUILTIN(F_RoomAdd) { Result_Real(result, Room_Add()); }

// The source is checked first, so an unknown index gives -1 without reaching Room_Duplicate.
RZL_BUILTIN(F_RoomDuplicate) {
  const int32_t index = Arg_GetInt32(args, 0);
  Result_Real(result, Room_Exists(index) ? Room_Duplicate(index) : -1);
}

RZL_BUILTIN(F_RoomAssign) {
  if (!Room_Assign(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1))) Error_Report("Error assigning a room.", false);
}

RZL_BUILTIN(F_RoomInstanceAdd) {
  Room* r = RoomArg(args);
  Result_Real(result,
              r != nullptr ? r->AddInstanceRecord(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetInt32(args, 3))
                           : -1);
}

// Registered for scripts that call it; the records stay.
RZL_BUILTIN(F_RoomInstanceClear) {}

// Shared by both tile calls. The background is tested before the room, so a missing background is
// reported even when the room is missing too; a missing room alone just gives -1. Arguments 2 to 8
// go to the room's record unchanged.
void AddTile(RValue& result, const RValue* args, float xscale, float yscale, uint32_t colour) {
  const int32_t background = Arg_GetInt32(args, 1);
  if (!Background_Exists(background)) {
    Error_Report("Background does not exist.", false);
    Result_Real(result, -1);
    return;
  }
  Room* r = RoomArg(args);
  if (r == nullptr) {
    Result_Real(result, -1);
    return;
  }
  Result_Real(result, r->AddTileRecord(background, Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                                       Arg_GetInt32(args, 5), Arg_GetInt32(args, 6), Arg_GetInt32(args, 7),
                                       Arg_GetInt32(args, 8), xscale, yscale, colour));
}

RZL_BUILTIN(F_RoomTileAdd) { AddTile(result, args, 1, 1, 0xFFFFFFFFu); }

// The scale comes from arguments 9 and 10, the alpha from 11.
RZL_BUILTIN(F_RoomTileAddExt) {
  const double a = std::clamp(Arg_GetReal(args, 11), 0.0, 1.0);
  // The alpha fills the top byte over a white colour, and the fraction is cut off: 0.5 gives
  // 127.5, then 127, so the colour is 0x7FFFFFFF. An alpha of 1 gives 0xFFFFFFFF, the same as
  // room_tile_add.
  const auto alpha = static_cast<uint32_t>(a * 255);
  AddTile(result, args, Arg_GetFloat(args, 9), Arg_GetFloat(args, 10), alpha << 24 | 0xFFFFFFu);
}

RZL_BUILTIN(F_RoomTileClear) {
  if (Room* r = RoomArg(args)) r->ClearTileRecords();
}

}  // namespace

// With layers the order is head, viewports, body, cameras; without them it is head, views, body.
// The number after each handler is its argument count and must cover the highest index the handler
// reads: room_set_background reads up to index 11, so it has 12.
void Room_AddResourceRows(bool layers) {
  static const BuiltinRow kHead[] = {
      {"room_name", F_RoomGetName, 1, 0},
      {"room_exists", F_RoomExists, 1, 0},
      {"room_get_name", F_RoomGetName, 1, 0},
      {"room_set_width", F_RoomSetWidth, 2, 1},
      {"room_set_height", F_RoomSetHeight, 2, 1},
      {"room_set_caption", F_RoomSetCaption, 2, 1},
      {"room_set_persistent", F_RoomSetPersistent, 2, 1},
      {"room_set_code", F_RoomSetCode, 2, 1},
      {"room_set_background_color", F_RoomSetBackgroundColour, 3, 1},
      {"room_set_background_colour", F_RoomSetBackgroundColour, 3, 1},
      {"room_set_background", F_RoomSetBackground, 12, 1},
  };
  static const BuiltinRow kViews[] = {
      {"room_set_view", F_RoomSetView, 16, 1},
  };
  static const BuiltinRow kViewports[] = {
      {"room_set_viewport", F_RoomSetViewport, 7, 1},
      {"room_get_viewport", F_RoomGetViewport, 2, 1},
  };
  static const BuiltinRow kBody[] = {
      {"room_set_view_enabled", F_RoomSetViewEnabled, 2, 1},
      {"room_add", F_RoomAdd, 0, 1},
      {"room_duplicate", F_RoomDuplicate, 1, 1},
      {"room_assign", F_RoomAssign, 2, 1},
      {"room_instance_add", F_RoomInstanceAdd, 4, 1},
      {"room_instance_clear", F_RoomInstanceClear, 1, 1},
      {"room_tile_add", F_RoomTileAdd, 9, 1},
      {"room_tile_add_ext", F_RoomTileAddExt, 12, 1},
      {"room_tile_clear", F_RoomTileClear, 1, 1},
  };
  static const BuiltinRow kCameras[] = {
      {"room_get_camera", F_RoomGetCamera, 2, 1},
      {"room_set_camera", F_RoomSetCamera, 3, 1},
  };
  Builtin_AddRows(kHead);
  if (layers) {
    Builtin_AddRows(kViewports);
  } else {
    Builtin_AddRows(kViews);
  }
  Builtin_AddRows(kBody);
  if (layers) Builtin_AddRows(kCameras);
}
