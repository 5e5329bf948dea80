// What the harness hands the game and reads back: virtual pads through the runner's gamepads, and
// the render surface's pixels with row 0 on top.
#include <gtest/gtest.h>

#include "game/support/game_harness.h"
#include "support/builtin_call.h"

namespace {

using gametest::GameHarness;

class core_Harness : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(h_.Start()) << h_.Error(); }
  GameHarness h_;
};

TEST_F(core_Harness, AVirtualPadReachesTheGamepadBuiltins) {
  const int32_t pad = h_.AttachPad();
  ASSERT_GE(pad, 0);
  h_.Step(2);
  EXPECT_EQ(vm::Call("gamepad_is_connected", {vm::Num(0)}).Real(), 1);
  constexpr double kFace1 = 32769;
  EXPECT_EQ(vm::Call("gamepad_button_check", {vm::Num(0), vm::Num(kFace1)}).Real(), 0);
  h_.PadButton(pad, 0, true);
  h_.Step();
  EXPECT_EQ(vm::Call("gamepad_button_check", {vm::Num(0), vm::Num(kFace1)}).Real(), 1);
  h_.PadButton(pad, 0, false);
  h_.Step();
  EXPECT_EQ(vm::Call("gamepad_button_check", {vm::Num(0), vm::Num(kFace1)}).Real(), 0);
}

TEST_F(core_Harness, SurfacePixelsAreTheRenderSurfacesWithRowZeroOnTop) {
  const double surface = h_.Var("surface").Real();
  vm::Call("surface_set_target", {vm::Num(surface)});
  vm::Call("draw_clear", {vm::Num(0xFF0000)});  // blue
  vm::Call("draw_set_colour", {vm::Num(0x0000FF)});  // red
  vm::Call("draw_rectangle", {vm::Num(0), vm::Num(0), vm::Num(127), vm::Num(0), vm::Num(0)});
  vm::Call("surface_reset_target", {});
  const std::vector<uint32_t> pixels = h_.SurfacePixels();
  ASSERT_EQ(pixels.size(), 128u * 128u);
  EXPECT_EQ(pixels[0], 0xFFFF0000u);            // red, top left
  EXPECT_EQ(pixels[127], 0xFFFF0000u);          // red, top right
  EXPECT_EQ(pixels[128], 0xFF0000FFu);          // blue below
  EXPECT_EQ(pixels[128 * 128 - 1], 0xFF0000FFu);
}

}  // namespace
