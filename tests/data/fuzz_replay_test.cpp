// Replays the saved inputs of the zip extraction's fuzz target: each must be extracted or refused
// without any fault the sanitizers see.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int DataFuzz_Zip(const uint8_t* data, size_t size);

TEST(data_FuzzReplay, ZipCorpus) {
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(LUMENAR_DATA_FUZZ_CORPUS_DIR) + "/zip")) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  ASSERT_GE(inputs.size(), 10u) << "the corpus is missing";
  for (const auto& path : inputs) {
    SCOPED_TRACE(path.filename().string());
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(DataFuzz_Zip(bytes.data(), bytes.size()), 0);
  }
}
