// Extension packages: EXTN chunks made with the archive writer, bound to the fixture library,
// looked up by name, called by id, and their files' init and final functions.
#include "archive/subsystem_loader.h"
#include "extensions/extension_packages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_support.h"
#include "extensions/extension_records.h"
#include "extensions/external_functions.h"
#include "extensions/library_folder.h"
#include "extensions/extensions_install.h"
#include "runtime/builtin.h"
#include "runtime/extensions_interface.h"
#include "runtime/error.h"
#include "runtime/script.h"
#include "runtime/value.h"
#include "support/builtin_call.h"
#include "tools/archive_writer.h"
#include "world/objects_fixture.h"

using lumarc::ExtensionFileSpec;
using lumarc::ExtensionFunctionSpec;
using lumarc::ExtensionPackageSpec;
using vm::Num;
using vm::Str;

namespace {

constexpr int32_t kBootCode = 20;  // the compiled function the script "ext_boot" runs
// These are the kinds an EXTN function record uses: a real is 2 and a text is 1. The external_*
// builtins use another scale, where a real is 0, so the two must not be mixed.
constexpr int32_t kRealKind = 2;
constexpr int32_t kTextKind = 1;

// The first name is the one scripts look up and the third parameter is the symbol sought in the
// library. With both defaults left alone the function takes no arguments and answers a real.
ExtensionFunctionSpec Function(const char* name, int32_t id, const char* external, std::vector<int32_t> kinds = {},
                               int32_t result = kRealKind) {
  ExtensionFunctionSpec f;
  f.name = name;
  f.id = id;
  f.externalName = external;
  f.argKinds = std::move(kinds);
  f.resultKind = result;
  return f;
}

// Leaving init or final at nullopt differs from passing "". The init test uses both forms, and
// neither makes a run fail.
ExtensionFileSpec File(std::vector<ExtensionFunctionSpec> functions, lumarc::Text init = std::nullopt,
                       lumarc::Text final = std::nullopt) {
  ExtensionFileSpec f;
  f.fileName = "ext_fixture.so";
  f.initFunction = std::move(init);
  f.finalFunction = std::move(final);
  f.functions = std::move(functions);
  return f;
}

ExtensionPackageSpec Package(const char* name, std::vector<ExtensionFileSpec> files) {
  ExtensionPackageSpec p;
  p.name = name;
  p.files = std::move(files);
  return p;
}

ExtensionPackageSpec EmptyPackage() {
  ExtensionPackageSpec p;
  p.present = false;
  return p;
}

// Load() turns package specs into real archive bytes and passes their EXTN chunk to the reader.
// The tests then call Extension_Prepare() themselves and query the resulting tables. Packages,
// library records and scripts are all global state, so each test has to start and end with them
// cleared.
class ext_Packages : public ::testing::Test {
 protected:
  void SetUp() override {
    DLL_FreeAll();
    Extension_FreeAll();
  }
  // The packages go before the DLL records because their functions refer to those records by
  // index. The script table is cleared too, since Load() fills it and "ext_boot" would otherwise
  // still be known in the next test.
  void TearDown() override {
    Extension_FreeAll();
    DLL_FreeAll();
    Script_ClearTable();
  }

  // Builds an archive of the packages (and a script "ext_boot" running function 20) and reads
  // its EXTN chunk; the reader's answer.
  bool Load(const std::vector<ExtensionPackageSpec>& packages) {
    lumarc::ArchiveWriter writer;
    writer.Scripts({{true, "ext_boot", kBootCode}});
    writer.Extensions(packages);
    lumarc::BuiltArchive built;
    std::string error;
    // EXPECT is used throughout this helper because the ASSERT macros need a function returning
    // void. After a failed build the remaining steps therefore still run.
    EXPECT_TRUE(writer.Build(&built, &error)) << error;
    image_ = built.bytes;
    // The scripts are read and prepared before the packages, so that "ext_boot" is already a
    // script when the init functions are looked up by name.
    EXPECT_TRUE(Script_ReadChunk(image_.data() + built.DataOffset("SCPT"), image_.data(), image_.size()));
    EXPECT_TRUE(Script_Prepare());
    for (const lumarc::ChunkPlacement& c : built.chunks) {
      // The reader needs the chunk's size as well as its offset, so the whole placement is kept.
      // With no EXTN chunk in the archive, extn_ would keep the value it had before.
      if (c.tag == "EXTN") extn_ = c;
    }
    // The whole image is passed along with the chunk because the offsets stored in the chunk count
    // from the start of the image.
    return Extension_LoadChunk(image_.data() + extn_.dataOffset, extn_.size, image_.data(), image_.size());
  }

  // How many counted fixture functions have run.
  static double CallCount() {
    // The array is only there to have something to pass: the argument count is 0. Reading the
    // counter does not raise it, so two readings with nothing run between them are equal.
    const bool none[1] = {false};
    const int32_t index = DLL_Define("ext_fixture.so", "call_count", 0, 0, none, false);
    RValue r;
    Value_Clear(&r);
    DLL_Call(index, 0, nullptr, &r);
    return r.real;
  }

  objfix::GameScope game_;
  extfix::LibraryFolder folder_;
  // The image and the chunk's place outlive Load() so that a test can patch the bytes and hand the
  // same chunk to the reader again.
  std::vector<uint8_t> image_;
  lumarc::ChunkPlacement extn_{};
};

// The highest id is 0 here, which is also the answer for a single function with id 0. The
// difference shows in the call kind: slot 0 exists but is empty and gives -1, where an id past the
// table gives -2.
TEST_F(ext_Packages, NoPackagesGiveOneEmptySlotAndNoLookups) {
  ASSERT_TRUE(Load({}));
  EXPECT_TRUE(Extension_Prepare());
  EXPECT_EQ(Extension_PackageCount(), 0);
  EXPECT_EQ(Extension_MaxId(), 0);
  EXPECT_EQ(Extension_DllIndexOf(0), -1);
  EXPECT_EQ(Extension_CallKindOf(0), -1);
  EXPECT_EQ(Extension_FindFunctionId("anything"), -1);
  RValue r;
  Value_Clear(&r);
  EXPECT_FALSE(Extension_CallById(0, 0, nullptr, &r));
  EXPECT_TRUE(Extension_RunInitFunctions());
  EXPECT_TRUE(Extension_RunFinalFunctions());
}

TEST_F(ext_Packages, FunctionsBindAndAreFoundAndCalledById) {
  std::vector<int32_t> twenty;
  // The kinds alternate between 2 and 7 by position, so an odd index such as 15 must read back as
  // 7.
  for (int32_t i = 0; i < 20; ++i) twenty.push_back(i % 2 == 0 ? kRealKind : 7);
  ASSERT_TRUE(Load({
      Package("first", {File({Function("ext_add", 0, "mix_rr_real", {kRealKind, kRealKind}),
                              Function("ext_text", 1, "mix_rt_text", {kRealKind, kTextKind}, kTextKind),
                              Function("shared", 2, "mix_none_real"),
                              Function("wide", 3, "weigh16", twenty),
                              Function("unbound", -1, "mix_none_real"),
                              Function("missing", 4, "no_such_function")})}),
      EmptyPackage(),
      Package("TaviGames", {File({Function("maker_fn", 9, "mix_none_real")}, "maker_init", "maker_final")}),
      Package("second", {File({Function("shared", 6, "mix_r_real", {kRealKind}), Function("later", 7, "mix_r_real", {kRealKind})})}),
  }));
  // Prepare succeeds even though "wide" and "missing" cannot be bound. A function that fails to
  // bind is not an error at this point.
  EXPECT_TRUE(Extension_Prepare());

  // Dropped and absent packages still count and keep their positions, so "second" stays at index
  // 3.
  EXPECT_EQ(Extension_PackageCount(), 4);
  EXPECT_EQ(Extension_GetPackage(1), nullptr) << "offset 0 leaves the slot empty";
  EXPECT_EQ(Extension_GetPackage(2), nullptr) << "the maker's package is dropped";
  EXPECT_EQ(Extension_MaxId(), 7) << "the maker's id 9 does not count";

  struct Lookup {
    const char* name;
    int32_t id;
  };
  // Names are compared with case, so "Shared" is not found. "unbound" carries the id -1, which is
  // the same answer as for an unknown name. The second "shared" loses the lookup by name but can
  // still be reached by its own id, 6.
  const Lookup lookups[] = {
      {"ext_add", 0}, {"shared", 2} /* the earlier package's */, {"later", 7}, {"maker_fn", -1},
      {"unbound", -1}, {"Shared", -1}, {"", -1},
  };
  for (const Lookup& l : lookups) EXPECT_EQ(Extension_FindFunctionId(l.name), l.id) << l.name;

  struct Slot {
    int32_t id;
    bool bound;   // has a DLL record index
    int32_t callKind;
  };
  // Ids 3 and 4 belong to functions that did not bind: they have a call kind but no record index.
  // Id 5 is a gap below the highest id, 7, and gives -1, while 8 is past the table and gives -2.
  const Slot slots[] = {{0, true, 0}, {1, true, 0}, {3, false, 0}, {4, false, 0}, {5, false, -1}, {6, true, 0}, {8, false, -2}};
  for (const Slot& s : slots) {
    EXPECT_EQ(Extension_DllIndexOf(s.id) >= 0, s.bound) << s.id;
    EXPECT_EQ(Extension_CallKindOf(s.id), s.callKind) << s.id;
  }

  // Twenty kinds are read, sixteen kept; the count of twenty makes the binding fail.
  const CExtensionFunction* wide = Extension_GetPackage(0)->GetFile(0)->GetFunction(3);
  EXPECT_EQ(wide->GetArgCount(), 20);
  EXPECT_EQ(wide->GetArgKind(15), 7);
  EXPECT_EQ(wide->GetArgKind(16), 2);
  EXPECT_EQ(wide->GetPackage(), Extension_GetPackage(0));

  std::vector<RValue> args = {Num(1), Num(2)};
  RValue r;
  Value_Clear(&r);
  ASSERT_TRUE(Extension_CallById(0, 2, args.data(), &r));
  // The fixture's mix functions with a real result answer 100 plus their number of arguments, so
  // two arguments give 102.
  EXPECT_EQ(r.real, 102);
  std::vector<RValue> mixed = {Num(3), Str("x")};
  ASSERT_TRUE(Extension_CallById(1, 2, mixed.data(), &r));
  // The text form lists the arguments as they arrived, each with its kind letter in front: the
  // real 3 as "r3" and the text "x" as "tx".
  EXPECT_EQ(vm::Text(r), "r3,tx");
  vm::FreeAll(mixed);
  // A function that did not bind is called as nothing: true, with a real 0.
  EXPECT_TRUE(Extension_CallById(4, 0, nullptr, &r));
  // r still held the text of the call before, so a real here shows that the unbound call wrote its
  // own result.
  EXPECT_EQ(r.Kind(), VALUE_REAL);
  EXPECT_EQ(r.real, 0);
  // An empty slot, an id past the table and a negative id are refused with false, unlike the
  // unbound function above.
  for (int32_t id : {5, 8, -1}) EXPECT_FALSE(Extension_CallById(id, 0, nullptr, &r)) << id;
  Value_Free(&r);
}

// An init or final name is tried as a script first and then as a function of its own package.
// "ext_boot" is both, so only the script runs. "ext_start" and "ext_bye" are functions alone and
// each raise the call count by one. The maker's init exists nowhere, yet the run succeeds because
// that package was dropped.
TEST_F(ext_Packages, InitAndFinalRunScriptsFirstThenTheirPackagesFunctions) {
  ASSERT_TRUE(Load({
      // The script wins over the extension function of the same name.
      Package("first", {File({Function("ext_boot", 0, "mix_none_real"), Function("ext_bye", 3, "mix_none_real")},
                             "ext_boot", "ext_bye")}),
      Package("second", {File({Function("ext_start", 1, "mix_none_real")}, "ext_start", std::nullopt),
                         File({}, "", std::nullopt)}),
      Package("TaviGames", {File({}, "maker_init", "maker_final")}),
  }));
  EXPECT_TRUE(Extension_Prepare());
  const double before = CallCount();
  objfix::Hits().clear();

  EXPECT_TRUE(Extension_RunInitFunctions());
  EXPECT_EQ(objfix::HitCodes(), (std::vector<int32_t>{kBootCode}));
  // This must stop the test on failure, since the next lines index the first hit.
  ASSERT_EQ(objfix::Hits().size(), 1u);
  EXPECT_NE(objfix::Hits()[0].self, nullptr) << "a temporary instance is self";
  EXPECT_EQ(objfix::Hits()[0].self, objfix::Hits()[0].other);
  EXPECT_EQ(CallCount(), before + 1) << "ext_start ran, ext_boot's function did not";

  // Clearing the hits here makes the check after the final run speak of that run alone.
  objfix::Hits().clear();
  EXPECT_TRUE(Extension_RunFinalFunctions());
  EXPECT_TRUE(objfix::Hits().empty());
  EXPECT_EQ(CallCount(), before + 2) << "ext_bye ran";
  EXPECT_EQ(game_.TakeError(), "");
}

// "ext_other" is neither a script nor a function of "first", only of "second". The lookup does not
// cross packages, so the run fails at the first file and "own" in the file after it is not
// reached.
TEST_F(ext_Packages, AnInitOrFinalOfAnotherPackageIsNotFound) {
  struct Case {
    bool init;
    const char* message;
  };
  const Case cases[] = {
      {true, "Could not locate initialization function ext_other"},
      {false, "Could not locate finalization function ext_other"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Load({
        Package("first", {File({}, "ext_other", "ext_other"), File({Function("own", 0, "mix_none_real")}, "own", "own")}),
        Package("second", {File({Function("ext_other", 1, "mix_none_real")})}),
    }));
    EXPECT_TRUE(Extension_Prepare());
    const double before = CallCount();
    // The failing run sets the global error text and the abort flag. The state is put back after
    // each case, so the second case does not start with the abort of the first.
    const ErrorState saved = g_ErrorState;
    EXPECT_FALSE(c.init ? Extension_RunInitFunctions() : Extension_RunFinalFunctions());
    const SharedString* shown = g_ErrorState.lastErrorText;
    // Either pointer may be null if no error was raised, and building a std::string from null is
    // undefined.
    EXPECT_EQ(std::string(shown != nullptr && shown->m_text != nullptr ? shown->m_text : ""), c.message);
    EXPECT_TRUE(g_ErrorState.abortFlag) << "the error ends the game";
    EXPECT_EQ(CallCount(), before) << "the files after the failure are not run";
    // The new text is released before the saved state overwrites the pointer, because afterwards
    // the test could no longer reach it.
    SharedString_Drop(g_ErrorState.lastErrorText);
    g_ErrorState = saved;
  }
}

// The libraries below reach the packages through the extensions table: the archive's EXTN reader,
// the prepare step, the call-id lookup (id + 500000) and the interpreter's call by id.
TEST_F(ext_Packages, TheExtensionsTableReachesThePackages) {
  const ExtensionsInterface saved = g_Extensions;
  const ArchiveChunkReader savedReader = Archive_GetChunkReader("EXTN");
  ASSERT_TRUE(Load({Package("first", {File({Function("ext_add", 3, "mix_rr_real", {kRealKind, kRealKind})})})}));
  int32_t id = -1;
  std::vector<RValue> args = {Num(4), Num(5)};
  RValue r;
  Value_Clear(&r);

  // After the reset the table's entries can still be called and simply answer that nothing was
  // found, though the packages themselves remain loaded.
  ExtensionsInterface_Reset();
  EXPECT_TRUE(Extension_Prepare());
  EXPECT_FALSE(BuiltinFunction_FindId("ext_add", &id)) << "without the extensions record no extension is known";
  EXPECT_FALSE(g_Extensions.extensionCallById(3, 2, args.data(), &r));

  // Loading the subsystem installs both the chunk reader and the table's functions, which makes
  // the same packages reachable again.
  Subsystem_Load(kExtensionsSubsystem);
  EXPECT_EQ(Archive_GetChunkReader("EXTN"), &Extension_LoadChunk);
  EXPECT_TRUE(Extension_Prepare());
  ASSERT_TRUE(BuiltinFunction_FindId("ext_add", &id));
  // The function's own id is 3, so the interpreter sees 500003. The base has to be taken off again
  // before the call by id.
  EXPECT_EQ(id, kCallIdExtensionBase + 3);
  ASSERT_TRUE(g_Extensions.extensionCallById(id - kCallIdExtensionBase, 2, args.data(), &r));
  EXPECT_EQ(r.real, 102);
  // Id 2 lies below the highest id, 3, but no function has it.
  EXPECT_FALSE(g_Extensions.extensionCallById(2, 0, nullptr, &r));
  EXPECT_TRUE(Extension_RunInitFunctions());
  EXPECT_TRUE(Extension_RunFinalFunctions());

  Archive_SetChunkReader("EXTN", savedReader);
  g_Extensions = saved;
}

// Loading a game reads its packages and forgets those of the game loaded before it.
TEST(ext_Load, AGameWithoutPackagesKeepsNoneOfTheGameBefore) {
  const ExtensionsInterface saved = g_Extensions;
  {
    // The inner braces end the loader scope before the packages and library records are freed and
    // the saved table is put back.
    archfix::LoaderScope scope;
    Subsystem_Load(kExtensionsSubsystem);
    // The order matters: the game with a package comes first, so anything left over from it would
    // show up in the second round. In that round the writer's Extensions() is not called at all.
    for (size_t packages : {1u, 0u}) {
      lumarc::ArchiveWriter w;
      w.Header(archfix::Header(16));
      w.Options(lumarc::OptionsSpec{});
      if (packages > 0) w.Extensions({Package("first", {File({Function("ext_add", 0, "mix_rr_real")})})});
      std::vector<uint8_t> image = archfix::Build(w);
      EXPECT_TRUE(archfix::Load(image).loaded) << packages;
      EXPECT_EQ(Extension_PackageCount(), static_cast<int32_t>(packages));
      EXPECT_EQ(Extension_FindFunctionId("ext_add") >= 0, packages > 0) << "after Extension_Prepare too";
      EXPECT_TRUE(Extension_Prepare());
      EXPECT_EQ(Extension_FindFunctionId("ext_add") >= 0, packages > 0);
    }
  }
  Extension_FreeAll();
  DLL_FreeAll();
  g_Extensions = saved;
}

TEST_F(ext_Packages, ChunksThatDoNotFitAreRefused) {
  ASSERT_TRUE(Load({Package("first", {File({Function("ext_add", 0, "mix_rr_real", {kRealKind, kRealKind})})})}));
  const std::vector<uint8_t> good = image_;
  const uint32_t chunk = extn_.dataOffset;
  // This follows the first entry at each level. A count is directly followed by its offsets: in
  // the chunk at 0 and 4, in a package at 12 and 16, in a file at 16 and 20. A function starts
  // with its name's offset and has its argument count at 20.
  const uint32_t package = archfix::ReadWord(good, chunk + 4);
  const uint32_t file = archfix::ReadWord(good, package + 16);
  const uint32_t function = archfix::ReadWord(good, file + 20);
  struct Case {
    const char* what;
    uint32_t at;
    uint32_t value;
  };
  // Each case replaces one word. A count of 0x40000000 four-byte offsets comes to 2^32 bytes,
  // which is 0 in 32 bits, and 0xFFFFFFF0 plus 16 wraps to 0 as well. Offset 8 is inside the image
  // but ahead of the chunk. The last record starts 8 bytes before the chunk's end, while its
  // argument count alone sits at 20.
  const Case cases[] = {
      {"a package count past the chunk", chunk, 0x40000000},
      {"a package offset past the image", chunk + 4, 0xFFFFFFF0},
      {"a file count past the image", package + 12, 0x10000000},
      {"a function count past the image", file + 16, 0x10000000},
      {"an argument count past the image", function + 20, 0x7FFFFFFF},
      {"a name past the image", function, 0xFFFFFF00},
      {"a package record outside the chunk", chunk + 4, 8},
      {"a function record running past the chunk", file + 20, chunk + extn_.size - 8},
  };
  for (const Case& c : cases) {
    // Starting from the good bytes each time keeps a refusal tied to the one word changed.
    image_ = good;
    archfix::WriteWord(image_, c.at, c.value);
    EXPECT_FALSE(Extension_LoadChunk(image_.data() + chunk, extn_.size, image_.data(), image_.size())) << c.what;
  }
}

}  // namespace
