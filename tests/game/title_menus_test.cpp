// The list menus and the option cyclers: the visible window, wrapping at both ends, presses against
// holds, and the cyclers' skipping of empty options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/support/game_harness.h"
#include "game_link.h"

namespace {

using gametest::GameHarness;
using gapi::Value;

constexpr int32_t kUp = 38, kDown = 40;

int32_t CountPrefix(const std::vector<game::CallRecord>& calls, const std::string& prefix) {
  int32_t n = 0;
  for (const game::CallRecord& c : calls) n += c.call.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

class title_Menus : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h_.Start()) << h_.Error();
    g.phase = 99;  // a phase the title does not know: its step leaves the menu alone
    h_.Step();
  }
  void BuildEight(double choice) {
    h_.Call(script::scr_menu_start, {4});
    for (int32_t i = 0; i < 8; ++i) h_.Call(script::scr_menu_add, {Value(std::to_string(i).c_str()), ""});
    g.menu_choice = choice;
    h_.Call(script::scr_menu_end);
  }
  // The axis as this step saw it, handed to the menu.
  std::vector<game::CallRecord> Scroll() {
    h_.RecordCalls();
    h_.Call(script::scr_menu_scroll);
    return h_.TakeCalls();
  }
  GameHarness h_;
};

TEST_F(title_Menus, TheWindowFollowsTheChoiceAndTheCursorWrapsAtBothEnds) {
  BuildEight(7);
  EXPECT_EQ(g.menu_choices.real(), 7);
  EXPECT_EQ(g.menu_top.real(), 3);
  EXPECT_TRUE(g.menu_draw.truth());

  BuildEight(0);
  EXPECT_EQ(g.menu_top.real(), 0);
  h_.Press(kUp);
  h_.Step();
  EXPECT_EQ(CountPrefix(Scroll(), "scr_caudio_play_sound(\"MOVE\", 1, "), 1);
  EXPECT_EQ(g.menu_choice.real(), 7);
  EXPECT_EQ(g.menu_top.real(), 3);

  h_.Step();
  h_.Press(kDown);
  h_.Step();
  Scroll();
  EXPECT_EQ(g.menu_choice.real(), 0);
  EXPECT_EQ(g.menu_top.real(), 0);

  // Held down for a second step: no move and no sound.
  h_.KeyDown(kDown);
  h_.Step();
  Scroll();
  EXPECT_EQ(g.menu_choice.real(), 1);
  h_.Step();
  EXPECT_EQ(CountPrefix(Scroll(), "scr_caudio_play_sound("), 0);
  EXPECT_EQ(g.menu_choice.real(), 1);
  h_.KeyUp(kDown);

  // Rows that disappear pull the choice back to the last one; a negative choice becomes row 0.
  g.menu_choice = 12;
  h_.Call(script::scr_menu_start, {4});
  h_.Call(script::scr_menu_add, {"ONE", ""});
  h_.Call(script::scr_menu_add, {"TWO", ""});
  h_.Call(script::scr_menu_end);
  EXPECT_EQ(g.menu_choice.real(), 1);
  EXPECT_EQ(g.menu_top.real(), 0);
  g.menu_choice = -3;
  h_.Call(script::scr_menu_end);
  EXPECT_EQ(g.menu_choice.real(), 0);
}

TEST_F(title_Menus, StartKeepsTheChoiceAndResetHidesTheMenu) {
  BuildEight(5);
  h_.Call(script::scr_menu_start, {4});
  EXPECT_EQ(g.menu_choice.real(), 5);
  EXPECT_TRUE(g.menu_draw.truth());
  EXPECT_EQ(h_.Var("menu_text", 3), Value(""));
  h_.Call(script::scr_menu_reset, {2});
  EXPECT_EQ(g.menu_choice.real(), 2);
  EXPECT_EQ(g.menu_top.real(), 0);
  EXPECT_FALSE(g.menu_draw.truth());
}

TEST_F(title_Menus, TheOptionCyclersSkipEmptyOptionsAndFallBackToTheFirst) {
  const std::vector<Value> options = {"A", "B", "", "C", "", "", "", "", "", ""};
  auto cycle = [&](const Value& current, double step, const std::vector<Value>& o) {
    return h_.Call(script::scroll_options, {current, step, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], o[9]});
  };
  const struct {
    Value current;
    double step;
    Value want;
  } cases[] = {{"B", 1, "C"}, {"A", -1, "C"}, {"Z", 1, "A"}, {"C", 1, "A"}, {"C", 2, "B"}, {"A", 1, "B"}};
  for (const auto& c : cases) EXPECT_EQ(cycle(c.current, c.step, options), c.want) << c.current.Text() << c.step;

  // Numbers match within the epsilon; ten empty options give the empty string.
  EXPECT_EQ(cycle(1.00000000001, 1, {0, 1, 2, "", "", "", "", "", "", ""}), Value(2));
  EXPECT_EQ(cycle("", 1, {"", "", "", "", "", "", "", "", "", ""}), Value(""));

  const Value list = bi::ds_list_create();
  for (const char* v : {"X", "Y", "Z"}) bi::ds_list_add({list, v});
  EXPECT_EQ(h_.Call(script::scroll_options_list, {"Z", 1, list}), Value("X"));
  EXPECT_EQ(h_.Call(script::scroll_options_list, {"X", -1, list}), Value("Z"));
  EXPECT_EQ(h_.Call(script::scroll_options_list, {"Y", 1, list}), Value("Z"));
  EXPECT_EQ(h_.Call(script::scroll_options_list, {"Q", 1, list}), Value("X"));
}

}  // namespace
