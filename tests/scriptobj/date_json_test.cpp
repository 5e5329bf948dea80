/*
 * Tests the Date, Error and JSON objects as scripts see them, calling them through the library
 * fixture and comparing raw numbers or the text that Outcome makes of a result or a throw. The
 * three suite names alias one fixture, so they only group the tests. Date cases read the stored
 * time value directly, because getTime and valueOf throw here. Where JSON text or an error
 * position must agree with json-c, the expected value comes from running that library on the same
 * input. An error thrown straight from C++ stays in JS_PendingException until the test clears it.
 */
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data/json.h"
#include "library_fixture.h"
#include "scriptobj/date_time.h"
#include "scriptobj/exceptions.h"
#include "scriptobj/for_in.h"

namespace {

using vm::Num;
using vm::Str;

using date_TimeValues = LibraryTest;
using date_json_Errors = LibraryTest;
using json_Parse = LibraryTest;

// Reads the hidden slot in which a Date keeps its milliseconds, so constructor results can be
// checked without going through a script method.
double TimeOf(const RValue& date) {
  RValue cell;
  JS_GetOwnProperty(date.obj, &cell, "[[PrimitiveValue]]");
  return cell.real;
}

TEST_F(date_TimeValues, ParseReadsTheFixedFormAsFarAsItMatches) {
  // An offset is subtracted to reach UTC: 10:20:30.123 at -01:30 is 11:50:30.123 UTC, 9000000 ms
  // after the +01:00 case. Fields left out take their lowest value, so "2012-04" is 1 April at
  // midnight. Text that doesn't match at all yields 0, not NaN.
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"2012-04-05T10:20:30.123+01:00", 1333617630123.0},  // 09:20:30.123 UTC
      {"2012-04-05T10:20:30.123-01:30", 1333626630123.0},
      {"2012-04-05", 1333584000000.0},
      {"2012-04-05T10:20:30.123Z", 1333621230123.0},
      {"2012-04", 1333238400000.0},
      {"2012-04-05T10:20", 1333621200000.0},
      {"", 0},
      {"garbage", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RValue t = Call(Global("Date"), "parse", {Str(c.text)});
    EXPECT_EQ(t.real, c.expected);
    // The C++ parser is held to the same table as the script method, so the two can't drift apart.
    EXPECT_EQ(Date_Parse(c.text), c.expected);
  }
}

TEST_F(date_TimeValues, ConstructorUtcAndNow) {
  // Months count from 0 and overflow carries: month 12 of 2000 is January 2001. The year 99 means
  // 1999. The last row is one millisecond before the epoch, which checks that times below zero
  // work.
  struct Case {
    std::vector<RValue> args;
    double expected;
  } cases[] = {
      {{Num(99), Num(0)}, 915148800000.0},          // 1999-01-01
      {{Num(2000), Num(12), Num(1)}, 978307200000.0},  // 2001-01-01
      {{Num(2000), Num(1), Num(29)}, 951782400000.0},  // 2000-02-29
      {{Num(2001), Num(10), Num(1)}, 1004572800000.0},  // 2001-11-01
      {{Num(1969), Num(11), Num(31), Num(23), Num(59), Num(59), Num(999)}, -1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(TimeOf(Construct("Date", c.args)), c.expected);
    EXPECT_EQ(Call(Global("Date"), "UTC", c.args).real, c.expected);
  }
  // One NaN component, here the hour, makes the whole time NaN.
  EXPECT_TRUE(std::isnan(Call(Global("Date"), "UTC", {Num(2000), Num(0), Num(1), Num(NAN)}).real));
  EXPECT_TRUE(std::isnan(TimeOf(Construct("Date", {Num(NAN)}))));
  EXPECT_EQ(TimeOf(Construct("Date", {Str("2012-04-05")})), 1333584000000.0);
  const double now = Call(Global("Date"), "now").real;
  // The bound falls in 2020 when read as milliseconds; a clock that answered in seconds would be a
  // thousand times too small and fail. The remainder checks below pin the resolution to whole
  // seconds.
  EXPECT_GT(now, 1.6e12);
  EXPECT_EQ(std::fmod(now, 1000), 0);
  EXPECT_EQ(std::fmod(TimeOf(Construct("Date")), 1000), 0);

  // Time -1 must round down into 1969; truncating towards zero would give 1970.
  EXPECT_EQ(Date_YearFromTime(-1), 1969);
  EXPECT_EQ(Date_YearFromTime(0), 1970);
  // The day after a leap day: 951782400000 is 29 February 2000, and one day (86400000 ms) more is
  // 1 March, month 2 when counted from 0.
  EXPECT_EQ(Date_MonthFromTime(951868800000.0), 2);  // 2000-03-01
  EXPECT_EQ(Date_DateFromTime(951868800000.0), 1);
}

TEST_F(date_TimeValues, OnlyToIsoStringIsImplemented) {
  struct Case {
    double time;
    const char* text;
  } cases[] = {{0, "1970-01-01T00:00:00.000Z"},
               {951782400123.0, "2000-02-29T00:00:00.123Z"},
               {1333617630123.0, "2012-04-05T09:20:30.123Z"}};
  for (const Case& c : cases) {
    RValue date = Construct("Date", {Num(c.time)});
    EXPECT_EQ(Outcome(Call(date.obj, "toISOString")), c.text);
  }
  // The receiver is a valid date at the epoch, so the throws below come from the methods and not
  // from a bad time value.
  RValue date = Construct("Date", {Num(0)});
  for (const char* name : {"getTime", "toString", "valueOf", "toJSON", "setFullYear"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Outcome(Call(date.obj, name)), "throws ReferenceError: unimplemented function");
  }
  EXPECT_EQ(Outcome(CallGlobal("Date", {})), "throws ReferenceError: unimplemented function");
  // The method is taken off the prototype and run on a plain object, which has no time value; that
  // must end in a RangeError rather than in some date's text.
  KWObjectBase* iso = GetObject(g_JSPrototypes.date, "toISOString");
  EXPECT_EQ(Outcome(Invoke(iso, JS_NewObject())), "throws RangeError: NoMessage");
}

TEST_F(date_TimeValues, ValuesBeyondTheRangeAreTheInvalidTime) {
  // new Date(n) keeps n unclipped; its text is the invalid time's, and the year search ends.
  const std::string invalid = Outcome(Call(Construct("Date", {Num(std::nan(""))}).obj, "toISOString"));
  // The limit is 100 million days, 8.64e15 ms, on either side of the epoch. It lies below 2^53, so
  // adding or subtracting 1 is exact and really steps outside the range.
  for (double t : {-9.26e61, 8.64e15 + 1, -8.64e15 - 1, 1e300, -HUGE_VAL}) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(std::isnan(Date_YearFromTime(t)));
    EXPECT_EQ(Outcome(Call(Construct("Date", {Num(t)}).obj, "toISOString")), invalid);
  }
  // Both limits are themselves valid, which makes the range inclusive. A year before 0 is written
  // with a sign and six digits.
  EXPECT_EQ(Outcome(Call(Construct("Date", {Num(8.64e15)}).obj, "toISOString")), "275760-09-13T00:00:00.000Z");
  EXPECT_EQ(Outcome(Call(Construct("Date", {Num(-8.64e15)}).obj, "toISOString")), "-271821-04-20T00:00:00.000Z");
}

TEST_F(date_json_Errors, ErrorsJoinNameAndMessage) {
  // Called without new, Error still makes an Error object.
  RValue x = CallGlobal("Error", {Str("x")});
  ASSERT_TRUE(JS_HasClass(JS_ObjectOf(&x), "Error"));
  EXPECT_EQ(Outcome(Call(x.obj, "toString")), "Error: x");
  // With no message the separator is dropped too: "Error", not "Error: ".
  RValue empty = Construct("Error", {});
  EXPECT_EQ(Outcome(Call(empty.obj, "toString")), "Error");
  EXPECT_EQ(Outcome(Call(g_JSPrototypes.error, "toString")), "throws TypeError: NoMessage");
  const char* kinds[] = {"EvalError", "RangeError", "ReferenceError", "SyntaxError", "TypeError", "URIError"};
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    KWObjectBase* prototype = Prototype(kind);
    ASSERT_NE(prototype, nullptr);
    // Each kind's prototype hangs below the Error prototype, which in turn hangs below the Object
    // prototype, and carries its own name and an empty message.
    EXPECT_EQ(prototype->m_prototype, g_JSPrototypes.error);
    EXPECT_EQ(Outcome(Get(prototype, "name")), kind);
    EXPECT_EQ(Outcome(Get(prototype, "message")), "");
    RValue made = Construct(kind, {Str("m")});
    EXPECT_EQ(Outcome(Call(made.obj, "toString")), std::string(kind) + ": m");
  }
  EXPECT_EQ(g_JSPrototypes.error->m_prototype, g_JSPrototypes.object);
  // The runtime's own throws build their errors on these prototypes.
  JS_ThrowTypeError("t");
  ASSERT_EQ(JS_PendingException.Kind(), VALUE_OBJECT);
  EXPECT_EQ(JS_PendingException.obj->m_prototype, g_JSPrototypes.typeError);
  ClearPending();
}

TEST_F(json_Parse, ValuesObjectsAndArrays) {
  KWObjectBase* json = Global("JSON");
  RValue null = Call(json, "parse", {Str("null")});
  // JSON null arrives as undefined, and true arrives as a value that prints as 1, whereas the
  // result of hasOwnProperty prints as true.
  EXPECT_EQ(null.Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Outcome(Call(json, "parse", {Str("true")})), "1");
  EXPECT_EQ(Outcome(Call(json, "parse", {Str(" \"t\" ")})), "t");
  RValue o = Call(json, "parse", {Str("{\"b\":1,\"a\":{\"c\":[2]}}")});
  ASSERT_NE(JS_ObjectOf(&o), nullptr);
  // Only the outer names are walked, in the order written: "b" comes before "a", and the nested
  // "c" doesn't show up.
  ForInIterator it(o.obj, 1);
  std::vector<std::string> names;
  RValue name;
  while (it.Next(&name)) {
    names.push_back(Value_GetText(&name));
    Value_Free(&name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a"}));
  RValue list = Call(json, "parse", {Str("[1,2,3]")});
  JSElementStore* store = JS_ArrayStoreOf(JS_ObjectOf(&list));
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(Outcome(Get(list.obj, "length")), "3");
  RValue second;
  JS_ArrayStoreRead(store, 1, &second);
  EXPECT_EQ(second.real, 2);
  EXPECT_EQ(second.flags & kValueFlagEnumerable, 0u) << "elements are not enumerable";
  EXPECT_EQ(Outcome(Call(json, "stringify", {Num(1), vm::OfKind(VALUE_NULL), Num(2)})), "1.0") << "the further arguments are ignored";
  EXPECT_EQ(Outcome(Call(json, "stringify", {Str("q")})), "\"q\"");
}

// JSON.stringify writes script objects straight to text: it must read exactly as json-c prints the
// nodes the conversion makes of them, for every kind of member, name and number.
TEST_F(json_Parse, StringifiedObjectsReadAsJsonCPrintsTheirNodes) {
  KWObjectBase* json = Global("JSON");
  // Builds the json-c tree for the value, lets json-c print it, and requires stringify to give the
  // same text byte for byte.
  auto check = [&](const RValue& value, const std::string& what) {
    json_object* node = Json_FromValue(&value);
    const char* printed = json_object_to_json_string(node);
    // The printed text belongs to the node, so it has to be copied before json_object_put releases
    // it.
    const std::string want = printed != nullptr ? printed : "null";
    json_object_put(node);
    RValue got = Call(json, "stringify", {value});
    EXPECT_EQ(Text(got), want) << what;
    Value_Free(&got);
  };
  for (const char* text :
       {"{}", "{\"a\":1}", "{\"a\":{\"b\":{},\"c\":[]}, \"d\":\"x\"}", "{\"n\":null,\"t\":true,\"f\":false}",
        "{\"list\":[1,2.5,{\"e\":3},\"s\"]}", "{\"k\":\"a/b\\\\c\\\"d\\n\\t\\r\\b\\f\\u0001\\u001f\\u007f\\u00e9\"}",
        "{\"/\":1,\"\\\"\":2,\"\":3}", "[{\"in\":\"an array\"}]"}) {
    RValue o = Call(json, "parse", {Str(text)});
    check(o, text);
    Value_Free(&o);
  }
  // Every byte but the terminator in a name and in a text; numbers of every form; int32, int64,
  // undefined and bool members; an object holding itself; a name from the prototype.
  RValue holder;
  KWObjectBase* o = JS_NewObjectValue(&holder);
  std::string bytes;
  // Starts at 1 because a zero byte would end the C string. Bytes from 128 up in this order are
  // not valid UTF-8, so both writers must treat malformed text alike.
  for (int c = 1; c < 256; ++c) bytes.push_back(static_cast<char>(c));
  RValue text = Str(bytes.c_str());
  o->SetPropertyValue(bytes.c_str(), &text, kAttrAll);
  // Includes negative zero, the smallest denormal, NaN and both infinities. 9007199254740993 is
  // 2^53 + 1, which a double can't hold, so it is stored as 9007199254740992.
  const double numbers[] = {0, -0.0, 1, -2.5, 0.1, 1e21, 1e-7, 123456789012345678.0, 9007199254740993.0, 5e-324,
                            1e300, std::nan(""), INFINITY, -INFINITY, 100, 0.25};
  for (size_t i = 0; i < sizeof numbers / sizeof numbers[0]; ++i) {
    RValue v = Num(numbers[i]);
    o->SetPropertyValue(("n" + std::to_string(i)).c_str(), &v, kAttrAll);
  }
  RValue i32{};
  i32.v32 = -7;
  i32.kind = VALUE_INT32;
  RValue i64{};
  // Also 2^53 + 1 in size, but held as an integer: a writer that went through a double would lose
  // the last digit.
  i64.v64 = -9007199254740993LL;
  i64.kind = VALUE_INT64;
  RValue undefined = vm::OfKind(VALUE_UNDEFINED);
  RValue yes{};
  yes.real = 1;
  yes.kind = VALUE_BOOL;
  o->SetPropertyValue("i32", &i32, kAttrAll);
  o->SetPropertyValue("i64", &i64, kAttrAll);
  o->SetPropertyValue("undefined", &undefined, kAttrAll);
  o->SetPropertyValue("yes", &yes, kAttrAll);
  o->SetPropertyObject("self", o, kAttrAll);
  check(holder, "names, texts and numbers");
  RValue childValue;
  KWObjectBase* child = JS_NewObjectValue(&childValue);
  RValue one = Num(1);
  child->SetPropertyValue("own", &one, kAttrAll);
  // Every member of o is now reachable from child by inheritance only, so the two writers must
  // agree on which inherited names they include.
  child->m_prototype = o;
  check(childValue, "a name from the prototype");
  Value_Free(&text);
}

// A property named by the empty text is one like any other: set, read back, own, and carried
// through JSON both ways.
TEST_F(json_Parse, TheEmptyNameIsAPropertyLikeAnyOther) {
  KWObjectBase* json = Global("JSON");
  KWObjectBase* o = JS_NewObject();
  RValue seven = Num(7);
  RValue eight = Num(8);
  JS_Put(o, &seven, "", false);
  JS_Put(o, &eight, "x", false);
  EXPECT_EQ(Outcome(Get(o, "")), "7");
  EXPECT_EQ(Outcome(Call(o, "hasOwnProperty", {Str("")})), "true");
  EXPECT_EQ(Outcome(Call(JS_NewObject(), "hasOwnProperty", {Str("")})), "false");

  RValue parsed = Call(json, "parse", {Str("{\"\":0,\"a\":1}")});
  KWObjectBase* p = JS_ObjectOf(&parsed);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Outcome(Get(p, "")), "0");
  EXPECT_EQ(Outcome(Call(p, "hasOwnProperty", {Str("")})), "true");
  const std::string written = Outcome(Call(json, "stringify", {parsed}));
  EXPECT_EQ(written, "{ \"\": 0.0, \"a\": 1.0 }");
  // Parsing the written text and writing it again must reproduce it exactly, so the empty name is
  // neither lost nor moved.
  RValue again = Call(json, "parse", {Str(written.c_str())});
  EXPECT_EQ(Outcome(Call(json, "stringify", {again})), written);
  Value_Free(&parsed);
  Value_Free(&again);
}

// json-c clamps an integer beyond 64 bits to the nearest end of its range; it is the double it
// reads, while one that 64 bits hold keeps all of them. Where the tokenizer stopped is told in the
// script's own text.
TEST_F(json_Parse, IntegersBeyondSixtyFourBitsAreTheirDoubles) {
  KWObjectBase* json = Global("JSON");
  // 1e20 lies above the unsigned 64-bit maximum of about 1.8e19; the negative one is -237 followed
  // by 45 zeros, that is -2.37e47.
  const std::string over = "100000000000000000000";
  const std::string under = "-237" + std::string(45, '0');
  RValue top = Call(json, "parse", {Str(over.c_str())});
  EXPECT_EQ(top.Kind(), VALUE_REAL);
  EXPECT_EQ(top.real, 1e20);
  // Puts three look-alikes side by side: a number out of range, an integer that fits 64 bits but
  // not a double, and the same digits in quotes, which must stay a string.
  RValue list = Call(json, "parse", {Str(("[" + under + ", 9007199254740993, \"" + over + "\"]").c_str())});
  JSElementStore* store = JS_ArrayStoreOf(JS_ObjectOf(&list));
  ASSERT_NE(store, nullptr);
  RValue first;
  JS_ArrayStoreRead(store, 0, &first);
  EXPECT_EQ(first.Kind(), VALUE_REAL);
  EXPECT_EQ(first.real, -2.37e47);
  RValue second;
  JS_ArrayStoreRead(store, 1, &second);
  ASSERT_EQ(second.Kind(), VALUE_INT64);
  EXPECT_EQ(second.v64, 9007199254740993LL);
  RValue third;
  JS_ArrayStoreRead(store, 2, &third);
  EXPECT_EQ(Text(third), over);
  Value_Free(&list);
  // Out-of-range integers stand before the trailing text, and in the second case are the trailing
  // text, so a position counted in anything but the original input would differ.
  for (const std::string& text : {"[" + over + ", " + over + "] x", "[" + over + "] " + over}) {
    json_tokener* tokener = json_tokener_new();
    json_object* tree = json_tokener_parse_ex(tokener, text.c_str(), static_cast<int>(text.size()) + 1);
    const size_t offset = json_tokener_get_parse_end(tokener);
    json_object_put(tree);
    json_tokener_free(tokener);
    EXPECT_EQ(Outcome(Call(json, "parse", {Str(text.c_str())})),
              "throws SyntaxError: JSON.parse - unexpected non-whitespace character at pos " + std::to_string(offset) +
                  " of input")
        << text;
  }
}

TEST_F(json_Parse, TokenizerFailuresAreSyntaxErrors) {
  KWObjectBase* json = Global("JSON");
  const char* trailing = "{} x";
  json_tokener* tokener = json_tokener_new();
  // The length takes in the terminator, so the tokenizer sees where the input ends. The position
  // is asked of json-c rather than written down, which keeps the test in step with the linked
  // library.
  json_object* tree = json_tokener_parse_ex(tokener, trailing, static_cast<int>(std::strlen(trailing)) + 1);
  const size_t offset = json_tokener_get_parse_end(tokener);
  json_object_put(tree);
  json_tokener_free(tokener);
  EXPECT_EQ(Outcome(Call(json, "parse", {Str(trailing)})),
            "throws SyntaxError: JSON.parse - unexpected non-whitespace character at pos " + std::to_string(offset) +
                " of input");
  // Input that stops too early, the empty text included, gets a message without a position, unlike
  // a complete value followed by more text.
  for (const char* text : {"{", "", "[1,", "nul"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Outcome(Call(json, "parse", {Str(text)})), "throws SyntaxError: JSON.parse - error parsing input data");
  }
}

}  // namespace
