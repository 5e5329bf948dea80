/*
 * Runs RegExp objects, and the String methods that take them, through their script-visible
 * behaviour: a test builds an object, calls a method by name through Call, and compares the
 * returned text, array, properties or captured output with fixed expectations. Many cases sit in
 * tables whose failure message names the row. A script error stays pending until ClearPending, so
 * a test that provokes one on purpose reads it with PendingError and clears it before going on.
 * Positions are byte offsets into UTF-8 text. The last test feeds the matcher a pattern that
 * cannot finish in reasonable time and checks that it gives up as "no match".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/script_error_catcher.h"
#include "text_library_fixture.h"

namespace {

using regexp_Construct = TextLibraryTest;
using regexp_Exec = TextLibraryTest;
using regexp_StringMethods = TextLibraryTest;
using regexp_Replace = TextLibraryTest;
using regexp_Split = TextLibraryTest;
using regexp_Limits = TextLibraryTest;

// Tests the real field without looking at the value's kind, so it suits only properties known to
// hold a boolean or a number.
bool Flag(KWObjectBase* o, const char* name) {
  RValue v;
  JS_Get(o, &v, name);
  return v.real != 0;
}

std::string Repeat(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

TEST_F(regexp_Construct, FlagsAndTheirErrors) {
  struct Case {
    const char* flags;
    bool global, ignoreCase, multiline;
    const char* thrown;
  } cases[] = {
      {"gi", true, true, false, nullptr},
      {"mg", true, false, true, nullptr},
      {"", false, false, false, nullptr},
      {"gg", true, false, false, "SyntaxError: malformed flags in RegExp"},
      {"x", false, false, false, "SyntaxError: malformed flags in RegExp"},
      {"ix", false, true, false, "SyntaxError: malformed flags in RegExp"},
  };
  for (const Case& c : cases) {
    KWObjectBase* re = NewRegExp("a", c.flags);
    // Bad flags do not prevent the object from being made. With "ix" the i is taken and the x
    // raises the error; with "gg" the second g raises it, while global stays true from the first.
    ASSERT_NE(re, nullptr) << c.flags;
    if (c.thrown != nullptr) {
      EXPECT_EQ(PendingError(), c.thrown) << c.flags;
      ClearPending();
    } else {
      EXPECT_EQ(JS_ExceptionPending, 0) << c.flags;
    }
    // Built with the letters read before the bad one.
    EXPECT_EQ(Flag(re, "global"), c.global) << c.flags;
    EXPECT_EQ(Flag(re, "ignoreCase"), c.ignoreCase) << c.flags;
    EXPECT_EQ(Flag(re, "multiline"), c.multiline) << c.flags;
    EXPECT_EQ(Prop(re, "lastIndex").real, 0);
  }
  // toString writes the flags in its own fixed order, so "mg" comes back as "gm".
  EXPECT_EQ(Take(Call(ObjVal(NewRegExp("a+b", "mg")), "toString")), "/a+b/gm");
}

TEST_F(regexp_Construct, FromARegExpAndFromBadPatterns) {
  KWObjectBase* original = NewRegExp("x+", "im");
  RValue args[2] = {ObjVal(original), vm::Str("g")};
  RValue result;
  JS_SetUndefined(&result);
  JS_RegExpConstructor(result, nullptr, nullptr, 2, args);
  // Only the text argument is released here. args[0] is used again below, where the count of 1
  // keeps the freed args[1] from being read.
  Value_Free(&args[1]);
  EXPECT_EQ(PendingError(), "TypeError: flags is not undefined at RegExp construction");
  ClearPending();

  JS_SetUndefined(&result);
  JS_RegExpConstructor(result, nullptr, nullptr, 1, args);
  ASSERT_NE(JS_ObjectOf(&result), nullptr);
  EXPECT_NE(result.obj, original) << "always a new object";
  // With no flags argument, the new object takes both the pattern and the flags of the original.
  EXPECT_EQ(Take(Call(result, "toString")), "/x+/im");

  testing::internal::CaptureStdout();
  // The unclosed group makes compilation fail. The percent signs would act as conversions if this
  // text were ever used as a printf format.
  KWObjectBase* broken = NewRegExp("(%s%n");
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_NE(broken, nullptr);
  const std::string error = PendingError();
  ClearPending();
  EXPECT_EQ(error.rfind("SyntaxError: ", 0), 0u) << error;
  EXPECT_NE(error.find("parenthesis"), std::string::npos) << "the matcher's own message: " << error;
  // "SyntaxError: " is 13 characters long, so substr(13) leaves the bare message, which is also
  // expected on stdout with a newline.
  EXPECT_EQ(printed, error.substr(13) + "\n");
  EXPECT_EQ(Prop(broken, "source").Kind(), VALUE_UNSET) << "no properties without a pattern";

  // RegExp.prototype is of class RegExp but has no pattern and no flags: the typed readers make that
  // a fatal script error, and the search finds nothing.
  ScriptErrorCatcher errors;
  // The output is captured only to keep it out of the test log; its text is dropped, and the check
  // that counts is that an error was raised.
  testing::internal::CaptureStdout();
  EXPECT_EQ(Call(ObjVal(g_JSPrototypes.regExp), "exec", {vm::Str("a")}).Kind(), VALUE_NULL);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(errors.Raised().empty());
}

TEST_F(regexp_Exec, ArraysPairsAndLastIndex) {
  KWObjectBase* re = NewRegExp("(a)|(b)");
  RValue found = Call(ObjVal(re), "exec", {vm::Str("xb")});
  // The match is "b" at byte 1. Group 1 took no part but stands before group 2, which did, so it
  // reads as empty text rather than undefined. lastIndex becomes 1 + 1 = 2.
  EXPECT_EQ(Elements(found), (std::vector<std::string>{"b", "", "b"}));
  EXPECT_EQ(Prop(found.obj, "length").real, 3);
  EXPECT_EQ(Prop(found.obj, "index").real, 1);
  EXPECT_EQ(Take(Prop(found.obj, "input")), "xb");
  EXPECT_EQ(Prop(re, "lastIndex").real, 2) << "set without the global flag too";
  EXPECT_EQ(Call(ObjVal(re), "exec", {vm::Str("zzz")}).Kind(), VALUE_NULL);
  EXPECT_EQ(Prop(re, "lastIndex").real, 0);

  // Groups past the last one that took part are undefined.
  KWObjectBase* tail = NewRegExp("(a)(b)?");
  EXPECT_EQ(Elements(Call(ObjVal(tail), "exec", {vm::Str("a")})), (std::vector<std::string>{"a", "a", "<undefined>"}));

  KWObjectBase* global = NewRegExp("a", "g");
  // 9 lies past the three bytes of "aaa", so a global search starting there must fail. test
  // reports that and keeps the 9; exec reports it and resets lastIndex to 0, which is why the
  // second test call succeeds.
  RValue far = vm::Num(9);
  JS_Put(global, &far, "lastIndex", true);
  EXPECT_EQ(Call(ObjVal(global), "test", {vm::Str("aaa")}).real, 0);
  EXPECT_EQ(Prop(global, "lastIndex").real, 9) << "test leaves lastIndex alone";
  EXPECT_EQ(Call(ObjVal(global), "exec", {vm::Str("aaa")}).Kind(), VALUE_NULL);
  EXPECT_EQ(Prop(global, "lastIndex").real, 0);
  RValue yes = Call(ObjVal(global), "test", {vm::Str("aaa")});
  EXPECT_EQ(yes.Kind(), VALUE_BOOL);
  EXPECT_EQ(yes.real, 1);

  KWObjectBase* x = NewRegExp("x");
  EXPECT_EQ(Prop(Call(ObjVal(x), "exec", {vm::Str("\xC3\xA9x")}).obj, "index").real, 2) << "byte offsets";

  // The last argument names the prototype the method is taken from, so RegExp's exec runs on an
  // object of another class and must refuse it.
  Call(ObjVal(g_JSPrototypes.string), "exec", {vm::Str("a")}, g_JSPrototypes.regExp);
  EXPECT_EQ(PendingError(), "TypeError: NoMessage");
  ClearPending();
}

TEST_F(regexp_StringMethods, MatchAndSearch) {
  // With the g flag, match lists whole matches only; without it, as in the "(a)b" case below, the
  // array holds the match followed by its groups.
  EXPECT_EQ(Elements(Call(vm::Str("a1b22c333"), "match", {ObjVal(NewRegExp("\\d+", "g"))})),
            (std::vector<std::string>{"1", "22", "333"}));
  // x* matches empty text at 0, 1, 2 and at the end, 3, which gives four entries. The search has
  // to step forward after each empty match or it would never end.
  EXPECT_EQ(Elements(Call(vm::Str("abc"), "match", {ObjVal(NewRegExp("x*", "g"))})),
            (std::vector<std::string>{"", "", "", ""}));
  EXPECT_EQ(Call(vm::Str("abc"), "match", {ObjVal(NewRegExp("z", "g"))}).Kind(), VALUE_NULL);
  EXPECT_EQ(Elements(Call(vm::Str("xaby"), "match", {vm::Str("(a)b")})), (std::vector<std::string>{"ab", "a"}))
      << "a text argument becomes a pattern";
  Call(vm::Str("abc"), "match", {vm::Str("(")});
  EXPECT_EQ(PendingError().rfind("SyntaxError: ", 0), 0u);
  ClearPending();

  EXPECT_EQ(Call(vm::Str("\xC3\xA9x"), "search", {ObjVal(NewRegExp("x"))}).real, 2);
  EXPECT_EQ(Call(vm::Str("abc"), "search", {vm::Str("z")}).real, -1);
  KWObjectBase* global = NewRegExp("b", "g");
  RValue five = vm::Num(5);
  JS_Put(global, &five, "lastIndex", true);
  EXPECT_EQ(Call(vm::Str("abc"), "search", {ObjVal(global)}).real, 1) << "search starts at 0 whatever lastIndex";
  EXPECT_EQ(Prop(global, "lastIndex").real, 5);
}

std::vector<std::string>& ReplacerArgs() {
  // Replacer is a plain function and can carry no state, so its record lives in this static list.
  // It outlasts a test, so clear it before use.
  static std::vector<std::string> args;
  return args;
}
void Replacer(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The bar marks the start of a call, which keeps the calls apart in one flat list even when
  // their argument counts differ.
  ReplacerArgs().push_back("|");
  for (int32_t i = 0; i < argc; ++i) ReplacerArgs().push_back(vm::Text(args[i]));
  Value_Free(&result);
  // A number is returned on purpose: replace must turn it into the text "7".
  JS_SetReal(&result, 7);
}

TEST_F(regexp_Replace, TemplatesAndGlobalSearches) {
  // In the rows below, b* on "abc" matches empty at 0, "b" at 1, then empty at 2 and 3, giving
  // "-a--c-". An empty match moves on by one byte, so it even divides the two bytes of U+00E9. In
  // templates, $0 and $& are the whole match, a missing group gives empty text, and an unknown
  // form such as $a stays as written. Two digits are read as one group number if that group
  // exists: $11 is "k" with eleven groups, but $10 with two groups is $1 followed by "0".
  struct Case {
    const char* text;
    const char* pattern;
    const char* flags;
    const char* replacement;
    const char* expected;
  } cases[] = {
      {"abc", "", "g", "-", "-a-b-c-"},
      {"\xC3\xA9", "", "g", "-", "-\xC3-\xA9-"},
      {"abc", "b*", "g", "-", "-a--c-"},
      {"abc", "x", "g", "-", "abc"},
      {"abc", "b", "", "[$1]", "a[]c"},
      {"abc", "b", "", "[$0]", "a[b]c"},
      {"abc", "b", "", "[$&|$`|$'|$$|$a|$]", "a[b|a|c|$|$a|$]c"},
      {"abc", "(b)", "", "[$1$2]", "a[b]c"},
      {"aXbX", "(.)X", "g", "$1$1", "aabb"},
      {"abcdefghijk", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "", "$11-$10-$1", "k-j-a"},
      {"ab", "(a)(b)", "", "$10", "a0"},
      {"aaa", "a", "", "b", "baa"},
      {"AbA", "a", "gi", "x", "xbx"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Take(Call(vm::Str(c.text), "replace", {ObjVal(NewRegExp(c.pattern, c.flags)), vm::Str(c.replacement)})),
              c.expected)
        << c.text << " /" << c.pattern << "/" << c.flags << " " << c.replacement;
  }
  const std::string many = Repeat("a", 150);
  EXPECT_EQ(Take(Call(vm::Str(many.c_str()), "replace", {ObjVal(NewRegExp("a", "g")), vm::Str("b")})),
            Repeat("b", 100) + Repeat("a", 50))
      << "the first 100 matches are replaced, the rest copied";
}

TEST_F(regexp_Replace, FunctionGetsTheTakenGroupsPositionAndSubject) {
  ReplacerArgs().clear();
  RValue function = ObjVal(CreateFunctionObject(&Replacer, 0, false));
  // The first match is at byte 2 and the second at byte 6. In the second, (y)? took no part and is
  // left out of the arguments altogether, so the position and subject must be counted from the end
  // of the list.
  EXPECT_EQ(Take(Call(vm::Str("\xC3\xA9xy\xC3\xA9x"), "replace", {ObjVal(NewRegExp("(x)(y)?", "g")), function})),
            "\xC3\xA9" "7\xC3\xA9" "7");
  EXPECT_EQ(ReplacerArgs(), (std::vector<std::string>{"|", "xy", "x", "y", "2", "\xC3\xA9xy\xC3\xA9x",  //
                                                      "|", "x", "x", "6", "\xC3\xA9xy\xC3\xA9x"}));
}

TEST_F(regexp_Split, CapturesAndLimits) {
  // Captured groups are placed between the pieces and count towards the limit: a limit of 3 on
  // "a1b2c" leaves "a", "1", "b". The g flag changes nothing. A group that took no part gives an
  // empty entry only when a later group did. Empty text gives no pieces if the pattern matches it,
  // and one empty piece if not.
  struct Case {
    const char* text;
    const char* pattern;
    const char* flags;
    std::vector<RValue> extra;
    std::vector<std::string> expected;
  } cases[] = {
      {"a1b2c", "(\\d)", "", {}, {"a", "1", "b", "2", "c"}},
      {"a1b2c", "(\\d)", "g", {}, {"a", "1", "b", "2", "c"}},
      {"a1b2c", "(\\d)", "", {vm::Num(3)}, {"a", "1", "b"}},
      {"a1b2c", "\\d", "", {vm::Num(2)}, {"a", "b"}},
      {"a1b", "(x)?1", "", {}, {"a", "b"}},
      {"a1b", "(x)?(1)", "", {}, {"a", "", "1", "b"}},
      {"abc", "", "", {}, {"a", "b", "c"}},
      {"abc", "x*", "", {}, {"a", "b", "c"}},
      {"abc", "z", "", {}, {"abc"}},
      {"", "x*", "", {}, {}},
      {"", "x", "", {}, {""}},
      {"a,b", ",", "", {vm::Num(0)}, {}},
  };
  for (Case& c : cases) {
    std::vector<RValue> args{ObjVal(NewRegExp(c.pattern, c.flags))};
    for (const RValue& v : c.extra) args.push_back(v);
    EXPECT_EQ(Elements(Call(vm::Str(c.text), "split", args)), c.expected) << c.text << " /" << c.pattern << "/";
  }
}

TEST_F(regexp_Limits, RunawayPatternsEndByTheLimitAsNoMatch) {
  // exec takes the long subject as its argument; the String methods wrap theirs in a String object
  // (a property per unit), so a shorter one, still far past the limit, keeps the test quick.
  const std::string longSubject = std::string(100000, 'a') + "b";
  const std::string shortSubject = std::string(5000, 'a') + "b";
  struct Case {
    const char* method;
    const char* printed;
  } cases[] = {{"exec", "unkown error\n"}, {"search", "unknown error\n"}, {"replace", "unkown error\n"},
               {"split", "unkown error\n"}};
  for (const Case& c : cases) {
    // The final b makes $ fail, and nested repeats can divide a run of a's in exponentially many
    // ways, so the matcher must stop at its limit.
    KWObjectBase* re = NewRegExp("(a+)+$");
    testing::internal::CaptureStdout();
    RValue result;
    // Held as std::string so that the comparisons below look at the characters, not at pointers.
    const std::string method = c.method;
    const std::string& subject = method == "exec" ? longSubject : shortSubject;
    if (method == "exec") {
      result = Call(ObjVal(re), "exec", {vm::Str(subject.c_str())});
      EXPECT_EQ(result.Kind(), VALUE_NULL);
    } else if (method == "search") {
      result = Call(vm::Str(subject.c_str()), "search", {ObjVal(re)});
      EXPECT_EQ(result.real, -1);
    } else if (method == "replace") {
      EXPECT_EQ(Take(Call(vm::Str(subject.c_str()), "replace", {ObjVal(re), vm::Str("x")})), subject);
    } else {
      EXPECT_EQ(Elements(Call(vm::Str(subject.c_str()), "split", {ObjVal(re)})), std::vector<std::string>{subject});
    }
    // Printed once: the search ends instead of starting again at the next byte.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.method;
  }
}

}  // namespace
