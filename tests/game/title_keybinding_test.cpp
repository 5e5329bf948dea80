// The key-binding screen: capturing the seven keyboard bindings, Escape with unusable bindings, the
// joystick's cleared and refused buttons, the screen owning the step, and its overlay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/support/game_harness.h"
#include "game_link.h"

namespace {

using gametest::GameHarness;
using gapi::Value;

constexpr int32_t kEnter = 13, kEscape = 27, kControl = 17, kOne = 49, kTwo = 50;

int32_t CountPrefix(const std::vector<game::CallRecord>& calls, const std::string& prefix) {
  int32_t n = 0;
  for (const game::CallRecord& c : calls) n += c.call.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

class title_Keybinding : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h_.Start()) << h_.Error();
    h_.Step();
    Tap(kOne);
    ASSERT_EQ(g.keybinding.real(), 0);
  }
  void Tap(int32_t key) {
    h_.Press(key);
    h_.Step();
    h_.Step();
  }
  GameHarness h_;
};

TEST_F(title_Keybinding, EnterAndSevenKeysBindUpToPause) {
  Tap(kEnter);
  ASSERT_EQ(g.keybinding.real(), 1);
  const int32_t keys[] = {87, 83, 65, 68, 74, 75, 76};
  const char* const vars[] = {"kbind_up", "kbind_dn", "kbind_lf", "kbind_rt", "kbind_a", "kbind_b", "kbind_s"};
  h_.RecordCalls();
  for (int32_t key : keys) Tap(key);
  const std::vector<game::CallRecord> calls = h_.TakeCalls();
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(h_.Var(vars[i], 0).Real(), keys[i]) << vars[i];
  EXPECT_EQ(CountPrefix(calls, "scr_caudio_play_sound(\"MOVE\", 1, "), 6);
  EXPECT_EQ(CountPrefix(calls, "scr_caudio_play_sound(\"PLACE\", 1, 1)"), 1);
  EXPECT_EQ(g.keybinding.real(), 0);

  // Escape skips a slot and keeps its binding; on the last slot it returns to the overview.
  Tap(kEnter);
  for (int32_t i = 0; i < 6; ++i) Tap(kEscape);
  EXPECT_EQ(g.keybinding.real(), 7);
  Tap(kEscape);
  EXPECT_EQ(g.keybinding.real(), 0);
  EXPECT_EQ(g.kbind_s[0].real(), 76);

  // Usable bindings: Escape saves and closes.
  h_.RecordCalls();
  Tap(kEscape);
  EXPECT_EQ(CountPrefix(h_.TakeCalls(), "scr_pdata_save()"), 1);
  EXPECT_EQ(g.keybinding.real(), -1);
}

TEST_F(title_Keybinding, UnusableBindingsKeepTheScreenOpenAndItOwnsTheStep) {
  g.kbind_b[0] = g.kbind_a[0].get();
  h_.Press(kEscape);
  h_.Step();
  EXPECT_EQ(g.keybinding.real(), 0);
  // The refused Escape still answers that the screen took the step.
  EXPECT_EQ(h_.Call(script::scr_keybinding).Real(), 1);
  h_.Step();
  EXPECT_EQ(h_.WindowMatchesGolden("keybinding_invalid"), "");
  // Neither the palette editor nor the scene get the step while it is open.
  h_.RecordCalls();
  Tap(kTwo);
  const std::vector<game::CallRecord> calls = h_.TakeCalls();
  EXPECT_FALSE(g.palediting.truth());
  EXPECT_EQ(CountPrefix(calls, "scr_paledit_step("), 0);
  EXPECT_EQ(CountPrefix(calls, "scr_scene_splash(\"step\")"), 0);
}

TEST_F(title_Keybinding, TheJoystickStartsClearedAndRefusesAButtonItAlreadyHas) {
  const int32_t stick = h_.AttachJoystick(12);
  ASSERT_GE(stick, 0);
  h_.Step();
  Tap(kControl);  // no gamepad: straight on to the joystick
  ASSERT_EQ(h_.Var("inputmode", 0).Real(), 2);
  Tap(kEnter);
  for (const char* v : {"jbind_a", "jbind_b", "jbind_c", "jbind_d", "jbind_l", "jbind_r", "jbind_l2", "jbind_r2",
                        "jbind_l3", "jbind_r3", "jbind_s", "jbind_sel"}) {
    EXPECT_EQ(h_.Var(v, 0).Real(), -1) << v;
  }
  h_.PadButton(stick, 3, true);
  h_.Step();
  h_.PadButton(stick, 3, false);
  h_.Step();
  EXPECT_EQ(g.jbind_a[0].real(), 3);
  EXPECT_EQ(g.keybinding.real(), 2);
  h_.PadButton(stick, 3, true);
  h_.Step();
  EXPECT_EQ(h_.Call(script::scr_keybinding).Real(), 1);
  h_.PadButton(stick, 3, false);
  h_.Step();
  EXPECT_EQ(g.keybinding.real(), 2);
  EXPECT_EQ(g.jbind_b[0].real(), -1);
}

TEST_F(title_Keybinding, TheOverlayDuringACapture) {
  Tap(kEnter);
  Tap(87);
  Tap(83);
  // Rows 12 pixels apart from y 32, four window pixels a screen pixel; the third row is captured.
  int32_t w = 0, h = 0;
  const std::vector<uint32_t> px = h_.WindowPixels(&w, &h);
  ASSERT_EQ(w, 512);
  ASSERT_EQ(h, 512);
  auto at = [&](int32_t x, int32_t y) { return px[static_cast<size_t>(y * 4 + 1) * 512 + x * 4 + 1]; };
  EXPECT_EQ(at(4, 31), 0xFF000000u);
  EXPECT_EQ(at(4, 32), 0xFFFF0000u);
  EXPECT_EQ(at(4, 56), 0xFF0000FFu);
  EXPECT_EQ(at(4, 115), 0xFFFF0000u);
  EXPECT_EQ(at(4, 116), 0xFF000000u);
  EXPECT_EQ(h_.WindowMatchesGolden("keybinding_capture"), "");
}

}  // namespace
