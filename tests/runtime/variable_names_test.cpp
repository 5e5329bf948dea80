/*
 * Exercises the tables that turn variable names into numeric ids and back, in both the newer
 * scheme and the legacy one selected by bytecode version. Each test fills process-wide name
 * tables, then checks registration, look-up by scope, and the reverse path from mode and id to
 * text. The later tests build small binary images in memory, feed them to the local-name reader
 * and query the resulting lists through the same look-up calls. Because tables, services and the
 * collector switch are shared globals, the fixture saves or resets them around every test.
 */
#include "runtime/subsystem_interfaces.h"
#include "runtime/variable_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/containers.h"
#include "runtime/gc.h"
#include "runtime/hash.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/variables.h"

namespace {

constexpr int32_t kBase = kVariableSlotBase;

// Only fills the getter argument when "x" is registered; the tests look at the builtin's name and
// row, not at its value.
bool NoGetter(CInstance*, int32_t, RValue*) { return true; }

class VariableNamesTest : public ::testing::Test {
 protected:
  // Starts each test with the collector off, because that switch decides which table serves the
  // global object, and with version 16, which is not legacy. The row of "x" is looked up rather
  // than assumed, so tests compare against whatever index it received.
  void SetUp() override {
    savedServices_ = g_Services;
    savedCollector_ = g_GCEnabled;
    g_GCEnabled = false;
    VariableNames_SetBytecodeVersion(16);
    BuiltinVariable_Add("x", NoGetter, nullptr);
    builtinX_ = BuiltinVariable_Find("x");
  }
  void TearDown() override {
    // The release has to come before the pointer is cleared, or the reference would be lost. Tests
    // that create no global object skip it.
    if (g_GlobalObject != nullptr) KWObjectBase::Release(g_GlobalObject);
    g_GlobalObject = nullptr;
    g_ScopeHead = nullptr;
    Variable_FreeNameTables();
    BuiltinVariable_FreeAll();
    VariableNames_SetBytecodeVersion(16);
    g_GCEnabled = savedCollector_;
    g_Services = savedServices_;
    // Clears interface hooks a test installed, such as the running-code callback, so they cannot
    // affect the next test.
    DevToolsInterface_Reset();
    VMInterface_Reset();
  }

  // Instance names hp (0) and speedx (2); global names a (0), b (1) and "arguments" at 10000000.
  static void FillTables() {
    // The first count is for instance names and the second for global names. Slot 10000000
    // therefore lies far beyond the four-entry global array and can be reached only through the
    // hash.
    Variable_ResetNameTables(3, 4);
    EXPECT_EQ(Variable_Register("a", kVariableModeGlobal, 0), kBase);
    EXPECT_EQ(Variable_Register("b", kVariableModeGlobal, 1), kBase + 1);
    EXPECT_EQ(Variable_Register("arguments", kVariableModeGlobal, 10000000), kBase + 10000000);
    EXPECT_EQ(Variable_Register("hp", kVariableModeInstance, 0), kBase);
    // Instance slot 1 stays unnamed; the test of named properties depends on this gap, expecting
    // the next new name to land there.
    EXPECT_EQ(Variable_Register("speedx", kVariableModeInstance, 2), kBase + 2);
  }

  RuntimeServices savedServices_{};
  bool savedCollector_ = false;
  int32_t builtinX_ = -1;
};

TEST_F(VariableNamesTest, RegisterAndFindInTheNewScheme) {
  FillTables();
  EXPECT_FALSE(VariableNames_IsLegacy());
  // The Find functions return the bare slot, while Register returns the slot plus
  // kVariableSlotBase: "b" is 1 here but kBase + 1 above.
  EXPECT_EQ(Variable_FindGlobalName("b"), 1);
  EXPECT_EQ(Variable_FindGlobalName("arguments"), 10000000);
  EXPECT_EQ(Variable_FindGlobalName("hp"), -1);
  // Names are case-sensitive.
  EXPECT_EQ(Variable_FindGlobalName("B"), -1);
  EXPECT_EQ(Variable_FindInstanceName("speedx"), 2);
  EXPECT_EQ(Variable_FindInstanceName("b"), -1);

  // Look-up mode: instance first, then global (both + 100000), then the builtin row as it is.
  EXPECT_EQ(Variable_Register("hp", kVariableModeLookup, -6), kBase);
  // In look-up mode the slot argument is ignored: passing -6 still yields the registered slot 1,
  // not kBase - 6.
  EXPECT_EQ(Variable_Register("b", kVariableModeLookup, -6), kBase + 1);
  EXPECT_EQ(Variable_Register("x", kVariableModeLookup, -6), builtinX_);
  EXPECT_EQ(Variable_Register("nothing", kVariableModeLookup, -6), -1);
  // Other modes only compute the id.
  EXPECT_EQ(Variable_Register("zz", -2, 5), kBase + 5);
  // Neither table gained "zz", so computing an id in an unrecognised mode leaves no trace.
  EXPECT_EQ(Variable_FindGlobalName("zz"), -1);
  EXPECT_EQ(Variable_FindInstanceName("zz"), -1);

  struct Case {
    const char* name;
    int32_t kind;
    int32_t id;
  };
  // A builtin is found through instance and local scope with its row unchanged, whereas table
  // names carry the base. A single-table scope does not fall through to the other table, but the
  // "any" scope searches both.
  const Case cases[] = {
      {"x", kVariableScopeInstance, builtinX_}, {"x", kVariableScopeLocal, builtinX_},
      {"b", kVariableScopeGlobal, kBase + 1},   {"b", kVariableScopeInstance, -1},
      {"b", kVariableScopeAny, kBase + 1},      {"speedx", kVariableScopeInstance, kBase + 2},
      {"speedx", kVariableScopeGlobal, -1},     {"speedx", kVariableScopeAny, kBase + 2},
      {"nothing", kVariableScopeAny, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Variable_FindForScope(c.name, c.kind), c.id) << c.name << " in scope kind " << c.kind;
  }
}

TEST_F(VariableNamesTest, NamesOfSlotsByMode) {
  FillTables();
  struct Case {
    int32_t mode;
    int32_t id;
    const char* name;
  };
  // The modes -9, -11 and kBase + 7 read the global names just as the global mode does, while -2
  // names nothing. Global slot 3 lies within the reserved four but was never named, so it is
  // reported as unknown too. No local list exists for "code", so the local mode also fails.
  const Case cases[] = {
      {kVariableModeInstance, kBase + 2, "speedx"},
      {kVariableModeInstance, kBase + 3, "<unknown variable>"},  // at the used count
      {kVariableModeInstance, kBase - 1, "<unknown variable>"},
      {kVariableModeGlobal, kBase + 1, "b"},
      {-9, kBase + 1, "b"},
      {-11, kBase, "a"},
      {kBase + 7, kBase + 1, "b"},
      // Past the global-name array: the hash entry whose value is the slot.
      {kVariableModeGlobal, kBase + 10000000, "arguments"},
      {kVariableModeGlobal, kBase + 3, "<unknown variable>"},
      {-2, kBase + 1, "<unknown variable>"},
      {kVariableModeLocal, kBase, "<unknown variable>"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(Variable_NameOfSlot("code", c.mode, c.id), c.name) << "mode " << c.mode << " id " << c.id;
  }
  // Unlike the slot query, this accepts both kinds of id: a builtin row gives the builtin's name,
  // and an id with the base added gives the table's name.
  EXPECT_STREQ(Variable_NameOfId("code", kVariableModeGlobal, builtinX_), "x");
  EXPECT_STREQ(Variable_NameOfId("code", kVariableModeGlobal, kBase + 1), "b");
}

TEST_F(VariableNamesTest, ResetEmptiesTheTables) {
  FillTables();
  Variable_ResetNameTables(2, 2);
  EXPECT_EQ(Variable_FindGlobalName("b"), -1);
  EXPECT_EQ(Variable_FindInstanceName("hp"), -1);
  // A null code name is acceptable here, since only local names depend on which code is asking.
  EXPECT_STREQ(Variable_NameOfSlot(nullptr, kVariableModeGlobal, kBase + 1), "<unknown variable>");
  EXPECT_EQ(Variable_InstanceNames()->m_capacity, 2);
  EXPECT_EQ(Variable_GlobalNames()->m_used, 0);
}

TEST_F(VariableNamesTest, SlotsOfNamedPropertiesFollowTheCollectorSwitch) {
  FillTables();
  Variable_CreateGlobalObject(3, 4);
  // A second object is needed because the choice of table depends on whether the object is the
  // global one. This test owns it and releases it at the end.
  KWObjectBase* other = KWObjectBase_Allocate(4, VALUE_UNSET, false);

  // Collector off: the global object's names are the instance names.
  EXPECT_EQ(Variable_SlotOfName(g_GlobalObject, "speedx"), 2);
  EXPECT_EQ(Variable_SlotOfName(g_GlobalObject, "fresh"), -1);
  // The unnamed instance slot 1 is taken before the array grows.
  EXPECT_EQ(Variable_SlotOfNameAdd(g_GlobalObject, "fresh"), 1);
  EXPECT_EQ(Variable_SlotOfName(g_GlobalObject, "fresh"), 1);
  // With hp, fresh and speedx in slots 0 to 2, no gap remains, so the new name goes to slot 3,
  // beyond the three entries reserved.
  EXPECT_EQ(Variable_SlotOfNameAdd(g_GlobalObject, "later"), 3);
  EXPECT_EQ(Variable_FindInstanceName("later"), 3);
  EXPECT_STREQ(Variable_NameOfSlot(nullptr, kVariableModeInstance, kBase + 3), "later");
  EXPECT_EQ(Variable_FindGlobalName("fresh"), -1);

  // Any other object: the global names.
  EXPECT_EQ(Variable_SlotOfName(other, "speedx"), -1);
  EXPECT_EQ(Variable_SlotOfName(other, "b"), 1);
  // Slots 0 and 1 are taken, so the name gets 2; the far-off "arguments" slot does not push new
  // names past 10000000. Adding it again returns the same slot.
  EXPECT_EQ(Variable_SlotOfNameAdd(other, "fresh"), 2);
  EXPECT_EQ(Variable_SlotOfNameAdd(other, "fresh"), 2);
  EXPECT_EQ(Variable_SlotOfName(other, "fresh"), 2);
  EXPECT_STREQ(Variable_NameOfSlot(nullptr, kVariableModeGlobal, kBase + 2), "fresh");

  // Collector on: the global object uses the global names as well.
  g_GCEnabled = true;
  // The same object and name gave slot 1 with the collector off, so a slot obtained under one
  // setting must not be used under the other.
  EXPECT_EQ(Variable_SlotOfName(g_GlobalObject, "fresh"), 2);
  EXPECT_EQ(Variable_SlotOfName(g_GlobalObject, "speedx"), -1);

  // A name whose hash entry holds a negative slot counts as absent and gets a real slot.
  Variable_Register("negative", kVariableModeGlobal, -5);
  EXPECT_EQ(Variable_SlotOfName(other, "negative"), -1);
  const int32_t slot = Variable_SlotOfNameAdd(other, "negative");
  // Global slots 0 to 2 are in use by now, so 3 is the next one. The second add must find this
  // slot rather than the old negative entry.
  EXPECT_EQ(slot, 3);
  EXPECT_EQ(Variable_SlotOfName(other, "negative"), 3);
  EXPECT_EQ(Variable_SlotOfNameAdd(other, "negative"), 3);
  EXPECT_EQ(Variable_SlotOfName(other, nullptr), -1);
  KWObjectBase::Release(other);
}

TEST_F(VariableNamesTest, GlobalNamesSharingAHashStayApart) {
  // These two texts share their 31-bit MurmurHash3 value.
  ASSERT_EQ(MurmurHash3_Text("v26295") & 0x7FFFFFFFu, MurmurHash3_Text("v101645") & 0x7FFFFFFFu);
  Variable_ResetNameTables(0, 2);
  Variable_Register("v26295", kVariableModeGlobal, 0);
  Variable_Register("v101645", kVariableModeGlobal, 1);
  // Both names resolve correctly only if the look-up compares the text as well as the hash.
  EXPECT_EQ(Variable_FindGlobalName("v26295"), 0);
  EXPECT_EQ(Variable_FindGlobalName("v101645"), 1);
}

TEST_F(VariableNamesTest, LegacySchemeNumbersNamesByPosition) {
  VariableNames_SetBytecodeVersion(14);
  EXPECT_TRUE(VariableNames_IsLegacy());
  // Ids follow the order of first appearance, and a repeated name returns its existing position
  // instead of adding an entry.
  EXPECT_EQ(Variable_FindOrAddLegacy("foo"), kBase);
  EXPECT_EQ(Variable_FindOrAddLegacy("bar"), kBase + 1);
  EXPECT_EQ(Variable_FindOrAddLegacy("foo"), kBase);
  EXPECT_EQ(Variable_IdOfName("x"), builtinX_);
  // A builtin match wins, and a name that is neither builtin nor listed is appended: after foo and
  // bar, "baz" becomes the third entry, at kBase + 2.
  EXPECT_EQ(Variable_IdOfName("baz"), kBase + 2);
  // Every mode reads the one list.
  EXPECT_STREQ(Variable_NameOfSlot(nullptr, kVariableModeInstance, kBase + 1), "bar");
  EXPECT_STREQ(Variable_NameOfSlot(nullptr, kVariableModeGlobal, kBase + 2), "baz");
  EXPECT_STREQ(Variable_NameOfSlot(nullptr, kVariableModeGlobal, kBase + 3), "<unknown variable>");
  EXPECT_STREQ(Variable_NameOfSlot(nullptr, kVariableModeGlobal, kBase - 1), "<unknown variable>");
  EXPECT_STREQ(Variable_NameOfId(nullptr, kVariableModeGlobal, builtinX_), "x");

  // Version 14 is legacy and 15 is not. After the switch the legacy list is no longer consulted,
  // and nothing was registered in the newer tables, so "bar" cannot be found.
  VariableNames_SetBytecodeVersion(15);
  EXPECT_FALSE(VariableNames_IsLegacy());
  EXPECT_STREQ(Variable_NameOfSlot(nullptr, kVariableModeGlobal, kBase + 1), "<unknown variable>");
}

// ---------------------------------------------------------------------------------------------
// Local-name lists read from an archive image.

class ImageBuilder {
 public:
  // The eight header bytes also keep every real name away from offset 0, which the lists use to
  // mean "no name".
  ImageBuilder() { Bytes("FORM\0\0\0\0", 8); }
  // Returns the text's offset from the start of the image, which is how the lists refer to names.
  // The first one added to a new builder sits at offset 8.
  uint32_t Name(const char* text) {
    const uint32_t at = Size();
    Bytes(text, std::strlen(text) + 1);
    return at;
  }
  // Appends in host byte order without alignment padding, so words may start at odd offsets.
  void Word(uint32_t w) { Bytes(&w, 4); }
  uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }
  // Overwrites a word already written; all four bytes from the given offset must exist.
  void Poke(uint32_t at, uint32_t w) { std::memcpy(&bytes_[at], &w, 4); }
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  const std::vector<uint8_t>& Data() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// An image in a block of exactly its size, so that any read past its end is caught.
struct Image {
  // A size smaller than the vector gives a truncated image; it must not be larger, as that many
  // bytes are copied from it.
  explicit Image(const std::vector<uint8_t>& bytes, size_t size)
      : block(new uint8_t[size]), size(size) {
    std::memcpy(block.get(), bytes.data(), size);
  }
  std::unique_ptr<uint8_t[]> block;
  size_t size;
};

// Where the fields of the good image sit, for forging.
struct GoodLayout {
  // All fields are byte offsets from the image start.
  uint32_t dataStart;
  uint32_t firstListCount;
  uint32_t firstListName;
  uint32_t firstLocalName;
  uint32_t secondListCount;
};

// Three lists: rzl_Script_xa {i, (none), k}, rzl_Script_scr_b {tmp}, an unnamed empty one.
ImageBuilder GoodImage(GoodLayout* layout) {
  // The data is a list count, then for each list a local count, a code-name offset and one pair of
  // index and name offset per local. The names end at offset 47, and the fifteen words that follow
  // bring the image to 107 bytes.
  ImageBuilder b;
  const uint32_t codeA = b.Name("rzl_Script_xa");
  const uint32_t codeB = b.Name("rzl_Script_scr_b");
  const uint32_t i = b.Name("i");
  const uint32_t k = b.Name("k");
  const uint32_t tmp = b.Name("tmp");
  layout->dataStart = b.Size();
  b.Word(3);
  layout->firstListCount = b.Size();
  b.Word(3);
  layout->firstListName = b.Size();
  b.Word(codeA);
  b.Word(0);
  layout->firstLocalName = b.Size();
  b.Word(i);
  b.Word(1);
  b.Word(0);
  b.Word(2);
  b.Word(k);
  layout->secondListCount = b.Size();
  b.Word(1);
  b.Word(codeB);
  b.Word(0);
  b.Word(tmp);
  b.Word(0);
  b.Word(0);
  return b;
}

const char* RunningCodeA() { return "rzl_Script_xa"; }
// Stands in for the script look-up: "scr_b" is script 4 and any other name is not a script.
int32_t ScriptScrB(const char* name) { return std::strcmp(name, "scr_b") == 0 ? 4 : -1; }

TEST_F(VariableNamesTest, LocalNamesOfAGoodImage) {
  GoodLayout layout{};
  ImageBuilder b = GoodImage(&layout);
  Image image(b.Data(), b.Size());
  ASSERT_TRUE(LocalNames_Read(image.block.get(), image.size, image.block.get() + layout.dataStart));
  image.block.reset();  // the lists hold their own copies

  // Mode -12 reads the local lists exactly as the local mode does.
  for (int32_t mode : {kVariableModeLocal, -12}) {
    EXPECT_STREQ(Variable_NameOfSlot("rzl_Script_xa", mode, kBase), "i");
    EXPECT_STREQ(Variable_NameOfSlot("rzl_Script_xa", mode, kBase + 1), "<unknown variable>");  // no name
    EXPECT_STREQ(Variable_NameOfSlot("rzl_Script_xa", mode, kBase + 2), "k");
    EXPECT_STREQ(Variable_NameOfSlot("rzl_Script_xa", mode, kBase + 3), "<unknown variable>");
    EXPECT_STREQ(Variable_NameOfSlot("rzl_Script_xb", mode, kBase), "<unknown variable>");
  }

  // Local scope: the list of the interpreted unit that is running.
  EXPECT_EQ(Variable_FindForScope("k", kVariableScopeLocal), -1);
  // Local scope needs to know whose list to search, so the same query that failed above succeeds
  // once a running unit is reported.
  g_VM.vmRunningCodeName = RunningCodeA;
  EXPECT_EQ(Variable_FindForScope("k", kVariableScopeLocal), kBase + 2);
  EXPECT_EQ(Variable_FindForScope("k", kVariableScopeAny), kBase + 2);
  EXPECT_EQ(Variable_FindForScope("k", kVariableScopeGlobal), -1);
  // "tmp" belongs to the other script's list, not to the running unit's.
  EXPECT_EQ(Variable_FindForScope("tmp", kVariableScopeLocal), -1);

  // With the collector on, a script's locals are also found under its compiled unit's name.
  g_Services.scriptIndexOf = ScriptScrB;
  EXPECT_STREQ(Variable_NameOfSlot("scr_b", kVariableModeLocal, kBase), "<unknown variable>");
  g_GCEnabled = true;
  // "scr_b" is a known script, so its locals are found in the list stored as "rzl_Script_scr_b".
  // "scr_c" is not a script and stays unknown.
  EXPECT_STREQ(Variable_NameOfSlot("scr_b", kVariableModeLocal, kBase), "tmp");
  EXPECT_STREQ(Variable_NameOfSlot("scr_c", kVariableModeLocal, kBase), "<unknown variable>");
}

TEST_F(VariableNamesTest, HostileLocalNameImagesAreRefusedWhole) {
  GoodLayout layout{};
  const ImageBuilder good = GoodImage(&layout);
  {
    Image image(good.Data(), good.Size());
    // Loads the lists that every refused image below must leave untouched.
    ASSERT_TRUE(LocalNames_Read(image.block.get(), image.size, image.block.get() + layout.dataStart));
  }

  struct Forgery {
    const char* what;
    uint32_t at;  // word to overwrite
    uint32_t value;
  };
  const uint32_t size = good.Size();
  // The counts sit just past what fits: twelve words follow the first list's name, enough for six
  // pairs, so 7 overruns. The huge local count 0x20000000 times 8 bytes per pair would wrap to
  // zero in 32-bit arithmetic, so a size check done that way would miss it.
  const Forgery forgeries[] = {
      {"list count past the data", layout.dataStart, 4},
      {"list count huge", layout.dataStart, 0x7FFFFFFF},
      {"list count negative", layout.dataStart, 0x80000000u},
      {"local count past the data", layout.firstListCount, 7},
      {"local count huge", layout.firstListCount, 0x20000000},
      {"local count negative", layout.firstListCount, 0xFFFFFFFFu},
      {"code name at the end", layout.firstListName, size},
      {"code name far past the end", layout.firstListName, 0xFFFFFFF0u},
      {"local name past the end", layout.firstLocalName, size + 100},
      {"second list count past the data", layout.secondListCount, 3},
  };
  // Slot 2 of the first list still reading "k" shows that a failed read did not replace or clear
  // the earlier lists.
  auto previousListsIntact = [] {
    return std::strcmp(Variable_NameOfSlot("rzl_Script_xa", kVariableModeLocal, kBase + 2), "k") == 0;
  };
  for (const Forgery& f : forgeries) {
    ImageBuilder forged = good;
    forged.Poke(f.at, f.value);
    Image image(forged.Data(), forged.Size());
    EXPECT_FALSE(LocalNames_Read(image.block.get(), image.size, image.block.get() + layout.dataStart)) << f.what;
    EXPECT_TRUE(previousListsIntact()) << f.what;
  }

  // Every truncation of the image cuts into the lists.
  for (uint32_t cut = layout.dataStart; cut < size; ++cut) {
    Image image(good.Data(), cut);
    EXPECT_FALSE(LocalNames_Read(image.block.get(), image.size, image.block.get() + layout.dataStart)) << cut;
  }
  EXPECT_TRUE(previousListsIntact());

  // A name running to the end of the image without its terminator.
  {
    ImageBuilder forged = good;
    const uint32_t tail = forged.Size();
    // The length 12 leaves out the terminator, and the image block ends right after the last
    // letter, so a plain string scan would run off the block.
    forged.Bytes("unterminated", 12);
    forged.Poke(layout.firstLocalName, tail);
    Image image(forged.Data(), forged.Size());
    EXPECT_FALSE(LocalNames_Read(image.block.get(), image.size, image.block.get() + layout.dataStart));
  }
  // Data that starts at or past the image's end.
  {
    Image image(good.Data(), size);
    EXPECT_FALSE(LocalNames_Read(image.block.get(), image.size, image.block.get() + size));
    // Only two bytes remain here, too few for the list count.
    EXPECT_FALSE(LocalNames_Read(image.block.get(), image.size, image.block.get() + size - 2));
    EXPECT_FALSE(LocalNames_Read(nullptr, image.size, image.block.get()));
  }
  EXPECT_TRUE(previousListsIntact());

  // An image without lists replaces what was read before.
  {
    ImageBuilder empty;
    const uint32_t start = empty.Size();
    // A list count of zero is valid, not an error. The read succeeds and drops the old lists,
    // which also shows that the intactness check is able to fail.
    empty.Word(0);
    Image image(empty.Data(), empty.Size());
    EXPECT_TRUE(LocalNames_Read(image.block.get(), image.size, image.block.get() + start));
    EXPECT_FALSE(previousListsIntact());
  }
}

}  // namespace
