// Long lists of quads on the GL device: the device sends a list written as corners 0, 1, 2, 2, 3, 0
// as four corners a quad through a shared index list, in runs when it has more quads than one run
// holds. Every quad must land where it was written, in its own colours, in the order drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/render_state_cache.h"
#include "gl_fixture.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr uint32_t kBlack = 0xFF000000u;

struct ColourVertex {
  float x, y, z;
  uint32_t colour;
};

// Quad i: 2 x 2 pixels on whole coordinates, spread so that later quads cover parts of earlier ones.
int32_t QuadX(int32_t i) { return (i * 7) % (kWidth - 2); }
int32_t QuadY(int32_t i) { return (i * 13) % (kHeight - 2); }
uint32_t QuadColour(int32_t i, int32_t corner) {
  return 0xFF000000u | ((static_cast<uint32_t>(i) * 2654435761u + static_cast<uint32_t>(corner) * 40503u) & 0xFFFFFFu);
}

class quad_list_GL : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(GLTest_Open(kWidth, kHeight)); }
  static void TearDownTestSuite() { GLTest_Close(); }
  void SetUp() override {
    ASSERT_NE(g_Device, nullptr);
    Frame_Begin();
    GPUState::SetRenderState(kRS_BlendEnable, 0);
  }
  void TearDown() override { Frame_End(false); }

  // Draws `quads` quads in one batch, with a zero-area triangle after them when `tail` (a list that
  // is not all quads, drawn as it is). Corner colours differ when `cornerColours`; `lean` moves the
  // bottom corners right, which makes the quads slanted rather than upright.
  std::vector<uint32_t> Draw(int32_t quads, bool cornerColours, bool tail, float lean = 0) {
    Frame_Clear(kBlack, 1.0f, 0, 7);
    const int32_t count = quads * 6 + (tail ? 3 : 0);
    const int32_t drawsBefore = g_Batch.drawCalls;
    auto* v = static_cast<ColourVertex*>(Graphics_Batch_AllocVerts(4, 0, 16, count));
    EXPECT_NE(v, nullptr);
    if (v == nullptr) return {};
    for (int32_t i = 0; i < quads; ++i) {
      const float x0 = static_cast<float>(QuadX(i)), y0 = static_cast<float>(QuadY(i));
      const float x1 = x0 + 2, y1 = y0 + 2;
      auto colour = [&](int32_t corner) { return QuadColour(i, cornerColours ? corner : 0); };
      const ColourVertex a{x0, y0, 0, colour(0)}, b{x1, y0, 0, colour(1)}, c{x1 + lean, y1, 0, colour(2)},
          d{x0 + lean, y1, 0, colour(3)};
      for (const ColourVertex& corner : {a, b, c, c, d, a}) *v++ = corner;
    }
    if (tail) {
      for (int32_t k = 0; k < 3; ++k) *v++ = ColourVertex{1, 1, 0, QuadColour(0, 0)};
    }
    GraphicsFlush();
    EXPECT_EQ(g_Batch.drawCalls - drawsBefore, 1) << "one draw for the whole list";
    std::vector<uint32_t> out(static_cast<size_t>(kWidth) * kHeight);
    EXPECT_TRUE(g_Device->ReadBackBuffer(0, 0, kWidth, kHeight, out.data()));
    return out;
  }
};

std::string Differences(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want) {
  std::string wrong;
  for (size_t i = 0; i < want.size() && i < got.size() && wrong.size() < 300; ++i) {
    if (got[i] != want[i]) wrong += " (" + std::to_string(i % kWidth) + "," + std::to_string(i / kWidth) + ")";
  }
  return got.size() == want.size() ? wrong : "size differs";
}

// More quads than one run of the index list holds (16,384), fewer, and the two-quad least.
TEST_F(quad_list_GL, EachQuadOfOneColourCoversItsOwnPixelsInDrawingOrder) {
  for (const int32_t quads : {2, 5000, 20000}) {
    std::vector<uint32_t> want(static_cast<size_t>(kWidth) * kHeight, kBlack);
    for (int32_t i = 0; i < quads; ++i) {
      for (int32_t y = QuadY(i); y < QuadY(i) + 2; ++y) {
        for (int32_t x = QuadX(i); x < QuadX(i) + 2; ++x) want[static_cast<size_t>(y * kWidth + x)] = QuadColour(i, 0);
      }
    }
    EXPECT_EQ(Differences(Draw(quads, false, false), want), "") << quads << " quads";
  }
}

// Colours that change across a quad are interpolated as the same triangles drawn without the index
// list give them (the zero-area tail keeps that list from being taken for quads). Slanted, so that
// both draws reach rows the same way.
TEST_F(quad_list_GL, QuadsWithAColourPerCornerMatchTheSameTrianglesDrawnWhole) {
  for (const int32_t quads : {2, 20000}) {
    const std::vector<uint32_t> whole = Draw(quads, true, true, 0.75f);
    EXPECT_EQ(Differences(Draw(quads, true, false, 0.75f), whole), "") << quads << " quads";
  }
}

}  // namespace
