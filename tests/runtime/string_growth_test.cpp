// Texts grown by += in place, character loops over remembered positions, and searches that go
// byte by byte on well-formed text: each checked against a plain model, including the cases where
// the short cuts must not apply (shared texts, texts appended to themselves, released texts whose
// memory holds another one, malformed UTF-8).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/builtin.h"
#include "support/builtin_call.h"
#include "runtime/string_builtins.h"
#include "runtime/operators.h"
#include "runtime/value.h"
#include "support/value_makers.h"

using namespace vm;

namespace {

class StringGrowthTest : public testing::Test {
 protected:
  void SetUp() override {
    BuiltinFunction_FreeAll();
    String_RegisterFunctions();
  }
  void TearDown() override { BuiltinFunction_FreeAll(); }
};

std::string TextOf(const RValue& v) {
  if (v.Kind() != VALUE_STRING || v.str == nullptr || v.str->m_text == nullptr) return "<none>";
  EXPECT_EQ(static_cast<size_t>(v.str->m_length), std::strlen(v.str->m_text));
  return v.str->m_text;
}

TEST_F(StringGrowthTest, AppendsInPlaceOnlyToUnsharedTexts) {
  RValue s = Str("");
  RValue piece = Str("abcdefghijklmnopqrstuvwxyz0123456789");
  std::string model;
  std::vector<std::pair<RValue, std::string>> copies;
  for (int i = 0; i < 400; ++i) {
    Value_AddAssign(&s, &piece);
    model += "abcdefghijklmnopqrstuvwxyz0123456789";
    if (i % 97 == 0) {
      RValue copy;
      Value_Clear(&copy);
      Value_Copy(&copy, &s);  // shares the record: the next += must not write into it
      copies.emplace_back(copy, model);
    }
    if (i == 250) {
      Value_AddAssign(&s, &s);  // appended to itself
      model += model;
    }
  }
  EXPECT_EQ(TextOf(s), model);
  for (auto& [copy, text] : copies) {
    EXPECT_EQ(TextOf(copy), text);
    Value_Free(&copy);
  }
  Value_Free(&s);
  Value_Free(&piece);
}

// The characters of a well-formed text, each as its bytes.
std::vector<std::string> Characters(const std::string& t) {
  std::vector<std::string> out;
  for (size_t i = 0; i < t.size();) {
    const auto c = static_cast<uint8_t>(t[i]);
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    out.push_back(t.substr(i, n));
    i += n;
  }
  return out;
}

std::string Join(const std::vector<std::string>& chars, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to && i < chars.size(); ++i) out += chars[i];
  return out;
}

std::string Call3(const char* fn, const RValue& a, double b, double c) {
  RValue r = CallBuiltin(fn, {a, Num(b), Num(c)});
  std::string t = TextOf(r);
  Value_Free(&r);
  return t;
}

TEST_F(StringGrowthTest, CharacterLoopsMatchTheModel) {
  std::mt19937 rng(3);
  for (int round = 0; round < 6; ++round) {
    std::string text;
    for (int i = 0; i < 300; ++i) {
      const uint32_t r = rng() % 10;
      if (round >= 4) {
        text += static_cast<char>('a' + i % 26);  // ASCII only
      } else {
        text += r == 0 ? "\xC3\xA9" : r == 1 ? "\xE2\x82\xAC" : r == 2 && round % 2 == 0 ? "\xF0\x9F\x98\x80" : "x";
      }
    }
    const std::vector<std::string> chars = Characters(text);
    const auto n = static_cast<double>(chars.size());
    RValue s = Str(text.c_str());
    // Forward, backward and jumping loops over the same text.
    std::vector<double> indexes;
    for (double i = -1; i <= n + 2; ++i) indexes.push_back(i);
    for (double i = n + 2; i >= -1; --i) indexes.push_back(i);
    for (int i = 0; i < 200; ++i) indexes.push_back(static_cast<double>(rng() % (chars.size() + 3)));
    for (double i : indexes) {
      const size_t at = i < 1 ? 0 : static_cast<size_t>(i) - 1;
      RValue r = CallBuiltin("string_char_at", {s, Num(i)});
      EXPECT_EQ(TextOf(r), at < chars.size() ? chars[at] : "") << i;
      Value_Free(&r);
      EXPECT_EQ(Call3("string_copy", s, i, 3), Join(chars, at, at + 3)) << i;
      const size_t di = i < 1 ? 0 : static_cast<size_t>(i);  // only read from 1 on; -1 has no size_t
      std::string deleted = text;
      if (i >= 1 && di <= chars.size()) deleted = Join(chars, 0, di - 1) + Join(chars, di + 1, chars.size());
      EXPECT_EQ(Call3("string_delete", s, i, 2), deleted) << i;
      RValue ins = CallBuiltin("string_insert", {Str("#"), s, Num(i)});
      const size_t ii = i < 1 ? 0 : std::min(static_cast<size_t>(i) - 1, chars.size());
      EXPECT_EQ(TextOf(ins), Join(chars, 0, ii) + "#" + Join(chars, ii, chars.size())) << i;
      Value_Free(&ins);
    }
    Value_Free(&s);  // the next round's text may take its memory
  }
}

TEST_F(StringGrowthTest, SearchesAgreeOnWellFormedAndMalformedText) {
  struct SearchCase {
    std::string needle, text;
    double pos, count;
    std::string replaced;  // every needle replaced by "+"
  };
  const std::vector<SearchCase> cases = {
      {"aa", "aaaa", 1, 3, "++"},
      {"\xC3\xA9", "x\xC3\xA9y\xC3\xA9", 2, 2, "x+y+"},
      {"y", "\xE2\x82\xAC\xE2\x82\xACy", 3, 1, "\xE2\x82\xAC\xE2\x82\xAC+"},
      // Malformed: the needle's second byte is no continuation byte but decodes to the same
      // character as the text's (only the low six bits are read).
      {"\xC3\x29", "x\xC3\xA9", 2, 1, "x+"},
      // A stray continuation byte starts a two-byte character of its own.
      {"b", "\x80" "ab", 2, 1, "\x80" "a+"},
      {"zz", "abc", 0, 0, "abc"},
  };
  for (const SearchCase& c : cases) {
    RValue needle = Str(c.needle.c_str());
    RValue text = Str(c.text.c_str());
    RValue plus = Str("+");
    RValue pos = CallBuiltin("string_pos", {needle, text});
    EXPECT_EQ(pos.real, c.pos) << c.text;
    RValue count = CallBuiltin("string_count", {needle, text});
    EXPECT_EQ(count.real, c.count) << c.text;
    RValue replaced = CallBuiltin("string_replace_all", {text, needle, plus});
    EXPECT_EQ(TextOf(replaced), c.replaced) << c.text;
    Value_Free(&replaced);
    Value_Free(&needle);
    Value_Free(&text);
    Value_Free(&plus);
  }
}

}  // namespace
