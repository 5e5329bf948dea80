// Device textures and the render-target stack against the recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/device_texture.h"
#include "gfx/display.h"
#include "gfx/render_state_cache.h"
#include "gfx/readback.h"
#include "gfx/recording_device.h"
#include "image_fixtures.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "support/script_error_catcher.h"

namespace {

using Calls = std::vector<std::string>;

class batch_DeviceTexture : public testing::Test {
 protected:
  void SetUp() override {
    g_Device = &device_;
    g_TexturesOnDemand = false;
    GPUState::Reset();
    GraphicsFlush();
    device_.Take();
  }
  void TearDown() override {
    Graphics_RenderTarget_PopAll();
    while (g_DeviceTextures != nullptr) Graphics_Texture_Free(g_DeviceTextures);
    Graphics_Batch_FreeAll();
    g_TexturesOnDemand = false;
    g_Device = nullptr;
    g_Display = DisplaySettings{};
  }
  // A "RAW " block with its header and the given payload bytes.
  static std::vector<uint8_t> Raw(uint32_t w, uint32_t h, uint32_t kind, std::vector<uint8_t> payload) {
    std::vector<uint8_t> block(16);
    const uint32_t header[4] = {0x20574152u, w, h, kind};
    std::memcpy(block.data(), header, 16);
    // Appended with copy rather than insert: GCC 12, optimised, reports the insert as a read past
    // its source.
    std::copy(payload.begin(), payload.end(), std::back_inserter(block));
    return block;
  }
  RecordingDevice device_;
};

TEST_F(batch_DeviceTexture, SizesArePowersOfTwoUpToTheCapExceptOnDemandAndForTargets) {
  DeviceTexture* t = Graphics_Texture_Create(300, 20, 0, kTextureFormatARGB);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 512);
  EXPECT_EQ(t->height, 32);
  DeviceTexture* target = Graphics_Texture_Create(300, 20, 2, kTextureFormatARGB);
  EXPECT_EQ(target->width, 300);
  EXPECT_EQ(target->height, 20);
  EXPECT_EQ(device_.Take(), (Calls{"CreateTexture 512x32 -> 1", "CreateRenderTarget 300x20 -> 2"}));
  device_.maxTextureSize = 4096;
  DeviceTexture* big = Graphics_Texture_Create(5000, 3, 0, kTextureFormatARGB);
  EXPECT_EQ(big->width, 4096);
  EXPECT_EQ(big->height, 4);
  g_TexturesOnDemand = true;
  DeviceTexture* lazy = Graphics_Texture_Create(300, 20, 0, kTextureFormatARGB);
  EXPECT_EQ(lazy->width, 300);
  EXPECT_EQ(lazy->texture, 0u);
  EXPECT_EQ(device_.Matching("Create"), (Calls{"CreateTexture 4096x4 -> 3"}));
  // The first bind makes it.
  DeviceTexture_Bind(0, lazy);
  EXPECT_NE(lazy->texture, 0u);
  // A flush gives the device objects back; the next bind makes them again at the same size.
  Graphics_Texture_Flush(lazy);
  EXPECT_EQ(lazy->texture, 0u);
  DeviceTexture_Bind(0, lazy);
  EXPECT_EQ(device_.Matching("CreateTexture 300x20").size(), 2u);
}

TEST_F(batch_DeviceTexture, RawBlocksAreConvertedAndCheckedAgainstTheirSize) {
  std::vector<uint8_t> wide = Raw(2, 1, 0, {1, 2, 3, 4, 5, 6, 7, 8});
  TextureInfo info;
  DeviceTexture* t = Graphics_Texture_CreateFromData(wide.data(), static_cast<int32_t>(wide.size()), &info, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(info.width, 2);
  EXPECT_EQ(info.depth, 32);
  EXPECT_EQ(t->pixels[0], 0x04010203u);  // R, G, B, A bytes become B, G, R, A
  EXPECT_EQ(t->pixels[1], 0x08050607u);

  std::vector<uint8_t> narrow = Raw(1, 1, 1, {0x34, 0x12});
  DeviceTexture* n = Graphics_Texture_CreateFromData(narrow.data(), static_cast<int32_t>(narrow.size()), &info, 0);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->format, kTextureFormatARGB4444);
  uint16_t p;
  std::memcpy(&p, n->pixels, 2);
  EXPECT_EQ(p, 0x4321);

  // Blocks that claim more pixels than they hold, or an unknown kind, make nothing.
  std::vector<uint8_t> shortBlock = Raw(4, 4, 0, std::vector<uint8_t>(60));
  std::vector<uint8_t> huge = Raw(0x40000000u, 0x40000000u, 0, std::vector<uint8_t>(16));
  std::vector<uint8_t> odd = Raw(1, 1, 2, std::vector<uint8_t>(4));
  for (std::vector<uint8_t>* b : {&shortBlock, &huge, &odd}) {
    EXPECT_EQ(Graphics_Texture_CreateFromData(b->data(), static_cast<int32_t>(b->size()), &info, 0), nullptr);
  }
  EXPECT_EQ(Graphics_Texture_CreateFromData(wide.data(), 15, &info, 0), nullptr);
}

// Pages that come encoded are decoded into the texture's pixels; data no decoder reads make nothing.
TEST_F(batch_DeviceTexture, EncodedPagesAreDecoded) {
  imagefix::PngSpec spec;
  spec.width = 2;
  spec.colourType = 6;
  spec.rows = {1, 2, 3, 4, 5, 6, 7, 8};
  imagefix::Bytes png = imagefix::MakePng(spec);
  TextureInfo info;
  DeviceTexture* t = Graphics_Texture_CreateFromData(png.data(), static_cast<int32_t>(png.size()), &info, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(info.width, 2);
  EXPECT_EQ(t->pixels[0], 0x04010203u);
  EXPECT_EQ(t->pixels[1], 0x08050607u);
  std::vector<uint8_t> junk(64, 0x5A);
  EXPECT_EQ(Graphics_Texture_CreateFromData(junk.data(), static_cast<int32_t>(junk.size()), &info, 0), nullptr);
}

// The size a page declares is read from its header alone, so a page can be refused before any of
// it is decoded.
TEST_F(batch_DeviceTexture, DeclaredSizesComeFromHeadersAlone) {
  const imagefix::Bytes bomb = imagefix::PngHeaderOnly(16384, 4096);
  imagefix::Bytes cut = bomb;
  cut.resize(20);
  const imagefix::Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const struct {
    const char* what;
    std::vector<uint8_t> data;
    bool read;
    int32_t width, height;
  } cases[] = {
      {"a PNG header", bomb, true, 16384, 4096},
      {"a RAW header", Raw(20000, 3, 0, {}), true, 20000, 3},
      {"a cut PNG header", cut, false, 0, 0},
      {"a GIF", gif, false, 0, 0},
      {"too short", {0x89, 'P', 'N', 'G'}, false, 0, 0},
  };
  for (const auto& c : cases) {
    int32_t width = 0, height = 0;
    EXPECT_EQ(Graphics_Texture_DeclaredSize(c.data.data(), c.data.size(), &width, &height), c.read) << c.what;
    if (!c.read) continue;
    EXPECT_EQ(width, c.width) << c.what;
    EXPECT_EQ(height, c.height) << c.what;
  }
}

int32_t UndecodedPages() {
  int32_t n = 0;
  for (const DeviceTexture* t = g_DeviceTextures; t != nullptr; t = t->next) {
    if (t->source != nullptr && t->texture == 0 && t->pixels == nullptr) ++n;
  }
  return n;
}

imagefix::Bytes RgbaPng(int width, int height, uint8_t first) {
  imagefix::PngSpec spec;
  spec.width = width;
  spec.height = height;
  spec.colourType = 6;
  for (int i = 0; i < width * height * 4; ++i) spec.rows.push_back(static_cast<uint8_t>(first + i));
  return imagefix::MakePng(spec);
}

// On demand an encoded page is only measured when it is made; its first bind decodes it, sends it and
// keeps no pixels; a flush gives the texture back and the next bind decodes it again.
TEST_F(batch_DeviceTexture, OnDemandPagesStayEncodedUntilFirstBound) {
  g_TexturesOnDemand = true;
  imagefix::Bytes pages[] = {RgbaPng(2, 1, 1), RgbaPng(3, 2, 10), imagefix::MakeJpeg(8, 8, 1, imagefix::Bytes(64, 128))};
  DeviceTexture* made[3] = {};
  for (int i = 0; i < 3; ++i) {
    TextureInfo info;
    made[i] = Graphics_Texture_CreateFromData(pages[i].data(), static_cast<int32_t>(pages[i].size()), &info, 0);
    ASSERT_NE(made[i], nullptr) << i;
    EXPECT_EQ(info.width, made[i]->width);
    EXPECT_EQ(made[i]->format, kTextureFormatARGB);
    // Not the caller's bytes: the record owns a copy of data from outside the archive image.
    EXPECT_TRUE(made[i]->ownsSource);
    EXPECT_NE(made[i]->source, pages[i].data());
  }
  EXPECT_EQ(made[1]->width, 3);
  EXPECT_EQ(made[1]->height, 2);
  EXPECT_EQ(made[2]->width, 8);
  pages[1].assign(pages[1].size(), 0);  // the caller's buffer may go
  EXPECT_EQ(UndecodedPages(), 3);
  EXPECT_TRUE(device_.Take().empty());

  DeviceTexture_Bind(0, made[1]);
  EXPECT_EQ(UndecodedPages(), 2);
  EXPECT_EQ(made[1]->pixels, nullptr);
  // Bytes R, G, B, A = 10, 11, 12, 13 arrive as 0xAARRGGBB.
  EXPECT_EQ(device_.Take(), (Calls{"CreateTexture 3x2 -> 1", "UpdateTexture 1 0 0 3 2 0d0a0b0c", "SetTexture 0 1"}));
  Graphics_Texture_Flush(made[1]);
  EXPECT_EQ(UndecodedPages(), 3);
  DeviceTexture_Bind(0, made[1]);
  EXPECT_EQ(device_.Matching("UpdateTexture 2 0 0 3 2 0d0a0b0c").size(), 1u);

  // Data inside the archive image is kept where it is.
  std::vector<uint8_t> image(16, 0);
  const imagefix::Bytes png = RgbaPng(1, 1, 7);
  image.insert(image.end(), png.begin(), png.end());
  const ArchiveState savedArchive = g_Archive;
  g_Archive.image = image.data();
  g_Archive.size = image.size();
  DeviceTexture* kept = Graphics_Texture_CreateFromData(image.data() + 16, static_cast<int32_t>(png.size()), nullptr, 0);
  g_Archive = savedArchive;
  ASSERT_NE(kept, nullptr);
  EXPECT_FALSE(kept->ownsSource);
  EXPECT_EQ(kept->source, image.data() + 16);
  Graphics_Texture_Free(kept);
}

// A page that keeps no pixel copy is read back from its image (sprite duplicates read frames so),
// and still keeps none afterwards.
TEST_F(batch_DeviceTexture, OnDemandPagesAreReadBackFromTheirImage) {
  g_TexturesOnDemand = true;
  const imagefix::Bytes png = RgbaPng(3, 2, 10);
  DeviceTexture* t = Graphics_Texture_CreateFromData(const_cast<uint8_t*>(png.data()), static_cast<int32_t>(png.size()),
                                               nullptr, 0);
  ASSERT_NE(t, nullptr);
  uint32_t* block = Graphics_Texture_ReadPixels(t, 1, 1, 3, 1);
  ASSERT_NE(block, nullptr);
  // Pixel (1, 1) is bytes 26..29, (2, 1) bytes 30..33; the third column lies past the page.
  EXPECT_EQ(block[0], 0x1D1A1B1Cu);
  EXPECT_EQ(block[1], 0x211E1F20u);
  EXPECT_EQ(block[2], 0u);
  Memory_Free(block);
  EXPECT_EQ(t->pixels, nullptr);
}

// A page whose header does not read is a 1 x 1 record of no format that never becomes a texture; one
// whose pixels do not decode is tried once. Neither ends anything.
TEST_F(batch_DeviceTexture, OnDemandDamagedPagesSayAnErrorOccuredAndDrawNothing) {
  g_TexturesOnDemand = true;
  const bool savedHeadless = g_ConsoleSettings.headless;
  g_ConsoleSettings.headless = false;
  imagefix::Bytes header = RgbaPng(4, 4, 0);
  header[16] = 0xFF;  // the width field of the header chunk, now far past any cap
  header[17] = 0xFF;
  imagefix::Bytes body = RgbaPng(4, 4, 0);
  body.resize(body.size() - 30);  // header intact, the pixels cut off
  testing::internal::CaptureStdout();
  TextureInfo info;
  DeviceTexture* bad = Graphics_Texture_CreateFromData(header.data(), static_cast<int32_t>(header.size()), &info, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(bad, nullptr);
  EXPECT_NE(out.find("an error occured\n"), std::string::npos) << out;
  EXPECT_EQ(bad->width, 1);
  EXPECT_EQ(bad->height, 1);
  EXPECT_EQ(bad->format, 0);
  DeviceTexture* cut = Graphics_Texture_CreateFromData(body.data(), static_cast<int32_t>(body.size()), &info, 0);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->width, 4);

  testing::internal::CaptureStdout();
  for (int pass = 0; pass < 2; ++pass) {
    DeviceTexture_Bind(0, bad);
    DeviceTexture_Bind(0, cut);
  }
  const std::string binds = testing::internal::GetCapturedStdout();
  g_ConsoleSettings.headless = savedHeadless;
  EXPECT_EQ(bad->texture, 0u);
  EXPECT_EQ(cut->texture, 0u);
  EXPECT_TRUE(device_.Matching("CreateTexture").empty());
  EXPECT_EQ(device_.Matching("SetTexture 0 0").size(), 4u);
  // Each failed once; the second pass did not decode again.
  size_t failures = 0;
  for (size_t at = binds.find("SetupD3DTexture failed"); at != std::string::npos;
       at = binds.find("SetupD3DTexture failed", at + 1)) {
    ++failures;
  }
  EXPECT_EQ(failures, 2u);
}

TEST_F(batch_DeviceTexture, UploadsAreCutToTheTextureInBothFormats) {
  DeviceTexture* t = Graphics_Texture_Create(2, 2, 0, kTextureFormatARGB4444);
  ASSERT_NE(t, nullptr);
  std::vector<uint16_t> pixels(4 * 4, 0xABCD);
  // A 4 x 4 upload into a 2 x 2 texture writes its 2 x 2 corner only.
  EXPECT_TRUE(Graphics_Texture_Upload(t, 0, 4, 4, pixels.data()));
  const auto* copy = reinterpret_cast<const uint16_t*>(t->pixels);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(copy[i], 0xABCD);
  EXPECT_EQ(copy[4], 0);
  // The device gets 32-bit pixels: each 4-bit field widened.
  EXPECT_EQ(device_.Matching("UpdateTexture"), Calls{"UpdateTexture 1 0 0 2 2 aabbccdd"});
}

TEST_F(batch_DeviceTexture, FreeingDrawsThePendingBatchFirstAndRefusesASavedTarget) {
  DeviceTexture* t = Graphics_Texture_Create(4, 4, 0, kTextureFormatARGB);
  Graphics_Batch_AllocVerts(4, t->texture, 24, 3);
  Graphics_Texture_Free(t);
  EXPECT_EQ(device_.Matching("DrawPrimitiveUP").size(), 1u);
  EXPECT_EQ(device_.Matching("ReleaseTexture"), Calls{"ReleaseTexture 1"});
  EXPECT_EQ(g_DeviceTextures, nullptr);

  ScriptErrorCatcher catcher;
  DeviceTexture* target = Graphics_Texture_Create(8, 8, 2, kTextureFormatARGB);
  ASSERT_TRUE(Graphics_RenderTarget_Push());
  ASSERT_TRUE(Graphics_RenderTarget_Set(0, target));
  ASSERT_TRUE(Graphics_RenderTarget_Push());  // saves the binding to target
  Graphics_Texture_Free(target);
  EXPECT_NE(g_DeviceTextures, nullptr);
  ASSERT_NE(g_ErrorState.lastErrorText, nullptr);
  EXPECT_NE(std::string(g_ErrorState.lastErrorText->m_text).find("Cannot free this surface"), std::string::npos);
  Graphics_RenderTarget_PopAll();
  EXPECT_EQ(Graphics_RenderTarget_Current(0), nullptr);
  // Only bound, not saved: freed, and the device draws into the back buffer again.
  Graphics_RenderTarget_Set(0, target);
  device_.Take();
  Graphics_Texture_Free(target);
  EXPECT_EQ(g_DeviceTextures, nullptr);
  EXPECT_EQ(device_.Matching("SetRenderTarget"), Calls{"SetRenderTarget 0 0"});
}

TEST_F(batch_DeviceTexture, TheNinthNestedPushFailsAndPopsRestoreInOrder) {
  DeviceTexture* a = Graphics_Texture_Create(8, 8, 2, kTextureFormatARGB);
  DeviceTexture* b = Graphics_Texture_Create(8, 8, 2, kTextureFormatARGB);
  for (int32_t i = 0; i < kRenderTargetStackDepth; ++i) {
    ASSERT_TRUE(Graphics_RenderTarget_Push()) << i;
    Graphics_RenderTarget_Set(0, i % 2 == 0 ? a : b);
  }
  EXPECT_FALSE(Graphics_RenderTarget_Push());
  EXPECT_EQ(Graphics_RenderTarget_Depth(), 8);
  EXPECT_EQ(Graphics_RenderTarget_Current(0), b);
  ASSERT_TRUE(Graphics_RenderTarget_Pop());
  EXPECT_EQ(Graphics_RenderTarget_Current(0), a);
  ASSERT_TRUE(Graphics_RenderTarget_Pop());
  EXPECT_EQ(Graphics_RenderTarget_Current(0), b);
  Graphics_RenderTarget_PopAll();
  EXPECT_EQ(Graphics_RenderTarget_Depth(), 0);
  EXPECT_EQ(Graphics_RenderTarget_Current(0), nullptr);
  EXPECT_FALSE(Graphics_RenderTarget_Pop());
}

}  // namespace
