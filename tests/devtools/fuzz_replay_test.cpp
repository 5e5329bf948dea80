// Replays the saved inputs of the debugger-link fuzz target: each must be refused or handled
// without any fault the sanitizers see.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devtools/debug_server.h"
#include "devtools/debug_watch.h"
#include "runtime/devtools_interface.h"

extern "C" int DevtoolsFuzz_DebugPacket(const uint8_t* data, size_t size);

namespace {

void Replay(const char* kind, int (*target)(const uint8_t*, size_t)) {
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(LUMENAR_DEVTOOLS_FUZZ_CORPUS_DIR) + "/" + kind)) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  // Directory order is unspecified and the inputs share process globals such as the link's server,
  // so sorting keeps a failure repeatable.
  std::sort(inputs.begin(), inputs.end());
  ASSERT_GE(inputs.size(), 10u) << "the corpus is missing";
  for (const auto& path : inputs) {
    SCOPED_TRACE(path.filename().string());
    std::ifstream in(path, std::ios::binary);
    // Braces keep this from parsing as a function declaration.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The target returns 0 on every path, even for empty or oversized input.
    EXPECT_EQ(target(bytes.data(), bytes.size()), 0);
  }
}

}  // namespace

TEST(devtools_FuzzReplay, DebugPacketCorpus) {
  Replay("debug_packet", &DevtoolsFuzz_DebugPacket);
  // The target leaves its server and g_DevTools hooks in place between inputs. A failed ASSERT_GE
  // leaves only Replay, so this cleanup still runs.
  Debug_ShutdownRemoteInterface();
  Debug_FreeNeutralInstance();
  DevToolsInterface_Reset();
}
