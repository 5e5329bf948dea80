#include "runner/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "actions/actions_install.h"
#include "audio/audio_install.h"
#include "audio/sound_hardware.h"
#include "data/buffer_table.h"
#include "data/checksum.h"
#include "data/ds_builders.h"
#include "data/ds_builtins.h"
#include "data/file_builtins.h"
#include "data/file_layer.h"
#include "devtools/devtools_install.h"
#include "devtools/debug_overlay.h"
#include "devtools/debug_server.h"
#include "devtools/profiler.h"
#include "physics/physics_install.h"
#include "draw/draw_install.h"
#include "draw/background.h"
#include "draw/draw_state.h"
#include "draw/font.h"
#include "draw/particles.h"
#include "draw/room_draw.h"
#include "draw/splash.h"
#include "draw/sprite_table.h"
#include "draw/text.h"
#include "gfx/device_texture.h"
#include "gfx/display.h"
#include "gfx/gfx_install.h"
#include "gfx/shader.h"
#include "gfx/texture_pages_ahead.h"
#include "gfx/frame.h"
#include "gfx/image_pack.h"
#include "gfx/model.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_buffer.h"
#include "gfx/vertex_format.h"
#include "http/async_requests.h"
#include "http/http_install.h"
#include "extensions/extension_packages.h"
#include "extensions/extensions_install.h"
#include "http/http.h"
#include "sockets/socket_table.h"
#include "sockets/sockets_install.h"
#include "steam/steam_binding.h"
#include "steam/steam_install.h"
#include "scriptobj/scriptobj_install.h"
#include "vm/vm_install.h"
#include "platform/fatal_signal.h"
#include "platform/stop_signal.h"
#include "platform/threads.h"
#include "platform/timing.h"
#include "platform/user_folders.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "archive/archive.h"
#include "archive/subsystem_loader.h"
#include "room/room_install.h"
#include "room/camera.h"
#include "runner/resource_group.h"
#include "runner/service_stubs.h"
#include "archive/archive_header.h"
#include "archive/texture_chunks.h"
#include "runner/achievement_cache.h"
#include "runner/command_line.h"
#include "runner/interaction_builtins.h"
#include "runner/resource_group.h"
#include "world/instance.h"
#include "input/input_install.h"
#include "runner/variable_targets.h"
#include "runner/main_loop.h"
#include "runner/platform_builtins.h"
#include "world/object_builtins.h"
#include "world/object_type.h"
#include "archive/options.h"
#include "runner/room_flow.h"
#include "runner/runner_variables.h"
#include "world/world_interface.h"
#include "runtime/subsystem_interfaces.h"
#include "vm/vm_install.h"
#include "world/timeline.h"
#include "world/world_install.h"
#include "world/motion_planning.h"
#include "world/path.h"
#include "runner/platform_layer.h"
#include "input/window.h"
#include "input/highscore.h"
#include "input/io_state.h"
#include "input/touch_gestures.h"
#include "runner/window_services.h"
#include "runner/display_window_builtins.h"
#include "runtime/builtin.h"
#include "runtime/builtin_kit.h"
#include "runtime/runtime_install.h"
#include "data/data_install.h"
#include "runtime/math_builtins.h"
#include "runtime/string_builtins.h"
#include "runtime/type_builtins.h"
#include "runtime/code.h"
#include "runtime/compiled_game.h"
#include "runtime/console.h"
#include "runtime/constants.h"
#include "runtime/error.h"
#include "runtime/frame_clock.h"
#include "runtime/notice_box.h"
#include "runtime/gc.h"
#include "runtime/js_exception.h"
#include "runtime/memory_manager.h"
#include "runtime/object.h"
#include "runtime/random.h"
#include "runtime/runner_globals.h"
#include "runtime/script.h"
#include "runtime/services.h"
#include "runtime/utf8.h"
#include "runtime/variables.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Process state of the restart loop

struct GameChangeRequest {
  std::string nextGameFile;
  std::string savePrefix;
  std::string exitText;  // the game file the running game came from: where the next one returns
  bool pending = false;
};

struct ProcessState {
  std::vector<std::string> commandLine;
  bool restart = false;
  bool firstPass = true;
  bool windowDestroyed = false;
  bool gameChangeInProgress = false;
  GameChangeRequest request;
  std::string savePrefix;
  std::string workingDirectoryShown;
  int exitCode = 0;
  int32_t tlsSlot = -1;
  void (*fill)(CompiledGameLink* link) = nullptr;
};
ProcessState g_process;

// ---------------------------------------------------------------------------------------------
// Start-up helpers

// A load that fails or is stopped ends the process as every other exit does, freeing what the
// chunks read so far made.
void ExitFromLoad(int code) { Runner_EndProcess(code); }

void SetWorkingDirectory(const char* gameFile) {
  if (gameFile == nullptr) return;
  const std::string folder = File_GetPath(gameFile);
  LoadSave_SetProgramFolder(folder.empty() ? "." : folder.c_str());
  if (folder.empty()) return;
  // The folder with its separator goes to the start-up log, once for each folder a game runs from
  // (the load asks twice).
  const std::string shown(gameFile, folder.size() + 1);
  if (shown == g_process.workingDirectoryShown) return;
  g_process.workingDirectoryShown = shown;
  const std::string row(73, '#');
  StartupConsole.Output("%s\n", row.c_str());
  StartupConsole.Output("####!!!!$$$$$$ pwd - %s\n", shown.c_str());
  StartupConsole.Output("%s\n", row.c_str());
}

// A game file named on the command line (or "data.win" beside the program) is the game; the
// archive carried in the program is the game otherwise.
bool FillLink(CompiledGameLink* link) {
  if (g_process.fill != nullptr) g_process.fill(link);
  if (g_Archive.gameFile != nullptr && g_Archive.gameFile[0] != '\0') {
    link->archive = nullptr;
    link->archiveSize = 0;
  }
  return true;
}
bool NoGame(CompiledGameLink*) { return false; }

void ProbeDataWin() {
  const std::string program = Platform_ExecutablePath();
  if (program.empty()) return;
  const std::string folder = File_GetPath(program.c_str());
  const std::string path = folder.empty() ? std::string("data.win") : folder + "/data.win";
  if (LoadSave_CanOpen(path.c_str())) Archive_SetGameFile(path.c_str());
}

void MakeGameFileFull() {
  if (g_Archive.gameFile == nullptr || g_Archive.gameFile[0] == '\0') return;
  Archive_SetGameFile(File_GetFullPath(g_Archive.gameFile).c_str());
}

// The label of each step of the prepare chain and its message on failure.
struct PrepareStep {
  const char* label;
  bool (*step)();
  const char* failure;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

// The report of a fatal signal, written inside the signal handler: platform writes only, no stdio.
void Runner_FatalSignal(int signal, FatalSignalInfo* info, void*) {
  FatalSignal_Write("Exception detected during headless!\n");
  FatalSignal_Write("RZL stack frame is!\n");
  int32_t frames = 0;
  for (const StackTraceFrame* f = g_StackTraceHead; f != nullptr && frames < 64; f = f->previous, ++frames) {
    if (f->name == nullptr) continue;
    FatalSignal_Write(f->name);
    FatalSignal_Write("\n");
  }
  FatalSignal_Write("Failing function is\n");
  if (g_CurrentBuiltin != nullptr) {
    FatalSignal_Write(g_CurrentBuiltin->name);
    FatalSignal_Write("\n");
  }
  // As "code=%08x address=%p" prints them.
  FatalSignal_Write("ERROR!!! :: Exception happened code=");
  FatalSignal_WriteHex(FatalSignal_Code(signal), 8);
  FatalSignal_Write(" address=");
  const void* address = FatalSignal_Address(info);
  if (address == nullptr) {
    FatalSignal_Write("(nil)");
  } else {
    FatalSignal_Write("0x");
    FatalSignal_WriteHex(reinterpret_cast<uintptr_t>(address), 1);
  }
  FatalSignal_Write("\n");
  FatalSignal_Exit();
}

void Runner_PrintBanner() {
  std::printf("\n***************************************\n*     Tavi Games Runner v%d.%d(%d)[r%d]    *\n"
              "***************************************\t \n",
              1, 0, 999, 32908);
  std::fflush(stdout);
}

int32_t UnpackAtFiles(const char* folder) { return File_UnpackAtNames(folder); }

const std::vector<std::string>& Runner_CommandLine() { return g_process.commandLine; }
void Runner_SetCommandLine(std::vector<std::string> words) { g_process.commandLine = std::move(words); }

void Run_RequestGameChange(const char* nextGameFile, const char* savePrefix) {
  g_process.request.nextGameFile = nextGameFile != nullptr ? nextGameFile : "";
  g_process.request.savePrefix = savePrefix != nullptr ? savePrefix : "";
  g_process.request.exitText = g_Archive.returnPath != nullptr ? g_Archive.returnPath : "";
  g_process.request.pending = nextGameFile != nullptr;
}
bool Run_GameChangeRequested() { return g_process.request.pending; }
bool Run_GameChangeInProgress() { return g_process.gameChangeInProgress; }
bool Run_RestartRequested() { return g_process.restart; }
bool Run_FirstPass() { return g_process.firstPass; }
const char* Run_ExitGameFile() {
  return g_RunnerOptions.hasExitGame ? g_RunnerOptions.exitGame.c_str() : nullptr;
}
void Run_SetExitGameFile(const char* path) {
  g_RunnerOptions.exitGame = path != nullptr ? path : "";
  g_RunnerOptions.hasExitGame = path != nullptr;
}

// ---------------------------------------------------------------------------------------------
// The stages

bool InitRunner1() {
  ImagePack_InitRunnerPack();
  Timing_Init();
  Crc32_BuildTable();
  File_InitTempDirectory();
  Draw_ResetCirclePrecision();
  Constant_RegisterBuiltins();
  Particle_InitTables();
  Run_InitState();
  Variable_InitBuiltins();
  Path_InitTable();
  Highscore_Clear();
  Run_ClearPendingLists();
  Camera_RegisterFunctions();
  ProcessMessages();
  return true;
}

void StartUp() {
  StartupConsole.Output("Create Error Form\n");
  ErrorForm_Create();
  MemoryManager::EnablePools();
  Runner_PrintBanner();
  if (g_process.tlsSlot < 0) g_process.tlsSlot = Tls_Alloc();
  Tls_SetValue(g_process.tlsSlot, 1);
  Thread_MarkMain();

  RunnerLoadGame();
  if (g_Archive.image == nullptr) return;
  // The command line and options.ini have been read.
  Timing_SetSleepMargin(g_RunnerOptions.windows.sleepMargin);
  Timing_SetAlternateSync(g_RunnerOptions.windows.alternateSync);
  StartupConsole.Output("Get Resolution\n");
  Archive_PreScan(g_Archive.image, g_Archive.size);
  if (Archive_LoadStopped()) return;
  LoadSave_SetGameName(g_ArchiveHeader.internalName != nullptr ? g_ArchiveHeader.internalName : "");
  LoadSave_SetRoamingSaveArea((g_ArchiveHeader.flags & kHeaderFlagRoamingSaveArea) != 0);
  // The cache lives in the save area, which is named only now.
  AchievementCache_Load();

  // The pages decode while the window and the device are made; the load only sends them.
  if (!g_ConsoleSettings.headless && !g_RunnerOptions.windows.createTexturesOnDemand) {
    std::vector<TexturePageSpan> pages;
    if (Texture_ListPages(g_Archive.image, g_Archive.size, &pages)) TexturePagesAhead_Start(pages);
  }

  StartupConsole.Output("Create Window\n");
  Window_UseOpenGL();
  CreateMainWindow(static_cast<int32_t>(g_ArchiveHeader.windowWidth),
                   static_cast<int32_t>(g_ArchiveHeader.windowHeight));
  if (!g_ConsoleSettings.headless && !Window_Exists()) {
    std::fprintf(stderr,
                 "Unable to open the game window: no display is available. Run with -headless to play "
                 "without a window.\n");
    g_process.exitCode = 1;
    return;
  }
  StartupConsole.Output("Init Graphics\n");
  Graphics_SetManualVSync(g_RunnerOptions.manualVSync || g_RunnerOptions.windows.alternateSync);
  Graphics_SetSoftwareVertices(g_RunnerOptions.softwareVertices);
  Graphics_SetTexturesOnDemand(g_RunnerOptions.windows.createTexturesOnDemand);
  StartupConsole.Output("GR_D3D_Init()\n");
  if (!Graphics_StartUp(static_cast<int32_t>(g_ArchiveHeader.windowWidth),
                   static_cast<int32_t>(g_ArchiveHeader.windowHeight), g_ArchiveHeader.flags)) {
    return;
  }
  StartupConsole.Output("Background_InitTextures()\n");
  Background_InitTextures();
  StartupConsole.Output("Sprite_InitTextures()\n");
  Sprite_InitTextures();
  StartupConsole.Output("Font_InitTextures()\n");
  Font_InitTextures();
  StartupConsole.Output("IO Init\n");
  Input_StartUp();
  StartupConsole.Output("Process Messages\n");
  ProcessMessages();
  StartupConsole.Output("Splash!\n");
  if (!g_ConsoleSettings.headless) Splash_Show();
  StartupConsole.Output("Start Frame\n");
  Frame_Begin();
  StartupConsole.Output("Part Create Textures\n");
  ParticleShapes_CreateTextures();
  StartupConsole.Output("Debug Init Remote Interface\n");
  if (g_RunnerOptions.debuggerPort > 0) Debug_InitRemoteInterface(g_RunnerOptions.debuggerPort);
  StartupConsole.Output("VM Init\n");
  StartupConsole.Output("Create Score Form\n");
  StartupConsole.Output("Create Load Form\n");
  StartupConsole.Output("Do The Work\n");
  PrepareGame();
}

bool PrepareGame() {
  RuntimeRandom_Seed(kRuntimeRandomStartSeed);
  // The worker is done before any chunk reader may write into the image.
  TexturePagesAhead_Finish();
  const bool loaded = LoadGameData();
  TexturePagesAhead_Discard();
  if (!loaded) {
    OutputConsole.Output("Failed to load the game\n");
    Console_HeadlessNotice("Failed to load the game\n");
    return false;
  }
  // The archive's own sleep margin is read last.
  if (g_Options.sleepMargin >= 0) Timing_SetSleepMargin(g_Options.sleepMargin);
  g_RunState.sleepMargin = Timing_GetSleepMargin();
  g_RunState.freezeWhenInactive = g_Options.freezeWhenInactive;
  g_RunState.gameId = static_cast<int32_t>(g_ArchiveHeader.gameId);
  Audio_StartUp();
  StartupConsole.Output("PrepareGame()\n");
  if (!Game_Prepare()) return false;
  StartupConsole.Output("Run_Start\n");
  Run_Start();
  return true;
}

bool Game_Prepare() {
  static const PrepareStep kSteps[] = {
      {"Extension_Prepare() \n", &Extension_Prepare, "Failed to prepare extension packages."},
      {"Code_Constant_Prepare() \n", &Code_Constant_Prepare, "Failed to define the constants."},
      {"Script_Prepare() \n", &Script_Prepare, "Failed to compile the scripts."},
      {"TimeLine_Prepare() \n", &TimeLine_PrepareAll, "Failed to compile the actions in the time lines."},
      {"Object_Prepare() \n", &Object_PrepareAll, "Failed to compile the actions in the objects."},
      {"Room_Prepare() \n", &Room_Prepare, "Failed to compile the actions in the objects."},
      {"Sound_Prepare() \n", &Audio_SoundPrepare, "Failed to prepare the sounds."},
  };
  for (const PrepareStep& s : kSteps) {
    StartupConsole.Output("%s", s.label);
    if (!s.step()) {
      ShowMessageBoxUtf8(s.failure);
      return false;
    }
  }
  StartupConsole.Output("InitGraphics() \n");
  StartupConsole.Output("Finished PrepareGame() \n");
  return true;
}

void Run_LoopExit() {
  IO_End();
  Sound_BeginQuit();
  if (g_RunnerOptions.hasProfileDump) g_Profiler.DumpAtExit();
}

void Shutdown() {
  Gestures_Clear();
  GC_ReleaseAllObjects();
  FreeAllDataStructures();
  GC_ResetGenerations();
  Platform_Shutdown();
  Network_DestroyAll();
  HTTP_CancelAll();
  AsyncRequest_DeleteAll();
  Steam_Shutdown();
  Highscore_SaveIfChanged();
  Constant_FreeAll();
  // The whole builtin table, not only its name cache: the next pass registers every group again.
  BuiltinFunction_FreeAll();
  MpGrid_FreeAll();
  Room_FreeAll();
  Instance_DeleteAll();
  Run_FreeCarriedInstances();
  Code_FreeTable();
  VertexBuffer_FreeAll();
  Model_FreeAll();
  Object_Lists_Free();
  Object_Free();
  Object_ShutdownHook();
  Particle_FreeAll();
  Sprite_Shutdown();
  VertexFormat_FreeAll();
  g_Adapters.clear();
  Background_FreeAll();
  Texture_FreeAll();
  Script_Shutdown();
  BuiltinVariable_FreeAll();
  Font_Shutdown();
  Font_DeleteDefault();
  Text_ResetDrawState();
  TextList_FreeAll();
  File_CloseAll();
  TimeLine_Free();
  TexturePagesAhead_Discard();
  // The sounds play from the archive's bytes; their threads had this pass's frees to end in.
  Audio_FreeAll();
  Archive_Free();
  ArchiveHeader_Free();
  g_Profiler.Free();
  Debug_PrintFPSSummary();
  Graphics_ShutdownAll();
  if (Window_Exists()) {
    DestroyMainWindow();
    g_process.windowDestroyed = true;
  }
  Buffer_FreeAll();
}

void GameChangeRestart() {
  const std::string program = g_process.commandLine.empty() ? std::string() : g_process.commandLine.front();
  if (g_process.request.pending) {
    const std::string exitText = g_process.request.exitText;
    g_process.commandLine = CommandLine_GameChange(program, g_process.request.nextGameFile, exitText);
    if (!exitText.empty()) {
      std::printf("%s\n", exitText.c_str());
      g_process.gameChangeInProgress = true;
    }
    g_process.restart = true;
    g_process.savePrefix = g_process.request.savePrefix;
    g_process.request = GameChangeRequest{};
  } else if (g_RunnerOptions.hasExitGame) {
    Error_ClearAbort();
    g_process.commandLine = CommandLine_GameChange(program, g_RunnerOptions.exitGame, std::string());
    g_process.gameChangeInProgress = false;
    g_process.restart = true;
    Run_SetExitGameFile(nullptr);
    g_process.savePrefix.clear();
  }
  Archive_SetGameChangeInProgress(g_process.gameChangeInProgress);
  Error_SetChildGame(g_process.gameChangeInProgress);
}

void Run_FreeGameStrings() {
  g_RunState.scoreCaption = SharedString_Drop(g_RunState.scoreCaption);
  g_RunState.livesCaption = SharedString_Drop(g_RunState.livesCaption);
  g_RunState.healthCaption = SharedString_Drop(g_RunState.healthCaption);
  Memory_Free(g_RunState.requestedSaveName);
  g_RunState.requestedSaveName = nullptr;
  Archive_SetGameFile(nullptr);
  AppSurface_Reset();
  g_RunState.gameId = 0;
  Variable_ReleaseGlobalObject();
  // With the collector off this is the only release of what scripts made: a thrown object, or an
  // error the runtime threw, which holds its constructor holder and is held by it.
  JS_ExceptionState_Reset();
  Objects_ReleaseRemaining();
  ObjectFreeList_Purge();
}

namespace {

// What follows the restart loop, once: the save area, the runner's globals, the signal handlers.
void EndProcess() {
  LoadSave_Shutdown();
  RunnerGlobals_Exit();
  g_ArchiveHooks.fillCompiledGame = &NoGame;
  StopSignal_Uninstall();
  FatalSignal_Uninstall();
}

}  // namespace

void Runner_ExitProcess(int code) {
  // The running room goes without its end events.
  RunningRooms_FreeAll();
  Run_LoopExit();
  Platform_PostQuit();
  Shutdown();
  Run_FreeGameStrings();
  EndProcess();
  std::exit(code);
}

// ---------------------------------------------------------------------------------------------

namespace {

// The shell's own tables: the runtime's services, the window, the loader's hooks, the options
// reader, the room drawer's hooks and the link to the compiled game.
void Runner_FillTables() {
  PlatformBuiltins_FillTables();
  VariableTargets_Install();
  Run_InstallServices();
  Runner_InstallWindowServices();
  Runner_InstallOptionsIniReader();
  WindowBuiltins_FillTables();
  g_ArchiveHooks.initFunctions = &InitRZLFunctions;
  g_ArchiveHooks.workingDirectoryInit = &SetWorkingDirectory;
  g_ArchiveHooks.exitProcess = &ExitFromLoad;
  Audio_BindRunnerOptions(&g_RunnerOptions.noAudio, &g_RunnerOptions.debugOverlayFlags);
  Extensions_BindRunnerOptions(&g_RunnerOptions.extensionFlag);
  g_ArchiveHooks.fillCompiledGame = &FillLink;
}

// In the order of their groups' builtin tables.
constexpr BuiltinGroupRow kRunnerBuiltins[] = {
    {kRZLResource, &ResourceGroup_Register},
    {kRZLTavi, &PlatformBuiltins_RegisterFunctions},
    {kRZLTavi, &ServiceStubs_RegisterWin8Functions},
    {kRZLShaders, &ServiceStubs_RegisterPushFunctions, true},
    {kRZLGraphic, &WindowBuiltins_RegisterFunctions},
    {kRZLInteraction, &Interaction_RegisterFunctions},
};

}  // namespace

const SubsystemRecord kRunnerSubsystem = {
    .name = "runner",
    .fillTables = &Runner_FillTables,
    .builtins = kRunnerBuiltins,
    .variables = RunnerVariables_Rows(),
};

namespace {
// Every library's record, lowest first; the shell's own comes last.
constexpr const SubsystemRecord* kSubsystemInstalls[] = {
    &kRuntimeSubsystem, &kDataSubsystem,    &kArchiveSubsystem, &kWorldSubsystem,      &kScriptObjSubsystem,
    &kRoomSubsystem,    &kGfxSubsystem,     &kDrawSubsystem,    &kInputSubsystem,      &kAudioSubsystem,
    &kHttpSubsystem,    &kSocketsSubsystem, &kSteamSubsystem,   &kExtensionsSubsystem, &kDevToolsSubsystem,
    &kVMSubsystem,      &kPhysicsSubsystem, &kActionsSubsystem, &kRunnerSubsystem,
};
}  // namespace

void Runner_InstallSubsystems() {
  for (const SubsystemRecord* record : kSubsystemInstalls) Subsystem_Load(*record);
}

namespace {

// The process's share, once: every install, then the link to the compiled game.
void ProcessBegin(int argc, char** argv, void (*fill)(CompiledGameLink* link)) {
  // First of all: a stop asked for at any moment after this is acted on, never lost.
  StopSignal_Install();
  FatalSignal_Install(&Runner_FatalSignal);
  Thread_MarkMain();
  g_process = ProcessState{};
  g_process.fill = fill;
  g_process.commandLine = CommandLine_FromArgv(argc, argv);
  UnpackAtFiles(".");
  Runner_InstallSubsystems();
  RunnerGlobals_Start();
  LoadSave_StartUp();
}

// One pass up to the main loop: the command line, both start-up stages, the first room.
void PassBegin() {
  g_process.restart = false;
  // A stop asked for while the process started ends it before the game is read.
  if (StopSignal_Requested()) Runner_EndProcess(0);
  ProbeDataWin();
  ParseCommandLine(g_process.commandLine);
  MakeGameFileFull();
  InitRunner1();
  StartUp();
  if (Window_Exists()) Window_Focus();
}

void Frame() {
  IO_CopyLivePointerInput();
  Mainloop_Process();
  ProcessMessages();
}

void PassEnd() {
  // From here the run ends in order: its end events run whole, even after a stop signal.
  StopSignal_Settle();
  if (g_RunState.running == 0) EndGame();
  Run_LoopExit();
  Platform_PostQuit();
  Shutdown();
  GameChangeRestart();
  Run_FreeGameStrings();
  g_process.firstPass = false;
}

int ProcessEnd() {
  EndProcess();
  return g_process.exitCode;
}

}  // namespace

int Runner_Main(int argc, char** argv, void (*fill)(CompiledGameLink* link)) {
  ProcessBegin(argc, argv, fill);
  do {
    PassBegin();
    while (g_RunState.running == 1) Frame();
    PassEnd();
  } while (g_process.restart);
  return ProcessEnd();
}

void Runner_Open(int argc, char** argv, void (*fill)(CompiledGameLink* link)) { ProcessBegin(argc, argv, fill); }

bool Runner_Begin() {
  PassBegin();
  return g_RunState.running == 1;
}

bool Runner_Frame() {
  if (g_RunState.running != 1) return false;
  Frame();
  return g_RunState.running == 1;
}

int Runner_End() {
  // The host stops driving frames: the game ends as if the loop had run out.
  if (g_RunState.running == 1) g_RunState.running = 0;
  PassEnd();
  return ProcessEnd();
}
