// A player on a gamepad, as the game meets them: the palette editor's cursor moves once per press of
// the d-pad or push of the stick, and when the pad is pulled out the keyboard takes over in that step.
#include <gtest/gtest.h>

#include "game/support/game_harness.h"
#include "game_link.h"

namespace {

using gametest::GameHarness;
using gapi::Value;

constexpr int32_t kPadDown = 12, kPadRight = 14;
constexpr int32_t kLeftX = 0, kLeftY = 1;
constexpr int32_t kKeyDown = 40;

TEST(input_Player, MovesTheEditorsCursorFromThePadThenFromTheKeyboardOnceThePadIsOut) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  const int32_t pad = h.AttachPad();
  ASSERT_GE(pad, 0);
  gapi::InstanceSet(game::GameInstance(), g.inputmode.ref()->id, 1, 0);  // the pad chosen for player 0
  h.Press('2');
  h.Step();
  ASSERT_TRUE(h.Var("palediting").True());
  const double row = h.Var("paledit_i").Real();
  const double column = h.Var("paledit_v").Real();

  // The d-pad: one row for a press held over several steps.
  h.PadButton(pad, kPadDown, true);
  h.Step(4);
  EXPECT_EQ(h.Var("paledit_i").Real(), row + 1);
  h.PadButton(pad, kPadDown, false);
  h.PadButton(pad, kPadRight, true);
  h.Step(3);
  EXPECT_EQ(h.Var("paledit_v").Real(), column + 1);
  h.PadButton(pad, kPadRight, false);

  // The left stick: one row per push, however long it is held.
  h.PadAxis(pad, kLeftY, 32767);
  h.Step(5);
  EXPECT_EQ(h.Var("paledit_i").Real(), row + 2);
  h.PadAxis(pad, kLeftY, 0);
  h.Step();
  h.PadAxis(pad, kLeftX, 20000);
  h.Step(3);
  EXPECT_EQ(h.Var("paledit_v").Real(), column + 2);
  h.PadAxis(pad, kLeftX, 0);
  h.Step();

  // Pulled out: the arrow key pressed in that very step moves the cursor.
  h.Detach(pad);
  h.Press(kKeyDown);
  h.Step();
  EXPECT_EQ(h.Var("inputmode", 0).Real(), 0);
  EXPECT_EQ(h.Var("paledit_i").Real(), row + 3);
  EXPECT_TRUE(h.Var("palediting").True());
}

}  // namespace
