/*
 * Tests function calls, operator builtins, the for-in walk, conversions and the resource object
 * without running compiled script code. SetUp points the interpreter hook g_VM.vmExecuteCode at
 * RecordingExecute, which notes what it was asked to run and can hand back a result chosen by the
 * test. A test therefore makes a function with ScriptFunction, calls it directly or through a
 * builtin, and inspects Runs(). Errors are left pending in the runtime's globals, where the tests
 * read them and, between cases, clear them. The suite names are aliases of one fixture, so they
 * share its setup.
 */
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/json.h"
#include "runtime/builtin.h"
#include "runtime/code.h"
#include "runtime/constants.h"
#include "runtime/memory_manager.h"
#include "runtime/script.h"
#include "scriptobj/conversions.h"
#include "scriptobj/exceptions.h"
#include "scriptobj/for_in.h"
#include "scriptobj/functions.h"
#include "scriptobj/native_bodies.h"
#include "scriptobj/operator_builtins.h"
#include "scriptobj/resource_object.h"
#include "scriptobj_fixture.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "support/value_makers.h"
#include "world/instance.h"

namespace {

// The count is passed apart from the vector, since it is what the builtin is told about its
// arguments.
RValue Handler(const char* name, std::vector<RValue>& args, int32_t argc) { return vm::CallHandler(name, args, argc); }

// What the interpreter was asked to run, one record per call.
struct BodyRun {
  KWObjectBase* self;
  std::vector<RValue> args;  // bit copies
  // Null when bit 0 of the code's argument flags is clear.
  KWObjectBase* arguments;
  KWObjectBase* locals;
};
std::vector<BodyRun>& Runs() {
  // Static because the interpreter hook is a plain function pointer with no place for test state.
  // It outlives each test, so SetUp has to empty it.
  static std::vector<BodyRun> runs;
  return runs;
}
// Set by a test: what the recorded body writes into its result.
RValue& BodyResult() {
  // Unset means "write nothing": the caller then keeps whatever it had put in its result
  // beforehand.
  static RValue v{{0}, 0, VALUE_UNSET};
  return v;
}

// Has the signature of the interpreter hook. The arguments are recorded as they arrive, after the
// caller has filled in missing ones, so a test sees what a real body would see.
void RecordingExecute(CCode*, KWObjectBase* self, KWObjectBase*, RValue* result, KWObjectBase* locals, int32_t argc,
                      RValue* args, KWObjectBase* arguments) {
  Runs().push_back(BodyRun{self, std::vector<RValue>(args, args + argc), arguments, locals});
  if (BodyResult().Kind() != VALUE_UNSET) *result = BodyResult();
}

// Holds one script and one code unit that all functions made by ScriptFunction share. Within a
// test, the flags given to the latest ScriptFunction call therefore apply to the earlier functions
// as well.
class FunctionsTest : public ScriptObjTest {
 protected:
  void SetUp() override {
    ScriptObjTest::SetUp();
    // Saved so that TearDown can restore it; the count is a global that other fixtures in the same
    // process would otherwise inherit.
    savedGlobalCount_ = g_GlobalVariableCount;
    g_GlobalVariableCount = 8;  // objects that for-in may walk have at least two slots
    Runs().clear();
    JS_SetUnset(&BodyResult());
    g_VM.vmExecuteCode = &RecordingExecute;
    // The operator table outlives a single test, so registration happens once per process, in
    // whichever test of this fixture runs first.
    static bool registered = false;
    if (!registered) {
      JS_RegisterOperators();
      registered = true;
    }
  }
  void TearDown() override {
    g_GlobalVariableCount = savedGlobalCount_;
    ScriptObjTest::TearDown();
  }

  // A script function whose code unit has the given argument flags and "length".
  CScriptRef* ScriptFunction(int32_t length, int32_t flags) {
    // Created without a native body; the script, code unit and construct hook are wired in by
    // hand. Internal slot 0 receives the prototype object, which new gives to the objects it
    // builds and instanceof searches for.
    CScriptRef* f = CreateFunctionObject(nullptr, length, false);
    code_.m_argumentFlags = flags;
    f->m_script = &script_;
    f->m_code = &code_;
    f->m_construct = &JS_ConstructScriptObject;
    JS_SetInternalSlotObject(f, 0, JS_NewConstructorHolder(f, "FunctionPrototype"), kAttrConfigurableWritable);
    return f;
  }

  static std::string Text(const RValue& v) {
    // A value that isn't a string gives no text, and building a std::string from a null pointer is
    // undefined, so a marker is returned that also reads well in a failure.
    const char* t = Value_GetText(&v);
    return t != nullptr ? t : "<not a string>";
  }
  // The text of a result, which goes.
  static std::string TakeText(RValue v) {
    // The text is copied out before the value that owns it is freed.
    std::string t = Text(v);
    Value_Free(&v);
    return t;
  }

  CScript script_;
  CCode code_{0, 0};
  int32_t savedGlobalCount_ = 0;
};

using functions_Calls = FunctionsTest;

TEST_F(functions_Calls, MissingArgumentsAreFilledUpToTheLength) {
  // Declared length 3, one argument passed: the body must receive 3, the last two undefined. Flag
  // value 1 asks for an Arguments object as well.
  CScriptRef* f = ScriptFunction(3, 1);
  KWObjectBase* self = JS_NewObject();
  RValue one = vm::Num(1);
  RValue result;
  JS_SetUndefined(&result);
  ASSERT_EQ(JS_CallFunction(self, &result, f, 1, &one), 0);
  ASSERT_EQ(Runs().size(), 1u);
  const BodyRun& run = Runs()[0];
  EXPECT_EQ(run.self, self);
  ASSERT_EQ(run.args.size(), 3u);
  EXPECT_EQ(run.args[0].real, 1);
  EXPECT_EQ(run.args[1].Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(run.args[2].Kind(), VALUE_UNDEFINED);
  ASSERT_NE(run.arguments, nullptr);
  RValue length;
  ScriptObj_GetProperty(run.arguments, &length, "length");
  // The Arguments object counts the filled list, so its length is 3 although the caller passed 1.
  EXPECT_EQ(length.real, 3);
  RValue callee;
  ScriptObj_GetProperty(run.arguments, &callee, "callee");
  EXPECT_EQ(callee.obj, f);
}

TEST_F(functions_Calls, BoundThisWinsAndNativeBodiesRun) {
  CScriptRef* f = ScriptFunction(0, 0);
  KWObjectBase* bound = JS_NewObject();
  // Once a this value is bound, the object handed to JS_CallFunction is ignored.
  JS_SetObject(&CScriptRef_BoundThis(f), bound);
  RValue result;
  JS_SetUndefined(&result);
  JS_CallFunction(JS_NewObject(), &result, f, 0, nullptr);
  ASSERT_EQ(Runs().size(), 1u);
  EXPECT_EQ(Runs()[0].self, bound);
  EXPECT_EQ(Runs()[0].arguments, nullptr) << "flag bit 0 clear: no Arguments object";

  // Static because the lambda below is converted to a plain function pointer and so can't capture
  // a local.
  static KWObjectBase* seenSelf;
  CScriptRef* native = CreateFunctionObject(
      [](RValue& r, CInstance* self, CInstance*, int32_t argc, RValue*) {
        // The receiver is typed as an instance in the native signature, but here it is a plain
        // script object, so it is cast back before comparing.
        seenSelf = reinterpret_cast<KWObjectBase*>(self);
        r = vm::Num(argc);
      },
      0, false);
  KWObjectBase* self = JS_NewObject();
  RValue two[2] = {vm::Num(1), vm::Num(2)};
  RValue fv = ObjVal(native);
  // Status 0 means the call was made, and the result is the argument count, 2. A value that isn't
  // a function gives status 1, which leaves the caller to decide what to do about it.
  EXPECT_EQ(JS_CallIfFunction(self, nullptr, &fv, 2, two, &result), 0);
  EXPECT_EQ(seenSelf, self);
  EXPECT_EQ(result.real, 2);
  RValue notFunction = ObjVal(self);
  EXPECT_EQ(JS_CallIfFunction(self, nullptr, &notFunction, 0, nullptr, &result), 1);
}

TEST_F(functions_Calls, NewBuildsFromThePrototypeSlotAndKeepsTheNewObject) {
  CScriptRef* f = ScriptFunction(0, 0);
  KWObjectBase* prototype = JS_InternalSlotObject(f, 0);
  BodyResult() = ObjVal(JS_NewObject());  // the constructor returns another object
  std::vector<RValue> args = {ObjVal(f)};
  RValue made = Handler("@@new@@", args, 1);
  ASSERT_EQ(made.Kind(), VALUE_OBJECT);
  EXPECT_NE(made.obj, BodyResult().obj) << "new yields the object it built";
  EXPECT_EQ(made.obj->m_prototype, prototype);
  ASSERT_EQ(Runs().size(), 1u);
  EXPECT_EQ(Runs()[0].self, made.obj) << "the body runs on the new object";

  // With a number in slot 0 there is no prototype to hand on. Construction still succeeds, and the
  // new object has a null prototype.
  RValue number = vm::Num(4);
  JS_WriteCell(JS_InternalSlot(f, 0), &number, kAttrConfigurableWritable);
  made = Handler("@@new@@", args, 1);
  ASSERT_EQ(made.Kind(), VALUE_OBJECT);
  EXPECT_EQ(made.obj->m_prototype, nullptr);
}

TEST_F(functions_Calls, NewAndInstanceofRefuseWhatTheyCannotUse) {
  CScriptRef* noConstructor = CreateFunctionObject(nullptr, 0, false);
  CScriptRef* f = ScriptFunction(0, 0);
  KWObjectBase* plain = JS_NewObject();
  // For instanceof, argument 0 is the function on the right-hand side and argument 1 the value on
  // the left, the reverse of how a script writes them.
  struct Case {
    const char* label;
    const char* builtin;
    std::vector<RValue> args;
    int32_t argc;
    const char* thrown;
  };
  std::vector<Case> cases = {
      {"new of a number", "@@new@@", {vm::Num(5)}, 1, "TypeError: Trying to construct something which isn't an object"},
      {"new of unset", "@@new@@", {vm::Unset()}, 1, "ReferenceError: Trying to find a constructor which does not exist"},
      {"new without arguments", "@@new@@", {}, 0, "TypeError: Trying to construct something which isn't an object"},
      {"new of a plain object", "@@new@@", {ObjVal(plain)}, 1,
       "TypeError: Trying to construct something that isn't a function"},
      {"new without construct hook", "@@new@@", {ObjVal(noConstructor)}, 1,
       "TypeError: Trying to construct something that does not have a constructor"},
      {"instanceof unset lhs", "@@instanceof@@", {ObjVal(f), vm::Unset()}, 2,
       "ReferenceError: lhs of instanceof does not exist"},
      {"instanceof of a number", "@@instanceof@@", {vm::Num(1), ObjVal(plain)}, 2,
       "TypeError: Trying to look for instances of something which isn't an object"},
      {"instanceof of a plain object", "@@instanceof@@", {ObjVal(plain), ObjVal(plain)}, 2,
       "TypeError: Trying to find instances of something which isn't a function (2)"},
      {"instanceof with one argument", "@@instanceof@@", {ObjVal(f)}, 1, "<nothing thrown>"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Only the pending error matters here, so the result is dropped. The error is cleared after
    // each case, or the next one would read it again.
    Handler(c.builtin, c.args, c.argc);
    EXPECT_EQ(PendingError(), c.thrown);
    ClearPending();
  }
  // A number in the prototype slot, which new accepts, makes instanceof throw.
  RValue number = vm::Num(4);
  JS_WriteCell(JS_InternalSlot(f, 0), &number, kAttrConfigurableWritable);
  std::vector<RValue> args = {ObjVal(f), ObjVal(plain)};
  Handler("@@instanceof@@", args, 2);
  EXPECT_EQ(PendingError(), "TypeError: Left-hand side of instanceof is not an object");
}

TEST_F(functions_Calls, InstanceofWalksThePrototypeChain) {
  CScriptRef* f = ScriptFunction(0, 0);
  // Two links separate child from the function's prototype: child, a middle object, then the
  // prototype. Checking only the direct parent would miss it.
  KWObjectBase* child = NewObjectWithPrototype(NewObjectWithPrototype(JS_InternalSlotObject(f, 0)));
  std::vector<RValue> args = {ObjVal(f), ObjVal(child)};
  EXPECT_EQ(Handler("@@instanceof@@", args, 2).real, 1);
  args[1] = ObjVal(JS_NewObject());
  EXPECT_EQ(Handler("@@instanceof@@", args, 2).real, 0);
  args[1] = ObjVal(JS_InternalSlotObject(f, 0));
  EXPECT_EQ(Handler("@@instanceof@@", args, 2).real, 0) << "the value itself is not on its own chain";
}

TEST_F(functions_Calls, AccessorsCallTheirHalvesWithTheTargetAsThis) {
  static KWObjectBase* setterSelf;
  static double setterValue;
  // The pair sits on the prototype while the write goes to an object that merely inherits it, so
  // the setter must be found on the chain and still be run with the inheriting object as this.
  KWObjectBase* pair = JS_CreateNativeAccessorPair(
      [](RValue& r, CInstance*, CInstance*, int32_t, RValue*) { r = vm::Num(42); },
      [](RValue&, CInstance* self, CInstance*, int32_t argc, RValue* args) {
        setterSelf = reinterpret_cast<KWObjectBase*>(self);
        // -1 marks a setter that was called without its value.
        setterValue = argc > 0 ? args[0].real : -1;
      });
  KWObjectBase* proto = JS_NewObject();
  proto->SetPropertyObject("p", pair, kAttrAll);
  KWObjectBase* target = NewObjectWithPrototype(proto);
  RValue five = vm::Num(5);
  JS_Put(target, &five, "p", true);
  EXPECT_EQ(setterSelf, target);
  EXPECT_EQ(setterValue, 5);
  RValue own;
  JS_GetOwnProperty(target, &own, "p");
  EXPECT_EQ(own.Kind(), VALUE_UNSET) << "the setter runs instead of a new property";
  RValue got;
  JS_Get(target, &got, "p");
  EXPECT_EQ(got.real, 42);

  // Built by hand with only slot 0, the getter half, filled in; slot 1, the setter half, stays
  // unset.
  KWObjectBase* getterOnly = JS_NewAccessorPair();
  RValue* half = JS_InternalSlot(getterOnly, 0);
  half->obj = CreateFunctionObject(nullptr, 0, false);
  half->kind = VALUE_ACCESSOR;
  KWObjectBase* o = JS_NewObject();
  o->SetPropertyObject("ro", getterOnly, kAttrAll);
  JS_Put(o, &five, "ro", true);
  EXPECT_EQ(PendingError(), "TypeError: NoMessage") << "no setter: the write is refused";
}

TEST_F(functions_Calls, BuiltinVariableAccessorsCallTheRunnersAccessorWithIndexZero) {
  static int32_t seenIndex;
  static double written;
  // These accessors have the runner's own shape: an instance, an array index and a value, with
  // success as the return. A script property has no index, so the wrapper must supply 0.
  KWObjectBase* pair = JS_CreateNativeAccessor(
      [](CInstance*, int32_t index, RValue* out) {
        seenIndex = index;
        *out = vm::Num(7);
        return true;
      },
      [](CInstance*, int32_t index, RValue* value) {
        seenIndex = index;
        written = value->real;
        return true;
      });
  KWObjectBase* o = JS_NewObject();
  o->SetPropertyObject("v", pair, kAttrEnumerable);
  // Set to a value the wrapper wouldn't pass, so that finding 0 afterwards proves the call
  // happened.
  seenIndex = -5;
  RValue got;
  JS_Get(o, &got, "v");
  EXPECT_EQ(got.real, 7);
  EXPECT_EQ(seenIndex, 0);
  RValue three = vm::Num(3);
  seenIndex = -5;
  JS_Put(o, &three, "v", false);
  EXPECT_EQ(written, 3);
  EXPECT_EQ(seenIndex, 0);

  KWObjectBase* readOnly = JS_CreateNativeAccessor([](CInstance*, int32_t, RValue* out) {
    *out = vm::Num(1);
    return true;
  }, nullptr);
  o->SetPropertyObject("r", readOnly, kAttrEnumerable);
  // Passes false as the last argument of JS_Put, where the previous test passed true for a pair
  // without a setter and got a TypeError. The value must stay 1.
  JS_Put(o, &three, "r", false);
  JS_Get(o, &got, "r");
  EXPECT_EQ(got.real, 1) << "a missing setter ignores the assignment";
}

using functions_Conversions = FunctionsTest;

TEST_F(functions_Conversions, ValueOfAndToStringDecideThePrimitive) {
  auto method = [](JSNativeBody body) { return CreateFunctionObject(body, 0, false); };
  KWObjectBase* five = JS_NewObject();
  five->SetPropertyObject("valueOf", method([](RValue& r, CInstance*, CInstance*, int32_t, RValue*) {
                            r = vm::Num(5);
                          }),
                          kAttrAll);
  RValue fv = ObjVal(five);
  RValue n = vm::Num(5);
  RValue out;
  // The return value is only a status, 0 for success; the answer to the comparison is in out. The
  // object equals 5 because its valueOf returns 5.
  ASSERT_EQ(JS_AbstractEquals(&out, &fv, &n), 0);
  EXPECT_EQ(out.real, 1);

  // Both methods give back the object itself, so neither yields a primitive, and both conversions
  // must return 1 without leaving an exception pending.
  KWObjectBase* stubborn = JS_NewObject();
  auto giveObject = [](RValue& r, CInstance* self, CInstance*, int32_t, RValue*) {
    r = ObjVal(reinterpret_cast<KWObjectBase*>(self));
  };
  stubborn->SetPropertyObject("valueOf", method(giveObject), kAttrAll);
  stubborn->SetPropertyObject("toString", method(giveObject), kAttrAll);
  RValue sv = ObjVal(stubborn);
  EXPECT_EQ(F_JS_ToString(&out, &sv), 1);
  EXPECT_EQ(ScriptObj_ToNumber(&out, &sv), 1);
  EXPECT_EQ(JS_ExceptionPending, 0) << "conversions report, their callers throw";
}

using functions_Operators = FunctionsTest;

TEST_F(functions_Operators, TypeofNamesEveryKind) {
  CScriptRef* f = CreateFunctionObject(nullptr, 0, false);
  struct Case {
    RValue value;
    const char* name;
  } cases[] = {
      {vm::Unset(), "undefined"},       {vm::Undef(), "undefined"},       {vm::OfKind(VALUE_NULL), "object"},
      {vm::Num(1), "number"},           {vm::I32(1), "number"},           {vm::I64(1), "number"},
      {vm::Str("s"), "string"},         {vm::Bool(1), "boolean"},         {ObjVal(f), "function"},
      {ObjVal(JS_NewObject()), "object"}, {vm::OfKind(VALUE_VEC3), "[[unknown]]"},
  };
  for (Case& c : cases) {
    std::vector<RValue> args = {c.value};
    EXPECT_EQ(TakeText(Handler("@@typeof@@", args, 1)), c.name) << c.name;
    Value_Free(&c.value);
  }
  std::vector<RValue> none;
  EXPECT_EQ(TakeText(Handler("@@typeof@@", none, 0)), "undefined");
}

TEST_F(functions_Operators, LiteralsReadMissingArgumentsAsUndefined) {
  // Names and values alternate in one flat list, so three arguments are a full pair and a name
  // without a value.
  std::vector<RValue> args = {vm::Str("a"), vm::Num(1), vm::Str("b")};
  RValue made = Handler("@@NewObject@@", args, 3);
  ASSERT_EQ(made.Kind(), VALUE_OBJECT);
  RValue a;
  RValue b;
  JS_GetOwnProperty(made.obj, &a, "a");
  JS_GetOwnProperty(made.obj, &b, "b");
  EXPECT_EQ(a.real, 1);
  EXPECT_EQ(a.flags, kAttrAll);
  EXPECT_EQ(b.Kind(), VALUE_UNDEFINED) << "an odd count leaves the last name undefined";
  for (RValue& v : args) Value_Free(&v);

  CScriptRef* getter = CreateFunctionObject(nullptr, 0, false);
  // The setter comes first and the getter second, while the pair stores the getter in slot 0 and
  // the setter in slot 1. One argument thus fills slot 1 only.
  std::vector<RValue> one = {ObjVal(getter)};
  RValue pair = Handler("@@NewProperty@@", one, 1);
  ASSERT_TRUE(JS_IsAccessorPairValue(&pair));
  EXPECT_EQ(JS_InternalSlot(pair.obj, 0)->Kind(), VALUE_UNSET) << "no getter argument";
  EXPECT_EQ(JS_InternalSlot(pair.obj, 1)->obj, getter) << "argument 0 is the setter";

  std::vector<RValue> values = {vm::Num(4), vm::Num(5)};
  RValue array = Handler("@@NewArray@@", values, 2);
  ASSERT_EQ(array.Kind(), VALUE_OBJECT);
  RValue element;
  JS_Get(array.obj, &element, "1");
  EXPECT_EQ(element.real, 5);

  std::vector<RValue> none;
  EXPECT_EQ(Handler("@@script_ref@@", none, 0).Kind(), VALUE_UNDEFINED) << "no script: untouched";
}

// The runner-array literal: a kind 2 array holding copies of every argument of the call, which
// goes with its value (the sanitizer's leak check sees one that stays behind).
using new_runner_array = FunctionsTest;
TEST_F(new_runner_array, HoldsACopyOfEachArgumentInOrder) {
  std::vector<RValue> args = {vm::Num(1), vm::Str("a"), vm::Undef()};
  RValue made = Handler("@@NewRZLArray@@", args, 3);
  for (RValue& v : args) Value_Free(&v);  // the copies outlive the caller's arguments
  ASSERT_EQ(made.Kind(), VALUE_ARRAY);
  ASSERT_NE(made.arr, nullptr);
  // All arguments go into a single row, one cell each, which gives 1 row of 3 cells here. With no
  // arguments there are no rows at all.
  ASSERT_EQ(made.arr->rowCount, 1);
  ASSERT_EQ(made.arr->rows[0].length, 3);
  const RValue* cells = made.arr->rows[0].cells;
  EXPECT_EQ(cells[0].Kind(), VALUE_REAL);
  EXPECT_EQ(cells[0].real, 1);
  EXPECT_EQ(Text(cells[1]), "a");
  EXPECT_EQ(cells[2].Kind(), VALUE_UNDEFINED);
  Value_Free(&made);

  std::vector<RValue> none;
  RValue empty = Handler("@@NewRZLArray@@", none, 0);
  EXPECT_EQ(empty.Kind(), VALUE_ARRAY) << "no arguments still make an array";
  // -1 stands for a missing array, which keeps it apart from an array that is there but has no
  // rows.
  EXPECT_EQ(empty.arr != nullptr ? empty.arr->rowCount : -1, 0);
  Value_Free(&empty);
}

TEST_F(functions_Operators, FailuresShowTheScriptsTextLiterally) {
  for (const char* name : {"$FAIL", "$ERROR", "ERROR", "testFailed"}) {
    ScriptErrorCatcher catcher;
    // If this text were used as a format string, its percent signs would be read as conversions
    // with no arguments behind them. It must come out unchanged from all four builtins.
    std::vector<RValue> args = {vm::Str("%s%n%d")};
    Handler(name, args, 1);
    EXPECT_EQ(catcher.TakeOne(), "%s%n%d") << name;
    Value_Free(&args[0]);
  }
}

TEST_F(functions_Operators, UnhandledThrowEndsInTheReport) {
  ScriptErrorCatcher catcher;
  RValue seven = vm::Num(7);
  // No handler is armed in this test, so the throw has nowhere to travel: it is reported at once
  // and unwinding stays 0. The exception still counts as pending until the end of a catch block
  // clears it.
  JS_Throw(&seven);
  EXPECT_EQ(catcher.TakeOne(), "Unable to find a handler for exception 7\nNO CALLSTACK\n");
  EXPECT_EQ(JS_Unwinding, 0);
  EXPECT_EQ(JS_ExceptionPending, 1);
  std::vector<RValue> none;
  Handler("@@finish_catch@@", none, 0);
  EXPECT_EQ(JS_ExceptionPending, 0);
}

TEST_F(functions_Operators, ThrowArmsTheInterpretersHandlerWhenThereIsOne) {
  // Static for the sake of the captureless hook, and therefore reset by hand, since a repeated run
  // of the test in one process would keep the old count.
  static int32_t asked;
  asked = 0;
  g_VM.vmArmExceptionHandler = [] {
    ++asked;
    return true;
  };
  ScriptErrorCatcher catcher;
  CScriptRef* f = ScriptFunction(0, 0);
  RValue text = vm::Str("boom");
  JS_Throw(&text);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(JS_Unwinding, 1) << "travelling to its handler";
  RValue result;
  JS_SetUndefined(&result);
  // Status 2 tells the caller that an exception is on its way, so it has to return without using
  // the result.
  EXPECT_EQ(JS_CallFunction(JS_NewObject(), &result, f, 0, nullptr), 2) << "callers return at once";
  EXPECT_TRUE(catcher.Take().empty());
  std::vector<RValue> none;
  const std::string passed = TakeText(Handler("@@finish_finally@@", none, 0));
  // The end of a finally block throws the pending value again: the hook is asked a second time and
  // the builtin yields the same "boom".
  EXPECT_EQ(asked, 2) << "a finally block passes the exception on";
  EXPECT_EQ(passed, "boom");
  Value_Free(&text);
}

TEST_F(functions_Operators, APendingExceptionAndThePrototypesSurviveACollection) {
  g_VM.vmArmExceptionHandler = [] { return true; };
  g_GCEnabled = true;
  // Nothing refers to this object, so it must go. Its disappearance shows that the collection did
  // run and that the other objects survived because something kept them.
  KWObjectBase* loose = JS_NewObject();
  JS_ThrowTypeError("kept");
  ASSERT_EQ(JS_PendingException.Kind(), VALUE_OBJECT);
  KWObjectBase* error = JS_PendingException.obj;
  GC_Collect(nullptr);
  // An object is live while the table entry at its own index points back at it. The bounds are
  // tested first, because the index may not name an entry.
  auto live = [](const KWObjectBase* o) {
    return o->m_tableIndex >= 0 && o->m_tableIndex < ObjectTable.capacity && ObjectTable.items[o->m_tableIndex] == o;
  };
  EXPECT_TRUE(live(error));
  EXPECT_TRUE(live(error->m_prototype)) << "the TypeError prototype";
  EXPECT_TRUE(live(g_JSPrototypes.object));
  EXPECT_FALSE(live(loose));
  g_GCEnabled = false;
}

using functions_ForIn = FunctionsTest;

// Runs a whole for-in loop through its three builtins: make the iterator, fetch names until
// something other than a string comes back, then delete it. A null or undefined subject gives no
// iterator, and so no names.
std::vector<std::string> Walk(const RValue& subject) {
  std::vector<RValue> args = {subject};
  vm::Result it;
  it.v = Handler("@@ForInIterator@@", args, 1);
  std::vector<std::string> names;
  if (it.v.Kind() != VALUE_ITERATOR) return names;
  std::vector<RValue> itArgs = {it.v};
  // The bound turns an iterator that never finishes into a failed comparison instead of a hang.
  for (int guard = 0; guard < 100; ++guard) {
    vm::Result name;
    name.v = Handler("@@ForInIteratorGetNext@@", itArgs, 1);
    if (name.v.Kind() != VALUE_STRING) break;
    names.push_back(Value_GetText(&name.v));
  }
  Handler("@@ForInIteratorDelete@@", itArgs, 1);
  // The iterator has just been deleted through itArgs, which names the same one. The value is
  // marked undefined so that it no longer stands for an iterator when it goes out of scope.
  it.v.kind = VALUE_UNDEFINED;
  return names;
}

TEST_F(functions_ForIn, WalksOwnThenInheritedNamesUnlessShadowed) {
  EXPECT_TRUE(Walk(vm::OfKind(VALUE_NULL)).empty());
  EXPECT_TRUE(Walk(vm::Undef()).empty());

  RValue two[2] = {vm::Num(1), vm::Num(2)};
  RValue arguments;
  JS_CreateArgumentsObject(&arguments, CreateFunctionObject(nullptr, 0, false), 2, two, false);
  EXPECT_EQ(Walk(arguments), (std::vector<std::string>{"0", "1"})) << "never length or callee";

  KWObjectBase* proto = JS_NewObject();
  KWObjectBase* o = NewObjectWithPrototype(proto);
  RValue one = vm::Num(1);
  RValue other = vm::Num(9);
  // An inherited name is left out when its value differs from the own one: "differs" is 1 here and
  // 9 on the prototype, and is listed once. "same" is 1 on both and is listed twice.
  o->SetPropertyValue("same", &one, kAttrAll);
  proto->SetPropertyValue("same", &one, kAttrAll);
  o->SetPropertyValue("differs", &one, kAttrAll);
  proto->SetPropertyValue("differs", &other, kAttrAll);
  o->SetPropertyValue("hidden", &one, kAttrConfigurableWritable);
  // Enumerable, yet still skipped: names of internal slots don't appear in a walk.
  o->SetPropertyValue("[[PrimitiveValue]]", &one, kAttrAll);
  std::vector<std::string> names = Walk(ObjVal(o));
  // Sorted so that the comparison doesn't depend on the order of the walk.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"differs", "same", "same"}));
}

TEST_F(functions_ForIn, ObjectsConvertToJsonWithoutFollowingCycles) {
  KWObjectBase* o = JS_NewObject();
  RValue self = ObjVal(o);
  // The object holds itself; the conversion must stop there and write null for the inner
  // reference.
  o->SetPropertyValue("self", &self, kAttrAll);
  json_object* node = Json_FromValue(&self);
  char* text = Json_WriteText(node, nullptr);
  EXPECT_STREQ(text, "{ \"self\": null }");
  MemoryManager::Release(text);
  json_object_put(node);

  KWObjectBase* inner = JS_NewObject();
  RValue innerValue = ObjVal(inner);
  RValue n = vm::Num(2);
  inner->SetPropertyValue("n", &n, kAttrAll);
  inner->SetPropertyValue("[[PrimitiveValue]]", &n, kAttrAll);
  KWObjectBase* outer = JS_NewObject();
  // The same object under two names isn't a cycle, so both places must show its contents in full.
  // The internal slot set above must be missing from them.
  outer->SetPropertyValue("a", &innerValue, kAttrAll);
  outer->SetPropertyValue("b", &innerValue, kAttrAll);
  RValue outerValue = ObjVal(outer);
  node = Json_FromValue(&outerValue);
  text = Json_WriteText(node, nullptr);
  const std::string written = text;
  EXPECT_NE(written.find("\"a\": { \"n\": 2.000000 }"), std::string::npos) << written;
  EXPECT_NE(written.find("\"b\": { \"n\": 2.000000 }"), std::string::npos) << "a shared object is no cycle: " << written;
  MemoryManager::Release(text);
  json_object_put(node);
}

using functions_Resources = FunctionsTest;

struct FakeTable {
  std::vector<const char*> names;  // null: no asset at that index
};
// Static because the table walks below are captureless lambdas and can reach the names only
// through a function.
FakeTable& Sprites() {
  static FakeTable t;
  return t;
}
FakeTable& Sounds() {
  static FakeTable t;
  return t;
}

TEST_F(functions_Resources, ResourceObjectMapsNamesToIndexesLaterTablesWinning) {
  // "shared" is index 2 among the sprites and 0 among the sounds. The sounds are written later, so
  // 0 is expected. The null leaves a gap at index 1, which must be skipped without shifting
  // "shared".
  Sprites().names = {"spr_a", nullptr, "shared"};
  Sounds().names = {"shared", "snd_b"};
  // A walk consists of three functions: how many indexes there are, whether one is in use, and its
  // name.
  Constant_SetAssetTableWalk(kAssetSprite, {[] { return static_cast<int32_t>(Sprites().names.size()); },
                                            [](int32_t i) { return Sprites().names[i] != nullptr; },
                                            [](int32_t i) { return Sprites().names[i]; }});
  Constant_SetAssetTableWalk(kAssetLegacySound, {[] { return static_cast<int32_t>(Sounds().names.size()); },
                                                 [](int32_t i) { return Sounds().names[i] != nullptr; },
                                                 [](int32_t i) { return Sounds().names[i]; }});
  KWObjectBase* global = JS_NewObject();
  g_GlobalObject = global;
  JS_CreateResourceObject();
  // The fake tables are taken out again as soon as the object is built, so later tests don't meet
  // these names.
  Constant_SetAssetTableWalk(kAssetSprite, {});
  Constant_SetAssetTableWalk(kAssetLegacySound, {});
  RValue resource;
  JS_GetOwnProperty(global, &resource, "resource");
  ASSERT_EQ(resource.Kind(), VALUE_OBJECT);
  EXPECT_EQ(resource.flags, kAttrEnumerable);
  struct Case {
    const char* name;
    double index;  // -1: absent
  } cases[] = {{"spr_a", 0}, {"shared", 0}, {"snd_b", 1}};
  for (const Case& c : cases) {
    RValue v;
    JS_GetOwnProperty(resource.obj, &v, c.name);
    EXPECT_EQ(v.real, c.index) << c.name;
    EXPECT_EQ(v.flags, kAttrEnumerable);
  }
  std::vector<std::string> names = Walk(resource);
  EXPECT_EQ(names.size(), 3u) << "the missing sprite has no property";
}

TEST_F(functions_Resources, GlobalVariablesStayOffTheInstances) {
  // Names must match exactly: argument15 is known and argument16 is not, while a capital letter or
  // a trailing blank makes "room" a different name.
  struct Case {
    const char* name;
    bool global;
  } cases[] = {{"room", true},          {"argument15", true},   {"view_yview", true}, {"lumenar_version", true},
               {"undefined", true},     {"application_surface", true},
               {"x", false},            {"image_index", false}, {"argument16", false}, {"Room", false},
               {"room ", false},        {"", false}};
  for (const Case& c : cases) EXPECT_EQ(IsBuiltinVariableName(c.name), c.global) << "'" << c.name << "'";

  // Fills the table of built-in variables from which the accessors are made, so it has to come
  // first; BuiltinVariable_FreeAll at the end undoes it.
  Variable_InitBuiltins();
  KWObjectBase* instanceLike = JS_NewObject();
  JS_CreateInstanceAccessors(reinterpret_cast<CInstance*>(instanceLike));
  RValue x;
  RValue room;
  JS_GetOwnProperty(instanceLike, &x, "x");
  JS_GetOwnProperty(instanceLike, &room, "room");
  EXPECT_TRUE(JS_IsAccessorPairValue(&x));
  EXPECT_EQ(x.flags, kAttrEnumerable);
  // "room" is global, so the instance gets no property for it, whereas "x" becomes an enumerable
  // accessor pair.
  EXPECT_EQ(room.Kind(), VALUE_UNSET);
  BuiltinVariable_FreeAll();
}

TEST_F(functions_Resources, InstancesGetAccessorsOnlyInScriptObjectMode) {
  Variable_InitBuiltins();
  for (const bool scriptObjectMode : {false, true}) {
    SCOPED_TRACE(scriptObjectMode ? "header flag bit 15 set" : "header flag bit 15 clear");
    // Has to be set before the instance is created, because the accessors are already expected
    // right after construction. "room" stays absent in both modes.
    g_GCEnabled = scriptObjectMode;
    auto* instance = new CInstance(0, 0, 100123, -1, false);
    RValue x;
    RValue room;
    JS_DefaultGetOwnProperty(instance, &x, "x");
    JS_DefaultGetOwnProperty(instance, &room, "room");
    EXPECT_EQ(JS_IsAccessorPairValue(&x), scriptObjectMode);
    EXPECT_EQ(room.Kind(), VALUE_UNSET);
    delete instance;
  }
  // The loop ends with the mode switched on, so it is switched off here for the tests that follow.
  g_GCEnabled = false;
  BuiltinVariable_FreeAll();
}

}  // namespace
