/*
 * Checks the script table from loading to calling. Images are built in memory, copied to a block
 * of exact size and read by Script_ReadChunk. Script_Prepare then binds the scripts to code, and
 * calls go in by index, with an argument array or through the script builtins. The fixture's
 * LoadedGame supplies a ready table whose compiled functions log their calls in fixture::Calls(),
 * which is how most tests see what ran. Tests that change globals such as the collector switch,
 * the global object or the error state put them back, and the names in a table point into its
 * image, so the image has to outlive their use.
 */
#include "runtime/script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "doubles/desktop_boxes_double.h"
#include "platform/error_dialog.h"
#include "runtime/builtin.h"
#include "runtime/code.h"
#include "runtime/compiled_game.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/fixture_game.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/value.h"
#include "runtime/variables.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "support/value_makers.h"

using namespace vm;

namespace {

// Two distinct addresses that are passed along and compared. Nothing valid lies behind them, so
// code reached with them must not read through them.
CInstance* const kSelf = reinterpret_cast<CInstance*>(uintptr_t{0x1000});
CInstance* const kOther = reinterpret_cast<CInstance*>(uintptr_t{0x2000});

// An image in a heap block of exactly its size, so that any read past its end trips the sanitizer.
class ExactImage {
 public:
  // Copies the bytes, so a builder can go on growing after an image was taken from it.
  explicit ExactImage(const std::vector<uint8_t>& bytes) : size_(bytes.size()), bytes_(new uint8_t[bytes.size()]) {
    std::memcpy(bytes_.get(), bytes.data(), size_);
  }
  // Offsets inside the image count from here, and a chunk pointer is this address plus the offset
  // of the chunk.
  const uint8_t* Base() const { return bytes_.get(); }
  size_t Size() const { return size_; }

 private:
  size_t size_;
  std::unique_ptr<uint8_t[]> bytes_;
};

// Lists the table by position, with a dash for an empty one, so that comparing two lists also
// compares where the gaps are.
std::vector<std::string> TableNames() {
  std::vector<std::string> names;
  for (int32_t i = 0; i < Script_Count(); ++i) names.push_back(Script_IsValid(i) ? Script_GetName(i) : "-");
  return names;
}

class ScriptTest : public testing::Test {
 protected:
  fixture::LoadedGame game_;
};

// ---------------------------------------------------------------------------------------------
// The SCPT chunk

TEST_F(ScriptTest, ReadChunkBuildsTheTableWithEmptyPositions) {
  fixture::ImageBuilder b;
  const uint32_t move = b.Record(b.Text("scr_move"), 3);
  const uint32_t draw = b.Record(b.Text("scr_draw"), 1);
  // An offset of 0 stands for an empty position. It still takes up index 1, so scr_draw ends up at
  // index 2.
  const uint32_t chunk = b.ScriptChunk({move, 0, draw});
  ExactImage image(b.Bytes());
  ASSERT_TRUE(Script_ReadChunk(image.Base() + chunk, image.Base(), image.Size()));

  EXPECT_EQ(TableNames(), (std::vector<std::string>{"scr_move", "-", "scr_draw"}));
  EXPECT_EQ(Script_Get(0)->m_codeIndex, 3);
  EXPECT_EQ(Script_Get(0)->m_name, reinterpret_cast<const char*>(image.Base()) + 8);  // used in place
  EXPECT_EQ(Script_Get(1), nullptr);
  EXPECT_FALSE(Script_IsValid(1));
  EXPECT_STREQ(Script_Get(2)->GetText(), "");  // compiled games keep no texts

  // Index 1 is the empty position and 3 is one past the end. Both give the same placeholder name
  // as an index far outside.
  for (int32_t index : {-1, 1, 3, 1000}) EXPECT_STREQ(Script_GetName(index), "<undefined>") << index;
  for (int32_t index : {-1, 3}) EXPECT_EQ(Script_Get(index), nullptr) << index;
  // The entries refer to names inside the image, which is freed when this test ends, so the table
  // is emptied first.
  Script_ClearTable();
  EXPECT_EQ(Script_Count(), 0);
}

TEST_F(ScriptTest, ArchivesWithoutCodeCarryTheScriptTexts) {
  g_GameCode.compiled = false;
  g_GameCode.hasCodeChunk = false;
  fixture::ImageBuilder b;
  // In such an archive the second word of a record is the offset of the script's text. In a
  // compiled game the same word is the code index.
  const uint32_t record = b.Record(b.Text("scr_old"), b.Text("return argument0 * 2;"));
  const uint32_t chunk = b.ScriptChunk({record});
  ExactImage image(b.Bytes());
  ASSERT_TRUE(Script_ReadChunk(image.Base() + chunk, image.Base(), image.Size()));
  EXPECT_STREQ(Script_Get(0)->GetText(), "return argument0 * 2;");

  RValue text = CallBuiltin("script_get_text", {Num(0)}, kSelf, kOther);
  EXPECT_EQ(Text(text), "return argument0 * 2;");
  Value_Free(&text);
  // An index without a script answers an empty string and not undefined, so the caller always gets
  // a string back.
  text = CallBuiltin("script_get_text", {Num(7)}, kSelf, kOther);
  EXPECT_EQ(text.Kind(), VALUE_STRING);
  EXPECT_EQ(Text(text), "");
  Value_Free(&text);

  // Without code nothing can be bound.
  ScriptErrorCatcher catcher;
  EXPECT_FALSE(Script_Prepare());
  ASSERT_NE(g_ErrorState.lastErrorText, nullptr);
  EXPECT_STREQ(g_ErrorState.lastErrorText->m_text, "COMPILATION ERROR in Script: scr_old\n");
}

TEST_F(ScriptTest, HostileChunksAreRefusedAndLeaveTheTableAsItWas) {
  const std::vector<std::string> before = TableNames();
  // Keeping the pointer as well as the names shows that a refused chunk does not even rebuild the
  // table with equal contents.
  CScript* const first = Script_Get(0);

  struct Case {
    const char* what;
    // Builds the hostile image; returns the chunk offset.
    uint32_t (*build)(fixture::ImageBuilder& b);
    bool textMode;
  };
  const Case cases[] = {
      {"count runs past the image",
       [](fixture::ImageBuilder& b) { return b.U32(0x40000000); }, false},
      {"count overflows 32-bit offset arithmetic",
       [](fixture::ImageBuilder& b) {
         // With this count, 4 + 4 * 0xFFFFFFFF wraps round to 0 in 32 bits, so a bounds check done
         // in that width would take the list for a short one.
         const uint32_t chunk = b.U32(0xFFFFFFFF);
         b.U32(12);
         return chunk;
       },
       false},
      {"record offset past the image",
       [](fixture::ImageBuilder& b) { return b.ScriptChunk({0x7FFFFFF0}); }, false},
      {"record straddles the end",
       [](fixture::ImageBuilder& b) {
         // The offset is filled in later, because the record has to be the very last thing in the
         // image.
         const uint32_t chunk = b.ScriptChunk({0});
         const uint32_t name = b.Text("x");
         b.Patch(chunk + 4, b.U32(name));  // the record's first word ends the image
         return chunk;
       },
       false},
      {"name offset past the image",
       [](fixture::ImageBuilder& b) {
         // The first record is good, so the reader meets the bad one after it has already accepted
         // an entry. The old table must survive that too.
         const uint32_t good = b.Record(b.Text("scr_good"), 0);
         const uint32_t bad = b.Record(0x00FFFFFF, 1);
         return b.ScriptChunk({good, bad});
       },
       false},
      {"name not terminated inside the image",
       [](fixture::ImageBuilder& b) {
         const uint32_t record = b.Record(0, 0);
         const uint32_t chunk = b.ScriptChunk({record});
         // The name starts at the current end of the image, and the bytes appended next have no
         // zero after them.
         b.Patch(record, static_cast<uint32_t>(b.Bytes().size()));
         for (char c : std::string("scr_unterminated")) b.Bytes().push_back(static_cast<uint8_t>(c));
         return chunk;
       },
       false},
      {"script text offset past the image",
       [](fixture::ImageBuilder& b) { return b.ScriptChunk({b.Record(b.Text("scr_old"), 0xFFFFFF00)}); }, true},
  };
  for (const Case& c : cases) {
    fixture::ImageBuilder b;
    const uint32_t chunk = c.build(b);
    ExactImage image(b.Bytes());
    // Decides how the second word of a record is read. The last case needs the text form, since an
    // offset is checked against the image there.
    g_GameCode.compiled = !c.textMode;
    EXPECT_FALSE(Script_ReadChunk(image.Base() + chunk, image.Base(), image.Size())) << c.what;
    EXPECT_EQ(TableNames(), before) << c.what;
    EXPECT_EQ(Script_Get(0), first) << c.what;
  }
  g_GameCode.compiled = true;

  // A chunk pointer outside the image, or no image at all.
  fixture::ImageBuilder b;
  ExactImage image(b.Bytes());
  // A chunk pointer equal to the end of the image leaves no bytes for the count.
  EXPECT_FALSE(Script_ReadChunk(image.Base() + image.Size(), image.Base(), image.Size()));
  EXPECT_FALSE(Script_ReadChunk(image.Base(), nullptr, 0));
  EXPECT_FALSE(Script_ReadChunk(nullptr, image.Base(), image.Size()));
  EXPECT_EQ(TableNames(), before);
}

TEST_F(ScriptTest, IndexOfFindsTheLastScriptOfAName) {
  fixture::ImageBuilder b;
  const uint32_t a0 = b.Record(b.Text("scr_twice"), 0);
  const uint32_t other = b.Record(b.Text("scr_other"), 1);
  const uint32_t a2 = b.Record(b.Text("scr_twice"), 2);
  // The empty position at the end checks that a search for an empty name does not settle on it.
  const uint32_t chunk = b.ScriptChunk({a0, other, a2, 0});
  ExactImage image(b.Bytes());
  ASSERT_TRUE(Script_ReadChunk(image.Base() + chunk, image.Base(), image.Size()));

  const struct {
    const char* name;
    int32_t index;
  } rows[] = {{"scr_twice", 2}, {"scr_other", 1}, {"SCR_OTHER", -1}, {"", -1}, {"scr_none", -1}, {nullptr, -1}};
  // With two scripts called scr_twice at 0 and 2, the later index 2 wins. Case matters, and a null
  // name answers -1 as an unknown one does.
  for (const auto& row : rows) EXPECT_EQ(Script_IndexOf(row.name), row.index) << (row.name ? row.name : "null");
}

// ---------------------------------------------------------------------------------------------
// Preparing

TEST_F(ScriptTest, PrepareBindsEveryScriptToItsCompiledFunction) {
  // Loading the game has already prepared the table, so script i is bound to function i. With
  // compiled code there is no interpreted unit, hence the null from GetCode.
  for (int32_t i = 0; i < fixture::kScriptCount; ++i) {
    EXPECT_EQ(Script_Get(i)->m_compiled, &fixture::kFunctions[i]) << i;
    EXPECT_EQ(Script_Get(i)->GetCode(), nullptr) << i;
  }
}

TEST_F(ScriptTest, PrepareRefusesAScriptWhoseCodeTheGameLacks) {
  ScriptErrorCatcher catcher;
  fixture::ImageBuilder b;
  const uint32_t ok = b.Record(b.Text("scr_fine"), 0);
  const uint32_t none = b.Record(b.Text("scr_codeless"), 0xFFFFFFFF);  // code index -1: unbound, not an error
  // Valid code indices run from 0 to kFunctionCount - 1, so this is the first one out of range.
  const uint32_t bad = b.Record(b.Text("scr_missing"), fixture::kFunctionCount);

  const uint32_t good = b.ScriptChunk({ok, none});
  ExactImage goodImage(b.Bytes());
  ASSERT_TRUE(Script_ReadChunk(goodImage.Base() + good, goodImage.Base(), goodImage.Size()));
  EXPECT_TRUE(Script_Prepare());
  RValue result = Undef();
  // Index 1 is scr_codeless. Calling it runs nothing and leaves the number 0, not the undefined
  // value put in before.
  Script_CallByIndex(kSelf, kOther, &result, 0, 1, nullptr);
  EXPECT_EQ(result.Kind(), VALUE_REAL);
  EXPECT_EQ(result.real, 0);
  EXPECT_TRUE(fixture::Calls().empty());

  // The same builder goes on, so the records made earlier keep their offsets. The first image is a
  // copy and does not change.
  const uint32_t broken = b.ScriptChunk({ok, bad});
  ExactImage brokenImage(b.Bytes());
  // Reading succeeds, as a code index is not checked until Script_Prepare.
  ASSERT_TRUE(Script_ReadChunk(brokenImage.Base() + broken, brokenImage.Base(), brokenImage.Size()));
  EXPECT_FALSE(Script_Prepare());
  ASSERT_NE(g_ErrorState.lastErrorText, nullptr);
  EXPECT_STREQ(g_ErrorState.lastErrorText->m_text, "COMPILATION ERROR in Script: scr_missing\n");
  // A script that cannot be bound also asks the game to stop, in addition to the text naming it.
  EXPECT_EQ(g_ErrorState.abortFlag, 1);
  Script_ClearTable();
}

TEST_F(ScriptTest, PrepareRunsTheGlobalInitialisationCodeOnTheGlobalObject) {
  KWObjectBase* const savedGlobal = g_GlobalObject;
  // Only the address of these bytes is used: the logged calls are compared with it as self and
  // other.
  alignas(16) static char globalStandIn[16];
  g_GlobalObject = reinterpret_cast<KWObjectBase*>(globalStandIn);
  // The same code is listed twice and must run twice, so the list is followed entry by entry
  // without dropping repeats.
  const uint32_t codes[] = {fixture::kObjGameStep, fixture::kObjGameStep};
  g_GameCode.globalInitCount = 2;
  g_GameCode.globalInitCodes = codes;
  // Taken before the run, so that the check at the end sees whether the units made for it were
  // removed from the code list.
  const int32_t listed = g_CodeListCount;

  EXPECT_TRUE(Script_Prepare());
  ASSERT_EQ(fixture::Calls().size(), 2u);
  for (const fixture::Call& call : fixture::Calls()) {
    EXPECT_EQ(call.code, fixture::kObjGameStep);
    EXPECT_EQ(call.self, reinterpret_cast<CInstance*>(globalStandIn));
    EXPECT_EQ(call.other, reinterpret_cast<CInstance*>(globalStandIn));
  }
  EXPECT_EQ(g_CodeListCount, listed);  // the units lived only while they ran
  g_GlobalObject = savedGlobal;
}

// Covers the step that Script_Prepare adds while the collector is on: scripts are called once
// without arguments, with the global object as both self and other.
TEST_F(ScriptTest, WithTheCollectorOnPrepareRunsEveryTopLevelScriptOnce) {
  KWObjectBase* const savedGlobal = g_GlobalObject;
  alignas(16) static char globalStandIn[16];
  g_GlobalObject = reinterpret_cast<KWObjectBase*>(globalStandIn);
  // An interpreted unit nested in another unit is no script of its own.
  CScript* const nested = Script_Get(fixture::kScrEmpty);
  nested->m_code = new CCode(-1, 0);
  // A non-zero argument offset is what marks the unit as nested in another one.
  nested->m_code->m_argumentOffset = 12;
  g_GCEnabled = true;

  EXPECT_TRUE(Script_Prepare());
  std::vector<int32_t> ran;
  for (const fixture::Call& call : fixture::Calls()) {
    ran.push_back(call.code);
    EXPECT_EQ(call.self, reinterpret_cast<CInstance*>(globalStandIn));
    EXPECT_EQ(call.other, reinterpret_cast<CInstance*>(globalStandIn));
    EXPECT_EQ(call.argc, 0);
  }
  // kScrEmpty, which was given the nested unit above, does not appear.
  EXPECT_EQ(ran, (std::vector<int32_t>{fixture::kScrSum, fixture::kScrArgCount, fixture::kScrGetName}));
  g_GCEnabled = false;
  g_GlobalObject = savedGlobal;
}

// ---------------------------------------------------------------------------------------------
// Calls

TEST_F(ScriptTest, CallByIndexRunsTheScriptOnAZeroResult) {
  RValue a = Num(2);
  RValue b = Num(5);
  RValue* args[] = {&a, &b};
  // Starts as undefined so that the test can tell a result the call has set from one it left
  // alone.
  RValue result = Undef();
  // The call returns the result slot it was given, so it can be used inside an expression.
  EXPECT_EQ(Script_CallByIndex(kSelf, kOther, &result, 2, fixture::kScrSum, args), &result);
  EXPECT_EQ(result.real, 7);
  ASSERT_EQ(fixture::Calls().size(), 1u);
  EXPECT_EQ(fixture::Calls()[0].self, kSelf);
  EXPECT_EQ(fixture::Calls()[0].other, kOther);
  EXPECT_EQ(fixture::Calls()[0].args, (std::vector<double>{2, 5}));

  // The empty script leaves the number 0; an invalid index calls nothing and leaves it too.
  for (int32_t index : {fixture::kScrEmpty, -1, fixture::kScriptCount}) {
    result = Undef();
    Script_CallByIndex(kSelf, kOther, &result, 0, index, nullptr);
    EXPECT_EQ(result.Kind(), VALUE_REAL) << index;
    EXPECT_EQ(result.real, 0) << index;
  }
  // Still the one call from above: neither the empty script nor the two bad indices added to the
  // log.
  EXPECT_EQ(fixture::Calls().size(), 1u);
  // The stack trace must be empty again, which means that a finished call takes its own entry off
  // the list.
  EXPECT_EQ(g_StackTraceHead, nullptr);
}

TEST_F(ScriptTest, RunWithArgsSetsTheCurrentArgumentsAndRestoresThem) {
  // Plays the part of an outer script's arguments, which a nested call must put back when it is
  // done.
  RValue outer[1] = {Num(99)};
  CurrentArguments = outer;
  CurrentArgumentCount = 1;

  std::vector<RValue> values;
  for (int32_t i = 0; i < 20; ++i) values.push_back(Num(i + 1));
  RValue result = Undef();
  EXPECT_TRUE(Script_RunWithArgs(fixture::kScrSum, kSelf, kOther, 20, &result, {20, values.data()}));
  // The arguments are 1 to 20, so the sum is 20 * 21 / 2 = 210. All of them arrive, without the
  // limit of 15 that script_execute has.
  EXPECT_EQ(result.real, 210);
  ASSERT_EQ(fixture::Calls().size(), 1u);
  EXPECT_EQ(fixture::Calls()[0].argc, 20);
  // Logged while the script ran, so it shows the count in force during the call and not the
  // restored one.
  EXPECT_EQ(fixture::Calls()[0].currentCount, 20);

  // argc is held to the array: the script never reads past it.
  std::vector<RValue> three = {Num(1), Num(2), Num(3)};
  // argc says 9 but the array holds 3, so the script sees 3.
  EXPECT_TRUE(Script_RunWithArgs(fixture::kScrArgCount, kSelf, kOther, 9, &result, {3, three.data()}));
  EXPECT_EQ(result.real, 3);

  EXPECT_EQ(CurrentArguments, outer);
  EXPECT_EQ(CurrentArgumentCount, 1);
  // outer lives on this test's stack, so the global pointer to it is dropped before the function
  // returns.
  CurrentArguments = nullptr;
  CurrentArgumentCount = 0;
}

TEST_F(ScriptTest, RunWithArgsConsumesTheArgumentsOnEveryPath) {
  // An interpreted unit bound to a compiled function, and one with empty bytecode: nothing runs.
  CScript* const bound = Script_Get(fixture::kScrEmpty);
  // This unit has a compiled function behind it but no bytecode to interpret. Scripts with a unit
  // like this are accepted, yet nothing is run.
  bound->m_code = new CCode(fixture::kScrSum, 0);
  CScript* const empty = Script_Get(fixture::kScrGetName);
  empty->m_code = new CCode(-1, 0);
  empty->m_code->m_compiled = nullptr;
  empty->m_code->m_bytecode = new VMBuffer();

  // The answer tells whether the index names a script, not whether code ran: the last two rows
  // answer true although nothing is executed.
  const struct {
    const char* what;
    int32_t index;
    bool answer;
  } cases[] = {
      {"compiled script", fixture::kScrSum, true},
      {"index below the table", -1, false},
      {"index past the table", fixture::kScriptCount, false},
      {"unit bound elsewhere", fixture::kScrEmpty, true},
      {"unit without bytecode", fixture::kScrGetName, true},
  };
  for (const auto& c : cases) {
    RValue keep = Str("shared text");
    // One number, one shared string, one array and one string of its own, so each way of holding a
    // reference is released. They are made anew for each case because the call uses them up.
    RValue values[4] = {Num(1), Undef(), Undef(), Undef()};
    Value_Copy(&values[1], &keep);
    MakeRow(&values[2], {1, 2, 3});
    Value_SetString(&values[3], "own text");
    RValue result = Undef();

    EXPECT_EQ(Script_RunWithArgs(c.index, kSelf, kOther, 4, &result, {4, values}), c.answer) << c.what;
    // Consumed slots are left undefined, which means the caller must neither free them again nor
    // expect their values.
    for (const RValue& v : values) EXPECT_EQ(v.Kind(), VALUE_UNDEFINED) << c.what;
    // The copy in values[1] raised the count to 2. Back at 1, exactly that one reference was
    // released, even when the index was bad.
    EXPECT_EQ(keep.str->m_refCount, 1) << c.what;
    Value_Free(&keep);
    Value_Free(&result);
  }
  ASSERT_EQ(fixture::Calls().size(), 1u);  // only the compiled script ran
}

// ---------------------------------------------------------------------------------------------
// Builtins

TEST_F(ScriptTest, ScriptBuiltinsAnswerByIndex) {
  // Answers are compared as text, so the true and false of script_exists appear as 1 and 0.
  const struct {
    const char* builtin;
    double index;
    std::string text;
  } rows[] = {
      {"script_exists", fixture::kScrArgCount, "1"},  {"script_exists", -1, "0"},
      {"script_exists", fixture::kScriptCount, "0"},  {"script_get_name", fixture::kScrEmpty, "scr_empty"},
      {"script_name", 0, "scr_sum"},                  {"script_get_name", -1, "<undefined>"},
      {"script_get_text", 0, ""},
  };
  for (const auto& row : rows) {
    RValue result = CallBuiltin(row.builtin, {Num(row.index)}, kSelf, kOther);
    EXPECT_EQ(Text(result), row.text) << row.builtin << " " << row.index;
    Value_Free(&result);
  }
  int32_t getName = -1;
  int32_t name = -1;
  BuiltinFunction_FindId("script_get_name", &getName);
  BuiltinFunction_FindId("script_name", &name);
  // The two names share one handler, so they cannot drift apart.
  EXPECT_EQ(BuiltinFunctionTable.records[getName].handler, BuiltinFunctionTable.records[name].handler);
}

TEST_F(ScriptTest, ScriptExecutePassesAtMostFifteenArguments) {
  std::vector<RValue> args = {Num(fixture::kScrSum)};
  // Together with the script index this makes 20 arguments, 19 of which are meant for the script.
  for (int32_t i = 1; i < 20; ++i) args.push_back(Num(i));
  RValue sum = CallBuiltin("script_execute", args, kSelf, kOther);
  // The values 16 to 19 are dropped silently, without an error.
  EXPECT_EQ(sum.real, 120);  // 1 + ... + 15
  ASSERT_EQ(fixture::Calls().size(), 1u);
  EXPECT_EQ(fixture::Calls()[0].argc, 15);
  EXPECT_EQ(fixture::Calls()[0].args.back(), 15);

  args[0] = Num(fixture::kScrArgCount);
  RValue count = CallBuiltin("script_execute", args, kSelf, kOther);
  EXPECT_EQ(count.real, 15);
  // The count the script saw is gone after the call. Outside a script there are no current
  // arguments.
  EXPECT_EQ(CurrentArgumentCount, 0);
}

TEST_F(ScriptTest, ScriptExecuteCopiesTheArgumentsAndTheResult) {
  RValue text = Str("hello");
  RValue index = Num(fixture::kScrGetName);
  RValue which = Num(fixture::kScrSum);
  // The script gets two arguments: the index whose name it looks up, and a string it has no use
  // for, which is there to watch its reference count.
  RValue* args[] = {&index, &which, &text};
  int32_t id = -1;
  ASSERT_TRUE(BuiltinFunction_FindId("script_execute", &id));
  // The result slot already owns a string, so the call has to replace a value that holds a
  // reference.
  RValue result = Str("old result");
  // Called directly with pointers to the test's own values, so that changes to them or to their
  // counts can be seen afterwards.
  Code_CallBuiltin(kSelf, kOther, &result, 3, id, args);
  EXPECT_EQ(Text(result), "scr_sum");
  EXPECT_EQ(result.str->m_refCount, 1);
  EXPECT_EQ(text.str->m_refCount, 1);  // the caller's argument is neither consumed nor kept
  EXPECT_EQ(Text(text), "hello");
  ASSERT_EQ(fixture::Calls().size(), 1u);
  EXPECT_EQ(fixture::Calls()[0].self, kSelf);
  EXPECT_EQ(fixture::Calls()[0].other, kOther);
  Value_Free(&result);
  Value_Free(&text);
}

// Kept at file level because the hook below is a lambda without captures and has no other place to
// leave what it saw. The argc of -1 means it was not called.
struct MethodCall {
  int calls = 0;
  KWObjectBase* self = nullptr;
  int32_t argc = -1;
  double firstArg = 0;
} g_methodCall;

TEST_F(ScriptTest, WithTheCollectorOnScriptExecuteCallsAMethodValue) {
  const ScriptObjectServices savedServices = g_ScriptObjects;
  g_methodCall = MethodCall{};
  // Takes the place of the object runtime's call and answers 0 for success. Value_SetReal writes
  // the 42 that script_execute has to hand back.
  g_ScriptObjects.jsCallIfFunction = [](KWObjectBase* self, CInstance*, RValue*, int32_t argc, RValue* args,
                                   RValue* result) -> int32_t {
    ++g_methodCall.calls;
    g_methodCall.self = self;
    g_methodCall.argc = argc;
    g_methodCall.firstArg = argc > 0 ? args[0].real : 0;
    Value_SetReal(result, 42);
    return 0;
  };
  g_GCEnabled = true;
  RValue method = Undef();
  ASSERT_NE(Value_NewMethod(&method), nullptr);

  // The first argument is a method value and not an index. It is taken off the list, so the hook
  // sees two arguments and 8 comes first.
  RValue result = CallBuiltin("script_execute", {method, Num(8), Num(9)}, kSelf, kOther);
  EXPECT_EQ(g_methodCall.calls, 1);
  EXPECT_EQ(g_methodCall.self, reinterpret_cast<KWObjectBase*>(kSelf));
  EXPECT_EQ(g_methodCall.argc, 2);
  EXPECT_EQ(g_methodCall.firstArg, 8);
  EXPECT_EQ(result.real, 42);
  // The method went through the hook alone, and no script of the table was run by index.
  EXPECT_TRUE(fixture::Calls().empty());

  // The test made the method, so it releases it by hand before the collector switch goes back.
  KWObjectBase::Release(method.obj);
  g_GCEnabled = false;
  g_ScriptObjects = savedServices;
}

std::vector<std::string> g_dialogTexts;

TEST_F(ScriptTest, ScriptExecuteOfAMissingScriptReportsAndGoesOn) {
  const ErrorState savedState = g_ErrorState;
  const bool savedHeadless = g_ConsoleSettings.headless;
  g_ConsoleSettings.headless = true;
  // The earlier text still belongs to savedState. Clearing the pointer here keeps the new reports
  // from releasing it.
  g_ErrorState.lastErrorText = nullptr;
  g_dialogTexts.clear();
  DesktopBoxes_RecordErrorDialogs([](const char* text, bool) -> int32_t {
    g_dialogTexts.emplace_back(text);
    return 0;
  });

  // An index below the table, one just past its end, and a call with no arguments at all, which
  // has no index to read.
  const std::vector<std::vector<RValue>> calls = {{Num(-1)}, {Num(fixture::kScriptCount), Num(1)}, {}};
  for (const auto& args : calls) {
    // Cleared for each call, so that the check below cannot be satisfied by the report of the call
    // before.
    g_ErrorState.errorOccurred = 0;
    RValue result = CallBuiltin("script_execute", args, kSelf, kOther);
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(g_ErrorState.errorOccurred, 1);
    ASSERT_NE(g_ErrorState.lastErrorText, nullptr);
    const std::string report = g_ErrorState.lastErrorText->m_text;
    EXPECT_NE(report.find("\n\n\nTrying to execute non-existing script.\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("FATAL"), std::string::npos) << report;
    // The error is reported but does not stop the game, unlike a failed Script_Prepare, which sets
    // this flag to 1.
    EXPECT_EQ(g_ErrorState.abortFlag, 0);
  }
  EXPECT_TRUE(fixture::Calls().empty());
  EXPECT_TRUE(g_dialogTexts.empty());  // headless: no dialog ever blocks

  DesktopBoxes_RecordErrorDialogs(nullptr);
  // Releases the last report made here before the saved state overwrites the pointer. The other
  // way round, the saved text would be dropped and this one leaked.
  SharedString_Drop(g_ErrorState.lastErrorText);
  g_ErrorState = savedState;
  g_ConsoleSettings.headless = savedHeadless;
}

}  // namespace
