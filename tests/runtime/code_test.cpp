/*
 * Exercises code units (CCode), the table that stores them by index, and the link that connects
 * the runtime to a compiled game's functions and names. Tests built on CodeTest run against a
 * loaded fixture game that records its calls, so a test runs a unit and then reads back self,
 * other and argument count. Units, table and link live in process-wide state such as g_CodeList,
 * CodeTable, g_GameCode and g_CompiledGameLink. A test must therefore delete the units it creates,
 * or free the table, before TearDown counts the list.
 */
#include "runtime/subsystem_interfaces.h"
#include "runtime/code.h"

#include <gtest/gtest.h>

#include <vector>

#include <cstring>
#include <string>

#include "runtime/builtin.h"
#include "runtime/compiled_game.h"
#include "runtime/error.h"
#include "runtime/fixture_game.h"
#include "runtime/memory_manager.h"
#include "runtime/script.h"
#include "runtime/services.h"
#include "runtime/value.h"
#include "runtime/variable_names.h"
#include "runtime/variables.h"
#include "support/value_makers.h"

using namespace vm;

namespace {

// Made-up addresses with no instance behind them: they may be passed along and compared, but not
// dereferenced. They differ so that swapping self and other would show.
CInstance* const kSelf = reinterpret_cast<CInstance*>(uintptr_t{0x1000});
CInstance* const kOther = reinterpret_cast<CInstance*>(uintptr_t{0x2000});

// GoogleTest builds game_ before SetUp and destroys it after TearDown. The saved services are
// therefore the ones in place once the game is loaded, and TearDown still runs with the game
// present.
class CodeTest : public testing::Test {
 protected:
  void SetUp() override { savedServices_ = g_Services; }
  void TearDown() override {
    g_Services = savedServices_;
    // The archive image and the interfaces are process-wide, so whatever one test installs is
    // cleared before the next one starts.
    Runtime_SetArchiveImage(nullptr, 0);
    DevToolsInterface_Reset();
    VMInterface_Reset();
    // Units declared as locals in the test body are already destroyed here, so a nonzero count
    // means a heap unit or a table entry was left behind.
    EXPECT_EQ(g_CodeListCount, 0) << "a unit outlived its test";
  }
  fixture::LoadedGame game_;
  RuntimeServices savedServices_;
};

// The first constructor argument picks the compiled function, which supplies the name; the second
// picks the type, 0 for ordinary and 1 for flagged. Without source text m_text is an empty string
// rather than null.
TEST_F(CodeTest, UnitsBindToTheCompiledFunctionOfTheirIndex) {
  CCode event(fixture::kObjGameStep, 0);
  EXPECT_STREQ(event.m_name, "rzl_Object_obj_game_Step_0");
  EXPECT_EQ(event.m_compiled, &fixture::kFunctions[fixture::kObjGameStep]);
  EXPECT_STREQ(event.m_text, "");
  EXPECT_EQ(event.m_type, CODE_TYPE_ORDINARY);
  EXPECT_EQ(event.m_bytecode, nullptr);

  CCode flagged(fixture::kScrSum, 1);
  EXPECT_EQ(flagged.m_type, CODE_TYPE_ORDINARY_FLAGGED);

  // Indices outside the compiled-function table bind to nothing instead of reading past it.
  for (int32_t index : {-1, fixture::kFunctionCount, 1000}) {
    // -1 lies just before the table and kFunctionCount just past its end, so both bounds are
    // covered at their edge.
    CCode unbound(index, 0);
    EXPECT_EQ(unbound.m_compiled, nullptr) << index;
    EXPECT_EQ(unbound.m_name, nullptr) << index;
  }
}

TEST_F(CodeTest, TheCodeListHoldsListedUnitsNewestFirst) {
  auto* a = new CCode(0, 0);
  auto* b = new CCode(1, 0);
  // Index -1 has no compiled function, and such a unit does not join the list: three constructions
  // give a count of 2.
  auto* unlisted = new CCode(-1, 0);
  EXPECT_EQ(g_CodeListCount, 2);
  EXPECT_EQ(g_CodeList, b);
  EXPECT_EQ(b->m_next, a);
  EXPECT_EQ(a->m_next, nullptr);

  delete b;  // the head leaves
  EXPECT_EQ(g_CodeList, a);
  EXPECT_EQ(g_CodeListCount, 1);
  delete unlisted;  // never joined: the list stays as it is
  EXPECT_EQ(g_CodeListCount, 1);
  delete a;
  EXPECT_EQ(g_CodeList, nullptr);

  // Units in the middle and at the tail leave without breaking the links around them.
  std::vector<CCode*> units;
  // i % 2 yields only the valid indices 0 and 1, so all five units join; several units may bind to
  // the same function.
  for (int32_t i = 0; i < 5; ++i) units.push_back(new CCode(i % 2, 0));  // newest first: 4 3 2 1 0
  // units[2] sits in the middle and units[0], the oldest, is the tail. Walking from the head must
  // then give 4, 3, 1.
  delete units[2];
  delete units[0];
  std::vector<CCode*> walked;
  for (CCode* c = g_CodeList; c != nullptr; c = c->m_next) walked.push_back(c);
  EXPECT_EQ(walked, (std::vector<CCode*>{units[4], units[3], units[1]}));
  EXPECT_EQ(g_CodeListCount, 3);
  // From 4, 3, 1 this order removes the head, then the tail, then the sole remaining unit.
  for (int32_t i : {4, 1, 3}) delete units[static_cast<size_t>(i)];
  EXPECT_EQ(g_CodeList, nullptr);
  EXPECT_EQ(g_CodeListCount, 0);
}

TEST_F(CodeTest, RunCallsAnEventWithSelfAndOtherOnlyAndKeepsTheResult) {
  CCode event(fixture::kObjGameStep, 0);
  // An event writes no result, so the string placed here beforehand must survive the run.
  RValue result = Str("kept");
  // Set beforehand to show that a run clears the pending error.
  g_ErrorState.pendingError = 1;
  EXPECT_TRUE(Code_Run(kSelf, kOther, &event, &result, 0));
  EXPECT_EQ(g_ErrorState.pendingError, 0);
  ASSERT_EQ(fixture::Calls().size(), 1u);
  EXPECT_EQ(fixture::Calls()[0].code, fixture::kObjGameStep);
  EXPECT_EQ(fixture::Calls()[0].self, kSelf);
  EXPECT_EQ(fixture::Calls()[0].other, kOther);
  EXPECT_EQ(Text(result), "kept");

  // A script's function run as a unit gets a result of its own and no arguments.
  CCode script(fixture::kScrSum, 0);
  // The script's return value goes into a result private to the run, which is why the caller's
  // string is still there afterwards.
  EXPECT_TRUE(Code_RunEvent(kSelf, kOther, &script, &result, 0));
  ASSERT_EQ(fixture::Calls().size(), 2u);
  EXPECT_EQ(fixture::Calls()[1].argc, 0);
  EXPECT_EQ(Text(result), "kept");
  Value_Free(&result);
}

// The string is shared, not duplicated: after the run the constant and the result point at the
// same block, and its count is 2, one for each holder.
TEST_F(CodeTest, RunOfAConstantUnitCopiesTheConstant) {
  CCode constant(-1, 0);
  constant.m_type = CODE_TYPE_CONSTANT;
  Value_SetString(&constant.m_constant, "seven");
  RValue result = Str("old");
  EXPECT_TRUE(Code_RunScript(nullptr, nullptr, &constant, &result, 0));
  EXPECT_EQ(Text(result), "seven");
  EXPECT_EQ(result.str, constant.m_constant.str);
  EXPECT_EQ(result.str->m_refCount, 2);
  Value_Free(&result);

  // Other types run nothing.
  constant.m_type = 9;
  // A plain number makes a stray write visible: it must still be 4 after a run that does nothing
  // and yet returns true.
  result = Num(4);
  EXPECT_TRUE(Code_Run(nullptr, nullptr, &constant, &result, 0));
  EXPECT_EQ(result.real, 4);
}

TEST_F(CodeTest, NothingRunsWhileCodeExecutionIsOff) {
  CCode event(fixture::kObjGameStep, 0);
  g_GameCode.executionOff = true;
  g_ErrorState.pendingError = 1;
  RValue result = Undef();
  EXPECT_TRUE(Code_RunEvent(kSelf, kOther, &event, &result, 0));
  EXPECT_TRUE(fixture::Calls().empty());
  // A normal run resets this to 0. Here it stays 1, so the off switch has to be tested before the
  // error state is touched, and the call still answers true.
  EXPECT_EQ(g_ErrorState.pendingError, 1);
  g_ErrorState.pendingError = 0;
}

struct InterpreterSeen {
  int runs = 0;
  CCode* unit = nullptr;
  int32_t flags = -1;
} g_interpreter;

TEST_F(CodeTest, BytecodeRunsOnlyThroughAnInstalledInterpreter) {
  g_interpreter = InterpreterSeen{};
  // Index -1 leaves the unit without a compiled function, so the bytecode is the only thing it
  // could run.
  CCode unit(-1, 0);
  unit.m_bytecode = new VMBuffer();
  unit.m_bytecode->m_size = 8;
  unit.m_bytecode->m_code = static_cast<uint8_t*>(Memory_Alloc(8));
  RValue result = Undef();

  EXPECT_TRUE(Code_Run(kSelf, kOther, &unit, &result, 1));  // no interpreter yet: nothing runs
  g_VM.vmExecute = [](CCode* u, CInstance*, CInstance*, RValue*, int32_t flags) {
    ++g_interpreter.runs;
    g_interpreter.unit = u;
    g_interpreter.flags = flags;
  };
  // The same call as before the install; only the interpreter has changed, so the single recorded
  // run comes from this call.
  EXPECT_TRUE(Code_Run(kSelf, kOther, &unit, &result, 1));
  EXPECT_EQ(g_interpreter.runs, 1);
  EXPECT_EQ(g_interpreter.unit, &unit);
  EXPECT_EQ(g_interpreter.flags, 1);

  unit.m_bytecode->m_size = 0;  // empty bytecode never reaches the interpreter
  EXPECT_TRUE(Code_Run(kSelf, kOther, &unit, &result, 1));
  EXPECT_EQ(g_interpreter.runs, 1);
}

TEST_F(CodeTest, BytecodeInsideTheArchiveIsNotFreedWithItsBuffer) {
  // Static, because the runtime keeps this address as its archive image until TearDown, after the
  // test body's locals are gone.
  static uint8_t archive[64];
  Runtime_SetArchiveImage(archive, sizeof archive);
  auto* inArchive = new VMBuffer();
  inArchive->m_code = archive + 8;  // freeing it would be a wild free
  // m_prepared is a heap block of its own even when m_code points into the archive, so the two
  // need separate decisions on deletion.
  inArchive->m_prepared = Memory_Alloc(32);
  delete inArchive;

  auto* own = new VMBuffer();  // its own block must go, or the leak check fails
  own->m_code = static_cast<uint8_t*>(Memory_Alloc(300));
  delete own;
}

TEST_F(CodeTest, AddGrowsToTheGameCodeCountThenByHalf) {
  // The capacity is taken from codeCount only while the table is empty, so the test starts by
  // emptying it.
  Code_FreeTable();
  g_GameCode.codeCount = 250;
  EXPECT_EQ(Code_Add(fixture::kObjGameStep, 0), 0);
  EXPECT_EQ(CodeTable.capacity, 250);
  for (int32_t i = 1; i < 250; ++i) ASSERT_EQ(Code_Add(-1, 0), i);
  EXPECT_EQ(CodeTable.capacity, 250);
  // The 251st entry finds 250 slots full, and the table grows by half: 250 + 125 = 375. The
  // returned index is the count before the add.
  EXPECT_EQ(Code_Add(fixture::kScrSum, 0), 250);
  EXPECT_EQ(CodeTable.capacity, 375);
  EXPECT_EQ(CodeTable.count, 251);

  ASSERT_NE(Code_GetByIndex(0), nullptr);
  EXPECT_EQ(Code_GetByIndex(0)->m_index, fixture::kObjGameStep);
  EXPECT_EQ(Code_GetByIndex(1), nullptr);  // code index -1 has no unit
  ASSERT_NE(Code_GetByIndex(250), nullptr);
  EXPECT_STREQ(Code_GetByIndex(250)->m_name, "rzl_Script_scr_sum");
  EXPECT_EQ(Code_GetByIndex(251), nullptr);
  EXPECT_EQ(Code_GetByIndex(-1), nullptr);
  // The table has 251 entries, but only those at 0 and 250 hold units; the 249 entries added with
  // -1 are null.
  EXPECT_EQ(g_CodeListCount, 2);
  // Releases the two units before TearDown checks that the list is empty.
  Code_FreeTable();
}

TEST_F(CodeTest, AddWithoutGameCodeStoresNoUnits) {
  Code_FreeTable();
  // No code count to size an empty table from: nothing is stored.
  g_GameCode.codeCount = 0;
  // The answer 0 is also what a successful first add returns, so the index alone does not tell
  // whether something was stored; the count does.
  EXPECT_EQ(Code_Add(0, 0), 0);
  EXPECT_EQ(CodeTable.count, 0);
  EXPECT_EQ(CodeTable.units, nullptr);

  // An interpreted game without a CODE chunk has no code: entries are null.
  g_GameCode.codeCount = 4;
  g_GameCode.compiled = false;
  g_GameCode.hasCodeChunk = false;
  // Null entries still take up an index, so later entries keep their numbers, and the capacity
  // still comes from codeCount.
  EXPECT_EQ(Code_Add(0, 0), 0);
  EXPECT_EQ(Code_Add(1, 0), 1);
  EXPECT_EQ(Code_GetByIndex(0), nullptr);
  EXPECT_EQ(Code_GetByIndex(1), nullptr);
  EXPECT_EQ(CodeTable.count, 2);
  EXPECT_EQ(CodeTable.capacity, 4);
  Code_FreeTable();
}

// ---------------------------------------------------------------------------------------------
// The link

TEST(CompiledGameLinkTest, LoadNeedsAFillStep) {
  // Uses no fixture, since it needs a process with no game linked. A missing fill function and one
  // that answers false both leave the link null, and lookup and binding must cope with that.
  EXPECT_FALSE(CompiledGameLink_Load(nullptr));
  EXPECT_FALSE(CompiledGameLink_Load([](CompiledGameLink*) { return false; }));
  EXPECT_EQ(g_CompiledGameLink, nullptr);
  EXPECT_EQ(CompiledGameLink_Function(0), nullptr);
  EXPECT_FALSE(CompiledGameLink_Bind());
}

TEST_F(CodeTest, TheLinkCarriesTheGamesTables) {
  const CompiledGameLink* link = g_CompiledGameLink;
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->functionCount, fixture::kFunctionCount);
  EXPECT_EQ(g_GameCode.codeCount, fixture::kFunctionCount);
  EXPECT_EQ(link->stackTraceHead, &g_StackTraceHead);
  EXPECT_EQ(CompiledGameLink_Function(fixture::kScrGetName), &fixture::kFunctions[fixture::kScrGetName]);
  // kFunctionCount is the first index past the table; like -1 it gives null instead of reading
  // outside.
  EXPECT_EQ(CompiledGameLink_Function(fixture::kFunctionCount), nullptr);
  EXPECT_EQ(CompiledGameLink_Function(-1), nullptr);
}

TEST_F(CodeTest, BindingResolvesEveryNameOfTheGame) {
  const int32_t argumentCountRow = BuiltinVariable_Find("argument_count");
  const int32_t xRow = BuiltinVariable_Find("x");
  ASSERT_GE(argumentCountRow, 0);
  ASSERT_GE(xRow, 0);
  EXPECT_EQ(Variable_FindGlobalName("lives"), 1);
  EXPECT_EQ(Variable_FindInstanceName("name"), 2);

  // Registering the names alone gives builtin records their rows.
  fixture::ResetRecords();
  CompiledGameLink_RegisterNames();
  EXPECT_EQ(fixture::kVarX.id, xRow);
  EXPECT_EQ(fixture::kVarArgumentCount.id, argumentCountRow);

  EXPECT_TRUE(CompiledGameLink_Bind());
  // Builtin variables take their row in the builtin table, while the game's own names are numbered
  // from 100000: lives, found at 1, gets 100001 and name, found at 2, gets 100002.
  const struct {
    const CompiledVariableRef& record;
    int32_t id;
  } variables[] = {
      {fixture::kVarScore, 100000}, {fixture::kVarLives, 100001},      {fixture::kVarName, 100002},
      {fixture::kVarX, xRow},       {fixture::kVarArgumentCount, argumentCountRow},
  };
  for (const auto& row : variables) EXPECT_EQ(row.record.id, row.id) << row.record.name;

  int32_t getName = -1;
  int32_t execute = -1;
  ASSERT_TRUE(BuiltinFunction_FindId("script_get_name", &getName));
  ASSERT_TRUE(BuiltinFunction_FindId("script_execute", &execute));
  EXPECT_EQ(fixture::kRefScriptGetName.callId, getName);
  EXPECT_EQ(fixture::kRefScriptExecute.callId, execute);
  // A script's call id is the script base plus its function index, whereas a builtin's is the id
  // found by name.
  EXPECT_EQ(fixture::kRefScrSum.callId, kCallIdScriptBase + fixture::kScrSum);

  // The game's script calls the builtin through the id it was given.
  RValue arg = Num(fixture::kScrArgCount);
  RValue* args[] = {&arg};
  RValue result = Undef();
  // Passing the index of scr_arg_count must give back that script's name, which shows that the
  // bound id reaches the right builtin.
  Script_CallByIndex(kSelf, kOther, &result, 1, fixture::kScrGetName, args);
  EXPECT_EQ(Text(result), "scr_arg_count");
  Value_Free(&result);
}

TEST_F(CodeTest, BindingReportsAnUnknownBuiltin) {
  // The reference records are shared by the whole test program, so their names are put back at the
  // end.
  const char* const savedExecute = fixture::kRefScriptExecute.name;
  const char* const savedSum = fixture::kRefScrSum.name;
  // Two references to one missing name: it is named once.
  fixture::kRefScriptExecute.name = "no_such_builtin";
  fixture::kRefScrSum.name = "no_such_builtin";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // Binding does not stop at the first unknown name: it marks failing references with -1, carries
  // on with the rest and answers false at the end.
  EXPECT_FALSE(CompiledGameLink_Bind());
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(fixture::kRefScriptExecute.callId, -1);
  EXPECT_EQ(fixture::kRefScrSum.callId, -1);
  EXPECT_GE(fixture::kRefScriptGetName.callId, 0);  // the rest is still bound
  const std::string line = "The game calls the builtin no_such_builtin, which this runner does not have\n";
  EXPECT_EQ(err, line);
  EXPECT_EQ(out, line);  // the debug console
  fixture::kRefScriptExecute.name = savedExecute;
  fixture::kRefScrSum.name = savedSum;
}

}  // namespace
