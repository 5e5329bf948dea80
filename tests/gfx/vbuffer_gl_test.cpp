// Script vertex formats on the GL device: a layout of the script's own order reaches the default
// programs' attributes, and a frozen buffer draws the same pixels as the copied one.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/render_state_cache.h"
#include "gfx/vertex_buffer.h"
#include "gfx/vertex_format.h"
#include "gl_fixture.h"
#include "runtime/builtin.h"
#include "support/builtin_call.h"
#include "support/value_makers.h"

using namespace vm;

namespace {

constexpr int32_t kWidth = 32;
constexpr int32_t kHeight = 32;
constexpr uint32_t kBlack = 0xFF000000u;

// One GL context of 32x32 pixels serves the whole suite, while the script functions, formats and
// buffers are set up and freed around each test. Each test body runs inside one open frame.
class vbuffer_GL : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(GLTest_Open(kWidth, kHeight)); }
  static void TearDownTestSuite() { GLTest_Close(); }
  void SetUp() override {
    ASSERT_NE(g_Device, nullptr);
    BuiltinFunction_FreeAll();
    VertexFormat_RegisterFunctions();
    VertexBuffer_RegisterFunctions();
    Frame_Begin();
    // Interpolation and blending are off so that the pixels read back are exactly the vertex
    // colours.
    Graphics_SetTextureInterpolation(false);
    GPUState::SetRenderState(kRS_BlendEnable, 0);
  }
  void TearDown() override {
    Frame_End(false);
    VertexBuffer_FreeAll();
    VertexFormat_FreeAll();
    BuiltinFunction_FreeAll();
  }
  std::vector<uint32_t> Pixels() {
    // Submitted vertices may still be waiting in the batcher; they have to be drawn before the
    // pixels are read.
    GraphicsFlush();
    std::vector<uint32_t> out(static_cast<size_t>(kWidth) * kHeight);
    EXPECT_TRUE(g_Device->ReadBackBuffer(0, 0, kWidth, kHeight, out.data()));
    return out;
  }
};

TEST_F(vbuffer_GL, AScriptLayoutDrawsAndAFrozenBufferDrawsTheSamePixels) {
  // Colour first, then a 2-D position: the device takes each element from its own offset.
  Call("vertex_format_begin");
  Call("vertex_format_add_colour");
  Call("vertex_format_add_position");
  const int32_t format = Call("vertex_format_end").Id();
  const int32_t id = Call("vertex_create_buffer").Id();
  Call("vertex_begin", {Num(id), Num(format)});
  const float quad[6][2] = {{4, 6}, {20, 6}, {20, 14}, {20, 14}, {4, 14}, {4, 6}};
  for (const auto& p : quad) {
    // The calls come in the opposite order to the format, which puts colour first.
    Call("vertex_position", {Num(id), Num(p[0]), Num(p[1])});
    Call("vertex_colour", {Num(id), Num(0xFF8000), Num(1)});  // blue 255, green 128
  }
  Call("vertex_end", {Num(id)});

  Frame_Clear(kBlack, 1.0f, 0, 7);
  Call("vertex_submit", {Num(id), Num(4), Num(-1)});
  const std::vector<uint32_t> copied = Pixels();
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      // The quad covers columns 4 to 19 and rows 6 to 13; its right and bottom edges are
      // exclusive. Pixels read back as ARGB, so blue 255 and green 128 give 0xFF0080FF.
      const bool inside = x >= 4 && x < 20 && y >= 6 && y < 14;
      ASSERT_EQ(copied[static_cast<size_t>(y * kWidth + x)], inside ? 0xFF0080FFu : kBlack) << x << "," << y;
    }
  }

  Call("vertex_freeze", {Num(id)});
  // If freezing had failed, the second draw would go through the copying path again and the
  // comparison would prove nothing.
  ASSERT_TRUE(VertexBuffer_Get(id)->frozen);
  // Cleared again so that the first picture cannot stand in for the second.
  Frame_Clear(kBlack, 1.0f, 0, 7);
  Call("vertex_submit", {Num(id), Num(4), Num(-1)});
  EXPECT_EQ(Pixels(), copied);
}

}  // namespace
