/*
 * Drives json_encode and json_decode through script calls and compares the text or the structures
 * that come out. Maps and lists are built with the ds_ functions or decoded from a text, and
 * encoding the result lets one string comparison cover both directions. A nested structure is
 * stored as a numeric id with a mark on its kind; the mark makes the encoder follow the id instead
 * of printing it as a number. The tables of maps and lists are global, so tests of refused texts
 * also compare the table counts before and after.
 */
#include "data/json.h"

#include <gtest/gtest.h>

#include <json-c/json.h>

#include <cstdio>
#include <string>
#include <vector>

#include "data/ds_test_support.h"
#include "runtime/memory_manager.h"

using namespace dst;

namespace {

class JsonTest : public DsTest {
 protected:
  // The lookup comes first because an earlier suite in the same program may already have
  // registered the JSON functions; they are then not registered a second time.
  static void SetUpTestSuite() {
    DsTest::SetUpTestSuite();
    int32_t index = -1;
    if (!BuiltinFunction_FindId("json_encode", &index)) Json_RegisterFunctions();
  }

  int32_t NewMap() { return Call("ds_map_create").Id(); }
  int32_t NewList() { return Call("ds_list_create").Id(); }
  std::string Encode(int32_t map) { return Call("json_encode", {N(map)}).Text(); }
  int32_t Decode(RValue arg) { return Call("json_decode", {arg}).Id(); }
  std::string RoundTrip(const char* text) { return Encode(Decode(S(text))); }
  // A map holding one pair, as JSON.
  std::string EncodeOne(RValue key, RValue value) {
    const int32_t m = NewMap();
    Call("ds_map_add", {N(m), key, value});
    return Encode(m);
  }
};

// A two-row array: [[1, 2], [3]].
RValue TwoRowArray() {
  RValue a;
  // The first indexed write turns the cleared value into an array. The rows hold two cells and
  // one, so a flat list of three shows that the short row gets no filler.
  Value_Clear(&a);
  RValue one = N(1), two = N(2), three = N(3);
  Value_SetIndexed(&a, &one, ArrayIndex_Make(0, 0));
  Value_SetIndexed(&a, &two, ArrayIndex_Make(0, 1));
  Value_SetIndexed(&a, &three, ArrayIndex_Make(1, 0));
  return a;
}

// Gives the digits %f prints for values too long to spell out. The largest double needs a sign,
// 309 digits, a point, six decimals and the terminator, 318 bytes in all, so 400 are enough.
std::string PrintfF(double d) {
  char text[400];
  snprintf(text, sizeof text, "%f", d);
  return text;
}

TEST_F(JsonTest, ValuesAreWrittenInTheFixedForm) {
  struct Case {
    const char* what;
    RValue value;
    std::string json;
  };
  const Case kCases[] = {
      {"real", N(1), "1.000000"},
      {"negative real", N(-0.5), "-0.500000"},
      {"huge real keeps every digit", N(1e300), PrintfF(1e300)},
      {"tiny real", N(1e-7), "0.000000"},
      {"int32", I32(-7), "-7"},
      {"int64 keeps 64 bits", I64(9007199254740993LL), "9007199254740993"},
      {"int64 minimum", I64(INT64_MIN), "-9223372036854775808"},
      {"true", B(true), "true"},
      {"false", B(false), "false"},
      {"undefined", U(), "null"},
      {"escapes", S("a\"b/c\\d\b\t\n\r\x01\x0c\x1f\x7f \xc3\xa9"),
       "\"a\\\"b\\/c\\\\d\\b\\t\\n\\r\\u0001\\u000c\\u001f\x7f \xc3\xa9\""},
      {"empty string", S(""), "\"\""},
      {"pointer", OfKind(VALUE_PTR, 0x1234), "\"0x1234\""},
      {"rows of an array in one list", TwoRowArray(), "[ 1.000000, 2.000000, 3.000000 ]"},
      {"vector kinds have no node", OfKind(VALUE_VEC3), "null"},
  };
  for (const Case& c : kCases) {
    RValue v = c.value;
    EXPECT_EQ(EncodeOne(S("k"), v), "{ \"k\": " + c.json + " }") << c.what;
  }
}

TEST_F(JsonTest, ContainersAndKeys) {
  const int32_t empty = NewMap();
  EXPECT_EQ(Encode(empty), "{ }");

  const int32_t m = NewMap();
  const int32_t list = NewList();
  Call("ds_list_add", {N(list), N(1), S("x")});
  Call("ds_map_add_list", {N(m), S("l"), N(list)});
  EXPECT_EQ(Encode(m), "{ \"l\": [ 1.000000, \"x\" ] }");

  const int32_t outer = NewMap();
  const int32_t inner = NewMap();
  const int32_t emptyList = NewList();
  Call("ds_map_add_list", {N(inner), S("e"), N(emptyList)});
  Call("ds_map_add_map", {N(outer), S("m"), N(inner)});
  EXPECT_EQ(Encode(outer), "{ \"m\": { \"e\": [ ] } }");

  // Numeric keys become the decimal text of their integer part; keys without a text are left out.
  EXPECT_EQ(EncodeOne(N(3), N(0)), "{ \"3\": 0.000000 }");
  // The fraction is cut towards zero: -1.7 gives -1, where rounding down would give -2.
  EXPECT_EQ(EncodeOne(N(-1.7), N(0)), "{ \"-1\": 0.000000 }");
  EXPECT_EQ(EncodeOne(I32(12), N(0)), "{ \"12\": 0.000000 }");
  EXPECT_EQ(EncodeOne(U(), N(0)), "{ }");

  // A marked id naming nothing has no node.
  const int32_t gone = NewList();
  // The holder keeps the id and its list mark after the list is destroyed. The key is still
  // written, with null, unlike the undefined key above, which drops the whole pair.
  const int32_t holder = NewMap();
  Call("ds_map_add_list", {N(holder), S("g"), N(gone)});
  Call("ds_list_destroy", {N(gone)});
  EXPECT_EQ(Encode(holder), "{ \"g\": null }");
}

TEST_F(JsonTest, EncodeOfNoMapIsAStringWithoutText) {
  // None of these ids names a map here. The null text pointer tells this result from the "{ }" of
  // an empty map.
  for (const double id : {-1.0, 0.0, 1000.0}) {
    Result r = Call("json_encode", {N(id)});
    EXPECT_EQ(r.Kind(), VALUE_STRING) << id;
    EXPECT_EQ(Value_GetText(&r.v), nullptr) << id;
  }
}

TEST_F(JsonTest, StructuresHoldingThemselvesEndInNull) {
  // A map that owns itself.
  const int32_t self = NewMap();
  Call("ds_map_add_map", {N(self), S("me"), N(self)});
  EXPECT_EQ(Encode(self), "{ \"me\": null }");

  // A map -> list -> map cycle.
  const int32_t a = NewMap();
  const int32_t b = NewList();
  Call("ds_map_add_list", {N(a), S("b"), N(b)});
  Call("ds_list_add", {N(b), N(a)});
  // Until this call, entry 0 is the id of a as a plain real. Without the mark the list would print
  // that number and there would be no cycle to find.
  Call("ds_list_mark_as_map", {N(b), N(0)});
  EXPECT_EQ(Encode(a), "{ \"b\": [ null ] }");

  // A list that owns itself, inside a map.
  const int32_t l = NewList();
  Call("ds_list_add", {N(l), N(l), N(5)});
  Call("ds_list_mark_as_list", {N(l), N(0)});
  const int32_t m = NewMap();
  Call("ds_map_add_list", {N(m), S("l"), N(l)});
  EXPECT_EQ(Encode(m), "{ \"l\": [ null, 5.000000 ] }");

  // The same structure twice side by side is no cycle: both are written.
  const int32_t shared = NewList();
  Call("ds_list_add", {N(shared), N(1)});
  const int32_t twice = NewList();
  Call("ds_list_add", {N(twice), N(shared), N(shared)});
  Call("ds_list_mark_as_list", {N(twice), N(0)});
  Call("ds_list_mark_as_list", {N(twice), N(1)});
  RValue marked = N(twice);
  // Hands the list to the encoder without a map around it. N gives a plain real, so the mark is
  // added by hand to have the id followed.
  marked.kind |= kDsListMark;
  json_object* node = Json_FromValue(&marked);
  char* text = Json_WriteText(node, nullptr);
  EXPECT_STREQ(text, "[ [ 1.000000 ], [ 1.000000 ] ]");
  Memory_Free(text);
  json_object_put(node);
  // Only one of the two marks may own the list when the outer list goes.
  Call("ds_list_set", {N(twice), N(1), N(0)});

  // An array holding itself.
  RValue arr;
  Value_Clear(&arr);
  RValue zero = N(0);
  Value_SetIndexed(&arr, &zero, 0);
  RValue* cell = Array_ElementPtr(&arr, 0);
  ASSERT_NE(cell, nullptr);
  // Points the cell at the array that contains it. This bypasses the value functions, so the count
  // is raised by hand: the array now has two holders, arr and its own cell.
  cell->kind = VALUE_ARRAY;
  cell->arr = arr.arr;
  ++arr.arr->refCount;
  node = Json_FromValue(&arr);
  text = Json_WriteText(node, nullptr);
  EXPECT_STREQ(text, "[ null ]");
  Memory_Free(text);
  json_object_put(node);
  // Undoes the loop before the free. Otherwise the array would still count its own cell as a
  // holder when arr lets go.
  cell->kind = VALUE_REAL;
  cell->real = 0;
  --arr.arr->refCount;
  Value_Free(&arr);
}

TEST_F(JsonTest, DeepNestingStopsAtTheLimit) {
  const int32_t top = NewMap();
  int32_t at = top;
  for (int i = 0; i < kJsonMaxDepth + 500; ++i) {
    const int32_t next = NewMap();
    Call("ds_map_add_map", {N(at), S("n"), N(next)});
    at = next;
  }
  const std::string text = Encode(top);
  size_t braces = 0;
  // The keys hold no braces, so each { stands for one opened map. The top map counts as the first,
  // and the map after number kJsonMaxDepth is written as null.
  for (const char c : text) braces += c == '{' ? 1 : 0;
  EXPECT_EQ(braces, static_cast<size_t>(kJsonMaxDepth));
  EXPECT_NE(text.find("\"n\": null"), std::string::npos);
}

TEST_F(JsonTest, DecodeWrapsWhatIsNotAnObject) {
  struct Case {
    const char* text;
    const char* json;
  };
  // Text that parses as an object becomes the map itself. 3 is valid JSON too, yet it is wrapped
  // as text, and the spaces around 42 survive. A well-formed array becomes a list under "default",
  // while the unclosed one falls back to a string. A null member is dropped, but a null in an
  // array becomes 0, which keeps later entries at their positions. 12345678901 exceeds int32 and
  // is still a real, since a double holds it exactly.
  const Case kCases[] = {
      {"hello", "{ \"default\": \"hello\" }"},
      {"3", "{ \"default\": \"3\" }"},
      {"  42 \n", "{ \"default\": \"  42 \\n\" }"},
      {"", "{ \"default\": \"\" }"},
      {"[1, 2]", "{ \"default\": [ 1.000000, 2.000000 ] }"},
      {" [ {\"a\": true} ] ", "{ \"default\": [ { \"a\": 1.000000 } ] }"},
      {"[1, 2", "{ \"default\": \"[1, 2\" }"},
      {"{abc}", "{ \"default\": \"{abc}\" }"},
      // Backslashes in a text that is no JSON stay as they are.
      {"C:\\new\\table", "{ \"default\": \"C:\\\\new\\\\table\" }"},
      {"{\"a\": null}", "{ }"},
      {"{\"a\": [1, null, \"s\"]}", "{ \"a\": [ 1.000000, 0.000000, \"s\" ] }"},
      {"{\"n\": 5}", "{ \"n\": 5.000000 }"},
      {"{\"t\": true, \"f\": false}", nullptr},
      {"{\"x\": 12345678901}", "{ \"x\": 12345678901.000000 }"},
      {"{\"big\": 9007199254740993}", "{ \"big\": 9007199254740993 }"},
      {"{\"s\": \"a\\u00e9\\n\"}", "{ \"s\": \"a\xc3\xa9\\n\" }"},
  };
  for (const Case& c : kCases) {
    if (c.json == nullptr) continue;
    EXPECT_EQ(RoundTrip(c.text), c.json) << c.text;
  }
  // Booleans are decoded to the reals 1 and 0, so encoding this map would not give true and false
  // back.
  const int32_t flags = Decode(S("{\"t\": true, \"f\": false}"));
  EXPECT_EQ(Call("ds_map_find_value", {N(flags), S("t")}).Real(), 1);
  EXPECT_EQ(Call("ds_map_find_value", {N(flags), S("f")}).Real(), 0);
}

TEST_F(JsonTest, DecodeOfATextThatIsNoJsonAndHoldsAQuoteGivesMinusOne) {
  // Wrapping such a text as a JSON string would break it (or let it add members of its own).
  const char* kTexts[] = {"{\"a\"}", "\"quoted\"", "\"abc", "say \"hi\"", "{\"a\": 1", "{\"bad\": \"x\" y}",
                          "x\", \"y\": \"z"};
  for (const char* text : kTexts) {
    // The last text shows the risk: set between quotes unescaped, it would read {"default": "x",
    // "y": "z"}, an object with two members.
    const int32_t before = DsMapTable.count;
    EXPECT_EQ(Call("json_decode", {S(text)}).Real(), -1) << text;
    EXPECT_EQ(DsMapTable.count, before) << text;
  }
}

// A text bracketed as an array is read as the member "default", one level down: when it does not
// parse so, there is no map; wrapped once more as a string it would hold double quotes.
TEST_F(JsonTest, DecodeOfABracketedTextThatIsNoArrayGivesMinusOne) {
  // json-c's parser allows 32 levels by default and the wrapping object takes one of them, so 31
  // nested arrays still parse and 32 do not.
  auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  // Apart from outer spaces, each text starts with [ and ends with ], which is enough to have it
  // read as an array. " [1] [2] " qualifies although it holds two arrays.
  const std::string kRefused[] = {"[1 true]", "[1] x ]", "[[]", "[-]", "[1.2.3]", "[tru]", "[1,,2]", "[,1]",
                                  "[\"a\" \"b\"]", "[\"a\":1]", " [1] [2] ", "[\"\\x\"]",
                                  nested(32), nested(33), nested(5000)};
  for (const std::string& text : kRefused) {
    const int32_t maps = DsMapTable.count;
    const int32_t lists = DsListTable.count;
    EXPECT_EQ(Call("json_decode", {S(text.c_str())}).Real(), -1) << text;
    EXPECT_EQ(DsMapTable.count, maps) << text;
    EXPECT_EQ(DsListTable.count, lists) << text;
  }
  struct Case {
    std::string text;
    std::string json;
  };
  const Case kRead[] = {
      {"[]", "{ \"default\": [ ] }"},
      {" [ [1], {\"a\": [\"x\\\"y\"]} ] ", "{ \"default\": [ [ 1.000000 ], { \"a\": [ \"x\\\"y\" ] } ] }"},
      {"[1, 2] \n", "{ \"default\": [ 1.000000, 2.000000 ] }"},
  };
  for (const Case& c : kRead) EXPECT_EQ(RoundTrip(c.text.c_str()), c.json) << c.text;
  const std::string deepest = RoundTrip(nested(31).c_str());
  EXPECT_EQ(deepest.rfind("{ \"default\": [ [ [ ", 0), 0u) << deepest;
}

TEST_F(JsonTest, DecodeOfANumberArgument) {
  // The number first becomes text with two decimals, 3 giving "3.00", and is then wrapped like
  // other text that is no object.
  EXPECT_EQ(Encode(Decode(N(3))), "{ \"default\": \"3.00\" }");
  EXPECT_EQ(Encode(Decode(N(-2.5))), "{ \"default\": \"-2.50\" }");
}

TEST_F(JsonTest, DecodedNumbersKeepTheirValue) {
  const int32_t m = Decode(S("{\"i\": 7, \"big\": 9007199254740993, \"neg\": -9223372036854775808, "
                             "\"huge\": 18446744073709551615, \"d\": 0.1}"));
  Result i = Call("ds_map_find_value", {N(m), S("i")});
  EXPECT_EQ(i.Kind(), VALUE_REAL);
  EXPECT_EQ(i.Real(), 7);
  // The kind goes by exactness, not by size: 2^53 + 1 has no exact double and stays an int64,
  // while -2^63 has one and becomes a real.
  Result big = Call("ds_map_find_value", {N(m), S("big")});
  ASSERT_EQ(big.Kind(), VALUE_INT64);
  EXPECT_EQ(big.v.v64, 9007199254740993LL);
  Result neg = Call("ds_map_find_value", {N(m), S("neg")});
  EXPECT_EQ(neg.Kind(), VALUE_REAL);  // -2^63 is exact as a double
  EXPECT_EQ(neg.Real(), -9223372036854775808.0);
  // 2^64 - 1 lies above the int64 range, so it is read as the nearest double, 2^64. The literal
  // compared with it rounds the same way.
  Result huge = Call("ds_map_find_value", {N(m), S("huge")});
  EXPECT_EQ(huge.Kind(), VALUE_REAL);
  EXPECT_EQ(huge.Real(), 18446744073709551615.0);
  EXPECT_EQ(Call("ds_map_find_value", {N(m), S("d")}).Real(), 0.1);
}

// json-c clamps an integer beyond 64 bits to the nearest end of its range; it is the double it reads.
TEST_F(JsonTest, IntegersBeyondSixtyFourBitsAreTheirDoubles) {
  const std::string over = "100000000000000000000";
  const std::string under = "-237" + std::string(45, '0');
  // Puts the long number behind leading zeros, in an array, in both kinds of quotes and after a
  // comment. The apostrophe in that comment must not count as an opening quote, or the number
  // behind it would be taken for text.
  const int32_t m = Decode(S(("{\"over\": " + over + ", \"under\": " + under + ", \"zeros\": 000" + over +
                              ", \"list\": [" + over + ", 1], \"s\": \"" + over + "\", \"q\": '" + over +
                              "', \"after\": /* it's */ " + over + "}")
                                 .c_str()));
  struct Case {
    const char* key;
    double value;
  } cases[] = {{"over", 1e20}, {"under", -2.37e47}, {"zeros", 1e20}, {"after", 1e20}};
  for (const Case& c : cases) {
    Result r = Call("ds_map_find_value", {N(m), S(c.key)});
    EXPECT_EQ(r.Kind(), VALUE_REAL) << c.key;
    EXPECT_EQ(r.Real(), c.value) << c.key;
  }
  const int32_t list = Call("ds_map_find_value", {N(m), S("list")}).Id();
  EXPECT_EQ(Call("ds_list_find_value", {N(list), N(0)}).Real(), 1e20);
  EXPECT_EQ(Call("ds_list_find_value", {N(list), N(1)}).Real(), 1);
  // Digits inside texts stay as they are.
  EXPECT_EQ(Call("ds_map_find_value", {N(m), S("s")}).Text(), over);
  EXPECT_EQ(Call("ds_map_find_value", {N(m), S("q")}).Text(), over);
  EXPECT_EQ(Encode(Decode(S(("[" + under + "]").c_str()))), "{ \"default\": [ " + PrintfF(-2.37e47) + " ] }");
}

TEST_F(JsonTest, DecodeBuildsOwnedStructures) {
  const int32_t m = Decode(S("{\"list\": [[1], {\"k\": \"v\"}], \"map\": {\"x\": 1}}"));
  const int32_t list = Call("ds_map_find_value", {N(m), S("list")}).Id();
  const int32_t inner = Call("ds_map_find_value", {N(m), S("map")}).Id();
  EXPECT_EQ(Call("ds_exists", {N(list), N(kDsKindList)}).Real(), 1);
  EXPECT_EQ(Call("ds_exists", {N(inner), N(kDsKindMap)}).Real(), 1);
  const int32_t nestedList = Call("ds_list_find_value", {N(list), N(0)}).Id();
  const int32_t nestedMap = Call("ds_list_find_value", {N(list), N(1)}).Id();
  EXPECT_EQ(Call("ds_exists", {N(nestedList), N(kDsKindList)}).Real(), 1);
  EXPECT_EQ(Call("ds_map_find_value", {N(nestedMap), S("k")}).Text(), "v");
  // The top map owns everything below it.
  Call("ds_map_destroy", {N(m)});
  // The ids were read before the destroy, because afterwards no map is left to find them through.
  // The nested pair goes too, so ownership reaches through the list.
  for (const auto& [id, kind] : std::vector<std::pair<int32_t, int32_t>>{
           {list, kDsKindList}, {inner, kDsKindMap}, {nestedList, kDsKindList}, {nestedMap, kDsKindMap}}) {
    EXPECT_EQ(Call("ds_exists", {N(id), N(kind)}).Real(), 0) << id;
  }
}

TEST_F(JsonTest, EncodeDecodeEncodeIsByteForByte) {
  const int32_t m = NewMap();
  const int32_t list = NewList();
  const int32_t inner = NewMap();
  Call("ds_list_add", {N(list), N(1.5), S("two \"2\""), N(-3)});
  Call("ds_map_add", {N(inner), S("deep"), S("line\r\nbreak\ttab/\\ \x01")});
  Call("ds_list_add", {N(list), N(inner)});
  Call("ds_list_mark_as_map", {N(list), N(3)});
  // Multiples of a quarter are exact in binary and in six decimals, so no value changes on its way
  // through the text. Equal bytes also require the rebuilt map to write its pairs in the same
  // order.
  for (int i = 0; i < 40; ++i) {
    const std::string key = "key" + std::to_string(i);
    Call("ds_map_add", {N(m), S(key.c_str()), N(i * 0.25)});
  }
  Call("ds_map_add_list", {N(m), S("list"), N(list)});
  const std::string first = Encode(m);
  EXPECT_NE(first.find("[ 1.500000, \"two \\\"2\\\"\", -3.000000, { \"deep\": "), std::string::npos) << first;
  EXPECT_EQ(Encode(Decode(S(first.c_str()))), first);
}

TEST_F(JsonTest, SkipSpaceMovesEitherWay) {
  const char text[] = " \t\n x \r ";
  // The x is at position 4, behind four blanks. Going back from 7 passes the blanks at 7, 6 and 5
  // and ends at the same x.
  EXPECT_EQ(Json_SkipSpace(text, 1, 8), text + 4);
  EXPECT_EQ(Json_SkipSpace(text + 7, -1, 8), text + 4);
  EXPECT_EQ(Json_SkipSpace(text, 1, 2), text + 2);  // stops after count characters
}

}  // namespace
