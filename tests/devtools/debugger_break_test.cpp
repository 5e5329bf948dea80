/*
 * Exercises breakpoints, stepping, held errors and the call-stack replies of the bytecode
 * debugger, first through direct calls and then through a client process that talks to the debug
 * server. Small assembled scripts call a logging builtin, so the log shows which instructions ran
 * and how often. In the direct tests a stop enters the wait loop, whose service callback records
 * where the code is held and then lets a scripted debugger continue or step. The link tests
 * replace that script with a list of packets prepared before the run. Log, holds, round counter
 * and debugger script are shared statics, reset in SetUp and again by tests that run several
 * cases.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/console.h"
#include "runtime/devtools_interface.h"
#include "runtime/error.h"
#include "support/script_error_catcher.h"
#include "debugger_link_support.h"
#include "devtools/debug_server.h"
#include "devtools/debug_watch.h"
#include "devtools/devtools_install.h"
#include "devtools/debug_dumps.h"
#include "devtools/debug_instance_record.h"
#include "devtools/debug_values.h"
#include "devtools/debug_wire.h"
#include "vm/vm_breakpoints.h"
#include "vm/vm_buffer.h"
#include "vm/vm_debug_run.h"
#include "vm/vm_fixture.h"

namespace {

// A function-local static, because the builtin is called by the interpreter and has no other way
// to reach the running test.
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// Reads each argument as a real, which is why the scripts push a double and convert it to a value
// before the call. With 7.0 as its one argument it logs "note 7", and with no arguments just
// "note". The result is cleared because the call leaves a value that popz.v then drops.
void Note(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  std::string line = "note";
  for (int32_t i = 0; i < argc; ++i) line += " " + std::to_string(static_cast<int>(args[i].real));
  Log().push_back(line);
  Value_Clear(&result);
}

// What the debugger saw at each hold: the unit, the source line and the byte offset of the
// instruction about to run.
struct Hold {
  std::string unit;
  int32_t line;
  int32_t pc;
  // Size of the log when the hold began. It separates stopping before a note from stopping after
  // it: a value of 1 at the second push means that just the first note had run.
  size_t notesBefore;
};

// The debugger's side of the wait loop, scripted by the test.
std::function<void(int32_t round)>& Debugger() {
  // An empty function is allowed: the hold then lasts until the round limit in WaitService
  // releases it.
  static std::function<void(int32_t)> f;
  return f;
}
std::vector<Hold>& Holds() {
  static std::vector<Hold> holds;
  return holds;
}
// Counts calls of the wait service, not holds. One hold can take many rounds, so tests that run
// code repeatedly set it back to 0 to keep round numbers and the limit meaningful.
int32_t& Rounds() {
  static int32_t n = 0;
  return n;
}

// True from the first round of a hold until it is released, so that a hold of many rounds adds one
// entry to Holds.
bool& InHold() {
  static bool held = false;
  return held;
}

// One turn of the wait loop. The position is recorded before the scripted debugger acts, since its
// answer may change the state. With no bytecode current, the entry gets an empty unit name and pc
// -1.
void WaitService() {
  ++Rounds();
  if (!InHold()) {
    InHold() = true;
    const char* source = nullptr;
    const int32_t line = VMDebug_LineOf(g_VMCurrent, g_VMCurrent != nullptr ? g_VMCurrent->pc : 0, &source);
    Holds().push_back({g_VMCurrent != nullptr ? g_VMCurrent->name : "", line,
                       g_VMCurrent != nullptr ? g_VMCurrent->pc : -1, Log().size()});
  }
  // The counter has already gone up, so the debugger sees rounds numbered from 0.
  if (Debugger()) Debugger()(Rounds() - 1);
  if (Rounds() > 200) VMDebug_Continue();  // a test that goes wrong must not hang
  // Either sign means this hold is being left: the pause is gone, or a step has been asked for.
  // The next call then counts as a new hold, even if it stops at the same instruction.
  if (!g_VMDebug.paused || g_VMDebug.stepMode >= 0) InHold() = false;
}

// The offset is in bytes from the start of the unit's code. It returns whatever is there now, so
// while breakpoints are patched in it can be the break word instead of the instruction's own.
uint32_t WordAt(const CCode* unit, int32_t offset) {
  uint32_t w;
  std::memcpy(&w, unit->m_bytecode->m_code + offset, 4);
  return w;
}

// Instruction starts of a unit.
std::vector<int32_t> Starts(const CCode* unit) {
  std::vector<int32_t> out;
  for (int32_t at = 0; at < unit->m_bytecode->m_size;) {
    out.push_back(at);
    at += VM_InstructionSize(WordAt(unit, at));
  }
  return out;
}

// Gives each test a fresh debugger state, with the debug server switched on and the wait service
// above installed. It also owns the source texts and line tables that units point to, so these
// stay valid while the test runs.
class debugger_break : public VMTest {
 protected:
  void SetUp() override {
    VMTest::SetUp();
    Log().clear();
    Holds().clear();
    Debugger() = nullptr;
    Rounds() = 0;
    InHold() = false;
    Builtin("dbgtest_note", &Note);
    // The wait loop also ends when the program is ending, so this must answer false or holds could
    // end without the debugger's word.
    g_Services.runEnding = [] { return false; };
    g_Services.processMessages = [] {};
    g_DevTools.debugWaitService = [] {
      WaitService();
    };
    savedVersion2_ = Version2Mode;
    g_VMDebug = VMDebugState{};
    VMDebug_SetServer(true);
  }
  void TearDown() override {
    // A test may finish with break words still in its code, as the link tests do. They are put
    // back here, before the table that remembers the replaced words is emptied and before the base
    // fixture tears down.
    Breakpoint_RestoreAll();
    Breakpoint_ClearAll();
    VMDebug_SetServer(false);
    g_VMDebug = VMDebugState{};
    Version2Mode = savedVersion2_;
    for (auto& t : lineTables_) t->m_code = nullptr;  // the words belong to the vectors
    DevToolsInterface_Reset();
    VMTest::TearDown();
  }

  // Assembles units and lists them where breakpoint addresses are looked for.
  std::vector<CCode*> Listed(const std::string& text) {
    std::vector<CCode*> units = Assemble(text);
    for (CCode* u : units) {
      u->m_index = 1000 + g_CodeListCount;  // so the debugger's code handles name it
      u->m_next = g_CodeList;
      if (g_CodeList != nullptr) g_CodeList->m_previous = u;
      g_CodeList = u;
      ++g_CodeListCount;
    }
    return units;
  }

  // Gives a unit a source text of `lines` lines, line n starting at instruction firstOfLine[n - 1].
  void Source(CCode* unit, const std::vector<int32_t>& firstOfLine) {
    std::string text;
    std::vector<int32_t> entries;
    const std::vector<int32_t> starts = Starts(unit);
    for (size_t n = 0; n < firstOfLine.size(); ++n) {
      entries.push_back(starts[static_cast<size_t>(firstOfLine[n])]);
      entries.push_back(static_cast<int32_t>(text.size()));
      text += "line" + std::to_string(n + 1) + "\n";
    }
    // Text and words sit behind unique_ptr so that their addresses stay the same when a later call
    // makes the outer vectors grow. The unit and its table keep raw pointers into them.
    texts_.push_back(std::make_unique<std::string>(text));
    words_.push_back(std::make_unique<std::vector<int32_t>>(entries));
    auto table = std::make_unique<VMBuffer>();
    table->m_code = reinterpret_cast<uint8_t*>(words_.back()->data());
    table->m_size = static_cast<int32_t>(entries.size() * 4);
    unit->m_lineTable = table.get();
    unit->m_text = texts_.back()->c_str();
    lineTables_.push_back(std::move(table));
  }

  // The place of an instruction in memory, which is what the breakpoint table is keyed by.
  static uint64_t Address(const CCode* unit, int32_t offset) { return VMCode_Address(unit->m_bytecode, offset); }
  // The name the debugger uses for the same place: the upper 32 bits tell the unit and the lower
  // 32 the offset in it. The two kinds of number are not interchangeable, as the breakpoint list
  // test checks.
  static uint64_t Handle(const CCode* unit, int32_t offset) { return Debug_CodeHandle(unit, offset); }

  // Break words are in the code just for the length of the run, so callers may use Starts and
  // WordAt before and after it. Breakpoints must be set before the call.
  void RunWithBreakpoints(CCode* unit) {
    Breakpoint_PatchAll();
    Run(unit);
    Breakpoint_RestoreAll();
  }

 private:
  bool savedVersion2_ = false;
  std::vector<std::unique_ptr<std::string>> texts_;
  std::vector<std::unique_ptr<std::vector<int32_t>>> words_;
  std::vector<std::unique_ptr<VMBuffer>> lineTables_;
};

// Eight instructions, four for each note. Instructions 0 to 3 log "note 1" and 4 to 7 log "note
// 2", so a break at index 4 falls exactly between the two.
constexpr const char* kTwoNotes =
    ".code main\n"
    "push.d 1\nconv.d.v\ncall.i dbgtest_note 1\npopz.v\n"
    "push.d 2\nconv.d.v\ncall.i dbgtest_note 1\npopz.v\n";

}  // namespace

// Follows one breakpoint through its whole cycle: patched in, taken out during the hold, replaced
// instruction run, patched in again. A single "note 2" in the log shows that the covered push
// neither got lost nor ran twice.
TEST_F(debugger_break, AStopRunsTheReplacedInstructionOnceAndPutsTheBreakWordBack) {
  CCode* main = Listed(kTwoNotes)[0];
  const int32_t second = Starts(main)[4];  // push.d 2
  const uint32_t own = WordAt(main, second);
  ASSERT_TRUE(Breakpoint_Set(Address(main, second), 0, nullptr));
  Breakpoint_PatchAll();
  EXPECT_EQ(WordAt(main, second), kVMBreakWord);
  Debugger() = [&](int32_t) {
    // While held the code holds its own words, so the debugger can change breakpoints safely.
    EXPECT_EQ(WordAt(main, second), own);
    VMDebug_Continue();
  };
  Run(main);
  ASSERT_EQ(Holds().size(), 1u);
  EXPECT_EQ(Holds()[0].pc, second);
  EXPECT_EQ(Holds()[0].notesBefore, 1u);
  EXPECT_EQ(Log(), (std::vector<std::string>{"note 1", "note 2"}));
  EXPECT_EQ(WordAt(main, second), kVMBreakWord);
  EXPECT_FALSE(g_VMDebug.paused);

  // Armed again: the next run stops at the same place.
  Holds().clear();
  Rounds() = 0;
  Run(main);
  EXPECT_EQ(Holds().size(), 1u);
  Breakpoint_RestoreAll();
  EXPECT_EQ(WordAt(main, second), own);
}

// Set must reject an address that is not an instruction's first byte, since writing a break word
// there would damage an operand or memory outside the unit. Find is asked as well, so that a
// refused address is also shown to leave no entry behind.
TEST_F(debugger_break, TheTableTakesInstructionStartsOfListedUnitsOnly) {
  std::vector<CCode*> units = Listed(kTwoNotes);
  CCode* main = units[0];
  const std::vector<int32_t> starts = Starts(main);
  CCode* unlisted = MakeUnit("unlisted", {0x9C0F0000u});  // exit: a unit nobody listed

  struct Case {
    const char* what;
    uint64_t address;
    bool taken;
  } cases[] = {
      {"an instruction start", Address(main, starts[1]), true},
      {"inside push.d's operand", Address(main, starts[0] + 4), false},
      {"past the unit's end", Address(main, main->m_bytecode->m_size), false},
      {"an unaligned byte", Address(main, starts[1] + 1), false},
      {"a unit that is not listed", Address(unlisted, 0), false},
      {"no unit at all", 0x10, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Breakpoint_Set(c.address, 0, nullptr), c.taken) << c.what;
    EXPECT_EQ(Breakpoint_Find(c.address) != nullptr, c.taken) << c.what;
  }
}

TEST_F(debugger_break, OneEntryAnAddressAndAFullTableRefuses) {
  CCode* main = Listed(kTwoNotes)[0];
  const int32_t at = Starts(main)[1];
  const uint8_t first[] = {1, 2, 3};
  const uint8_t second[] = {9};
  ASSERT_TRUE(Breakpoint_Set(Address(main, at), 3, first));
  // Setting the same address again reports success but keeps the first entry. The length stays 3
  // and the first byte 1, so changing a condition needs a clear before the new set.
  EXPECT_TRUE(Breakpoint_Set(Address(main, at), 1, second));
  const Breakpoint* b = Breakpoint_Find(Address(main, at));
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->conditionLength, 3);
  EXPECT_EQ(b->condition[0], 1);
  EXPECT_EQ(Breakpoint_Count(), 1);

  // 256 entries need 256 instructions: one unit of 300 exits.
  CCode* big = Listed(".code big\n" + [] {
                 std::string s;
                 for (int i = 0; i < 300; ++i) s += "exit\n";
                 return s;
               }())[0];
  // Each exit is one 4-byte word, hence i * 4. These 255 entries and the one in main fill the
  // table's 256 places, so the next set is refused.
  for (int32_t i = 0; i < 255; ++i) ASSERT_TRUE(Breakpoint_Set(Address(big, i * 4), 0, nullptr)) << i;
  EXPECT_EQ(Breakpoint_Count(), 256);
  EXPECT_FALSE(Breakpoint_Set(Address(big, 255 * 4), 0, nullptr));
  EXPECT_EQ(Breakpoint_Find(Address(big, 255 * 4)), nullptr);

  // Clearing one frees a place; clearing an address not in the table changes nothing.
  Breakpoint_Clear(Address(big, 0));
  // This is a real instruction start that was never set, so the count drops by one for the two
  // clears: 256 to 255.
  Breakpoint_Clear(Address(big, 299 * 4));
  EXPECT_EQ(Breakpoint_Count(), 255);
  EXPECT_TRUE(Breakpoint_Set(Address(big, 255 * 4), 0, nullptr));
}

// Covers table changes made between PatchAll and RestoreAll. An entry added then stays out of the
// code until the next PatchAll, and an entry cleared then still gets its word restored although
// Find no longer returns it.
TEST_F(debugger_break, ChangesWhileTheWordsAreInWaitForTheRestore) {
  CCode* main = Listed(kTwoNotes)[0];
  const std::vector<int32_t> starts = Starts(main);
  const uint32_t own = WordAt(main, starts[3]);
  const uint32_t firstOwn = WordAt(main, starts[0]);
  ASSERT_TRUE(Breakpoint_Set(Address(main, starts[0]), 0, nullptr));
  Breakpoint_PatchAll();
  // As the poll thread would during a modal dialog: the new entry must not record a break word,
  // and the cleared one's word must not stay in the code.
  EXPECT_TRUE(Breakpoint_Set(Address(main, starts[3]), 0, nullptr));
  Breakpoint_Clear(Address(main, starts[0]));
  EXPECT_EQ(WordAt(main, starts[3]), own);
  Breakpoint_RestoreAll();
  EXPECT_EQ(WordAt(main, starts[0]), firstOwn);
  EXPECT_EQ(Breakpoint_Find(Address(main, starts[0])), nullptr);
  const Breakpoint* b = Breakpoint_Find(Address(main, starts[3]));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->savedWord, own);
  Breakpoint_PatchAll();
  // Emptying the table while a break word is in the code must not lose the saved word; the restore
  // after it still has to bring it back.
  Breakpoint_ClearAll();
  Breakpoint_RestoreAll();
  EXPECT_EQ(Breakpoint_Count(), 0);
  EXPECT_EQ(WordAt(main, starts[3]), own);
}

// Runs the same breakpoint with a replaced evaluator, where the first condition byte chooses the
// outcome: 0 does not hold, 1 holds, 2 holds and leaves an error pending. A failed condition stops
// the game instead of passing silently.
TEST_F(debugger_break, ConditionsDecideOnlyForNewStyleGames) {
  CCode* main = Listed(kTwoNotes)[0];
  const int32_t at = Starts(main)[4];
  // The condition's bytes reach the evaluator as they were sent; here they carry its answer.
  static std::vector<uint8_t> seen;
  g_DevTools.debugConditionHolds = [](const uint8_t* code, int32_t length) {
    seen.assign(code, code + length);
    if (code[0] == 2) g_ErrorState.pendingError = 1;  // an evaluation that failed
    return code[0] != 0;
  };
  Debugger() = [](int32_t) { VMDebug_Continue(); };
  struct Case {
    const char* what;
    bool newStyle;
    uint8_t answer;
    size_t holds;
  } cases[] = {
      {"a condition that does not hold", true, 0, 0},
      {"one that holds", true, 1, 1},
      {"one that failed (the evaluator stops)", true, 2, 1},
      {"an old-style game ignores conditions", false, 0, 1},
  };
  for (const Case& c : cases) {
    Breakpoint_ClearAll();
    Holds().clear();
    Rounds() = 0;
    Log().clear();
    seen.clear();
    Version2Mode = c.newStyle;
    const uint8_t condition[] = {c.answer, 7, 7};
    ASSERT_TRUE(Breakpoint_Set(Address(main, at), 3, condition));
    RunWithBreakpoints(main);
    EXPECT_EQ(Holds().size(), c.holds) << c.what;
    // Both notes must run whether or not the game was held, so a condition that does not hold
    // still has to run the instruction under the break word.
    EXPECT_EQ(Log().size(), 2u) << c.what;
    if (c.newStyle) {
      EXPECT_EQ(seen, (std::vector<uint8_t>{c.answer, 7, 7})) << c.what;
    }
    // An error raised while evaluating belongs to the condition. It has to be cleared before the
    // game's code goes on, or the script would appear to have failed.
    EXPECT_EQ(g_ErrorState.pendingError, 0) << c.what;
  }
}

// The word 0xFFFFFFFF checks the integer on top of the stack and leaves it there, so popz.i has to
// drop it afterwards. Indices 0 to 31999 pass. At 32000 or -1 an error is raised and the run ends
// before the note, which leaves the log empty.
TEST_F(debugger_break, TheArrayIndexCheck) {
  ScriptErrorCatcher errors;
  struct Case {
    bool server;
    int32_t index;
    const char* error;
  } cases[] = {
      // Through the debug loop, and through the plain one (there it is an instruction of its own).
      {true, 0, nullptr},
      {true, 31999, nullptr},
      {true, 32000, "Array index must be < 32000"},
      {true, -1, "Array index must be positive"},
      {false, 31999, nullptr},
      {false, 32000, "Array index must be < 32000"},
  };
  for (const Case& c : cases) {
    VMDebug_SetServer(c.server);
    CCode* unit = Assemble(".code check\npush.i " + std::to_string(c.index) +
                           "\n.word 0xFFFFFFFF\npopz.i\ncall.i dbgtest_note 0\npopz.v\n")[0];
    Log().clear();
    Run(unit);
    const std::vector<std::string> raised = errors.Take();
    if (c.error == nullptr) {
      EXPECT_TRUE(raised.empty()) << c.index;
      EXPECT_EQ(Log().size(), 1u) << c.index;
    } else {
      ASSERT_EQ(raised.size(), 1u) << c.index;
      EXPECT_NE(raised[0].find(c.error), std::string::npos) << raised[0];
      EXPECT_TRUE(Log().empty()) << "the run stops at the check";
    }
  }
}

namespace {

// main calls inner on its line 1 and notes 2 on line 2; inner notes 7 on line 1 and 8 on line 2.
constexpr const char* kCaller =
    ".code main\n"
    "call.i inner 0\npopz.v\n"
    "push.d 2\nconv.d.v\ncall.i dbgtest_note 1\npopz.v\n"
    ".code inner\n"
    "push.d 7\nconv.d.v\ncall.i dbgtest_note 1\npopz.v\n"
    "push.d 8\nconv.d.v\ncall.i dbgtest_note 1\npopz.v\n"
    ".script inner inner\n";

}  // namespace

// Each case stops at a breakpoint on instruction 0, asks for one step and checks the second stop.
// Stepping over from main lets inner run completely, so two notes are logged before main's
// instruction 2. Stepping out stops at main's instruction 1, the popz.v after the call, without
// waiting for a new line.
TEST_F(debugger_break, TheThreeStepModes) {
  struct Case {
    const char* what;
    int32_t mode;
    bool breakInInner;
    const char* unit;
    int32_t line;
    int32_t instruction;  // of that unit
    size_t notesBefore;
  } cases[] = {
      {"into the called script's first line", kStepInto, false, "inner", 1, 0, 0},
      {"over the call to the caller's next line", kStepOver, false, "main", 2, 2, 2},
      {"out to the first instruction back in the caller", kStepOut, true, "main", 1, 1, 2},
  };
  for (const Case& c : cases) {
    std::vector<CCode*> units = Listed(kCaller);
    CCode* main = units[0];
    CCode* inner = units[1];
    Source(main, {0, 2});
    Source(inner, {0, 4});
    Breakpoint_ClearAll();
    Holds().clear();
    Rounds() = 0;
    Log().clear();
    g_VMDebug.stepMode = kStepNone;
    CCode* where = c.breakInInner ? inner : main;
    ASSERT_TRUE(Breakpoint_Set(Address(where, 0), 0, nullptr));
    int32_t stops = 0;
    Debugger() = [&](int32_t) {
      // The first stop comes from the breakpoint and the second from the step, so the step is
      // asked for once and the second hold is simply released.
      if (stops++ == 0) {
        VMDebug_SetStepMode(c.mode);
      } else {
        VMDebug_Continue();
      }
    };
    RunWithBreakpoints(main);
    ASSERT_EQ(Holds().size(), 2u) << c.what;
    const Hold& h = Holds()[1];
    EXPECT_EQ(h.unit, c.unit) << c.what;
    EXPECT_EQ(h.line, c.line) << c.what;
    EXPECT_EQ(h.pc, Starts(std::string(c.unit) == "main" ? main : inner)[static_cast<size_t>(c.instruction)]) << c.what;
    EXPECT_EQ(h.notesBefore, c.notesBefore) << c.what;
    EXPECT_EQ(Log(), (std::vector<std::string>{"note 7", "note 8", "note 2"})) << c.what;
    // A step is used up by the stop it causes; were the mode still set, the continue would stop
    // again.
    EXPECT_EQ(g_VMDebug.stepMode, kStepNone) << c.what;
  }
}

TEST_F(debugger_break, StepsStartedWithNoBytecodeRunning) {
  std::vector<CCode*> units = Listed(kCaller);
  Source(units[0], {0, 2});
  Source(units[1], {0, 3});
  Debugger() = [](int32_t) { VMDebug_Continue(); };

  // Into stops at the first instruction that has source text; pause and continue leave it waiting.
  VMDebug_SetStepMode(kStepInto);
  VMDebug_Pause();
  VMDebug_Continue();
  EXPECT_EQ(g_VMDebug.stepMode, kStepInto);
  Run(units[0]);
  ASSERT_EQ(Holds().size(), 1u);
  EXPECT_EQ(Holds()[0].unit, "main");
  EXPECT_EQ(Holds()[0].pc, 0);

  // Over and out started outside bytecode never stop by themselves.
  for (int32_t mode : {kStepOver, kStepOut}) {
    // The mode is still set after the run because no stop has used it up.
    Holds().clear();
    Rounds() = 0;
    VMDebug_SetStepMode(mode);
    Run(units[0]);
    EXPECT_TRUE(Holds().empty()) << mode;
    EXPECT_EQ(g_VMDebug.stepMode, mode);
  }
}

// Fakes a connected debugger without any link. Round 0 takes the text, round 1 does nothing and
// round 2 continues, which gives three rounds. Taking the text also empties it, so a second take
// returns nothing.
TEST_F(debugger_break, AnErrorWhileConnectedWaitsForTheDebugger) {
  g_DevTools.debuggerConnected = [] { return true; };
  g_DevTools.debuggerShowError = &VMDebug_HoldError;
  static std::string pending;
  pending.clear();
  Debugger() = [](int32_t round) {
    // The call-stack reply takes the text; the debugger then lets the game go on.
    if (round == 0) pending = VMDebug_TakePendingError();
    if (round == 2) VMDebug_Continue();
  };
  const bool aborted = Error_FormatDialogText("something broke", true);
  EXPECT_FALSE(aborted);
  EXPECT_NE(pending.find("something broke"), std::string::npos);
  EXPECT_EQ(Rounds(), 3);
  EXPECT_FALSE(g_VMDebug.paused);
  EXPECT_TRUE(VMDebug_TakePendingError().empty());
}

// No one continues here, so the loop can end just through runEnding. The service runs while the
// counter is 0, 1 and 2, then the ending is seen at 3, and false tells the caller that the program
// is over.
TEST_F(debugger_break, TheWaitEndsWhenTheProgramEnds) {
  static int32_t rounds = 0;
  rounds = 0;
  g_Services.runEnding = [] { return rounds >= 3; };
  g_DevTools.debugWaitService = [] { ++rounds; };
  EXPECT_FALSE(VMDebug_WaitLoop());
  EXPECT_EQ(rounds, 3);
}

namespace {

std::vector<uint8_t>& Frames() {
  static std::vector<uint8_t> bytes;
  return bytes;
}

std::vector<uint8_t>& Context() {
  static std::vector<uint8_t> bytes;
  return bytes;
}

// Runs as a builtin so that the replies are written while a script is really in the middle of a
// call. The bytes are kept in statics and decoded after the run.
void WriteFrames(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  DebugWriter w;
  Debug_WriteCallFrames(w, g_VMCurrent, true);
  Frames() = w.Bytes();
  DebugWriter c;
  Debug_WriteCallStackContext(c, 0);
  Context() = c.Bytes();
  Value_Clear(&result);
}

// Moves the position forward even when the bytes run out, and returns zero then. A reply that is
// too short therefore fails the final comparison of position and size, even where zero was the
// expected value.
template <typename T>
T Take(const std::vector<uint8_t>& b, size_t* at) {
  T v{};
  if (*at + sizeof v <= b.size()) std::memcpy(&v, b.data() + *at, sizeof v);
  *at += sizeof v;
  return v;
}

}  // namespace

// Decodes both replies field by field in the order they are written. The return place is the
// instruction after the call: popz.v, number 3 in main and number 1 in inner. The closing size
// check shows that no fields follow the ones read.
TEST_F(debugger_break, CallFramesNameTheCallersBytecodeAndReturnPlace) {
  Builtin("dbgtest_frames", &WriteFrames, 0);
  std::vector<CCode*> units = Listed(
      ".code main\n"
      "push.d 5\nconv.d.v\ncall.i inner 1\npopz.v\n"
      ".code inner\n"
      "call.i dbgtest_frames 0\npopz.v\n"
      ".script inner inner\n");
  Frames().clear();
  Run(units[0]);
  const std::vector<uint8_t>& b = Frames();
  size_t at = 0;
  ASSERT_EQ(Take<uint32_t>(b, &at), 1u);  // inner's one argument
  EXPECT_EQ(Take<uint32_t>(b, &at), static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(Take<double>(b, &at), 5.0);
  ASSERT_EQ(Take<uint32_t>(b, &at), 1u);  // one frame: main at its call
  EXPECT_EQ(Take<uint64_t>(b, &at), Handle(units[0], 0));
  EXPECT_EQ(Take<uint32_t>(b, &at), static_cast<uint32_t>(Starts(units[0])[3]));  // back at popz.v
  EXPECT_EQ(Take<uint32_t>(b, &at), 0u);
  EXPECT_EQ(Take<uint32_t>(b, &at), 0u);
  EXPECT_EQ(Take<uint32_t>(b, &at), 0u);  // main ran without arguments
  Take<uint32_t>(b, &at);                 // main's locals
  EXPECT_EQ(at, b.size());

  DebugWriter none;
  // Without a running unit the reply is one word of all ones instead of a count, so a reader can
  // tell "no bytecode" from "no frames", which would be 0.
  Debug_WriteCallFrames(none, nullptr, false);
  EXPECT_EQ(none.Bytes(), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));

  // The paused reply's interpreter part, from inside inner and with no bytecode running.
  const std::vector<uint8_t>& c = Context();
  at = 0;
  EXPECT_EQ(Take<uint64_t>(c, &at), Handle(units[1], 0));
  EXPECT_EQ(Take<uint32_t>(c, &at), static_cast<uint32_t>(Starts(units[1])[1]));  // after the call
  EXPECT_EQ(Take<uint32_t>(c, &at), 0u);
  EXPECT_EQ(Take<uint32_t>(c, &at), 0u);
  EXPECT_EQ(Take<uint32_t>(c, &at), 0u);           // locals without entries
  EXPECT_EQ(Take<uint32_t>(c, &at), 0u);           // no instance record
  EXPECT_EQ(Take<uint32_t>(c, &at), 0xFFFFFFFFu);  // no frames asked
  EXPECT_EQ(at, c.size());
  DebugWriter idle;
  // Many parts are asked for here, yet with nothing running the reply is just 8 bytes of 0xFF.
  Debug_WriteCallStackContext(idle, 0x7F);
  EXPECT_EQ(idle.Bytes(), std::vector<uint8_t>(8, 0xFF));
}

TEST_F(debugger_break, ABreakWordTheCodeHoldsItselfStopsOnceAndRunsOn) {
  // Every break form the code may hold, some with an operand (opcode 0xFF has bit 30 set, so the
  // first type decides how long the word is), through the debug loop and through the plain one.
  struct Case {
    const char* what;
    const char* words;
  } cases[] = {
      {"no operand", ".word 0xFFFF0000\n"},
      {"an 8-byte operand", ".word 0xFF000000\n.word 0\n.word 0\n"},
      {"a 4-byte operand", ".word 0xFF050000\n.word 0x84020001\n"},
      {"another kind", ".word 0xFF020007\n.word 0xFFFFFFFF\n"},
  };
  for (bool server : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (server ? ", debug loop" : ", plain loop"));
      VMDebug_SetServer(server);
      CCode* unit =
          Listed(std::string(".code own\n") + c.words + "push.d 3\nconv.d.v\ncall.i dbgtest_note 1\npopz.v\n")[0];
      Holds().clear();
      Log().clear();
      Rounds() = 0;
      Debugger() = [](int32_t) { VMDebug_Continue(); };
      Run(unit);
      // A hold is expected in the debug loop for the first three forms; "another kind" and the
      // plain loop pass over the word. In each case "note 3" must follow, which needs the operand
      // to be skipped at its right length.
      EXPECT_EQ(Holds().size(), server && std::string(c.what) != "another kind" ? 1u : 0u);
      EXPECT_EQ(Log(), (std::vector<std::string>{"note 3"}));
    }
  }
}

TEST_F(debugger_break, TheBreakpointListOfTheDebugger) {
  CCode* main = Listed(kTwoNotes)[0];
  const std::vector<int32_t> starts = Starts(main);
  // Writes one entry: an 8-byte handle, a 4-byte flag and, for new-style games, a 4-byte condition
  // length with its bytes. That makes 12 bytes in the old style and 19 with the three-byte
  // condition. An empty condition still sends its length, while a null pointer leaves the field
  // out.
  auto list = [](std::vector<uint8_t>* b, uint64_t address, uint32_t on, const std::vector<uint8_t>* condition) {
    auto put = [b](const void* p, size_t n) {
      const auto* c = static_cast<const uint8_t*>(p);
      b->insert(b->end(), c, c + n);
    };
    put(&address, 8);
    put(&on, 4);
    if (condition != nullptr) {
      const auto n = static_cast<uint32_t>(condition->size());
      put(&n, 4);
      put(condition->data(), condition->size());
    }
  };
  const std::vector<uint8_t> condition = {4, 5, 6};
  const std::vector<uint8_t> none;
  for (bool newStyle : {true, false}) {
    Breakpoint_ClearAll();
    g_VMDebug.breakpointsReceived = false;
    Version2Mode = newStyle;
    // The debugger names places by code handles, never by addresses.
    std::vector<uint8_t> b = {6, 0, 0, 0};
    list(&b, Handle(main, starts[1]), 1, newStyle ? &condition : nullptr);
    // The flag 7 sets a breakpoint just as 1 does. The empty condition must end up as a null
    // pointer in the entry.
    list(&b, Handle(main, starts[2]), 7, newStyle ? &none : nullptr);
    list(&b, Handle(main, starts[3]), 0, newStyle ? &none : nullptr);  // not set: nothing changes
    list(&b, Handle(main, starts[0]) + 2, 1, newStyle ? &none : nullptr);  // not an instruction
    list(&b, Address(main, starts[0]), 1, newStyle ? &none : nullptr);     // an address is no handle
    list(&b, Handle(main, starts[0]) + (uint64_t{77} << 32), 1, newStyle ? &none : nullptr);  // no such unit
    DebugReader in(b.data(), b.size());
    Debug_SetBreakpoints(in);
    EXPECT_TRUE(g_VMDebug.breakpointsReceived);
    // Of the six entries two are taken, and the rejected ones do not keep the reader from going
    // through the list.
    EXPECT_EQ(Breakpoint_Count(), 2) << newStyle;
    const Breakpoint* first = Breakpoint_Find(Address(main, starts[1]));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->conditionLength, newStyle ? 3 : 0);
    EXPECT_EQ(Breakpoint_Find(Address(main, starts[2]))->condition, nullptr);

    std::vector<uint8_t> off = {1, 0, 0, 0};
    // A list changes the entries it names and leaves the rest alone: this one switches off a
    // single place, so the other breakpoint remains.
    list(&off, Handle(main, starts[1]), 0, newStyle ? &none : nullptr);
    DebugReader offIn(off.data(), off.size());
    Debug_SetBreakpoints(offIn);
    EXPECT_EQ(Breakpoint_Count(), 1);
  }
}

// The same holds over the link: the stand-in debugger on 127.0.0.1 sends breakpoints, steps and
// continues while the test runs the code, whose wait loop serves it.
namespace {

using namespace debuglink;

std::vector<uint8_t> U64Bytes(uint64_t v) { return Words({static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)}); }

struct Entry {
  uint64_t handle;
  uint32_t on;
  std::vector<uint8_t> condition;
};

// The new-style flag has to agree with Version2Mode on the receiving side, because the condition
// length is present in one form and absent in the other. An empty list is just its zero count,
// four bytes.
std::vector<uint8_t> BreakpointList(const std::vector<Entry>& entries, bool newStyle) {
  std::vector<uint8_t> out = Words({static_cast<uint32_t>(entries.size())});
  for (const Entry& e : entries) {
    const std::vector<uint8_t> handle = U64Bytes(e.handle);
    out.insert(out.end(), handle.begin(), handle.end());
    PutU32(&out, e.on);
    if (!newStyle) continue;
    PutU32(&out, static_cast<uint32_t>(e.condition.size()));
    out.insert(out.end(), e.condition.begin(), e.condition.end());
  }
  return out;
}

// A condition as the debugger compiles it: no variables, calls or strings.
std::vector<uint8_t> Condition(const std::string& text) {
  vmasm::Program program;
  std::string error;
  EXPECT_TRUE(vmasm::Assemble(".code c\n" + text, &program, &error)) << error;
  const vmasm::Unit& unit = program.units.at(0);
  std::vector<uint8_t> out = Words({1});
  out.push_back(0);
  PutU32(&out, static_cast<uint32_t>(unit.words.size() * 4));
  for (uint32_t w : unit.words) PutU32(&out, w);
  for (int32_t i = 0; i < 4; ++i) PutU32(&out, 0);
  return out;
}

// Where the paused call stack's reply holds its flag, the code handle and the offset of the
// instruction about to run (after the header, the flag, the memory figure and a u64 0).
constexpr size_t kPausedAt = 12;
constexpr size_t kHandleAt = 28;
constexpr size_t kOffsetAt = 36;

// Adds a real server to the base fixture. Test and server share one thread, so packets are handled
// when the test ticks the link or when running code serves it.
class debugger_break_link : public debugger_break {
 protected:
  void SetUp() override {
    debugger_break::SetUp();
    Subsystem_Load(kDevToolsSubsystem);
    // Port 0 lets the system pick a free one, which is then read back for the client.
    ASSERT_TRUE(Debug_InitRemoteInterface(0));
    port_ = Debug_ServerPort();
  }
  void TearDown() override {
    // The link goes down before the base class resets the breakpoints and debugger state it works
    // on.
    Debug_ShutdownRemoteInterface();
    Debug_FreeNeutralInstance();
    debugger_break::TearDown();
  }
  static std::vector<std::string> LoggedIn() { return {"connect", "login " + Hex(Login(g_DebugLink.token))}; }
  // Serves the link until the test's condition holds (at most 10 s).
  static bool ServeUntil(const std::function<bool()>& done) {
    // Needed while no bytecode runs, as nothing else serves the link then. The condition is asked
    // once more at the end, so a timeout shows up as false.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) {
      TickDebugger();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // The call stack while it is held at the unit's offset.
  static std::string HeldAt(const CCode* unit, int32_t offset) {
    return Until(Packet(11, Words({0})), {{kPausedAt, Words({1})},
                                          {kHandleAt, U64Bytes(Handle(unit, offset) & ~uint64_t{0xFFFFFFFF})},
                                          {kOffsetAt, Words({static_cast<uint32_t>(offset)})}});
  }
  static std::string Running() { return Until(Packet(11, Words({0})), {{kPausedAt, Words({0})}}); }
  // Quiet commands do not count as replies in ExpectReplies, though each still adds a line to the
  // client's output.
  static std::string Continue() { return "quiet " + Hex(Packet(4)); }
  static std::string Step(int32_t mode) { return "quiet " + Hex(Packet(6, Words({static_cast<uint32_t>(mode)}))); }
  static void ExpectReplies(const ClientRun& run, size_t count) {
    ASSERT_TRUE(run.finished);
    size_t replies = 0;
    for (const std::string& line : run.lines) replies += line.rfind("REPLY ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(replies, count) << testing::PrintToString(run.lines);
  }
  int32_t port_ = 0;
};

}  // namespace

// The breakpoint has to arrive and be patched in before Run, otherwise the script could finish
// without stopping. The three replies are the held call stack, packet 15 and the call stack after
// the continue.
TEST_F(debugger_break_link, TheDebuggersBreakpointHoldsTheGameUntilItContinues) {
  CCode* main = Listed(kTwoNotes)[0];
  const int32_t second = Starts(main)[4];  // push.d 2
  std::vector<std::string> commands = LoggedIn();
  commands.push_back("quiet " + Hex(Packet(9, BreakpointList({{Handle(main, second), 1, {}}}, false))));
  commands.push_back(HeldAt(main, second));
  commands.push_back("request " + Hex(Packet(15)));
  commands.push_back(Continue());
  commands.push_back(Running());
  commands.push_back("close");
  ClientProcess client = StartClient(port_, commands);
  ASSERT_TRUE(ServeUntil([] { return Breakpoint_Count() == 1; }));
  EXPECT_EQ(WordAt(main, second), kVMBreakWord) << "the service puts the break word in";
  Run(main);
  EXPECT_EQ(Log(), (std::vector<std::string>{"note 1", "note 2"})) << "the replaced instruction ran once";
  EXPECT_EQ(WordAt(main, second), kVMBreakWord) << "and the word is back";
  const ClientRun run = FinishClient(&client);
  ExpectReplies(run, 3);
  ASSERT_GE(run.lines.size(), 5u);
  // Each command yields one output line, so index 4 is the fifth command, packet 15. The six
  // characters dropped are "REPLY ", and the 12 bytes skipped are the packet header.
  Reply heartbeat(FromHex(run.lines[4].substr(6)));
  heartbeat.Bytes(12);
  EXPECT_EQ(heartbeat.U32(), 0xFFFFFFFFu) << "nothing selected";
}

TEST_F(debugger_break_link, StepsSentByTheDebugger) {
  std::vector<CCode*> units = Listed(kCaller);
  CCode* main = units[0];
  CCode* inner = units[1];
  Source(main, {0, 2});
  Source(inner, {0, 4});
  // A step into asked while no bytecode runs waits through a pause and a continue, then stops at
  // the first instruction with source text. The empty breakpoint list tells the test all came.
  std::vector<std::string> commands = LoggedIn();
  commands.push_back(Step(kStepInto));
  commands.push_back("quiet " + Hex(Packet(3)));
  commands.push_back(Continue());
  commands.push_back("quiet " + Hex(Packet(9, BreakpointList({}, false))));
  commands.push_back(HeldAt(main, 0));
  commands.push_back(Step(kStepInto));
  commands.push_back(HeldAt(inner, 0));  // the called script's first line
  commands.push_back(Step(kStepOut));
  commands.push_back(HeldAt(main, Starts(main)[1]));  // the first instruction back in the caller
  commands.push_back(Step(kStepOver));
  commands.push_back(HeldAt(main, Starts(main)[2]));  // the caller's next line
  commands.push_back(Continue());
  commands.push_back(Running());
  commands.push_back("close");
  ClientProcess client = StartClient(port_, commands);
  // The commands go out in order, so once the list is in, the step, pause and continue before it
  // have been handled as well.
  ASSERT_TRUE(ServeUntil([] { return g_VMDebug.breakpointsReceived; }));
  EXPECT_EQ(g_VMDebug.stepMode, kStepInto);
  EXPECT_FALSE(g_VMDebug.paused);
  Run(main);
  ExpectReplies(FinishClient(&client), 5);
  EXPECT_EQ(Log(), (std::vector<std::string>{"note 7", "note 8", "note 2"}));
  EXPECT_EQ(g_VMDebug.stepMode, kStepNone);
}

// A real result has to be above 0.5 to count as true: 0.5 runs straight through and 0.51 stops.
// The third condition divides by zero, and its failure holds the game too. Version2Mode must be
// set before the list is read, since it decides whether conditions are expected.
TEST_F(debugger_break_link, ConditionsSentWithTheBreakpoints) {
  Version2Mode = true;
  CCode* main = Listed(
      ".code main\n"
      "push.d 1\nconv.d.v\ncall.i dbgtest_note 1\npopz.v\n"
      "push.d 2\nconv.d.v\ncall.i dbgtest_note 1\npopz.v\n"
      "push.d 3\nconv.d.v\ncall.i dbgtest_note 1\npopz.v\n")[0];
  const std::vector<int32_t> starts = Starts(main);
  const std::vector<uint8_t> half = Condition("push.d 0.5\nconv.d.v\nret.v\n");
  const std::vector<uint8_t> above = Condition("push.d 0.51\nconv.d.v\nret.v\n");
  const std::vector<uint8_t> failing = Condition("push.i 1\npush.i 0\ndiv.i.i\nret.i\n");
  std::vector<std::string> commands = LoggedIn();
  commands.push_back("quiet " + Hex(Packet(9, BreakpointList({{Handle(main, starts[0]), 1, half},
                                                              {Handle(main, starts[4]), 1, above},
                                                              {Handle(main, starts[8]), 1, failing}},
                                                             true))));
  // A stop at 0.5 would hold the game at the first place and never reach the second.
  commands.push_back(HeldAt(main, starts[4]));
  commands.push_back(Continue());
  commands.push_back(HeldAt(main, starts[8]));
  commands.push_back(Continue());
  commands.push_back(Running());
  commands.push_back("close");
  ClientProcess client = StartClient(port_, commands);
  ASSERT_TRUE(ServeUntil([] { return Breakpoint_Count() == 3; }));
  Run(main);
  ExpectReplies(FinishClient(&client), 3);
  EXPECT_EQ(Log(), (std::vector<std::string>{"note 1", "note 2", "note 3"}));
  EXPECT_EQ(g_ErrorState.pendingError, 0) << "the failing condition's error is not left behind";
}

TEST_F(debugger_break_link, AnErrorComesAsThePendingTextAndTheGameGoesOnWhenTold) {
  const std::vector<uint8_t> text = {'s', 'o', 'm', 'e', 't', 'h', 'i', 'n', 'g', ' ', 'b', 'r', 'o', 'k', 'e'};
  std::vector<std::string> commands = LoggedIn();
  // Just the pause flag is compared, because the error is raised with no script running and there
  // is no place in the code to match.
  commands.push_back(Until(Packet(11, Words({0})), {{kPausedAt, Words({1})}}));
  commands.push_back(Continue());
  commands.push_back(Running());
  commands.push_back("close");
  ClientProcess client = StartClient(port_, commands);
  // The error must not be raised before the login is through, since it is the connection that
  // makes it wait for the debugger instead of taking the usual way.
  ASSERT_TRUE(ServeUntil(&Debug_IsConnected));
  const bool aborted = Error_FormatDialogText("something broke", true);
  EXPECT_FALSE(aborted);
  EXPECT_FALSE(g_VMDebug.paused);
  const ClientRun run = FinishClient(&client);
  ExpectReplies(run, 2);
  ASSERT_GE(run.lines.size(), 3u);
  EXPECT_NE(run.lines[2].find(Hex(text)), std::string::npos) << "the held call stack carries the error";
  EXPECT_EQ(run.lines[4].find(Hex(text)), std::string::npos) << "sent once";
}

namespace {

// Spins while the debugger has not come yet or is still there (at most 15 s).
void MoreWhileTheDebuggerIsThere(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  static bool seen = false;
  static auto start = std::chrono::steady_clock::now();
  if (Rounds() == 0) {
    seen = false;
    start = std::chrono::steady_clock::now();
    Rounds() = 1;
  }
  seen = seen || Debug_IsConnected();
  const bool more = (!seen || Debug_IsConnected()) && std::chrono::steady_clock::now() - start < std::chrono::seconds(15);
  Value_Clear(&result);
  result.kind = VALUE_REAL;
  result.real = more ? 1.0 : 0.0;
}

}  // namespace

// The test never ticks the link during the run, so the login, step and continue can get through
// just because the running loop serves the debugger.
TEST_F(debugger_break_link, ALongRunServesTheDebuggerItself) {
  Builtin("dbgtest_more", &MoreWhileTheDebuggerIsThere, 0);
  CCode* spin = Listed(".code spin\ntop:\ncall.i dbgtest_more 0\nconv.v.b\nbt top\n")[0];
  // The step into stops at an instruction with source text, so without this table the loop would
  // never be held.
  Source(spin, {0, 1});
  std::vector<std::string> commands = LoggedIn();
  commands.push_back(Step(kStepInto));
  // The offset is left out, as the step can arrive at any point of the loop.
  commands.push_back(Until(Packet(11, Words({0})),
                           {{kPausedAt, Words({1})}, {kHandleAt, U64Bytes(Handle(spin, 0) & ~uint64_t{0xFFFFFFFF})}}));
  commands.push_back(Continue());
  commands.push_back("close");
  ClientProcess client = StartClient(port_, commands);
  const auto start = std::chrono::steady_clock::now();
  Run(spin);
  // The builtin gives up after 15 seconds. Finishing in under 14 therefore shows that the loop
  // ended because the debugger left, not because time ran out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(14)) << "the loop saw the debugger go";
  ExpectReplies(FinishClient(&client), 1);
}
