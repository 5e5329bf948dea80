#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "data/csv.h"
#include "data/ds_grid.h"
#include "data/file_test_support.h"
#include "data/parameters.h"
#include "data/zip_extract.h"

using namespace filetest;
using dst::Call;
using dst::N;
using dst::S;
using dst::TakeError;

namespace {

class CsvZipTest : public FileTest {
 protected:
  // The grid's cells row by row; "<n>" marks a cell that holds no string.
  std::vector<std::vector<std::string>> Cells(int32_t id) {
    std::vector<std::vector<std::string>> rows;
    auto* grid = static_cast<DsGrid*>(DsGridTable.Get(id));
    if (grid == nullptr) return rows;
    for (int y = 0; y < grid->Height(); ++y) {
      rows.emplace_back();
      for (int x = 0; x < grid->Width(); ++x) {
        const char* t = Value_GetText(grid->Cell(x, y));
        rows.back().push_back(t != nullptr ? t : "<n>");
      }
    }
    return rows;
  }

  // A zip in the save area holding the given entries (name, content).
  void MakeZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    fs::create_directories(path.parent_path());
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, content] : entries) {
      if (!name.empty() && name.back() == '/') {
        ASSERT_GE(zip_dir_add(z, name.c_str(), 0), 0) << name;
        continue;
      }
      zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
      ASSERT_NE(src, nullptr);
      ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    ASSERT_EQ(zip_close(z), 0);
  }
};

TEST_F(CsvZipTest, CsvCellsQuotesAndLines) {
  struct Case {
    std::string text;
    std::vector<std::vector<std::string>> cells;
  };
  const std::vector<Case> cases = {
      {"a,b\r\n\"x,y\",z\r\n\"say \"\"hi\"\"\",w\r\n", {{"a", "b"}, {"x,y", "z"}, {"say \"hi\"", "w"}}},
      {"1,2\n3,4", {{"1", "2"}, {"3", "4"}}},
      {"1,2\r3,4,5,6\n7", {{"1", "2"}, {"3", "4"}, {"7", "<n>"}}},
      {"only", {{"only"}}},
      {"a,b\n\nc,d", {{"a", "b"}, {"", "<n>"}, {"c", "d"}}},
      {",\n", {{"", ""}}},
      {"x\"y\"\"z,w", {{"xy\"z", "w"}}},
  };
  for (const Case& c : cases) {
    const int32_t id = Csv_LoadText(c.text.data(), c.text.size());
    ASSERT_GE(id, 0) << c.text;
    EXPECT_EQ(Cells(id), c.cells) << c.text;
  }
  EXPECT_EQ(Csv_LoadText("", 0), -1);
}

TEST_F(CsvZipTest, LoadCsvBuiltin) {
  WriteFile(program / "table.csv", "h1,h2\r\n1,2\r\n");
  const int32_t id = Call("load_csv", {S("TABLE.csv")}).Id();
  EXPECT_EQ(Cells(id), (std::vector<std::vector<std::string>>{{"h1", "h2"}, {"1", "2"}}));
  EXPECT_EQ(Call("load_csv", {S("missing.csv")}).Real(), -1);
  EXPECT_EQ(Call("load_csv", {N(5)}).Real(), -1);
  EXPECT_NE(TakeError().find("load_csv - parameter should be a filename"), std::string::npos);
}

TEST_F(CsvZipTest, UnzipRefusesEntriesThatLeaveTheFolder) {
  MakeZip(save / "pack.zip", {{"good.txt", "ok"},
                              {"sub\\win.txt", "win"},
                              {"dir/", ""},
                              {"dir/inner.txt", "in"},
                              {"empty.txt", ""},
                              {"../escape.txt", "bad"},
                              {"sub/../../escape2.txt", "bad"},
                              {"/abs.txt", "bad"},
                              {"C:\\drive.txt", "bad"}});
  const double n = Call("zip_unzip", {S("pack.zip"), S("out")}).Real();
  EXPECT_EQ(n, 5);
  EXPECT_EQ(ReadFile(save / "out" / "good.txt"), "ok");
  EXPECT_EQ(ReadFile(save / "out" / "sub" / "win.txt"), "win");
  EXPECT_EQ(ReadFile(save / "out" / "dir" / "inner.txt"), "in");
  EXPECT_FALSE(fs::exists(save / "escape.txt"));
  EXPECT_FALSE(fs::exists(save / "out" / "escape.txt"));
  EXPECT_FALSE(fs::exists(save / "escape2.txt"));
  EXPECT_FALSE(fs::exists("/abs.txt"));
  for (const auto& e : fs::recursive_directory_iterator(data.parent_path())) {
    EXPECT_NE(e.path().filename(), "escape.txt") << e.path();
    EXPECT_NE(e.path().filename(), "escape2.txt") << e.path();
  }

  // A zip in the program folder unpacks into the save area; a folder outside it is refused.
  MakeZip(program / "assets.zip", {{"a.txt", "A"}});
  EXPECT_EQ(Call("zip_unzip", {S("assets.zip"), S("")}).Real(), 0);
  EXPECT_EQ(Call("zip_unzip", {S("assets.zip"), S("unpacked")}).Real(), 1);
  EXPECT_EQ(ReadFile(save / "unpacked" / "a.txt"), "A");
  EXPECT_EQ(Call("zip_unzip", {S("assets.zip"), S("../../x")}).Real(), 0);
  WriteFile(save / "broken.zip", "not a zip");
  const std::string printed = dst::CaptureOutput([&] {
    EXPECT_EQ(Call("zip_unzip", {S("broken.zip"), S("b")}).Real(), 0);
  });
  EXPECT_NE(printed.find("for decompression"), std::string::npos);
}

namespace {

// A zip of one deflated entry "a.bin" whose three bytes ("abc") are declared as `declared` bytes.
std::string ZipDeclaring(uint32_t declared) {
  std::string z;
  auto u16 = [&z](uint32_t v) { z.push_back(static_cast<char>(v)), z.push_back(static_cast<char>(v >> 8)); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  const std::string name = "a.bin";
  const std::string deflated("\x01\x03\x00\xFC\xFF" "abc", 8);  // one stored deflate block
  auto common = [&] {
    u16(20), u16(0), u16(8), u16(0), u16(0x21);  // version, flags, method, time, date
    u32(0x352441C2), u32(static_cast<uint32_t>(deflated.size())), u32(declared);
    u16(static_cast<uint32_t>(name.size())), u16(0);
  };
  u32(0x04034B50);
  common();
  z += name + deflated;
  const uint32_t directory = static_cast<uint32_t>(z.size());
  u32(0x02014B50), u16(20);
  common();
  u16(0), u16(0), u16(0), u32(0), u32(0);
  z += name;
  const uint32_t directorySize = static_cast<uint32_t>(z.size()) - directory;
  u32(0x06054B50), u16(0), u16(0), u16(1), u16(1), u32(directorySize), u32(directory), u16(0);
  return z;
}

int64_t PeakResidentKiB() {
  rusage usage;
  std::memset(&usage, 0, sizeof usage);
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

// An entry's buffer grows with the bytes that arrive: a zip of about 120 bytes that declares a
// large entry costs no more than it holds, and the short entry is not written.
TEST_F(CsvZipTest, unzip_limits_EntriesGrowWithWhatArrives) {
  for (const uint32_t declared : {uint32_t{kZipMaxEntryBytes}, uint32_t{100} << 20}) {
    const std::string zip = ZipDeclaring(declared);
    EXPECT_LT(zip.size(), 128u);
    WriteFile(save / "bomb.zip", zip);
    const int64_t before = PeakResidentKiB();
    const std::string printed = dst::CaptureOutput([&] {
      EXPECT_EQ(Call("zip_unzip", {S("bomb.zip"), S("out")}).Real(), 0) << declared;
    });
    EXPECT_LT(PeakResidentKiB() - before, 32 * 1024) << declared;
    EXPECT_NE(printed.find("read underflow detected"), std::string::npos) << printed;
    EXPECT_FALSE(fs::exists(save / "out" / "a.bin"));
  }
  // The same bytes declared as what they are unpack.
  WriteFile(save / "fair.zip", ZipDeclaring(3));
  EXPECT_EQ(Call("zip_unzip", {S("fair.zip"), S("out")}).Real(), 1);
  EXPECT_EQ(ReadFile(save / "out" / "a.bin"), "abc");
}

// Archives made by zip whose middle entry was damaged afterwards (zip_fixtures/make_fixtures.sh):
// that entry is not written, a file of its name from an earlier extraction stays as it was, the
// entries around it are written and the answer counts them alone.
TEST_F(CsvZipTest, unzip_damage_ADamagedEntryIsNotWritten) {
  std::string middle;
  for (int i = 0; i < 40; ++i) {
    char line[40];
    std::snprintf(line, sizeof line, "middle line %03d of the entry\n", i);
    middle += line;
  }
  const struct {
    const char* file;
    const char* what;
    bool damaged;
  } cases[] = {
      {"crc_stored.zip", "a stored entry with a changed byte", true},
      {"crc_deflated.zip", "a deflated entry that inflates to changed bytes", true},
      {"longer_than_declared.zip", "an entry that inflates past its declared size", true},
      {"whole.zip", "the archive undamaged", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(save / "out");
    WriteFile(save / "out" / "middle.txt", "kept from before");
    WriteFile(save / "pack.zip", ReadFile(fs::path(LUMENAR_DATA_FIXTURES_DIR) / "zip_fixtures" / c.file));
    double n = 0;
    const std::string printed = dst::CaptureOutput([&] { n = Call("zip_unzip", {S("pack.zip"), S("out")}).Real(); });
    EXPECT_EQ(n, c.damaged ? 2 : 3);
    EXPECT_EQ(ReadFile(save / "out" / "first.txt"), "the first entry, whole\n");
    EXPECT_EQ(ReadFile(save / "out" / "last.txt"), "the last entry, whole\n");
    EXPECT_EQ(ReadFile(save / "out" / "middle.txt"), c.damaged ? "kept from before" : middle);
    EXPECT_EQ(printed.find("UNZIP: entry 'middle.txt' is damaged") != std::string::npos, c.damaged) << printed;
  }
}

TEST_F(CsvZipTest, JsonToStructuresForSecureMaps) {
  EXPECT_EQ(Json_DecodeToDs("not json {", -1), -1);
  const int32_t map = Json_DecodeToDs("{\"a\": 1, \"b\": \"x\"}", -1);
  ASSERT_GE(map, 0);
  EXPECT_EQ(Call("ds_map_find_value", {N(map), S("a")}).Real(), 1);
  EXPECT_EQ(Call("ds_map_find_value", {N(map), S("b")}).Text(), "x");
  const int32_t list = Call("ds_list_create").Id();
  EXPECT_EQ(Json_DecodeToDs("[1, 2, 3]", list), -1);
  EXPECT_EQ(Call("ds_list_size", {N(list)}).Real(), 3);
}

}  // namespace

namespace {

// A file whose first line has 20,000 commas and which has 20,000 lines asks for 400 million cells:
// refused with a message instead of allocating gigabytes.
TEST_F(CsvZipTest, CsvGridsAreCapped) {
  std::string text(20000, ',');
  text += std::string(20000, '\n');
  EXPECT_EQ(Csv_LoadText(text.data(), text.size()), -1);
  // At the cap's edge a grid is still made.
  std::string wide(1023, ',');
  const int32_t id = Csv_LoadText(wide.data(), wide.size());
  ASSERT_GE(id, 0);
  EXPECT_EQ(static_cast<DsGrid*>(DsGridTable.Get(id))->Width(), 1024);
  WriteFile(save / "huge.csv", text);
  EXPECT_EQ(Call("load_csv", {S("huge.csv")}).Real(), -1);
  EXPECT_EQ(TakeError(), "");
}

// A link inside the save area that leads out of it: no write, delete, rename, INI or buffer save,
// unpacking or folder creation reaches the folder it leads to.
TEST_F(CsvZipTest, SaveAreaLinksDoNotLetWritesOut) {
  const fs::path outside = program / "outside";
  fs::create_directories(outside);
  WriteFile(outside / "victim.txt", "keep");
  fs::create_directories(save);
  fs::create_symlink(outside, save / "out");
  WriteFile(save / "mine.txt", "mine");
  MakeZip(save / "pack.zip", {{"a.txt", "zipped"}});
  const uint8_t bytes[] = {'x'};
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"whole-file save", [&] { EXPECT_FALSE(LoadSave_WriteSaveFile("out/new.txt", bytes, 1)); }},
      {"whole-file save over a file", [&] { EXPECT_FALSE(LoadSave_WriteSaveFile("out/victim.txt", bytes, 1)); }},
      {"delete", [&] { EXPECT_FALSE(LoadSave_DeleteSaveFile("out/victim.txt")); }},
      {"rename into", [&] { Call("file_rename", {S("mine.txt"), S("out/moved.txt")}); }},
      {"rename out of", [&] { Call("file_rename", {S("out/victim.txt"), S("taken.txt")}); }},
      {"copy", [&] { Call("file_copy", {S("mine.txt"), S("out/copied.txt")}); }},
      {"text file",
       [&] {
         const double f = Call("file_text_open_write", {S("out/text.txt")}).Real();
         Call("file_text_write_string", {N(f), S("t")});
         Call("file_text_close", {N(f)});
       }},
      {"ini",
       [&] {
         Call("ini_open", {S("out/settings.ini")});
         Call("ini_write_string", {S("s"), S("k"), S("v")});
         Call("ini_close", {});
       }},
      {"unzip", [&] { Call("zip_unzip", {S("pack.zip"), S("out/unpacked")}); }},
      {"folder", [&] { Call("directory_create", {S("out/made")}); }},
      {"nested folder", [&] { EXPECT_FALSE(LoadSave_WriteSaveFile("out/deeper/new.txt", bytes, 1)); }},
  };
  for (const Case& c : cases) {
    c.act();
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(outside)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"victim.txt"}) << c.what;
    EXPECT_EQ(ReadFile(outside / "victim.txt"), "keep") << c.what;
  }
  TakeError();
  // Inside the save area, links that stay inside still serve.
  fs::create_directories(save / "real");
  fs::create_symlink(save / "real", save / "alias");
  EXPECT_TRUE(LoadSave_WriteSaveFile("alias/in.txt", bytes, 1));
  EXPECT_EQ(ReadFile(save / "real" / "in.txt"), "x");
  // A dangling link could lead anywhere once made: refused too.
  fs::create_symlink(program / "not_yet", save / "dangling");
  EXPECT_FALSE(LoadSave_WriteSaveFile("dangling/new.txt", bytes, 1));
}

}  // namespace
