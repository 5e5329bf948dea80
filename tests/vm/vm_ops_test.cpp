#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <cstdio>
#include <string>
#include <vector>

#include "room/activation.h"
#include "room/running_room.h"
#include "runtime/math_builtins.h"
#include "world/instance.h"
#include "world/objects_fixture.h"
#include "scriptobj/functions.h"
#include "scriptobj/property_access.h"
#include "support/script_error_catcher.h"
#include "vm/vm_ops.h"
#include "vm_fixture.h"

namespace {

std::string Shown(const RValue& v) {
  char text[64];
  switch (v.Kind()) {
    case VALUE_REAL:
      std::snprintf(text, sizeof text, "%.17g", v.real);
      return text;
    case VALUE_INT32:
      return "i " + std::to_string(v.v32);
    case VALUE_INT64:
      return "l " + std::to_string(v.v64);
    case VALUE_BOOL:
      return v.real != 0 ? "1" : "0";
    case VALUE_STRING:
      return "\"" + std::string(Value_GetText(&v) != nullptr ? Value_GetText(&v) : "") + "\"";
    default:
      return "kind " + std::to_string(v.Kind());
  }
}

class vm_ops : public VMTest {
 protected:
  void SetUp() override {
    VMTest::SetUp();
    Builtin("vmtest_ab", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
      Value_CreateString(&result, "ab");
    });
    Builtin("vmtest_big", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result = RealOf(1e12); });
    Builtin("vmtest_five", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
      Value_CreateString(&result, "5");
    });
    Builtin("vmtest_True", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
      Value_CreateString(&result, "True");
    });
    Builtin("vmtest_decimal", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
      Value_CreateString(&result, "1.5");
    });
    Builtin("vmtest_nothing", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Value_Clear(&result); });
  }
  // Runs "left; right; op; ret" and answers the result or the error raised.
  std::string Eval(const std::string& left, const std::string& right, const std::string& op, const std::string& ret) {
    ScriptErrorCatcher catcher;
    std::vector<CCode*> units = Assemble(".code main\n" + left + "\n" + right + "\n" + op + "\n" + ret + "\n");
    RValue result = Run(units[0]);
    const std::string error = catcher.TakeOne();
    const std::string shown = error.empty() ? Shown(result) : error;
    Value_Free(&result);
    return shown;
  }
};

}  // namespace

TEST_F(vm_ops, ArithmeticByTypePair) {
  const std::string ab = "call.i vmtest_ab 0";
  struct Case {
    const char* left;
    const char* right;
    const char* op;
    const char* ret;
    const char* want;
  } cases[] = {
      {"push.i 2147483647", "push.i 1", "add.i.i", "ret.i", "i -2147483648"},
      {"push.i 2147483647", "push.l 1", "add.l.i", "ret.l", "l 2147483648"},
      {"push.b 1", "push.i 1", "add.i.b", "ret.i", "DoAdd :: Execution Error"},
      {"push.b 1\nconv.b.v", "push.i 1", "add.i.v", "ret.v", "2"},
      {"push.d 0.5", "push.i 2", "sub.i.d", "ret.d", "-1.5"},
      {"push.d 1.0", "push.d 0.0", "div.d.d", "ret.d", "inf"},
      {"push.i 1", "push.i 0", "div.i.i", "ret.i", "DoDiv :: Divide by zero"},
      {"push.i -2147483648", "push.i -1", "div.i.i", "ret.i", "i -2147483648"},
      {"push.i -2147483648", "push.i -1", "mod.i.i", "ret.i", "i 0"},
      {"push.i -2147483648", "push.i -1", "rem.i.i", "ret.i", "i -2147483648"},
      {"push.l -9223372036854775808", "push.l -1", "div.l.l", "ret.l", "l -9223372036854775808"},
      {"push.i 5", "push.d 0.5", "rem.d.i", "ret.d", "DoRem :: Divide by zero"},
      {"push.i 7", "push.i 2", "rem.i.i", "ret.i", "i 3"},
      {"push.i -7", "push.i 2", "rem.i.i", "ret.i", "i -3"},
      {"push.d 7.9", "push.d 2.5", "rem.d.d", "ret.d", "3"},
      {"push.d 5.0", "push.d 1e-11", "mod.d.d", "ret.d", "DoMod :: Divide by zero"},
      {"push.d -7.5", "push.i 2", "mod.i.d", "ret.d", "-1.5"},
      {"push.i 3", ab.c_str(), "mul.v.i", "ret.v", "\"ababab\""},
      {"push.i -1", ab.c_str(), "mul.v.i", "ret.v", "\"\""},
      {"push.i 0", ab.c_str(), "mul.v.i", "ret.v", "\"\""},
      {ab.c_str(), "push.i 3", "mul.i.v", "ret.v", "DoMul :: Execution Error"},
      {"call.i vmtest_big 0", ab.c_str(), "mul.v.v", "ret.v", "DoMul :: Execution Error"},
      {ab.c_str(), ab.c_str(), "add.v.v", "ret.v", "\"abab\""},
      {ab.c_str(), "push.i 1", "sub.i.v", "ret.v", "DoSub :: Execution Engine - Cannot operate on string type"},
      {"push.b 1", "push.i 1", "mul.i.b", "ret.i", "DoMul :: Execution Error"},
      {"push.i 2", "call.i vmtest_big 0", "add.v.i", "ret.v", "1000000000002"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.left, c.right, c.op, c.ret), c.want) << c.left << " " << c.op << " " << c.right;
  }
}

TEST_F(vm_ops, EngineComparisonsAndConversions) {
  const std::string ab = "call.i vmtest_ab 0";
  struct Case {
    const char* left;
    const char* right;
    const char* op;
    const char* ret;
    const char* want;
  } cases[] = {
      {"push.d 0.30000000000000004", "push.d 0.3", "set.d.d 3", "ret.b", "1"},
      {"push.d 0.4", "push.b 0", "set.b.d 3", "ret.b", "1"},
      {"push.d 5", "call.i vmtest_five 0", "set.v.d 3", "ret.b", "0"},  // a number never equals a text
      {"push.d 5", "call.i vmtest_five 0", "set.v.d 4", "ret.b", "1"},
      {"push.b 1", ab.c_str(), "set.v.b 3", "ret.b", "1"},  // a non-null string counts as 1
      {"push.b 1\nconv.b.v", ab.c_str(), "set.v.v 3", "ret.b", "0"},  // a bool in a value is a number
      {ab.c_str(), ab.c_str(), "set.v.v 3", "ret.b", "1"},
      {ab.c_str(), "push.i 3", "set.i.v 6", "ret.b", "0"},
      {"push.l 5", "push.i 4", "set.i.l 6", "ret.b", "1"},
  };
  for (const Case& c : cases) {
    // ret.b of the pushed boolean comes back as a bool value.
    std::string got = Eval(c.left, c.right, c.op, c.ret);
    EXPECT_EQ(got, std::string(c.want) == "1" ? "1" : "0") << c.left << " " << c.op << " " << c.right;
  }
  // The epsilon widens equality and narrows the orders.
  const double saved = g_MathEpsilon;
  g_MathEpsilon = 0.5;
  EXPECT_EQ(Eval("push.i 1", "push.d 1.4", "set.d.i 3", "ret.b"), "1");
  EXPECT_EQ(Eval("push.i 1", "push.d 1.4", "set.d.i 1", "ret.b"), "0");
  g_MathEpsilon = saved;

  struct Conv {
    const char* value;
    const char* op;
    const char* ret;
    const char* want;
  } convs[] = {
      {"push.f 2.75", "conv.f.d", "ret.d", "2"},
      {"push.f 2.75", "conv.f.v", "ret.v", "2.75"},
      {"push.i 7", "conv.i.s", "ret.s", "\"7\""},
      {"push.d 2.5", "conv.d.s", "ret.s", "\"2.5\""},
      {"push.b 1", "conv.b.s", "ret.s", "\"true\""},
      {"push.l 5000000000", "conv.l.i", "ret.i", "i 705032704"},
      {"push.d -2.9", "conv.d.i", "ret.i", "i -2"},
      {"push.d 0.6", "conv.d.b", "ret.b", "1"},
      {"call.i vmtest_True 0\nconv.v.s", "conv.s.b", "ret.b", "0"},  // only "true" itself is true
      {"call.i vmtest_nothing 0", "conv.v.s", "ret.s", "\"false\""},
      {"call.i vmtest_nothing 0", "conv.v.d", "ret.d", "0"},
      {"call.i vmtest_decimal 0", "conv.v.d", "ret.d", "1.5"},
  };
  for (const Conv& c : convs) EXPECT_EQ(Eval(c.value, "", c.op, c.ret), c.want) << c.value << " " << c.op;
  // Texts read and numbers print in the C locale whatever the process's.
  const std::string savedLocale = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) {
    EXPECT_EQ(Eval("call.i vmtest_decimal 0\nconv.v.s\nconv.s.d", "", "conv.d.s", "ret.s"), "\"1.5\"");
  }
  std::setlocale(LC_ALL, savedLocale.c_str());
}

TEST_F(vm_ops, BitwiseAndShifts) {
  struct Case {
    const char* left;
    const char* right;
    const char* op;
    const char* ret;
    const char* want;
  } cases[] = {
      {"push.i 1", "push.i 33", "shl.i.i", "ret.i", "i 2"},
      {"push.l 1", "push.l 33", "shl.l.l", "ret.l", "l 8589934592"},
      {"push.l 1", "push.l 64", "shl.l.l", "ret.l", "l 0"},
      {"push.d -8.0", "push.i 1", "shr.i.d", "ret.d", "1.8446744073709552e+19"},
      {"push.i -8", "push.i 1", "shr.i.i", "ret.i", "i -4"},
      {"push.b 1", "push.b 0", "and.b.b", "ret.b", "0"},
      {"push.b 1", "push.b 0", "or.b.b", "ret.b", "1"},
      {"push.i 6", "push.i 3", "xor.i.i", "ret.i", "i 5"},
      {"push.d 6.9", "push.i 3", "and.i.d", "ret.d", "2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.left, c.right, c.op, c.ret), c.want) << c.left << " " << c.op << " " << c.right;
  }
  // The unsigned form (bit 15): the top bit cleared after the shift.
  EXPECT_EQ(Eval("push.i -8", "push.i 1", ".word 0x14228000", "ret.i"), "i 2147483644");
  EXPECT_EQ(Eval("push.i 5", "", "neg.i", "ret.i"), "i -5");
  EXPECT_EQ(Eval("push.i 0", "", "not.b", "ret.b"), "1");
  EXPECT_EQ(Eval("push.i -2147483648", "", "neg.i", "ret.i"), "i -2147483648");
}

TEST_F(vm_ops, ArgumentsLocalsAndARecursiveScript) {
  std::vector<CCode*> units = Assemble(
      ".code main\npush.d 15\nconv.d.v\ncall.i fib 1\nret.v\n"
      ".code fib\n"
      "push.v arg.#0\npush.d 2\nset.d.v 1\nbf recurse\npush.v arg.#0\nret.v\n"
      "recurse:\n"
      "push.v arg.#0\npush.d 1\nsub.d.v\ncall.i fib 1\n"
      "push.v arg.#0\npush.d 2\nsub.d.v\ncall.i fib 1\n"
      "add.v.v\nret.v\n"
      ".script fib fib\n");
  RValue result = Run(units[0]);
  EXPECT_EQ(Shown(result), "610");

  // Argument 2 of three is the third; argument 5 of three reads undefined and a write to it is
  // dropped.
  RValue args[3] = {RealOf(1), RealOf(2), RealOf(3)};
  units = Assemble(".code main\npush.d 9\nconv.d.v\npop.v.v arg.#5\npush.v arg.#2\nret.v\n");
  result = Run(units[0], 3, args);
  EXPECT_EQ(Shown(result), "3");
  units = Assemble(".code main\npush.v arg.#5\nret.v\n");
  result = Run(units[0], 3, args);
  EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);

  // A local slot keeps what was stored (the fast path) and a string's reference.
  units = Assemble(
      ".code main locals=2\ncall.i vmtest_ab 0\npop.v.v local.#100001\npush.v local.#100001\ndup.v 0\n"
      "add.v.v\nret.v\n");
  result = Run(units[0]);
  EXPECT_EQ(Shown(result), "\"abab\"");
  Value_Free(&result);

  ScriptErrorCatcher catcher;
  units = Assemble(".code main\npush.d 1\nconv.d.v\npop.v.v all.#100001\nexit\n");
  Run(units[0]);
  EXPECT_EQ(catcher.TakeOne().rfind("Pop :: Execution Error - Variable references invalid object (-3).", 0), 0u);
  units = Assemble(".code main\npush.v noone.#100001\nret.v\n");
  Run(units[0]);
  const std::string message = catcher.TakeOne();
  EXPECT_NE(message.find("not set before reading it."), std::string::npos) << message;
  // local[0] = 1, then a read of local[5]: the array's latch names the element and the bounds.
  units = Assemble(
      ".code main locals=2\npush.d 1\nconv.d.v\npush.i 0\n.word 0x4555FFF9\n.word 0x200186A1\n"
      "push.i 5\n.word 0xC005FFF9\n.word 0x200186A1\nret.v\n");
  Run(units[0]);
  EXPECT_EQ(catcher.TakeOne().rfind("Push :: Execution Error - Variable Index [0,5] out of range [1,1] - -7.", 0), 0u);
}

TEST_F(vm_ops, WithBlocksOverNooneSelfAndAnObject) {
  static std::vector<KWObjectBase*> visits;
  visits.clear();
  Builtin("vmtest_visit", [](RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
    visits.push_back(reinterpret_cast<KWObjectBase*>(self));
    Value_Clear(&result);
  });
  Builtin("vmtest_object", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    JS_SetObject(&result, JS_NewObject());
  });
  const std::string block = "call.i vmtest_visit 0\npopz.v\n";
  // noone: the block is skipped; self: visited once; afterwards self is back.
  std::vector<CCode*> units = Assemble(".code main\npushi.e -4\npushenv end\nbody:\n" + block +
                                       "end:\npopenv body\n" + block + "exit\n");
  Run(units[0]);
  EXPECT_EQ(visits, std::vector<KWObjectBase*>{nullptr});
  visits.clear();
  units = Assemble(".code main\npushi.e -1\npushenv end\nbody:\n" + block + "end:\npopenv body\nexit\n");
  Run(units[0]);
  EXPECT_EQ(visits.size(), 1u);
  // A script object runs the block once as self; a break leaves at once.
  visits.clear();
  units = Assemble(".code main\ncall.i vmtest_object 0\npushenv.v end\nbody:\n" + block +
                   "popenv.break\nb out\nend:\npopenv body\nout:\n" + block + "exit\n");
  Run(units[0]);
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_NE(visits[0], nullptr);
  EXPECT_EQ(visits[1], nullptr);
  // An exit inside the block, at top level and from a called script, leaves its list behind
  // for no one: the leak checker sees it freed.
  units = Assemble(".code main\npushi.e -1\npushenv end\nbody:\nexit\nend:\npopenv body\nexit\n"
                   ".code inner\npushi.e -1\npushenv e2\nb2:\nexit\ne2:\npopenv b2\nexit\n"
                   ".code outer\ncall.i inner 0\npopz.v\nexit\n.script inner inner\n");
  Run(units[0]);
  Run(units[2]);
}

TEST_F(vm_ops, ScriptObjectForms) {
  const std::string ab = "call.i vmtest_ab 0";
  struct Case {
    const char* left;
    const char* right;
    const char* op;
    const char* ret;
    const char* want;
  } cases[] = {
      {"push.i 1", ab.c_str(), "add.v.i mode=1", "ret.v", "\"1ab\""},
      {"push.i 1", "push.d 2", "add.d.i mode=2", "ret.v", "3"},
      {"push.d 5", "push.d 0", "mod.d.d mode=1", "ret.v", "nan"},
      {"push.d 5", "push.d inf", "mod.d.d mode=1", "ret.v", "5"},
      {"push.i -8", "push.i 1", "shr.i.i mode=1", "ret.v", "-4"},
      {"push.i 1", "push.i 2", "set.i.i 7", "ret.b", "1"},
      {"push.i 2", "push.i 2", "set.i.i 14", "ret.b", "1"},
      {"push.d 1", ab.c_str(), "set.v.d 12", "ret.b", "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.left, c.right, c.op, c.ret), c.want) << c.left << " " << c.op << " " << c.right;
  }
  EXPECT_EQ(Eval("push.i 0", "", ".word 0x07420100", "ret.b"), "0");  // conv mode 1: ToBoolean(0)
  EXPECT_EQ(Eval("push.b 1", "", ".word 0x07540200", "ret.v"), "1");  // conv mode 2: ToNumber(true)
}

namespace {

KWObjectBase* g_parent = nullptr;
KWObjectBase* g_child = nullptr;

}  // namespace

// Reads, stores and deletes through a script object's properties (-9) and computed members (-10):
// own and inherited values, a read-only one, and values that name no object.
TEST_F(vm_ops, ScriptObjectPropertiesAndMembers) {
  Builtin("vmtest_proto", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    g_parent = JS_NewObject();
    g_parent->SetPropertyReal("inherited", 3, kValueFlagEnumerable | kValueFlagConfigurable | kValueFlagWritable);
    g_child = JS_NewObject();
    g_child->m_prototype = g_parent;
    g_child->SetPropertyReal("fixed", 1, kValueFlagEnumerable | kValueFlagConfigurable);
    JS_SetObject(&result, g_child);
  });
  Builtin("vmtest_key", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    Value_CreateString(&result, "inherited");
  });
  Builtin("vmtest_undefined", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Value_Clear(&result); });
  Builtin("vmtest_unset", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    Value_Clear(&result);
    result.kind = VALUE_UNSET;
  });
  KWObjectBase* names = JS_NewObject();
  const std::string inherited = std::to_string(100000 + Variable_SlotOfNameAdd(names, "inherited"));
  const std::string fixed = std::to_string(100000 + Variable_SlotOfNameAdd(names, "fixed"));
  const std::string object = "call.i vmtest_proto 0\npop.v.v local.#100001\n";
  const std::string self = "push.v local.#100001\n";
  auto store = [&](const std::string& value, const std::string& target) {
    return "push.d " + value + "\nconv.d.v\n" + self + "pop.v.v " + target + "\n";
  };
  struct Case {
    const char* what;
    std::string code;
    const char* want;
  } cases[] = {
      {"an inherited value", self + "push.v -9.#" + inherited + "\nret.v\n", "3"},
      {"an own value shadows it", store("9", "-9.#" + inherited) + self + "push.v -9.#" + inherited + "\nret.v\n", "9"},
      {"a read-only value stays", store("5", "-9.#" + fixed) + self + "push.v -9.#" + fixed + "\nret.v\n", "1"},
      {"delete answers true", store("9", "-9.#" + inherited) + self + "pop.v.~ -9.#" + inherited + "\nret.b\n", "1"},
      {"and the inherited value shows again",
       store("9", "-9.#" + inherited) + self + "pop.v.~ -9.#" + inherited + "\npopz.b\n" + self + "push.v -9.#" +
           inherited + "\nret.v\n",
       "3"},
      {"a member by its key", "call.i vmtest_key 0\n" + self + "push.v -10.#100000\nret.v\n", "3"},
      {"a member stored by its key",
       "push.d 4\nconv.d.v\ncall.i vmtest_key 0\n" + self + "pop.v.v -10.#100000\n" + self + "push.v -9.#" + inherited +
           "\nret.v\n",
       "4"},
      {"a property of undefined", "call.i vmtest_undefined 0\npush.v -9.#" + inherited + "\nret.v\n",
       "cannot be resolved."},
      {"a store into undefined", "push.d 1\nconv.d.v\ncall.i vmtest_undefined 0\npop.v.v -9.#" + inherited + "\nexit\n",
       "cannot be resolved."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JS_ExceptionState_Reset();
    std::vector<CCode*> units = Assemble(".code main locals=2\n" + object + c.code);
    RValue result = Run(units[0]);
    // A throw nobody catches leaves its error object pending.
    const std::string error = ThrownMessage();
    const std::string got = error.empty() ? Shown(result) : error;
    EXPECT_NE(got.find(c.want), std::string::npos) << got;
    if (std::string(c.want) != "cannot be resolved.") {
      EXPECT_EQ(got, c.want);
    }
    Value_Free(&result);
  }
  // Deleting through an object that was never found is a ReferenceError, by name and by key.
  for (const std::string& code : {"call.i vmtest_unset 0\npop.v.~ -9.#" + inherited + "\nret.b\n",
                                  std::string("call.i vmtest_key 0\ncall.i vmtest_unset 0\npop.v.~ -10.#100000\nret.b\n")}) {
    JS_ExceptionState_Reset();
    std::vector<CCode*> units = Assemble(".code main\n" + code);
    RValue result = Run(units[0]);
    EXPECT_EQ(ThrownMessage(), "Cannot find variable to delete") << code;
    RValue name;
    Value_Clear(&name);
    if (JS_PendingException.Kind() == VALUE_OBJECT) ScriptObj_GetProperty(JS_PendingException.obj, &name, "name");
    EXPECT_STREQ(name.Kind() == VALUE_STRING ? Value_GetText(&name) : "", "ReferenceError") << code;
    Value_Free(&name);
    Value_Free(&result);
  }
  JS_ExceptionState_Reset();
  // The own store left the prototype's value alone.
  ASSERT_NE(g_parent, nullptr);
  EXPECT_EQ(g_parent->FindPropertyByName("inherited")->real, 3);

  // With bad references ignored, a property of undefined reads undefined.
  g_VMIgnoreBadRefs = true;
  std::vector<CCode*> units =
      Assemble(".code main\ncall.i vmtest_undefined 0\npush.v -9.#" + inherited + "\nret.v\n");
  RValue result = Run(units[0]);
  g_VMIgnoreBadRefs = false;
  EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
}

// Locals of outer scopes (-12), the scope chain (-11) and arguments of outer scopes (-13 with a
// depth), with the units running in locals whose outer scope the test builds.
TEST_F(vm_ops, OuterScopesAndTheirArguments) {
  KWObjectBase* outer = Locals_Create(4);
  RValue args[3] = {RealOf(10), RealOf(20), RealOf(30)};
  RValue made;
  Value_Clear(&made);
  JS_CreateArgumentsObject(&made, nullptr, 3, args, false);
  *outer->GetSlotDirect(0) = made;
  RValue fortyTwo = RealOf(42);
  fortyTwo.flags = kValueFlagConfigurable;
  *outer->GetSlotDirect(3) = fortyTwo;
  auto run = [&](const std::string& code) {
    ScriptErrorCatcher catcher;
    std::vector<CCode*> units = Assemble(".code main locals=2\n" + code);
    KWObjectBase* inner = Locals_Create(2);
    inner->m_outerScope = outer;
    RValue result;
    Value_Clear(&result);
    result.kind = VALUE_UNSET;
    VM_ExecuteCode(units[0], nullptr, nullptr, &result, inner, 0, nullptr, nullptr);
    const std::string error = catcher.TakeOne();
    const std::string got = error.empty() ? Shown(result) : error;
    Value_Free(&result);
    return got;
  };
  // Argument 1 one scope out; argument 5 of three there reads undefined.
  EXPECT_EQ(run("push.v arg.#257\nret.v\n"), "20");
  EXPECT_EQ(run("push.d 7\nconv.d.v\npop.v.v arg.#258\npush.v arg.#258\nret.v\n"), "7");
  EXPECT_EQ(run("push.v arg.#261\nret.v\n"), "kind 5");
  // No scope two out: the read is unset, the store an error naming the argument and the depth.
  EXPECT_NE(run("push.v arg.#513\nret.v\n").find("not set before reading it."), std::string::npos);
  EXPECT_EQ(run("push.d 7\nconv.d.v\npop.v.v arg.#513\nexit\n"),
            "Unable to find any instance for argument scope '1 / 2'");

  // A local the unit's own locals lack is found one scope out, read, written and deleted there.
  EXPECT_EQ(run("push.v -12.#100003\nret.v\n"), "42");
  EXPECT_EQ(run("pop.v.~ -12.#100003\nret.b\n"), "1");
  EXPECT_EQ(outer->GetSlotDirect(3)->Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(run("push.d 5\nconv.d.v\npop.v.v -12.#100003\npush.v -12.#100003\nret.v\n"), "5");
  EXPECT_EQ(run("pop.v.~ -12.#100003\nret.b\n"), "0");  // a stored value is not configurable
  // A slot no scope has set takes no store.
  EXPECT_EQ(run("push.d 5\nconv.d.v\npop.v.v -12.#100002\nexit\n").rfind("Pop :: Execution Error - Variable set failed", 0),
            0u);

  // The scope chain from its head.
  KWObjectBase* const savedHead = g_ScopeHead;
  g_ScopeHead = outer;
  EXPECT_EQ(run("push.d 6\nconv.d.v\npop.v.v -11.#100002\npush.v -11.#100002\nret.v\n"), "6");
  g_ScopeHead = savedHead;
}

namespace {

struct WithVisit {
  KWObjectBase* self;
  KWObjectBase* other;
  bool operator==(const WithVisit&) const = default;
};
std::vector<WithVisit> g_withVisits;

KWObjectBase* AsObject(CInstance* i) { return reinterpret_cast<KWObjectBase*>(i); }

// Cells of the memory manager's pool that holds a with-list of `n` instances, in use now.
int32_t ListCellsInUse(size_t n) {
  MemoryManager_FlushThreadCache();
  void* probe = Memory_Alloc(n * sizeof(void*));
  CBucketBase* pool = MemoryManager::FindPool(probe);
  Memory_Free(probe);
  MemoryManager_FlushThreadCache();
  return pool != nullptr ? pool->m_used : -1;
}

}  // namespace

// with over instances of a running room: visit orders, instances waiting in the object-change and
// activation queues, and the list of five freed by a break and by an exit.
TEST_F(vm_ops, WithBlocksOverInstancesOfARoom) {
  Builtin("vmtest_visit_pair", [](RValue& result, CInstance* self, CInstance* other, int32_t, RValue*) {
    g_withVisits.push_back(WithVisit{AsObject(self), AsObject(other)});
    Value_Clear(&result);
  });
  {
    objfix::GameScope game;
    objfix::ArchiveImage image;
    // 0 obj_three, 1 obj_two, 2 obj_waiting, 3 obj_five, 4 obj_spare
    ASSERT_TRUE(objfix::LoadObjects(image, {objfix::Object("obj_three"), objfix::Object("obj_two"),
                                            objfix::Object("obj_waiting"), objfix::Object("obj_five"),
                                            objfix::Object("obj_spare")}));
    game.StartRoom();
    CInstance* i1 = g_RunRoom->AddInstance(0, 0, 0);
    CInstance* i2 = g_RunRoom->AddInstance(0, 0, 0);
    CInstance* i3 = g_RunRoom->AddInstance(0, 0, 0);
    CInstance* p1 = g_RunRoom->AddInstance(0, 0, 1);
    CInstance* p2 = g_RunRoom->AddInstance(0, 0, 1);
    CInstance* placed = g_RunRoom->AddInstance(0, 0, 2);
    // One waits for its activation, one for its change of object: neither is in obj_waiting's
    // lists yet.
    CInstance* woken = g_RunRoom->AddInstance(0, 0, 2);
    objfix::SetActive(woken, false);
    Activation_Activate(woken);
    CInstance* changed = g_RunRoom->AddInstance(0, 0, 4);
    changed->ChangeObject(2);
    CInstance* fifth = nullptr;
    for (int32_t k = 0; k < 5; ++k) fifth = g_RunRoom->AddInstance(0, 0, 3);

    const std::string block = "call.i vmtest_visit_pair 0\npopz.v\n";
    auto unit = [&](int32_t target, const std::string& body) {
      return Assemble(".code main\npushi.e " + std::to_string(target) + "\npushenv end\nbody:\n" + body +
                      "end:\npopenv body\nout:\n" + block + "exit\n")[0];
    };
    auto run = [&](CCode* code) {
      g_withVisits.clear();
      VM_ExecuteCode(code, AsObject(i1), nullptr, nullptr, nullptr, 0, nullptr, nullptr);
      return g_withVisits;
    };
    auto with = [&](int32_t target, const std::string& body) { return run(unit(target, body)); };
    // After the block, self and other are the code's own again (the last visit).
    const WithVisit after{AsObject(i1), nullptr};
    EXPECT_EQ(with(0, block), (std::vector<WithVisit>{{AsObject(i3), AsObject(i1)},
                                                      {AsObject(i2), AsObject(i1)},
                                                      {AsObject(i1), AsObject(i1)},
                                                      after}));
    EXPECT_EQ(with(1, block),
              (std::vector<WithVisit>{{AsObject(p1), AsObject(i1)}, {AsObject(p2), AsObject(i1)}, after}));
    EXPECT_EQ(with(-4, block), (std::vector<WithVisit>{after}));
    // The queued instances are taken after the object's own, so they are visited first.
    EXPECT_EQ(with(2, block), (std::vector<WithVisit>{{AsObject(woken), AsObject(i1)},
                                                      {AsObject(changed), AsObject(i1)},
                                                      {AsObject(placed), AsObject(i1)},
                                                      after}));

    // A break and an exit out of five: the list goes with the block; self comes back after the
    // break. Each unit runs once first, so what it keeps (its prepared tables) is made.
    CCode* breaking = unit(3, block + "popenv.break\nb out\n");
    CCode* exiting = unit(3, block + "exit\n");
    run(breaking);
    run(exiting);
    const int32_t before = ListCellsInUse(5);
    EXPECT_EQ(run(breaking), (std::vector<WithVisit>{{AsObject(fifth), AsObject(i1)}, after}));
    EXPECT_EQ(ListCellsInUse(5), before);
    EXPECT_EQ(run(exiting), (std::vector<WithVisit>{{AsObject(fifth), AsObject(i1)}}));
    EXPECT_EQ(ListCellsInUse(5), before);
  }
  // The game's scope emptied the builtin table.
  JS_RegisterOperators();
}

// The script-object forms name the operator and the side when an operand is missing (an operand
// type that takes no stack bytes reads as missing).
TEST_F(vm_ops, ScriptObjectFormsNameAMissingOperand) {
  struct Case {
    const char* code;
    const char* want;
  } cases[] = {
      {"push.d 1\nadd.~.d mode=1", "could not find variable after '+' operator"},
      {"push.d 1\nadd.d.~ mode=1", "could not find variable before '+' operator"},
      {"push.d 1\nadd.~.d mode=2", "could not find variable after '+'"},
      {"push.d 1\nsub.d.~ mode=1", "could not find variable before '-'"},
      {"push.d 1\nmul.~.d mode=1", "could not find lhs variable on multiply"},
      {"push.d 1\nshl.~.d mode=1", "could not find variable after '<<'"},
      {"neg.~ mode=1", "could not find lhs variable in unary-"},
      {"not.~ mode=2", "could not find lhs variable in binary not"},
  };
  for (const Case& c : cases) {
    JS_ExceptionState_Reset();
    std::vector<CCode*> units = Assemble(std::string(".code main\n") + c.code + "\npopz.v\nexit\n");
    RValue result = Run(units[0]);
    EXPECT_EQ(ThrownMessage(), c.want) << c.code;
    Value_Free(&result);
  }
}

// debug_event's switches reach the interpreter's own flags through its record.
TEST_F(vm_ops, DebugSwitchesReachTheInterpreter) {
  g_VM.setVMTrace(true);
  g_VM.setVMIgnoreBadRefs(true);
  g_VM.setVMMultithreadGC(true);
  EXPECT_TRUE(g_VMTrace && g_VMIgnoreBadRefs && g_VMMultithreadGC);
  g_VM.setVMTrace(false);
  g_VM.setVMIgnoreBadRefs(false);
  g_VM.setVMMultithreadGC(false);
  EXPECT_FALSE(g_VMTrace || g_VMIgnoreBadRefs || g_VMMultithreadGC);
}

// The fused forms decide one kind at a time; their answers are the table's for every kind, around
// both edges of the epsilon, for a negative epsilon and for NaN.
TEST(vm_decide, EachKindAnswersAsTheTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double e : {1e-5, 0.0, -1e-5}) {
    for (double d : {-1.0, -2e-5, -1e-5, -5e-6, 0.0, 5e-6, 1e-5, 2e-5, 1.0, nan, inf, -inf}) {
      for (int32_t kind = 0; kind < 18; ++kind) {
        EXPECT_EQ(VM_DecideNumberOfKind(kind, d, e), VM_DecideNumber(kind, d, e))
            << "kind " << kind << ", difference " << d << ", epsilon " << e;
      }
    }
  }
}
