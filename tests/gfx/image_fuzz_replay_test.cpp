// Replays the saved inputs of the image decoders' fuzz targets: each must decode or be refused
// without any fault the sanitizers see.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int ImageFuzz_Png(const uint8_t* data, size_t size);
extern "C" int ImageFuzz_Jpeg(const uint8_t* data, size_t size);
extern "C" int ImageFuzz_Gif(const uint8_t* data, size_t size);

namespace {

// ASSERT_GE returns from this function when it fails, which is why the loop sits in a void helper
// that the three tests share.
void Replay(const char* folder, int (*target)(const uint8_t*, size_t)) {
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(LUMENAR_IMAGE_FUZZ_CORPUS_DIR) + "/" + folder)) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  // directory_iterator gives the entries in no fixed order; sorting makes each run replay them in
  // the same sequence.
  std::sort(inputs.begin(), inputs.end());
  // An empty folder would otherwise pass with nothing replayed.
  ASSERT_GE(inputs.size(), 3u) << "the corpus is missing";
  for (const auto& path : inputs) {
    // Adds the file name to a failure, so the input that caused it can be found.
    SCOPED_TRACE(path.filename().string());
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(target(bytes.data(), bytes.size()), 0);
  }
}

TEST(image_FuzzReplay, PngCorpus) { Replay("png", &ImageFuzz_Png); }
TEST(image_FuzzReplay, JpegCorpus) { Replay("jpeg", &ImageFuzz_Jpeg); }
TEST(image_FuzzReplay, GifCorpus) { Replay("gif", &ImageFuzz_Gif); }

}  // namespace
