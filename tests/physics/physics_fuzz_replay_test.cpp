// Replays the saved inputs of the physics builtins' fuzz target: each sequence of calls and steps
// runs to its end without a library assertion or any fault the sanitizers see. The corpus is split
// into shards so that its replay runs beside the other tests rather than after them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int PhysicsFuzz_Run(const uint8_t* data, size_t size);

namespace {

constexpr size_t kShards = 6;

class physics_fuzz_replay : public testing::TestWithParam<size_t> {};

TEST_P(physics_fuzz_replay, EverySavedInputRunsSafely) {
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(LUMENAR_PHYSICS_FUZZ_CORPUS_DIR)) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  ASSERT_GE(inputs.size(), 10u) << "the corpus is missing";
  for (size_t i = GetParam(); i < inputs.size(); i += kShards) {
    SCOPED_TRACE(inputs[i].filename().string());
    std::ifstream in(inputs[i], std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(PhysicsFuzz_Run(bytes.data(), bytes.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, physics_fuzz_replay, testing::Range<size_t>(0, kShards));

}  // namespace
