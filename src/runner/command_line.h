// The command line and options.ini: the settings they give the runner. Each option either sets a
// setting of the subsystem it configures directly (consoles, errors, code, archive load, frame wait)
// or leaves it in RunnerOptions for that subsystem to read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/parameters.h"

class IniFile;

struct RunnerOptions {
  // Reset at the start of every parse: -ext, -noaudio and the overlay word (the code-running
  // switch, -inawindow and the recording live in g_GameCode, g_ArchiveSettings and g_InputSettings).
  bool extensionFlag = false;    // -ext
  bool noAudio = false;          // -noaudio
  int32_t debugOverlayFlags = 0; // DebugOverlayFlags: 2 overlay shown (-debug, options.ini Debug), 0x10 audio debug

  // Kept across restarts.
  std::string dir;               // -dir: kept, nothing reads it
  std::string exitGame;          // -exit: the game to return to when this one ends
  bool hasExitGame = false;
  bool physicsAssertHook = false;  // -debug, options.ini Debug
  bool scriptCallTrace = false;  // -trace, options.ini Trace
  bool steam = false;            // -steam
  bool softwareVertices = false; // -software
  bool intelWorkarounds = false; // -intel
  bool networkDebug = false;     // -networkdebug
  bool vanillaGraphics = false;  // -vanillaGFX
  bool compressTextures = false; // -compresstextures
  bool manualVSync = false;      // -manualvsync: no frame wait, presentation waits for the blank
  std::string profileDumpFile;   // -profiledump file seconds
  int32_t profileDumpInterval = 0;  // seconds between dumps; 0: at exit only
  bool hasProfileDump = false;
  int32_t debuggerPort = 0;      // -debugger port: the debugger link listens on 127.0.0.1 there; 0 none
  std::string playerLaunchArgs;  // "rzplayer:" token (kwg_player_launch_args)
  // options.ini [Windows], with what the command line fixed first (-multivb, -novb, -sleepmargin,
  // -manualvsync).
  WindowsSectionSettings windows;
  // options.ini [DEFAULT] OrientLandscape, OrientLandscapeFlipped, OrientPortrait,
  // OrientPortraitFlipped (kept; the orientation set-up does nothing with them).
  bool orientation[4] = {true, true, true, true};
};
extern RunnerOptions g_RunnerOptions;

// Parses the argument vector (args[0] is the program). Every argument is one word as given: paths
// with blanks or any other bytes stay whole. Fills the parameter list (parameter_count,
// parameter_string) with every word and applies the options; -game sets the game file
// (Archive_SetGameFile). Unknown words are ignored; an option whose argument is missing reads an
// empty one. Answers 0.
int32_t ParseCommandLine(const std::vector<std::string>& args);
std::vector<std::string> CommandLine_FromArgv(int argc, char** argv);
// The arguments of the next pass of the restart loop after a game change: the program, -game and
// the game file, and -exit with the game to return to when `exitGame` is not empty. Each path is one
// argument, never re-read from a line of text.
std::vector<std::string> CommandLine_GameChange(const std::string& program, const std::string& gameFile,
                                                const std::string& exitGame);

// options.ini: [Windows] (Options_ReadWindowsSection) and [DEFAULT] orientation, Debug and Trace.
void Options_ReadIniFile(const IniFile* ini);
// Reads the options.ini at that path (a full path beside the game file): the virtual buttons
// (WindowInput_LoadVirtualKeys) and Options_ReadIniFile. A file that does not open changes nothing.
void Options_LoadIniFile(const char* path);
// Makes Options_LoadIniFile the archive loader's options.ini reader.
void Runner_InstallOptionsIniReader();
