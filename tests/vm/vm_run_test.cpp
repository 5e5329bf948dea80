/*
 * Runs small bytecode programs and checks what they leave behind: the returned value, the lines
 * that builtins record, the error caught, and counters of the machine such as branch count, nested
 * runs and stack size. A test registers its builtins first, then assembles the text that names
 * them, runs the first unit and compares. The builtins are plain functions or lambdas without
 * captures, so they share state with their test through statics, which have to be reset before a
 * run. Settings that reach beyond one run, such as the debug loop, are put back by the test that
 * changed them.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "platform/stop_signal.h"
#include "runtime/builtin.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/js_exception.h"
#include "scriptobj/functions.h"
#include "support/script_error_catcher.h"
#include "vm/vm_debug_run.h"
#include "vm_fixture.h"

namespace {

// One list for the whole process, made on first use. Builtins append to it, and it keeps its lines
// until someone clears it, which SetUp does before every test here.
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// Renders a value so that its kind shows as well as its content. Reals go through std::to_string,
// which prints six decimals, so 7 reads "7.000000" and 2.5 reads "2.500000". Kinds without a case
// of their own, an int64 for example, come out as "kind" and their number, so they can't be
// mistaken for an equal real.
std::string Text(const RValue& v) {
  switch (v.Kind()) {
    case VALUE_REAL:
      return std::to_string(v.real);
    case VALUE_STRING:
      // A std::string must not be built from a null pointer, so a text value without text reads as
      // the empty string.
      return Value_GetText(&v) != nullptr ? Value_GetText(&v) : "";
    case VALUE_UNDEFINED:
      return "undefined";
    case VALUE_UNSET:
      return "unset";
    case VALUE_BOOL:
      return v.real != 0 ? "true" : "false";
    default:
      return "kind " + std::to_string(v.Kind());
  }
}

// Adds one line per call: "note", then each argument after a space. A call without arguments logs
// the bare word "note", which the exception test relies on to tell its finally block from its
// catch block.
void Note(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  std::string line = "note";
  for (int32_t i = 0; i < argc; ++i) line += " " + Text(args[i]);
  Log().push_back(line);
  Value_Clear(&result);
}

void Seven(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result = RealOf(7); }

void Greeting(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Value_CreateString(&result, "hello"); }

class vm_run : public VMTest {
 protected:
  // The base set-up goes first, then the log is emptied and the builtins that several tests share
  // are registered, before any test assembles code that calls them by name.
  void SetUp() override {
    VMTest::SetUp();
    Log().clear();
    Builtin("vmtest_note", &Note);
    Builtin("vmtest_seven", &Seven, 0);
    Builtin("vmtest_greeting", &Greeting, 0);
  }
};

}  // namespace

// The cases pin down which value a run hands back. Top-level code yields its ret value or what is
// left on its stack, and stays unset when nothing is left, while a called script that ends without
// ret yields 0.
TEST_F(vm_run, ResultsOfTopLevelCodeAndOfCalledScripts) {
  struct Case {
    const char* what;
    const char* code;
    const char* result;
  } cases[] = {
      {"ret.v leaves the value", "call.i vmtest_seven 0\nret.v\n", "7.000000"},
      {"a value left at the end", "call.i vmtest_greeting 0\n", "hello"},
      {"nothing left: the result stays", "call.i vmtest_seven 0\npopz.v\n", "unset"},
      {"ret.d of a constant", "push.d 2.5\nret.d\n", "2.500000"},
      {"a script running off its end gives 0", "call.i empty_end 0\nret.v\n", "0.000000"},
      {"a script's ret.v", "call.i gives_hello 0\nret.v\n", "hello"},
      {"exit from a script gives 0", "call.i exits 0\nret.v\n", "0.000000"},
      {"a script without code gives 0 and takes its arguments", "call.i vmtest_greeting 0\ncall.i nocode 1\nret.v\n",
       "0.000000"},
  };
  for (const Case& c : cases) {
    // The case's instructions come right after ".code main", so main is the first unit and
    // units[0] is the one to run. The helper scripts follow in every case, whether it calls them
    // or not; nocode has a name but no instructions.
    const std::string text = std::string(".code main\n") + c.code +
                             ".code empty_end\ncall.i vmtest_seven 0\npopz.v\n"
                             ".code gives_hello\ncall.i vmtest_greeting 0\nret.v\n"
                             ".code exits\nexit\n"
                             ".code nocode\n"
                             ".script empty_end empty_end\n.script gives_hello gives_hello\n.script exits exits\n"
                             ".script nocode nocode\n";
    std::vector<CCode*> units = Assemble(text);
    RValue result = Run(units[0]);
    EXPECT_EQ(Text(result), c.result) << c.what;
    // Some cases return a text, so the result is released once per case.
    Value_Free(&result);
  }
}

TEST_F(vm_run, CallsByIndexAndTheirArguments) {
  std::vector<CCode*> units = Assemble(
      ".code main\n"
      "call.i vmtest_greeting 0\n"  // argument 1 of the called script
      "call.i vmtest_seven 0\n"     // the script index (7 does not exist)
      "popz.v\n"
      "push.i 1\nconv.i.v\n"        // script 1: shows its arguments
      "call.i #499999 2\n"
      "ret.v\n"
      ".code zero\nexit\n"
      ".code show\ncall.i vmtest_note 0\npopz.v\ncall.i shows_args 0\nret.v\n"
      ".code shows_args\nexit\n"
      ".script zero zero\n.script show show\n.script shows_args shows_args\n");
  // The builtin sees the script's own arguments through the argument globals.
  static std::vector<std::string> seen;
  // The lambda below can't capture, so it reaches this list only because the list is static. Being
  // static it also outlives the test, hence the clearing, without which a repeated run in the same
  // process would find old lines.
  seen.clear();
  Builtin("vmtest_args", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    std::string line = std::to_string(CurrentArgumentCount);
    for (int32_t i = 0; i < CurrentArgumentCount; ++i) line += " " + Text(CurrentArguments[i]);
    seen.push_back(line);
    Value_Clear(&result);
  });
  // Arguments are pushed last to first, so the index pushed last is argument 0 of the call. The
  // count of 2 covers the index and "hello"; index 1 picks show, the second script listed, which
  // is left with one argument. It ends in exit, so the call yields 0.
  std::vector<CCode*> again = Assemble(
      ".code main\n"
      "call.i vmtest_greeting 0\n"
      "push.i 1\nconv.i.v\n"
      "call.i #499999 2\n"
      "ret.v\n"
      ".code zero\nexit\n"
      ".code show\ncall.i vmtest_args 0\npopz.v\nexit\n"
      ".script zero zero\n.script show show\n");
  (void)units;
  RValue result = Run(again[0]);
  EXPECT_EQ(Text(result), "0.000000");
  // An assertion that ends the test, because the next line reads element 0 and would be out of
  // bounds on an empty list.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "1 hello");  // the index argument is taken off
  Value_Free(&result);

  // With a count of 0 there is no index to take off, and this program lists no scripts either. The
  // call has to end in the script error, and the catcher keeps that error for the check.
  ScriptErrorCatcher catcher;
  std::vector<CCode*> none = Assemble(".code main\ncall.i #499999 0\nret.v\n");
  result = Run(none[0]);
  EXPECT_EQ(catcher.TakeOne(), "call to non-existent script\n");
  Value_Free(&result);
}

TEST_F(vm_run, EveryBranch4096PumpsMessages) {
  static int32_t pumps;
  pumps = 0;
  // Replaces the service the machine calls to pump messages with one that only counts, so the
  // pumps can be checked without a window or an event loop.
  g_Services.processMessages = [] { ++pumps; };
  std::string text = ".code main\n";
  // Every branch goes to the instruction right after it, so all 10,000 are taken once, in order.
  // Pumps fall due at 4,096 and 8,192, and the third would be at 12,288, which makes two. The
  // exact total also needs the count to stand at 0 when the run starts.
  for (int i = 0; i < 10000; ++i) text += "b l" + std::to_string(i) + "\nl" + std::to_string(i) + ":\n";
  text += "exit\n";
  std::vector<CCode*> units = Assemble(text);
  Run(units[0]);
  EXPECT_EQ(pumps, 2);
  EXPECT_EQ(g_VMBranchCount, 10000u);
  // bt and bf pop and count whether or not they branch.
  g_VMBranchCount = 4094;
  // Neither branch is taken: bt pops 0 and bf pops 1. From 4,094 the first brings the count to
  // 4,095 and the second to 4,096, which causes the third pump.
  units = Assemble(".code main\npush.i 0\nbt skip\npush.i 1\nbf skip\nskip:\nexit\n");
  Run(units[0]);
  EXPECT_EQ(g_VMBranchCount, 4096u);
  EXPECT_EQ(pumps, 3);
}

// What the handlers, error texts and the debugger read of the running context stays right across
// calls and returns, also those the run loop makes itself (from the second run on, when every
// unit is prepared): the running unit's name, its code for a handler's jump, and the records' units.
TEST_F(vm_run, TheRunningUnitIsKnownAcrossCallsAndReturns) {
  static std::vector<std::string> seen;
  // Builds a line from the innermost unit outward. The running unit's name comes from the machine,
  // its callers' names from the call records, and callDepth bounds the walk, so it doesn't depend
  // on how the chain of records ends. Inside inner this gives "inner < outer < main".
  Builtin("vmtest_where", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    std::string line = VM_RunningCodeName();
    const VMCallFrame* f = g_VMCurrent->frame;
    for (int32_t k = 0; k < g_VMCurrent->callDepth; ++k, f = f->previous) line += std::string(" < ") + f->unit->m_name;
    seen.push_back(line);
    Value_Clear(&result);
  });
  std::vector<CCode*> units = Assemble(
      ".code main\ncall.i vmtest_where 0\npopz.v\ncall.i outer 0\npopz.v\ncall.i vmtest_where 0\npopz.v\nexit\n"
      // The with over noone jumps through its handler by the unit's own map, right after a return.
      ".code outer\ncall.i inner 0\npopz.v\npushi.e -4\npushenv end\nbody:\ncall.i vmtest_where 0\npopz.v\n"
      "end:\npopenv body\ncall.i vmtest_where 0\npopz.v\npush.d 1\nconv.d.v\nret.v\n"
      ".code inner\ncall.i vmtest_where 0\npopz.v\npush.d 2\nconv.d.v\nret.v\n"
      ".script outer outer\n.script inner inner\n");
  // Only four lines are wanted although the code has five calls of vmtest_where: the one in the
  // with body is skipped, since a with over noone has no instance to run it for.
  const std::vector<std::string> want = {"main", "inner < outer < main", "outer < main", "main"};
  for (int run = 0; run < 2; ++run) {
    // The second run must give the same list on its own, so the first run's lines are dropped.
    seen.clear();
    Run(units[0]);
    EXPECT_EQ(seen, want) << "run " << run;
  }
}

TEST_F(vm_run, DeepRecursionGrowsTheStackAndKeepsArgumentsValid) {
  // rec(depth): notes its argument, calls itself through the index until 600 deep (more than one
  // growth whatever size a call record takes), then checks that its argument is still its own
  // after the stack moved.
  static int32_t depth;
  // Holds the stack sizes in the order they appeared, with a new entry only when the size differs
  // from the last one. The growth steps can then be compared pairwise.
  static std::vector<int32_t> sizes;
  static int32_t wrong;
  depth = 0;
  wrong = 0;
  sizes.clear();
  // Returns a fresh text for every level, "level 1" from main, "level 2" from the first rec and so
  // on. That text becomes the argument of the next call, so a level that read another level's
  // argument would see a different number.
  Builtin("vmtest_enter", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    ++depth;
    if (g_VMCurrent != nullptr && (sizes.empty() || sizes.back() != g_VMCurrent->stackSize)) {
      sizes.push_back(g_VMCurrent->stackSize);
    }
    Value_CreateString(&result, ("level " + std::to_string(depth)).c_str());
  });
  Builtin("vmtest_next", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RealOf(depth < 600 ? 0 : 1);  // script 0 recurses, script 1 is the leaf
  });
  Builtin("vmtest_check", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    // Called after the inner call returned: depth still counts that call's level.
    const std::string want = "level " + std::to_string(depth - 1);
    // Mismatches are counted, not reported one by one, as hundreds of levels could fail together.
    // At the deepest rec depth is 600 and its argument is "level 599"; the step down below then
    // makes the caller expect "level 598", and so on outward.
    if (CurrentArgumentCount != 1 || Text(CurrentArguments[0]) != want) ++wrong;
    --depth;
    Value_Clear(&result);
  });
  // In rec the text of vmtest_enter is pushed first and the index from vmtest_next last, so the
  // call by index takes both and hands the text on. At depth 600 the index becomes 1 and leaf ends
  // the descent.
  std::vector<CCode*> units = Assemble(
      ".code main\ncall.i vmtest_enter 0\ncall.i rec 1\npopz.v\nexit\n"
      ".code rec\n"
      "call.i vmtest_enter 0\ncall.i vmtest_next 0\ncall.i #499999 2\npopz.v\n"
      "call.i vmtest_check 0\npopz.v\nexit\n"
      ".code leaf\nexit\n"
      ".script rec rec\n.script leaf leaf\n");
  Run(units[0]);
  EXPECT_EQ(wrong, 0);
  // At least two sizes mean the stack moved while callers were waiting in it, without which the
  // argument check would prove little. It also ends the test before front() could be called on an
  // empty list.
  ASSERT_GE(sizes.size(), 2u);
  // Each growth at least doubles the stack, so the moves cost no more than the pushes.
  for (size_t i = 1; i < sizes.size(); ++i) EXPECT_GE(sizes[i], 2 * sizes[i - 1]) << i;
  EXPECT_EQ(sizes.front(), 32768);
}

TEST_F(vm_run, ACalleeThatPushesMuchGetsRoomFirst) {
  // 3,000 values pushed by the caller and by the callee: more than one block holds.
  std::string pushes;
  // Makes the callee need far more room than its one call instruction suggests. The pops built
  // below match the pushes one for one, so both units reach exit with their stacks even.
  for (int i = 0; i < 3000; ++i) pushes += "push.i " + std::to_string(i) + "\n";
  std::string pops;
  for (int i = 0; i < 3000; ++i) pops += "popz.i\n";
  static int32_t size;
  Builtin("vmtest_size", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    size = g_VMCurrent->stackSize;
    Value_Clear(&result);
  });
  std::vector<CCode*> units = Assemble(".code main\n" + pushes + "call.i deep 0\npopz.v\n" + pops + "exit\n" +
                                       ".code deep\n" + pushes + "call.i vmtest_size 0\npopz.v\n" + pops + "exit\n" +
                                       ".script deep deep\n");
  Run(units[0]);
  // The size is read while both sets of numbers lie on the stack. At 8 bytes a number that is 2 *
  // 3000 * 8 = 48,000 bytes, more than the 32,768 a stack starts with in the recursion test above.
  EXPECT_GE(size, 2 * 3000 * 8);
}

TEST_F(vm_run, ABoundFunctionGetsItsBoundArgumentsFirst) {
  static std::string seen;
  seen.clear();
  // Makes the bound function anew inside the run and returns it, so the bytecode can call it as a
  // value from its stack.
  Builtin("vmtest_bound", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    // A native function bound with the arguments "b1" and "b2".
    CScriptRef* f = CreateFunctionObject(
        [](RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
          seen = std::to_string(argc);
          for (int32_t i = 0; i < argc; ++i) seen += " " + Text(args[i]);
          Value_Clear(&r);
        },
        0, false);
    // The bound arguments are laid out as nested objects: this one has "b1" in slot 0 and "b2" in
    // slot 1, and the slots' order is the order in which the function receives them.
    KWObjectBase* values = JS_NewObject();
    RValue b;
    Value_CreateString(&b, "b1");
    // The slot gets its own copy, so b can be freed and filled again for the next argument.
    Value_Copy(values->GetSlot(0), &b);
    Value_Free(&b);
    Value_CreateString(&b, "b2");
    Value_Copy(values->GetSlot(1), &b);
    Value_Free(&b);
    KWObjectBase* holder = JS_NewObject();
    // The list of arguments goes into slot 1 of the holder, not slot 0, and the holder is what the
    // function carries under "[[BoundArgs]]".
    JS_SetObject(holder->GetSlot(1), values);
    RValue holderValue;
    JS_SetObject(&holderValue, holder);
    f->SetPropertyValue("[[BoundArgs]]", &holderValue, 0);
    JS_SetObject(&result, f);
  });
  Builtin("vmtest_receiver", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    JS_SetObject(&result, JS_NewObject());
  });
  // call.v wants the function on top, the receiver below it and the arguments below that. Its
  // count of 1 covers only "hello"; the bound two are put in front, so the function sees three.
  std::vector<CCode*> units =
      Assemble(".code main\ncall.i vmtest_greeting 0\ncall.i vmtest_receiver 0\ncall.i vmtest_bound 0\n"
               "call.v 1\npopz.v\nexit\n");
  Run(units[0]);
  EXPECT_EQ(seen, "3 b1 b2 hello");
}

// The texts the argument readers make for a call live until that call returns, whoever calls: 100
// calls from bytecode of a builtin and of a native function value that read a number as text leave
// the readers' scratch where it was.
TEST_F(vm_run, CallsReleaseTheTextsTheirArgumentReadersMade) {
  static double lengths;
  lengths = 0;
  // Reading a number as text forces the reader to make a text for the call. The lengths are summed
  // so that the test also knows the text was really made and read.
  const auto readText = [](RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    lengths += static_cast<double>(std::strlen(Arg_GetString(args, 0)));
    result = RealOf(lengths);
  };
  Builtin("vmtest_text_length", readText, 1);
  Builtin("vmtest_text_function", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    JS_SetObject(&result, CreateFunctionObject(
                              [](RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
                                lengths += static_cast<double>(std::strlen(Arg_GetString(args, 0)));
                                r = RealOf(lengths);
                              },
                              1, false));
  });
  Builtin("vmtest_receiver", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    JS_SetObject(&result, JS_NewObject());
  });
  const struct {
    const char* what;
    std::string call;
  } cases[] = {
      {"a builtin", "push.d 12.5\nconv.d.v\ncall.i vmtest_text_length 1\npopz.v\n"},
      {"a native function value",
       "push.d 12.5\nconv.d.v\ncall.i vmtest_receiver 0\ncall.i vmtest_text_function 0\ncall.v 1\npopz.v\n"},
  };
  for (const auto& c : cases) {
    std::string code = ".code main\n";
    // A hundred calls in a row within one run: texts released only when the whole run ends would
    // still pass the check after it, but any text that outlives the run moves the mark.
    for (int i = 0; i < 100; ++i) code += c.call;
    code += "exit\n";
    std::vector<CCode*> units = Assemble(code);
    lengths = 0;
    // Taken after assembling and right before the run, so a difference afterwards can come only
    // from the calls in the run.
    const int32_t mark = ArgScratch_Mark();
    Run(units[0]);
    EXPECT_EQ(lengths, 500) << c.what;  // "12.50" read 100 times
    EXPECT_EQ(ArgScratch_Mark(), mark) << c.what;
    // Puts the scratch back even when the check above failed, so that one case doesn't spoil the
    // mark of the next.
    ArgScratch_Release(mark);
  }
}

TEST_F(vm_run, NestedRunsStopAtTheirLimit) {
  static CCode* unit;
  static int32_t runs;
  runs = 0;
  Builtin("vmtest_reenter", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    // Each run enters the builtin once and the builtin starts the same unit again, so runs counts
    // the nested runs that were let in. The bound of 100,000 ends the nesting should the machine's
    // own limit not hold.
    if (++runs < 100000) VM_ExecuteCode(unit, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    Value_Clear(&result);
  });
  unit = Assemble(".code reentrant\ncall.i vmtest_reenter 0\npopz.v\nexit\n")[0];
  ScriptErrorCatcher catcher;
  Run(unit);
  EXPECT_EQ(catcher.TakeOne(), "Stack overflow detected - reentrant");
  // The run beyond the limit is refused before it reaches its builtin, so the count equals the
  // limit exactly. The two checks after it show that the error unwound every nested run, not just
  // the innermost.
  EXPECT_EQ(runs, kVMMaxNestedRuns);
  EXPECT_EQ(g_VMNestedRuns, 0);
  EXPECT_EQ(g_VMCurrent, nullptr);
}

// A script that calls itself without end stops with the overflow error at the depth bound, or at
// the stack's byte bound when every level pushes much; everything its levels held is released.
TEST_F(vm_run, ARunawayRecursionEndsInAStackOverflow) {
  static int32_t levels;
  static SharedString* text;
  // Hands out one shared text and raises its count by hand, since the kind and pointer are set
  // directly. Every level that still holds its result is thus visible as one reference too many at
  // the end.
  Builtin("vmtest_level", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    ++levels;
    Value_Clear(&result);
    ++text->m_refCount;
    result.str = text;
    result.kind = VALUE_STRING;
  });
  std::string pushes;
  std::string pops;
  for (int i = 0; i < 1000; ++i) {
    pushes += "push.i " + std::to_string(i) + "\n";
    pops += "popz.i\n";
  }
  // byDepth says which bound is expected to stop the recursion. In the last case each level keeps
  // 1,000 numbers on the stack while it calls itself, so the byte bound is met before the depth
  // bound.
  const struct {
    const char* what;
    std::string rec;
    bool debugLoop;
    bool byDepth;
  } cases[] = {
      {"call.i", "call.i vmtest_level 0\ncall.i rec 0\npopz.v\npopz.v\nexit\n", false, true},
      {"call.i, the debug loop", "call.i vmtest_level 0\ncall.i rec 0\npopz.v\npopz.v\nexit\n", true, true},
      {"by index, with arguments",
       "call.i vmtest_level 0\ncall.i vmtest_level 0\npush.d 0\nconv.d.v\ncall.i #499999 2\npopz.v\npopz.v\nexit\n",
       false, true},
      {"a level that pushes 1000 numbers", "call.i vmtest_level 0\n" + pushes + "call.i rec 0\npopz.v\n" + pops +
                                               "popz.v\nexit\n",
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    levels = 0;
    // A new text for every case, starting with the single reference the test holds, so the final
    // count of 1 means that all levels gave theirs back.
    text = SharedString_New("level");
    std::vector<CCode*> units = Assemble(".code main\ncall.i rec 0\npopz.v\nexit\n.code rec\n" + c.rec +
                                         ".script rec rec\n");
    ScriptErrorCatcher catcher;
    // The debug loop is switched on for this run only and off again before the checks, so the next
    // case starts from the ordinary loop.
    VMDebug_SetServer(c.debugLoop);
    RValue result = Run(units[0]);
    VMDebug_SetServer(false);
    Value_Free(&result);
    EXPECT_EQ(catcher.TakeOne(), "Stack overflow detected - rec");
    if (c.byDepth) {
      // The case by index calls the builtin twice per level, once for a text that stays on the
      // stack and once for the argument, so it counts two for each level of depth. The other cases
      // count one.
      EXPECT_EQ(levels, kVMMaxCallDepth * (c.rec.find("#499999") != std::string::npos ? 2 : 1));
    } else {
      EXPECT_GT(levels, 1000);
      EXPECT_LT(levels, kVMMaxCallDepth);
    }
    EXPECT_EQ(text->m_refCount, 1);
    EXPECT_EQ(g_VMCurrent, nullptr);
    // The stacks had to grow to get this far. A remainder here would be carried into later runs as
    // bytes that are still in use.
    EXPECT_EQ(g_VMGrownStackBytes, 0);
    SharedString_Drop(text);
  }
}

TEST_F(vm_run, AThrowCrossesANativeCallToTheCallersCatch) {
  static CCode* thrower;
  Builtin("vmtest_call_native", [](RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
    // A native body calling a script function whose code throws.
    CScriptRef* f = CreateFunctionObject(nullptr, 0, false);
    // The function object keeps a pointer to this script and may live on after the builtin
    // returns, so the script must not be a local on the native stack.
    static CScript script;
    // The function has no native body. Its code is the thrower unit, so calling it runs bytecode
    // below a native call, which is the crossing under test.
    f->m_script = &script;
    f->m_code = thrower;
    RValue out;
    Value_Clear(&out);
    const int32_t code = JS_CallFunction(reinterpret_cast<KWObjectBase*>(self), &out, f, 0, nullptr);
    // The builtin only logs the code it got back, 2 for the throw, and then returns as usual. The
    // exception stays pending, and the machine has to take it up again when the builtin returns to
    // bytecode.
    Log().push_back("native saw " + std::to_string(code));
    Value_Free(&out);
    Value_Clear(&result);
  });
  // try_hook gets two targets: the finally target is pushed first, the catch target second, and -1
  // stands for the one that is absent. At either target the exception value lies on the stack;
  // main's catch passes it to vmtest_note, while finally_only pops it and logs a bare "note".
  const std::string text =
      ".code main\n"
      "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
      "call.i BODY 0\npopz.v\n"
      "call.i vmtest_note 0\npopz.v\n"  // not reached
      "exit\n"
      "catch:\n"
      "call.i vmtest_note 1\npopz.v\n"
      "call.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n"
      "push.d 5\nret.d\n"
      // A try with only a finally: it runs, then hands the exception outward.
      ".code finally_only\n"
      "push.i @fin\nconv.i.v\npush.i -1\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
      "call.i vmtest_call_native 0\npopz.v\nexit\n"
      "fin:\npopz.v\ncall.i vmtest_note 0\npopz.v\ncall.i @@try_unhook@@ 0\npopz.v\n"
      "call.i @@finish_finally@@ 0\npopz.v\nexit\n"
      ".code thrower\ncall.i vmtest_greeting 0\ncall.i @@throw@@ 1\npopz.v\nexit\n"
      ".script finally_only finally_only\n";
  for (const char* body : {"vmtest_call_native", "finally_only"}) {
    Log().clear();
    std::string program = text;
    // Fills in what main calls inside its try, the native builtin directly or the script with the
    // finally block. The placeholder has four letters and occurs once, so this must happen before
    // the text is assembled.
    program.replace(program.find("BODY"), 4, body);
    std::vector<CCode*> units = Assemble(program);
    // The thrower is the last unit in the text, and the builtin reads this pointer during the run,
    // so it is set beforehand and renewed for each program.
    thrower = units.back();
    RValue result = Run(units[0]);
    EXPECT_EQ(Text(result), "5.000000") << body;
    // The order tells the path: the native call sees the throw first, then the finally block if
    // there is one, then main's catch with the thrown "hello". A further bare "note" would mean
    // that main went on after the failed call.
    const std::vector<std::string> want =
        std::string(body) == "finally_only" ? std::vector<std::string>{"native saw 2", "note", "note hello"}
                                            : std::vector<std::string>{"native saw 2", "note hello"};
    EXPECT_EQ(Log(), want) << body;
    EXPECT_EQ(JS_ExceptionPending, 0) << body;
    EXPECT_EQ(JS_Unwinding, 0) << body;
    Value_Free(&result);
  }
}

// The run loop takes some instruction runs in one step; a branch into the middle of such a run, and
// operands of other kinds than plain numbers, must give what the instructions give one by one.
TEST_F(vm_run, InstructionRunsTakenTogetherMatchTheirSteps) {
  // In the first case 10 and 3 lie on the stack when the branch lands on sub.d.v, so the answer is
  // 10 - 3 = 7; a loop that took the skipped push.d 100 together with the subtraction would use
  // the wrong constant. The second works alike: 5 is compared with 9, not with 1. The int64 and
  // text cases need the path for operands that aren't reals.
  struct Case {
    const char* what;
    const char* code;
    const char* result;
  } cases[] = {
      {"a branch to the subtraction skips the constant before it",
       "push.d 10\nconv.d.v\npush.d 3\nb mid\npush.d 100\nmid:\nsub.d.v\nret.v\n", "7.000000"},
      {"a branch to the comparison compares with the constant pushed before the branch",
       "push.d 5\nconv.d.v\npush.d 9\nb mid\npush.d 1\nmid:\nset.d.v 1\nbf no\npush.d 1\nret.d\nno:\npush.d 0\nret.d\n",
       "1.000000"},
      {"an int64 compared with a constant", "push.l 5\nconv.l.v\npush.d 2\nset.d.v 6\nbf no\npush.d 1\nret.d\n"
                                            "no:\npush.d 0\nret.d\n",
       "1.000000"},
      {"an int64 times a constant", "push.l 5\nconv.l.v\npush.d 2\nmul.d.v\nret.v\n", "10.000000"},
      {"a constant compared without a branch", "push.d 4\nconv.d.v\npush.d 4\nset.d.v 3\nret.b\n", "true"},
      {"two texts compared, then the branch",
       "call.i vmtest_greeting 0\ncall.i vmtest_greeting 0\nset.v.v 3\nbf no\npush.d 1\nret.d\nno:\npush.d 0\nret.d\n",
       "1.000000"},
      {"a text argument read and returned", "call.i vmtest_greeting 0\ncall.i echo 1\nret.v\n", "hello"},
      {"a text result dropped", "call.i vmtest_greeting 0\npopz.v\npush.d 2\nret.d\n", "2.000000"},
      {"a text returned through two calls", "call.i vmtest_greeting 0\ncall.i relay 1\nret.v\n", "hello"},
      {"a real argument compared", "push.d 1\nconv.d.v\ncall.i below2 1\nret.v\n", "1.000000"},
      {"a real argument compared, false", "push.d 3\nconv.d.v\ncall.i below2 1\nret.v\n", "0.000000"},
      {"an int64 argument compared", "push.l 1\nconv.l.v\ncall.i below2 1\nret.v\n", "1.000000"},
      {"a real argument less one", "push.d 5\nconv.d.v\ncall.i less1 1\nret.v\n", "4.000000"},
      {"an int64 argument less one", "push.l 5\nconv.l.v\ncall.i less1 1\nret.v\n", "4.000000"},
      {"a sum returned at top level", "push.d 2\nconv.d.v\npush.d 3\nconv.d.v\nadd.v.v\nret.v\n", "5.000000"},
      {"two texts joined and returned from a call", "call.i vmtest_greeting 0\ncall.i twice 1\nret.v\n",
       "hellohello"},
  };
  for (const Case& c : cases) {
    // The helpers put the same short runs behind a call: below2 gives 1 for an argument less than
    // 2 and 0 otherwise, less1 subtracts 1, twice adds its argument to itself, and relay passes
    // its argument on to echo, so a text has to survive two returns.
    const std::string text = std::string(".code main\n") + c.code +
                             ".code echo args=1\npush.v arg.#0\nret.v\n"
                             ".code relay args=1\npush.v arg.#0\ncall.i echo 1\nret.v\n"
                             ".code below2 args=1\npush.v arg.#0\npush.d 2\nset.d.v 1\nbf no\npush.d 1\n"
                             "conv.d.v\nret.v\nno:\npush.d 0\nconv.d.v\nret.v\n"
                             ".code less1 args=1\npush.v arg.#0\npush.d 1\nsub.d.v\nret.v\n"
                             ".code twice args=1\npush.v arg.#0\npush.v arg.#0\nadd.v.v\nret.v\n"
                             ".script echo echo\n.script relay relay\n.script below2 below2\n.script less1 less1\n"
                             ".script twice twice\n";
    std::vector<CCode*> units = Assemble(text);
    RValue result = Run(units[0]);
    EXPECT_EQ(Text(result), c.result) << c.what;
    Value_Free(&result);
  }
  // A comparison taken with its branch still counts the branch and pumps at the 4096th.
  static int32_t pumps;
  pumps = 0;
  g_Services.processMessages = [] { ++pumps; };
  std::vector<CCode*> units =
      Assemble(".code main\npush.d 1\nconv.d.v\npush.d 2\nset.d.v 1\nbf no\npush.d 1\nconv.d.v\npush.d 2\n"
               "set.d.v 5\nbt no\nno:\nexit\n");
  // The program has one bf and one bt, each right after its comparison. They bring 4,094 to 4,096
  // whether or not they are taken, so exactly one pump is due.
  g_VMBranchCount = 4094;
  Run(units[0]);
  EXPECT_EQ(g_VMBranchCount, 4096u);
  EXPECT_EQ(pumps, 1);
}

// Locals read, changed and stored by the run loop's forms over them must give what the instructions
// give one by one: other kinds than reals, branches into the middle, calls that change the locals
// object, and the 4096th branch.
TEST_F(vm_run, LocalsTakenTogetherMatchTheirSteps) {
  // Locals a (#100000) and b (#100001); `sum` adds b = 0 .. 9 into a.
  const char* const sum =
      "push.d 0\nconv.d.v\npop.v.v local.#100000\npush.d 0\nconv.d.v\npop.v.v local.#100001\n"
      "top:\npush.v local.#100001\npush.i 10\nset.i.v 1\nbf done\n"
      "push.v local.#100000\npush.v local.#100001\nadd.v.v\npop.v.v local.#100000\n"
      "push.v local.#100001\npushi.e 1\nadd.i.v\npop.v.v local.#100001\nb top\n"
      "done:\npush.v local.#100000\nret.v\n";
  // The case that branches to the constant has 1 in the local and 10 on the stack, so it must give
  // 10 + 1 = 11; reading the local again would give 2. The count down stores the square of 2, 1
  // and 0 in turn and stops at 0, so its last square, 0, is the answer.
  struct Case {
    const char* what;
    std::string code;
    const char* result;
  } cases[] = {
      {"a loop over two locals", sum, "45.000000"},
      {"a constant compared as a double", "push.d 2.5\nconv.d.v\npop.v.v local.#100000\npush.v local.#100000\n"
                                          "push.d 2.5\nset.d.v 3\nbf no\npush.d 1\nret.d\nno:\npush.d 0\nret.d\n",
       "1.000000"},
      {"two texts joined", "call.i vmtest_greeting 0\npop.v.v local.#100000\npush.v local.#100000\n"
                           "push.v local.#100000\nadd.v.v\npop.v.v local.#100001\npush.v local.#100001\nret.v\n",
       "hellohello"},
      {"an int64 local plus one stays an int64",
       "push.l 5\nconv.l.v\npop.v.v local.#100000\npush.v local.#100000\npushi.e 1\nadd.i.v\n"
       "pop.v.v local.#100000\npush.v local.#100000\npush.l 6\nconv.l.v\nset.v.v 3\nret.b\n",
       "true"},
      {"a bool local compared", "push.b true\nconv.b.v\npop.v.v local.#100000\npush.v local.#100000\npush.d 1\n"
                                "set.d.v 3\nret.b\n",
       "true"},
      {"a real stored over a text", "call.i vmtest_greeting 0\npop.v.v local.#100000\npush.d 3\nconv.d.v\n"
                                    "pop.v.v local.#100001\npush.v local.#100001\npush.d 1\nadd.d.v\n"
                                    "pop.v.v local.#100000\npush.v local.#100000\nret.v\n",
       "4.000000"},
      {"a branch to the constant of an increment adds to what was pushed before the branch",
       "push.d 1\nconv.d.v\npop.v.v local.#100000\npush.d 10\nconv.d.v\nb mid\npush.v local.#100000\nmid:\n"
       "pushi.e 1\nadd.i.v\npop.v.v local.#100000\npush.v local.#100000\nret.v\n",
       "11.000000"},
      {"a call between a store and a read keeps the caller's locals",
       "push.d 2\nconv.d.v\npop.v.v local.#100000\npush.d 5\nconv.d.v\ncall.i less1 1\npop.v.v local.#100001\n"
       "push.v local.#100000\npush.v local.#100001\nmul.v.v\nret.v\n",
       "8.000000"},
      {"a count down to zero tested at the bottom, into the other local",
       "push.d 3\nconv.d.v\npop.v.v local.#100000\ntop:\npush.v local.#100000\npushi.e 1\nsub.i.v\n"
       "pop.v.v local.#100000\npush.v local.#100000\npush.v local.#100000\nmul.v.v\npop.v.v local.#100001\n"
       "push.v local.#100000\npushi.e 0\nset.i.v 6\nbt top\npush.v local.#100001\nret.v\n",
       "0.000000"},
      {"a callee with locals of its own", "push.d 2\nconv.d.v\npop.v.v local.#100000\ncall.i own 0\n"
                                          "push.v local.#100000\nadd.v.v\nret.v\n",
       "9.000000"},
  };
  for (const Case& c : cases) {
    // own writes 7 to the same local number that main uses. Only if each call has locals of its
    // own does main still find its 2 there and return 7 + 2 = 9. less1 lets a case call between a
    // store and a read: 2 * (5 - 1) = 8.
    const std::string text = std::string(".code main locals=2\n") + c.code +
                             ".code less1 args=1\npush.v arg.#0\npush.d 1\nsub.d.v\nret.v\n"
                             ".code own locals=2\npush.d 7\nconv.d.v\npop.v.v local.#100000\npush.v local.#100000\n"
                             "ret.v\n"
                             ".script less1 less1\n.script own own\n";
    std::vector<CCode*> units = Assemble(text);
    RValue result = Run(units[0]);
    EXPECT_EQ(Text(result), c.result) << c.what;
    Value_Free(&result);
  }
  // An unset local is still the handler's error.
  {
    // The catcher lives in this block only, so it is gone before the run below. Local b was never
    // written, so the increment has to report the error and not treat the local as a number.
    ScriptErrorCatcher catcher;
    std::vector<CCode*> units = Assemble(".code main locals=2\npush.v local.#100001\npushi.e 1\nadd.i.v\nret.v\n");
    RValue result = Run(units[0]);
    EXPECT_NE(catcher.TakeOne().find("not set before reading it"), std::string::npos);
    Value_Free(&result);
  }
  // The loop's comparison taken with its branch counts the branches and pumps at the 4096th.
  static int32_t pumps;
  pumps = 0;
  g_Services.processMessages = [] { ++pumps; };
  std::vector<CCode*> units = Assemble(std::string(".code main locals=2\n") + sum);
  // The loop body runs for b = 0 to 9, which makes ten branches back to the top, and the
  // comparison is made eleven times, the last one leaving the loop. The count goes from 4,090 to
  // 4,111 and passes 4,096 once.
  g_VMBranchCount = 4090;
  RValue result = Run(units[0]);
  EXPECT_EQ(Text(result), "45.000000");
  EXPECT_EQ(g_VMBranchCount, 4090u + 21u) << "ten back branches and eleven decided comparisons";
  EXPECT_EQ(pumps, 1);
  Value_Free(&result);
}

// A call by script id reaches what the script table names at the time of the call: another table,
// or the same script given another unit, is followed at once.
TEST_F(vm_run, ACallFollowsTheScriptTableAsItChanges) {
  const char* const main = ".code main\ncall.i answer 0\nret.v\n";
  std::vector<CCode*> first = Assemble(std::string(main) + ".code answer\npush.d 1\nconv.d.v\nret.v\n.script answer answer\n");
  RValue result = Run(first[0]);
  EXPECT_EQ(Text(result), "1.000000");
  std::vector<CCode*> second = Assemble(std::string(main) + ".code answer\npush.d 2\nconv.d.v\nret.v\n.script answer answer\n");
  // The same main unit that has just run with the first table. Had it kept the script it found
  // then, it would return 1 again; the table of the second program now names the script that
  // returns 2.
  result = Run(first[0]);
  EXPECT_EQ(Text(result), "2.000000");
  // The script keeps its place in the table but runs another unit.
  ScriptTable.scripts[0]->m_code = first[1];
  // Only the script's unit was exchanged here, with the table and the script object unchanged, so
  // the call must look up the unit anew and not just the script. first[1] is the answer unit that
  // returns 1.
  result = Run(second[0]);
  EXPECT_EQ(Text(result), "1.000000");
  ScriptTable.scripts[0]->m_code = second[1];
  result = Run(second[0]);
  EXPECT_EQ(Text(result), "2.000000");
}

namespace {

// Counts its calls; the 100th raises SIGTERM, as a signal coming while a loop runs. A loop that
// is not broken off stops at the 100,000th with an error instead of running for ever.
int32_t& Ticks() {
  // The count outlives a test, and the signal is raised at exactly 100, so each case that uses it
  // sets it to 0 before its run.
  static int32_t n = 0;
  return n;
}
void Tick(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  // Compared for equality, so the signal is raised once per count from 0 and later calls don't
  // repeat it.
  if (++Ticks() == 100) std::raise(SIGTERM);
  if (Ticks() >= 100000) VM_Error("runaway loop");
  // The value matters to the loop with the decided branch, which goes on while the result is
  // greater than 0.
  result = RealOf(1);
}

}  // namespace

TEST_F(vm_run, AStopSignalBreaksOffALoopAtItsNextBackwardBranchOrCall) {
  Builtin("vmtest_tick", &Tick, 0);
  // None of these programs can end by itself: the loops branch back for good and the recursion has
  // no last level. What ends them is the signal, noticed at the next backward branch or, in the
  // recursion, at the next call.
  struct Case {
    const char* what;
    const char* text;
    bool debugLoop;
  } cases[] = {
      {"a plain loop", ".code main\nloop:\ncall.i vmtest_tick 0\npopz.v\nb loop\n", false},
      {"a decided branch", ".code main\nloop:\ncall.i vmtest_tick 0\npush.d 0\nset.d.v 6\nbt loop\n", false},
      {"a plain loop, debug loop", ".code main\nloop:\ncall.i vmtest_tick 0\npopz.v\nb loop\n", true},
      {"recursion", ".code main\ncall.i rec 0\npopz.v\n.code rec\ncall.i vmtest_tick 0\npopz.v\ncall.i rec 0\n"
                    "popz.v\n.script rec rec\n",
       false},
  };
  ScriptErrorCatcher errors;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Must come before the run, because SIGTERM would by default end the whole test process.
    StopSignal_Install();
    VMDebug_SetServer(c.debugLoop);
    Ticks() = 0;
    CCode* main = Assemble(c.text)[0];
    RValue result = Run(main);
    Value_Free(&result);
    VMDebug_SetServer(false);
    // The signal comes inside the 100th call, so a 101st tick would mean that the loop went round
    // once more before it stopped. That the run was broken off is no script error, as the next
    // check shows.
    EXPECT_EQ(Ticks(), 100);
    EXPECT_TRUE(errors.Take().empty());
    // The run's end has begun: its code runs whole again.
    StopSignal_Settle();
    // After settling, the request is still remembered but no longer breaks off scripts.
    EXPECT_FALSE(StopSignal_BreaksScripts());
    EXPECT_TRUE(StopSignal_Requested());
  }
  StopSignal_Install();
  StopSignal_Uninstall();
}

// An opcode byte with bit 30 set gives any instruction an operand of its first type's size; the run
// loop steps over it as prepare counted it, whichever way the instruction runs.
TEST_F(vm_run, InstructionsWithAnOperandTheirUsualFormHasNotRunByTheirWholeSize) {
  // The low word of the double comes first, then the high word 0x401C0000, which holds the
  // exponent 2 and the fraction 1.75: 1.75 * 4 = 7.
  constexpr uint32_t kPushD7[] = {0xC0000000u, 0, 0x401C0000u};  // push.d 7
  constexpr uint32_t kRetD = 0x9C000000u;
  // The words after each altered instruction are its operand: one for an int or a value, two for a
  // double. In the popz.v case that word reads as an exit, so a loop that ran it would stop before
  // the 7. The b jumps 3 words from its own, over itself and two operand words; the bt pops 0,
  // isn't taken, and must step over the same 3 words.
  struct Case {
    const char* what;
    std::vector<uint32_t> words;
  } cases[] = {
      {"popz.v", {0xC005FFF3u, 0xA0000000u, 0x5E050000u, 0x9D000000u}},
      {"pushi.i", {0xC4020001u, 5, 0x9E020000u}},
      {"conv.i.v", {0x84020001u, 0x47520000u, 9, 0x9E050000u}},
      {"add.d.d", {0xC0000000u, 0, 0, 0xC0000000u, 0, 0, 0x4C000000u, 1, 2, 0x9E000000u}},
      {"set.d.d", {0xC0000000u, 0, 0, 0xC0000000u, 0, 0, 0x55000300u, 1, 2, 0x9E020000u}},
      {"b", {0xF6000003u, 1, 2}},
      {"bt", {0x84020000u, 0xF7000003u, 1, 2}},
  };
  // Both loops have to step over the operands alike, so every case runs through the ordinary loop
  // first and then through the debug loop.
  for (bool debugLoop : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (debugLoop ? ", debug loop" : ""));
      std::vector<uint32_t> words = c.words;
      // Every unit ends in the same tail that returns 7. It is reached only if the instruction
      // under test was stepped over by its whole size, since a wrong step would land on an operand
      // word or inside the tail.
      words.insert(words.end(), std::begin(kPushD7), std::end(kPushD7));
      words.push_back(kRetD);
      CCode* unit = MakeUnit("whole", words, 0, 1);
      ScriptErrorCatcher errors;
      VMDebug_SetServer(debugLoop);
      RValue arg = RealOf(4);
      RValue result = Run(unit, 1, &arg);
      VMDebug_SetServer(false);
      EXPECT_TRUE(errors.Take().empty());
      EXPECT_EQ(Text(result), "7.000000");
      Value_Free(&result);
    }
  }
}

namespace {

// A text the test holds, handed out by reference: its count shows what a run kept of it.
SharedString*& HeldText() {
  static SharedString* text = nullptr;
  return text;
}
void Held(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  Value_Clear(&result);
  // The result is filled in by hand, so the reference it holds has to be counted by hand too.
  // Whoever releases the result takes it off again.
  ++HeldText()->m_refCount;
  result.str = HeldText();
  result.kind = VALUE_STRING;
}
// An array the test holds, handed out by reference the same way.
RValue& HeldArray() {
  static RValue array{};
  return array;
}
void HeldArrayBuiltin(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  Value_Clear(&result);
  Value_Copy(&result, &HeldArray());
}

}  // namespace

// A run left in the middle of an expression (an error, a stop signal, an exit or a return with more
// on the stack) releases the texts and arrays its stacks hold, the callers' too.
TEST_F(vm_run, ARunLeftInTheMiddleReleasesWhatItsStackHolds) {
  Builtin("vmtest_held", &Held, 0);
  Builtin("vmtest_array", &HeldArrayBuiltin, 0);
  Builtin("vmtest_tick", &Tick, 0);
  // From here on the test holds one reference to the text and one to the array, and both are kept
  // through all cases. Every count above 1 after a run is something that the run didn't release.
  HeldText() = SharedString_New("kept");
  Value_Clear(&HeldArray());
  HeldArray().kind = VALUE_ARRAY;
  HeldArray().arr = Array_Create(&HeldArray());
  // These are callees that leave values behind: fails subtracts a text from a number with four
  // values on its stack, leaves exits over two, returns has two below the value it returns, and
  // takes ignores its argument.
  const char* const helpers =
      ".code fails\ncall.i vmtest_array 0\ncall.i vmtest_held 0\npush.d 1\nconv.d.v\ncall.i vmtest_greeting 0\n"
      "sub.v.v\npopz.v\npopz.v\npopz.v\nexit\n"
      ".code leaves\ncall.i vmtest_held 0\ncall.i vmtest_array 0\nexit\n"
      ".code returns\ncall.i vmtest_held 0\ncall.i vmtest_array 0\npush.d 4\nconv.d.v\nret.v\n"
      ".code takes\nexit\n"
      ".script fails fails\n.script leaves leaves\n.script returns returns\n.script takes takes\n";
  // In the error inside a call, main and fails each hold the text and the array, so both counts
  // stand at 3 when the subtraction fails and must fall back to 1. The conv.v.s case has a bare
  // text pointer on the stack in place of a value, which has to be released by its own kind. With
  // takes, the signal arrives while the argument is already pushed.
  struct Case {
    const char* what;
    const char* code;
    bool error;
    bool debugLoop = false;
  } cases[] = {
      {"an error", "call.i vmtest_held 0\ncall.i vmtest_array 0\npush.d 1\nconv.d.v\ncall.i vmtest_greeting 0\n"
                   "sub.v.v\npopz.v\npopz.v\npopz.v\nexit\n",
       true},
      {"an error in a call, the caller's stack too",
       "call.i vmtest_held 0\ncall.i vmtest_array 0\ncall.i fails 0\npopz.v\npopz.v\npopz.v\nexit\n", true},
      {"an error with a text pointer on the stack",
       "call.i vmtest_held 0\nconv.v.s\ncall.i vmtest_array 0\ncall.i fails 0\npopz.v\npopz.v\npopz.s\nexit\n", true},
      {"an exit in a call", "call.i vmtest_array 0\ncall.i leaves 0\npopz.v\npopz.v\nexit\n", false},
      {"a return over more values", "call.i returns 0\npopz.v\nexit\n", false},
      {"a stop signal in a loop",
       "call.i vmtest_held 0\ncall.i vmtest_array 0\nloop:\ncall.i vmtest_tick 0\npopz.v\nb loop\n", false},
      {"a stop signal at a call with an argument",
       "call.i vmtest_held 0\nloop:\ncall.i vmtest_tick 0\ncall.i takes 1\npopz.v\nb loop\n", false},
      {"a stop signal in a loop, debug loop",
       "call.i vmtest_held 0\ncall.i vmtest_array 0\nloop:\ncall.i vmtest_tick 0\npopz.v\nb loop\n", false, true},
      {"an error in a call, debug loop",
       "call.i vmtest_held 0\ncall.i vmtest_array 0\ncall.i fails 0\npopz.v\npopz.v\npopz.v\nexit\n", true, true},
      {"an exit at top level", "call.i vmtest_held 0\ncall.i vmtest_array 0\nexit\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StopSignal_Install();
    Ticks() = 0;
    std::vector<CCode*> units = Assemble(std::string(".code main\n") + c.code + helpers);
    ScriptErrorCatcher errors;
    VMDebug_SetServer(c.debugLoop);
    RValue result = Run(units[0]);
    VMDebug_SetServer(false);
    // The result is freed before the counts are read, because it may itself hold one of the shared
    // values and its reference would then look like a leak.
    Value_Free(&result);
    // A stop signal, an exit and a return must pass without an error, so the check works in both
    // directions.
    EXPECT_EQ(!errors.Take().empty(), c.error);
    EXPECT_EQ(HeldText()->m_refCount, 1);
    EXPECT_EQ(HeldArray().arr->refCount, 1);
    StopSignal_Settle();
    StopSignal_Uninstall();
  }
  // Gives up the test's own references, the last ones left after the checks above.
  SharedString_Drop(HeldText());
  Value_Free(&HeldArray());
}
