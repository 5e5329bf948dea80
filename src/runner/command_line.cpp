/*
 * Turns launch words and options.ini into runner settings. ParseCommandLine resets the per-pass
 * settings, records every word as a parameter, then applies the options from left to right, either
 * to g_RunnerOptions or straight to the subsystem concerned. The INI reader works on the same
 * structure and uses the marks left by the command line to decide which timing settings it may
 * still apply. Options_LoadIniFile is reached through an archive hook, so the hook has to be
 * installed before a load that should read options.ini. CommandLine_GameChange builds a word list
 * in the form the parser takes.
 */
#include "runner/command_line.h"

#include <cstdlib>
#include <cstring>

#include "data/file_layer.h"
#include "data/ini_file.h"
#include "platform/timing.h"
#include "archive/archive.h"
#include "input/input_settings.h"
#include "input/window_input.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/object.h"

RunnerOptions g_RunnerOptions;

namespace {

constexpr int32_t kOverlayShown = 2;
constexpr int32_t kOverlayAudioDebug = 0x10;

// Shared by -debug and the INI key Debug, so the overlay and the physics assert hook are switched
// on together from either place.
void ShowDebugOverlay() {
  g_RunnerOptions.debugOverlayFlags = kOverlayShown;
  g_RunnerOptions.physicsAssertHook = true;
}

// A log path goes into the console settings' fixed buffer; one that does not fit is refused rather
// than cut, so that no other file is written.
bool StartsWith(const std::string& text, const char* prefix) {
  // A text shorter than the prefix compares as unequal, so no length check is needed first.
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The launch arguments of a player-prefix word: the rest after "rzplayer://" or "rzplayer:",
// without one trailing "/".
std::string PlayerLaunchArgs(const std::string& word) {
  std::string rest = StartsWith(word, "rzplayer://") ? word.substr(11) : word.substr(9);
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  return rest;
}

// The number of an INI key, or false when the key is missing.
bool IniNumber(const IniFile* ini, const char* section, const char* key, int32_t* out) {
  const IniKey* k = ini->FindKey(section, key);
  // The output is untouched when the key is missing. A value that is not a number still counts as
  // present and reads as 0.
  if (k == nullptr || k->value == nullptr) return false;
  *out = std::atoi(k->value);
  return true;
}

}  // namespace

int32_t ParseCommandLine(const std::vector<std::string>& args) {
  RunnerOptions& o = g_RunnerOptions;
  // Only the settings up to the parameter list are reset here; the other options keep their values
  // from an earlier pass unless a word sets them again.
  o.extensionFlag = false;
  Input_ClearRecording();
  o.noAudio = false;
  o.debugOverlayFlags = 0;
  Code_SetExecutionOff(false);
  Archive_SetInAWindow(false);

  Parameters_Clear();
  // Done before any option is read, so the list holds the program name, the options and their
  // arguments alike, including words the parser does not know.
  for (const std::string& word : args) Parameters_Add(word.c_str());

  size_t i = 0;
  // The next word as the current option's argument; empty when the line ends.
  auto argument = [&]() -> std::string {
    if (i + 1 >= args.size()) {
      // Moving the index to the end finishes the outer loop and makes a second request in the same
      // option come back empty too. An argument is taken whatever it looks like: "-game -trace"
      // makes "-trace" the file name and does not switch tracing on.
      i = args.size();
      return {};
    }
    return args[++i];
  };

  for (i = 0; i < args.size(); ++i) {
    const std::string& t = args[i];
    if (t == "-debug") {
      // Takes effect only if no game file is set at the moment this word is reached.
      if (g_Archive.gameFile == nullptr) ShowDebugOverlay();
    } else if (t == "-trace") {
      o.scriptCallTrace = true;
    } else if (t == "-vmtrace") {
      Object_SetCreationTrace(true);
    } else if (t == "-ext") {
      o.extensionFlag = true;
    } else if (t == "-noerrors") {
      Error_SetDialogs(false);
    } else if (t == "-oldexec") {
      Code_SetExecutionOff(true);
    } else if (t == "-noaudio") {
      o.noAudio = true;
    } else if (t == "-inawindow") {
      Archive_SetInAWindow(true);
    } else if (t == "-game") {
      const std::string file = argument();
      Archive_SetGameFile(file.c_str());
    } else if (t == "-exit") {
      o.exitGame = argument();
      o.hasExitGame = true;
    } else if (t == "-dir") {
      o.dir = argument();
    } else if (t == "-record") {
      Input_SetRecord(argument());
    } else if (t == "-steam") {
      o.steam = true;
    } else if (t == "-software") {
      o.softwareVertices = true;
    } else if (t == "-intel") {
      o.intelWorkarounds = true;
    } else if (t == "-audiodebug") {
      o.debugOverlayFlags |= kOverlayAudioDebug;
    } else if (t == "-networkdebug") {
      o.networkDebug = true;
    } else if (t == "-vanillaGFX") {
      o.vanillaGraphics = true;
    } else if (t == "-playback") {
      Input_SetPlayback(argument());
    } else if (t == "-output") {
      Console_SetOutputLog(argument().c_str());
    } else if (t == "-debugoutput") {
      Console_SetDebugLog(argument().c_str());
      Console_EnableStartupOutput(true);
    } else if (t == "-headless") {
      Console_SetHeadless(true);
    } else if (t == "-profiledump") {
      o.profileDumpFile = argument();
      // Must follow the file name, since each call to argument() moves one word on. "-profiledump
      // out.txt" at the end of the line gives an empty second word, which reads as 0.
      o.profileDumpInterval = std::atoi(argument().c_str());
      o.hasProfileDump = true;
    } else if (t == "-debugger") {
      // Nothing listens unless asked, and only on a port that exists.
      const std::string text = argument();
      char* end = nullptr;
      const long port = std::strtol(text.c_str(), &end, 10);
      // The whole word has to be a number, and the range is checked while it is still a long,
      // before the narrowing cast. "8080" is accepted; "80x", "70000" and an empty word all give
      // 0.
      o.debuggerPort = (!text.empty() && end != nullptr && *end == '\0' && port > 0 && port < 65536)
                           ? static_cast<int32_t>(port)
                           : 0;
      if (o.debuggerPort == 0) {
        OutputConsole.Output("-debugger needs a port from 1 to 65535\n");
        Console_HeadlessNotice("-debugger needs a port from 1 to 65535\n");
      }
    } else if (StartsWith(t, "rzplayer:")) {
      o.playerLaunchArgs = PlayerLaunchArgs(t);
    } else if (t == "-sleepmargin") {
      // A negative margin would make the coarse sleep overshoot the frame's deadline.
      int32_t margin = std::atoi(argument().c_str());
      if (margin < 0) margin = 0;
      Timing_SetSleepMargin(margin);
      o.windows.sleepMargin = margin;
      // Tells Options_ReadIniFile not to apply the INI's margin to the frame timing.
      o.windows.sleepMarginFromCommandLine = true;
    } else if (t == "-multivb") {
      // -multivb and -novb write the same field, so the later of the two on the line wins.
      o.windows.vertexBufferMethod = 1;
      o.windows.vertexBufferMethodFromCommandLine = true;
    } else if (t == "-novb") {
      o.windows.vertexBufferMethod = 2;
      o.windows.vertexBufferMethodFromCommandLine = true;
    } else if (t == "-compresstextures") {
      o.compressTextures = true;
    } else if (t == "-manualvsync") {
      o.manualVSync = true;
      o.windows.alternateSync = true;
      Timing_SetAlternateSync(true);
    } else if (t == "-nodirectinput") {
      Input_SetNoDirectInput(true);
    }
  }
  return 0;
}

std::vector<std::string> CommandLine_FromArgv(int argc, char** argv) {
  std::vector<std::string> args;
  // A null entry becomes an empty word instead of being skipped, so the later words keep their
  // positions.
  for (int k = 0; k < argc; ++k) args.emplace_back(argv[k] != nullptr ? argv[k] : "");
  return args;
}

std::vector<std::string> CommandLine_GameChange(const std::string& program, const std::string& gameFile,
                                                const std::string& exitGame) {
  // The program comes first because the parser expects it at index 0. Going to "b" with a return
  // to "a" gives program, -game, b, -exit, a.
  std::vector<std::string> args{program, "-game", gameFile};
  if (!exitGame.empty()) {
    args.emplace_back("-exit");
    args.push_back(exitGame);
  }
  return args;
}

void Options_ReadIniFile(const IniFile* ini) {
  if (ini == nullptr) return;
  RunnerOptions& o = g_RunnerOptions;
  WindowsSectionSettings& w = o.windows;
  // Has to be read before the section reader below, which receives w for writing and could change
  // the field.
  const bool syncFixed = w.alternateSync;  // -manualvsync came first
  Options_ReadWindowsSection(ini, &w);
  int32_t n = 0;
  // The lookup only tells whether the key is there; n is not used, and the value applied is the
  // one the section reader left in w.
  if (!w.sleepMarginFromCommandLine && IniNumber(ini, "Windows", "SleepMargin", &n)) {
    Timing_SetSleepMargin(w.sleepMargin);
  }
  if (!syncFixed && IniNumber(ini, "Windows", "AlternateSyncMethod", &n)) {
    o.manualVSync = w.alternateSync;
    Timing_SetAlternateSync(w.alternateSync);
  }

  static const char* const kOrientation[4] = {"OrientLandscape", "OrientLandscapeFlipped", "OrientPortrait",
                                              "OrientPortraitFlipped"};
  // The names stand in the same order as the orientation array, and a missing key keeps its
  // current setting. "True" and "False" must match exactly; other text is read as a number, so "1"
  // is true and "0" is false.
  for (int k = 0; k < 4; ++k) {
    const IniKey* key = ini->FindKey("DEFAULT", kOrientation[k]);
    if (key == nullptr || key->value == nullptr) continue;
    if (std::strcmp(key->value, "True") == 0) {
      o.orientation[k] = true;
    } else if (std::strcmp(key->value, "False") == 0) {
      o.orientation[k] = false;
    } else {
      o.orientation[k] = std::atoi(key->value) != 0;
    }
  }
  // Debug can only switch the overlay on: a 0 leaves the -debug result in place. A Trace key, when
  // present, replaces the setting in both directions.
  if (IniNumber(ini, "DEFAULT", "Debug", &n) && n != 0) ShowDebugOverlay();
  if (IniNumber(ini, "DEFAULT", "Trace", &n)) o.scriptCallTrace = n != 0;
}

void Options_LoadIniFile(const char* path) {
  if (path == nullptr) return;
  int64_t size = 0;
  uint8_t* block = LoadSave_ReadWholeFile(path, &size);
  if (block == nullptr) return;
  // The size comes from the read, and the copy supplies the terminating zero that c_str()
  // promises, so the block can be freed before parsing.
  const std::string text(reinterpret_cast<const char*>(block), static_cast<size_t>(size));
  Memory_Free(block);
  IniFile* ini = new IniFile();
  IniFile_OpenFromText(ini, text.c_str());
  // Both readers need the parsed file, so it is destroyed only after the second one returns.
  WindowInput_LoadVirtualKeys(ini);
  Options_ReadIniFile(ini);
  IniFile_Destroy(ini);
}

void Runner_InstallOptionsIniReader() { g_ArchiveHooks.loadOptionsIni = &Options_LoadIniFile; }
