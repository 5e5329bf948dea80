// The builtin variables whose state the runner holds: the room change, the legacy score, lives and
// health with their captions, the game's identity and folders, the mouse and keyboard, the frame
// counters and clocks, the window-wide settings and the platform's six.
#include "runner/runner_variables.h"

#include <string>

#include "archive/archive_header.h"
#include "data/file_layer.h"
#include "gfx/surface.h"
#include "gfx/transform.h"
#include "platform/timing.h"
#include "platform/user_folders.h"
#include "room/room_commands.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "input/io_state.h"
#include "runner/main_loop.h"
#include "input/window_mapping.h"
#include "runner/platform_layer.h"
#include "runtime/builtin_variables.h"
#include "runtime/console.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/frame_clock.h"
#include "runtime/value.h"
#include "world/date_builtins.h"
#include "world/event_dispatch.h"
#include "world/object_type.h"
#include "runtime/devtools_interface.h"
#include "devtools/debug_overlay.h"

namespace {

// The mouse accessors below all pass this one device, so scripts reach no other through these
// variables.
constexpr int32_t kDevice = 0;

// Returns true so that a getter can end with it. The text may be null: GetGameGuid and a caption
// that was never set both pass null on.
bool SetString(RValue* r, const char* text) {
  Value_SetString(r, text);
  return true;
}

// ---- Room change ----

bool GetRoom(CInstance*, int32_t, RValue* r) {
  BVar_SetReal(r, g_RunRoomIndex);
  return true;
}
// As room_goto: the change happens when the step ends; a room that does not exist ends the game.
bool SetRoom(CInstance*, int32_t, RValue* v) {
  Command_RoomGoto(BVar_Round(BVar_ReadNumber(v)));
  return true;
}

bool GetTransitionKind(CInstance*, int32_t, RValue* r) {
  BVar_SetReal(r, g_RunState.transitionKind);
  return true;
}
// Room transitions are not run: the kind is stored and at once put back to 0, with a note.
bool SetTransitionKind(CInstance*, int32_t, RValue* v) {
  g_RunState.transitionKind = BVar_Round(BVar_ReadNumber(v));
  DebugConsole.Output(
      "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
  // The assigned kind lasts only across the console call above. Assigning 3 stores 3, prints the
  // note and ends at 0, so a later read gives 0.
  g_RunState.transitionKind = 0;
  return true;
}
// Shared by transition_steps, secure_mode and os_type, which have no state behind them.
bool GetZero(CInstance*, int32_t, RValue* r) {
  BVar_SetReal(r, 0.0);
  return true;
}
// Lets a script assign transition_steps without an error. The value is neither read nor checked,
// and the variable keeps reading 0.
bool AcceptAnything(CInstance*, int32_t, RValue*) { return true; }

// ---- Score, lives, health ----

bool GetScore(CInstance*, int32_t, RValue* r) { BVar_SetReal(r, g_RunState.score); return true; }
// Score is rounded like lives, but no event depends on its value.
bool SetScore(CInstance*, int32_t, RValue* v) {
  g_RunState.score = BVar_Round(BVar_ReadNumber(v));
  return true;
}
bool GetLives(CInstance*, int32_t, RValue* r) { BVar_SetReal(r, g_RunState.lives); return true; }
bool SetLives(CInstance*, int32_t, RValue* v) {
  // The old count must be taken before the store, because the event below depends on the crossing
  // and not on the new value alone.
  const int32_t old = g_RunState.lives;
  g_RunState.lives = BVar_Round(BVar_ReadNumber(v));
  // Fires only when lives fall from above zero to zero or below: 1 to 0 fires, 0 to -1 does not.
  // The new value is already stored, so an event handler that reads lives sees it, and one that
  // lowers it further does not fire the event again.
  if (old > 0 && g_RunState.lives <= 0) Perform_Event_All(EVENT_OTHER, 6);
  return true;
}
bool GetHealth(CInstance*, int32_t, RValue* r) { BVar_SetReal(r, g_RunState.health); return true; }
bool SetHealth(CInstance*, int32_t, RValue* v) {
  const double old = g_RunState.health;
  g_RunState.health = BVar_ReadNumber(v);
  // The same crossing rule as lives, but health is not rounded. Going from 100 to 0.4 raises
  // nothing, and going from 0.4 to 0 then raises the event.
  if (old > 0 && g_RunState.health <= 0) Perform_Event_All(EVENT_OTHER, 9);
  return true;
}

// One getter is instantiated for each flag named in the table. A nonzero byte reads as exactly 1.
template <uint8_t RunState::*F>
bool GetRunFlag(CInstance*, int32_t, RValue* r) {
  BVar_SetReal(r, g_RunState.*F != 0 ? 1.0 : 0.0);
  return true;
}
template <uint8_t RunState::*F>
bool SetRunFlag(CInstance*, int32_t, RValue* v) {
  // BVar_RuleA decides which numbers count as true. The flag itself is stored only as 0 or 1,
  // whatever number was assigned.
  g_RunState.*F = BVar_RuleA(BVar_ReadNumber(v)) ? 1 : 0;
  return true;
}
bool SetShowScore(CInstance* i, int32_t index, RValue* v) {
  SetRunFlag<&RunState::showScore>(i, index, v);
  // Only show_score raises this mark. The lives and health flags use the plain SetRunFlag, so a
  // change that must refresh the caption needs a setter like this one.
  g_RunState.captionUpdate = 1;
  return true;
}

// Reads copy the text, so script values and the stored caption never share it; an assignment takes
// a reference to the string. A value that is not a string leaves the caption as it is.
template <SharedString* RunState::*F>
bool GetCaption(CInstance*, int32_t, RValue* r) {
  // A caption slot can be null, and the getter then hands on a null text instead of reading
  // through the pointer.
  const SharedString* s = g_RunState.*F;
  return SetString(r, s != nullptr ? s->m_text : nullptr);
}
template <SharedString* RunState::*F>
bool SetCaption(CInstance*, int32_t, RValue* v) {
  // Returning false tells the caller that the assignment was refused. Nothing has been changed at
  // this point, so the old caption and its reference count are intact.
  if (v->Kind() != VALUE_STRING || v->str == nullptr) return false;
  // The new reference is taken before the old one is dropped. If the same string is assigned again
  // while the slot holds its only reference, the count goes 1, 2, 1. In the other order it would
  // reach 0 and the string could be freed before it is stored.
  ++v->str->m_refCount;
  SharedString_Drop(g_RunState.*F);
  g_RunState.*F = v->str;
  return true;
}

// Serves view_current and cursor_sprite. Only cursor_sprite is paired with the setter below, since
// view_current has no setter in the table.
template <int32_t RunState::*F>
bool GetRunInt(CInstance*, int32_t, RValue* r) {
  BVar_SetReal(r, g_RunState.*F);
  return true;
}
template <int32_t RunState::*F>
bool SetRunInt(CInstance*, int32_t, RValue* v) {
  g_RunState.*F = BVar_Round(BVar_ReadNumber(v));
  return true;
}

// ---- The game and its folders ----

bool GetGameId(CInstance*, int32_t, RValue* r) { BVar_SetReal(r, g_ArchiveHeader.gameId); return true; }
// No header field is read for the guid; the text handed over is null on every read.
bool GetGameGuid(CInstance*, int32_t, RValue* r) { return SetString(r, nullptr); }
bool GetDisplayName(CInstance*, int32_t, RValue* r) { return SetString(r, ArchiveHeader_Caption()); }
bool GetProjectName(CInstance*, int32_t, RValue* r) { return SetString(r, g_ArchiveHeader.internalName); }
bool GetSaveId(CInstance*, int32_t, RValue* r) { return SetString(r, LoadSave_GetSaveRoot()); }
bool GetWorkingDirectory(CInstance*, int32_t, RValue* r) {
  const char* dir = LoadSave_GetWorkingDirectory();
  return SetString(r, dir != nullptr ? dir : "");
}
bool GetTempDirectory(CInstance*, int32_t, RValue* r) {
  std::string dir = File_GetTempDirectory();
  // Scripts can append a file name directly: "/tmp" becomes "/tmp/", a path already ending in a
  // slash is left alone, and an empty path becomes "/".
  if (dir.empty() || dir.back() != '/') dir += '/';
  return SetString(r, dir.c_str());
}
bool GetProgramDirectory(CInstance*, int32_t, RValue* r) {
  std::string dir = File_GetPath(Platform_ExecutablePath().c_str());
  // Unlike the temp directory, this path is given without its last separator, so a script has to
  // add one before a file name. The empty test guards back(), which must not be called on an empty
  // string.
  if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  return SetString(r, dir.c_str());
}
bool GetDebugModeOfHeader(CInstance*, int32_t, RValue* r) {
  Value_Free(r);
  // The header stores the opposite sense, so a debuggingDisabled of 0 reads as debug_mode 1.
  BVar_SetReal(r, g_ArchiveHeader.debuggingDisabled == 0 ? 1.0 : 0.0);
  return true;
}

// ---- Mouse and keyboard ----

bool GetMouseX(CInstance*, int32_t, RValue* r) { BVar_SetReal(r, IO_DeviceMouseX(kDevice)); return true; }
bool GetMouseY(CInstance*, int32_t, RValue* r) { BVar_SetReal(r, IO_DeviceMouseY(kDevice)); return true; }
bool GetMouseButton(CInstance*, int32_t, RValue* r) { BVar_SetReal(r, IO_GetMouseButton(kDevice)); return true; }
bool SetMouseButton(CInstance*, int32_t, RValue* v) {
  Input_SetMouseButton(BVar_Round(BVar_ReadNumber(v)), kDevice);
  return true;
}
bool GetMouseLastButton(CInstance*, int32_t, RValue* r) {
  BVar_SetReal(r, IO_GetMouseLastButton(kDevice));
  return true;
}
bool SetMouseLastButton(CInstance*, int32_t, RValue* v) {
  Input_SetMouseLastButton(BVar_Round(BVar_ReadNumber(v)), kDevice);
  return true;
}
bool GetKey(CInstance*, int32_t, RValue* r) { BVar_SetReal(r, Input_GetKey()); return true; }
bool SetKey(CInstance*, int32_t, RValue* v) {
  Input_SetKey(BVar_Round(BVar_ReadNumber(v)));
  return true;
}
bool GetLastKey(CInstance*, int32_t, RValue* r) { BVar_SetReal(r, Input_GetLastKey()); return true; }
bool SetLastKey(CInstance*, int32_t, RValue* v) {
  Input_SetLastKey(BVar_Round(BVar_ReadNumber(v)));
  return true;
}
bool GetLastChar(CInstance*, int32_t, RValue* r) {
  // The cast to 16 bits stops a negative value from spreading its sign into the upper bits. It
  // also caps c at 0xFFFF, so three UTF-8 bytes are enough and the fourth byte of the buffer stays
  // as the terminator.
  const uint32_t c = static_cast<uint16_t>(Input_GetLastChar());
  char text[4] = {};
  if (c == 0) {
    // the empty string
  } else if (c < 0x80) {
    text[0] = static_cast<char>(c);
  } else if (c < 0x800) {
    // Two bytes carry 5 and 6 bits: 0xE9 gives 0xC3 0xA9.
    text[0] = static_cast<char>(0xC0 | (c >> 6));
    text[1] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Three bytes carry 4, 6 and 6 bits: 0x20AC gives 0xE2 0x82 0xAC.
    text[0] = static_cast<char>(0xE0 | (c >> 12));
    text[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text[2] = static_cast<char>(0x80 | (c & 0x3F));
  }
  return SetString(r, text);
}
// One byte, not one decoded character: only characters below 0x80 round-trip.
bool SetLastChar(CInstance*, int32_t, RValue* v) {
  if (v->Kind() != VALUE_STRING) return false;
  const char* text = Value_GetText(v);
  if (text == nullptr) return false;
  // The unsigned cast keeps a byte such as 0xC3 at 195 instead of a negative number. An empty
  // string stores 0, which GetLastChar turns back into the empty string.
  Input_SetLastChar(static_cast<unsigned char>(text[0]));
  return true;
}
bool GetKeyboardString(CInstance*, int32_t, RValue* r) { return SetString(r, Input_GetKeyboardString()); }
bool SetKeyboardString(CInstance*, int32_t, RValue* v) {
  // A value that is not a string is not refused here, as it is for the captions. It is passed on
  // as a null text and the assignment still counts as done.
  const char* text = v->Kind() == VALUE_STRING ? Value_GetText(v) : nullptr;
  Input_SetKeyboardString(text);
  return true;
}

// ---- Frame counters, clocks ----

bool GetFps(CInstance*, int32_t, RValue* r) { BVar_SetReal(r, g_RunState.fps); return true; }
// The rate the debug overlay took from the last frame's length.
bool GetFpsReal(CInstance*, int32_t, RValue* r) {
  BVar_SetReal(r, g_DebugOverlay.fpsReal);
  return true;
}
bool GetDeltaTime(CInstance*, int32_t, RValue* r) {
  BVar_SetReal(r, static_cast<double>(g_RunState.deltaTime));
  return true;
}
bool GetCurrentTime(CInstance*, int32_t, RValue* r) {
  // The division is done in the clock's own type before the conversion to double, so with an
  // integer clock the remainder is dropped.
  BVar_SetReal(r, static_cast<double>(Timing_Time() / 1000));
  return true;
}
// The current time in the date builtins' zone; every field reads 0 when the clock cannot be split.
template <int32_t CalendarTime::*F, int32_t Offset>
bool GetDatePart(CInstance*, int32_t, RValue* r) {
  // Each read takes the clock anew, so a script that reads the minute and then the second can
  // straddle a change of minute. The offset turns the stored field into the script's value: a year
  // of 124 gives 2024 and a month of 0 gives 1. It is not added on failure, so a failed year reads
  // 0 and not 1900.
  CalendarTime now;
  BVar_SetReal(r, Date_Now(&now) ? now.*F + Offset : 0);
  return true;
}

// ---- Window-wide settings ----

bool GetOne(CInstance*, int32_t, RValue* r) {
  BVar_SetReal(r, 1.0);
  return true;
}
bool GetApplicationSurface(CInstance*, int32_t, RValue* r) {
  BVar_SetReal(r, g_ApplicationSurface.id);
  return true;
}
bool GetFontPageSize(CInstance*, int32_t, RValue* r) {
  BVar_SetReal(r, FontTexturePageSize);
  return true;
}
// Read as a builtin's first argument reads a 64-bit integer; the low 32 bits are kept.
bool SetFontPageSize(CInstance*, int32_t, RValue* v) {
  // Going through uint32_t keeps the low half: 4294969344, which is 2^32 + 2048, arrives as 2048.
  BuiltinVariables_SetFontPageSize(static_cast<int32_t>(static_cast<uint32_t>(Arg_GetInt64(v, 0))));
  return true;
}

// ---- The platform's six ----

bool GetMinusOne(CInstance*, int32_t, RValue* r) {
  // Shared by os_device and os_browser.
  BVar_SetReal(r, -1.0);
  return true;
}
bool GetOSVersion(CInstance*, int32_t, RValue* r) {
  BVar_SetReal(r, Platform_GetOSVersion());
  return true;
}
bool GetBrowserWidth(CInstance*, int32_t, RValue* r) {
  // The call fills both sizes at once. The zeros are what the script gets if the call leaves them
  // unwritten.
  int32_t w = 0, h = 0;
  Graphics_GetScreenSize(&w, &h);
  BVar_SetReal(r, w);
  return true;
}
bool GetBrowserHeight(CInstance*, int32_t, RValue* r) {
  int32_t w = 0, h = 0;
  Graphics_GetScreenSize(&w, &h);
  BVar_SetReal(r, h);
  return true;
}

// Each row gives the script name, the getter and the setter, and a null setter means the runner
// offers no way to assign the variable. The template arguments choose the RunState or CalendarTime
// field, so a new plain flag or number needs only a row here.
constexpr BuiltinVariableAccessors kRows[] = {
    {"debug_mode", &GetDebugModeOfHeader, nullptr},
    {"room", &GetRoom, &SetRoom},
    {"transition_kind", &GetTransitionKind, &SetTransitionKind},
    {"transition_steps", &GetZero, &AcceptAnything},
    {"score", &GetScore, &SetScore},
    {"lives", &GetLives, &SetLives},
    {"health", &GetHealth, &SetHealth},
    {"game_id", &GetGameId, nullptr},
    {"game_guid", &GetGameGuid, nullptr},
    {"game_display_name", &GetDisplayName, nullptr},
    {"game_project_name", &GetProjectName, nullptr},
    {"game_save_id", &GetSaveId, nullptr},
    {"working_directory", &GetWorkingDirectory, nullptr},
    {"temp_directory", &GetTempDirectory, nullptr},
    {"program_directory", &GetProgramDirectory, nullptr},
    {"view_current", &GetRunInt<&RunState::viewCurrent>, nullptr},
    {"mouse_x", &GetMouseX, nullptr},
    {"mouse_y", &GetMouseY, nullptr},
    {"mouse_button", &GetMouseButton, &SetMouseButton},
    {"mouse_lastbutton", &GetMouseLastButton, &SetMouseLastButton},
    {"keyboard_key", &GetKey, &SetKey},
    {"keyboard_lastkey", &GetLastKey, &SetLastKey},
    {"keyboard_lastchar", &GetLastChar, &SetLastChar},
    {"keyboard_string", &GetKeyboardString, &SetKeyboardString},
    {"cursor_sprite", &GetRunInt<&RunState::cursorSprite>, &SetRunInt<&RunState::cursorSprite>},
    {"show_score", &GetRunFlag<&RunState::showScore>, &SetShowScore},
    {"show_lives", &GetRunFlag<&RunState::showLives>, &SetRunFlag<&RunState::showLives>},
    {"show_health", &GetRunFlag<&RunState::showHealth>, &SetRunFlag<&RunState::showHealth>},
    {"caption_score", &GetCaption<&RunState::scoreCaption>, &SetCaption<&RunState::scoreCaption>},
    {"caption_lives", &GetCaption<&RunState::livesCaption>, &SetCaption<&RunState::livesCaption>},
    {"caption_health", &GetCaption<&RunState::healthCaption>, &SetCaption<&RunState::healthCaption>},
    {"fps", &GetFps, nullptr},
    {"fps_real", &GetFpsReal, nullptr},
    {"current_time", &GetCurrentTime, nullptr},
    {"current_year", &GetDatePart<&CalendarTime::year, 1900>, nullptr},
    {"current_month", &GetDatePart<&CalendarTime::month, 1>, nullptr},
    {"current_day", &GetDatePart<&CalendarTime::day, 0>, nullptr},
    {"current_weekday", &GetDatePart<&CalendarTime::weekday, 0>, nullptr},
    {"current_hour", &GetDatePart<&CalendarTime::hour, 0>, nullptr},
    {"current_minute", &GetDatePart<&CalendarTime::minute, 0>, nullptr},
    {"current_second", &GetDatePart<&CalendarTime::second, 0>, nullptr},
    {"secure_mode", &GetZero, nullptr},
    {"application_surface", &GetApplicationSurface, nullptr},
    {"font_texture_page_size", &GetFontPageSize, &SetFontPageSize},
    {"delta_time", &GetDeltaTime, nullptr},
    {"webgl_enabled", &GetOne, nullptr},
    {"os_type", &GetZero, nullptr},
    {"os_device", &GetMinusOne, nullptr},
    {"os_version", &GetOSVersion, nullptr},
    {"os_browser", &GetMinusOne, nullptr},
    {"browser_width", &GetBrowserWidth, nullptr},
    {"browser_height", &GetBrowserHeight, nullptr},
};

}  // namespace

// The span points at a table with static storage, so the caller may keep it for the life of the
// program.
std::span<const BuiltinVariableAccessors> RunnerVariables_Rows() { return kRows; }
