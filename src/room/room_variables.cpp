// The builtin variables of the running room: its size, caption, speed and persistence, its instance
// list, its background colour and its eight legacy background and view slots. Without a running
// room the getters read 0 and the setters write nothing.
#include "room/room_variables.h"

#include <type_traits>

#include "room/room_table.h"
#include "room/running_room.h"
#include "runtime/builtin_variables.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/frame_clock.h"
#include "runtime/memory_manager.h"
#include "runtime/strings.h"
#include "runtime/value.h"
#include "world/instance.h"

namespace {

// What instance_id reads when no room runs or the index names no entry of the active list.
constexpr int32_t kNoone = -4;

// Null after RunningRoom_Leave until the next room is entered, so each accessor that reaches a
// room field tests it first.
inline Room* Current() { return g_RunRoom; }

// This pair never consults Current(), so it makes no difference to them whether a room is running.
bool GetRoomFirst(CInstance*, int32_t, RValue* r) { BVar_SetReal(r, Room_First()); return true; }
bool GetRoomLast(CInstance*, int32_t, RValue* r) { BVar_SetReal(r, Room_Last()); return true; }

// Room fields of one type, selected by pointer to member.
template <int32_t WorldRoom::*F>
bool GetRoomInt(CInstance*, int32_t, RValue* r) {
  BVar_SetReal(r, Current() != nullptr ? Current()->*F : 0);
  return true;
}
template <int32_t WorldRoom::*F>
bool SetRoomInt(CInstance*, int32_t, RValue* v) {
  // The value is converted before the room test, here and in the flag, speed, colour and slot
  // setters, so the conversion takes place whether or not a room runs.
  const double n = BVar_ReadNumber(v);
  if (Current() == nullptr) return false;
  // Rounded, not truncated: 640.7 stores 641.
  Current()->*F = BVar_Round(n);
  return true;
}

bool GetRoomPersistent(CInstance*, int32_t, RValue* r) {
  BVar_SetReal(r, Current() != nullptr && Current()->m_persistent ? 1.0 : 0.0);
  return true;
}
bool SetRoomPersistent(CInstance*, int32_t, RValue* v) {
  const bool on = BVar_RuleA(BVar_ReadNumber(v));
  if (Current() == nullptr) return false;
  // RunningRoom_Leave reads this flag when the room ends, so the last value set during the visit
  // decides whether the running copy is kept with its instances or deleted.
  Current()->m_persistent = on;
  return true;
}

bool GetRoomCaption(CInstance*, int32_t, RValue* r) {
  // The text handed over is null both without a room and when the caption was last set from
  // something other than a string.
  Value_SetString(r, Current() != nullptr ? Current()->m_caption : nullptr);
  return true;
}
bool SetRoomCaption(CInstance*, int32_t, RValue* v) {
  Room* room = Current();
  if (room == nullptr) return false;
  // A number is not turned into text here: any value that is not a string leaves this null and so
  // clears the caption.
  const char* text = v->Kind() == VALUE_STRING ? Value_GetText(v) : nullptr;
  // Duplicated before the old caption is freed, so the order holds even if the incoming text
  // shares memory with that caption. The room owns the copy, and the next set frees it.
  char* copy = text != nullptr ? String_Duplicate(text) : nullptr;
  Memory_Free(room->m_caption);
  room->m_caption = copy;
  return true;
}

bool GetRoomSpeed(CInstance*, int32_t, RValue* r) {
  double speed = 0.0;
  // In this mode the game clock holds the speed and the room's own m_speed is neither read nor
  // written, so the value is there without a running room too.
  if (Version2Mode) {
    speed = g_GameClock.GetSpeed();
  } else if (Current() != nullptr) {
    speed = Current()->m_speed;
  }
  BVar_SetReal(r, speed);
  return true;
}
// The check uses the rounded number, the store the truncated one: 0.6 passes and stores 0 (the frame
// treats a speed below 1 as 1).
bool SetRoomSpeed(CInstance*, int32_t, RValue* v) {
  const double n = BVar_ReadNumber(v);
  // Tested ahead of the mode split, so the limit holds for the clock and for the room alike. 0.4
  // rounds to 0 and is refused with the old speed kept.
  if (BVar_Round(n) < 1) {
    Error_Report("Trying to set the room speed to a value <= 0.", false);
    return false;
  }
  if (Version2Mode) {
    // The clock gets the number unrounded: 59.94 is passed on as 59.94, while the room field below
    // would keep 59.
    g_GameClock.SetRate(n);
    return true;
  }
  if (Current() == nullptr) return false;
  Current()->m_speed = BVar_Truncate(n);
  return true;
}

bool GetInstanceCount(CInstance*, int32_t, RValue* r) {
  // The same count bounds the index of instance_id, so valid indices run from 0 to this value
  // minus 1.
  BVar_SetReal(r, Current() != nullptr ? Current()->m_active.count : 0);
  return true;
}
// Walks the active list on every read; marked-destroyed instances still count.
bool GetInstanceId(CInstance*, int32_t index, RValue* r) {
  double id = kNoone;
  Room* room = Current();
  if (room != nullptr && index >= 0 && index < room->m_active.count) {
    CInstance* i = room->m_active.head;
    // The list is linked, so index n costs n steps from the head. A script that reads the ids of
    // 100 instances one by one takes 0 + 1 + ... + 99 = 4950 steps. The null test ends the walk
    // should the chain be shorter than its count.
    for (int32_t n = 0; i != nullptr && n < index; ++n) i = i->m_roomNext;
    if (i != nullptr) id = i->m_id;
  }
  BVar_SetReal(r, id);
  return true;
}

// ---- Background colour and the eight slots ----

bool GetBackgroundColour(CInstance*, int32_t, RValue* r) {
  // Going through uint32_t keeps the colour from reading as negative: a stored -1 reads as
  // 4294967295. The int32 slot fields, such as background_blend, have no such step and would read
  // -1.
  BVar_SetReal(r, Current() != nullptr ? static_cast<double>(static_cast<uint32_t>(Current()->m_colour)) : 0.0);
  return true;
}
bool SetBackgroundColour(CInstance*, int32_t, RValue* v) {
  const int32_t colour = BVar_Round(BVar_ReadNumber(v));
  if (Current() == nullptr) return false;
  Current()->m_colour = colour;
  return true;
}
bool GetShowColour(CInstance*, int32_t, RValue* r) {
  BVar_SetReal(r, Current() != nullptr && Current()->m_showColour ? 1.0 : 0.0);
  return true;
}
bool SetShowColour(CInstance*, int32_t, RValue* v) {
  const bool on = BVar_RuleA(BVar_ReadNumber(v));
  if (Current() == nullptr) return false;
  Current()->m_showColour = on;
  return true;
}
bool GetViewsEnabled(CInstance*, int32_t, RValue* r) {
  BVar_SetReal(r, Current() != nullptr && Current()->m_enableViews ? 1.0 : 0.0);
  return true;
}
bool SetViewsEnabled(CInstance*, int32_t, RValue* v) {
  const bool on = BVar_RuleA(BVar_ReadNumber(v));
  if (Current() == nullptr) return false;
  Current()->m_enableViews = on;
  return true;
}

// Slot fields: the slot is the array index, slot 0 outside 0..7. Bytes and int32s read as signed
// numbers; integers are stored rounded, bytes by rule A, floats narrowed.
template <typename Slot, Slot* (*SlotOf)(Room*), typename T, T Slot::*F>
bool GetSlot(CInstance*, int32_t index, RValue* r) {
  double value = 0.0;
  // An index out of range is not an error: view_xview[9] reads the field of view 0.
  if (Current() != nullptr) value = static_cast<double>(SlotOf(Current())[BVar_Slot8(index)].*F);
  BVar_SetReal(r, value);
  return true;
}
template <typename Slot, Slot* (*SlotOf)(Room*), typename T, T Slot::*F>
bool SetSlot(CInstance*, int32_t index, RValue* v) {
  const double n = BVar_ReadNumber(v);
  if (Current() == nullptr) return false;
  // The same index rule as in GetSlot, so a write to slot 9 changes slot 0.
  T& field = SlotOf(Current())[BVar_Slot8(index)].*F;
  // The branch is picked at compile time from the field's type. Setting 2.6 stores 3 in
  // view_xport, an int32_t, but 2.6 at float precision in view_xview.
  if constexpr (std::is_same_v<T, bool>) {
    field = BVar_RuleA(n);
  } else if constexpr (std::is_same_v<T, float>) {
    field = static_cast<float>(n);
  } else {
    field = BVar_Round(n);
  }
  return true;
}

// Passed as template arguments, these two let a single GetSlot and SetSlot serve both arrays.
RoomBackground* Backgrounds(Room* room) { return room->m_backgrounds; }
RoomView* Views(Room* room) { return room->m_views; }

// Getter and setter come from one field name, so a row cannot read one field and write another. T
// has to be the field's exact declared type, because a pointer to member of another type does not
// compile.
#define BACKGROUND(name, T, field)                                       \
  {name, &GetSlot<RoomBackground, &Backgrounds, T, &RoomBackground::field>, \
   &SetSlot<RoomBackground, &Backgrounds, T, &RoomBackground::field>}
#define VIEW(name, T, field) \
  {name, &GetSlot<RoomView, &Views, T, &RoomView::field>, &SetSlot<RoomView, &Views, T, &RoomView::field>}

// A null setter marks a variable without a write accessor. Both spellings of the colour names
// share their functions, so they stay views of the same field.
constexpr BuiltinVariableAccessors kRows[] = {
    {"room_first", &GetRoomFirst, nullptr},
    {"room_last", &GetRoomLast, nullptr},
    {"instance_count", &GetInstanceCount, nullptr},
    {"instance_id", &GetInstanceId, nullptr},
    {"room_width", &GetRoomInt<&WorldRoom::m_width>, &SetRoomInt<&WorldRoom::m_width>},
    {"room_height", &GetRoomInt<&WorldRoom::m_height>, &SetRoomInt<&WorldRoom::m_height>},
    {"room_caption", &GetRoomCaption, &SetRoomCaption},
    {"room_speed", &GetRoomSpeed, &SetRoomSpeed},
    {"room_persistent", &GetRoomPersistent, &SetRoomPersistent},
    {"background_color", &GetBackgroundColour, &SetBackgroundColour},
    {"background_showcolor", &GetShowColour, &SetShowColour},
    {"background_colour", &GetBackgroundColour, &SetBackgroundColour},
    {"background_showcolour", &GetShowColour, &SetShowColour},
    BACKGROUND("background_visible", bool, visible),
    BACKGROUND("background_foreground", bool, foreground),
    BACKGROUND("background_index", int32_t, index),
    BACKGROUND("background_x", float, x),
    BACKGROUND("background_y", float, y),
    BACKGROUND("background_htiled", bool, htiled),
    BACKGROUND("background_vtiled", bool, vtiled),
    BACKGROUND("background_xscale", float, xscale),
    BACKGROUND("background_yscale", float, yscale),
    BACKGROUND("background_hspeed", float, hspeed),
    BACKGROUND("background_vspeed", float, vspeed),
    BACKGROUND("background_blend", int32_t, blend),
    BACKGROUND("background_alpha", float, alpha),
    {"view_enabled", &GetViewsEnabled, &SetViewsEnabled},
    VIEW("view_visible", bool, visible),
    VIEW("view_xview", float, xview),
    VIEW("view_yview", float, yview),
    VIEW("view_wview", float, wview),
    VIEW("view_hview", float, hview),
    VIEW("view_xport", int32_t, xport),
    VIEW("view_yport", int32_t, yport),
    VIEW("view_wport", int32_t, wport),
    VIEW("view_hport", int32_t, hport),
    VIEW("view_angle", float, angle),
    VIEW("view_hborder", int32_t, hborder),
    VIEW("view_vborder", int32_t, vborder),
    VIEW("view_hspeed", int32_t, hspeed),
    VIEW("view_vspeed", int32_t, vspeed),
    VIEW("view_object", int32_t, object),
    VIEW("view_surface_id", int32_t, surfaceId),
    VIEW("view_camera", int32_t, cameraId),
};

#undef BACKGROUND
#undef VIEW

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const BuiltinVariableAccessors> Room_VariableRows() { return kRows; }
