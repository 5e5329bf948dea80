/*
 * Calls the script Array constructor and prototype methods through the library fixture and
 * compares results, call order and storage with expected values. ArrayOf builds an array straight
 * in its element store, holes included, and Elements turns one back into text. Native callbacks
 * stand in for script functions and note their arguments in function-local statics; these live
 * across tests, so a test clears or sets them before the call it checks. The sort tests compare
 * the library with ModelSort, a plain partition sort whose comparison order the real one must
 * match.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "library_fixture.h"
#include "runtime/builtin_kit.h"
#include "scriptobj/exceptions.h"
#include "scriptobj/for_in.h"

namespace {

using vm::Num;
using vm::Str;

using array_Elements = LibraryTest;
using array_Methods = LibraryTest;
using array_Sort = LibraryTest;
using array_Iteration = LibraryTest;

// Comparisons a native comparator was asked for, as (x, y) pairs.
std::vector<std::pair<double, double>>& Compared() {
  static std::vector<std::pair<double, double>> pairs;
  return pairs;
}
// Returned by reference so that a test can choose what Fixed replies by assigning to the call.
double& Answer() {
  static double answer = 0;
  return answer;
}

// Notes the pair before subtracting, so Compared() lists the comparisons in the order the sort
// made them. It reads both arguments as numbers without checking their kind.
void Difference(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  Compared().emplace_back(args[0].real, args[1].real);
  Value_Free(&result);
  JS_SetReal(&result, args[0].real - args[1].real);
}

void Fixed(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  Value_Free(&result);
  JS_SetReal(&result, Answer());
}

void Throws(RValue&, CInstance*, CInstance*, int32_t, RValue*) { JS_ThrowTypeError("from the comparator"); }

// Callback calls: (element, index, third argument's object).
struct Visit {
  double element;
  double index;
  // Null when the callback was given no third argument.
  KWObjectBase* array;
};
std::vector<Visit>& Visits() {
  static std::vector<Visit> visits;
  return visits;
}
// Answers ten times the element. That shows up in the result of map, and for a non-zero element it
// counts as true, so the same callback serves filter.
void Visitor(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Visits().push_back(Visit{args[0].real, args[1].real, argc > 2 ? JS_ObjectOf(&args[2]) : nullptr});
  Value_Free(&result);
  JS_SetReal(&result, args[0].real * 10);
}
// The callback of reduce gets the running total first, so element, index and array each sit one
// place later than in Visitor.
void Adder(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Visits().push_back(Visit{args[1].real, args[2].real, argc > 3 ? JS_ObjectOf(&args[3]) : nullptr});
  Value_Free(&result);
  JS_SetReal(&result, args[0].real + args[1].real);
}

RValue Fn(JSNativeBody body) { return ObjVal(CreateFunctionObject(body, 2, false)); }

// An array of values with the room of a literal; an unset value leaves a hole.
KWObjectBase* ArrayOf(std::vector<RValue> values) {
  RValue made;
  // Room for at least 8 cells, so small test arrays have cells beyond their length.
  KWObjectBase* array = JS_ArrayCreate(&made, std::max<uint32_t>(8, static_cast<uint32_t>(values.size())));
  JSElementStore* store = JS_ArrayStoreOf(array);
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i].Kind() != VALUE_UNSET) JS_ArrayStoreSet(store, static_cast<uint32_t>(i), &values[i]);
  }
  // Set by hand because a hole at the end stores nothing: {1, unset} must have length 2, while the
  // one stored element would account for only 1.
  store->m_length = static_cast<uint32_t>(values.size());
  return array;
}

// The elements as texts: numbers, strings in quotes, "hole", "undefined".
std::string Elements(KWObjectBase* array) {
  JSElementStore* store = JS_ArrayStoreOf(array);
  if (store == nullptr) return "<not an array>";
  std::string out;
  // Stops after 64 elements, so an array with a huge length still gives a short text.
  for (uint32_t i = 0; i < store->m_length && i < 64; ++i) {
    RValue v;
    JS_ArrayStoreRead(store, i, &v);
    if (!out.empty()) out += " ";
    if (v.Kind() == VALUE_UNSET) {
      out += "hole";
    } else if (v.Kind() == VALUE_UNDEFINED) {
      out += "undefined";
    } else if (v.Kind() == VALUE_STRING) {
      out += "\"" + std::string(Value_GetText(&v)) + "\"";
    } else {
      // What is left is printed as a number. An array holding objects has to be checked in another
      // way, such as through join.
      char text[64];
      JS_NumberToText(text, v.real);
      out += text;
    }
    Value_Free(&v);
  }
  return out;
}

// Asks for the property as a script would, instead of reading m_length from the store.
double LengthOf(KWObjectBase* o) {
  RValue v;
  JS_Get(o, &v, "length");
  return v.real;
}

TEST_F(array_Elements, JoinAddsNoSeparatorAfterAHole) {
  // A hole adds neither text nor separator, giving "1,3" and not "1,,3". An undefined element does
  // keep its separator, as "1--3" below shows.
  EXPECT_EQ(Outcome(Call(ArrayOf({Num(1), vm::Unset(), Num(3)}), "join")), "1,3");
  KWObjectBase* a = ArrayOf({Num(1)});
  RValue three = Num(3);
  JS_Put(a, &three, "length", false);
  JS_Put(a, &three, "2", false);
  // Writing element 2 is what makes element 1 a hole. After the length write alone it would read
  // as undefined, as in LengthWritesDropAndExtend.
  EXPECT_EQ(Elements(a), "1 hole 3");
  EXPECT_EQ(Outcome(Call(a, "join")), "1,3");
  EXPECT_EQ(Outcome(Call(ArrayOf({Num(1), vm::Undef(), Num(3)}), "join", {Str("-")})), "1--3");
  EXPECT_EQ(Outcome(Call(ArrayOf({Num(1), Num(2)}), "toString")), "1,2");
}

TEST_F(array_Elements, TheConstructorTakesALengthOrItsElements) {
  RValue a = Construct("Array", {Num(3)});
  EXPECT_EQ(LengthOf(a.obj), 3);
  EXPECT_EQ(Elements(a.obj), "hole hole hole");
  // A single number is a length, which must be whole and from 0 to 4294967295; the third value
  // here is one above that.
  for (double bad : {-1.0, 1.5, 4294967296.0, static_cast<double>(NAN)}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Outcome(Construct("Array", {Num(bad)})), "throws RangeError: NoMessage");
  }
  // The same length as a 64-bit integer. Cut to 32 bits it would become 0 and pass as a valid
  // length.
  EXPECT_EQ(Outcome(Construct("Array", {vm::I64(int64_t{1} << 32)})), "throws RangeError: NoMessage");
  // One argument that is not a number is an element, so this array has length 1.
  RValue one = CallGlobal("Array", {Str("a")});
  EXPECT_EQ(Elements(one.obj), "\"a\"");
  RValue called = CallGlobal("Array", {Num(1), Num(2)});
  RValue made = Construct("Array", {Num(1), Num(2)});
  EXPECT_EQ(Elements(called.obj), "1 2");
  EXPECT_EQ(Elements(made.obj), "1 2");
  EXPECT_EQ(Outcome(Call(Global("Array"), "isArray", {made})), "true");
  EXPECT_EQ(Outcome(Call(Global("Array"), "isArray", {ObjVal(JS_NewObject())})), "false");
}

TEST_F(array_Elements, AHugeLengthAllocatesNothing) {
  RValue a = Construct("Array", {Num(4294967295.0)});
  JSElementStore* store = JS_ArrayStoreOf(a.obj);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(LengthOf(a.obj), 4294967295.0);
  EXPECT_EQ(store->m_slotCount, 0) << "no cells were made for the length";
  EXPECT_EQ(Outcome(Call(a.obj, "indexOf", {Num(1)})), "-1");
  KWObjectBase* b = ArrayOf({Num(1)});
  // Kept to show that neither the length write nor the refused element write below adds cells.
  const int32_t cells = JS_ArrayStoreOf(b)->m_slotCount;
  RValue big = Num(4e9);
  JS_Put(b, &big, "length", false);
  EXPECT_EQ(LengthOf(b), 4e9);
  EXPECT_EQ(JS_ArrayStoreOf(b)->m_slotCount, cells);
  // With length 4000000000 the last index is 3999999999. Nothing is stored there, yet it reads as
  // undefined and so matches the argument.
  EXPECT_EQ(Outcome(Call(b, "lastIndexOf", {vm::Undef()})), "3999999999") << "past the old end reads undefined";
  RValue x = Num(5);
  // The index lies below the length, but storing it would need billions of cells. The store
  // answers false and stays as it was.
  EXPECT_FALSE(JS_ArrayStoreSet(JS_ArrayStoreOf(b), 3999999998u, &x)) << "a write that far is refused";
  EXPECT_EQ(JS_ArrayStoreOf(b)->m_slotCount, cells);
}

TEST_F(array_Elements, LengthWritesDropAndExtend) {
  KWObjectBase* a = ArrayOf({Num(1), Num(2), Num(3)});
  RValue n = Num(1);
  JS_Put(a, &n, "length", false);
  EXPECT_EQ(Elements(a), "1");
  n = Num(10);
  JS_Put(a, &n, "length", false);
  // Elements 2 and 3 do not come back when the length grows again: shortening the array really
  // dropped them.
  EXPECT_EQ(Elements(a), "1 undefined undefined undefined undefined undefined undefined undefined undefined undefined");
  RValue v = Num(7);
  JS_Put(a, &v, "007", false);
  RValue seven;
  JS_Get(a, &seven, "7");
  EXPECT_EQ(seven.real, 7) << "the name 007 names element 7";
  JS_Put(a, &v, "", false);
  EXPECT_EQ(Elements(a).substr(0, 1), "7") << "the empty name is element 0";
  RValue past;
  // Index 50 is past the length of 10 and comes back as undefined, not as unset.
  JS_GetOwnProperty(a, &past, "50");
  EXPECT_EQ(past.Kind(), VALUE_UNDEFINED);
}

TEST_F(array_Elements, AReleasedStoreComesBackEmpty) {
  // The collector releases by table position, so a store can end up either side of its array and
  // the array's constructor holder on the free list.
  for (bool storeLast : {true, false}) {
    SCOPED_TRACE(storeLast ? "store released last" : "store released first");
    // new Array(5) leaves holes below 5; element 7 makes cells and length 8.
    RValue old = Construct("Array", {Num(5)});
    JSElementStore* store = JS_ArrayStoreOf(old.obj);
    ASSERT_NE(store, nullptr);
    KWObjectBase* holder = JS_InternalSlotObject(old.obj, 0);
    RValue v = Num(9);
    // Gives the old store real cells, with holes at the front and 9 at index 7, so that anything
    // carried over to the next array can be noticed.
    JS_ArrayStoreSet(store, 7, &v);
    if (!storeLast) KWObjectBase::Release(store);
    KWObjectBase::Release(holder);
    KWObjectBase::Release(old.obj);
    if (storeLast) KWObjectBase::Release(store);
    RValue made;
    // The new array must get the same store in both rounds, so reuse cannot depend on the store
    // being the object released last.
    KWObjectBase* a = JS_ArrayCreate(&made, 0);
    ASSERT_EQ(JS_ArrayStoreOf(a), store) << "the released store is taken back";
    EXPECT_EQ(LengthOf(a), 0);
    EXPECT_EQ(store->m_slotCount, 0);
    Call(a, "push", {Num(1)});
    RValue three = Num(3);
    // Cells left over from the old array would read as holes at indexes 1 and 2. Undefined there
    // shows that the store was emptied.
    JS_Put(a, &three, "length", false);
    EXPECT_EQ(Elements(a), "1 undefined undefined") << "nothing of the old cells is left";
  }
}

TEST_F(array_Methods, ConcatPushPopAndFriends) {
  KWObjectBase* one = ArrayOf({Num(1)});
  RValue joined = Call(one, "concat", {Num(2), ObjVal(ArrayOf({Num(3), vm::Unset(), Num(4)}))});
  // The hole in the argument is dropped instead of copied, and the number 2 passed on its own
  // arrives as the string "2".
  EXPECT_EQ(Elements(joined.obj), "1 \"2\" 3 4");

  // pop of an empty array writes no "length": its setter would see it.
  static int lengthWrites = 0;
  // Static because the setter below is a lambda without captures and can reach only variables of
  // static duration.
  lengthWrites = 0;
  KWObjectBase* empty = JS_NewObject();
  empty->SetPropertyObject(
      "length",
      JS_CreateNativeAccessorPair([](RValue& r, CInstance*, CInstance*, int32_t, RValue*) { Result_Real(r, 0); },
                                  [](RValue&, CInstance*, CInstance*, int32_t, RValue*) { ++lengthWrites; }),
      kAttrConfigurableWritable);
  // The method is taken from the prototype and run on a plain object, whose "length" getter
  // answers 0.
  KWObjectBase* pop = GetObject(g_JSPrototypes.array, "pop");
  EXPECT_EQ(Outcome(Invoke(pop, empty)), "<kind 5>");
  EXPECT_EQ(lengthWrites, 0);

  KWObjectBase* a = ArrayOf({Num(5), Num(6)});
  EXPECT_EQ(Outcome(Call(a, "push", {Num(7)})), "3");
  EXPECT_EQ(Outcome(Call(a, "push", {Num(8), Num(9)})), "5");
  EXPECT_EQ(Outcome(Call(a, "pop")), "9");
  EXPECT_EQ(Outcome(Call(a, "shift")), "5");
  EXPECT_EQ(Elements(a), "6 7 8");
  Call(a, "reverse");
  EXPECT_EQ(Elements(a), "8 7 6");
  // A negative start counts from the end: with length 3, -2 means index 1.
  RValue slice = Call(a, "slice", {Num(-2)});
  EXPECT_EQ(Elements(slice.obj), "7 6");
  // From index 1 one element is removed, the 7, and two are put in its place, so the 6 moves from
  // index 2 to 3.
  RValue removed = Call(a, "splice", {Num(1), Num(1), Num(70), Num(71)});
  EXPECT_EQ(Elements(removed.obj), "7");
  EXPECT_EQ(Elements(a), "8 70 71 6");
  EXPECT_EQ(Outcome(Call(ArrayOf({Num(1), Num(2)}), "unshift", {Num(0)})), "3");
  KWObjectBase* b = ArrayOf({Num(1), Num(2)});
  Call(b, "unshift", {Num(0)});
  EXPECT_EQ(Elements(b), "0 1 2");
  // With nothing to insert, unshift just answers the current length.
  EXPECT_EQ(Outcome(Call(b, "unshift")), "3");
}

TEST_F(array_Methods, SearchesStartWhereTheyAreTold) {
  struct Case {
    std::vector<double> array;
    const char* method;
    std::vector<RValue> args;
    const char* expected;
  } cases[] = {
      {{1, 2, 3}, "indexOf", {Num(2), Num(-1)}, "-1"},
      {{1, 2, 3}, "indexOf", {Num(2)}, "1"},
      {{1, 2, 3}, "indexOf", {Str("2")}, "-1"},
      {{1, 2, 3}, "lastIndexOf", {Num(3), Num(99)}, "2"},
      {{1, 2, 1}, "lastIndexOf", {Num(1)}, "2"},
      {{1, 2, 1}, "lastIndexOf", {Num(1), Num(1)}, "0"},
      {{1, 2, 3}, "lastIndexOf", {Num(3), Num(-1)}, "-1"},
      {{0}, "indexOf", {}, "0"},
      {{}, "indexOf", {Num(0)}, "-1"},
  };
  // The second argument is where the search starts. indexOf(2, -1) on 1 2 3 begins at index 2,
  // past the match, and gives -1; lastIndexOf(1, 1) on 1 2 1 begins at index 1, goes down and
  // gives 0. The string "2" does not match the number 2.
  for (Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.array.size()));
    EXPECT_EQ(Outcome(Call(NumberArray(c.array), c.method, c.args)), c.expected);
  }
}

TEST_F(array_Sort, DefaultOrderIsByText) {
  KWObjectBase* a = NumberArray({10, 9, 1});
  RValue sorted = Call(a, "sort");
  // The sort works in place and answers the same array, not a copy.
  EXPECT_EQ(JS_ObjectOf(&sorted), a);
  // As texts "10" comes before "9", because '1' is below '9'.
  EXPECT_EQ(Elements(a), "1 10 9");
  KWObjectBase* b = ArrayOf({vm::Undef(), Str("z"), vm::Unset(), Str("A"), Num(5)});
  Call(b, "sort");
  EXPECT_EQ(Elements(b), "5 \"A\" hole \"z\" undefined") << "a hole sorts as [[unknown]], undefined last";
  KWObjectBase* withObject = ArrayOf({Str("b"), ObjVal(NumberArray({1, 2})), Str("a")});
  Call(withObject, "sort");
  EXPECT_EQ(Outcome(Call(withObject, "join", {Str("|")})), "1,2|a|b") << "objects sort by their text";
}

TEST_F(array_Sort, AComparatorSeesThePartitionsOrder) {
  Compared().clear();
  KWObjectBase* a = NumberArray({3, 1, 2});
  Call(a, "sort", {Fn(&Difference)});
  EXPECT_EQ(Elements(a), "1 2 3");
  // From 3 1 2 the middle element 1 becomes the pivot and moves to the front, leaving 1 3 2. Then
  // 3 and 2 are each compared with 1 and neither is below it. The right part 3 2 takes 3 as pivot,
  // and comparing 2 with 3 moves the 2 left.
  EXPECT_EQ(Compared(), (std::vector<std::pair<double, double>>{{3, 1}, {2, 1}, {2, 3}}));
  // The comparator's answer counts only from 1 up or from -1 down. If -0.5 counted as below, the
  // pair would come out as 1 2.
  for (double answer : {0.5, -0.5}) {
    Answer() = answer;
    KWObjectBase* pair = NumberArray({2, 1});
    Call(pair, "sort", {Fn(&Fixed)});
    EXPECT_EQ(Elements(pair), "2 1") << answer << " counts as equal";
  }
  // An undefined comparator passed explicitly is an error, whereas leaving the argument out
  // selects the default order.
  EXPECT_EQ(Outcome(Call(NumberArray({2, 1}), "sort", {vm::Undef()})),
            "throws TypeError: Could not call comparison function from Array.prototype.sort");
  EXPECT_EQ(Outcome(Call(NumberArray({2, 1}), "sort", {Fn(&Throws)})), "throws TypeError: from the comparator");
}

// The order the sort is bound to, written out plainly: the middle element as pivot, moved to the
// front; every later element compared with it in turn and moved left when below; the left part
// first. compare answers below zero, zero or above.
template <class T, class Compare>
void ModelSort(std::vector<T>& v, int64_t lo, int64_t hi, Compare&& compare) {
  // Ends the recursion for parts of one element or none; an empty vector arrives with hi = -1 and
  // stops here too.
  if (lo >= hi) return;
  std::swap(v[static_cast<size_t>(lo)], v[static_cast<size_t>((lo + hi) / 2)]);
  // The last place of the part found to be below the pivot. During the loop, places lo + 1 to j
  // are below it and places j + 1 to i - 1 are not, while the pivot waits at lo.
  int64_t j = lo;
  for (int64_t i = lo + 1; i <= hi; ++i) {
    if (compare(v[static_cast<size_t>(i)], v[static_cast<size_t>(lo)]) < 0) {
      ++j;
      std::swap(v[static_cast<size_t>(j)], v[static_cast<size_t>(i)]);
    }
  }
  // Puts the pivot at j, between the two parts. It is finished there and left out of both calls
  // below, so each call gets a shorter range.
  std::swap(v[static_cast<size_t>(lo)], v[static_cast<size_t>(j)]);
  // Left before right is part of the contract: swapping the calls would sort the same but record
  // the comparisons in another order.
  ModelSort(v, lo, j - 1, compare);
  ModelSort(v, j + 1, hi, compare);
}

// A function that returns a reference to a function pointer, so a test can assign the rule that
// ByRule applies. It is null until then, so ByRule must not run before a rule is set.
double (*&Rule())(double, double) {
  static double (*rule)(double, double) = nullptr;
  return rule;
}
void ByRule(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  Compared().emplace_back(args[0].real, args[1].real);
  Value_Free(&result);
  JS_SetReal(&result, Rule()(args[0].real, args[1].real));
}

// A linear congruential generator: a fixed seed gives the same values on each run, and unsigned
// overflow simply wraps. The shift drops the lowest bits, which repeat after short periods. spread
// must not be 0.
std::vector<double> Scattered(size_t count, uint32_t seed, uint32_t spread) {
  std::vector<double> values;
  for (size_t i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    values.push_back(static_cast<double>((seed >> 8) % spread));
  }
  return values;
}

TEST_F(array_Sort, ComparatorCallsFollowTheModelDirectOrBound) {
  // A plain function over a C++ body is called straight from the sort, a bound one through the
  // general call: both must see the same comparisons in the same order and leave the same result.
  struct Case {
    const char* name;
    double (*rule)(double, double);
  } cases[] = {
      {"difference", [](double x, double y) { return x - y; }},
      {"reversed", [](double x, double y) { return y - x; }},
      {"thirds, mostly alike", [](double x, double y) { return (x - y) / 3; }},
      {"NaN when either is odd", [](double x, double y) {
         return std::fmod(x, 2) != 0 || std::fmod(y, 2) != 0 ? std::nan("") : x - y;
       }},
      {"always 0.9", [](double, double) { return 0.9; }},
      {"always -1", [](double, double) { return -1.0; }},
  };
  KWObjectBase* bind = GetObject(g_JSPrototypes.function, "bind");
  // 300 values below 40 must contain many duplicates, so the handling of equal elements is tested
  // as well.
  const std::vector<double> values = Scattered(300, 90, 40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rule() = c.rule;
    std::vector<double> expected = values;
    std::vector<std::pair<double, double>> expectedCalls;
    ModelSort(expected, 0, static_cast<int64_t>(expected.size()) - 1, [&](double x, double y) {
      expectedCalls.emplace_back(x, y);
      const double d = c.rule(x, y);
      // Brings the rule's answer to the form the sort uses. With thirds, a difference of 2 gives
      // 0.67 and counts as equal, while 3 gives 1 and counts as above. NaN fails both tests and
      // becomes 0.
      return d <= -1 ? -1 : (d >= 1 ? 1 : 0);
    });
    RValue direct = Fn(&ByRule);
    // Binding leaves the arguments alone but wraps the function, which sends the sort down its
    // general call path.
    RValue bound = Invoke(bind, direct.obj, {vm::Undef()});
    ASSERT_NE(JS_FunctionOf(&bound), nullptr);
    for (const RValue& comparator : {direct, bound}) {
      Compared().clear();
      // Each round needs a fresh array, since the sort changes the one it is given.
      KWObjectBase* a = NumberArray(values);
      Call(a, "sort", {comparator});
      EXPECT_EQ(Compared(), expectedCalls) << (comparator.obj == direct.obj ? "direct" : "bound");
      std::vector<double> sorted;
      for (uint32_t i = 0; i < values.size(); ++i) sorted.push_back(JS_ArrayStoreCell(JS_ArrayStoreOf(a), i)->real);
      EXPECT_EQ(sorted, expected) << (comparator.obj == direct.obj ? "direct" : "bound");
    }
  }
}

TEST_F(array_Sort, DefaultOrderKeepsThePartitionsPlacementOfAlikeTexts) {
  // 7 and "7" read alike as texts, so where each ends up shows the partition's moves.
  const std::vector<double> numbers = Scattered(200, 7, 12);
  std::vector<RValue> cells;
  std::vector<std::string> model;  // the text, a quote mark first for a string
  for (size_t i = 0; i < numbers.size(); ++i) {
    char text[64];
    JS_NumberToText(text, numbers[i]);
    // Elements 0, 3, 6 and so on become strings, so the same text occurs both as a number and as a
    // string.
    const bool asString = i % 3 == 0;
    cells.push_back(asString ? Str(text) : Num(numbers[i]));
    model.push_back((asString ? "\"" : "") + std::string(text));
  }
  // The quote mark is only a label and is taken off before comparing. "7" and 7 thus count as
  // equal, but their final places can still be told apart.
  ModelSort(model, 0, static_cast<int64_t>(model.size()) - 1, [](const std::string& x, const std::string& y) {
    const std::string tx = x[0] == '"' ? x.substr(1) : x;
    const std::string ty = y[0] == '"' ? y.substr(1) : y;
    return tx.compare(ty);
  });
  KWObjectBase* a = ArrayOf(cells);
  Call(a, "sort");
  std::vector<std::string> sorted;
  for (uint32_t i = 0; i < model.size(); ++i) {
    RValue v;
    JS_ArrayStoreRead(JS_ArrayStoreOf(a), i, &v);
    char text[64];
    if (v.Kind() == VALUE_REAL) JS_NumberToText(text, v.real);
    sorted.push_back(v.Kind() == VALUE_STRING ? "\"" + std::string(Value_GetText(&v)) : std::string(text));
    Value_Free(&v);
  }
  EXPECT_EQ(sorted, model);
}

TEST_F(array_Sort, ManyEqualValuesEnd) {
  // With only equal values, the partition in ModelSort moves nothing left and settles one element
  // per pass, which for 100000 values means about five billion comparisons. The real sort has to
  // get through such input without that cost.
  std::vector<double> values(100000, 7);
  KWObjectBase* a = NumberArray(values);
  EXPECT_EQ(Outcome(Call(a, "lastIndexOf", {Num(7)})), "99999");
  Call(a, "sort");
  EXPECT_EQ(JS_ArrayStoreOf(a)->m_length, 100000u);
  std::vector<double> mixed;
  for (int i = 0; i < 50000; ++i) mixed.push_back(i % 3 == 0 ? 1 : 2);
  KWObjectBase* b = NumberArray(mixed);
  Call(b, "sort");
  // Of the indexes 0 to 49999, 16667 are divisible by 3. The ones therefore fill places 0 to
  // 16666, and the first 2 stands at 16667.
  EXPECT_EQ(Outcome(Call(b, "indexOf", {Num(2)})), std::to_string(16667));
  EXPECT_EQ(Outcome(Call(b, "lastIndexOf", {Num(1)})), std::to_string(16666));
}

TEST_F(array_Iteration, CallbacksSkipHolesAndSeeTheArray) {
  KWObjectBase* every = GetObject(g_JSPrototypes.array, "every");
  Visits().clear();
  // Without elements the callback is not run, and the answer is fixed: true for every, false for
  // some.
  EXPECT_EQ(Outcome(Call(NumberArray({}), "every", {Fn(&Visitor)})), "true");
  EXPECT_EQ(Outcome(Call(NumberArray({}), "some", {Fn(&Visitor)})), "false");
  EXPECT_TRUE(Visits().empty());
  EXPECT_EQ(Outcome(Invoke(every, NumberArray({1}), {Num(3)})),
            "throws TypeError: Could not call comparison function from Array.prototype.every");

  KWObjectBase* holey = ArrayOf({Num(1), vm::Unset(), Num(3)});
  RValue mapped = Call(holey, "map", {Fn(&Visitor)});
  EXPECT_EQ(Elements(mapped.obj), "10 hole 30");
  ASSERT_EQ(Visits().size(), 2u);
  // The hole at index 1 is passed over without a call but still counts, so the second visit
  // reports index 2.
  EXPECT_EQ(Visits()[1].index, 2);
  EXPECT_EQ(Visits()[1].array, holey);
  RValue trailing = Call(ArrayOf({Num(1), vm::Unset()}), "map", {Fn(&Visitor)});
  EXPECT_EQ(Elements(trailing.obj), "10 hole") << "the map keeps the length";
  // The callback's answers 10 and 30 only decide what stays. The result holds the original
  // elements, closed up without the hole.
  RValue filtered = Call(holey, "filter", {Fn(&Visitor)});
  EXPECT_EQ(Elements(filtered.obj), "1 3");

  Visits().clear();
  EXPECT_EQ(Outcome(Call(NumberArray({}), "reduce", {Fn(&Adder), Num(0)})), "0");
  EXPECT_EQ(Outcome(Call(NumberArray({1, 2, 3}), "reduce", {Fn(&Adder)})), "6");
  // Without a start value the first element becomes the total, so three elements need two calls,
  // beginning at index 1. The call on the empty array before it made none.
  EXPECT_EQ(Visits().size(), 2u);
  EXPECT_EQ(Visits()[0].index, 1);
  Visits().clear();
  // Runs from the end with the start value as total: 10 + 3 + 2 + 1 = 16, in three calls beginning
  // at index 2.
  EXPECT_EQ(Outcome(Call(NumberArray({1, 2, 3}), "reduceRight", {Fn(&Adder), Num(10)})), "16");
  ASSERT_EQ(Visits().size(), 3u);
  EXPECT_EQ(Visits()[0].index, 2);
  EXPECT_EQ(Outcome(Call(NumberArray({1}), "forEach", {Fn(&Visitor)})), "<kind 5>");
}

TEST_F(array_Iteration, LiteralElementsAreEnumerableLaterOnesAreNot) {
  KWObjectBase* a = ArrayOf({});
  RValue v = Num(1);
  // Stores element 0 with the full set of attributes, while element 1 goes in through an ordinary
  // property write. Only the first is then listed by for-in.
  JS_ArrayStoreSetWithAttributes(JS_ArrayStoreOf(a), 0, &v, kAttrAll);
  JS_Put(a, &v, "1", false);
  ForInIterator it(a, 1);
  std::vector<std::string> names;
  RValue name;
  // Each name handed out belongs to the caller, so it is copied and freed before the next step.
  while (it.Next(&name)) {
    names.push_back(Value_GetText(&name));
    Value_Free(&name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"0"}));
}

}  // namespace
