// The vertex batcher against the recording device: when batches merge, split and draw.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/render_state_cache.h"
#include "gfx/recording_device.h"

namespace {

using Calls = std::vector<std::string>;

// Runs the batcher against a device that logs its calls as text, so a test can tell from the log
// which vertices shared a draw. The device pointer, the batch and the cached render states are
// globals, so they are put back to a known state around each test. A test asks for vertices,
// flushes, then compares the logged draws; until a flush or a forced split, nothing is drawn.
class batch_Batcher : public testing::Test {
 protected:
  // The device must be in place before the flush, which sends it dirty states. Take then empties
  // the log, so a test sees only its own calls.
  void SetUp() override {
    g_Device = &device_;
    GPUState::Reset();
    Graphics_Batch_FreeAll();
    GraphicsFlush();
    device_.Take();
    g_Batch.drawCalls = 0;
  }
  // The device is a member of the fixture and dies with it, so the global pointer must not outlive
  // the test.
  void TearDown() override {
    Graphics_Batch_FreeAll();
    g_Device = nullptr;
    GPUState::Reset();
  }
  // A sprite: two triangles of textured vertices.
  void Sprite(uint32_t texture, float x) {
    auto* v = static_cast<TexturedVertex*>(Graphics_Batch_AllocVerts(4, texture, 24, 6));
    ASSERT_NE(v, nullptr);
    // Each vertex gets its own x, which lets later checks recognise it after batches merge or
    // move.
    for (int32_t i = 0; i < 6; ++i) v[i] = TexturedVertex{x + i, 0, 0, 0xFFFFFFFF, 0, 0};
  }
  Calls Draws() { return device_.Matching("DrawPrimitiveUP"); }
  RecordingDevice device_;
};

TEST_F(batch_Batcher, SpritesOfOnePageShareADrawCallAndABlendChangeSplitsThem) {
  Sprite(3, 0);
  Sprite(3, 10);
  GraphicsFlush();
  EXPECT_EQ(Draws(), Calls{"DrawPrimitiveUP 4 4 142 24"});
  EXPECT_EQ(g_Batch.drawCalls, 1);
  // Both sprites' vertices went down in one block.
  ASSERT_EQ(device_.lastVertices.size(), 12u * sizeof(TexturedVertex));
  TexturedVertex last;
  // Vertex 11 is the second sprite's last: 10 + 5 = 15.
  std::memcpy(&last, device_.lastVertices.data() + 11 * sizeof(TexturedVertex), sizeof last);
  EXPECT_EQ(last.x, 15.0f);

  device_.Take();
  Sprite(3, 0);
  Graphics_SetBlendMode(1);
  Sprite(3, 10);
  GraphicsFlush();
  const Calls calls = device_.Take();
  // The first batch is drawn before the new blend factors reach the device.
  const Calls expected = {"SetTexture 0 3",           "DrawPrimitiveUP 4 2 142 24", "SetRenderState 20 2",
                          "SetTexture 0 3",           "DrawPrimitiveUP 4 2 142 24"};
  EXPECT_EQ(calls, expected);
}

// The two equal strips at the end would pass every other merge condition, yet stay two draws,
// since joined strips would form extra triangles between them.
TEST_F(batch_Batcher, TexturesKindsAndFormatsSplitAndStripsNeverMerge) {
  Sprite(3, 0);
  Sprite(4, 0);
  Graphics_Batch_AllocVerts(4, 4, 16, 3);
  Graphics_Batch_AllocVerts(2, 4, 16, 2);
  Graphics_Batch_AllocVerts(5, 4, 16, 4);
  Graphics_Batch_AllocVerts(5, 4, 16, 4);
  GraphicsFlush();
  EXPECT_EQ(Draws(), (Calls{"DrawPrimitiveUP 4 2 142 24", "DrawPrimitiveUP 4 2 142 24", "DrawPrimitiveUP 4 1 42 16",
                            "DrawPrimitiveUP 2 1 42 16", "DrawPrimitiveUP 5 2 42 16", "DrawPrimitiveUP 5 2 42 16"}));
}

// A list needs three vertices per triangle and a strip two before its first, so 1 / 3 and 2 - 2
// both come to no primitives.
TEST_F(batch_Batcher, EmptyAndTooShortBatchesDrawNothing) {
  EXPECT_NE(Graphics_Batch_AllocVerts(4, 0, 16, 0), nullptr);
  GraphicsFlush();
  Graphics_Batch_AllocVerts(4, 0, 16, 1);
  GraphicsFlush();
  Graphics_Batch_AllocVerts(5, 0, 36, 2);
  GraphicsFlush();
  EXPECT_EQ(Draws(), Calls{});
  EXPECT_EQ(g_Batch.drawCalls, 0);
  // Unknown vertex sizes get no room.
  EXPECT_EQ(Graphics_Batch_AllocVerts(4, 0, 20, 3), nullptr);
}

TEST_F(batch_Batcher, ReturnedVerticesAreHandedOutAgain) {
  void* first = Graphics_Batch_AllocVerts(4, 1, 24, 6);
  // Half of the six vertices go back, so the next request begins 72 bytes in and the draw still
  // has two triangles.
  Graphics_Batch_ReturnVerts(3);
  void* again = Graphics_Batch_AllocVerts(4, 1, 24, 3);
  EXPECT_EQ(static_cast<uint8_t*>(again), static_cast<uint8_t*>(first) + 3 * 24);
  GraphicsFlush();
  EXPECT_EQ(Draws(), Calls{"DrawPrimitiveUP 4 2 142 24"});
}

TEST_F(batch_Batcher, TheArrayGrowsByDoublingAndABatchThatWouldOverflowStartsAnother) {
  EXPECT_EQ(g_Batch.capacity, 294912);
  Graphics_Batch_AllocVerts(4, 1, 36, 9000);  // 324000 bytes
  EXPECT_EQ(g_Batch.capacity, 589824);
  GraphicsFlush();
  // 589824 doubles twice to 2359296, leaving 36 bytes free.
  Graphics_Batch_AllocVerts(4, 1, 36, 65535 / 3 * 3);  // 2359260 bytes
  EXPECT_EQ(g_Batch.capacity, 2359296);
  // An append that does not fit draws the open batch first.
  device_.Take();
  // Three vertices need 108 bytes, so the open batch is drawn here, without a flush.
  Graphics_Batch_AllocVerts(4, 1, 36, 3);
  EXPECT_EQ(Draws(), Calls{"DrawPrimitiveUP 4 21845 152 36"});
}

TEST_F(batch_Batcher, AFullOpenBatchGrowsAndStaysOneDrawWithEveryVertexKept) {
  // The first array holds 2048 sprites of 24-byte vertices; the one after them moves the batch.
  const int32_t sprites = 294912 / (6 * 24) + 1;
  for (int32_t i = 0; i < sprites; ++i) Sprite(3, static_cast<float>(i * 10));
  EXPECT_EQ(Draws(), Calls{});
  EXPECT_EQ(g_Batch.capacity, 589824);
  GraphicsFlush();
  EXPECT_EQ(Draws(), Calls{"DrawPrimitiveUP 4 " + std::to_string(sprites * 2) + " 142 24"});
  ASSERT_EQ(device_.lastVertices.size(), static_cast<size_t>(sprites) * 6 * sizeof(TexturedVertex));
  std::vector<TexturedVertex> got(static_cast<size_t>(sprites) * 6);
  std::memcpy(got.data(), device_.lastVertices.data(), device_.lastVertices.size());
  int32_t wrong = 0;
  for (size_t k = 0; k < got.size(); ++k) {
    // Integer division finds the sprite and the remainder its vertex: k = 13 gives 2 * 10 + 1 =
    // 21.
    if (got[k].x != static_cast<float>(k / 6 * 10 + k % 6)) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(batch_Batcher, AFlushWithoutABatchStillSendsDirtyStates) {
  // Setting a state only marks it; the flush sends it, with cull mode 1 reaching the device as 2.
  GPUState::SetRenderState(kRS_CullMode, 1);
  GraphicsFlush();
  EXPECT_EQ(device_.Take(), Calls{"SetRenderState 22 2"});
}

}  // namespace
