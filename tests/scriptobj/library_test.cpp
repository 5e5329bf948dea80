/*
 * Calls the script library's functions and methods as a script would and compares what comes back,
 * mostly as text. The fixture builds a new library for each test, and every suite name here is an
 * alias of that one fixture. A call goes through Call, CallGlobal, Invoke or Construct, and
 * Outcome then turns the result into text, putting a pending error before any value and clearing
 * it. Tests of how calls are made use RecordArguments as their target and read what it saw from
 * Record(). That record outlives a test, so it is reset before a count or an absence is checked.
 * Tests that add builtins or constants must build the library again before looking at rz.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "runtime/builtin.h"
#include "runtime/constants.h"
#include "runtime/gc.h"
#include "runtime/random.h"
#include "library_fixture.h"
#include "scriptobj/exceptions.h"

namespace {

using vm::Num;
using vm::Str;

void RecordArguments(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args);

// What the last recorded call received. self and args are replaced on each call, while calls keeps
// adding up until the record is reset.
struct Recorded {
  KWObjectBase* self = nullptr;
  std::vector<double> args;
  int32_t calls = 0;
};
// Built on first use and shared by the whole process, because a builtin is a plain function
// pointer and has no test object to write to.
Recorded& Record() {
  static Recorded r;
  return r;
}

// Gives back its argument count, so a test can check how many arguments arrived from the result
// alone as well as from the record.
void RecordArguments(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Record().self = reinterpret_cast<KWObjectBase*>(self);
  Record().args.clear();
  // -999 marks an argument that is not a real, so a string or undefined in the wrong place fails
  // the comparison instead of passing as a number.
  for (int32_t i = 0; i < argc; ++i) Record().args.push_back(args[i].Kind() == VALUE_REAL ? args[i].real : -999);
  ++Record().calls;
  // The result is released before it is overwritten, so a value already held there is not lost.
  Value_Free(&result);
  JS_SetReal(&result, argc);
}

// Does nothing. It only fills table rows whose names and argument counts are under test.
void ProbeBuiltin(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

using library_Setup = LibraryTest;
using library_Globals = LibraryTest;
using library_Function = LibraryTest;
using library_Object = LibraryTest;
using library_Number = LibraryTest;
using library_Math = LibraryTest;

// Compares the prototype table with what each constructor reports as its own prototype, so a
// constructor linked to the wrong object, or an object made before its prototype was known and
// never linked later, shows up here.
TEST_F(library_Setup, StepsLinkThePrototypesInOrder) {
  EXPECT_EQ(g_GlobalObject->m_prototype, nullptr) << "the global object keeps prototype null";
  ASSERT_NE(g_JSPrototypes.function, nullptr);
  ASSERT_NE(g_JSPrototypes.object, nullptr);
  EXPECT_EQ(g_JSPrototypes.function->m_prototype, g_JSPrototypes.object);
  EXPECT_EQ(g_JSPrototypes.object->m_prototype, nullptr);
  EXPECT_EQ(Prototype("Object"), g_JSPrototypes.object);
  EXPECT_EQ(Prototype("Function"), g_JSPrototypes.function);
  EXPECT_EQ(Prototype("Boolean"), g_JSPrototypes.boolean);
  EXPECT_EQ(Prototype("Number"), g_JSPrototypes.number);
  EXPECT_EQ(Prototype("Array"), g_JSPrototypes.array);
  EXPECT_EQ(Prototype("String"), g_JSPrototypes.string);
  EXPECT_EQ(Prototype("Date"), g_JSPrototypes.date);
  EXPECT_EQ(Prototype("RegExp"), g_JSPrototypes.regExp);
  EXPECT_EQ(Prototype("Error"), g_JSPrototypes.error);
  // Methods made in step 1 reach Object.prototype's methods once step 3 has run.
  KWObjectBase* apply = GetObject(g_JSPrototypes.function, "apply");
  ASSERT_NE(apply, nullptr);
  // apply is itself a function, so hasOwnProperty is found only by going from apply to
  // Function.prototype and on to Object.prototype. A missing link at either step fails the call.
  EXPECT_EQ(Outcome(Call(apply, "hasOwnProperty", {Str("length")})), "true");
  EXPECT_EQ(Global("Number")->m_prototype, g_JSPrototypes.object) << "Number has no call, apply or bind";
  EXPECT_EQ(Global("Math")->m_prototype, g_JSPrototypes.object);
}

TEST_F(library_Setup, GlobalPropertiesCarryTheirAttributes) {
  struct Case {
    const char* name;
    uint32_t attributes;
  } cases[] = {{"undefined", 0}, {"NaN", 0},    {"Infinity", 0}, {"isNaN", 6}, {"parseFloat", 6},
               {"encodeURI", 6}, {"Object", 0}, {"Math", 0},     {"rz", 1},    {"global", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RValue cell;
    // Reads the property cell itself rather than its value through Get, because the attributes are
    // in the cell's flags. The mask drops the flag bits that are not attributes.
    JS_GetOwnProperty(g_GlobalObject, &cell, c.name);
    ASSERT_NE(cell.Kind(), VALUE_UNSET);
    EXPECT_EQ(cell.flags & kAttrMask, c.attributes);
    Value_Free(&cell);
  }
  RValue nan = Get(g_GlobalObject, "NaN");
  EXPECT_TRUE(std::isnan(nan.real));
  EXPECT_EQ(Global("global"), g_GlobalObject);
}

TEST_F(library_Setup, RzShowsEveryBuiltinButNoGlobalConstant) {
  // One row has a fixed count and one has -1. The loop below expects length to repeat the row's
  // number as it stands, so the second function's length reads -1.
  BuiltinFunction_Add("library_probe_builtin", &ProbeBuiltin, 3, 0);
  BuiltinFunction_Add("library_probe_any", &ProbeBuiltin, -1, 0);
  // This constant has the same name as the global object's own property. It must not appear in rz,
  // and Global("global") must still give the global object, not 5.
  Constant_AddReal("global", 5);
  Constant_AddReal("library_probe_constant", 42);
  // The fixture built its library before these rows existed, so a new global object and a second
  // build are needed for rz to include them.
  Variable_CreateGlobalObject(0, 8);
  JS_InitBuiltins();
  KWObjectBase* rz = Global("rz");
  ASSERT_NE(rz, nullptr);
  EXPECT_EQ(rz->m_prototype, nullptr);
  // Goes over the whole table and not just the two probes, so a builtin registered elsewhere that
  // rz leaves out also fails.
  for (int32_t i = 0; i < BuiltinFunctionTable.count; ++i) {
    const BuiltinFunction& row = BuiltinFunctionTable.records[i];
    SCOPED_TRACE(row.name);
    RValue cell;
    JS_GetOwnProperty(rz, &cell, row.name);
    ASSERT_EQ(cell.Kind(), VALUE_OBJECT);
    EXPECT_EQ(cell.flags & kAttrMask, kAttrEnumerable);
    RValue length = Get(cell.obj, "length");
    EXPECT_EQ(length.real, row.argc);
  }
  RValue constant;
  JS_GetOwnProperty(rz, &constant, "library_probe_constant");
  EXPECT_EQ(constant.real, 42);
  JS_GetOwnProperty(rz, &constant, "global");
  EXPECT_EQ(constant.Kind(), VALUE_UNSET) << "the constant global is skipped";
  EXPECT_EQ(Global("global"), g_GlobalObject);
  EXPECT_EQ(g_GlobalObject->m_outerScope, rz) << "names the global object lacks are looked up in rz";
}

// rz's functions are the builtins' rows: a call names the builtin for its argument errors and hands
// a fixed count undefined for what was not passed, as the interpreter's call does.
TEST_F(library_Setup, RzFunctionsRunAsTheirRows) {
  // Static because the lambda below has to convert to a plain function pointer and so cannot
  // capture. They are cleared first since their contents survive a repeated run in the same
  // process.
  static std::vector<uint32_t> kinds;
  static std::string current;
  kinds.clear();
  current.clear();
  BuiltinFunction_Add("library_probe_three", [](RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    // Reading three arguments is valid although the script passes one: the row's count is 3, so
    // the call must fill the other two places with undefined first.
    for (int32_t i = 0; i < 3; ++i) kinds.push_back(args[i].Kind());
    current = g_CurrentBuiltin != nullptr ? g_CurrentBuiltin->name : "none";
  }, 3, 0);
  Variable_CreateGlobalObject(0, 8);
  JS_InitBuiltins();
  Call(Global("rz"), "library_probe_three", {Num(1)});
  EXPECT_EQ(kinds, (std::vector<uint32_t>{VALUE_REAL, VALUE_UNDEFINED, VALUE_UNDEFINED}));
  EXPECT_EQ(current, "library_probe_three");
}

TEST_F(library_Setup, WithoutTheStartThereIsNoLibraryAndARestartBuildsItAfresh) {
  // The header's collector flag is what runs the start (the archive's tests check the call).
  EXPECT_EQ(g_ScriptObjects.startScriptObjects, &JS_InitBuiltins);
  // A new global object without the start step: the names below must be unset, which shows that
  // they come from JS_InitBuiltins and not from creating the object.
  Variable_CreateGlobalObject(0, 8);
  for (const char* name : {"Object", "Math", "rz", "Function", "parseInt"}) {
    SCOPED_TRACE(name);
    RValue v;
    ScriptObj_GetProperty(g_GlobalObject, &v, name);
    EXPECT_EQ(v.Kind(), VALUE_UNSET);
  }
  // The collector is on only for the release and off again before the new build. The release must
  // also clear the prototype table and the library roots, or the next start would begin with
  // pointers to released objects.
  g_GCEnabled = true;
  GC_ReleaseAllObjects();
  EXPECT_EQ(g_GlobalObject, nullptr);
  EXPECT_EQ(g_JSPrototypes.object, nullptr);
  EXPECT_EQ(g_JSPrototypes.function, nullptr);
  EXPECT_EQ(g_JSLibrary.rz, nullptr);
  g_GCEnabled = false;
  Variable_CreateGlobalObject(0, 8);
  // Starts through the service pointer, as the runtime would, and not by naming the function. The
  // call to max then shows that the rebuilt library works.
  g_ScriptObjects.startScriptObjects();
  ASSERT_NE(Global("Math"), nullptr);
  EXPECT_EQ(Outcome(Call(Global("Math"), "max", {Num(1), Num(3)})), "3");
}

// The reading stops at the first character that does not fit: "0x1F" in radix 10 gives 0 because
// it ends at the x. A radix outside 2 to 36 gives NaN. The integer is kept in 32 bits, so
// 4294967297, which is 2^32 + 1, reads as 1. A vertical tab is not skipped as leading space,
// though tab, newline, form feed and return are. parseFloat gives NaN both for a value too large
// for a double and for the word Infinity.
TEST_F(library_Globals, ParseIntAndParseFloatReadTheirPrefix) {
  struct Case {
    const char* function;
    std::vector<RValue> args;
    const char* expected;
  } cases[] = {
      {"parseInt", {Str("  -0x1F")}, "-31"},
      {"parseInt", {Str("0x1F"), Num(16)}, "31"},
      {"parseInt", {Str("0x1F"), Num(10)}, "0"},
      {"parseInt", {Str("12"), Num(1)}, "NaN"},
      {"parseInt", {Str("12"), Num(37)}, "NaN"},
      {"parseInt", {Str("\v12")}, "NaN"},
      {"parseInt", {Str("\t\n\f\r 12")}, "12"},
      {"parseInt", {Str("4294967297")}, "1"},
      {"parseInt", {Str("z"), Num(36)}, "35"},
      {"parseInt", {Str("Z"), Num(36)}, "35"},
      {"parseInt", {Str("+17x")}, "17"},
      {"parseInt", {}, "NaN"},
      {"parseFloat", {Str("3.5e2xyz")}, "350"},
      {"parseFloat", {Str("  -.5")}, "-0.5"},
      {"parseFloat", {Str("1e")}, "1"},
      {"parseFloat", {Str("1e999")}, "NaN"},
      {"parseFloat", {Str("1e-999")}, "0"},
      {"parseFloat", {Str("abc")}, "NaN"},
      {"parseFloat", {Str("Infinity")}, "NaN"},
      {"parseFloat", {}, "NaN"},
      {"isNaN", {Str("abc")}, "true"},
      {"isNaN", {}, "true"},
      {"isNaN", {Str("12")}, "false"},
      {"isFinite", {Str("12")}, "true"},
      {"isFinite", {Num(INFINITY)}, "false"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " " + (c.args.empty() ? "()" : Text(c.args[0])));
    EXPECT_EQ(Outcome(CallGlobal(c.function, c.args)), c.expected);
  }
}

TEST_F(library_Globals, TheUriFunctionsAreUnimplemented) {
  for (const char* name : {"encodeURI", "encodeURIComponent", "decodeURI", "decodeURIComponent"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Outcome(CallGlobal(name, {Num(1)})), "throws ReferenceError: unimplemented function");
  }
}

TEST_F(library_Function, ToStringNeedsAFunction) {
  EXPECT_EQ(Outcome(Call(g_JSPrototypes.function, "toString")), "throws TypeError: NoMessage");
  const std::string text = Outcome(Call(Global("parseInt"), "toString"));
  // Only the start and the end of the text are fixed. What stands between them is left open and
  // shown if the check fails.
  EXPECT_EQ(text.rfind("function ", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 5), "() {}") << text;
}

// The list holds three elements in every case, so the number passed can only come from its length:
// 2.5 is cut to 2, and -1 or no length gives 0. Lengths of 65536 and above throw before the target
// runs, which leaves the recorded arguments empty.
TEST_F(library_Function, ApplyTakesItsCountFromLength) {
  CScriptRef* f = CreateFunctionObject(&RecordArguments, 0, false);
  KWObjectBase* apply = GetObject(g_JSPrototypes.function, "apply");
  struct Case {
    const char* label;
    bool hasLength;
    double length;
    const char* outcome;
    size_t passed;
  } cases[] = {
      {"2.5 passes two", true, 2.5, "2", 2},
      {"absent passes none", false, 0, "0", 0},
      {"-1 passes none", true, -1, "0", 0},
      {"3 passes all", true, 3, "3", 3},
      {"4e9 is refused before anything is made", true, 4e9, "throws RangeError: NoMessage", 0},
      {"65536 is refused", true, 65536, "throws RangeError: NoMessage", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A plain object with numbered properties, not an array, so that length can be absent,
    // negative or a fraction.
    KWObjectBase* list = JS_NewObject();
    RValue v = Num(7);
    list->SetPropertyValue("0", &v, kAttrAll);
    v = Num(8);
    list->SetPropertyValue("1", &v, kAttrAll);
    v = Num(9);
    list->SetPropertyValue("2", &v, kAttrAll);
    if (c.hasLength) list->SetPropertyReal("length", c.length, kAttrAll);
    // Without this reset a refused call would show the arguments of the case before it.
    Record() = Recorded{};
    EXPECT_EQ(Outcome(Invoke(apply, f, {vm::Undef(), ObjVal(list)})), c.outcome);
    EXPECT_EQ(Record().args.size(), c.passed);
    if (c.passed == 2) {
      EXPECT_EQ(Record().args, (std::vector<double>{7, 8}));
    }
  }
  // A second argument that is not an object must throw before the target is called, hence the
  // count of 0 afterwards.
  Record() = Recorded{};
  EXPECT_EQ(Outcome(Invoke(apply, f, {vm::Undef(), Num(3)})),
            "throws TypeError: Second argument to Function.prototype.apply is not an object");
  EXPECT_EQ(Record().calls, 0);
  KWObjectBase* plain = JS_NewObject();
  EXPECT_EQ(Outcome(Invoke(apply, plain, {})), "throws TypeError: Using Function.prototype.apply on a non-callable object");
}

TEST_F(library_Function, CallChoosesItsThis) {
  CScriptRef* f = CreateFunctionObject(&RecordArguments, 0, false);
  KWObjectBase* call = GetObject(g_JSPrototypes.function, "call");
  Record() = Recorded{};
  Invoke(call, f, {});
  EXPECT_EQ(Record().self, g_GlobalObject) << "no thisArg: the global object";
  EXPECT_TRUE(Record().args.empty());
  // The first argument chooses this and is not passed on, so the target sees only 1 and 2.
  Invoke(call, f, {vm::OfKind(VALUE_NULL), Num(1), Num(2)});
  EXPECT_EQ(Record().self, g_GlobalObject) << "null: the global object";
  EXPECT_EQ(Record().args, (std::vector<double>{1, 2}));
  Invoke(call, f, {Num(5)});
  EXPECT_TRUE(JS_HasClass(Record().self, "Number")) << "a number is wrapped";
}

// The bound length is the target's length less the number of bound arguments, and never below 0: 3
// with one bound gives 2, while 1 with three bound gives 0.
TEST_F(library_Function, BindKeepsItsArgumentsAndThis) {
  KWObjectBase* bind = GetObject(g_JSPrototypes.function, "bind");
  KWObjectBase* o = JS_NewObject();
  struct Case {
    double targetLength;
    std::vector<RValue> args;  // after thisArg
    double boundLength;
  } cases[] = {{1, {Num(3)}, 0}, {3, {Num(3)}, 2}, {1, {Num(1), Num(2), Num(3)}, 0}, {2, {}, 2}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.targetLength);
    CScriptRef* f = CreateFunctionObject(&RecordArguments, static_cast<int32_t>(c.targetLength), false);
    // The first argument to bind becomes this, and the ones after it are stored for later calls.
    std::vector<RValue> args{ObjVal(o)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RValue bound = Invoke(bind, f, args);
    ASSERT_NE(JS_FunctionOf(&bound), nullptr);
    EXPECT_EQ(Get(bound.obj, "length").real, c.boundLength);
    RValue boundArgs;
    JS_GetOwnProperty(bound.obj, &boundArgs, "[[BoundArgs]]");
    ASSERT_TRUE(JS_IsArray(JS_ObjectOf(&boundArgs)));
    EXPECT_EQ(JS_ArrayStoreOf(boundArgs.obj)->m_length, c.args.size());
    Record() = Recorded{};
    // Called with the global object as this, to show that the object given to bind wins over the
    // caller's. With 1, 2 and 3 bound, the target receives 1, 2, 3 and 10.
    Invoke(bound.obj, g_GlobalObject, {Num(10)});
    EXPECT_EQ(Record().self, o);
    std::vector<double> expected;
    for (const RValue& a : c.args) expected.push_back(a.real);
    expected.push_back(10);
    EXPECT_EQ(Record().args, expected) << "the bound arguments come first";
  }
  CScriptRef* f = CreateFunctionObject(&RecordArguments, 1, false);
  RValue bound = Invoke(bind, f, {ObjVal(o), Num(3)});
  // Reading caller on a bound function throws. Get leaves that error pending, and Outcome reports
  // it in place of a value.
  EXPECT_EQ(Outcome(Get(bound.obj, "caller")), "throws TypeError: NoMessage");
}

// One property for each way to be left out: inherited sits on the prototype, hidden is not
// enumerable, and a name in double brackets is in neither list even with every attribute set. The
// names come in the order they were added.
TEST_F(library_Object, StaticsWalkOwnPropertiesOnly) {
  KWObjectBase* object = Global("Object");
  KWObjectBase* proto = JS_NewObject();
  RValue v = Num(1);
  proto->SetPropertyValue("inherited", &v, kAttrAll);
  KWObjectBase* o = NewObjectWithPrototype(proto);
  o->SetPropertyValue("shown", &v, kAttrAll);
  o->SetPropertyValue("hidden", &v, kAttrConfigurableWritable);
  o->SetPropertyValue("[[Internal]]", &v, kAttrAll);
  auto names = [&](const char* method) {
    RValue list = Call(object, method, {ObjVal(o)});
    std::vector<std::string> out;
    JSElementStore* store = JS_ArrayStoreOf(JS_ObjectOf(&list));
    EXPECT_NE(store, nullptr);
    // Returns early because a failed EXPECT does not stop the test, and ASSERT cannot be used in a
    // lambda that returns a value.
    if (store == nullptr) return out;
    // A script reads length, while the loop below uses the store's own count, so the two have to
    // agree.
    EXPECT_EQ(Get(list.obj, "length").real, store->m_length);
    for (uint32_t i = 0; i < store->m_length; ++i) {
      RValue name;
      JS_ArrayStoreRead(store, i, &name);
      out.push_back(Text(name));
      Value_Free(&name);
    }
    return out;
  };
  EXPECT_EQ(names("keys"), (std::vector<std::string>{"shown"}));
  EXPECT_EQ(names("getOwnPropertyNames"), (std::vector<std::string>{"shown", "hidden"}));
  EXPECT_EQ(Outcome(Call(object, "keys", {Num(1)})), "throws TypeError: NoMessage");
}

TEST_F(library_Object, CreateConstructAndTheFixedStates) {
  KWObjectBase* object = Global("Object");
  RValue made = Call(object, "create", {vm::OfKind(VALUE_NULL)});
  ASSERT_NE(JS_ObjectOf(&made), nullptr);
  EXPECT_EQ(made.obj->m_prototype, nullptr);
  EXPECT_EQ(Outcome(Call(object, "create", {Num(5)})), "throws TypeError: NoMessage");
  // Object.prototype has no prototype of its own. The answer is a value of a kind that Outcome has
  // no text for, so it is shown by its number.
  EXPECT_EQ(Outcome(Call(object, "getPrototypeOf", {ObjVal(g_JSPrototypes.object)})), "<kind 12>");

  KWObjectBase* empty = JS_NewObject();
  EXPECT_EQ(Outcome(Call(object, "isSealed", {ObjVal(empty)})), "false") << "extensible";
  KWObjectBase* quiet = JS_NewObject();
  RValue v = Num(1);
  quiet->SetPropertyValue("x", &v, kValueFlagConfigurable);  // configurable, not enumerable
  // With the low bit of the flags cleared, isSealed answers true even though x is still
  // configurable.
  quiet->m_flags &= ~1u;
  EXPECT_EQ(Outcome(Call(object, "isSealed", {ObjVal(quiet)})), "true");
  KWObjectBase* frozen = JS_NewObject();
  // y starts with every attribute, so if the later put fails to change it, that is the work of
  // freeze.
  frozen->SetPropertyValue("y", &v, kAttrAll);
  Call(object, "freeze", {ObjVal(frozen)});
  EXPECT_EQ(Outcome(Call(object, "isFrozen", {ObjVal(frozen)})), "true");
  EXPECT_EQ(Outcome(Call(object, "isExtensible", {ObjVal(frozen)})), "false");
  RValue two = Num(2);
  JS_Put(frozen, &two, "y", false);
  EXPECT_EQ(Get(frozen, "y").real, 1) << "a frozen property keeps its value";

  // A property holding undefined exists for hasOwnProperty, yet propertyIsEnumerable says false
  // although it was set with every attribute.
  KWObjectBase* o = JS_NewObject();
  RValue undefined = vm::Undef();
  o->SetPropertyValue("u", &undefined, kAttrAll);
  EXPECT_EQ(Outcome(Call(o, "propertyIsEnumerable", {Str("u")})), "false");
  EXPECT_EQ(Outcome(Call(o, "hasOwnProperty", {Str("u")})), "true");

  // Given a number, the constructor wraps it; given an object, it hands back that same object;
  // called as a function with nothing, it makes an empty object on Object.prototype.
  RValue wrapped = Construct("Object", {Num(5)});
  EXPECT_TRUE(JS_HasClass(JS_ObjectOf(&wrapped), "Number"));
  RValue same = Construct("Object", {ObjVal(o)});
  EXPECT_EQ(JS_ObjectOf(&same), o);
  RValue fresh = CallGlobal("Object", {});
  ASSERT_NE(JS_ObjectOf(&fresh), nullptr);
  EXPECT_EQ(fresh.obj->m_prototype, g_JSPrototypes.object);
  EXPECT_EQ(Outcome(Call(o, "toString")), "[object Object]");
}

// The radix counts only when it is the sole argument: 255 with 16 gives ff, but with 16 and 0 it
// gives 255. In radix 16 the fraction .5 becomes .8, as 0.5 times 16 is 8. toFixed takes the tie
// 2.5 to the even 2, and 1.005 gives 1.00 because the nearest double lies just below it. Exponents
// have at least two digits, and toExponential without an argument writes five decimals.
TEST_F(library_Number, TextsInEveryRadixAndForm) {
  struct Case {
    double value;
    const char* method;
    std::vector<RValue> args;
    const char* expected;
  } cases[] = {
      {255, "toString", {Num(16)}, "ff"},
      {255, "toString", {Num(2)}, "11111111"},
      {-255.5, "toString", {Num(16)}, "-ff.8"},
      {255, "toString", {Num(16), Num(0)}, "255"},
      {255, "toString", {vm::Undef()}, "255"},
      {0.5, "toString", {Num(2)}, "0.1"},
      {255, "toString", {Num(1)}, "throws RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive."},
      {255, "toString", {Num(37)}, "throws RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive."},
      {NAN, "toString", {Num(2)}, "NaN"},
      {2.5, "toFixed", {Num(0)}, "2"},
      {1.005, "toFixed", {Num(2)}, "1.00"},
      {-1e21, "toFixed", {Num(2)}, "-1e+21"},
      {1, "toFixed", {Num(21)}, "throws RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20"},
      {1, "toFixed", {Num(-1)}, "throws RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20"},
      {123, "toExponential", {}, "1.23000e+02"},
      {123, "toExponential", {Num(1)}, "1.2e+02"},
      {NAN, "toExponential", {}, "NaN"},
      {123, "toPrecision", {Num(5)}, "123.00"},
      {123.456, "toPrecision", {Num(4)}, "123.5"},
      {0.5, "toPrecision", {}, "0.5"},
      {123, "toPrecision", {Num(0)}, "throws RangeError: Number.prototype.toPrecision fraction digits should be > 1 and <= 20"},
      {123, "valueOf", {}, "123"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " of " + std::to_string(c.value));
    EXPECT_EQ(Outcome(Call(NumberObject(c.value), c.method, c.args)), c.expected);
  }
}

// A third is exactly 0.1 in radix 3, but the double nearest to it is not exactly a third, so more
// digits may follow. Only the beginning and an upper bound on the length are checked.
TEST_F(library_Number, AThirdInRadixThreeEndsWithinItsBuffer) {
  const std::string text = Outcome(Call(NumberObject(1.0 / 3.0), "toString", {Num(3)}));
  ASSERT_GT(text.size(), 2u);
  EXPECT_EQ(text.substr(0, 3), "0.1");
  EXPECT_LT(text.size(), 1280u);
}

TEST_F(library_Number, FormsIgnoreTheUsersDecimalComma) {
  // Copied into a string because a later setlocale call may overwrite the text this pointer refers
  // to.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not generated here";
  const std::string fixed = Outcome(Call(NumberObject(1.5), "toFixed", {Num(1)}));
  const std::string exponential = Outcome(Call(NumberObject(1.5), "toExponential", {Num(1)}));
  const std::string precision = Outcome(Call(NumberObject(1.5), "toPrecision", {Num(3)}));
  // The locale belongs to the whole process, so it is put back before the checks and a failing one
  // cannot leave later tests with a decimal comma.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(fixed, "1.5");
  EXPECT_EQ(exponential, "1.5e+00");
  EXPECT_EQ(precision, "1.5");
}

TEST_F(library_Number, ConstructorsAndBooleans) {
  EXPECT_EQ(Outcome(CallGlobal("Number", {Str("12")})), "12");
  EXPECT_EQ(Outcome(CallGlobal("Number", {})), "0");
  RValue n = Construct("Number", {Str("7")});
  EXPECT_EQ(Outcome(Call(JS_ObjectOf(&n), "valueOf")), "7");
  EXPECT_EQ(Outcome(Call(JS_NewObject(), "valueOf")), "<kind 6>") << "Object.prototype.valueOf";
  // The method is taken from the prototype and run with a plain object as this, which a normal
  // call on that object would not do since it would find Object.prototype.valueOf.
  KWObjectBase* numberValueOf = GetObject(g_JSPrototypes.number, "valueOf");
  EXPECT_EQ(Outcome(Invoke(numberValueOf, JS_NewObject())), "throws TypeError: NoMessage");
  RValue max = Get(Global("Number"), "MAX_VALUE");
  EXPECT_EQ(max.real, 1.7976931348623157e308);
  RValue min = Get(Global("Number"), "MIN_VALUE");
  EXPECT_EQ(min.real, 4.9406564584124654e-324);

  // Boolean.prototype is itself a Boolean object holding false, so toString works on it directly.
  EXPECT_EQ(Outcome(Call(g_JSPrototypes.boolean, "toString")), "false");
  // Any text that is not empty converts to true, whatever it says.
  RValue yes = Construct("Boolean", {Str("x")});
  EXPECT_EQ(Outcome(Call(JS_ObjectOf(&yes), "toString")), "true");
  EXPECT_EQ(Outcome(Call(JS_ObjectOf(&yes), "valueOf")), "true");
  EXPECT_EQ(Outcome(CallGlobal("Boolean", {})), "false");
  KWObjectBase* booleanToString = GetObject(g_JSPrototypes.boolean, "toString");
  EXPECT_EQ(Outcome(Invoke(booleanToString, JS_NewObject())), "throws TypeError: Boolean.toString : object is not a Boolean");
}

// round takes ties to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, and NaN, infinity or a
// value beyond 32 bits such as 3e9 gives -2147483648. max and min return NaN if one argument is
// NaN, wherever it stands, and convert texts, so "4" beats 3. pow of 1 and infinity is NaN here,
// where the C function gives 1. A missing argument counts as NaN.
TEST_F(library_Math, RoundExtremesAndPower) {
  KWObjectBase* math = Global("Math");
  struct Case {
    const char* method;
    std::vector<RValue> args;
    const char* expected;
  } cases[] = {
      {"round", {Num(2.5)}, "2"},
      {"round", {Num(3.5)}, "4"},
      {"round", {Num(-2.5)}, "-2"},
      {"round", {Num(NAN)}, "-2147483648"},
      {"round", {Num(INFINITY)}, "-2147483648"},
      {"round", {Num(3e9)}, "-2147483648"},
      {"max", {}, "-Infinity"},
      {"min", {}, "Infinity"},
      {"max", {Num(1), Num(NAN), Num(3)}, "NaN"},
      {"min", {Num(1), Num(NAN), Num(-3)}, "NaN"},
      {"max", {Num(1), Str("4"), Num(3)}, "4"},
      {"pow", {Num(-8), Num(1.0 / 3.0)}, "NaN"},
      {"pow", {Num(-2), Num(3)}, "-8"},
      {"pow", {Num(1), Num(INFINITY)}, "NaN"},
      {"pow", {Num(NAN), Num(0)}, "1"},
      {"pow", {Num(-INFINITY), Num(3)}, "-Infinity"},
      {"pow", {Num(-0.0), Num(-3)}, "-Infinity"},
      {"pow", {Num(0.5), Num(-INFINITY)}, "Infinity"},
      {"pow", {Num(2)}, "NaN"},
      {"abs", {}, "NaN"},
      {"atan2", {Num(1)}, "NaN"},
      {"floor", {Num(-1.5)}, "-2"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.method);
    EXPECT_EQ(Outcome(Call(math, c.method, c.args)), c.expected);
  }
}

TEST_F(library_Math, RandomFollowsTheRuntimeGeneratorFromItsSeed) {
  // Math.random draws from the runtime's own generator, so it is seeded here to make the sequence
  // independent of earlier draws.
  RuntimeRandom_Seed(kRuntimeRandomStartSeed);
  uint32_t x = kRuntimeRandomStartSeed;
  for (int i = 0; i < 5; ++i) {
    // The same recurrence worked out beside the library, with unsigned arithmetic wrapping at
    // 2^32. Bits 16 to 30 give 0 to 32767, and dividing by 32767 puts the result between 0 and 1
    // with both ends possible. Each call must advance the generator exactly once, or every later
    // draw differs.
    x = x * 214013u + 2531011u;
    const double expected = static_cast<double>((x >> 16) & 0x7FFF) / 32767.0;
    RValue r = Call(Global("Math"), "random");
    EXPECT_EQ(r.real, expected) << "draw " << i;
  }
}

}  // namespace
