// External library functions: the fixture libraries are copied into a program folder laid out per
// test, defined through the external_* builtins and called with every argument shape.
#include "extensions/external_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "data/ds_builders.h"
#include "data/ds_map.h"
#include "http/async_requests.h"
#include "extensions/library_folder.h"
#include "room/running_room.h"
#include "runtime/builtin.h"
#include "runtime/constants.h"
#include "runtime/value.h"
#include "runtime/variables.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "world/object_type.h"
#include "world/objects_fixture.h"

namespace fs = std::filesystem;
using vm::Num;
using vm::Str;

namespace {

constexpr const char* kLibrary = "ext_fixture.so";
// Every refused definition ends with this report, after a more specific one where there is a
// specific reason.
constexpr const char* kDefineFailed = "Error defining an external function.";

// Define() and CallExternal() go through the registered builtins, so a test takes the same way
// into the library as a script does. The builtin table, the library records, SteamMode and the
// call switch are global, and SetUp and TearDown reset them all around each test.
class ext_Library : public ::testing::Test {
 protected:
  void SetUp() override {
    savedSteam_ = SteamMode;
    // This has to be false before the builtins are registered, because in Steam mode
    // External_RegisterFunctions() leaves the external_* names out.
    SteamMode = false;
    External_BindCallSwitch(nullptr);
    DLL_FreeAll();
    BuiltinFunction_FreeAll();
    External_RegisterFunctions();
  }
  void TearDown() override {
    DLL_FreeAll();
    BuiltinFunction_FreeAll();
    // A test may have bound the address of a local bool. That variable is gone by now, so the
    // pointer must not stay bound.
    External_BindCallSwitch(nullptr);
    SteamMode = savedSteam_;
  }

  // external_define (library, name, convention 0, result kind, count, kinds...) with one kind
  // letter per argument: 'r' a real, 't' a text.
  static int32_t Define(const char* library, const std::string& name, const std::string& kinds, bool textResult) {
    // For the kinds "rt" and a real result the arguments after the name are 0, 0, 2, 0, 1: the
    // convention, the result kind, the count and the two kinds.
    std::vector<RValue> args = {Str(library), Str(name.c_str()), Num(0), Num(textResult ? 1 : 0),
                                Num(static_cast<double>(kinds.size()))};
    for (char k : kinds) args.push_back(Num(k == 't' ? 1 : 0));
    return static_cast<int32_t>(vm::Call("external_define", args).Real());
  }
  static vm::Result CallExternal(int32_t index, std::vector<RValue> args) {
    // The builtin expects the index ahead of the function's own arguments. The vector is a copy,
    // so the caller's list does not grow.
    args.insert(args.begin(), Num(index));
    return vm::Call("external_call", args);
  }
  static double CallCount() {
    // The counter function does not count itself. It is an external call like the others, though,
    // so it answers 0 while the call switch is on.
    const int32_t counter = Define(kLibrary, "call_count", "", false);
    return CallExternal(counter, {}).Real();
  }
  static std::string LastCall() {
    // Defining and calling last_call leaves the recorded text alone, so it describes the call made
    // before this one.
    const int32_t last = Define(kLibrary, "last_call", "", true);
    return CallExternal(last, {}).Text();
  }

  extfix::LibraryFolder folder_;
  bool savedSteam_ = false;
  ScriptErrorCatcher catcher_;
};

// The arguments of a kind string: the reals 1.5, 2.5, ... and the texts "s0", "s1", ... by
// position, and what the fixture writes down for them.
struct Shape {
  std::vector<RValue> args;
  std::string seen;
};
// The real at position i is i + 0.5, and a text carries its position as well. The kinds "rt" give
// the values 0.5 and "s1" and the expected record "r0.5,ts1", so a swapped, lost or truncated
// argument changes the text.
Shape ShapeOf(const std::string& kinds) {
  Shape s;
  for (size_t i = 0; i < kinds.size(); ++i) {
    const std::string item = kinds[i] == 't' ? "ts" + std::to_string(i) : "r" + std::to_string(i) + ".5";
    s.seen += (i > 0 ? "," : "") + item;
    s.args.push_back(kinds[i] == 't' ? Str(("s" + std::to_string(i)).c_str()) : Num(static_cast<double>(i) + 0.5));
  }
  return s;
}

// Every mix of up to four real and text arguments: through external_define and external_call
// with a real result, through external_defineN and external_callN with a text result.
TEST_F(ext_Library, EveryMixOfUpToFourArgumentsArrivesAsPassed) {
  // The empty string stands for the call without arguments and is the seed from which the longer
  // mixes grow.
  std::vector<std::string> mixes = {""};
  for (size_t n = 1; n <= 4; ++n) {
    std::vector<std::string> longer;
    for (const std::string& m : mixes) {
      // The list holds the mixes of all shorter lengths, but only those one letter shorter may be
      // extended, or mixes would come up twice. New ones are collected apart because growing the
      // list during the loop would invalidate its iterators.
      if (m.size() != n - 1) continue;
      longer.push_back(m + "r");
      longer.push_back(m + "t");
    }
    mixes.insert(mixes.end(), longer.begin(), longer.end());
  }
  // One empty mix plus 2, 4, 8 and 16 longer ones make 31.
  ASSERT_EQ(mixes.size(), 31u);
  for (const std::string& kinds : mixes) {
    const std::string base = "mix_" + (kinds.empty() ? std::string("none") : kinds);
    const int n = static_cast<int>(kinds.size());

    const int32_t real = Define(kLibrary, base + "_real", kinds, false);
    ASSERT_GE(real, 0) << base;
    Shape shape = ShapeOf(kinds);
    // The real variant answers 100 plus its number of arguments, which tells nothing about their
    // values. Those are checked through the record on the next line.
    EXPECT_EQ(CallExternal(real, shape.args).Real(), 100 + n) << base;
    EXPECT_EQ(LastCall(), shape.seen) << base;

    // The numbered forms take neither a convention nor a count. The kinds follow the name directly
    // and the result kind comes last.
    std::vector<RValue> define = {Str(kLibrary), Str((base + "_text").c_str())};
    for (char k : kinds) define.push_back(Num(k == 't' ? 1 : 0));
    define.push_back(Num(1));
    const int32_t text = static_cast<int32_t>(vm::Call(("external_define" + std::to_string(n)).c_str(), define).Real());
    ASSERT_GE(text, 0) << base;
    shape = ShapeOf(kinds);
    shape.args.insert(shape.args.begin(), Num(text));
    const vm::Result answer = vm::Call(("external_call" + std::to_string(n)).c_str(), shape.args);
    EXPECT_EQ(answer.Kind(), VALUE_STRING) << base;
    EXPECT_EQ(answer.Text(), shape.seen) << base;
  }
  EXPECT_EQ(catcher_.TakeOne(), "");
}

// weighN counts argument i 2^i times: a sum is right only with every real in its place.
TEST_F(ext_Library, FiveToSixteenRealsArriveInOrder) {
  // With the values 1 to n the expected sum for n = 5 is 1 + 4 + 12 + 32 + 80 = 129. For n = 16 it
  // is 983041, still exact in a double, so comparing for equality is sound.
  for (int n = 5; n <= 16; ++n) {
    const int32_t index = Define(kLibrary, "weigh" + std::to_string(n), std::string(static_cast<size_t>(n), 'r'), false);
    ASSERT_GE(index, 0) << n;
    std::vector<RValue> args;
    double expected = 0;
    for (int i = 0; i < n; ++i) {
      args.push_back(Num(i + 1));
      expected += (i + 1) * std::ldexp(1.0, i);
    }
    EXPECT_EQ(CallExternal(index, args).Real(), expected) << n;
  }
  // The fixed forms for five to eight reals.
  for (int n = 5; n <= 8; ++n) {
    const std::string count = std::to_string(n);
    // From five arguments on, the numbered forms take no kinds, only the result kind, since a
    // function of that size can take reals alone.
    const int32_t index =
        static_cast<int32_t>(vm::Call(("external_define" + count).c_str(), {Str(kLibrary), Str(("weigh" + count).c_str()), Num(0)}).Real());
    ASSERT_GE(index, 0) << n;
    std::vector<RValue> args = {Num(index)};
    for (int i = 0; i < n; ++i) args.push_back(Num(1));
    // With every argument 1 the weights add up to 2^n - 1, which is 31 for five.
    EXPECT_EQ(vm::Call(("external_call" + count).c_str(), args).Real(), std::ldexp(1.0, n) - 1) << n;
  }
  const int32_t text =
      static_cast<int32_t>(vm::Call("external_define5", {Str(kLibrary), Str("weigh5_text"), Num(1)}).Real());
  // The weights are 1, 2, 4, 8 and 16, and the last argument is 2: 15 + 32 = 47, given as text.
  EXPECT_EQ(vm::Call("external_call5", {Num(text), Num(1), Num(1), Num(1), Num(1), Num(2)}).Text(), "47");
}

TEST_F(ext_Library, RefusedDefinitionsReportAndGiveMinusOne) {
  struct Case {
    const char* what;
    std::vector<RValue> args;
    std::vector<std::string> reports;
  };
  // Appends count kinds to the head. The one at position textAt is a text, and -1 makes them all
  // reals.
  auto kinds = [](std::vector<RValue> head, int count, int textAt) {
    for (int i = 0; i < count; ++i) head.push_back(Num(i == textAt ? 1 : 0));
    return head;
  };
  // Each case breaks one rule. The first two give a count that matches their kinds, so they get
  // past the check on the number of arguments and fail on the text argument or on the limit of 16.
  std::vector<Case> cases = {
      {"five arguments, one a text",
       kinds({Str(kLibrary), Str("weigh5"), Num(0), Num(0), Num(5)}, 5, 2),
       {"DLL functions with more than 4 arguments cannot have string arguments", kDefineFailed}},
      {"seventeen arguments",
       kinds({Str(kLibrary), Str("weigh16"), Num(0), Num(0), Num(17)}, 17, -1),
       {"DLL functions can have at most 16 arguments", kDefineFailed}},
      {"a count that is not the kinds given",
       kinds({Str(kLibrary), Str("mix_rr_real"), Num(0), Num(0), Num(2)}, 3, -1),
       {"Wrong number of arguments to external_define()", kDefineFailed}},
      {"no count at all", {Str(kLibrary), Str("mix_none_real"), Num(0), Num(0)},
       {"Wrong number of arguments to external_define()", kDefineFailed}},
      {"a function the library lacks", {Str(kLibrary), Str("no_such_function"), Num(0), Num(0), Num(0)},
       {kDefineFailed}},
  };
  for (Case& c : cases) {
    testing::internal::CaptureStderr();
    const double index = vm::Call("external_define", c.args).Real();
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(index, -1) << c.what;
    size_t at = 0;
    for (const std::string& report : c.reports) {
      // Each search starts where the report before it was found, which is what checks the order.
      // Once one is missing the position is npos and the searches after it fail too.
      at = out.find(report, at);
      EXPECT_NE(at, std::string::npos) << c.what << " should report, in order: " << report << "\n" << out;
    }
  }
}

// Libraries come from the program folder alone: never from the save area, never through the
// loader's search path, never from outside the folder.
TEST_F(ext_Library, LibrariesLoadFromTheProgramFolderOnly) {
  // Real libraries are put in the root and save folders, so refusing "../x.so" and "saved.so"
  // cannot be explained by a missing file.
  fs::copy_file(extfix::FixtureDir() / "libext_fixture.so", folder_.Root() / "x.so");
  fs::copy_file(extfix::FixtureDir() / "libext_fixture.so", folder_.Save() / "saved.so");
  const std::string absolute = (extfix::FixtureDir() / "libext_fixture.so").string();
  // "sub/../../x.so" starts in a subfolder and still climbs out. The absolute path names an
  // existing library, and "libc.so.6" is one the system loader would find by itself. The name with
  // a backslash is refused, although a subfolder written with "/" loads below.
  const std::vector<std::string> refused = {"../x.so", "sub/../../x.so", absolute, "/tmp/x.so",
                                            "sub\\libext_sibling.so", "libc.so.6", "saved.so", "missing.so", ""};
  for (const std::string& name : refused) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Define(name.c_str(), "mix_none_real", "", false), -1) << name;
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find(kDefineFailed), std::string::npos) << name;
  }

  struct Loaded {
    const char* library;
    const char* function;
    double result;
  };
  const Loaded loaded[] = {
      {kLibrary, "mix_none_real", 100},
      {"ext_fixture.dll", "mix_none_real", 100},  // the same base name with ".so"
      {"EXT_FIXTURE.SO", "mix_none_real", 100},   // names match the folder's case-blind
      // Its dependency lies beside it and is found through the library's own run path.
      {"sub/libext_dependent.so", "dependent_value", 15},
  };
  for (const Loaded& l : loaded) {
    const int32_t index = Define(l.library, l.function, "", false);
    ASSERT_GE(index, 0) << l.library;
    EXPECT_EQ(CallExternal(index, {}).Real(), l.result) << l.library;
  }
}

TEST_F(ext_Library, WrongCountsAndIndicesCallNothing) {
  const int32_t index = Define(kLibrary, "mix_rr_real", "rr", false);
  ASSERT_GE(index, 0);
  // The baseline is read after the definition, so the comparison at the end covers just the
  // refused calls.
  const double before = CallCount();
  struct Case {
    const char* what;
    const char* builtin;
    std::vector<RValue> args;
    double result;
  };
  // The refusals do not all answer alike: a negative index given to the fixed form yields -1, the
  // other cases 0. Each answer is a real.
  std::vector<Case> cases = {
      {"one argument too few", "external_call", {Num(index), Num(1)}, 0},
      {"one argument too many", "external_call", {Num(index), Num(1), Num(2), Num(3)}, 0},
      {"the fixed form with too few", "external_call1", {Num(index), Num(1)}, 0},
      {"an index past the table", "external_call", {Num(index + 100), Num(1), Num(2)}, 0},
      {"a negative index", "external_call2", {Num(-1), Num(1), Num(2)}, -1},
      {"no index at all", "external_call", {}, 0},
  };
  for (Case& c : cases) {
    const vm::Result r = vm::Call(c.builtin, c.args);
    EXPECT_EQ(r.Kind(), VALUE_REAL) << c.what;
    EXPECT_EQ(r.Real(), c.result) << c.what;
  }
  EXPECT_EQ(CallCount(), before);
  // The refused calls leave the definition usable.
  EXPECT_EQ(CallExternal(index, {Num(1), Num(2)}).Real(), 102);
}

TEST_F(ext_Library, AfterFreeCallsGiveZeroUntilDefinedAgain) {
  const int32_t first = Define(kLibrary, "mix_r_real", "r", false);
  const int32_t second = Define(kLibrary, "mix_t_real", "t", false);
  ASSERT_GE(second, 0);
  EXPECT_EQ(CallExternal(first, {Num(1)}).Real(), 101);
  // Freeing goes by library, not by function, so the one call ends both definitions above.
  vm::Call("external_free", {Str(kLibrary)});
  // Both functions of the library went with it.
  EXPECT_EQ(CallExternal(first, {Num(1)}).Real(), 0);
  EXPECT_EQ(CallExternal(second, {Str("a")}).Real(), 0);
  const int32_t again = Define(kLibrary, "mix_r_real", "r", false);
  // Indices are not handed out again after a free. A script still holding an old index therefore
  // gets 0 and never reaches a function defined later.
  EXPECT_GT(again, second);
  EXPECT_EQ(CallExternal(again, {Num(1)}).Real(), 101);
  EXPECT_EQ(CallExternal(first, {Num(1)}).Real(), 0) << "the old index stays freed";
  // The resolved path frees it as well; another name frees nothing.
  vm::Call("external_free", {Str("other.so")});
  EXPECT_EQ(CallExternal(again, {Num(1)}).Real(), 101);
  // The name used in the definition and the full path of the file both identify the library.
  vm::Call("external_free", {Str((folder_.Program() / kLibrary).c_str())});
  EXPECT_EQ(CallExternal(again, {Num(1)}).Real(), 0);
}

TEST_F(ext_Library, WithTheExtSwitchNothingRuns) {
  bool callsOff = true;
  // The address is bound, not the value, so changing the local variable later takes effect without
  // binding it again.
  External_BindCallSwitch(&callsOff);
  const int32_t index = Define(kLibrary, "mix_r_real", "r", false);
  const int32_t text = Define(kLibrary, "mix_r_text", "r", true);
  const int32_t callbacks = Define(kLibrary, "RegisterCallbacks", "tttt", false);
  const int32_t post = Define(kLibrary, "post_event", "r", false);
  // Definitions still succeed while the switch is on; it is the calls that are held back.
  ASSERT_GE(index, 0);
  ASSERT_GE(callbacks, 0);
  EXPECT_EQ(CallExternal(index, {Num(1)}).Real(), 0);
  const vm::Result answer = CallExternal(text, {Num(1)});
  // A suppressed call answers a real 0 even if the function was defined with a text result.
  EXPECT_EQ(answer.Kind(), VALUE_REAL);
  EXPECT_EQ(answer.Real(), 0);
  // The switch must be off before counting. With it on, call_count would be suppressed as well and
  // give 0 whatever had happened.
  callsOff = false;
  EXPECT_EQ(CallCount(), 0) << "no function of the library ran";
  // post_event answers -1 as long as the library has not been given its entry points.
  EXPECT_EQ(CallExternal(post, {Num(1)}).Real(), -1) << "RegisterCallbacks did not run either";
}

TEST_F(ext_Library, DecoratedNamesBindWhenThePlainOneIsMissing) {
  // The symbol seam of this test program answers "_dec_sum2@16" and "_dec_mixed@12".
  const int32_t reals = Define(kLibrary, "dec_sum2", "rr", false);
  const int32_t mixed = Define(kLibrary, "dec_mixed", "rt", false);
  ASSERT_GE(reals, 0);
  ASSERT_GE(mixed, 0);
  EXPECT_EQ(CallExternal(reals, {Num(5), Num(3)}).Real(), 2);
  EXPECT_EQ(CallExternal(mixed, {Num(2), Str("abc")}).Real(), 5);
  // The byte count is part of the name: three reals do not find "_dec_sum2@16".
  EXPECT_EQ(Define(kLibrary, "dec_sum2", "rrr", false), -1);
}

TEST_F(ext_Library, ATextFunctionAnsweringNullGivesTheEmptyText) {
  const int32_t index = Define(kLibrary, "null_text", "", true);
  // The result keeps the kind the function was defined with: a null pointer becomes an empty
  // string, not a real 0.
  const vm::Result r = CallExternal(index, {});
  EXPECT_EQ(r.Kind(), VALUE_STRING);
  EXPECT_EQ(r.Text(), "");
}

TEST_F(ext_Library, SteamModeRegistersNoExternalBuiltins) {
  // SetUp has already registered the builtins outside Steam mode, so they must be removed before
  // registering again can show anything.
  BuiltinFunction_FreeAll();
  SteamMode = true;
  External_RegisterFunctions();
  int32_t id = -1;
  EXPECT_FALSE(BuiltinFunction_FindId("external_define", &id));
  EXPECT_FALSE(BuiltinFunction_FindId("external_call8", &id));
}

// A library that keeps the entry points RegisterCallbacks hands it posts an event; the next pump
// performs it with its map as async_load.
class ext_Callbacks : public ext_Library {
 protected:
  static constexpr int32_t kAsyncCode = 13;
  void SetUp() override {
    ext_Library::SetUp();
    // The event needs a receiver: an object with code for it, a running room, an instance of the
    // object in that room and the object lists built after the instance was added.
    ASSERT_TRUE(objfix::LoadObjects(image_, {objfix::Object("obj_async", -100, {{EVENT_OTHER, 70, kAsyncCode}})}));
    game_.StartRoom();
    g_RunRoom->AddInstance(0, 0, 0);
    Object_Lists_Build();
    // The lambda keeps a pointer to this fixture, so TearDown has to remove it before the fixture
    // is destroyed.
    objfix::Behaviour(kAsyncCode) = [this](CInstance*, CInstance*) {
      // The map is looked up while the event runs, because it is deleted once the event is over.
      DsMap* map = DsMap_GetByIndex(AsyncLoadMapId);
      ASSERT_NE(map, nullptr);
      RValue key{};
      Value_SetString(&key, "tag");
      DsMapEntry* tag = map->Find(&key);
      // The key is only needed for the search. The entry found belongs to the map and stays valid
      // after the key is freed.
      Value_Free(&key);
      // A missing tag is recorded as -1, so an event without one still shows up in the list and
      // fails the comparison.
      tags_.push_back(tag != nullptr ? tag->value.real : -1);
    };
  }
  void TearDown() override {
    objfix::Behaviour(kAsyncCode) = nullptr;
    AsyncRequest_DeleteAll();
    FreeAllDataStructures();
    // The base class goes last, after the pending requests and the maps made for them have been
    // removed.
    ext_Library::TearDown();
  }

  objfix::GameScope game_;
  objfix::ArchiveImage image_;
  std::vector<double> tags_;
};

TEST_F(ext_Callbacks, AnEventPostedByTheLibraryArrivesAtTheNextPump) {
  const int32_t post = Define(kLibrary, "post_event", "r", false);
  EXPECT_EQ(CallExternal(post, {Num(4)}).Real(), -1) << "no entry points yet";
  // The test never calls RegisterCallbacks itself. Defining it is enough to have it run and hand
  // the library its entry points.
  ASSERT_GE(Define(kLibrary, "RegisterCallbacks", "tttt", false), 0);
  // A successful post answers with the index of the map made for the event.
  const double map = CallExternal(post, {Num(9)}).Real();
  EXPECT_GE(map, 0);
  // Posting only queues the event. Its code runs within Async_ProcessRequests().
  EXPECT_TRUE(tags_.empty());
  Async_ProcessRequests();
  // Only the 9 arrives: the earlier post of 4 had no entry points to use and left nothing in the
  // queue.
  EXPECT_EQ(tags_, (std::vector<double>{9}));
  EXPECT_EQ(DsMap_GetByIndex(static_cast<int32_t>(map)), nullptr) << "the map goes after its event";
}

}  // namespace
