/*
 * Saves maps with the secure functions and loads them back, through files and through buffers,
 * under a machine identity that the tests can change. A saved file is an 80-character tag derived
 * from the identity, followed by the base64 form of the map's JSON text and its terminating zero
 * byte. Loading succeeds when the tag fits the present identity and the rest decodes to an object;
 * otherwise it gives -1 and no map. Round trips are compared by encoding both maps as JSON, since
 * a loaded map has new ids throughout.
 */
#include "data/secure_map.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/checksum.h"
#include "data/file_test_support.h"
#include "data/machine_identity_double.h"

using namespace dst;
using filetest::ReadFile;
using filetest::WriteFile;
namespace fs = std::filesystem;

namespace {

std::string& g_identity = g_machineIdentity;

class SecureMapTest : public filetest::FileTest {
 protected:
  static void SetUpTestSuite() {
    FileTest::SetUpTestSuite();
    int32_t index = -1;
    if (!BuiltinFunction_FindId("ds_map_secure_save", &index)) SecureMap_RegisterFunctions();
    if (!BuiltinFunction_FindId("buffer_create", &index)) Buffer_RegisterFunctions();
  }
  // The identity is a global that several tests change, so it is set again here; otherwise a
  // test's result could depend on which one ran before it.
  void SetUp() override {
    FileTest::SetUp();
    g_identity = "0f3c9a2e5b7d4e6f8a1b2c3d4e5f6a7b";
  }
  void TearDown() override {
    // Buffers made through buffer_create outlive the test body in a global table, so they are
    // freed here before the base fixture is torn down.
    Buffer_FreeAll();
    FileTest::TearDown();
  }

  // A map with a string, a number and a nested list and map.
  int32_t SampleMap() {
    const int32_t m = Call("ds_map_create").Id();
    const int32_t list = Call("ds_list_create").Id();
    const int32_t inner = Call("ds_map_create").Id();
    Call("ds_list_add", {N(list), N(1), S("two")});
    Call("ds_map_add", {N(inner), S("deep"), S("quote \" and \\")});
    Call("ds_map_add", {N(m), S("name"), S("Tarn")});
    Call("ds_map_add", {N(m), S("level"), N(12)});
    Call("ds_map_add_list", {N(m), S("list"), N(list)});
    Call("ds_map_add_map", {N(m), S("inner"), N(inner)});
    return m;
  }
  std::string Json(int32_t map) { return Call("json_encode", {N(map)}).Text(); }
  int32_t Load(const char* name) { return Call("ds_map_secure_load", {S(name)}).Id(); }
};

TEST_F(SecureMapTest, TheTagDependsOnlyOnTheIdentity) {
  char a[kMachineTagLength + 1];
  char b[kMachineTagLength + 1];
  DsMap_MachineTag(a);
  DsMap_MachineTag(b);
  EXPECT_STREQ(a, b);
  ASSERT_EQ(strlen(a), 80u);
  // Tags are compared as text, so the form is fixed: lower-case hexadecimal digits, with no
  // capitals.
  for (const char c : std::string(a)) EXPECT_TRUE(isdigit(c) || (c >= 'a' && c <= 'f')) << a;
  EXPECT_TRUE(DsMap_CheckMachineTag(a));
  g_identity = "another machine";
  DsMap_MachineTag(b);
  EXPECT_STRNE(a, b);
  EXPECT_FALSE(DsMap_CheckMachineTag(a));
  g_identity.clear();  // an empty identity still gives a tag
  DsMap_MachineTag(b);
  EXPECT_EQ(strlen(b), 80u);
}

TEST_F(SecureMapTest, SaveAndLoadOnOneMachine) {
  const int32_t m = SampleMap();
  EXPECT_EQ(Call("ds_map_secure_save", {N(m), S("secure.dat")}).Real(), 0);
  const std::string file = ReadFile(save / "secure.dat");
  ASSERT_GT(file.size(), 80u);
  char tag[kMachineTagLength + 1];
  DsMap_MachineTag(tag);
  EXPECT_EQ(file.substr(0, 80), tag);
  EXPECT_NE(file.back(), '\0');  // no terminator after the base64 text

  const int32_t loaded = Load("secure.dat");
  ASSERT_GE(loaded, 0);
  EXPECT_NE(loaded, m);
  EXPECT_EQ(Json(loaded), Json(m));
  // Nested structures come back as structures of their own.
  const int32_t list = Call("ds_map_find_value", {N(loaded), S("list")}).Id();
  EXPECT_EQ(Call("ds_list_size", {N(list)}).Real(), 2);
  EXPECT_NE(list, Call("ds_map_find_value", {N(m), S("list")}).Id());
}

TEST_F(SecureMapTest, ForeignOrDamagedFilesLoadAsNothing) {
  const int32_t m = SampleMap();
  Call("ds_map_secure_save", {N(m), S("secure.dat")});
  const std::string good = ReadFile(save / "secure.dat");
  const int32_t mapsBefore = DsMapTable.count;

  g_identity = "a different machine";
  EXPECT_EQ(Load("secure.dat"), -1);
  g_identity = "0f3c9a2e5b7d4e6f8a1b2c3d4e5f6a7b";

  // The positions cover the first and last characters of the tag and two between. A 0 becomes 1
  // and any other character becomes 0, so the replacement differs from the original in each case.
  for (const size_t at : {size_t{0}, size_t{7}, size_t{40}, size_t{79}}) {
    std::string bad = good;
    bad[at] = bad[at] == '0' ? '1' : '0';
    WriteFile(save / "secure.dat", bad);
    EXPECT_EQ(Load("secure.dat"), -1) << at;
  }
  // Cuts the file at its boundaries: no bytes, one character short of a tag, and a valid tag with
  // nothing behind it. The last two have a valid tag but a bad body. The text "not json" is
  // refused here, although json_decode would wrap such a text under "default".
  const std::vector<std::string> kBroken = {"", good.substr(0, 79), good.substr(0, 80), good.substr(0, 80) + "!!!!",
                                            good.substr(0, 80) + "bm90IGpzb24A"};  // "not json"
  for (const std::string& bytes : kBroken) {
    WriteFile(save / "secure.dat", bytes);
    EXPECT_EQ(Load("secure.dat"), -1) << bytes.size();
  }
  EXPECT_EQ(Load("missing.dat"), -1);
  // No map was made by any failed load.
  int32_t live = 0;
  // Counts the occupied slots as well, because an unchanged table length does not show whether an
  // empty slot below it was filled.
  for (int32_t i = 0; i < DsMapTable.count; ++i) live += DsMapTable.slots[i] != nullptr ? 1 : 0;
  EXPECT_EQ(live, 2);  // the sample map and its inner map
  EXPECT_EQ(DsMapTable.count, mapsBefore);
}

TEST_F(SecureMapTest, SavingNoMapWritesAnEmptyObject) {
  // No map has the id 77. The save still writes a file that loads, as a map without pairs.
  Call("ds_map_secure_save", {N(77), S("empty.dat")});
  const std::string file = ReadFile(save / "empty.dat");
  char tag[kMachineTagLength + 1];
  DsMap_MachineTag(tag);
  // Four bytes become eight base64 characters, so 16 leave ample room for the terminator.
  char encoded[16];
  Base64_Encode("{ }", 4, encoded);  // the text with its terminating zero byte
  EXPECT_EQ(file, std::string(tag) + encoded);
  const int32_t loaded = Load("empty.dat");
  ASSERT_GE(loaded, 0);
  EXPECT_EQ(Call("ds_map_size", {N(loaded)}).Real(), 0);
}

TEST_F(SecureMapTest, BufferRoundTrip) {
  const int32_t m = SampleMap();
  // The buffer starts at 16 bytes, less than the JSON text of the sample map, so the save depends
  // on it being able to grow.
  const int32_t buffer = Call("buffer_create", {N(16), N(kBufferGrow), N(1)}).Id();
  const double written = Call("ds_map_secure_save_buffer", {N(m), N(buffer)}).Real();
  EXPECT_EQ(written, 0);
  IBuffer* b = Buffer_Get(buffer);
  ASSERT_NE(b, nullptr);
  // The text fills the buffer from its start to its end; read it back from the start.
  b->Seek(0, 0);
  const int32_t loaded = Call("ds_map_secure_load_buffer", {N(buffer)}).Id();
  ASSERT_GE(loaded, 0);
  EXPECT_EQ(Json(loaded), Json(m));

  // The same text on another machine, and a bad buffer id.
  b->Seek(0, 0);
  g_identity = "elsewhere";
  EXPECT_EQ(Call("ds_map_secure_load_buffer", {N(buffer)}).Real(), -1);
  // A bad buffer id gives -1 both ways, but loading stays silent while saving also raises an
  // error. TakeError is called between the two so that each outcome is checked by itself.
  EXPECT_EQ(Call("ds_map_secure_load_buffer", {N(999)}).Real(), -1);
  EXPECT_EQ(TakeError(), "");
  EXPECT_EQ(Call("ds_map_secure_save_buffer", {N(m), N(999)}).Real(), -1);
  EXPECT_NE(TakeError().find("Illegal Buffer Index"), std::string::npos);
}

}  // namespace
