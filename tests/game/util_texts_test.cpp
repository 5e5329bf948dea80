// Word-wrapping and splitting of texts, run through the game's script table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/support/shared_game_test.h"
#include "game_link.h"
#include "support/builtin_call.h"

namespace {

using gapi::Value;

class util_Texts : public gametest::SharedGameTest {
 protected:
  static std::string Wrap(const char* text, double width, const char* brk, bool split) {
    const Value r = harness_->Call(script::string_wordwrap, {text, width, brk, split});
    EXPECT_TRUE(r.IsString());
    return r.Text();
  }
  static std::vector<std::string> Parse(const char* text, const char* separator, bool skipEmpty) {
    const int32_t list = harness_->Call(script::string_parse, {text, separator, skipEmpty}).Int();
    std::vector<std::string> pieces;
    const double size = vm::RealOf("ds_list_size", {vm::Num(list)});
    for (int32_t i = 0; i < size; ++i) pieces.push_back(vm::TextOf("ds_list_find_value", {vm::Num(list), vm::Num(i)}));
    vm::Call("ds_list_destroy", {vm::Num(list)});
    return pieces;
  }
};

TEST_F(util_Texts, WordWrapBreaksAtSpacesCutsLongWordsAndKeepsExistingBreaks) {
  struct Case {
    const char* text;
    double width;
    const char* brk;
    bool split;
    const char* expected;
  };
  const Case cases[] = {
      {"BACK TO TITLE", 8, "#", false, "BACK TO#TITLE"},
      {"BACK TO TITLE", 3, "#", false, "BACK#TO#TITLE"},  // long words stand whole
      {"RESET PROGRESS!", 8, "#", false, "RESET#PROGRESS!"},
      {"RESET PROGRESS!", 4, "#", true, "RESE#T#PROG#RESS#!"},
      {"YOUR#TRUE#FORM#IS#SEALED#AWAY", 8, "#", false, "YOUR#TRUE#FORM#IS#SEALED#AWAY"},
      // The letter after each break travels with it, so SEALE holds five.
      {"YOUR#TRUE#FORM#IS#SEALED#AWAY", 4, "#", true, "YOUR#TRUE#FORM#IS#SEALE#D#AWAY"},
      {"", 8, "#", false, ""},
      {"ABCDEFGH", 8, "#", true, "ABCDEFGH"},          // exactly the width
      {"ABCDEFGH IJ", 8, "#", true, "ABCDEFGH#IJ"},    // the space at width + 1 goes
      {"AB#", 8, "#", false, "AB#"},                   // a trailing break stays
      {"A  B", 2, "#", false, "A #B"},                 // only the space at the cut goes
      {"ONE TWO", 3, "", false, "ONETWO"},             // no break: lines run together
      {"AB CD EF", 5, "<br>", false, "AB CD<br>EF"},   // a break of several characters
      {"HÉLLO WÖRLD", 5, "#", false, "HÉLLO#WÖRLD"},  // characters, not bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Wrap(c.text, c.width, c.brk, c.split), c.expected)
        << "\"" << c.text << "\", " << c.width << ", \"" << c.brk << "\", " << c.split;
  }
}

// Widths the loop could not leave: every pass now takes at least one character.
TEST_F(util_Texts, WordWrapReturnsForWidthsBelowOneOrNotWhole) {
  EXPECT_EQ(Wrap("ABC", 0, "#", true), "A#B#C");
  EXPECT_EQ(Wrap("ABC", -3, "#", true), "A#B#C");
  EXPECT_EQ(Wrap("AB CD", 0, "#", true), "A#B##C#D");
  for (double width : {0.5, 1.5, 2.5, 3.7}) {
    std::string wrapped = Wrap("ABCDEFG HIJ", width, "#", true);
    std::string letters;
    for (char ch : wrapped) {
      if (ch != '#') letters += ch;
    }
    EXPECT_EQ(letters, "ABCDEFGHIJ") << width << ": " << wrapped;
  }
  // Without split a long word stands whole, whatever the width.
  EXPECT_EQ(Wrap("ABC DE", 0, "#", false), "ABC#DE");
}

TEST_F(util_Texts, ParseSplitsAtTheSeparatorIntoANewList) {
  using Pieces = std::vector<std::string>;
  EXPECT_EQ(Parse(",a,b", ",", false), (Pieces{"", "a", "b"}));
  EXPECT_EQ(Parse(",a,b", ",", true), (Pieces{"a", "b"}));
  EXPECT_EQ(Parse("a,,b", ",", false), (Pieces{"a", "", "b"}));
  EXPECT_EQ(Parse("a,,b", ",", true), (Pieces{"a", "b"}));
  EXPECT_EQ(Parse("a,b,", ",", false), (Pieces{"a", "b"}));  // no empty last piece
  EXPECT_EQ(Parse("", ",", false), Pieces{});
  EXPECT_EQ(Parse("a--b--c", "--", false), (Pieces{"a", "b", "c"}));
  EXPECT_EQ(Parse("abc", "", false), (Pieces{"abc"}));
  EXPECT_EQ(Parse("é;ü", ";", false), (Pieces{"é", "ü"}));
  // Each call makes its own list.
  const int32_t first = harness_->Call(script::string_parse, {"a", ",", false}).Int();
  const int32_t second = harness_->Call(script::string_parse, {"a", ",", false}).Int();
  EXPECT_NE(first, second);
  vm::Call("ds_list_destroy", {vm::Num(first)});
  vm::Call("ds_list_destroy", {vm::Num(second)});
}

}  // namespace
