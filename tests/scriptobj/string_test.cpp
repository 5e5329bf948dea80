/*
 * Checks String objects, the String methods and fromCharCode by calling them as a script would and
 * comparing the results with fixed tables. Two ways of counting meet here: length, charAt,
 * charCodeAt, indexOf and slice count UTF-16 units, while split and the position given to a
 * replacement function count bytes of the UTF-8 text. Replacement functions record their arguments
 * in ReplacerArgs, which a test clears first, and SubjectBytes must be filled before an object
 * from SubjectObject is asked for its text. The end of the file builds a very long String object
 * to keep construction cost in proportion to length.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/variables.h"
#include "scriptobj/for_in.h"
#include "text_library_fixture.h"

namespace {

using string_Objects = TextLibraryTest;
using string_Methods = TextLibraryTest;
using string_FromCharCode = TextLibraryTest;
using string_Split = TextLibraryTest;
using string_Replace = TextLibraryTest;

// The characters take 1, 2 and 4 bytes but 1, 1 and 2 UTF-16 units: 7 bytes, 4 units. Units 2 and
// 3 are the surrogates D83D and DE00.
const char kMixed[] = "a\xC3\xA9\xF0\x9F\x98\x80";  // a, U+00E9, U+1F600

TEST_F(string_Objects, LengthAndIndexesCountUtf16Units) {
  RValue text = vm::Str(kMixed);
  RValue made;
  JS_SetUndefined(&made);
  JS_NewStringObject(made, nullptr, nullptr, 1, &text);
  // The argument is released before the object is read, so everything below relies on the object
  // keeping its text alive by itself.
  Value_Free(&text);
  ASSERT_NE(JS_ObjectOf(&made), nullptr);
  KWObjectBase* s = made.obj;
  EXPECT_EQ(Prop(s, "length").real, 4);
  EXPECT_EQ(Take(Call(made, "charAt", {vm::Num(2)})), "\xED\xA0\xBD") << "the high surrogate alone, three bytes";
  EXPECT_EQ(Call(made, "charCodeAt", {vm::Num(3)}).real, 0xDE00);
  EXPECT_EQ(Take(Prop(s, "1")), "\xC3\xA9") << "index names read their character";
  RValue own;
  JS_GetOwnProperty(s, &own, "1");
  // Enumerable is the only attribute set on an index property of the text.
  EXPECT_EQ(own.flags, kAttrEnumerable);
  Value_Free(&own);
  // JS_GetOwnProperty reports a missing property as VALUE_UNSET, whereas the ordinary read of "9"
  // below gives undefined.
  for (const char* name : {"01", "-1", "1.5"}) {
    JS_GetOwnProperty(s, &own, name);
    EXPECT_EQ(own.Kind(), VALUE_UNSET) << name << " is not a canonical index";
  }
  EXPECT_EQ(Prop(s, "9").Kind(), VALUE_UNDEFINED) << "past the end reads undefined";

  // The list holds the four unit indexes and nothing else, so length must stay out of enumeration.
  ForInIterator names(s);
  std::vector<std::string> listed;
  RValue name;
  while (names.Next(&name)) listed.push_back(Take(name));
  EXPECT_EQ(listed, (std::vector<std::string>{"0", "1", "2", "3"}));
}

TEST_F(string_Objects, ConstructorCallFormAndClassChecks) {
  KWObjectBase* constructor = Constructor("String");
  ASSERT_NE(constructor, nullptr);
  RValue result;
  JS_SetUndefined(&result);
  // The call form returns plain text, not an object, and with no argument that text is empty
  // rather than "undefined".
  JS_StringCall(result, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(Take(result), "");
  RValue five = vm::Num(5);
  JS_SetUndefined(&result);
  JS_StringCall(result, nullptr, nullptr, 1, &five);
  EXPECT_EQ(Take(result), "5");
  JS_SetUndefined(&result);
  JS_NewStringObject(result, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(Prop(result.obj, "length").real, 0);
  EXPECT_EQ(Take(Call(result, "toString")), "");
  EXPECT_EQ(Take(Call(result, "valueOf")), "");

  // Internal slot 0 of the constructor holds the prototype that its String objects share.
  EXPECT_EQ(JS_InternalSlotObject(constructor, 0), g_JSPrototypes.string);
  Call(ObjVal(g_JSPrototypes.string), "toString");
  EXPECT_EQ(PendingError(), "TypeError: NoMessage") << "the prototype's class is not String";
  ClearPending();
  CallOn("abc", "toLocaleUpperCase");
  EXPECT_EQ(PendingError(), "ReferenceError: unimplemented function");
  ClearPending();
}

TEST_F(string_Methods, UnitPositions) {
  // A position outside the text gives 0 here, not NaN. In the last row unit 1 is U+00E9 as a
  // whole, not the first of its two bytes.
  struct Case {
    const char* text;
    const char* method;
    std::vector<double> args;
    double expected;
  } cases[] = {
      {"abc", "charCodeAt", {5}, 0},
      {"abc", "charCodeAt", {-1}, 0},
      {"a\xC3\xA9x", "charCodeAt", {1}, 0xE9},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args;
    for (double d : c.args) args.push_back(vm::Num(d));
    EXPECT_EQ(Call(vm::Str(c.text), c.method, args).real, c.expected) << c.text << "." << c.method;
  }
  // Without a position, lastIndexOf searches from the end and finds the later "a" at 3. With NaN
  // it answers 0, and with a negative position it finds nothing, even though "a" stands at 0.
  // indexOf brings its position into range instead: -4 acts as 0, and 9 as the length 3, which is
  // where empty text is then found. In kMixed the sought character is at unit 2, although its byte
  // offset is 3.
  struct SearchCase {
    const char* text;
    const char* method;
    const char* sought;
    std::vector<double> position;
    double expected;
  } searches[] = {
      {"abcabc", "lastIndexOf", "a", {}, 3},
      {"abcabc", "lastIndexOf", "a", {JS_NaN()}, 0},
      {"abc", "lastIndexOf", "a", {-5}, -1},
      {"abc", "lastIndexOf", "", {}, 3},
      {"abc", "lastIndexOf", "abcd", {}, -1},
      {"abcabc", "indexOf", "c", {3}, 5},
      {"abc", "indexOf", "", {9}, 3},
      {"abc", "indexOf", "c", {-4}, 2},
      {"abc", "indexOf", "a", {3}, -1},
      {kMixed, "indexOf", "\xF0\x9F\x98\x80", {}, 2},
  };
  for (const SearchCase& c : searches) {
    std::vector<RValue> args{vm::Str(c.sought)};
    for (double d : c.position) args.push_back(vm::Num(d));
    EXPECT_EQ(Call(vm::Str(c.text), c.method, args).real, c.expected)
        << c.text << "." << c.method << "(" << c.sought << ")";
  }
}

TEST_F(string_Methods, UnitRangesAndTexts) {
  // Infinity as the end of a slice has to be brought down to the length.
  const double inf = 1.0 / 0.0;
  // slice counts a negative start from the end, so -2 on "abc" gives "bc", and an end before the
  // start gives empty text. substring swaps such a pair and treats a negative value as 0. trim
  // removes a set of its own: U+00A0, U+2028 and U+2029 go, but a vertical tab and U+2003 stay.
  // Case conversion reaches past ASCII but maps one character to one, so U+00DF is left alone
  // instead of becoming "SS".
  struct Case {
    const char* text;
    const char* method;
    std::vector<RValue> args;
    const char* expected;
  } cases[] = {
      {"abc", "charAt", {vm::Num(5)}, ""},
      {"abc", "charAt", {vm::Num(-1)}, ""},
      {"abc", "charAt", {}, "a"},
      {"abc", "slice", {vm::Num(-2)}, "bc"},
      {"abc", "slice", {vm::Num(0), vm::Num(inf)}, "abc"},
      {"abc", "slice", {vm::Num(2), vm::Num(1)}, ""},
      {kMixed, "slice", {vm::Num(1), vm::Num(4)}, "\xC3\xA9\xF0\x9F\x98\x80"},
      {"abc", "substring", {vm::Num(2), vm::Num(0)}, "ab"},
      {"abc", "substring", {vm::Num(0), vm::Num(2)}, "ab"},
      {"abc", "substring", {vm::Num(-3)}, "abc"},
      {"ab", "concat", {vm::Str("c"), vm::Num(1), vm::Undef()}, "abc1undefined"},
      {"  x  ", "trim", {}, "x"},
      {"   ", "trim", {}, ""},
      {"", "trim", {}, ""},
      {"\t\n\f\r \xC2\xA0\xE2\x80\xA8\xE2\x80\xA9x\xE2\x80\xA9\xE2\x80\xA8\xC2\xA0 \r\f\n\t", "trim", {}, "x"},
      {"\vx\v", "trim", {}, "\vx\v"},
      {"\xE2\x80\x83x", "trim", {}, "\xE2\x80\x83x"},  // other Unicode spaces stay
      {"Stra\xC3\x9F" "e", "toUpperCase", {}, "STRA\xC3\x9F" "E"},
      {"\xC3\x80" "B\xCE\xA3", "toLowerCase", {}, "\xC3\xA0" "b\xCF\x83"},
  };
  for (Case& c : cases) {
    EXPECT_EQ(Take(Call(vm::Str(c.text), c.method, c.args)), c.expected) << c.text << "." << c.method;
  }
  EXPECT_EQ(Call(vm::Str("b"), "localeCompare", {vm::Str("a")}).real, 1);
  // The first byte of U+00E9 is C3, which is 195 unsigned and sorts after "a" at 97. As a signed
  // char it would be negative, and the result would turn round.
  EXPECT_EQ(Call(vm::Str("a"), "localeCompare", {vm::Str("\xC3\xA9")}).real, -1) << "bytes compare unsigned";
  EXPECT_EQ(Call(vm::Str("a"), "localeCompare", {vm::Str("a")}).real, 0);
}

TEST_F(string_FromCharCode, JoinsSurrogatePairsAndWrapsUnits) {
  KWObjectBase* constructor = Constructor("String");
  ASSERT_NE(constructor, nullptr);
  // D83D and DE00 join as 10000 + (3D << 10) + 200 = 1F600 in hexadecimal. A surrogate without its
  // partner, or a pair in the wrong order, is written as three bytes for each unit. E000 is the
  // first value above the surrogates and must not be taken for one. Numbers are cut to 16 bits:
  // 65.9 becomes 65, -1 becomes FFFF, and 65602 - 65536 = 66 is "B".
  struct Case {
    std::vector<double> codes;
    const char* expected;
  } cases[] = {
      {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
      {{0xD83D, 65}, "\xED\xA0\xBD" "A"},
      {{0xE000, 65}, "\xEE\x80\x80" "A"},
      {{65.9, -1, 65602}, "A\xEF\xBF\xBF" "B"},
      {{0xDE00, 0xD83D}, "\xED\xB8\x80\xED\xA0\xBD"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args;
    for (double d : c.codes) args.push_back(vm::Num(d));
    EXPECT_EQ(Take(Call(ObjVal(constructor), "fromCharCode", args)), c.expected);
  }
}

TEST_F(string_Split, TextSeparatorsCountBytes) {
  // An empty separator cuts between bytes, so U+00E9 falls into two pieces that are not valid
  // UTF-8 alone. Empty text gives no pieces for an empty separator but one empty piece for "X". An
  // undefined limit means no limit, while 0 gives an empty array. With no separator the whole text
  // is the single piece.
  struct Case {
    const char* text;
    std::vector<RValue> args;
    std::vector<std::string> expected;
  } cases[] = {
      {"aXbXc", {vm::Str("X")}, {"a", "b", "c"}},
      {"abc", {vm::Str("")}, {"a", "b", "c"}},
      {"\xC3\xA9", {vm::Str("")}, {"\xC3", "\xA9"}},
      {"", {vm::Str("")}, {}},
      {"", {vm::Str("X")}, {""}},
      {"a,b,c", {vm::Str(","), vm::Num(2)}, {"a", "b"}},
      {"a,b,c", {vm::Str(","), vm::Num(0)}, {}},
      {"a,b,c", {vm::Str(","), vm::Undef()}, {"a", "b", "c"}},
      {"a,b", {}, {"a,b"}},
      {",a,", {vm::Str(",")}, {"", "a", ""}},
      {"aXXb", {vm::Str("XX")}, {"a", "b"}},
  };
  for (Case& c : cases) {
    RValue result = Call(vm::Str(c.text), "split", c.args);
    EXPECT_EQ(Elements(result), c.expected) << c.text;
    EXPECT_EQ(Prop(result.obj, "length").real, c.expected.size()) << c.text;
  }
}

// A replacement function that records its arguments and answers a fixed text.
std::vector<std::string>& ReplacerArgs() {
  // The replacement function is a plain function pointer without state of its own, so the record
  // is static and carries over from one test to the next unless cleared.
  static std::vector<std::string> args;
  return args;
}
void Replacer(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  for (int32_t i = 0; i < argc; ++i) ReplacerArgs().push_back(vm::Text(args[i]));
  // The result slot may already hold a value, which is released before the new text is stored.
  Value_Free(&result);
  Value_CreateString(&result, "<f>");
}

TEST_F(string_Replace, TextPatternTemplates) {
  // A text pattern replaces only its first occurrence, so "abcb" becomes "axcb", and empty text is
  // found at the start. There are no groups, so $1 stays as written, as does a lone $ at the end.
  // In the first row $& is "b", $` is "a" and $' is "c", which gives "[bac]" between the untouched
  // "a" and "c".
  struct Case {
    const char* text;
    const char* pattern;
    const char* replacement;
    const char* expected;
  } cases[] = {
      {"abc", "b", "[$&$`$']", "a[bac]c"},
      {"abcb", "b", "x", "axcb"},
      {"abc", "z", "x", "abc"},
      {"", "", "x", ""},
      {"abc", "", "x", "xabc"},
      {"abc", "b", "$$|$1|$", "a$|$1|$c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Take(Call(vm::Str(c.text), "replace", {vm::Str(c.pattern), vm::Str(c.replacement)})), c.expected)
        << c.text << " " << c.pattern << " " << c.replacement;
  }
  // Far past the old 32,768-byte buffer: nothing is cut.
  const std::string longText(40000, 'r');
  const std::string replaced = Take(Call(vm::Str("abc"), "replace", {vm::Str("b"), vm::Str(longText.c_str())}));
  // The two extra bytes are the "a" before the match and the "c" after it.
  EXPECT_EQ(replaced.size(), longText.size() + 2);
  EXPECT_EQ(replaced, "a" + longText + "c");
}

// The search compares code points, so a pattern may match with more bytes than the subject has
// left; the splice used to take the pattern's own length and ended the program (or read past the
// subject).
TEST_F(string_Replace, AMatchNeverReachesPastTheSubject) {
  // The pattern is "A", a zero and "B": three bytes, while the subject "xA" has only one byte left
  // from the "A".
  RValue units[] = {vm::Num(65), vm::Num(0), vm::Num(66)};
  RValue withZero = Call(ObjVal(Constructor("String")), "fromCharCode", {units[0], units[1], units[2]});
  ASSERT_EQ(withZero.Kind(), VALUE_STRING);
  const std::string replaced = Take(Call(vm::Str("xA"), "replace", {withZero, vm::Str("y")}));
  EXPECT_EQ(replaced.substr(0, 1), "x");
  EXPECT_LE(replaced.size(), 2u);
  // An overlong form of "A" reads as "A" itself.
  const std::string overlong = Take(Call(vm::Str("A"), "replace", {vm::Str("\xC1\x81"), vm::Str("[$&]")}));
  // C1 81 decodes as (1 << 6) | 1 = 41 hexadecimal, the code of "A", but takes two bytes where the
  // subject has one.
  EXPECT_LE(overlong.size(), 4u);
}

// A text of its own length (zero bytes inside it too), and the whole text of a result.
RValue TextOfBytes(const std::string& bytes) {
  RValue v;
  JS_SetTextOfLength(&v, bytes.data(), static_cast<int32_t>(bytes.size()));
  return v;
}
std::string TakeBytes(RValue v) {
  // The length comes from m_length because a C string read would stop at the first zero. A result
  // that is not text is wrapped in angle brackets, so the mismatch shows in the failure output.
  // The value is released here, so the caller must not use it again.
  std::string bytes = v.Kind() == VALUE_STRING && v.str != nullptr && v.str->m_text != nullptr
                          ? std::string(v.str->m_text, static_cast<size_t>(v.str->m_length))
                          : "<" + vm::Text(v) + ">";
  Value_Free(&v);
  return bytes;
}

// An object whose text form is the subject below (a zero byte inside it too): String objects are
// made from texts up to a zero, but a generic this reaches replace with its text whole.
std::string& SubjectBytes() {
  // The toString function below captures nothing and is handed over as a function pointer, so the
  // text has to reach it through this static.
  static std::string bytes;
  return bytes;
}
RValue SubjectObject() {
  KWObjectBase* object = JS_NewObject();
  // SubjectBytes is read when replace asks for the text, not when the object is made, so it must
  // keep its value until the call is over.
  object->SetPropertyObject("toString",
                            CreateFunctionObject(
                                [](RValue& r, CInstance*, CInstance*, int32_t, RValue*) {
                                  Value_Free(&r);
                                  r = TextOfBytes(SubjectBytes());
                                },
                                0, false),
                            kAttrAll);
  return ObjVal(object);
}

// Subject, pattern and replacement are searched and copied by their lengths: a zero byte inside
// one is a character like any other, not its end.
TEST_F(string_Replace, AZeroByteInsideATextIsSearchedAndCopiedLikeAnyOther) {
  using namespace std::string_literals;
  // The s suffix gives the literals their full length; a plain literal turned into std::string
  // would end at the first zero. In the second row the zero at byte 1 is followed by "b", so the
  // search has to go on to the zero at byte 3.
  struct Case {
    const char* what;
    std::string text, pattern, replacement, expected;
  };
  const Case cases[] = {
      {"a match after a zero", "ab\0cd"s, "cd", "X", "ab\0X"s},
      {"a pattern that starts with a zero", "a\0b\0c"s, "\0c"s, "X", "a\0bX"s},
      {"a pattern whose rest is not in the text", "xA", "A\0B"s, "y", "xA"},
      {"the templates around a zero", "a\0b"s, "\0"s, "[$&$`$']", "a[\0ab]b"s},
      {"a zero in the replacement", "abc", "b", "<\0>"s, "a<\0>c"s},
      {"no match leaves the text whole", "a\0b"s, "c", "X", "a\0b"s},
  };
  for (const Case& c : cases) {
    SubjectBytes() = c.text;
    // The receiver is a plain object, so replace is taken from the String prototype named in the
    // last argument.
    EXPECT_EQ(TakeBytes(Call(SubjectObject(), "replace", {TextOfBytes(c.pattern), TextOfBytes(c.replacement)},
                             g_JSPrototypes.string)),
              c.expected)
        << c.what;
  }
  // The function form gets the byte position past the zero.
  ReplacerArgs().clear();
  SubjectBytes() = "a\0b"s;
  RValue function = ObjVal(CreateFunctionObject(&Replacer, 0, false));
  EXPECT_EQ(TakeBytes(Call(SubjectObject(), "replace", {vm::Str("b"), function}, g_JSPrototypes.string)),
            "a\0<f>"s);
  ASSERT_EQ(ReplacerArgs().size(), 3u);
  // "a" and the zero are one byte each, which puts the "b" at 2.
  EXPECT_EQ(ReplacerArgs()[1], "2");
  // A RegExp pattern's template is read to its length too.
  EXPECT_EQ(TakeBytes(CallOn("abc", "replace", {ObjVal(NewRegExp("b")), TextOfBytes("<$&\0>"s)})), "a<b\0>c"s);
}

TEST_F(string_Replace, FunctionGetsTheMatchAndItsBytePosition) {
  ReplacerArgs().clear();
  RValue function = ObjVal(CreateFunctionObject(&Replacer, 0, false));
  EXPECT_EQ(Take(Call(vm::Str("\xC3\xA9" "b"), "replace", {vm::Str("b"), function})), "\xC3\xA9<f>");
  // With a text pattern the function gets exactly three arguments: match, position and subject.
  // U+00E9 takes two bytes, so the position is 2, where a count in units would give 1.
  EXPECT_EQ(ReplacerArgs(), (std::vector<std::string>{"b", "2", "\xC3\xA9" "b"}));
}

}  // namespace
// A String object takes one index name per unit. Each new name used to cost a walk over every
// name before it, so this size (whose names no earlier test made) ran past the test's time limit;
// it now takes well under a second.
TEST_F(string_Objects, ALongTextBuildsInLinearTime) {
  // Walking over all earlier names for each new one would take about 500000 * 500000 / 2, or 125
  // billion, steps.
  constexpr int32_t kUnits = 500000;
  std::string text(kUnits, 'a');
  // The last unit differs from the rest, so reading any other index cannot pass for reading the
  // last one.
  text.back() = 'z';
  RValue made;
  JS_SetUndefined(&made);
  JS_NewStringObjectOf(&made, text.c_str());
  ASSERT_NE(JS_ObjectOf(&made), nullptr);
  EXPECT_EQ(Prop(made.obj, "length").real, kUnits);
  EXPECT_EQ(Take(Prop(made.obj, "499999")), "z");
  // A method called on the plain text wraps it in another such object.
  EXPECT_EQ(Take(Call(vm::Str(text.c_str()), "charAt", {vm::Num(kUnits - 1)})), "z");
}
