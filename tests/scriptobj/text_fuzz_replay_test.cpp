// Replays the saved inputs of the script objects' text builtins' fuzz target: each sequence of calls
// runs to its end (and every date search ends) without any fault the sanitizers see.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int ScriptObjTextFuzz_Run(const uint8_t* data, size_t size);

namespace {

TEST(text_fuzz_replay, EverySavedInputRunsSafely) {
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(LUMENAR_SCRIPTOBJ_FUZZ_CORPUS_DIR)) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  ASSERT_GE(inputs.size(), 10u) << "the corpus is missing";
  for (const auto& path : inputs) {
    SCOPED_TRACE(path.filename().string());
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(ScriptObjTextFuzz_Run(bytes.data(), bytes.size()), 0);
  }
}

}  // namespace
