// Shared by the sprite tests: a recording device with a white page, and SPRT fixtures built with the
// archive writer and handed to the chunk reader.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "draw/sprite.h"
#include "draw/sprite_table.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/render_state_cache.h"
#include "gfx/recording_device.h"
#include "gfx/texture_table.h"
#include "gfx/transform.h"
#include "tools/archive_writer.h"

namespace spritetest {

struct TV {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

// A region of a page: source rectangle, offset in the frame, drawn size, frame size, page.
inline lumarc::TextureRegionSpec Region(uint16_t sx, uint16_t sy, uint16_t w, uint16_t h, int16_t page,
                                        uint16_t frameW = 0, uint16_t frameH = 0, uint16_t tx = 0, uint16_t ty = 0) {
  lumarc::TextureRegionSpec r;
  const uint16_t fw = frameW != 0 ? frameW : w, fh = frameH != 0 ? frameH : h;
  const uint16_t f[10] = {sx, sy, w, h, tx, ty, w, h, fw, fh};
  std::memcpy(r.fields, f, sizeof f);
  r.page = page;
  return r;
}

// A folder of the running test's own: test programs run in parallel.
inline std::string FolderName(const char* prefix) {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  return std::string(prefix) + "_" + info->test_suite_name() + "_" + info->name();
}

class SpriteTest : public testing::Test {
 protected:
  void SetUp() override {
    g_Device = &device_;
    GPUState::Reset();
    Graphics_Batch_FreeAll();
    g_TextureDrawState = TextureDrawState{};
    std::vector<uint32_t> white(64 * 64, 0xFFFFFFFFu);
    page_ = Texture_Create(64, 64, reinterpret_cast<uint8_t*>(white.data()), 64 * 64 * 4);
    Sprite_ClearAll();
    // Everything is on screen unless a test moves the view.
    g_Transform.localDirty = false;
    g_Transform.localLeft = g_Transform.localTop = -100000;
    g_Transform.localRight = g_Transform.localBottom = 100000;
    g_Transform.noCulling = false;
    GraphicsFlush();
    device_.Take();
  }
  void TearDown() override {
    Sprite_ClearAll();
    Graphics_Batch_FreeAll();
    Texture_FreeAll();
    g_Device = nullptr;
    g_Transform = GraphicsTransform{};
  }

  // Builds an archive with the regions and sprites and reads its SPRT chunk.
  bool Load(const std::vector<lumarc::SpriteSpec>& sprites, const std::vector<lumarc::TextureRegionSpec>& regions,
            uint32_t majorVersion = 1) {
    lumarc::ArchiveWriter w;
    w.SetFormat(16, majorVersion);
    w.TexturePages(regions);
    w.Sprites(sprites);
    std::string error;
    EXPECT_TRUE(w.Build(&built_, &error)) << error;
    return ReadChunk();
  }
  bool ReadChunk() {
    for (const lumarc::ChunkPlacement& c : built_.chunks) {
      if (c.tag == "SPRT") {
        return Sprite_LoadChunk(built_.bytes.data() + c.dataOffset, c.size, built_.bytes.data(), built_.bytes.size());
      }
    }
    return false;
  }
  uint32_t SpriteChunk() const { return built_.DataOffset("SPRT"); }
  void PutU32(size_t at, uint32_t v) { std::memcpy(built_.bytes.data() + at, &v, 4); }

  std::vector<std::string> Draws() {
    GraphicsFlush();
    std::vector<std::string> out = device_.Matching("DrawPrimitiveUP");
    device_.Take();
    return out;
  }
  std::vector<TV> Last() const {
    std::vector<TV> out(device_.lastVertices.size() / sizeof(TV));
    if (!out.empty()) std::memcpy(out.data(), device_.lastVertices.data(), out.size() * sizeof(TV));
    return out;
  }

  RecordingDevice device_;
  lumarc::BuiltArchive built_;
  int32_t page_ = -1;
};

}  // namespace spritetest
