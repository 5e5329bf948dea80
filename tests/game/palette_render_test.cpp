// The render path every scene draws through: the 128 x 128 surface stretched over the 512 x 512
// window as exact 4 x 4 blocks, a lost surface made again, and the three gameplay scene scripts.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/core/render_path.h"
#include "game/support/game_harness.h"
#include "game_link.h"
#include "gfx/readback.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "support/builtin_call.h"

namespace {

using gametest::GameHarness;
using gapi::Value;

// Every window pixel against the surface pixel it should come from; the count of those that differ.
int32_t BlockMismatches(const std::vector<uint32_t>& surface, const std::vector<uint32_t>& window, int32_t width) {
  int32_t wrong = 0;
  for (size_t i = 0; i < window.size(); ++i) {
    const int32_t x = static_cast<int32_t>(i) % width, y = static_cast<int32_t>(i) / width;
    if (window[i] != surface[static_cast<size_t>(y / 4 * 128 + x / 4)]) ++wrong;
  }
  return wrong;
}

int32_t g_pattern = -1;
void DrawPattern() { vm::Call("draw_surface", {vm::Num(g_pattern), vm::Num(0), vm::Num(0)}); }
void FlatShader() { sc::scr_start_overlord(); }

TEST(palette_RenderPath, EverySurfacePixelIsAnExactFourByFourBlockOfTheWindow) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  const uint32_t pal[4] = {0x402010, 0xE0A060, 0x3070F0, 0xF0F0F0};
  for (int32_t i = 0; i < 4; ++i) g.pal[i] = pal[i];
  // The title starts faded out; no fade here.
  g.transition = 0;
  // A scene of single pixels in the four keys, no two neighbours alike along a row.
  std::vector<uint32_t> keys(128 * 128);
  const uint32_t words[4] = {0xFF000000, 0xFF0000FF, 0xFFFF0000, 0xFFFFFFFF};
  for (size_t i = 0; i < keys.size(); ++i) keys[i] = words[(i + i / 128 * 3 + i * i / 7) % 4];
  g_pattern = vm::Call("surface_create", {vm::Num(128), vm::Num(128)}).Id();
  Graphics_Texture_WritePixels(keys.data(), Texture_GetDeviceTexture(Surface_GetTexture(g_pattern)), 0, 0, 128, 128);

  {
    gapi::Frame frame("render test", game::GameInstance(), game::GameInstance());
    game::RenderScene(&FlatShader, &DrawPattern);
  }
  const std::vector<uint32_t> surface = h.SurfacePixels();
  ASSERT_EQ(surface.size(), 128u * 128u);
  // The scene came through the shader: all four palette colours, next to each other.
  std::set<uint32_t> shown(surface.begin(), surface.end());
  EXPECT_EQ(shown.size(), 4u);
  EXPECT_NE(surface[0], surface[1]);
  int32_t width = 0, height = 0;
  const std::vector<uint32_t> window = h.WindowPixels(&width, &height);
  ASSERT_EQ(width, 512);
  ASSERT_EQ(height, 512);
  EXPECT_EQ(BlockMismatches(surface, window, width), 0);
  vm::Call("surface_free", {vm::Num(g_pattern)});

  // A whole frame of the running game reaches the window the same way.
  h.Step();
  EXPECT_EQ(BlockMismatches(h.SurfacePixels(), h.WindowPixels(&width, &height), width), 0);
}

TEST(palette_RenderPath, ALostSurfaceIsMadeAgainAndTheNextFrameDrawsNormally) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  h.Step();
  g.pal[0] = 0x336699;
  const int32_t old = g.surface.i();
  vm::Call("surface_free", {vm::Num(old)});
  ASSERT_FALSE(Surface_Exists(old));
  h.Step();
  const int32_t now = g.surface.i();
  ASSERT_TRUE(Surface_Exists(now));
  EXPECT_EQ(Surface_GetWidth(now), 128);
  EXPECT_EQ(Surface_GetHeight(now), 128);
  const std::vector<uint32_t> pixels = h.SurfacePixels();
  ASSERT_EQ(pixels.size(), 128u * 128u);
  for (uint32_t p : pixels) ASSERT_EQ(p, 0xFF996633u);
  int32_t width = 0, height = 0;
  for (uint32_t p : h.WindowPixels(&width, &height)) ASSERT_EQ(p, 0xFF996633u);
}

std::vector<std::string> Calls(const std::vector<game::CallRecord>& calls, int32_t depth) {
  std::vector<std::string> out;
  for (const game::CallRecord& c : calls) {
    if (c.depth == depth) out.push_back(c.call);
  }
  return out;
}

TEST(palette_RenderPath, TheGameplayScenesHandOverToExplorationAndCombat) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  const struct {
    int32_t scene;
    Value mode;
    std::vector<std::string> calls;
    double transition;
  } cases[] = {
      {138, Value("start"), {"scr_enviro_new(156)"}, 1},
      {138, Value("end"), {"scr_enviro_new(-1)"}, 0},
      {138, Value("step"), {"scr_explore_step()"}, 0},
      {138, Value("draw"), {"draw_reset()", "scr_start_overlord()", "scr_explore_draw()"}, 0},
      {138, Value(1), {}, 0},
      {139, Value("start"), {}, 1},
      {139, Value("step"), {}, 0},
      {139, Value("draw"), {"draw_reset()", "scr_start_overlord_3D(640)"}, 0},
      {140, Value("start"), {}, 0},
      {140, Value("end"), {}, 0},
      {140, Value("step"), {"scr_ccombat_step()"}, 0},
      {140, Value("draw"), {"draw_reset()", "scr_start_overlord()", "scr_ccombat_draw()"}, 0},
      {140, Value(1), {}, 0},
  };
  for (const auto& c : cases) {
    g.transition = 0;
    h.RecordCalls();
    h.Call(c.scene, {c.mode});
    EXPECT_EQ(Calls(h.TakeCalls(), 1), c.calls) << c.scene << " " << c.mode.Text();
    EXPECT_EQ(g.transition.real(), c.transition) << c.scene << " " << c.mode.Text();
  }
  // The world map shows only pal[0]: the fill comes before any shader.
  g.pal[0] = 0x123456;
  h.Call(139, {Value("draw")});
  for (uint32_t p : h.SurfacePixels()) ASSERT_EQ(p, 0xFF563412u);
}

}  // namespace
