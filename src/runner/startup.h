// The life of the process: the restart loop, the two start-up stages, the prepare chain, the way
// back out (shutdown with every table emptied, so a restart registers nothing twice) and the game
// change that restarts the loop with another game.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/subsystem_record.h"

struct CompiledGameLink;
struct FatalSignalInfo;

// The program: runs the restart loop over the command-line words (argv[0] is the program) with the
// compiled game's fill step. Returns the process's exit code.
int Runner_Main(int argc, char** argv, void (*fill)(CompiledGameLink* link));
// The shell's own record, last of the install array: the runtime's services, the window, the
// loader's hooks, the options reader, the window builtins and the link to the compiled game.
extern const SubsystemRecord kRunnerSubsystem;
// Every install of the array, in order: what Runner_Main does before its first pass. Tests that need
// the program's builtin table run it too.
void Runner_InstallSubsystems();

// Runner_Main in steps, for a host that drives the frames itself (the game's test harness):
// Runner_Open does the process's share (every install), Runner_Begin runs one pass's start-up up to
// the main loop (false when start-up ended the run), Runner_Frame runs one frame of the main loop
// (false once the game stops running), Runner_End ends the pass and the process's share (a restart
// the game asked for is not made) and answers the exit code.
void Runner_Open(int argc, char** argv, void (*fill)(CompiledGameLink* link));
bool Runner_Begin();
bool Runner_Frame();
int Runner_End();

// The stages of one pass, in order.
bool InitRunner1();
void StartUp();
bool PrepareGame();
bool Game_Prepare();
void Run_LoopExit();
void Shutdown();
void GameChangeRestart();
void Run_FreeGameStrings();
// Ends the process where it stands with the exit code (the headless exit after a room's creation
// code): no further game events run, but everything the subsystems own is freed first, as at the
// end of the restart loop.
[[noreturn]] void Runner_ExitProcess(int code);
// How the runner's own exits end the process (Runner_ExitProcess): the headless end after the first
// room's creation code, a failed load, a stop signal. It sits in a file of its own
// (runner/process_end.cpp), so a test program can catch the exit in place of it.
void Runner_EndProcess(int code);

// Moves every plain file of `folder` whose name holds "@" to the path made by turning each "@" into
// a folder separator, creating the folders on the way. Only names whose parts are all plain names
// (not empty, ".", "..") are moved, never over an existing file, and never through a link, so
// nothing leaves the folder. Answers how many files were moved.
int32_t UnpackAtFiles(const char* folder);

// The words the next pass parses (the program path first). A game change replaces them with the
// option words and the paths as separate words, so a path is never parsed out of a line again.
const std::vector<std::string>& Runner_CommandLine();
void Runner_SetCommandLine(std::vector<std::string> words);

// The game change kwg_player_run asks for: the next game's file and the save-area prefix it uses.
void Run_RequestGameChange(const char* nextGameFile, const char* savePrefix);
bool Run_GameChangeRequested();
// Set while a game started with -exit runs (fatal load errors then end the game).
bool Run_GameChangeInProgress();
// Whether a pass asked for another (GameChangeRestart); cleared at the top of each pass.
bool Run_RestartRequested();
// Clear once the first pass has ended (kwg_player_restarted).
bool Run_FirstPass();
// The -exit text the command line gave, null when none.
const char* Run_ExitGameFile();
void Run_SetExitGameFile(const char* path);

// The handler of fatal signals (handed to the system by Runner_Main): the script frames of the stack
// trace, the builtin being called and the exception code, on standard output; the process then ends
// with exit code 1.
void Runner_FatalSignal(int signal, FatalSignalInfo* info, void* context);

// The banner StartUp prints.
void Runner_PrintBanner();
