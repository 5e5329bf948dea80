/*
 * Defines the names, order and write permission of the builtin variables, and connects them to the
 * code that reads and writes them. Subsystems first provide accessors by name, which land in
 * arrays parallel to the two spec tables; the two Variable_Register functions then walk the tables
 * in order and pass each name with its accessors, or with a fallback, to BuiltinVariable_Add.
 * Providing therefore has to come before registering, and the instance variables before the global
 * ones. The file also implements the argument, event, error and constant-like variables, and the
 * number conversions setters use.
 */
#include "runtime/builtin_variables.h"

#include <cmath>
#include <cstring>

#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/script.h"
#include "runtime/services.h"
#include "runtime/value.h"

// What event_data reads; it stays at -1 until BuiltinVariables_SetEventDataMap is called, and a
// map set there remains until the next call.
int32_t EventDataMapId = -1;
int32_t FontTexturePageSize = 1024;

void BuiltinVariables_SetFontPageSize(int32_t size) { FontTexturePageSize = size; }
void BuiltinVariables_SetEventDataMap(int32_t map) { EventDataMapId = map; }

namespace {

// The compiled game's variable ids are these positions: the order never changes.
constexpr BuiltinVariableSpec kInstanceSpecs[] = {
    {"x", false}, {"y", false}, {"xprevious", false}, {"yprevious", false}, {"xstart", false},
    {"ystart", false}, {"hspeed", false}, {"vspeed", false}, {"direction", false}, {"speed", false},
    {"friction", false}, {"gravity", false}, {"gravity_direction", false}, {"object_index", true},
    {"id", true}, {"alarm", false}, {"solid", false}, {"visible", false}, {"persistent", false},
    {"depth", false}, {"bbox_left", true}, {"bbox_right", true}, {"bbox_top", true},
    {"bbox_bottom", true}, {"sprite_index", false}, {"image_index", false}, {"image_single", false},
    {"image_number", true}, {"sprite_width", true}, {"sprite_height", true}, {"sprite_xoffset", true},
    {"sprite_yoffset", true}, {"image_xscale", false}, {"image_yscale", false}, {"image_angle", false},
    {"image_alpha", false}, {"image_blend", false}, {"image_speed", false}, {"mask_index", false},
    {"path_index", true}, {"path_position", false}, {"path_positionprevious", false},
    {"path_speed", false}, {"path_scale", false}, {"path_orientation", false}, {"path_endaction", false},
    {"timeline_index", false}, {"timeline_position", false}, {"timeline_speed", false},
    {"timeline_running", false}, {"timeline_loop", false}, {"async_load", true}, {"event_data", true},
    {"phy_rotation", false}, {"phy_position_x", false}, {"phy_position_y", false},
    {"phy_angular_velocity", false}, {"phy_linear_velocity_x", false}, {"phy_linear_velocity_y", false},
    {"phy_speed_x", false}, {"phy_speed_y", false}, {"phy_angular_damping", false},
    {"phy_linear_damping", false}, {"phy_bullet", false}, {"phy_fixed_rotation", false},
    {"phy_active", false}, {"phy_mass", true}, {"phy_inertia", true}, {"phy_com_x", true},
    {"phy_com_y", true}, {"phy_speed", true}, {"phy_dynamic", true}, {"phy_kinematic", true},
    {"phy_sleeping", true}, {"phy_position_xprevious", true}, {"phy_position_yprevious", true},
    {"phy_collision_points", true}, {"phy_collision_x", true}, {"phy_collision_y", true},
    {"phy_col_normal_x", true}, {"phy_col_normal_y", true}, {"display_aa", true}, {"delta_time", true},
    {"webgl_enabled", true}, {"layer", false},
};

// These ids follow the instance ones: with an empty table and the 85 instance rows first,
// argument_relative is 85 and room, at position 23 here, is 108. The color and colour spellings
// are separate rows, so each needs its own accessors provided.
constexpr BuiltinVariableSpec kGlobalSpecs[] = {
    {"argument_relative", true}, {"argument", false}, {"argument0", false}, {"argument1", false},
    {"argument2", false}, {"argument3", false}, {"argument4", false}, {"argument5", false},
    {"argument6", false}, {"argument7", false}, {"argument8", false}, {"argument9", false},
    {"argument10", false}, {"argument11", false}, {"argument12", false}, {"argument13", false},
    {"argument14", false}, {"argument15", false}, {"argument_count", true}, {"debug_mode", true},
    {"pointer_invalid", true}, {"pointer_null", true}, {"undefined", true}, {"room", false},
    {"room_first", true}, {"room_last", true}, {"transition_kind", false}, {"transition_steps", false},
    {"score", false}, {"lives", false}, {"health", false}, {"game_id", true}, {"game_guid", true},
    {"game_display_name", true}, {"game_project_name", true}, {"game_save_id", true},
    {"working_directory", true}, {"temp_directory", true}, {"program_directory", true},
    {"instance_count", true}, {"instance_id", true}, {"room_width", false}, {"room_height", false},
    {"room_caption", false}, {"room_speed", false}, {"room_persistent", false},
    {"background_color", false}, {"background_showcolor", false}, {"background_colour", false},
    {"background_showcolour", false}, {"background_visible", false}, {"background_foreground", false},
    {"background_index", false}, {"background_x", false}, {"background_y", false},
    {"background_width", true}, {"background_height", true}, {"background_htiled", false},
    {"background_vtiled", false}, {"background_xscale", false}, {"background_yscale", false},
    {"background_hspeed", false}, {"background_vspeed", false}, {"background_blend", false},
    {"background_alpha", false}, {"view_enabled", false}, {"view_current", true}, {"view_visible", false},
    {"view_xview", false}, {"view_yview", false}, {"view_wview", false}, {"view_hview", false},
    {"view_xport", false}, {"view_yport", false}, {"view_wport", false}, {"view_hport", false},
    {"view_angle", false}, {"view_hborder", false}, {"view_vborder", false}, {"view_hspeed", false},
    {"view_vspeed", false}, {"view_object", false}, {"view_surface_id", false}, {"view_camera", false},
    {"mouse_x", true}, {"mouse_y", true}, {"mouse_button", false}, {"mouse_lastbutton", false},
    {"keyboard_key", false}, {"keyboard_lastkey", false}, {"keyboard_lastchar", false},
    {"keyboard_string", false}, {"cursor_sprite", false}, {"show_score", false}, {"show_lives", false},
    {"show_health", false}, {"caption_score", false}, {"caption_lives", false},
    {"caption_health", false}, {"fps", true}, {"fps_real", true}, {"current_time", true},
    {"current_year", true}, {"current_month", true}, {"current_day", true}, {"current_weekday", true},
    {"current_hour", true}, {"current_minute", true}, {"current_second", true}, {"event_type", true},
    {"event_number", true}, {"event_object", true}, {"event_action", true}, {"secure_mode", true},
    {"error_occurred", false}, {"error_last", false}, {"application_surface", true},
    {"font_texture_page_size", false},
    // The platform's variables, registered last.
    {"os_type", true}, {"os_device", true}, {"os_version", true}, {"os_browser", true},
    {"browser_width", true}, {"browser_height", true},
};

constexpr int32_t kInstanceSpecCount = static_cast<int32_t>(sizeof(kInstanceSpecs) / sizeof(kInstanceSpecs[0]));
constexpr int32_t kGlobalSpecCount = static_cast<int32_t>(sizeof(kGlobalSpecs) / sizeof(kGlobalSpecs[0]));
// Stops the build when a row is added or dropped, which would shift the later ids. Two swapped
// rows still pass, so the order has to be checked by hand.
static_assert(kInstanceSpecCount == 85 && kGlobalSpecCount == 124);

// The accessors handed in for the spec at the same index. A null getter means nothing was
// provided, and registration then picks a fallback.
struct Provided {
  BuiltinVariableGetter getter;
  BuiltinVariableSetter setter;
};
// Static storage starts zeroed, so every entry is null before the first provider arrives.
Provided g_instanceProvided[kInstanceSpecCount];
Provided g_globalProvided[kGlobalSpecCount];

// A linear search by exact name, instance specs first, so a name present in both tables would
// resolve to the instance one. Null for a null or unknown name.
Provided* ProvidedFor(const char* name) {
  if (name == nullptr) return nullptr;
  for (int32_t i = 0; i < kInstanceSpecCount; ++i) {
    if (std::strcmp(kInstanceSpecs[i].name, name) == 0) return &g_instanceProvided[i];
  }
  for (int32_t i = 0; i < kGlobalSpecCount; ++i) {
    if (std::strcmp(kGlobalSpecs[i].name, name) == 0) return &g_globalProvided[i];
  }
  return nullptr;
}

// What a name without an owner reads and writes.
bool ZeroGetter(CInstance*, int32_t, RValue* result) {
  BVar_SetReal(result, 0.0);
  return true;
}
// False tells the caller that nothing was written. Together with ZeroGetter, a writable name such
// as score reads 0 and refuses writes until a subsystem provides it.
bool NoWrite(CInstance*, int32_t, RValue*) { return false; }
// Physics variables without the physics subsystem behave as without a body.
bool NoBodyGetter(CInstance*, int32_t, RValue*) { return false; }

// Specs and provided must be parallel arrays of count entries. Getter and setter fall back
// separately: without a provider phy_rotation gets NoBodyGetter and NoWrite, while the read-only
// phy_mass gets NoBodyGetter and a null setter.
void Register(const BuiltinVariableSpec* specs, const Provided* provided, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const bool physics = std::strncmp(specs[i].name, "phy_", 4) == 0;
    BuiltinVariableGetter getter = provided[i].getter;
    if (getter == nullptr) getter = physics ? &NoBodyGetter : &ZeroGetter;
    BuiltinVariableSetter setter = nullptr;
    // The spec decides, not the provider: a setter provided for a read-only name is dropped here.
    if (!specs[i].readOnly) setter = provided[i].setter != nullptr ? provided[i].setter : &NoWrite;
    BuiltinVariable_Add(specs[i].name, getter, setter);
  }
}

// ---- The argument variables ----

constexpr const char* kArgumentMissing = "illegal access of argument, argument is not provided to script";

// Writes only inside the caller's argument array: anything else is the read's error.
bool WriteArgument(int32_t n, int32_t arrayIndex, RValue* value) {
  // With two arguments passed, writing argument2 gives n = 2, which is not below the count, so the
  // error is reported and the array is left untouched.
  if (n < 0 || n >= CurrentArgumentCount || CurrentArguments == nullptr) {
    Error_Report(kArgumentMissing, true);
    return false;
  }
  // The array index goes along, so that argument0[3] = v addresses an element inside the argument
  // instead of the argument itself.
  Value_SetIndexed(&CurrentArguments[n], value, arrayIndex);
  return true;
}

// One instance per name argument0 to argument15, with the position fixed at compile time. The
// index received here selects inside the argument, unlike in GetArgument, where it selects the
// argument.
template <int N>
bool GetArgumentN(CInstance*, int32_t arrayIndex, RValue* result) {
  Value_Free(result);
  Value_Clear(result);
  // An argument that was not passed reads as undefined without an error, since the result was
  // cleared above; GetArgument and the setters report one instead.
  if (CurrentArgumentCount > N && CurrentArguments != nullptr) Value_GetIndexed(result, &CurrentArguments[N], arrayIndex);
  return true;
}
template <int N>
bool SetArgumentN(CInstance*, int32_t arrayIndex, RValue* value) {
  return WriteArgument(N, arrayIndex, value);
}

// The array index is the argument's number, so argument[2] copies the third argument whole.
bool GetArgument(CInstance*, int32_t arrayIndex, RValue* result) {
  Value_Free(result);
  Value_Clear(result);
  if (arrayIndex < 0 || arrayIndex >= CurrentArgumentCount || CurrentArguments == nullptr) {
    Error_Report(kArgumentMissing, true);
    // Still answers true after the error: the result has been cleared, so a caller that continues
    // holds undefined and not a stale value.
    return true;
  }
  Value_Copy(result, &CurrentArguments[arrayIndex]);
  return true;
}
bool SetArgument(CInstance*, int32_t arrayIndex, RValue* value) {
  // An index outside 0 to 15 falls back to argument 0, so argument[20] = v writes argument0. An
  // index inside that range but past the passed count, such as 5 with three arguments, is kept and
  // ends in WriteArgument's error.
  const int32_t n = (arrayIndex < 0 || arrayIndex > 15) ? 0 : arrayIndex;
  // The index has already been spent on choosing the argument, so the write replaces the whole
  // value.
  return WriteArgument(n, kArrayIndexNone, value);
}

bool GetArgumentCount(CInstance*, int32_t, RValue* result) {
  Value_Free(result);
  BVar_SetReal(result, CurrentArgumentCount);
  return true;
}
bool GetArgumentRelative(CInstance*, int32_t, RValue* result) {
  BVar_SetReal(result, ActionRelativeFlag != 0 ? 1.0 : 0.0);
  return true;
}

// ---- Constant-like ----

// This game's header marks a release build; the runner replaces this with the header's bit.
bool GetDebugModeRelease(CInstance*, int32_t, RValue* result) {
  Value_Free(result);
  BVar_SetReal(result, 0.0);
  return true;
}
// A pointer with every bit set. It has the same kind as pointer_null, so only the payload tells
// the two apart.
bool GetPointerInvalid(CInstance*, int32_t, RValue* result) {
  Value_Free(result);
  result->flags = 0;
  result->kind = VALUE_PTR;
  result->v64 = -1;
  return true;
}
bool GetPointerNull(CInstance*, int32_t, RValue* result) {
  Value_Free(result);
  result->flags = 0;
  result->kind = VALUE_PTR;
  result->v64 = 0;
  return true;
}
// A cleared value is the undefined value, so nothing more needs to be set.
bool GetUndefined(CInstance*, int32_t, RValue* result) {
  Value_Free(result);
  Value_Clear(result);
  return true;
}

// ---- Event context, errors, async maps ----

bool GetEventType(CInstance*, int32_t, RValue* r) { BVar_SetReal(r, g_EventContext.eventType); return true; }
bool GetEventNumber(CInstance*, int32_t, RValue* r) { BVar_SetReal(r, g_EventContext.eventNumber); return true; }
bool GetEventObject(CInstance*, int32_t, RValue* r) { BVar_SetReal(r, g_EventContext.objectIndex); return true; }
// The action number comes from the error state, while the other event variables read
// g_EventContext.
bool GetEventAction(CInstance*, int32_t, RValue* r) { BVar_SetReal(r, g_ErrorState.actionNumber); return true; }
bool GetAsyncLoad(CInstance*, int32_t, RValue* r) { BVar_SetReal(r, AsyncLoadMapId); return true; }
bool GetEventData(CInstance*, int32_t, RValue* r) { BVar_SetReal(r, EventDataMapId); return true; }

// Any nonzero flag reads as exactly 1, so scripts see only 0 or 1.
bool GetErrorOccurred(CInstance*, int32_t, RValue* r) {
  BVar_SetReal(r, g_ErrorState.errorOccurred != 0 ? 1.0 : 0.0);
  return true;
}
// A threshold, not a rounding: 0.5 sets the flag.
bool SetErrorOccurred(CInstance*, int32_t, RValue* v) {
  // NaN fails the comparison and clears the flag, as negative numbers do.
  g_ErrorState.errorOccurred = BVar_ReadNumber(v) >= 0.5 ? 1 : 0;
  return true;
}
bool GetErrorLast(CInstance*, int32_t, RValue* r) {
  const SharedString* s = g_ErrorState.lastErrorText;
  // Before any error text exists this gives a string without text, not undefined.
  Value_SetString(r, s != nullptr ? s->m_text : nullptr);
  return true;
}
// Takes a reference to the string; a value that is not a string leaves the text as it is.
bool SetErrorLast(CInstance*, int32_t, RValue* v) {
  if (v->Kind() != VALUE_STRING || v->str == nullptr) return false;
  // The new reference is taken before the old one is dropped. When error_last is assigned its own
  // string with a count of 1, the count goes 1, 2, 1; the other order would release the string
  // while it is still needed.
  ++v->str->m_refCount;
  SharedString_Drop(g_ErrorState.lastErrorText);
  g_ErrorState.lastErrorText = v->str;
  return true;
}

// The accessors implemented in this file. They take effect only once a caller passes them to
// BuiltinVariable_ProvideRows, and they are matched by name, so their order here is free. A null
// setter stands beside each name the specs mark read-only.
constexpr BuiltinVariableAccessors kRuntimeRows[] = {
    {"argument_relative", &GetArgumentRelative, nullptr},
    {"argument", &GetArgument, &SetArgument},
    {"argument0", &GetArgumentN<0>, &SetArgumentN<0>},
    {"argument1", &GetArgumentN<1>, &SetArgumentN<1>},
    {"argument2", &GetArgumentN<2>, &SetArgumentN<2>},
    {"argument3", &GetArgumentN<3>, &SetArgumentN<3>},
    {"argument4", &GetArgumentN<4>, &SetArgumentN<4>},
    {"argument5", &GetArgumentN<5>, &SetArgumentN<5>},
    {"argument6", &GetArgumentN<6>, &SetArgumentN<6>},
    {"argument7", &GetArgumentN<7>, &SetArgumentN<7>},
    {"argument8", &GetArgumentN<8>, &SetArgumentN<8>},
    {"argument9", &GetArgumentN<9>, &SetArgumentN<9>},
    {"argument10", &GetArgumentN<10>, &SetArgumentN<10>},
    {"argument11", &GetArgumentN<11>, &SetArgumentN<11>},
    {"argument12", &GetArgumentN<12>, &SetArgumentN<12>},
    {"argument13", &GetArgumentN<13>, &SetArgumentN<13>},
    {"argument14", &GetArgumentN<14>, &SetArgumentN<14>},
    {"argument15", &GetArgumentN<15>, &SetArgumentN<15>},
    {"argument_count", &GetArgumentCount, nullptr},
    {"debug_mode", &GetDebugModeRelease, nullptr},
    {"pointer_invalid", &GetPointerInvalid, nullptr},
    {"pointer_null", &GetPointerNull, nullptr},
    {"undefined", &GetUndefined, nullptr},
    {"event_type", &GetEventType, nullptr},
    {"event_number", &GetEventNumber, nullptr},
    {"event_object", &GetEventObject, nullptr},
    {"event_action", &GetEventAction, nullptr},
    {"error_occurred", &GetErrorOccurred, &SetErrorOccurred},
    {"error_last", &GetErrorLast, &SetErrorLast},
    {"async_load", &GetAsyncLoad, nullptr},
    {"event_data", &GetEventData, nullptr},
};

}  // namespace

// The count pointer must not be null. The table is static, so the caller may keep the pointer and
// must not free it.
const BuiltinVariableSpec* BuiltinVariable_InstanceSpecs(int32_t* count) {
  *count = kInstanceSpecCount;
  return kInstanceSpecs;
}

const BuiltinVariableSpec* BuiltinVariable_GlobalSpecs(int32_t* count) {
  *count = kGlobalSpecCount;
  return kGlobalSpecs;
}

// Replaces both accessors at once, so the last provider of a name wins and a null setter removes
// one provided earlier. It changes only what the next registration picks up. False means the name
// is in neither table.
bool BuiltinVariable_Provide(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
  Provided* p = ProvidedFor(name);
  if (p == nullptr) return false;
  p->getter = getter;
  p->setter = setter;
  return true;
}

void BuiltinVariable_ProvideRows(const BuiltinVariableAccessors* rows, int32_t count) {
  // The answer is ignored, so a row with an unknown name is skipped and the rest still go in.
  for (int32_t i = 0; i < count; ++i) BuiltinVariable_Provide(rows[i].name, rows[i].getter, rows[i].setter);
}

// Returns every name to its fallback for the next registration; it does not touch what was already
// handed to BuiltinVariable_Add.
void BuiltinVariable_ResetProviders() {
  for (Provided& p : g_instanceProvided) p = Provided{};
  for (Provided& p : g_globalProvided) p = Provided{};
}

void Variable_RegisterInstanceVars() { Register(kInstanceSpecs, g_instanceProvided, kInstanceSpecCount); }

void Variable_RegisterGlobalVars() {
  // Must be read before the first global is added. It marks where global ids begin, which holds
  // only if the instance variables are already in the table.
  BuiltinVariable_FirstGlobal = BuiltinVariableTable.count;
  Register(kGlobalSpecs, g_globalProvided, kGlobalSpecCount);
}

std::span<const BuiltinVariableAccessors> BuiltinVariables_RuntimeRows() { return kRuntimeRows; }

// ---- Conversions ----

double BVar_ReadNumber(RValue* value) {
  if (value->Kind() == VALUE_REAL) return value->real;
  return Value_GetReal(value);
}

namespace {
// The argument must already be whole. Converting a double outside the int32 range is undefined
// behaviour in C++, so such values become INT32_MIN: 3e9 does. The test is written as a negation
// so that NaN, which fails both comparisons, takes this path too.
int32_t ToInt32OrIndefinite(double whole) {
  if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) return INT32_MIN;
  return static_cast<int32_t>(whole);
}
}  // namespace

int32_t BVar_Round(double number) { return ToInt32OrIndefinite(std::nearbyint(number)); }

int32_t BVar_RoundViaFloat(double number) {
  const float f = static_cast<float>(number);
  return ToInt32OrIndefinite(std::nearbyint(static_cast<double>(f)));
}

// Drops the fraction toward zero: 1.9 gives 1 and -1.9 gives -1.
int32_t BVar_Truncate(double number) { return ToInt32OrIndefinite(std::trunc(number)); }

// True from just above 0.5, as 0.5 itself rounds to 0. Negative numbers are false, and so are NaN
// and 3e9, which convert to INT32_MIN.
bool BVar_RuleA(double number) { return BVar_Round(number) >= 1; }

// Differs from BVar_RuleA below zero and out of range: -1 is true here, and so are NaN and 3e9,
// because INT32_MIN is not 0.
bool BVar_RuleB(double number) { return BVar_RoundViaFloat(number) != 0; }

// Only releases; the caller still has to write the number and its kind.
void BVar_ReleaseForReal(RValue* result) { Value_Free(result); }

// For variables with eight slots: 7 stays 7, while 8 and -1 both select slot 0, so the answer can
// index an eight-element array directly.
int32_t BVar_Slot8(int32_t arrayIndex) { return (arrayIndex < 0 || arrayIndex > 7) ? 0 : arrayIndex; }
