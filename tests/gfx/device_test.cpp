// The display modes, the frame with its pacing, and the GL device drawing into real pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/render_state_cache.h"
#include "gfx/recording_device.h"
#include "gfx/transform.h"
#include "frame_pace_double.h"
#include "gl_fixture.h"
#include "platform/gl_device.h"
#include "platform/window_sdl.h"

namespace {

using Calls = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// Finding a mode

class device_FindMode : public testing::Test {
 protected:
  void SetUp() override { g_Adapters.assign(1, DisplayAdapter{}); }
  void TearDown() override { g_Adapters.clear(); }
  void Modes(std::initializer_list<AdapterMode> modes) {
    g_Adapters[0].modes.assign(modes);
    for (size_t i = 0; i < g_Adapters[0].modes.size(); ++i) g_Adapters[0].modes[i].modeNumber = static_cast<uint16_t>(i);
  }
  int32_t Find(int32_t w, int32_t h) {
    const AdapterMode* m = Display_FindMode(w, h);
    return m == nullptr ? -1 : m->modeNumber;
  }
};

TEST_F(device_FindMode, TheFittingPassTakesTheSmallestExcessInBothDirections) {
  Modes({{1920, 1080, 32, 60, 0, 0}, {800, 600, 32, 60, 0, 0}, {1024, 768, 32, 60, 0, 0}, {640, 480, 32, 60, 0, 0}});
  EXPECT_EQ(Find(800, 600), 1);
  EXPECT_EQ(Find(700, 500), 1);
  EXPECT_EQ(Find(1000, 700), 2);
  // A later mode must beat the chosen one in both directions: 1280x720 is narrower in excess
  // height than 1024x768 but wider in excess width.
  Modes({{1024, 768, 32, 60, 0, 0}, {1280, 720, 32, 60, 0, 0}});
  EXPECT_EQ(Find(1000, 700), 0);
  // The first candidate always beats the starting excess of 999999999.
  Modes({{4000, 3000, 32, 60, 0, 0}});
  EXPECT_EQ(Find(1, 1), 0);
}

TEST_F(device_FindMode, WithoutAFitTheNearestPixelCountWinsAnd32BitBreaksTies) {
  // 4096x4096 fits nowhere: nearest pixel count.
  Modes({{640, 480, 32, 60, 0, 0}, {1920, 1080, 16, 60, 0, 0}, {1920, 1080, 32, 75, 0, 0},
         {1920, 1080, 32, 59, 0, 0}, {1920, 1080, 32, 61, 0, 0}});
  // 16-bit first, the 32-bit ties replace it, then the refresh nearer 60 (59 beats 75; 61 is not
  // strictly nearer than 59).
  EXPECT_EQ(Find(4096, 4096), 3);
  Modes({{1920, 1080, 32, 60, 0, 0}, {1920, 1080, 16, 60, 0, 0}});
  EXPECT_EQ(Find(4096, 4096), 0);  // a 16-bit tie never replaces a 32-bit mode
  Modes({});
  EXPECT_EQ(Find(4096, 4096), -1);
}

// ---------------------------------------------------------------------------------------------
// The frame against the recording device

FakePaceClock& FakeClock = g_FakePace;

class device_Frame : public testing::Test {
 protected:
  void SetUp() override {
    g_Device = &device_;
    g_Frame = FrameState{};
    g_Display = DisplaySettings{};
    g_Adapters.assign(1, DisplayAdapter{});
    g_Adapters[0].desktopRefresh = 60;
    GPUState::Reset();
    FakeClock = FakePaceClock{};
    FakeClock.on = true;
    FakeClock.now = 1000000;
  }
  void TearDown() override {
    g_Device = nullptr;
    g_Adapters.clear();
    g_Display = DisplaySettings{};
    FakeClock = FakePaceClock{};
  }
  RecordingDevice device_;
};

TEST_F(device_Frame, PacingSleepsOneFrameLessNineTenthsOfARefreshAndTakesBackLateness) {
  g_Display.manualVSync = true;
  g_Display.vsync = true;
  // First frame: nothing elapsed since the first reading: 16666 - 0.9 x 1000000 / 60 is a hair
  // below 1666.
  Frame_PacePresent();
  ASSERT_EQ(FakeClock.sleeps.size(), 1u);
  EXPECT_EQ(FakeClock.sleeps[0], 1665);
  EXPECT_EQ(g_Frame.paceDrift, 0);  // no previous present
  // A slow frame: 20000 us since the last present is at once presented; its lateness becomes drift.
  FakeClock.now += 20000;
  Frame_PacePresent();
  EXPECT_EQ(FakeClock.sleeps.size(), 1u);
  EXPECT_EQ(g_Frame.paceDrift, 16666 - 20000);
  // The next frame waits the drift less: target - 0.9 P - elapsed + drift = -6668, limited to 0.
  FakeClock.now += 5000;
  Frame_PacePresent();
  ASSERT_EQ(FakeClock.sleeps.size(), 2u);
  EXPECT_EQ(FakeClock.sleeps[1], 0);
  EXPECT_EQ(g_Frame.paceDrift, -3334 + 16666 - 5000);
  // A very late frame is limited to one refresh period of drift.
  FakeClock.now += 200000;
  Frame_PacePresent();
  EXPECT_EQ(g_Frame.paceDrift, -16666);
  // Without manual vertical sync nothing is paced.
  g_Display.manualVSync = false;
  const int64_t before = FakeClock.now;
  Frame_PacePresent();
  EXPECT_EQ(FakeClock.now, before);
}

TEST_F(device_Frame, AFailedPresentIsReportedAndAFrameWithoutPresentShowsNothing) {
  EXPECT_TRUE(Frame_Begin());
  EXPECT_EQ(g_Frame.sceneDepth, 1);
  device_.presentResult = false;
  EXPECT_FALSE(Frame_End(true));
  EXPECT_EQ(g_Frame.sceneDepth, 0);
  Frame_Begin();
  device_.Take();
  EXPECT_TRUE(Frame_End(false));
  EXPECT_EQ(device_.Matching("Present"), Calls{});
  EXPECT_EQ(device_.Matching("EndScene"), Calls{"EndScene"});
  g_Device = nullptr;
  EXPECT_FALSE(Frame_Begin());
  EXPECT_FALSE(Frame_End(true));
}

TEST_F(device_Frame, ClearsHappenOnlyInsideAScene) {
  Frame_Clear(0x00FF0000, 1.0f, 0, 7);
  EXPECT_EQ(device_.Matching("Clear"), Calls{});
  Frame_Begin();
  // Red in the low byte reaches the device as ARGB; the alpha byte stays on top.
  Frame_Clear(0x80332211, 1.0f, 0, 1);
  Frame_Clear(0, 1.0f, 0, 0);
  EXPECT_EQ(device_.Matching("Clear"), Calls{"Clear 1 80112233 1 0"});
  Frame_End(false);
}

TEST_F(device_Frame, ALostDeviceIsResetAtTheStartOfTheScene) {
  g_Display.backWidth = 320;
  g_Display.backHeight = 200;
  device_.cooperativeLevel = kDevDeviceNotReset;
  Frame_Begin();
  EXPECT_EQ(device_.Matching("Reset"), Calls{"Reset 320x200"});
  EXPECT_LT(device_.Matching("Reset").size(), 2u);
  Frame_End(false);
}

// ---------------------------------------------------------------------------------------------
// The GL device on the offscreen video driver (Mesa's software renderer)

class device_GL : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(GLTest_OpenWindow(kWidth, kHeight));
    GLDeviceDesc d;
    d.window = PlatformWindow_Handle();
    d.width = kWidth;
    d.height = kHeight;
    d.vsync = false;
    std::string error;
    device_ = GLDevice_Create(d, &error);
    ASSERT_NE(device_, nullptr) << error;
  }
  void TearDown() override {
    GLDevice_Destroy(device_);
    PlatformWindow_Destroy();
  }
  std::vector<uint32_t> Read() {
    std::vector<uint32_t> pixels(kWidth * kHeight, 0xDEADBEEF);
    EXPECT_TRUE(device_->ReadBackBuffer(0, 0, kWidth, kHeight, pixels.data()));
    return pixels;
  }
  void Viewport(int32_t x, int32_t y, int32_t w, int32_t h) {
    DeviceViewport v;
    v.x = x;
    v.y = y;
    v.width = w;
    v.height = h;
    device_->SetViewport(v);
  }
  static constexpr int32_t kWidth = 16;
  static constexpr int32_t kHeight = 8;
  GfxDevice* device_ = nullptr;
};

TEST_F(device_GL, AClearFillsTheViewportOnlyWithRowZeroOnTop) {
  EXPECT_FALSE(GLDevice_RendererName(device_).empty());
  Viewport(0, 0, kWidth, kHeight);
  device_->Clear(kDevClearTarget | kDevClearZBuffer | kDevClearStencil, 0xFF000000, 1.0f, 0);
  Viewport(2, 1, 5, 3);
  device_->Clear(kDevClearTarget, 0x80FF2010, 1.0f, 0);
  const std::vector<uint32_t> pixels = Read();
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const bool inside = x >= 2 && x < 7 && y >= 1 && y < 4;
      EXPECT_EQ(pixels[y * kWidth + x], inside ? 0x80FF2010u : 0xFF000000u) << x << "," << y;
    }
  }
  // The write mask does not limit a clear.
  device_->SetRenderState(kDevRS_ColourWriteEnable, 0);
  device_->Clear(kDevClearTarget, 0xFF00FF00, 1.0f, 0);
  EXPECT_EQ(Read()[1 * kWidth + 2], 0xFF00FF00u);
  EXPECT_TRUE(device_->Present());
}

// Pixel rectangles in game coordinates through the default program: an orthographic view of the
// whole back buffer as the engine sets it up, half-pixel shift included.
TEST_F(device_GL, TrianglesLandOnTheEnginesPixelsAndCullByScreenWinding) {
  Viewport(0, 0, kWidth, kHeight);
  device_->Clear(kDevClearTarget, 0xFF000000, 1.0f, 0);
  // Clip space straight from pixels: x' = x / 8 - 1 - 1/16 + 1/16 ... with the engine's shift.
  float projection[16] = {2.0f / kWidth, 0, 0, 0, 0, -2.0f / kHeight, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
  projection[12] -= 1.0f / kWidth;
  projection[13] += 1.0f / kHeight;
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  device_->SetTransform(kDevTransformView, identity);
  device_->SetTransform(kDevTransformWorld, identity);
  device_->SetTransform(kDevTransformProjection, projection);
  device_->SetRenderState(kDevRS_AlphaBlendEnable, 0);
  struct V {
    float x, y, z;
    uint32_t colour;
  };
  // A rectangle from (1, 1) to (5, 3) as a strip: (1,1) (5,1) (1,3) (5,3) is clockwise on screen
  // for its first triangle.
  const V strip[] = {{1, 1, 0, 0xFFFF0000}, {5, 1, 0, 0xFFFF0000}, {1, 3, 0, 0xFFFF0000}, {5, 3, 0, 0xFFFF0000}};
  device_->DrawPrimitiveUP(5, 4, kDevFvfColour, strip, sizeof(V));
  std::vector<uint32_t> pixels = Read();
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const bool inside = x >= 1 && x < 5 && y >= 1 && y < 3;
      EXPECT_EQ(pixels[y * kWidth + x], inside ? 0xFFFF0000u : 0xFF000000u) << x << "," << y;
    }
  }
  // Culling counter-clockwise keeps a clockwise triangle; culling clockwise removes it.
  const V clockwise[] = {{8, 0, 0, 0xFF00FF00}, {16, 0, 0, 0xFF00FF00}, {8, 8, 0, 0xFF00FF00}};
  device_->SetRenderState(kDevRS_CullMode, 3);
  device_->DrawPrimitiveUP(4, 3, kDevFvfColour, clockwise, sizeof(V));
  EXPECT_EQ(Read()[1 * kWidth + 9], 0xFF00FF00u);
  device_->Clear(kDevClearTarget, 0xFF000000, 1.0f, 0);
  device_->SetRenderState(kDevRS_CullMode, 2);
  device_->DrawPrimitiveUP(4, 3, kDevFvfColour, clockwise, sizeof(V));
  EXPECT_EQ(Read()[1 * kWidth + 9], 0xFF000000u);
}

// Depth and stencil clears may wait for the first draw that tests them, but that draw must find
// every earlier clear applied in order, in its own area and its own target, and none of a later one.
TEST_F(device_GL, ADepthTestSeesTheDepthClearsMadeBeforeIt) {
  float projection[16] = {2.0f / kWidth, 0, 0, 0, 0, -2.0f / kHeight, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
  projection[12] -= 1.0f / kWidth;
  projection[13] += 1.0f / kHeight;
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  struct V {
    float x, y, z;
    uint32_t colour;
  };
  auto quad = [&](float z, uint32_t colour) {
    const float r = kWidth, b = kHeight;
    const V v[6] = {{0, 0, z, colour}, {r, 0, z, colour}, {r, b, z, colour},
                    {r, b, z, colour}, {0, b, z, colour}, {0, 0, z, colour}};
    device_->DrawPrimitiveUP(4, 6, kDevFvfColour, v, sizeof(V));
  };
  auto depthClear = [&](int32_t x, int32_t width, float z) {
    Viewport(x, 0, width, kHeight);
    device_->Clear(kDevClearZBuffer, 0, z, 0);
    Viewport(0, 0, kWidth, kHeight);
  };
  auto setDepthTest = [&](bool on) {
    device_->SetRenderState(kDevRS_ZEnable, on ? 1 : 0);
    device_->SetRenderState(kDevRS_ZWriteEnable, on ? 1 : 0);
    device_->SetRenderState(kDevRS_ZFunc, 2);  // less
  };
  constexpr uint32_t kGreen = 0xFF00FF00u, kBlack = 0xFF000000u, kRed = 0xFFFF0000u;
  uint32_t target = 0;
  struct Case {
    const char* name;
    std::function<void()> before;  // clears (and draws) ahead of the tested quad at depth 0.5
    uint32_t left, right;          // columns 0-7 and 8-15 afterwards
  };
  const Case cases[] = {
      {"far", [&] { depthClear(0, kWidth, 1.0f); }, kGreen, kGreen},
      {"near", [&] { depthClear(0, kWidth, 0.0f); }, kBlack, kBlack},
      {"near, then far on the left", [&] { depthClear(0, kWidth, 0.0f); depthClear(0, 8, 1.0f); }, kGreen, kBlack},
      {"far on the left, then near", [&] { depthClear(0, 8, 1.0f); depthClear(0, kWidth, 0.0f); }, kBlack, kBlack},
      {"far, then near again", [&] { depthClear(0, kWidth, 1.0f); depthClear(0, kWidth, 0.0f); }, kBlack, kBlack},
      {"near, then an untested draw",
       [&] {
         depthClear(0, kWidth, 0.0f);
         setDepthTest(false);
         quad(0.5f, kRed);
         setDepthTest(true);
       },
       kRed, kRed},
      {"far in a surface, near here",
       [&] {
         device_->SetRenderTarget(0, target);
         depthClear(0, kWidth, 1.0f);
         device_->SetRenderTarget(0, 0);
         depthClear(0, kWidth, 0.0f);
       },
       kBlack, kBlack},
      {"near in a surface, far here",
       [&] {
         device_->SetRenderTarget(0, target);
         depthClear(0, kWidth, 0.0f);
         device_->SetRenderTarget(0, 0);
         depthClear(0, kWidth, 1.0f);
       },
       kGreen, kGreen},
      {"a tested draw, then a near clear", [&] { depthClear(0, kWidth, 1.0f); quad(0.75f, kRed); depthClear(0, 8, 0.0f); },
       kRed, kGreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target = device_->CreateRenderTarget(kWidth, kHeight);
    ASSERT_NE(target, 0u);
    Viewport(0, 0, kWidth, kHeight);
    device_->SetTransform(kDevTransformView, identity);
    device_->SetTransform(kDevTransformWorld, identity);
    device_->SetTransform(kDevTransformProjection, projection);
    device_->SetRenderState(kDevRS_AlphaBlendEnable, 0);
    device_->SetTexture(0, 0);
    device_->Clear(kDevClearTarget, kBlack, 1.0f, 0);
    setDepthTest(true);
    // Every case starts far everywhere: a tested draw that passes nowhere makes the clear happen.
    depthClear(0, kWidth, 1.0f);
    quad(1.0f, kRed);
    c.before();
    setDepthTest(true);
    quad(0.5f, kGreen);
    setDepthTest(false);
    const std::vector<uint32_t> pixels = Read();
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        ASSERT_EQ(pixels[y * kWidth + x], x < 8 ? c.left : c.right) << x << "," << y;
      }
    }
    device_->ReleaseTexture(target);
  }
}

TEST_F(device_GL, FlatShadingTakesTheFirstVertexAndTheAlphaTestDiscards) {
  Viewport(0, 0, kWidth, kHeight);
  device_->Clear(kDevClearTarget, 0xFF000000, 1.0f, 0);
  float projection[16] = {2.0f / kWidth, 0, 0, 0, 0, -2.0f / kHeight, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
  projection[12] -= 1.0f / kWidth;
  projection[13] += 1.0f / kHeight;
  device_->SetTransform(kDevTransformProjection, projection);
  device_->SetRenderState(kDevRS_AlphaBlendEnable, 0);
  struct V {
    float x, y, z;
    uint32_t colour;
  };
  device_->SetRenderState(kDevRS_ShadeMode, 1);
  const V flat[] = {{0, 0, 0, 0xFF0000FF}, {8, 0, 0, 0xFFFF0000}, {0, 8, 0, 0xFF00FF00}};
  device_->DrawPrimitiveUP(4, 3, kDevFvfColour, flat, sizeof(V));
  const std::vector<uint32_t> shaded = Read();
  EXPECT_EQ(shaded[1 * kWidth + 1], 0xFF0000FFu);
  EXPECT_EQ(shaded[5 * kWidth + 1], 0xFF0000FFu);
  EXPECT_EQ(shaded[1 * kWidth + 5], 0xFF0000FFu);

  // Alpha test "greater than 128": alpha 0x80 is discarded, 0x81 kept.
  device_->SetRenderState(kDevRS_ShadeMode, 2);
  device_->SetRenderState(kDevRS_AlphaTestEnable, 1);
  device_->SetRenderState(kDevRS_AlphaRef, 128);
  device_->SetRenderState(kDevRS_AlphaFunc, 5);
  const V dropped[] = {{8, 0, 0, 0x80FFFFFF}, {16, 0, 0, 0x80FFFFFF}, {8, 8, 0, 0x80FFFFFF}};
  const V kept[] = {{16, 8, 0, 0x81FFFFFF}, {8, 8, 0, 0x81FFFFFF}, {16, 0, 0, 0x81FFFFFF}};
  device_->DrawPrimitiveUP(4, 3, kDevFvfColour, dropped, sizeof(V));
  device_->DrawPrimitiveUP(4, 3, kDevFvfColour, kept, sizeof(V));
  const std::vector<uint32_t> tested = Read();
  EXPECT_EQ(tested[1 * kWidth + 9], 0xFF000000u);
  EXPECT_EQ(tested[6 * kWidth + 14], 0x81FFFFFFu);
}

// A pass that covers the whole back buffer from a texture with blending off (the application
// surface's stretch) is held back and drawn straight into the window at the present; whatever comes
// after it must still find the back buffer as if it had been drawn there, showing the texture as it
// was when the pass was made. An untinted pass of a render target is copied rather than drawn; a
// tinted one is drawn.
TEST_F(device_GL, AWholeWindowPassReadsBackAsDrawnWhateverFollows) {
  auto texel = [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 16) << 16 | uint32_t(y * 32) << 8 | 0x40u; };
  std::vector<uint32_t> picture(kWidth * kHeight);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) picture[y * kWidth + x] = texel(x, y);
  }
  float projection[16] = {2.0f / kWidth, 0, 0, 0, 0, -2.0f / kHeight, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
  projection[12] -= 1.0f / kWidth;
  projection[13] += 1.0f / kHeight;
  struct V {
    float x, y, z;
    uint32_t colour;
    float u, v;
  };
  const float r = kWidth, b = kHeight;
  std::vector<uint32_t> faded = picture;  // drawn with alpha 254: the texels' alpha scaled by it
  for (uint32_t& p : faded) p = (p & 0xFFFFFFu) | 0xFE000000u;
  const V dot[6] = {{2, 2, 0, 0xFF00FF00u, 0, 0}, {4, 2, 0, 0xFF00FF00u, 0, 0}, {4, 4, 0, 0xFF00FF00u, 0, 0},
                    {4, 4, 0, 0xFF00FF00u, 0, 0}, {2, 4, 0, 0xFF00FF00u, 0, 0}, {2, 2, 0, 0xFF00FF00u, 0, 0}};
  std::vector<uint32_t> withDot = picture;
  for (int32_t y = 2; y < 4; ++y) {
    for (int32_t x = 2; x < 4; ++x) withDot[y * kWidth + x] = 0xFF00FF00u;
  }
  const std::vector<uint32_t> cleared(kWidth * kHeight, 0xFF0000FFu);

  uint32_t target = 0, plain = 0;
  auto paintTarget = [&] {
    device_->SetRenderTarget(0, target);
    device_->Clear(kDevClearTarget, 0xFFFF00FFu, 1.0f, 0);
    device_->SetRenderTarget(0, 0);
  };
  auto paintTargetCorner = [&] {
    device_->SetRenderTarget(0, target);
    Viewport(0, 0, 4, 4);
    device_->Clear(kDevClearTarget, 0xFFFF00FFu, 1.0f, 0);
    device_->SetRenderTarget(0, 0);
    Viewport(0, 0, kWidth, kHeight);
  };
  // What the target itself holds afterwards: a whole clear hands the pass the target's texture and
  // the target a fresh one, a clear in part keeps the rest of the target.
  const std::vector<uint32_t> magenta(kWidth * kHeight, 0xFFFF00FFu);
  std::vector<uint32_t> cornered = picture;
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) cornered[y * kWidth + x] = 0xFFFF00FFu;
  }
  struct Case {
    const char* name;
    bool fromTarget;
    uint32_t tint;
    std::function<void()> after;
    const std::vector<uint32_t>* expected;
    const std::vector<uint32_t>* targetExpected = nullptr;
  };
  const Case cases[] = {
      {"read at once", true, ~0u, [] {}, &picture},
      {"the present first", true, ~0u, [&] { EXPECT_TRUE(device_->Present()); }, &picture},
      {"its target drawn into", true, ~0u, paintTarget, &picture, &magenta},
      {"its target drawn into in part", true, ~0u, paintTargetCorner, &picture, &cornered},
      {"presented, then its target drawn into", true, ~0u, [&] { device_->Present(); paintTarget(); }, &picture,
       &magenta},
      {"presented, then its target drawn into twice", true, ~0u,
       [&] {
         device_->Present();
         paintTarget();
         paintTargetCorner();
       },
       &picture, &magenta},
      {"tinted, presented, then its target drawn into", true, 0xFEFFFFFFu,
       [&] { device_->Present(); paintTarget(); }, &faded},
      {"its texture replaced", false, ~0u,
       [&] { device_->UpdateTexture(plain, 0, 0, kWidth, kHeight, cleared.data(), kWidth); }, &picture},
      {"its target released", true, ~0u, [&] { device_->ReleaseTexture(target); target = 0; }, &picture},
      {"tinted, its target released", true, 0xFEFFFFFFu, [&] { device_->ReleaseTexture(target); target = 0; },
       &faded},
      {"a draw on top", true, ~0u,
       [&] {
         device_->SetTexture(0, 0);
         device_->DrawPrimitiveUP(4, 6, kDevFvfColourTexture, dot, sizeof(V));
       },
       &withDot},
      {"a whole clear", true, ~0u, [&] { device_->Clear(kDevClearTarget, 0xFF0000FFu, 1.0f, 0); }, &cleared},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target = device_->CreateRenderTarget(kWidth, kHeight);
    plain = device_->CreateTexture(kWidth, kHeight);
    ASSERT_NE(target, 0u);
    ASSERT_NE(plain, 0u);
    device_->UpdateTexture(c.fromTarget ? target : plain, 0, 0, kWidth, kHeight, picture.data(), kWidth);
    Viewport(0, 0, kWidth, kHeight);
    device_->SetTransform(kDevTransformProjection, projection);
    device_->SetRenderState(kDevRS_AlphaBlendEnable, 0);
    device_->Clear(kDevClearTarget, 0xFF000000, 1.0f, 0);
    device_->SetTexture(0, c.fromTarget ? target : plain);
    const uint32_t t = c.tint;
    const V whole[6] = {{0, 0, 0, t, 0, 0}, {r, 0, 0, t, 1, 0}, {r, b, 0, t, 1, 1},
                        {r, b, 0, t, 1, 1}, {0, b, 0, t, 0, 1}, {0, 0, 0, t, 0, 0}};
    device_->DrawPrimitiveUP(4, 6, kDevFvfColourTexture, whole, sizeof(V));
    c.after();
    EXPECT_EQ(Read(), *c.expected);
    if (c.targetExpected != nullptr) {
      std::vector<uint32_t> held(kWidth * kHeight, 0xDEADBEEF);
      EXPECT_TRUE(device_->ReadTexture(target, 0, 0, kWidth, kHeight, held.data()));
      EXPECT_EQ(held, *c.targetExpected);
    }
    device_->SetTexture(0, 0);
    if (target != 0) device_->ReleaseTexture(target);
    device_->ReleaseTexture(plain);
  }
}

// Vertices with a colour and texture coordinates, an orthographic view of the fixture's 16 x 8 back
// buffer in pixels with the engine's half-pixel shift, and a rectangle as two triangles.
struct TexturedVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

void PixelProjection(float* m) {
  const float p[16] = {2.0f / 16, 0, 0, 0, 0, -2.0f / 8, 0, 0, 0, 0, 1, 0, -1 - 1.0f / 16, 1 + 1.0f / 8, 0, 1};
  std::copy(p, p + 16, m);
}

void Quad(float l, float t, float r, float b, uint32_t c, std::vector<TexturedVertex>* out) {
  const TexturedVertex q[6] = {{l, t, 0, c, 0, 0}, {r, t, 0, c, 1, 0}, {r, b, 0, c, 1, 1},
                               {r, b, 0, c, 1, 1}, {l, b, 0, c, 0, 1}, {l, t, 0, c, 0, 0}};
  out->insert(out->end(), q, q + 6);
}

// A render target shown whole at every present (the application surface) is drawn straight into
// the window once a present has shown it by a copy. Whatever a frame does, the window after each
// present, the target and the back buffer must read exactly as when the target keeps its own
// texture: each case runs the same frames both ways.
TEST_F(device_GL, ATargetDrawnInTheWindowReadsAsInItsOwnTexture) {
  if (!GLDevice_CanDrawDirect(device_)) GTEST_SKIP() << "this window does not keep its pixels";
  using V = TexturedVertex;
  float projection[16];
  PixelProjection(projection);
  std::vector<uint32_t> picture(kWidth * kHeight);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = 0x80000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  auto quad = &Quad;
  uint32_t target = 0, other = 0, page = 0;
  auto draw = [&](const std::vector<V>& v, int32_t kind = 4) {
    device_->DrawPrimitiveUP(kind, static_cast<int32_t>(v.size()), kDevFvfColourTexture, v.data(), sizeof(V));
  };
  // One frame as the runner draws it: the target cleared and drawn into (shapes on pixel edges,
  // a blended, filtered texture, a slanted triangle), `during` while it is the target, then the back
  // buffer cleared, the target's whole-window pass and `after` on the back buffer.
  auto frame = [&](int32_t n, const std::function<void()>& during, const std::function<void()>& after) {
    device_->SetRenderTarget(0, target);
    Viewport(0, 0, kWidth, kHeight);
    device_->SetTransform(kDevTransformProjection, projection);
    device_->Clear(kDevClearTarget, 0xFF102030u + static_cast<uint32_t>(n), 1.0f, 0);
    std::vector<V> shapes;
    quad(1, 1, 5, 3, 0xFFFF0000u, &shapes);
    quad(static_cast<float>(n % 5), 4, 9.5f, 7.25f, 0x80FFFFFFu, &shapes);
    shapes.push_back({10, 0, 0, 0xFF00FF00u, 0, 0});
    shapes.push_back({16, 3, 0, 0xFF00FF00u, 0, 0});
    shapes.push_back({11, 8, 0, 0xFF00FF00u, 0, 0});
    device_->SetRenderState(kDevRS_AlphaBlendEnable, 1);
    device_->SetTexture(0, page);
    device_->SetSamplerState(0, kDevSamp_MinFilter, kDevFilterLinear);
    device_->SetSamplerState(0, kDevSamp_MagFilter, kDevFilterLinear);
    draw(shapes);
    device_->SetTexture(0, 0);
    during();
    device_->SetRenderTarget(0, 0);
    Viewport(0, 0, kWidth, kHeight);
    device_->Clear(kDevClearTarget, 0xFF000000u, 1.0f, 0);
    device_->SetRenderState(kDevRS_AlphaBlendEnable, 0);
    device_->SetTexture(0, target);
    std::vector<V> whole;
    quad(0, 0, kWidth, kHeight, 0xFFFFFFFFu, &whole);
    draw(whole);
    device_->SetTexture(0, 0);
    after();
  };
  auto readTarget = [&](uint32_t t) {
    std::vector<uint32_t> pixels(kWidth * kHeight, 0xDEADBEEF);
    EXPECT_TRUE(device_->ReadTexture(t, 0, 0, kWidth, kHeight, pixels.data()));
    return pixels;
  };
  auto window = [&] {
    std::vector<uint32_t> pixels(kWidth * kHeight, 0xDEADBEEF);
    EXPECT_TRUE(GLDevice_ReadWindow(device_, kWidth, kHeight, pixels.data()));
    return pixels;
  };
  std::vector<std::vector<uint32_t>> seen;  // every reading of a run, in order
  auto nothing = [] {};
  auto corner = [&](uint32_t colour) {
    Viewport(3, 1, 5, 4);  // not mirror-symmetric in the 8 rows
    device_->Clear(kDevClearTarget, colour, 1.0f, 0);
    std::vector<V> q;
    quad(0, 0, 2, 2, 0xFF0000FFu, &q);
    draw(q);
    Viewport(0, 0, kWidth, kHeight);
  };
  auto readMidFrame = [&] { seen.push_back(readTarget(target)); };
  // The target sampled into another target, then drawn into again.
  auto sampled = [&] {
    device_->SetRenderTarget(0, other);
    device_->Clear(kDevClearTarget, 0xFF000000u, 1.0f, 0);
    device_->SetTexture(0, target);
    std::vector<V> q;
    quad(2, 1, 12, 7, 0xFFFFFFFFu, &q);
    draw(q);
    device_->SetTexture(0, 0);
    seen.push_back(readTarget(other));
    device_->SetRenderTarget(0, target);
    std::vector<V> dot;
    quad(6, 6, 7, 7, 0xFFFFFF00u, &dot);
    draw(dot);
  };
  auto line = [&] {
    const V l[2] = {{0, 0, 0, 0xFFFFFFFFu, 0, 0}, {15, 7, 0, 0xFFFFFFFFu, 0, 0}};
    device_->DrawPrimitiveUP(2, 2, kDevFvfColourTexture, l, sizeof(V));
  };
  auto depthTested = [&] {
    device_->Clear(kDevClearZBuffer, 0, 0.5f, 0);
    device_->SetRenderState(kDevRS_ZEnable, 1);
    std::vector<V> q;
    quad(0, 0, 8, 8, 0xFF00FFFFu, &q);
    draw(q);
    device_->SetRenderState(kDevRS_ZEnable, 0);
  };
  auto replaced = [&] { device_->UpdateTexture(target, 0, 0, kWidth, kHeight, picture.data(), kWidth); };
  auto copiedIn = [&] {
    device_->SetRenderTarget(0, other);
    device_->Clear(kDevClearTarget, 0xFF00FF00u, 1.0f, 0);
    device_->SetRenderTarget(0, target);
    device_->CopyTextureRect(target, 2, 2, other, 0, 0, 4, 3);
  };
  auto copiedOut = [&] {
    device_->CopyTextureRect(other, 0, 0, target, 0, 0, kWidth, kHeight);
    seen.push_back(readTarget(other));
  };
  auto backBuffer = [&] { seen.push_back(Read()); };
  auto overDrawn = [&] {
    std::vector<V> q;
    quad(4, 2, 6, 6, 0xFFFF00FFu, &q);
    draw(q);
  };
  struct Case {
    const char* name;
    std::function<void()> during;  // in frame 3, with the target bound
    std::function<void()> after;   // in frame 3, after the pass
  };
  const Case cases[] = {
      {"frames only", nothing, nothing},
      {"a clear and a draw in part of the target", [&] { corner(0xFF804020u); }, nothing},
      {"the target read in the frame", readMidFrame, nothing},
      {"the target sampled, then drawn into", sampled, nothing},
      {"a line (not drawn in the window)", line, nothing},
      {"a depth-tested draw", depthTested, nothing},
      {"its texture replaced", replaced, nothing},
      {"a copy into it", copiedIn, nothing},
      {"a copy out of it", copiedOut, nothing},
      {"the back buffer read after the pass", nothing, backBuffer},
      {"a draw on the pass", nothing, overDrawn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<uint32_t>> runs[2];
    for (int32_t direct = 0; direct < 2; ++direct) {
      GLDevice_AllowDirectDrawing(device_, direct != 0);
      target = device_->CreateRenderTarget(kWidth, kHeight);
      other = device_->CreateRenderTarget(kWidth, kHeight);
      page = device_->CreateTexture(kWidth, kHeight);
      ASSERT_NE(target, 0u);
      device_->UpdateTexture(page, 0, 0, kWidth, kHeight, picture.data(), kWidth);
      seen.clear();
      bool wentDirect = false;
      for (int32_t n = 0; n < 6; ++n) {
        frame(n, n == 3 ? c.during : nothing, n == 3 ? c.after : nothing);
        wentDirect = wentDirect || GLDevice_DrawingDirect(device_);
        // Between frames the back buffer still holds the pass, and the target its pixels.
        seen.push_back(readTarget(target));
        EXPECT_TRUE(device_->Present());
        seen.push_back(window());
        seen.push_back(Read());
      }
      EXPECT_EQ(wentDirect, direct != 0);
      runs[direct] = seen;
      device_->SetRenderTarget(0, 0);
      device_->ReleaseTexture(target);
      device_->ReleaseTexture(other);
      device_->ReleaseTexture(page);
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); ++i) EXPECT_EQ(runs[0][i], runs[1][i]) << "reading " << i;
  }
  GLDevice_AllowDirectDrawing(device_, true);
}

// A frame drawn straight on the back buffer is drawn in the window once a present has shown the back
// buffer by a copy, and the present is then only a swap. The back buffer read at any point and the
// window after each present must be exactly what they are when the back buffer keeps its pixels.
TEST_F(device_GL, TheBackBufferDrawnInTheWindowReadsAsInItsOwnBuffer) {
  if (!GLDevice_CanDrawDirect(device_)) GTEST_SKIP() << "this window does not keep its pixels";
  using V = TexturedVertex;
  float projection[16];
  PixelProjection(projection);
  std::vector<uint32_t> picture(kWidth * kHeight);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = 0x80000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  uint32_t other = 0, page = 0;
  auto draw = [&](const std::vector<V>& v, int32_t kind = 4) {
    device_->DrawPrimitiveUP(kind, static_cast<int32_t>(v.size()), kDevFvfColourTexture, v.data(), sizeof(V));
  };
  auto window = [&] {
    std::vector<uint32_t> pixels(kWidth * kHeight, 0xDEADBEEF);
    EXPECT_TRUE(GLDevice_ReadWindow(device_, kWidth, kHeight, pixels.data()));
    return pixels;
  };
  std::vector<std::vector<uint32_t>> seen;  // every reading of a run, in order
  // One frame of a game without an application surface: the back buffer cleared whole (unless
  // `clear` is off) and drawn on (shapes on pixel edges, a blended, filtered texture, a slanted
  // triangle), then `during`.
  auto frame = [&](int32_t n, bool clear, const std::function<void()>& during) {
    device_->SetRenderTarget(0, 0);
    Viewport(0, 0, kWidth, kHeight);
    device_->SetTransform(kDevTransformProjection, projection);
    if (clear) device_->Clear(kDevClearTarget, 0xFF102030u + static_cast<uint32_t>(n), 1.0f, 0);
    std::vector<V> shapes;
    Quad(1, 1, 5, 3, 0xFFFF0000u, &shapes);
    Quad(static_cast<float>(n % 5), 4, 9.5f, 7.25f, 0x80FFFFFFu, &shapes);
    shapes.push_back({10, 0, 0, 0xFF00FF00u, 0, 0});
    shapes.push_back({16, 3, 0, 0xFF00FF00u, 0, 0});
    shapes.push_back({11, 8, 0, 0xFF00FF00u, 0, 0});
    device_->SetRenderState(kDevRS_AlphaBlendEnable, 1);
    device_->SetTexture(0, page);
    device_->SetSamplerState(0, kDevSamp_MinFilter, kDevFilterLinear);
    device_->SetSamplerState(0, kDevSamp_MagFilter, kDevFilterLinear);
    draw(shapes);
    device_->SetTexture(0, 0);
    during();
  };
  auto nothing = [] {};
  auto corner = [&] {
    Viewport(3, 1, 5, 4);  // not mirror-symmetric in the 8 rows
    device_->Clear(kDevClearTarget, 0xFF804020u, 1.0f, 0);
    std::vector<V> q;
    Quad(0, 0, 2, 2, 0xFF0000FFu, &q);
    draw(q);
    Viewport(0, 0, kWidth, kHeight);
  };
  auto readMidFrame = [&] {
    seen.push_back(Read());
    std::vector<V> dot;
    Quad(6, 6, 7, 7, 0xFFFFFF00u, &dot);
    draw(dot);
  };
  auto line = [&] {
    const V l[2] = {{0, 0, 0, 0xFFFFFFFFu, 0, 0}, {15, 7, 0, 0xFFFFFFFFu, 0, 0}};
    device_->DrawPrimitiveUP(2, 2, kDevFvfColourTexture, l, sizeof(V));
  };
  auto depthTested = [&] {
    device_->Clear(kDevClearZBuffer, 0, 0.5f, 0);
    device_->SetRenderState(kDevRS_ZEnable, 1);
    std::vector<V> q;
    Quad(0, 0, 8, 8, 0xFF00FFFFu, &q);
    draw(q);
    device_->SetRenderState(kDevRS_ZEnable, 0);
  };
  // A target drawn into mid-frame and drawn on the back buffer.
  auto targetDrawn = [&] {
    device_->SetRenderTarget(0, other);
    device_->Clear(kDevClearTarget, 0xFF000000u, 1.0f, 0);
    std::vector<V> q;
    Quad(2, 1, 12, 7, 0xFF20A0FFu, &q);
    draw(q);
    device_->SetRenderTarget(0, 0);
    device_->SetTexture(0, other);
    std::vector<V> over;
    Quad(3, 0, 13, 6, 0xC0FFFFFFu, &over);
    draw(over);
    device_->SetTexture(0, 0);
  };
  // A whole opaque pass over what was drawn, then a draw on it.
  auto wholePass = [&] {
    device_->SetRenderState(kDevRS_AlphaBlendEnable, 0);
    device_->SetTexture(0, page);
    std::vector<V> whole;
    Quad(0, 0, kWidth, kHeight, 0xFFFFFFFFu, &whole);
    draw(whole);
    device_->SetTexture(0, 0);
    std::vector<V> q;
    Quad(4, 2, 6, 6, 0xFFFF00FFu, &q);
    draw(q);
  };
  struct Case {
    const char* name;
    std::function<void()> during;  // in frame 3
    bool clear = true;             // frame 3 clears the back buffer whole first
  };
  const Case cases[] = {
      {"frames only", nothing},
      {"a frame drawn over the last one", nothing, false},
      {"a clear and a draw in part of the back buffer", corner},
      {"the back buffer read in the frame", readMidFrame},
      {"a line (not drawn in the window)", line},
      {"a depth-tested draw", depthTested},
      {"a target drawn on it", targetDrawn},
      {"a whole pass and a draw on it", wholePass},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<uint32_t>> runs[2];
    for (int32_t direct = 0; direct < 2; ++direct) {
      GLDevice_AllowDirectDrawing(device_, direct != 0);
      other = device_->CreateRenderTarget(kWidth, kHeight);
      page = device_->CreateTexture(kWidth, kHeight);
      ASSERT_NE(other, 0u);
      device_->UpdateTexture(page, 0, 0, kWidth, kHeight, picture.data(), kWidth);
      seen.clear();
      bool wentDirect = false;
      for (int32_t n = 0; n < 6; ++n) {
        frame(n, n != 3 || c.clear, n == 3 ? c.during : nothing);
        wentDirect = wentDirect || GLDevice_DrawingDirect(device_);
        EXPECT_TRUE(device_->Present());
        seen.push_back(window());
        seen.push_back(Read());
      }
      EXPECT_EQ(wentDirect, direct != 0);
      runs[direct] = seen;
      device_->ReleaseTexture(other);
      device_->ReleaseTexture(page);
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); ++i) EXPECT_EQ(runs[0][i], runs[1][i]) << "reading " << i;
  }
  GLDevice_AllowDirectDrawing(device_, true);
}

// A whole colour clear waits for the target's first use; every kind of use must find it made, and
// the clear must still ignore the write mask then.
TEST_F(device_GL, AWaitingClearIsMadeBeforeEveryUseOfItsTarget) {
  using V = TexturedVertex;
  float projection[16];
  PixelProjection(projection);
  auto quad = &Quad;
  constexpr uint32_t kClear = 0xFF2040C0u, kOld = 0xFF00FF00u;
  const std::vector<uint32_t> cleared(kWidth * kHeight, kClear);
  uint32_t target = 0, other = 0;
  auto read = [&](uint32_t t) {
    std::vector<uint32_t> pixels(kWidth * kHeight, 0xDEADBEEF);
    EXPECT_TRUE(device_->ReadTexture(t, 0, 0, kWidth, kHeight, pixels.data()));
    return pixels;
  };
  // Each use, made right after `target` was cleared whole (it held kOld before), and what it gives.
  struct Case {
    const char* name;
    std::function<std::vector<uint32_t>()> use;
    std::vector<uint32_t> expected;
  };
  std::vector<uint32_t> withDot = cleared;
  withDot[1 * kWidth + 1] = 0xFFFF0000u;
  std::vector<uint32_t> withUpdate = cleared;
  withUpdate[0] = 0xFF123456u;
  std::vector<uint32_t> halfOld = cleared;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth / 2; ++x) halfOld[y * kWidth + x] = kOld;
  }
  const Case cases[] = {
      {"read", [&] { return read(target); }, cleared},
      {"drawn into",
       [&] {
         std::vector<V> q;
         quad(1, 1, 2, 2, 0xFFFF0000u, &q);
         device_->DrawPrimitiveUP(4, 6, kDevFvfColourTexture, q.data(), sizeof(V));
         return read(target);
       },
       withDot},
      {"sampled into another target",
       [&] {
         device_->SetRenderTarget(0, other);
         device_->SetTexture(0, target);
         std::vector<V> q;
         quad(0, 0, kWidth, kHeight, 0xFFFFFFFFu, &q);
         device_->DrawPrimitiveUP(4, 6, kDevFvfColourTexture, q.data(), sizeof(V));
         device_->SetTexture(0, 0);
         return read(other);
       },
       cleared},
      {"copied out", [&] {
         device_->CopyTextureRect(other, 0, 0, target, 0, 0, kWidth, kHeight);
         return read(other);
       }, cleared},
      {"copied into in part", [&] {
         device_->CopyTextureRect(target, 0, 0, other, 0, 0, kWidth / 2, kHeight);
         return read(target);
       }, halfOld},
      {"updated in part", [&] {
         const uint32_t texel = 0xFF123456u;
         device_->UpdateTexture(target, 0, 0, 1, 1, &texel, 1);
         return read(target);
       }, withUpdate},
      {"cleared in part", [&] {
         Viewport(1, 1, 1, 1);
         device_->Clear(kDevClearTarget, 0xFFFF0000u, 1.0f, 0);
         Viewport(0, 0, kWidth, kHeight);
         return read(target);
       }, withDot},
      {"shown by the whole-window pass", [&] {
         device_->SetRenderTarget(0, 0);
         device_->SetTexture(0, target);
         std::vector<V> q;
         quad(0, 0, kWidth, kHeight, 0xFFFFFFFFu, &q);
         device_->DrawPrimitiveUP(4, 6, kDevFvfColourTexture, q.data(), sizeof(V));
         device_->SetTexture(0, 0);
         EXPECT_TRUE(device_->Present());
         std::vector<uint32_t> window(kWidth * kHeight);
         EXPECT_TRUE(GLDevice_ReadWindow(device_, kWidth, kHeight, window.data()));
         return window;
       }, cleared},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target = device_->CreateRenderTarget(kWidth, kHeight);
    other = device_->CreateRenderTarget(kWidth, kHeight);
    device_->SetTransform(kDevTransformProjection, projection);
    device_->SetRenderState(kDevRS_AlphaBlendEnable, 0);
    Viewport(0, 0, kWidth, kHeight);
    device_->SetRenderTarget(0, other);
    device_->Clear(kDevClearTarget, kOld, 1.0f, 0);
    device_->SetRenderTarget(0, target);
    device_->Clear(kDevClearTarget, kOld, 1.0f, 0);
    EXPECT_EQ(read(target)[0], kOld);
    device_->SetRenderState(kDevRS_ColourWriteEnable, 0);  // a clear ignores it, waiting or not
    device_->Clear(kDevClearTarget, kClear, 1.0f, 0);
    device_->SetRenderState(kDevRS_ColourWriteEnable, 0xF);
    EXPECT_EQ(c.use(), c.expected);
    device_->SetRenderTarget(0, 0);
    device_->ReleaseTexture(target);
    device_->ReleaseTexture(other);
  }
  // The back buffer's own: a whole clear, then a read, gives the clear; one the pass covers is never seen.
  device_->SetRenderTarget(0, 0);
  Viewport(0, 0, kWidth, kHeight);
  device_->Clear(kDevClearTarget, kClear, 1.0f, 0);
  EXPECT_EQ(Read(), cleared);
}

// A blended quad drawn first after a whole clear to black skips reading the target back; every
// colour and alpha it can sample must come out as blending over the clear gives it. The reference
// target has its clear made (by a read) before the same draw, which then blends as usual.
TEST_F(device_GL, ABlendedQuadOverAClearToBlackGivesWhatBlendingGives) {
  using V = TexturedVertex;
  float projection[16];
  PixelProjection(projection);
  const float r = kWidth, b = kHeight;
  const V crossing[6] = {{0, 0, 0, ~0u, 0, 0}, {r, 0, 0, ~0u, 1, 0}, {r, b, 0, ~0u, 1, 1},
                         {r, 0, 0, ~0u, 1, 0}, {r, b, 0, ~0u, 1, 1}, {0, b, 0, ~0u, 0, 1}};
  // Half a texel off, so that filtering mixes neighbours.
  const float du = 0.5f / kWidth, dv = 0.5f / kHeight;
  const V between[6] = {{0, 0, 0, ~0u, du, dv}, {r, 0, 0, ~0u, 1 + du, dv}, {r, b, 0, ~0u, 1 + du, 1 + dv},
                        {r, b, 0, ~0u, 1 + du, 1 + dv}, {0, b, 0, ~0u, du, 1 + dv}, {0, 0, 0, ~0u, du, dv}};
  struct Case {
    const char* name;
    uint32_t clear;
    uint32_t tint;
    bool linear;
    const V* vertices;  // a quad when null
  };
  const Case cases[] = {
      {"over opaque black", 0xFF000000u, ~0u, false, nullptr},
      {"over transparent black", 0x00000000u, ~0u, false, nullptr},
      {"over another colour", 0xFF102030u, ~0u, false, nullptr},
      {"tinted", 0xFF000000u, 0xC08040FFu, false, nullptr},
      {"filtered", 0xFF000000u, ~0u, true, between},
      {"two triangles over each other", 0xFF000000u, ~0u, false, crossing},
  };
  const uint32_t source = device_->CreateTexture(kWidth, kHeight);
  ASSERT_NE(source, 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<V> quad;
    Quad(0, 0, r, b, c.tint, &quad);
    const V* vertices = c.vertices != nullptr ? c.vertices : quad.data();
    // Eight pictures: every alpha four times, under channels that step through their range.
    for (uint32_t round = 0; round < 8; ++round) {
      std::vector<uint32_t> texels(kWidth * kHeight);
      for (uint32_t i = 0; i < texels.size(); ++i) {
        const uint32_t a = (round * 128 + i) & 0xFF, red = (i * 37 + round * 101) & 0xFF;
        const uint32_t green = (i * 91 + round * 53 + 7) & 0xFF, blue = (255 + 512 - i * 13 - round * 29) & 0xFF;
        texels[i] = a << 24 | red << 16 | green << 8 | blue;
      }
      device_->UpdateTexture(source, 0, 0, kWidth, kHeight, texels.data(), kWidth);
      std::vector<uint32_t> drawn[2];
      for (int32_t reference = 0; reference < 2; ++reference) {
        const uint32_t target = device_->CreateRenderTarget(kWidth, kHeight);
        ASSERT_NE(target, 0u);
        device_->SetRenderTarget(0, target);
        Viewport(0, 0, kWidth, kHeight);
        device_->SetTransform(kDevTransformProjection, projection);
        device_->SetRenderState(kDevRS_AlphaBlendEnable, 1);
        device_->SetRenderState(kDevRS_SrcBlend, 5);
        device_->SetRenderState(kDevRS_DestBlend, 6);
        const uint32_t filter = c.linear ? kDevFilterLinear : kDevFilterPoint;
        device_->SetSamplerState(0, kDevSamp_MinFilter, filter);
        device_->SetSamplerState(0, kDevSamp_MagFilter, filter);
        device_->Clear(kDevClearTarget, c.clear, 1.0f, 0);
        drawn[reference].assign(kWidth * kHeight, 0xDEADBEEF);
        if (reference == 1) device_->ReadTexture(target, 0, 0, kWidth, kHeight, drawn[reference].data());
        device_->SetTexture(0, source);
        device_->DrawPrimitiveUP(4, 6, kDevFvfColourTexture, vertices, sizeof(V));
        device_->SetTexture(0, 0);
        EXPECT_TRUE(device_->ReadTexture(target, 0, 0, kWidth, kHeight, drawn[reference].data()));
        device_->SetRenderTarget(0, 0);
        device_->ReleaseTexture(target);
      }
      EXPECT_EQ(drawn[0], drawn[1]) << "round " << round;
    }
  }
  device_->ReleaseTexture(source);
}

// Streamed vertices fill a few large buffers in turn; drawing well past all of them must keep every
// draw's own vertices.
TEST_F(device_GL, DrawsKeepTheirVerticesAcrossTheStreamBuffersWrapping) {
  float projection[16];
  PixelProjection(projection);
  device_->SetTransform(kDevTransformProjection, projection);
  device_->SetRenderState(kDevRS_AlphaBlendEnable, 0);
  Viewport(0, 0, kWidth, kHeight);
  // About 1.5 MB a draw: empty triangles, then the whole back buffer in the draw's colour.
  std::vector<TexturedVertex> vertices(65535 - 6, TexturedVertex{0, 0, 0, 0, 0, 0});
  for (uint32_t n = 0; n < 24; ++n) {
    const uint32_t colour = 0xFF000000u | (n * 0x0A0B0Cu);
    vertices.resize(65535 - 6);
    Quad(0, 0, kWidth, kHeight, colour, &vertices);
    device_->DrawPrimitiveUP(4, static_cast<int32_t>(vertices.size()), kDevFvfColourTexture, vertices.data(),
                             sizeof(TexturedVertex));
    EXPECT_EQ(Read()[3 * kWidth + 5], colour) << "draw " << n;
  }
}

}  // namespace
