// The archive fuzz target: the chunk walk, the header, and every reader the load runs, over an image
// made of arbitrary bytes, and the debug file's readers over the same bytes. Built with -fsanitize=fuzzer as archive_fuzzer (clang), and replayed over
// the saved inputs of tests/runner/fuzz_corpus by the runner tests.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "archive/subsystem_loader.h"
#include "archive/archive.h"
#include "archive/archive_dump.h"
#include "archive/debug_units.h"
#include "runtime/code.h"
#include "runtime/debug_info.h"
#include "world/object_type.h"
#include "world/timeline.h"
#include "world/world_install.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/script.h"
#include "runtime/variable_names.h"
#include "runtime/variables.h"

namespace {

void KeepRunning(int) {}

void Setup() {
  // Nothing is shown and a failed load returns instead of ending the process.
  g_ConsoleSettings.headless = true;
  g_ErrorState.captureFlag = 1;
  g_ArchiveHooks.exitProcess = &KeepRunning;
  Subsystem_Load(kWorldSubsystem);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Setup(), true);
  (void)ready;
  const ArchiveHooks savedHooks = g_ArchiveHooks;
  const ErrorState savedErrors = g_ErrorState;
  const bool savedHeadless = g_ConsoleSettings.headless;
  Setup();

  // The loader patches its image, so it works on a copy, as it would on a file read into memory.
  std::vector<uint8_t> image(data, data + size);
  Archive_PreScan(image.data(), image.size());
  if (!Archive_LoadStopped()) Archive_LoadChunks(image.data(), image.size());

  static std::FILE* sink = std::fopen("/dev/null", "w");
  if (sink != nullptr) Archive_Dump(data, size, sink, sink);

  // The same bytes as a debug file: every unit's source text and line table, and a line of each.
  if (DebugInfo_Read(data, size)) {
    for (int32_t i = 0; i < 64; ++i) {
      const char* text = DebugInfo_UnitSource(i);
      const VMBuffer* lines = DebugInfo_UnitLines(i);
      if (text != nullptr && lines != nullptr) {
        const DebugLineEntry* entry = DebugInfo_FindLineEntry(lines, lines->m_size);
        DebugInfo_LineOfOffset(entry, text, nullptr);
        DebugInfo_SourceLineText(entry, text);
      }
    }
  }

  // Everything the load made goes, so that each input starts alike.
  if (g_GlobalObject != nullptr) KWObjectBase::Release(g_GlobalObject);
  g_GlobalObject = nullptr;
  g_ScopeHead = nullptr;
  Script_ClearTable();
  Object_Free();
  TimeLine_Free();
  Archive_ResetState();
  Variable_FreeNameTables();
  VariableNames_SetBytecodeVersion(16);
  Version2Mode = false;
  g_GCEnabled = false;
  g_ArchiveHooks = savedHooks;
  g_ErrorState = savedErrors;
  g_ConsoleSettings.headless = savedHeadless;
  return 0;
}
