// Replays the saved inputs of the JSON readers' fuzz target: each text is read, written and read
// again without any fault the sanitizers see.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/ds_test_support.h"

extern "C" int DataJsonFuzz_Run(const uint8_t* data, size_t size);

namespace {

using json_fuzz_replay = dst::DsTest;

TEST_F(json_fuzz_replay, EverySavedInputRunsSafely) {
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(LUMENAR_DATA_FUZZ_CORPUS_DIR) + "/json")) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  ASSERT_GE(inputs.size(), 10u) << "the corpus is missing";
  for (const auto& path : inputs) {
    SCOPED_TRACE(path.filename().string());
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(DataJsonFuzz_Run(bytes.data(), bytes.size()), 0);
  }
}

}  // namespace
