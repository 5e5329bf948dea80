// Replays the saved inputs of the Ogg readers' fuzz target: each must decode or be refused without
// any fault the sanitizers see.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int AudioFuzz_Ogg(const uint8_t* data, size_t size);

TEST(stream_FuzzReplay, OggCorpus) {
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(LUMENAR_AUDIO_FUZZ_CORPUS_DIR) + "/ogg")) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  ASSERT_GE(inputs.size(), 5u) << "the corpus is missing";
  for (const auto& path : inputs) {
    SCOPED_TRACE(path.filename().string());
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(AudioFuzz_Ogg(bytes.data(), bytes.size()), 0);
  }
}
