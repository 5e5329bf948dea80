/*
 * Puts the loader's process-wide state into a known condition for one test, restores it
 * afterwards, and supplies the steps from a writer to a loaded image. LoaderScope swaps the exit
 * hook, the game-end service and the two box functions for recorders, which append to the Events
 * behind Recorded(). Build turns a writer into bytes, WriteWord can then damage them, and Load
 * runs the pre-scan and the chunk load on them. A LoaderScope must be alive before Load is called,
 * or a refused archive would reach the real exit hook.
 */
#include "archive_support.h"

#include "archive/archive_header.h"
#include "archive/code_chunks.h"
#include "doubles/desktop_boxes_double.h"
#include "world/object_type.h"
#include "world/timeline.h"
#include "runtime/subsystem_interfaces.h"
#include "runtime/builtin.h"
#include "runtime/code.h"
#include "runtime/compiled_game.h"
#include "runtime/console.h"
#include "runtime/constants.h"
#include "runtime/frame_clock.h"
#include "runtime/notice_box.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/script.h"
#include "runtime/variable_names.h"
#include "runtime/variables.h"

namespace archfix {

namespace {

// Returns, unlike a real exit, so the caller runs on; Load therefore asks Archive_LoadStopped
// before it starts the second walk.
void RecordExit(int code) { Recorded().exits.push_back(code); }
int32_t RecordBox(const char* text, const char*) {
  Recorded().boxes.emplace_back(text != nullptr ? text : "");
  return 1;
}
int32_t RecordDialog(const char*, bool) {
  Recorded().dialogs.emplace_back(Error_DialogText());
  return 1;
}
void RecordGameEnd() { ++Recorded().gameEnds; }

// There is one slot for each value, shared by all scopes, so two scopes must not be alive at once.
GameCodeInfo g_savedGameCode;
FrameTimer g_savedClock;

}  // namespace

Events& Recorded() {
  static Events events;
  return events;
}

LoaderScope::LoaderScope()
    : savedErrors_(g_ErrorState),
      savedServices_(g_Services),
      savedHeadless_(g_ConsoleSettings.headless),
      savedVersion2_(Version2Mode),
      savedSteam_(SteamMode),
      savedGC_(g_GCEnabled) {
  g_savedGameCode = g_GameCode;
  g_savedClock = g_GameClock;
  Recorded() = Events{};
  Archive_ResetState();
  Archive_ResetHooks();
  Archive_ResetChunkReaders();
  // Has to follow Archive_ResetHooks, which would put the default exit back.
  g_ArchiveHooks.exitProcess = &RecordExit;
  g_ArchiveSettings = ArchiveLoadSettings{};
  g_Services.gameEnd = &RecordGameEnd;
  DesktopBoxes_RecordMessageBoxes(&RecordBox);
  DesktopBoxes_RecordErrorDialogs(&RecordDialog);
  g_ConsoleSettings.headless = false;
  g_ErrorState.abortFlag = 0;
  g_ErrorState.dialogsOn = 1;
  Console_EnableStartupOutput(true);
}

LoaderScope::~LoaderScope() {
  Console_EnableStartupOutput(false);
  if (g_GlobalObject != nullptr) KWObjectBase::Release(g_GlobalObject);
  g_GlobalObject = nullptr;
  g_ScopeHead = nullptr;
  Script_ClearTable();
  Object_Free();
  TimeLine_Free();
  Archive_ResetState();
  Variable_FreeNameTables();
  VariableNames_SetBytecodeVersion(16);
  BuiltinFunction_FreeAll();
  Archive_ResetHooks();
  Archive_ResetChunkReaders();
  GfxInterface_Reset();
  DevToolsInterface_Reset();
  VMInterface_Reset();
  ScriptObjectServices_Reset();
  DesktopBoxes_RecordMessageBoxes(nullptr);
  DesktopBoxes_RecordErrorDialogs(nullptr);
  g_GameCode = g_savedGameCode;
  g_GameClock = g_savedClock;
  g_ErrorState = savedErrors_;
  g_Services = savedServices_;
  g_ConsoleSettings.headless = savedHeadless_;
  Version2Mode = savedVersion2_;
  SteamMode = savedSteam_;
  g_GCEnabled = savedGC_;
  g_ArchiveSettings = ArchiveLoadSettings{};
}

std::vector<uint8_t> Build(const lumarc::ArchiveWriter& writer, lumarc::BuiltArchive* placement) {
  lumarc::BuiltArchive built;
  std::string error;
  // This is EXPECT because gtest's ASSERT macros do not compile in a function that returns a
  // value.
  EXPECT_TRUE(writer.Build(&built, &error)) << error;
  if (placement != nullptr) *placement = built;
  return built.bytes;
}

LoadResult Load(std::vector<uint8_t>& image) {
  testing::internal::CaptureStdout();
  Archive_PreScan(image.data(), image.size());
  bool loaded = false;
  if (!Archive_LoadStopped()) loaded = Archive_LoadChunks(image.data(), image.size());
  return LoadResult{loaded, testing::internal::GetCapturedStdout()};
}

lumarc::HeaderSpec Header(uint8_t format, uint32_t major) {
  lumarc::HeaderSpec h;
  h.format = format;
  h.majorVersion = major;
  h.roomOrder = {0};
  return h;
}

uint32_t ReadWord(const std::vector<uint8_t>& image, size_t at) {
  // A word that does not fit into the image makes at() throw. The bytes are widened to unsigned
  // first, as a shift by 24 in int could run into the sign bit.
  return uint32_t{image.at(at)} | uint32_t{image.at(at + 1)} << 8 | uint32_t{image.at(at + 2)} << 16 |
         uint32_t{image.at(at + 3)} << 24;
}

void WriteWord(std::vector<uint8_t>& image, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) image.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace archfix
