// The platform group's rows in their order, and the handlers whose state is the runner's: the system
// and the program, opening URLs and launching another game of the program folder. The GUI layer's
// rows are the drawing's, the devices', virtual keys' and application surface's the input's, hashing
// and base64 the data's: each library hands in its rows of the group.
#include "runner/platform_builtins.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/archive_header.h"
#include "data/ds_builders.h"
#include "data/file_layer.h"
#include "data/data_install.h"
#include "draw/draw_install.h"
#include "input/input_install.h"
#include "platform/desktop_session.h"
#include "runner/achievement_cache.h"
#include "runner/command_line.h"
#include "runner/platform_layer.h"
#include "runner/release_mode.h"
#include "runner/service_stubs.h"
#include "runner/startup.h"
#include "runtime/builtin_kit.h"
#include "runtime/services.h"
#include "runtime/console.h"
#include "runtime/constants.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/frame_clock.h"
#include "runtime/value.h"


namespace {

// Lowers the text but not the prefix, so the prefix must be given in lower case. The cast matters
// because std::tolower is undefined for negative char values, which bytes outside ASCII can be.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// ---- Queries of the system and the program ----

// The frame clock's source: the microsecond clock, or the fake one a harness puts in its place.
RZL_BUILTIN(F_GetTimer) { Result_Real(result, static_cast<double>(FrameClock_Now())); }
RZL_BUILTIN(F_GetPlatform) { Result_Real(result, Platform_GetOSType()); }
RZL_BUILTIN(F_GetDevice) { Result_Real(result, Platform_GetOSDevice()); }
RZL_BUILTIN(F_GetCPUDetails) { Result_Real(result, Platform_GetCPUDetails()); }
RZL_BUILTIN(F_OsGetConfig) { Result_String(result, g_ArchiveHeader.configName); }
// The game receives the index of a map, not the data itself.
RZL_BUILTIN(F_OsGetInfo) {
  const int32_t map = Platform_CreateOSInfoMap();
  const std::string id = Platform_GetMachineGuid();
  // The machine id is left out when the platform answers with its placeholder text, so a game
  // should test for the key. Longer ids are cut to 2047 characters.
  if (id != "NOT YET SUPPORTED") DsMapAddStringByIndex(map, "udid", id.substr(0, 2047).c_str());
  Result_Real(result, map);
}
RZL_BUILTIN(F_OsGetLanguage) { Result_String(result, Platform_GetLanguage()); }
RZL_BUILTIN(F_OsGetRegion) { Result_String(result, Platform_GetRegion().c_str()); }
// Shared by the rows that have nothing to report here, such as permissions, tilt and the keypad;
// it reads no arguments, so it fits rows of differing argument counts.
RZL_BUILTIN(F_Zero) { Result_Real(result, 0); }
RZL_BUILTIN(F_One) { Result_Real(result, 1); }
RZL_BUILTIN(F_EmptyString) { Result_String(result, ""); }
RZL_BUILTIN(F_OsIsNetworkConnected) { Result_Bool(result, Platform_IsNetworkConnected()); }
RZL_BUILTIN(F_OsIsPaused) { Result_Bool(result, Platform_IsPaused()); }
RZL_BUILTIN(F_WindowHasFocus) { Result_Bool(result, Window_HasFocus()); }
RZL_BUILTIN(F_OsPowersaveEnable) { Platform_PowerSave(Arg_GetBool(args, 0)); }
// An argument below 1 restores the four orientations the options allow. From 1 up just one is left
// on, the one whose position equals the value read: 0 gives true, false, false, false, and a value
// outside 0 to 3 would turn all four off.
RZL_BUILTIN(F_OsLockOrientation) {
  if (Arg_GetReal(args, 0) < 1) {
    const bool* o = g_RunnerOptions.orientation;
    Platform_SetOrientations(o[0], o[1], o[2], o[3]);
  } else {
    const double now = Platform_Zero();
    Platform_SetOrientations(now == 0, now == 1, now == 2, now == 3);
  }
  Result_Real(result, 0);
}
// A fixed answer; the argument its row declares is not read.
RZL_BUILTIN(F_UrlGetDomain) { Result_String(result, "localhost"); }

// ---- Display, GUI and application surface ----

RZL_BUILTIN(F_DisplayGetDpiX) { Result_Real(result, Platform_GetDpiX()); }
RZL_BUILTIN(F_DisplayGetDpiY) { Result_Real(result, Platform_GetDpiY()); }

// The sense is inverted: 0 turns release mode on, 1 turns it off.
RZL_BUILTIN(F_RzlReleaseMode) { Code_SetReleaseMode(Arg_GetReal(args, 0) < 0.5); }

// ---- Opening URLs and other games ----

RZL_BUILTIN(F_UrlOpen) {
  // Set before the checks, so the error returns leave a defined number in the result.
  Result_Real(result, 0);
  if (argc != 1) {
    Error_Report("Illegal argument count", false);
    return;
  }
  if (args[0].Kind() != VALUE_STRING) {
    Error_Report("Illegal argument type", false);
    return;
  }
  Result_Real(result, PlatformBuiltins_OpenUrl(Value_GetText(&args[0])));
}
// The further arguments (window target, size) are not read.
RZL_BUILTIN(F_UrlOpenMore) {
  // Shared by rows of two and three arguments, so it asks for at least one rather than an exact
  // count. Testing argc first keeps args[0] from being read when there are no arguments.
  Result_Real(result, 0);
  if (argc < 1 || args[0].Kind() != VALUE_STRING) {
    Error_Report(argc < 1 ? "Illegal argument count" : "Illegal argument type", false);
    return;
  }
  Result_Real(result, PlatformBuiltins_OpenUrl(Value_GetText(&args[0])));
}

// Of the four arguments its row declares, the first two are read: the archive's name and the save
// folder.
RZL_BUILTIN(F_KwgPlayerRun) {
  PlatformBuiltins_RunGame(Arg_GetString(args, 0), Arg_GetString(args, 1));
}
RZL_BUILTIN(F_KwgPlayerRestarted) { Result_Bool(result, !Run_FirstPass()); }
RZL_BUILTIN(F_KwgPlayerLaunchArgs) { Result_String(result, g_RunnerOptions.playerLaunchArgs.c_str()); }

// Each row pairs a name with its handler and argument count, as the url rows show with 1, 2 and 3.
// A builtin with two spellings has a row for each, both pointing at the same handler. The sequence
// of registration comes from kOrder, so a new builtin needs its name there as well as a row here.
const BuiltinRow kRunnerRows[] = {
    {"get_timer", &F_GetTimer, 0, 0},
    {"Tavi_GetTimer", &F_GetTimer, 0, 0},
    {"Tavi_GetPlatform", &F_GetPlatform, 0, 0},
    {"Tavi_GetDevice", &F_GetDevice, 0, 0},
    {"Tavi_GetCPUDetails", &F_GetCPUDetails, 0, 0},
    {"os_get_config", &F_OsGetConfig, 0, 0},
    {"Tavi_GetConfig", &F_OsGetConfig, 0, 0},
    {"os_get_info", &F_OsGetInfo, 0, 0},
    {"os_get_language", &F_OsGetLanguage, 0, 0},
    {"os_get_region", &F_OsGetRegion, 0, 0},
    {"os_request_permission", &F_Zero, 1, 0},
    {"os_check_permission", &F_Zero, 1, 0},
    {"code_is_compiled", &F_One, 0, 0},
    {"os_is_network_connected", &F_OsIsNetworkConnected, 0, 0},
    {"os_is_paused", &F_OsIsPaused, 0, 0},
    {"Tavi_OSPauseEvent", &F_OsIsPaused, 0, 0},
    {"window_has_focus", &F_WindowHasFocus, 0, 0},
    {"os_powersave_enable", &F_OsPowersaveEnable, 1, 0},
    {"os_lock_orientation", &F_OsLockOrientation, 1, 0},
    {"url_get_domain", &F_UrlGetDomain, 1, 0},
    {"extension_stubfunc_real", &F_Zero, 0, 0},
    {"extension_stubfunc_string", &F_EmptyString, 0, 0},
    {"display_get_dpi_x", &F_DisplayGetDpiX, 0, 0},
    {"display_get_dpi_y", &F_DisplayGetDpiY, 0, 0},
    {"rzl_release_mode", &F_RzlReleaseMode, 1, 0},
    {"device_get_tilt_x", &F_Zero, 0, 0},
    {"device_get_tilt_y", &F_Zero, 0, 0},
    {"device_get_tilt_z", &F_Zero, 0, 0},
    {"Tavi_GetTiltX", &F_Zero, 0, 0},
    {"Tavi_GetTiltY", &F_Zero, 0, 0},
    {"Tavi_GetTiltZ", &F_Zero, 0, 0},
    {"device_is_keypad_open", &F_Zero, 0, 0},
    {"Tavi_IsKeypadOpen", &F_Zero, 0, 0},
    {"url_open", &F_UrlOpen, 1, 0},
    {"Tavi_OpenURL", &F_UrlOpen, 1, 0},
    {"url_open_ext", &F_UrlOpenMore, 2, 0},
    {"Tavi_OpenURL_ext", &F_UrlOpenMore, 2, 0},
    {"url_open_full", &F_UrlOpenMore, 3, 0},
    {"Tavi_OpenURL_full", &F_UrlOpenMore, 3, 0},
    {"kwg_player_run", &F_KwgPlayerRun, 4, 0},
    {"kwg_player_restarted", &F_KwgPlayerRestarted, 0, 0},
    {"kwg_player_launch_args", &F_KwgPlayerLaunchArgs, 0, 0},
};

// Names the whole group, not just the rows above: base64_encode, for instance, has no row in
// kRunnerRows and comes from one of the tables the other libraries hand in.
constexpr const char* kOrder[] = {
    // The system and the program
    "get_timer",
    "Tavi_GetTimer",
    "Tavi_GetPlatform",
    "Tavi_GetDevice",
    "Tavi_GetCPUDetails",
    "os_get_config",
    "Tavi_GetConfig",
    "os_get_info",
    "os_get_language",
    "os_get_region",
    "os_request_permission",
    "os_check_permission",
    "code_is_compiled",
    "os_is_network_connected",
    "os_is_paused",
    "Tavi_OSPauseEvent",
    "window_has_focus",
    "os_powersave_enable",
    "os_lock_orientation",
    "url_get_domain",
    "extension_stubfunc_real",
    "extension_stubfunc_string",
    // Display, GUI and application surface
    "display_get_dpi_x",
    "display_get_dpi_y",
    "display_set_gui_size",
    "display_set_gui_maximise",
    "display_get_gui_width",
    "display_get_gui_height",
    "application_surface_enable",
    "application_surface_draw_enable",
    "application_surface_is_enabled",
    "application_get_position",
    "rzl_release_mode",
    // Devices
    "device_mouse_check_button",
    "Tavi_MouseCheckButton",
    "device_mouse_check_button_pressed",
    "Tavi_MouseCheckButtonPressed",
    "device_mouse_check_button_released",
    "Tavi_MouseCheckButtonReleased",
    "device_mouse_x",
    "Tavi_MouseX",
    "device_mouse_y",
    "Tavi_MouseY",
    "device_mouse_raw_x",
    "Tavi_MouseXRaw",
    "device_mouse_raw_y",
    "Tavi_MouseYRaw",
    "device_mouse_x_to_gui",
    "device_mouse_y_to_gui",
    "device_get_tilt_x",
    "device_get_tilt_y",
    "device_get_tilt_z",
    "Tavi_GetTiltX",
    "Tavi_GetTiltY",
    "Tavi_GetTiltZ",
    "device_is_keypad_open",
    "Tavi_IsKeypadOpen",
    // Virtual keys
    "virtual_key_add",
    "Tavi_AddVirtualKey",
    "virtual_key_delete",
    "Tavi_DeleteVirtualKey",
    "virtual_key_show",
    "Tavi_ShowVirtualKey",
    "virtual_key_hide",
    "Tavi_HideVirtualKey",
    // Texts and files
    "base64_encode",
    "base64_decode",
    "md5_string_utf8",
    "md5_string_unicode",
    "md5_file",
    "sha1_string_utf8",
    "sha1_string_unicode",
    "sha1_file",
    // URLs and other games
    "url_open",
    "Tavi_OpenURL",
    "url_open_ext",
    "Tavi_OpenURL_ext",
    "url_open_full",
    "Tavi_OpenURL_full",
    "kwg_player_run",
    "kwg_player_restarted",
    "kwg_player_launch_args",
};

// Whether a file begins as a data archive does.
bool LooksLikeArchive(const std::string& path) {
  // Tests the first four bytes for FORM or the same letters reversed. A file that cannot be opened
  // or is shorter than four bytes is no archive. The rest of the file is not looked at, so a match
  // does not mean the archive will load.
  FILE* f = File_OpenUTF8(path.c_str(), "rb");
  if (f == nullptr) return false;
  char magic[4] = {};
  const bool ok = std::fread(magic, 1, sizeof magic, f) == sizeof magic;
  std::fclose(f);
  return ok && (std::memcmp(magic, "FORM", 4) == 0 || std::memcmp(magic, "MROF", 4) == 0);
}

// The canonical form of a path inside the program folder, or "" when it leads out of it.
std::string ProgramFolderFile(const char* name) {
  const std::string mapped = LoadSave_BundlePath(name);
  const char* folder = LoadSave_GetProgramDirectory();
  // With no program folder known there is nothing the path could lie inside, so the file is
  // refused instead of being checked against an empty folder.
  if (mapped.empty() || folder == nullptr || folder[0] == '\0') return std::string();
  return File_CanonicalFileInside(mapped.c_str(), folder);
}

struct PlatformConstant {
  const char* name;
  double value;
};
// Several names share a value on purpose of lookup by name: os_win32 and os_windows are both 0,
// device_ios_ipad and device_tablet both 2, so a number does not lead back to one name. Each
// os_llvm_ value is its plain counterpart plus 65536, as with os_linux 6 and os_llvm_linux 65542.
const PlatformConstant kConstants[] = {
    {"os_unknown", -1}, {"os_win32", 0}, {"os_windows", 0}, {"os_macosx", 1}, {"os_psp", 2}, {"os_ios", 3},
    {"os_android", 4}, {"os_symbian", 5}, {"os_linux", 6}, {"os_winphone", 7}, {"os_tizen", 8},
    {"os_win8native", 9}, {"os_wiiu", 10}, {"os_3ds", 11}, {"os_psvita", 12}, {"os_bb10", 13}, {"os_ps4", 14},
    {"os_xboxone", 15}, {"os_ps3", 16}, {"os_xbox360", 17}, {"os_uwp", 18}, {"os_amazon", 19},
    {"os_llvm_win32", 65536}, {"os_llvm_macosx", 65537}, {"os_llvm_psp", 65538}, {"os_llvm_ios", 65539},
    {"os_llvm_android", 65540}, {"os_llvm_symbian", 65541}, {"os_llvm_linux", 65542}, {"os_llvm_winphone", 65543},
    {"device_ios_unknown", -1}, {"device_ios_iphone", 0}, {"device_ios_iphone_retina", 1}, {"device_ios_ipad", 2},
    {"device_ios_ipad_retina", 3}, {"device_ios_iphone5", 4}, {"device_emulator", 256}, {"device_tablet", 2},
    {"browser_not_a_browser", -1}, {"browser_unknown", 0}, {"browser_ie", 1}, {"browser_firefox", 2},
    {"browser_chrome", 3}, {"browser_safari", 4}, {"browser_safari_mobile", 5}, {"browser_opera", 6},
    {"browser_android_default", 7}, {"browser_windows_store", 8}, {"browser_tizen", 9}, {"browser_ie_mobile", 10},
    {"of_challenge_win", 0}, {"of_challenge_lose", 1}, {"of_challenge_tie", 2}, {"leaderboard_type_number", 0},
    {"leaderboard_type_time_mins_secs", 1},
    {"achievement_our_info", 1002}, {"achievement_friends_info", 1003}, {"achievement_leaderboard_info", 1004},
    {"achievement_achievement_info", 1005}, {"achievement_pic_loaded", 1006},
    {"achievement_challenge_completed", 1007}, {"achievement_challenge_completed_by_remote", 1008},
    {"achievement_challenge_received", 1009}, {"achievement_challenge_list_received", 1010},
    {"achievement_challenge_launched", 1011},
    {"achievement_filter_all_players", 0}, {"achievement_filter_friends_only", 1},
    {"achievement_filter_favorites_only", 2}, {"achievement_filter_friends_alt", 3},
    {"achievement_type_achievement_challenge", 0}, {"achievement_type_achievement_score", 1},
    {"asset_unknown", -1}, {"asset_object", 0}, {"asset_sprite", 1}, {"asset_sound", 2}, {"asset_room", 3},
    {"asset_background", 4}, {"asset_path", 5}, {"asset_script", 6}, {"asset_font", 7}, {"asset_timeline", 8},
    {"ds_type_map", 1}, {"ds_type_list", 2}, {"ds_type_stack", 3}, {"ds_type_queue", 4}, {"ds_type_grid", 5},
    {"ds_type_priority", 6},
    {"fb_login_default", 0}, {"fb_login_fallback_to_webview", 1}, {"fb_login_no_fallback_to_webview", 2},
    {"fb_login_forcing_webview", 3}, {"fb_login_use_system_account", 4}, {"fb_login_forcing_safari", 5},
};

// Version2Mode must be settled before this runs, as it decides whether os_psp is added;
// os_llvm_psp is added either way.
void RegisterPlatformConstants() {
  for (const PlatformConstant& c : kConstants) {
    // os_psp belongs to the older games only.
    if (Version2Mode && std::strcmp(c.name, "os_psp") == 0) continue;
    Constant_AddReal(c.name, c.value);
  }
}

}  // namespace

// Sorts the text into a file or a URL and returns what the platform's opener returns, or 0 after
// reporting an error. A null url is treated as an empty text, which has no colon and so takes the
// file branch.
double PlatformBuiltins_OpenUrl(const char* url) {
  const std::string text = url != nullptr ? url : "";
  // The position of the first colon decides. None, as in readme.html, means a file name, and one
  // at index 1, as in C:/readme.html, is a drive letter rather than a protocol. In https: it
  // stands at 5 and in mailto: at 6, so both count as URLs.
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 1) {
    // A file of the save area or the program folder, handed over as a file URL of its full path.
    std::string path;
    // The save area is asked first, so a saved file hides an included file of the same name.
    if (LoadSave_SaveFileExists(text.c_str())) {
      path = LoadSave_SavePath(text.c_str());
    } else if (LoadSave_BundleFileExists(text.c_str())) {
      path = LoadSave_BundlePath(text.c_str());
    }
    // Reached with an empty path when the name is found in neither place, for example a web
    // address typed without its protocol.
    if (path.empty()) {
      Error_Report("Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
                   "included file.",
                   false);
      return 0;
    }
    // The full path makes the URL independent of the working directory. This call goes straight to
    // the platform, so the refusal of file URLs below applies to text the game wrote, not to a
    // file found here.
    return Platform_OpenURL(("file:" + File_GetFullPath(path.c_str())).c_str());
  }
  if (StartsWithNoCase(text, "file:/")) {
    Error_Report("file URI protocol not support.", false);
    return 0;
  }
  return Platform_OpenURL(text.c_str());
}

// Checks the archive first and the save folder second, and requests the change once both have
// passed. On a refusal it reports an error and returns false, leaving the running game as it was.
bool PlatformBuiltins_RunGame(const char* game, const char* saveFolder) {
  // A null or empty name becomes an empty path, which the next test refuses before any file is
  // opened.
  const std::string path = game != nullptr && game[0] != '\0' ? ProgramFolderFile(game) : std::string();
  if (path.empty() || !LooksLikeArchive(path)) {
    DebugConsole.Output("kwg_player_run: %s is not a game archive of the program folder\n",
                        game != nullptr ? game : "");
    Error_Report("kwg_player_run: only game archives of the program folder can be started", false);
    return false;
  }
  // The save folder is optional: null or empty leaves the prefix empty and is no error. A given
  // folder that yields no path in the save area is refused.
  std::string savePrefix;
  if (saveFolder != nullptr && saveFolder[0] != '\0') {
    savePrefix = LoadSave_SavePath(saveFolder);
    if (savePrefix.empty()) {
      Error_Report("kwg_player_run: the save folder must lie in the save area", false);
      return false;
    }
  }
  // This records a request and does not start the game here. The current step goes on, and
  // Mainloop_Process turns the request into a quit after the frame has ended, so true means
  // requested, not running.
  Run_RequestGameChange(path.c_str(), savePrefix.c_str());
  DebugConsole.Output("Launching game from kwg_player_run..\n");
  return true;
}

void PlatformBuiltins_RegisterFunctions() {
  AchievementCache_Start();
  // Merges the rows of the drawing, input and data libraries with the runner's own into the
  // sequence of kOrder; the service stubs register theirs separately afterwards.
  Builtin_AddRowsInOrder(kOrder, {kDrawPlatformRows, kInputPlatformRows, kDataPlatformRows, BuiltinRowSpan_Of(kRunnerRows)});
  ServiceStubs_RegisterFunctions();
}

void PlatformBuiltins_FillTables() {
  PlatformLayer_Install();
  // Hands over the function without calling it: the constants are added when the runtime asks for
  // them, and Version2Mode is read at that moment.
  g_Services.registerPlatformConstants = &RegisterPlatformConstants;
}
