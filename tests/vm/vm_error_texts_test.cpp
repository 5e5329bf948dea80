// The failure texts of the arithmetic, bitwise and unary instructions, as tables: every handler
// with each operand kind it cannot use, on either side, each refused string, a pair its table does
// not list, the divide-by-zero checks, and the script-object forms' exceptions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "scriptobj/functions.h"
#include "support/script_error_catcher.h"
#include "vm_fixture.h"

namespace {

// Operand makers by name: raw typed values, values of each kind, and a type with no stack bytes.
const std::map<std::string, std::string>& Operands() {
  static const std::map<std::string, std::string> operands = {
      {"d", "push.d 1"},
      {"i", "push.i 1"},
      {"l", "push.l 1"},
      {"b", "push.b 1"},
      {"f", "push.f 1.5"},
      {"s", "call.i vmtest_text 0\nconv.v.s"},
      {"~", ""},
      {"vd", "push.d 1\nconv.d.v"},
      {"vs", "call.i vmtest_text 0"},
      {"va", "call.i vmtest_array 0"},
      {"vp", "call.i vmtest_pointer 0"},
      {"vu", "call.i vmtest_undefined 0"},
      {"vn", "call.i vmtest_null 0"},
      {"vo", "call.i vmtest_plain_object 0"},
  };
  return operands;
}

// The type letter an operand shows in the instruction.
std::string TypeOf(const std::string& operand) { return operand[0] == 'v' ? "v" : operand; }

class vm_error_texts : public VMTest {
 protected:
  void SetUp() override {
    VMTest::SetUp();
    Builtin("vmtest_text", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
      Value_CreateString(&result, "ab");
    });
    Builtin("vmtest_array", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
      Value_Clear(&result);
      result.kind = VALUE_ARRAY;
      result.arr = Array_Create(&result);
    });
    Builtin("vmtest_pointer", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
      Value_Clear(&result);
      result.v64 = 0x1234;
      result.kind = VALUE_PTR;
    });
    Builtin("vmtest_undefined", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Value_Clear(&result); });
    Builtin("vmtest_null", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
      Value_Clear(&result);
      result.kind = VALUE_NULL;
    });
    // An object without valueOf or toString: no conversion of it succeeds.
    Builtin("vmtest_plain_object", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
      KWObjectBase* o = JS_NewObject();
      o->m_prototype = nullptr;
      JS_SetObject(&result, o);
    });
  }

  // Runs the operands (left first) and the instruction, dropping a result of type `result`; the text
  // raised, or "no error".
  std::string Raised(const std::string& code, char result) {
    ScriptErrorCatcher catcher;
    std::vector<CCode*> units = Assemble(".code main\n" + code + "\npopz." + result + "\nexit\n");
    RValue left = Run(units[0]);
    Value_Free(&left);
    const std::string error = catcher.TakeOne();
    return error.empty() ? "no error" : error;
  }
  std::string Binary(const std::string& op, const std::string& left, const std::string& right,
                     const std::string& mode = "") {
    const std::string code = Operands().at(left) + "\n" + Operands().at(right) + "\n" + op + "." + TypeOf(right) +
                             "." + TypeOf(left) + mode;
    return Raised(code, ResultOf({left, right}));
  }
  std::string Unary(const std::string& op, const std::string& operand) {
    return Raised(Operands().at(operand) + "\n" + op + "." + TypeOf(operand), ResultOf({operand}));
  }
  // The result's type as the bytecode's checks see it: a value when an operand is one, else a
  // string when one is, else a number.
  static char ResultOf(const std::vector<std::string>& operands) {
    char result = 'd';
    for (const std::string& o : operands) {
      if (o[0] == 'v') return 'v';
      if (o == "s") result = 's';
    }
    return result;
  }
  // The message of the exception the script-object form threw (its result, of type `dropped`, is
  // dropped), "" when none.
  std::string Thrown(const std::string& code, const char* dropped = "v") {
    ScriptErrorCatcher catcher;
    JS_ExceptionState_Reset();
    std::vector<CCode*> units = Assemble(".code main\n" + code + "\npopz." + dropped + "\nexit\n");
    RValue result = Run(units[0]);
    Value_Free(&result);
    std::string message = ThrownMessage();
    JS_ExceptionState_Reset();
    const std::string error = catcher.TakeOne();
    return error.empty() ? message : "raised " + error;
  }
};

const char* const kBinary[] = {"add", "sub", "mul", "div", "mod", "rem", "and", "or", "xor", "shl", "shr"};

std::string HandlerName(const std::string& op) {
  static const std::map<std::string, std::string> names = {
      {"add", "DoAdd"}, {"sub", "DoSub"}, {"mul", "DoMul"}, {"div", "DoDiv"}, {"mod", "DoMod"},
      {"rem", "DoRem"}, {"and", "DoAnd"}, {"or", "DoOr"},   {"xor", "DoXor"}, {"shl", "DoShl"},
      {"shr", "DoShr"}, {"neg", "DoNeg"}, {"not", "DoNot"}};
  return names.at(op);
}

}  // namespace

// A value of a kind the handler cannot use: array, pointer, undefined and any other kind (null
// here), as the top operand and as the second.
TEST_F(vm_error_texts, ValueKindsNoHandlerTakes) {
  const char* const kinds[] = {"va", "vp", "vu", "vn"};
  const char* const texts[] = {"illegal array use", "illegal pointer use", "undefined value", "Malformed variable"};
  struct Row {
    std::string op;
    std::vector<std::string> top;
    std::vector<std::string> second;
  };
  std::vector<Row> rows = {
      {"add",
       {"DoAdd :1: illegal array use", "DoAdd :1: illegal pointer use", "DoAdd :1: undefined value",
        "DoAdd :1: Malformed variable"},
       {"DoAdd :2: illegal array use", "DoAdd :2: illegal pointer use", "DoAdd :2: undefined value",
        "DoAdd :2: Malformed variable"}},
      {"shl",
       {"DoShl :: illegal array use", "DoShl :: illegal pointer use", "DoShl :: undefined value",
        "DoShl :: Malformed variable"},
       {"DoShl :2: illegal array use", "DoShl :2: illegal pointer use", "DoShl :2: undefined value",
        "DoShl :2: Malformed variable"}},
      {"mul",
       {"illegal array use", "illegal pointer use", "undefined value", "Variable is malformed"},
       {"Variable is malformed", "illegal pointer use", "undefined value", "Variable is malformed"}},
  };
  // The rest name themselves and the side alike.
  for (const char* op : {"sub", "div", "mod", "rem", "and", "or", "xor", "shr"}) {
    Row row{op, {}, {}};
    for (const char* t : texts) {
      row.top.push_back(HandlerName(op) + " :1: " + t);
      row.second.push_back(HandlerName(op) + " :2: " + t);
    }
    rows.push_back(row);
  }
  for (const Row& row : rows) {
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(Binary(row.op, "d", kinds[k]), row.top[k]) << row.op << " with " << kinds[k] << " on top";
      EXPECT_EQ(Binary(row.op, kinds[k], "d"), row.second[k]) << row.op << " with " << kinds[k] << " second";
    }
  }
  const std::vector<std::string> neg = {"DoNeg :1: illegal array use", "DoNeg :1: illegal pointer use",
                                        "DoNeg :1: undefined value", "DoNeg :1: Malformed variable"};
  const std::vector<std::string> no = {"DoNot :: illegal array use", "DoNot :: Malformed variable",
                                       "DoNot :: Malformed variable", "DoNot :: Malformed variable"};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(Unary("neg", kinds[k]), neg[k]) << kinds[k];
    EXPECT_EQ(Unary("not", kinds[k]), no[k]) << kinds[k];
  }
}

// A string where the handler takes none: raw (type s) or in a value, on top or second.
TEST_F(vm_error_texts, StringsWhereNoneIsTaken) {
  const std::string engine = "Execution Engine - Cannot operate on string type";
  struct Row {
    const char* op;
    const char* topRaw;
    const char* topValue;
    const char* secondRaw;
    const char* secondValue;
  } rows[] = {
      {"sub", "::", "::", "::", "::"},     {"div", "::", ":1:", "::", "::"},    {"mod", "::", ":1:", "::", "::"},
      {"rem", "::", ":1:", "::", "::"},    {"and", "::", ":1:", "::", ":2:"},   {"or", "::", ":1:", ":2:", ":2:"},
      {"xor", ":1:", ":1:", ":2:", ":2:"}, {"shl", "::", "::", ":2:", ":2:"},   {"shr", ":1:", ":1:", ":2:", ":2:"},
  };
  for (const Row& r : rows) {
    const std::string name = HandlerName(r.op) + " ";
    EXPECT_EQ(Binary(r.op, "d", "s"), name + r.topRaw + " " + engine) << r.op;
    EXPECT_EQ(Binary(r.op, "d", "vs"), name + r.topValue + " " + engine) << r.op;
    EXPECT_EQ(Binary(r.op, "s", "d"), name + r.secondRaw + " " + engine) << r.op;
    EXPECT_EQ(Binary(r.op, "vs", "d"), name + r.secondValue + " " + engine) << r.op;
  }
  EXPECT_EQ(Unary("neg", "s"), "DoNeg :: " + engine);
  EXPECT_EQ(Unary("neg", "vs"), "DoNeg :1: " + engine);
  EXPECT_EQ(Unary("not", "s"), "DoNot :: " + engine);
  EXPECT_EQ(Unary("not", "vs"), "DoNot :: " + engine);
}

// Pairs no table lists: raw bools and floats, types without stack bytes, a string on the wrong
// side; the subtraction's text has no blank before its colons. The top operand's fault is told
// before the second's, and an operand's fault before the pair's.
TEST_F(vm_error_texts, PairsNoTableListsAndWhichFaultIsTold) {
  struct Row {
    const char* op;
    const char* left;
    const char* right;
    const char* want;
  } rows[] = {
      {"add", "b", "i", "DoAdd :: Execution Error"},
      {"add", "s", "d", "DoAdd :: Execution Error"},
      {"add", "f", "d", "DoAdd :: Execution Error"},
      {"sub", "b", "d", "DoSub:: Execution Error"},
      {"sub", "d", "~", "DoSub:: Execution Error"},
      {"mul", "vs", "i", "DoMul :: Execution Error"},
      {"mul", "s", "s", "DoMul :: Execution Error"},
      {"div", "f", "d", "DoDiv :: Execution Error"},
      {"mod", "b", "i", "DoMod :: Execution Error"},
      {"rem", "~", "i", "DoRem :: Execution Error"},
      {"and", "f", "i", "DoAnd :: Execution Error"},
      {"or", "d", "~", "DoOr :: Execution Error"},
      {"xor", "d", "b", "DoXor :: Execution Error"},
      {"shl", "b", "b", "DoShl :: Execution Error"},
      {"shr", "d", "b", "DoShr :: Execution Error"},
      // Which fault is told.
      {"sub", "vs", "vu", "DoSub :1: undefined value"},
      {"div", "va", "s", "DoDiv :: Execution Engine - Cannot operate on string type"},
      {"and", "s", "f", "DoAnd :: Execution Engine - Cannot operate on string type"},
      {"xor", "va", "b", "DoXor :2: illegal array use"},
      {"add", "vp", "b", "DoAdd :2: illegal pointer use"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Binary(r.op, r.left, r.right), r.want) << r.op << " " << r.left << " " << r.right;
  }
  // Every handler still takes its plain number pair.
  for (const char* op : kBinary) EXPECT_EQ(Binary(op, "d", "d"), "no error") << op;
}

// The divide-by-zero checks of div, mod and rem, and the modes that are no script-object form.
TEST_F(vm_error_texts, DivideByZeroAndTypedModes) {
  struct Row {
    const char* code;
    char result;
    const char* want;
  } rows[] = {
      {"push.l 7\npush.l 0\ndiv.l.l", 'd', "DoDiv :: Divide by zero"},
      {"push.l 7\npush.i 0\ndiv.i.l", 'd', "DoDiv :: Divide by zero"},
      {"push.d 7\npush.d 0\ndiv.d.d", 'd', "no error"},
      {"push.i 7\npush.l 0\nmod.l.i", 'd', "DoMod :: Divide by zero"},
      {"push.d 7\npush.i 0\nmod.i.d", 'd', "DoMod :: Divide by zero"},
      {"push.d 7\npush.d 1e-9\nmod.d.d", 'd', "no error"},
      {"push.d 7\npush.d 0.9\nrem.d.d", 'd', "DoRem :: Divide by zero"},
      {"push.i 7\npush.d -0.5\nrem.d.i", 'd', "DoRem :: Divide by zero"},
      {"push.l 7\npush.l 0\nrem.l.l", 'd', "DoRem :: Divide by zero"},
      // rem has no script-object form, and the other handlers take theirs only in their modes.
      {"push.d 1\ncall.i vmtest_text 0\nconv.v.s\nrem.s.d mode=1", 's',
       "DoRem :: Execution Engine - Cannot operate on string type"},
      {"push.d 1\ncall.i vmtest_text 0\nconv.v.s\nsub.s.d mode=2", 's',
       "DoSub :: Execution Engine - Cannot operate on string type"},
      {"call.i vmtest_undefined 0\nneg.v mode=3", 'v', "DoNeg :1: undefined value"},
  };
  for (const Row& r : rows) EXPECT_EQ(Raised(r.code, r.result), r.want) << r.code;
}

// The script-object forms: a missing operand is a ReferenceError naming the operator and the side,
// an operand that does not convert a TypeError.
TEST_F(vm_error_texts, ScriptObjectFormsThrow) {
  struct Row {
    const char* code;
    const char* want;
  } rows[] = {
      {"push.d 1\nadd.d.~ mode=1", "could not find variable before '+' operator"},
      {"push.d 1\nadd.~.d mode=1", "could not find variable after '+' operator"},
      {"push.d 1\nadd.d.~ mode=2", "could not find variable before '+'"},
      {"push.d 1\nadd.~.d mode=2", "could not find variable after '+'"},
      {"push.d 1\nsub.d.~ mode=1", "could not find variable before '-'"},
      {"push.d 1\nsub.~.d mode=1", "could not find variable after '-'"},
      {"push.d 1\nmul.d.~ mode=1", "could not find lhs variable on multiply"},
      {"push.d 1\nmul.~.d mode=1", "could not find lhs variable on multiply"},
      {"push.d 1\ndiv.d.~ mode=1", "could not find lhs variable on div"},
      {"push.d 1\ndiv.~.d mode=1", "could not find lhs variable on div"},
      {"push.d 1\nmod.d.~ mode=1", "could not find lhs variable on mod"},
      {"push.d 1\nmod.~.d mode=1", "could not find lhs variable on mod"},
      {"push.d 1\nand.d.~ mode=1", "could not find variable before '&'"},
      {"push.d 1\nand.~.d mode=3", "could not find variable after '&'"},
      {"push.d 1\nor.d.~ mode=1", "could not find variable before '|'"},
      {"push.d 1\nor.~.d mode=1", "could not find variable after '|'"},
      {"push.d 1\nxor.d.~ mode=1", "could not find variable before '^'"},
      {"push.d 1\nxor.~.d mode=1", "could not find variable after '^'"},
      {"push.d 1\nshl.d.~ mode=1", "could not find variable before '<<'"},
      {"push.d 1\nshl.~.d mode=1", "could not find variable after '<<'"},
      {"push.d 1\nshr.d.~ mode=1", "could not find variable before '>>'"},
      {"push.d 1\nshr.~.d mode=2", "could not find variable after '>>'"},
      {"neg.~ mode=1", "could not find lhs variable in unary-"},
      {"neg.~ mode=2", "could not find lhs variable in unary - #2"},
      {"not.~ mode=2", "could not find lhs variable in binary not"},
      // Conversions that fail, left and right.
      {"call.i vmtest_plain_object 0\npush.d 1\nadd.d.v mode=1",
       "Could not convert left-hand-side of add operator to a primitive"},
      {"push.d 1\ncall.i vmtest_plain_object 0\nadd.v.d mode=1",
       "Could not convert right-hand-side of add operator to a primitive"},
      {"call.i vmtest_plain_object 0\npush.d 1\nadd.d.v mode=2",
       "Could not convert left-hand-side of add operator to a number # 2"},
      {"push.d 1\ncall.i vmtest_plain_object 0\nadd.v.d mode=2",
       "Could not convert right-hand-side of add operator to a number # 2"},
      {"call.i vmtest_plain_object 0\npush.d 1\nsub.d.v mode=1",
       "Could not convert left-hand-side of subtraction operator to a number"},
      {"push.d 1\ncall.i vmtest_plain_object 0\nsub.v.d mode=1",
       "Could not convert right-hand-side of subtraction operator to a number"},
      {"call.i vmtest_plain_object 0\npush.d 1\nmul.d.v mode=1",
       "Could not convert left-hand-side of '*' operator to a number"},
      {"push.d 1\ncall.i vmtest_plain_object 0\nmul.v.d mode=1",
       "Could not convert right-hand-side of '*' operator to a number"},
      {"call.i vmtest_plain_object 0\npush.d 1\nmod.d.v mode=1",
       "Could not convert left-hand-side of '%' operator to a number"},
      {"push.d 1\ncall.i vmtest_plain_object 0\nmod.v.d mode=1",
       "Could not convert right-hand-side of '%' operator to a number"},
      {"call.i vmtest_plain_object 0\npush.d 1\nor.d.v mode=1", "DoOr - could not convert lhs expr to a number"},
      {"push.d 1\ncall.i vmtest_plain_object 0\nor.v.d mode=1", "DoOr - could not convert rhs expr to a number"},
      {"call.i vmtest_plain_object 0\npush.d 1\nxor.d.v mode=1", "DoXor - could not convert lhs expr to a number"},
      {"push.d 1\ncall.i vmtest_plain_object 0\nxor.v.d mode=1", "DoXor - could not convert rhs expr to a number"},
      {"call.i vmtest_plain_object 0\nneg.v mode=1", "Unary - could not convert expr to a number"},
      {"call.i vmtest_plain_object 0\nneg.v mode=2", "Unary - could not convert expr to a number"},
      {"call.i vmtest_plain_object 0\nnot.v mode=2", "Unary ~ could not convert expr to a number"},
  };
  for (const Row& r : rows) EXPECT_EQ(Thrown(r.code), r.want) << r.code;
  // The logical not leaves a raw bool.
  EXPECT_EQ(Thrown("not.~ mode=1", "b"), "could not find lhs variable in logical not");
  // div, and, shl and shr throw a TypeError of their own.
  for (const char* op : {"div", "and", "shl", "shr"}) {
    EXPECT_NE(Thrown(std::string("call.i vmtest_plain_object 0\npush.d 1\n") + op + ".d.v mode=1"), "") << op;
  }
}

// An error in interpreted code names where it happened: the unit alone without a line table; with
// one, the file (a "#line" marker's, else the unit's), the line and its text; an object event named
// by the marker gives the report its action number.
TEST_F(vm_error_texts, AnErrorNamesItsUnitAndSourceLine) {
  const std::string text = ".code main\n"
                           ".line \"var a = 1;\"\npush.d 1\npopz.d\n"
                           ".line \"a = a - text;\"\npush.d 1\ncall.i vmtest_text 0\nsub.v.d\npopz.v\nexit\n";
  const std::string marked = ".code main\n"
                             ".line \"// moved\"\n.line \"#line rzl_Object_obj_door_Step_3 40\"\n"
                             ".line \"a = a - text;\"\npush.d 1\ncall.i vmtest_text 0\nsub.v.d\npopz.v\nexit\n";
  // Text offsets count characters, so a line of accented ones above does not shift the count.
  const std::string accented = ".code main\n"
                               ".line \"var a = '\xc3\xa9t\xc3\xa9 \xe2\x82\xac';\"\npush.d 1\npopz.d\n"
                               ".line \"a = a - text;\"\npush.d 1\ncall.i vmtest_text 0\nsub.v.d\npopz.v\nexit\n";
  struct Row {
    const std::string* code;
    bool lines;
    const char* place;
    const char* action;
  } rows[] = {
      {&text, false, "at main", "action number 1\n"},
      {&text, true, " at main (line 2) - a = a - text;", "action number 1\n"},
      {&accented, true, " at main (line 2) - a = a - text;", "action number 1\n"},
      {&marked, true, " at rzl_Object_obj_door_Step_3 (line 40) - a = a - text;", "action number 3\n"},
  };
  for (const Row& r : rows) {
    vmasm::Program program;
    std::string error;
    ASSERT_TRUE(vmasm::Assemble(*r.code, &program, &error)) << error;
    const vmasm::Unit& u = program.units[0];
    CCode* unit = Assemble(*r.code)[0];
    VMBuffer table;
    if (r.lines) {
      table.m_size = static_cast<int32_t>(u.lines.size() * 8);
      table.m_code = static_cast<uint8_t*>(Memory_Alloc(u.lines.size() * 8));
      for (size_t i = 0; i < u.lines.size(); ++i) {
        const int32_t entry[2] = {static_cast<int32_t>(u.lines[i].first), static_cast<int32_t>(u.lines[i].second)};
        std::memcpy(table.m_code + i * 8, entry, 8);
      }
      unit->m_lineTable = &table;
      unit->m_text = u.source.c_str();
    }
    ScriptErrorCatcher catcher;
    RValue result = Run(unit);
    Value_Free(&result);
    EXPECT_EQ(catcher.TakeOne(), "DoSub :: Execution Engine - Cannot operate on string type");
    EXPECT_EQ(ScriptErrorCatcher::LastPlace(), r.place);
    const std::string report = g_ErrorState.lastErrorText != nullptr ? g_ErrorState.lastErrorText->m_text : "";
    EXPECT_NE(report.find(r.action), std::string::npos) << report;
    unit->m_lineTable = nullptr;
    unit->m_text = "";
  }
}

// The process ends with -1 (255) on an error of the interpreter's own, and with 1 on one that a
// builtin raised while bytecode called it, as compiled code's errors end it.
using vm_error_exitDeathTest = vm_error_texts;
TEST_F(vm_error_exitDeathTest, TheInterpretersErrorsEndTheProcessWithMinusOne) {
  Builtin("vmtest_raise", [](RValue&, CInstance*, CInstance*, int32_t, RValue*) { Error_Raise("raised"); });
  struct Row {
    const char* what;
    const char* code;
    int status;
  } rows[] = {
      {"an instruction's error", "push.d 1\ncall.i vmtest_text 0\nsub.v.d\npopz.v\nexit\n", 255},
      {"a builtin's error", "call.i vmtest_raise 0\npopz.v\nexit\n", 1},
  };
  for (const Row& r : rows) {
    CCode* unit = Assemble(std::string(".code main\n") + r.code)[0];
    EXPECT_EXIT(
        {
          g_ConsoleSettings.headless = true;
          g_ErrorState.isChildGame = 0;
          g_ErrorState.captureFlag = 0;
          RValue result = Run(unit);
          Value_Free(&result);
          std::exit(0);
        },
        testing::ExitedWithCode(r.status), "")
        << r.what;
  }
}

namespace {

class vm_error_lines : public vm_error_texts {
 protected:
  void TearDown() override {
    for (CCode* unit : lined_) {
      unit->m_lineTable = nullptr;
      unit->m_text = "";
    }
    vm_error_texts::TearDown();
  }
  // Every unit of the text with the line table of its ".line" marks.
  std::vector<CCode*> AssembleWithLines(const std::string& text) {
    vmasm::Program program;
    std::string error;
    EXPECT_TRUE(vmasm::Assemble(text, &program, &error)) << error;
    std::vector<CCode*> units = Assemble(text);
    for (size_t n = 0; n < units.size() && n < program.units.size(); ++n) {
      const vmasm::Unit& u = program.units[n];
      auto table = std::make_unique<VMBuffer>();
      table->m_size = static_cast<int32_t>(u.lines.size() * 8);
      table->m_code = static_cast<uint8_t*>(Memory_Alloc(u.lines.size() * 8 + 8));
      for (size_t i = 0; i < u.lines.size(); ++i) {
        const int32_t entry[2] = {static_cast<int32_t>(u.lines[i].first), static_cast<int32_t>(u.lines[i].second)};
        std::memcpy(table->m_code + i * 8, entry, 8);
      }
      sources_.push_back(std::make_unique<std::string>(u.source));
      units[n]->m_lineTable = table.get();
      units[n]->m_text = sources_.back()->c_str();
      tables_.push_back(std::move(table));
      lined_.push_back(units[n]);
    }
    return units;
  }

 private:
  std::vector<std::unique_ptr<VMBuffer>> tables_;
  std::vector<std::unique_ptr<std::string>> sources_;
  std::vector<CCode*> lined_;
};

}  // namespace

// Whatever way the instructions before it ran (inline, fused, through a call or a return), an
// error names the line of the instruction that raised it.
TEST_F(vm_error_lines, AnErrorNamesTheLineOfTheInstructionThatRaisedIt) {
  const std::string helpers =
      ".code less1 args=1\n.line \"return n - 1;\"\npush.v arg.#0\npush.d 1\nsub.d.v\nret.v\n"
      ".code bad args=1\n.line \"var x = 1;\"\npush.d 1\npopz.d\n.line \"return n - text;\"\npush.v arg.#0\n"
      "call.i vmtest_text 0\nsub.v.v\nret.v\n"
      ".script less1 less1\n.script bad bad\n";
  struct Case {
    const char* what;
    const char* code;
    const char* place;
  } cases[] = {
      {"after a loop over locals",
       ".line \"var i = 0;\"\npush.d 0\nconv.d.v\npop.v.v local.#100000\n"
       ".line \"while (i < 3) i++;\"\ntop:\npush.v local.#100000\npush.d 3\nset.d.v 1\nbf done\n"
       "push.v local.#100000\npushi.e 1\nadd.i.v\npop.v.v local.#100000\nb top\ndone:\n"
       ".line \"i = i - text;\"\npush.v local.#100000\ncall.i vmtest_text 0\nsub.v.v\npopz.v\nexit\n",
       " at main (line 3) - i = i - text;"},
      {"a local's fused increment over a text",
       ".line \"var t = text;\"\ncall.i vmtest_text 0\npop.v.v local.#100000\n"
       ".line \"var n = 1;\"\npush.d 1\nconv.d.v\npop.v.v local.#100001\n"
       ".line \"t = t * 2;\"\npush.v local.#100000\npush.d 2\nmul.d.v\npop.v.v local.#100000\nexit\n",
       " at main (line 3) - t = t * 2;"},
      {"after an inline call and return",
       ".line \"var a = less1(5);\"\npush.d 5\nconv.d.v\ncall.i less1 1\npopz.v\n"
       ".line \"a = a - text;\"\npush.d 1\nconv.d.v\ncall.i vmtest_text 0\nsub.v.v\npopz.v\nexit\n",
       " at main (line 2) - a = a - text;"},
      {"inside a callee entered inline",
       ".line \"var a = 1;\"\npush.d 1\nconv.d.v\npop.v.v local.#100000\n"
       ".line \"bad(a);\"\npush.d 2\nconv.d.v\ncall.i bad 1\npopz.v\nexit\n",
       " at bad (line 2) - return n - text;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CCode*> units = AssembleWithLines(std::string(".code main locals=2\n") + c.code + helpers);
    ScriptErrorCatcher catcher;
    RValue result = Run(units[0]);
    Value_Free(&result);
    EXPECT_NE(catcher.TakeOne(), "");
    EXPECT_EQ(ScriptErrorCatcher::LastPlace(), c.place);
  }
}
