// The platform builtins: the system, the display and the GUI layer's size, the application surface
// switches, the pointer devices, the virtual keys, hashing and base64, opening URLs and launching
// another game of the program folder.
#include "runner/platform_builtins.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_header.h"
#include "data/checksum.h"
#include "data/ds_builders.h"
#include "data/file_layer.h"
#include "draw/room_draw.h"
#include "runtime/draw_interface.h"
#include "gfx/surface.h"
#include "platform/desktop_session.h"
#include "runner/achievement_cache.h"
#include "runner/command_line.h"
#include "input/io_state.h"
#include "input/keyboard_builtins.h"
#include "runner/platform_layer.h"
#include "runner/release_mode.h"
#include "runner/service_stubs.h"
#include "runner/startup.h"
#include "input/virtual_keys.h"
#include "runner/window.h"
#include "input/window_mapping.h"
#include "runtime/builtin_kit.h"
#include "runtime/services.h"
#include "runtime/console.h"
#include "runtime/constants.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/frame_clock.h"
#include "runtime/utf8.h"
#include "runtime/value.h"


namespace {

constexpr double kNoOffset = 2147483648.0;
constexpr size_t kHashPiece = 2048;

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool IsDevice(int32_t device) { return device >= 0 && device < kMouseDeviceCount; }

// ---- Queries of the system and the program ----

// The frame clock's source: the microsecond clock, or the fake one a harness puts in its place.
RZL_BUILTIN(F_GetTimer) { Result_Real(result, static_cast<double>(FrameClock_Now())); }
RZL_BUILTIN(F_GetPlatform) { Result_Real(result, Platform_GetOSType()); }
RZL_BUILTIN(F_GetDevice) { Result_Real(result, Platform_GetOSDevice()); }
RZL_BUILTIN(F_GetCPUDetails) { Result_Real(result, Platform_GetCPUDetails()); }
RZL_BUILTIN(F_OsGetConfig) { Result_String(result, g_ArchiveHeader.configName); }
RZL_BUILTIN(F_OsGetInfo) {
  const int32_t map = Platform_CreateOSInfoMap();
  const std::string id = Platform_GetMachineGuid();
  if (id != "NOT YET SUPPORTED") DsMapAddStringByIndex(map, "udid", id.substr(0, 2047).c_str());
  Result_Real(result, map);
}
RZL_BUILTIN(F_OsGetLanguage) { Result_String(result, Platform_GetLanguage()); }
RZL_BUILTIN(F_OsGetRegion) { Result_String(result, Platform_GetRegion().c_str()); }
RZL_BUILTIN(F_Zero) { Result_Real(result, 0); }
RZL_BUILTIN(F_One) { Result_Real(result, 1); }
RZL_BUILTIN(F_EmptyString) { Result_String(result, ""); }
RZL_BUILTIN(F_OsIsNetworkConnected) { Result_Bool(result, Platform_IsNetworkConnected()); }
RZL_BUILTIN(F_OsIsPaused) { Result_Bool(result, Platform_IsPaused()); }
RZL_BUILTIN(F_WindowHasFocus) { Result_Bool(result, Window_HasFocus()); }
RZL_BUILTIN(F_OsPowersaveEnable) { Platform_PowerSave(Arg_GetBool(args, 0)); }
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
RZL_BUILTIN(F_UrlGetDomain) { Result_String(result, "localhost"); }

// ---- Display, GUI and application surface ----

RZL_BUILTIN(F_DisplayGetDpiX) { Result_Real(result, Platform_GetDpiX()); }
RZL_BUILTIN(F_DisplayGetDpiY) { Result_Real(result, Platform_GetDpiY()); }

void ResetGuiTransform() {
  g_RoomDraw.guiMaxOffsetX = kNoOffset;
  g_RoomDraw.guiMaxOffsetY = kNoOffset;
  g_RoomDraw.guiMaxScaleX = 1.0f;
  g_RoomDraw.guiMaxScaleY = 1.0f;
}
RZL_BUILTIN(F_DisplaySetGuiSize) {
  g_RoomDraw.guiWidth = Arg_GetInt32(args, 0);
  g_RoomDraw.guiHeight = Arg_GetInt32(args, 1);
  ResetGuiTransform();
  g_RoomDraw.guiMaximise = false;
  if (g_RoomDraw.inGuiPass) Graphics_SetGUIView();
  Result_Real(result, 0);
}
RZL_BUILTIN(F_DisplaySetGuiMaximise) {
  ResetGuiTransform();
  g_RoomDraw.guiMaximise = true;
  g_RoomDraw.guiWidth = -1;
  g_RoomDraw.guiHeight = -1;
  if (argc > 0) g_RoomDraw.guiMaxScaleX = static_cast<float>(Arg_GetReal(args, 0));
  if (argc > 1) g_RoomDraw.guiMaxScaleY = static_cast<float>(Arg_GetReal(args, 1));
  if (argc > 2) g_RoomDraw.guiMaxOffsetX = static_cast<float>(Arg_GetReal(args, 2));
  if (argc > 3) g_RoomDraw.guiMaxOffsetY = static_cast<float>(Arg_GetReal(args, 3));
  if (g_RoomDraw.inGuiPass) Graphics_SetGUIView();
}
RZL_BUILTIN(F_DisplayGetGuiWidth) {
  Result_Real(result, g_RoomDraw.guiWidth >= 0 ? g_RoomDraw.guiWidth : Platform_GetDisplayWidth());
}
RZL_BUILTIN(F_DisplayGetGuiHeight) {
  Result_Real(result, g_RoomDraw.guiHeight >= 0 ? g_RoomDraw.guiHeight : Platform_GetDisplayHeight());
}
RZL_BUILTIN(F_ApplicationSurfaceEnable) {
  if (g_AppSurface.enabled) {
    g_ApplicationSurface.width = static_cast<int32_t>(g_ArchiveHeader.windowWidth);
    g_ApplicationSurface.height = static_cast<int32_t>(g_ArchiveHeader.windowHeight);
  }
  g_AppSurface.enabled = Arg_GetReal(args, 0) > 0.5;
}
RZL_BUILTIN(F_ApplicationSurfaceDrawEnable) { g_AppSurface.autoDraw = Arg_GetReal(args, 0) > 0.5; }
RZL_BUILTIN(F_ApplicationSurfaceIsEnabled) { Result_Bool(result, g_AppSurface.enabled); }
RZL_BUILTIN(F_ApplicationGetPosition) {
  const IntRect r = Window_GetAppSurfaceRect();
  const double values[4] = {static_cast<double>(r.left), static_cast<double>(r.top), static_cast<double>(r.right),
                            static_cast<double>(r.bottom)};
  Result_RealArray(result, values, 4);
}
RZL_BUILTIN(F_RzlReleaseMode) { Code_SetReleaseMode(Arg_GetReal(args, 0) < 0.5); }

// ---- Devices ----

template <MouseArray Which>
RZL_BUILTIN(F_DeviceMouseCheck) {
  const int32_t device = Arg_GetInt32(args, 0);
  const int32_t button = Arg_GetInt32(args, 1);
  Result_Bool(result, IsDevice(device) && MouseButton_Check(Which, button, device));
}
RZL_BUILTIN(F_DeviceMouseX) { Result_Real(result, IO_DeviceMouseX(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_DeviceMouseY) { Result_Real(result, IO_DeviceMouseY(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_DeviceMouseRawX) { Result_Real(result, Device_GetRawMouseX(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_DeviceMouseRawY) { Result_Real(result, Device_GetRawMouseY(Arg_GetInt32(args, 0))); }
template <bool Y>
RZL_BUILTIN(F_DeviceMouseToGui) {
  const int32_t device = Arg_GetInt32(args, 0);
  if (!IsDevice(device)) return;
  float gx = 0, gy = 0;
  Platform_MouseToGUI(static_cast<float>(IO_DeviceWindowX(device)), static_cast<float>(IO_DeviceWindowY(device)), &gx,
                      &gy);
  Result_Real(result, std::floor(Y ? gy : gx));
}

// ---- Virtual keys ----

// The entry of a handle, or -1 after the non-fatal report.
int32_t VirtualKeyEntry(const RValue* args) {
  const int32_t entry = Arg_GetInt32(args, 0) - 1;
  if (entry < 0 || entry >= VirtualKeys_Count() || VirtualKeys_Table() == nullptr) {
    Error_Report("Illegal virtual key handle", false);
    return -1;
  }
  return entry;
}
RZL_BUILTIN(F_VirtualKeyAdd) {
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
  k.x2 = k.x1 + k.w;
  k.y2 = k.y1 + k.h;
  k.key = Arg_GetInt32(args, 4);
  k.button = 0;
  k.u = 0;
  k.v = 0;
  k.id = static_cast<int16_t>(slot);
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
  if (entry >= 0) VirtualKeys_Table()[entry].flags &= static_cast<uint16_t>(~kVirtualKeyShown);
}

// ---- Texts and files ----

RZL_BUILTIN(F_Base64Encode) {
  const char* text = Arg_GetString(args, 0);
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  std::vector<char> out(Base64_EncodedSize(length));
  Base64_Encode(text, length, out.data());
  Result_String(result, out.data());
}
RZL_BUILTIN(F_Base64Decode) {
  const char* text = Arg_GetString(args, 0);
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  std::vector<uint8_t> out(length / 4 * 3 + 4);
  Base64_Decode(text != nullptr ? text : "", out.size(), out.data(), true);
  Result_String(result, reinterpret_cast<const char*>(out.data()));
}

// 16-bit little-endian units, one a character (its code cut to 16 bits).
std::vector<uint8_t> Utf16Units(const char* text) {
  std::vector<uint8_t> units;
  if (text == nullptr) return units;
  const char* cursor = text;
  while (*cursor != '\0') {
    const uint32_t unit = static_cast<uint32_t>(Utf8_Decode(&cursor)) & 0xFFFF;
    units.push_back(static_cast<uint8_t>(unit));
    units.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return units;
}

void Md5Result(RValue& result, const void* bytes, size_t length) {
  Md5Context c;
  Md5_Init(&c);
  Md5_Update(&c, bytes, length);
  Md5_Final(&c);
  char hex[33];
  Md5_DigestHex(&c, hex);
  Result_String(result, hex);
}
void Sha1Result(RValue& result, const void* bytes, size_t length) {
  Sha1Context c;
  Sha1_Reset(&c);
  Sha1_Input(&c, bytes, length);
  Sha1_Result(&c);
  char hex[41];
  Sha1_DigestHex(&c, hex);
  Result_String(result, hex);
}
RZL_BUILTIN(F_Md5StringUtf8) {
  const char* text = Arg_GetString(args, 0);
  Md5Result(result, text, text != nullptr ? std::strlen(text) : 0);
}
RZL_BUILTIN(F_Md5StringUnicode) {
  const std::vector<uint8_t> units = Utf16Units(Arg_GetString(args, 0));
  Md5Result(result, units.data(), units.size());
}
RZL_BUILTIN(F_Sha1StringUtf8) {
  const char* text = Arg_GetString(args, 0);
  Sha1Result(result, text, text != nullptr ? std::strlen(text) : 0);
}
RZL_BUILTIN(F_Sha1StringUnicode) {
  const std::vector<uint8_t> units = Utf16Units(Arg_GetString(args, 0));
  Sha1Result(result, units.data(), units.size());
}

// Feeds the file of the read rule (save area, then program folder) to the hash in pieces; false when
// neither place has a file that opens, which gives the empty string.
template <typename Feed>
bool HashFile(const char* name, Feed feed) {
  if (name == nullptr) return false;
  const std::string path = LoadSave_ReadPath(name);
  if (path.empty()) return false;
  FILE* f = File_OpenUTF8(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t piece[kHashPiece];
  size_t n = 0;
  while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) feed(piece, n);
  std::fclose(f);
  return true;
}
RZL_BUILTIN(F_Md5File) {
  Md5Context c;
  Md5_Init(&c);
  if (!HashFile(Arg_GetString(args, 0), [&c](const uint8_t* b, size_t n) { Md5_Update(&c, b, n); })) {
    Result_String(result, "");
    return;
  }
  Md5_Final(&c);
  char hex[33];
  Md5_DigestHex(&c, hex);
  Result_String(result, hex);
}
RZL_BUILTIN(F_Sha1File) {
  Sha1Context c;
  Sha1_Reset(&c);
  if (!HashFile(Arg_GetString(args, 0), [&c](const uint8_t* b, size_t n) { Sha1_Input(&c, b, n); })) {
    Result_String(result, "");
    return;
  }
  Sha1_Result(&c);
  char hex[41];
  Sha1_DigestHex(&c, hex);
  Result_String(result, hex);
}

// ---- Opening URLs and other games ----

RZL_BUILTIN(F_UrlOpen) {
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
  Result_Real(result, 0);
  if (argc < 1 || args[0].Kind() != VALUE_STRING) {
    Error_Report(argc < 1 ? "Illegal argument count" : "Illegal argument type", false);
    return;
  }
  Result_Real(result, PlatformBuiltins_OpenUrl(Value_GetText(&args[0])));
}

RZL_BUILTIN(F_KwgPlayerRun) {
  PlatformBuiltins_RunGame(Arg_GetString(args, 0), Arg_GetString(args, 1));
}
RZL_BUILTIN(F_KwgPlayerRestarted) { Result_Bool(result, !Run_FirstPass()); }
RZL_BUILTIN(F_KwgPlayerLaunchArgs) { Result_String(result, g_RunnerOptions.playerLaunchArgs.c_str()); }

const BuiltinRow kRows[] = {
    // The system and the program
    {"get_timer", F_GetTimer, 0, 0},
    {"Tavi_GetTimer", F_GetTimer, 0, 0},
    {"Tavi_GetPlatform", F_GetPlatform, 0, 0},
    {"Tavi_GetDevice", F_GetDevice, 0, 0},
    {"Tavi_GetCPUDetails", F_GetCPUDetails, 0, 0},
    {"os_get_config", F_OsGetConfig, 0, 0},
    {"Tavi_GetConfig", F_OsGetConfig, 0, 0},
    {"os_get_info", F_OsGetInfo, 0, 0},
    {"os_get_language", F_OsGetLanguage, 0, 0},
    {"os_get_region", F_OsGetRegion, 0, 0},
    {"os_request_permission", F_Zero, 1, 0},
    {"os_check_permission", F_Zero, 1, 0},
    {"code_is_compiled", F_One, 0, 0},
    {"os_is_network_connected", F_OsIsNetworkConnected, 0, 0},
    {"os_is_paused", F_OsIsPaused, 0, 0},
    {"Tavi_OSPauseEvent", F_OsIsPaused, 0, 0},
    {"window_has_focus", F_WindowHasFocus, 0, 0},
    {"os_powersave_enable", F_OsPowersaveEnable, 1, 0},
    {"os_lock_orientation", F_OsLockOrientation, 1, 0},
    {"url_get_domain", F_UrlGetDomain, 1, 0},
    {"extension_stubfunc_real", F_Zero, 0, 0},
    {"extension_stubfunc_string", F_EmptyString, 0, 0},
    // Display, GUI and application surface
    {"display_get_dpi_x", F_DisplayGetDpiX, 0, 0},
    {"display_get_dpi_y", F_DisplayGetDpiY, 0, 0},
    {"display_set_gui_size", F_DisplaySetGuiSize, 2, 0},
    {"display_set_gui_maximise", F_DisplaySetGuiMaximise, 2, 0},
    {"display_get_gui_width", F_DisplayGetGuiWidth, 0, 0},
    {"display_get_gui_height", F_DisplayGetGuiHeight, 0, 0},
    {"application_surface_enable", F_ApplicationSurfaceEnable, 1, 0},
    {"application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1, 0},
    {"application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0, 0},
    {"application_get_position", F_ApplicationGetPosition, 0, 0},
    {"rzl_release_mode", F_RzlReleaseMode, 1, 0},
    // Devices
    {"device_mouse_check_button", F_DeviceMouseCheck<MouseArray::kDown>, 2, 0},
    {"Tavi_MouseCheckButton", F_DeviceMouseCheck<MouseArray::kDown>, 2, 0},
    {"device_mouse_check_button_pressed", F_DeviceMouseCheck<MouseArray::kPressed>, 2, 0},
    {"Tavi_MouseCheckButtonPressed", F_DeviceMouseCheck<MouseArray::kPressed>, 2, 0},
    {"device_mouse_check_button_released", F_DeviceMouseCheck<MouseArray::kReleased>, 2, 0},
    {"Tavi_MouseCheckButtonReleased", F_DeviceMouseCheck<MouseArray::kReleased>, 2, 0},
    {"device_mouse_x", F_DeviceMouseX, 1, 0},
    {"Tavi_MouseX", F_DeviceMouseX, 1, 0},
    {"device_mouse_y", F_DeviceMouseY, 1, 0},
    {"Tavi_MouseY", F_DeviceMouseY, 1, 0},
    {"device_mouse_raw_x", F_DeviceMouseRawX, 1, 0},
    {"Tavi_MouseXRaw", F_DeviceMouseRawX, 1, 0},
    {"device_mouse_raw_y", F_DeviceMouseRawY, 1, 0},
    {"Tavi_MouseYRaw", F_DeviceMouseRawY, 1, 0},
    {"device_mouse_x_to_gui", F_DeviceMouseToGui<false>, 1, 0},
    {"device_mouse_y_to_gui", F_DeviceMouseToGui<true>, 1, 0},
    {"device_get_tilt_x", F_Zero, 0, 0},
    {"device_get_tilt_y", F_Zero, 0, 0},
    {"device_get_tilt_z", F_Zero, 0, 0},
    {"Tavi_GetTiltX", F_Zero, 0, 0},
    {"Tavi_GetTiltY", F_Zero, 0, 0},
    {"Tavi_GetTiltZ", F_Zero, 0, 0},
    {"device_is_keypad_open", F_Zero, 0, 0},
    {"Tavi_IsKeypadOpen", F_Zero, 0, 0},
    // Virtual keys
    {"virtual_key_add", F_VirtualKeyAdd, 5, 0},
    {"Tavi_AddVirtualKey", F_VirtualKeyAdd, 5, 0},
    {"virtual_key_delete", F_VirtualKeyDelete, 1, 0},
    {"Tavi_DeleteVirtualKey", F_VirtualKeyDelete, 1, 0},
    {"virtual_key_show", F_VirtualKeyShow, 1, 0},
    {"Tavi_ShowVirtualKey", F_VirtualKeyShow, 1, 0},
    {"virtual_key_hide", F_VirtualKeyHide, 1, 0},
    {"Tavi_HideVirtualKey", F_VirtualKeyHide, 1, 0},
    // Texts and files
    {"base64_encode", F_Base64Encode, 1, 0},
    {"base64_decode", F_Base64Decode, 1, 0},
    {"md5_string_utf8", F_Md5StringUtf8, 1, 0},
    {"md5_string_unicode", F_Md5StringUnicode, 1, 0},
    {"md5_file", F_Md5File, 1, 0},
    {"sha1_string_utf8", F_Sha1StringUtf8, 1, 0},
    {"sha1_string_unicode", F_Sha1StringUnicode, 1, 0},
    {"sha1_file", F_Sha1File, 1, 0},
    // URLs and other games
    {"url_open", F_UrlOpen, 1, 0},
    {"Tavi_OpenURL", F_UrlOpen, 1, 0},
    {"url_open_ext", F_UrlOpenMore, 2, 0},
    {"Tavi_OpenURL_ext", F_UrlOpenMore, 2, 0},
    {"url_open_full", F_UrlOpenMore, 3, 0},
    {"Tavi_OpenURL_full", F_UrlOpenMore, 3, 0},
    {"kwg_player_run", F_KwgPlayerRun, 4, 0},
    {"kwg_player_restarted", F_KwgPlayerRestarted, 0, 0},
    {"kwg_player_launch_args", F_KwgPlayerLaunchArgs, 0, 0},
};

// Whether a file begins as a data archive does.
bool LooksLikeArchive(const std::string& path) {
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
  if (mapped.empty() || folder == nullptr || folder[0] == '\0') return std::string();
  return File_CanonicalFileInside(mapped.c_str(), folder);
}

struct PlatformConstant {
  const char* name;
  double value;
};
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

void RegisterPlatformConstants() {
  for (const PlatformConstant& c : kConstants) {
    // os_psp belongs to the older games only.
    if (Version2Mode && std::strcmp(c.name, "os_psp") == 0) continue;
    Constant_AddReal(c.name, c.value);
  }
}

}  // namespace

double PlatformBuiltins_OpenUrl(const char* url) {
  const std::string text = url != nullptr ? url : "";
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 1) {
    // A file of the save area or the program folder, handed over as a file URL of its full path.
    std::string path;
    if (LoadSave_SaveFileExists(text.c_str())) {
      path = LoadSave_SavePath(text.c_str());
    } else if (LoadSave_BundleFileExists(text.c_str())) {
      path = LoadSave_BundlePath(text.c_str());
    }
    if (path.empty()) {
      Error_Report("Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
                   "included file.",
                   false);
      return 0;
    }
    return Platform_OpenURL(("file:" + File_GetFullPath(path.c_str())).c_str());
  }
  if (StartsWithNoCase(text, "file:/")) {
    Error_Report("file URI protocol not support.", false);
    return 0;
  }
  return Platform_OpenURL(text.c_str());
}

bool PlatformBuiltins_RunGame(const char* game, const char* saveFolder) {
  const std::string path = game != nullptr && game[0] != '\0' ? ProgramFolderFile(game) : std::string();
  if (path.empty() || !LooksLikeArchive(path)) {
    DebugConsole.Output("kwg_player_run: %s is not a game archive of the program folder\n",
                        game != nullptr ? game : "");
    Error_Report("kwg_player_run: only game archives of the program folder can be started", false);
    return false;
  }
  std::string savePrefix;
  if (saveFolder != nullptr && saveFolder[0] != '\0') {
    savePrefix = LoadSave_SavePath(saveFolder);
    if (savePrefix.empty()) {
      Error_Report("kwg_player_run: the save folder must lie in the save area", false);
      return false;
    }
  }
  Run_RequestGameChange(path.c_str(), savePrefix.c_str());
  DebugConsole.Output("Launching game from kwg_player_run..\n");
  return true;
}

int32_t Device_GetRawMouseX(int32_t device) { return IsDevice(device) ? IO_DeviceWindowX(device) : 0; }
int32_t Device_GetRawMouseY(int32_t device) { return IsDevice(device) ? IO_DeviceWindowY(device) : 0; }

// The one GUI transform: the virtual keys and the gestures map their points through it as well.
void Platform_MouseToGUI(float x, float y, float* guiX, float* guiY) { g_Draw.mouseToGui(x, y, guiX, guiY); }

void PlatformBuiltins_RegisterFunctions() {
  AchievementCache_Start();
  Builtin_AddRows(kRows);
  ServiceStubs_RegisterFunctions();
}

void PlatformBuiltins_FillTables() {
  PlatformLayer_Install();
  g_Services.registerPlatformConstants = &RegisterPlatformConstants;
}
