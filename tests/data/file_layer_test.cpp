#include "data/file_layer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/buffer_file.h"
#include "data/buffer_file_double.h"
#include "data/file_handles.h"
#include "data/file_test_support.h"
#include "runtime/memory_manager.h"

using namespace filetest;

namespace {

class FileLayerTest : public FileTest {
 protected:
  std::string Whole(const char* name) {
    int64_t size = -1;
    uint8_t* block = LoadSave_ReadFile(name, &size);
    if (block == nullptr) return "<missing>";
    std::string s(reinterpret_cast<char*>(block), static_cast<size_t>(size));
    MemoryManager::Release(block);
    return s;
  }
};

TEST_F(FileLayerTest, SaveAreaFollowsXdgAndHome) {
  EXPECT_EQ(std::string(LoadSave_GetSaveRoot()), SaveRoot());
  LoadSave_SetRoamingSaveArea(true);
  EXPECT_EQ(std::string(LoadSave_GetSaveRoot()), config.string() + "/Tarn/");
  LoadSave_SetRoamingSaveArea(false);
  unsetenv("XDG_DATA_HOME");
  LoadSave_SetGameName("Tarn");
  EXPECT_EQ(std::string(LoadSave_GetSaveRoot()), home.string() + "/.local/share/Tarn/");
  setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
  LoadSave_SetGameName("Tarn");
  EXPECT_EQ(std::string(LoadSave_GetSaveRoot()), home.string() + "/.local/share/Tarn/");
  // A game name cannot climb out of the data folder.
  LoadSave_SetGameName("../../evil");
  EXPECT_EQ(std::string(LoadSave_GetSaveRoot()), home.string() + "/.local/share/.._.._evil/");
}

// The whole mapping table: what each name maps to for writing and for reading.
TEST_F(FileLayerTest, PathMappingTable) {
  const std::string s = SaveRoot();
  const std::string p = ProgramRoot();
  const std::string outside = (program.parent_path() / "elsewhere" / "x.txt").string();
  struct Row {
    std::string name;
    std::string save;    // LoadSave_GetSavePath
    std::string bundle;  // LoadSave_GetBundlePath
  };
  const std::vector<Row> rows = {
      {"pdata.ini", s + "pdata.ini", p + "pdata.ini"},
      {"saves\\a.ini", s + "saves/a.ini", p + "saves/a.ini"},
      {"saves//./b.ini", s + "saves/b.ini", p + "saves/b.ini"},
      {s + "inside.ini", s + "inside.ini", ""},
      {p + "music/a.ogg", s + "music/a.ogg", p + "music/a.ogg"},
      {"a/../b.txt", "", p + "b.txt"},
      {"../escape.txt", "", ""},
      {"saves/../../escape.txt", "", ""},
      {s + "../Other/x.ini", "", ""},
      {outside, "", ""},
      {"/etc/passwd", "", ""},
      {"C:\\games\\data\\a.txt", "", ""},
      {"", "", ""},
  };
  for (const Row& r : rows) {
    char out[kLoadSavePathMax];
    LoadSave_GetSavePath(out, sizeof out, r.name.c_str());
    EXPECT_EQ(std::string(out), r.save) << "save mapping of " << r.name;
    LoadSave_GetBundlePath(out, sizeof out, r.name.c_str());
    EXPECT_EQ(std::string(out), r.bundle) << "bundle mapping of " << r.name;
  }
  char out[kLoadSavePathMax];
  LoadSave_GetSavePath(out, sizeof out, nullptr);
  EXPECT_STREQ(out, "");
  // A path that does not fit the destination is refused, not cut.
  char small[8];
  LoadSave_GetSavePath(small, sizeof small, "pdata.ini");
  EXPECT_STREQ(small, "");
}

TEST_F(FileLayerTest, RefusedWritesPrintAndWhitelistsWiden) {
  const std::string outside = (program.parent_path() / "chosen" / "out.txt").string();
  std::string printed = dst::CaptureOutput([&] {
    g_ConsoleSettings.headless = false;
    EXPECT_EQ(LoadSave_SavePath(outside.c_str()), "");
  });
  EXPECT_NE(printed.find("Error! not allowing save with filename '" + outside + "'"), std::string::npos) << printed;

  // A file the player chose in a save dialog may be written where it is.
  FileWhitelist_Add(FileWhitelistKind::Write, outside.c_str(), false);
  EXPECT_EQ(LoadSave_SavePath(outside.c_str()), outside);
  EXPECT_TRUE(LoadSave_WriteSaveFile(outside.c_str(), "x", 1));
  EXPECT_EQ(ReadFile(outside), "x");
  // A whitelisted name inside the program folder is still redirected into the save area.
  const std::string inProgram = ProgramRoot() + "w.txt";
  FileWhitelist_Add(FileWhitelistKind::Write, inProgram.c_str(), false);
  printed = dst::CaptureOutput([&] { EXPECT_EQ(LoadSave_SavePath(inProgram.c_str()), SaveRoot() + "w.txt"); });
  EXPECT_NE(printed.find("Warning! Save location - redirected to: '" + SaveRoot() + "w.txt'"), std::string::npos);

  // A write prefix only ever widens writes inside the save area.
  EXPECT_FALSE(FileWhitelist_Add(FileWhitelistKind::Write, "/tmp/", true));
  EXPECT_FALSE(FileWhitelist_Add(FileWhitelistKind::Write, (SaveRoot() + "../").c_str(), true));
  EXPECT_FALSE(FileWhitelist_Add(FileWhitelistKind::Write, "relative/", true));
  EXPECT_TRUE(FileWhitelist_Add(FileWhitelistKind::Write, (SaveRoot() + "group/").c_str(), true));
  EXPECT_FALSE(FileWhitelist_Matches(FileWhitelistKind::Write, "/tmp/x"));
  EXPECT_TRUE(FileWhitelist_Contains(FileWhitelistKind::Write, (SaveRoot() + "group/a.bin").c_str()));
  // The buffer helpers' prefix option goes through the same check.
  g_BufferFileDouble.addWritePrefix("/tmp/");
  EXPECT_FALSE(FileWhitelist_Contains(FileWhitelistKind::Write, "/tmp/a"));
  // The save root named without its final "/" must not admit folders whose names merely start
  // with it (a script can take the root from game_save_id and cut the slash).
  const std::string bare = save.string();
  const std::string sibling = bare + "Evil/x.txt";
  g_BufferFileDouble.addWritePrefix(bare.c_str());
  FileWhitelist_Add(FileWhitelistKind::Write, (SaveRoot() + "grp").c_str(), true);
  EXPECT_FALSE(FileWhitelist_Matches(FileWhitelistKind::Write, sibling.c_str()));
  for (const std::string& name : {sibling, bare + "Evil", SaveRoot() + "grpX/../../TarnEvil/x.txt"}) {
    EXPECT_EQ(LoadSave_SavePath(name.c_str()), "") << name;
  }
  EXPECT_FALSE(LoadSave_WriteSaveFile(sibling.c_str(), "x", 1));
  EXPECT_FALSE(fs::exists(sibling));
  EXPECT_TRUE(FileWhitelist_Contains(FileWhitelistKind::Write, (SaveRoot() + "grp/a.bin").c_str()));

  // Reads outside both places need a read-whitelist entry.
  WriteFile(outside + ".r", "r");
  const std::string readable = outside + ".r";
  EXPECT_EQ(LoadSave_BundlePath(readable.c_str()), "");
  FileWhitelist_Add(FileWhitelistKind::Read, readable.c_str(), false);
  EXPECT_EQ(LoadSave_BundlePath(readable.c_str()), readable);
  EXPECT_EQ(Whole(readable.c_str()), "r");
}

TEST_F(FileLayerTest, ReadRuleAndCaseBlindNames) {
  WriteFile(program / "both.txt", "bundle");
  WriteFile(save / "both.txt", "save");
  WriteFile(program / "only_bundle.txt", "b");
  WriteFile(program / "Music" / "Track1.OGG", "ogg");
  WriteFile(save / "Saves" / "Slot1.ini", "slot");
  EXPECT_EQ(Whole("both.txt"), "save");
  EXPECT_EQ(Whole("only_bundle.txt"), "b");
  EXPECT_EQ(Whole("missing.txt"), "<missing>");
  // Names written for case-blind systems find the file in either place.
  EXPECT_EQ(Whole("music\\track1.ogg"), "ogg");
  EXPECT_EQ(Whole("SAVES/slot1.INI"), "slot");
  EXPECT_TRUE(LoadSave_BundleFileExists("MUSIC/TRACK1.ogg"));
  EXPECT_TRUE(LoadSave_SaveFileExists("saves/SLOT1.ini"));
  // A write to another spelling replaces the existing file instead of making a second one.
  EXPECT_TRUE(LoadSave_WriteSaveFile("SAVES/SLOT1.INI", "new", 3));
  EXPECT_EQ(ReadFile(save / "Saves" / "Slot1.ini"), "new");
  EXPECT_FALSE(fs::exists(save / "SAVES"));
  // An exact name wins over a case-blind one.
  WriteFile(save / "saves" / "slot1.ini", "lower");
  EXPECT_EQ(Whole("saves/slot1.ini"), "lower");
  // Folders are no files.
  fs::create_directories(save / "folder.txt");
  EXPECT_FALSE(LoadSave_SaveFileExists("folder.txt"));
  EXPECT_EQ(LoadSave_ReadSaveFile("folder.txt", nullptr), nullptr);
}

TEST_F(FileLayerTest, WholeFileWritesAreCrashSafeAndReportFailure) {
  EXPECT_TRUE(LoadSave_WriteSaveFile("deep/er/file.bin", "abc", 3));
  EXPECT_EQ(ReadFile(save / "deep" / "er" / "file.bin"), "abc");
  EXPECT_TRUE(LoadSave_WriteSaveFile("deep/er/file.bin", "xy", 2));
  EXPECT_EQ(ReadFile(save / "deep" / "er" / "file.bin"), "xy");
  EXPECT_TRUE(LoadSave_WriteSaveFile("empty.bin", nullptr, 0));
  int64_t size = -1;
  uint8_t* block = LoadSave_ReadSaveFile("empty.bin", &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 0);
  MemoryManager::Release(block);
  // No temporary file is left beside a finished write.
  for (const auto& e : fs::recursive_directory_iterator(save)) {
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
  }
  // Failures come back as failures: refused names, a folder in the way, an unwritable folder.
  EXPECT_FALSE(LoadSave_WriteSaveFile("../out.bin", "a", 1));
  EXPECT_FALSE(fs::exists(data / "out.bin"));
  fs::create_directories(save / "dir.bin");
  EXPECT_FALSE(LoadSave_WriteSaveFile("dir.bin", "a", 1));
  if (geteuid() != 0) {
    fs::create_directories(save / "locked");
    WriteFile(save / "locked" / "old.bin", "old");
    fs::permissions(save / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(LoadSave_WriteSaveFile("locked/old.bin", "new", 3));
    fs::permissions(save / "locked", fs::perms::owner_all);
    EXPECT_EQ(ReadFile(save / "locked" / "old.bin"), "old");
  }
  // Deleting works only on save-area files.
  WriteFile(program / "keep.txt", "k");
  EXPECT_FALSE(LoadSave_DeleteSaveFile("keep.txt"));
  EXPECT_TRUE(fs::exists(program / "keep.txt"));
  EXPECT_FALSE(LoadSave_DeleteSaveFile("dir.bin"));
  EXPECT_TRUE(LoadSave_DeleteSaveFile("empty.bin"));
}

TEST_F(FileLayerTest, DirectoryDeleteStaysInsideTheSaveAreaAndNeverFollowsLinks) {
  WriteFile(program / "precious.txt", "p");
  fs::create_directories(save / "tree" / "sub");
  WriteFile(save / "tree" / "sub" / "ro.txt", "r");
  fs::permissions(save / "tree" / "sub" / "ro.txt", fs::perms::owner_read);
  fs::create_symlink(program, save / "tree" / "link_to_program");
  fs::create_symlink(program, save / "direct_link");

  EXPECT_FALSE(Directory_Delete(LoadSave_GetSaveRoot()));
  EXPECT_FALSE(Directory_Delete(save.c_str()));
  EXPECT_FALSE(Directory_Delete(program.c_str()));
  EXPECT_FALSE(Directory_Delete((SaveRoot() + "../").c_str()));
  // Through a link to a folder outside: refused.
  EXPECT_FALSE(Directory_Delete((SaveRoot() + "direct_link/sub").c_str()));
  // The link itself is removed, its target kept.
  EXPECT_TRUE(Directory_Delete((SaveRoot() + "direct_link").c_str()));
  EXPECT_FALSE(fs::exists(fs::symlink_status(save / "direct_link")));
  // A tree holding a read-only file and a link goes; the link's target stays.
  EXPECT_TRUE(Directory_Delete((SaveRoot() + "tree").c_str()));
  EXPECT_FALSE(fs::exists(save / "tree"));
  EXPECT_EQ(ReadFile(program / "precious.txt"), "p");
  EXPECT_TRUE(fs::exists(save));
}

TEST_F(FileLayerTest, DirectoryCreationAndPathTexts) {
  EXPECT_TRUE(Directory_CreateAll("C:"));
  EXPECT_FALSE(Directory_CreateAll(""));
  EXPECT_TRUE(Directory_CreateAll((SaveRoot() + "x\\y\\").c_str()));
  EXPECT_TRUE(fs::is_directory(save / "x" / "y"));
  struct Row {
    const char* path;
    const char* folder;
    const char* name;
    const char* ext;
    const char* drive;
  };
  const Row rows[] = {
      {"C:\\games\\data\\a.txt", "C:\\games\\data", "a.txt", ".txt", "C:"},
      {"dir.old\\file", "dir.old", "file", ".old\\file", ""},
      {"bare.txt", "", "bare.txt", ".txt", ""},
      {"/abs/archive.tar.gz", "/abs", "archive.tar.gz", ".gz", ""},
      {"\\lead", "", "lead", "", ""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(File_GetPath(r.path), r.folder) << r.path;
    EXPECT_EQ(File_GetName(r.path), r.name) << r.path;
    EXPECT_EQ(File_GetExtension(r.path), r.ext) << r.path;
    EXPECT_EQ(File_GetDrive(r.path), r.drive) << r.path;
  }
}

TEST_F(FileLayerTest, HandlesReadWriteAndWriteBack) {
  WriteFile(program / "both.txt", "bundle");
  WriteFile(save / "both.txt", "save");
  WriteFile(program / "bom.txt", "\xEF\xBB\xBFhi");
  LoadSaveFile* f = LoadSave_fopen("both.txt", "rt");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(LoadSave_fgetc(f), 's');  // the save-area copy, as every other reader sees it
  EXPECT_TRUE(LoadSave_fclose(f));

  f = LoadSave_fopen("bom.txt", "rt");
  EXPECT_EQ(LoadSave_ftell(f), 3);
  EXPECT_TRUE(LoadSave_fclose(f));
  f = LoadSave_fopen("bom.txt", "rb");
  EXPECT_EQ(LoadSave_ftell(f), 0);
  // Seeks: from the end counts backwards, an unknown whence stays, reading past the end gives 0xFF.
  EXPECT_EQ(LoadSave_fseek(f, 1, 2), 4);
  EXPECT_EQ(LoadSave_fseek(f, 7, 3), 4);
  EXPECT_EQ(LoadSave_fgetc(f), 'i');
  EXPECT_EQ(LoadSave_fgetc(f), 0xFF);
  EXPECT_EQ(LoadSave_ftell(f), 6);
  EXPECT_TRUE(LoadSave_feof(f));
  EXPECT_EQ(LoadSave_fseek(f, -10, 1), 0);
  EXPECT_TRUE(LoadSave_fclose(f));
  EXPECT_EQ(LoadSave_fopen("missing.txt", "r"), nullptr);

  // A write at any position a seek can give stays inside the content or is refused.
  f = LoadSave_fopen("far.bin", "w");
  ASSERT_NE(f, nullptr);
  for (const int64_t at : {INT64_MAX, INT64_MAX - 1, int64_t{0x7FFFFFFF}}) {
    EXPECT_EQ(LoadSave_fseek(f, at, 0), at);
    EXPECT_EQ(LoadSave_fwrite("z", 1, 1, f), 0u) << at;
    EXPECT_EQ(LoadSave_fsize(f), 0) << at;
  }
  EXPECT_TRUE(LoadSave_fclose(f));
  EXPECT_EQ(ReadFile(save / "far.bin"), "");

  // Append of a missing file starts empty and becomes a new save-area file at the close.
  f = LoadSave_fopen("log/new.txt", "a");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(LoadSave_fputs(f, "a\nb\r\nc"), 7);
  EXPECT_FALSE(fs::exists(save / "log" / "new.txt"));  // nothing before the close
  EXPECT_TRUE(LoadSave_fclose(f));
  EXPECT_EQ(ReadFile(save / "log" / "new.txt"), "a\r\nb\r\nc");
  // Append of a bundle file keeps its bytes and writes the result into the save area only.
  WriteFile(program / "app.txt", "12");
  f = LoadSave_fopen("app.txt", "a+");
  EXPECT_EQ(LoadSave_ftell(f), 2);
  LoadSave_fwrite("3", 1, 1, f);
  EXPECT_TRUE(LoadSave_fclose(f));
  EXPECT_EQ(ReadFile(save / "app.txt"), "123");
  EXPECT_EQ(ReadFile(program / "app.txt"), "12");
  // A writable handle for a name that may not be written is never handed out.
  EXPECT_EQ(LoadSave_fopen("../x.txt", "w"), nullptr);

  f = LoadSave_OpenFromBytes("  -2.5e1xyz", 11);
  double v = 0;
  EXPECT_EQ(LoadSave_ReadReal(f, &v), 6);
  EXPECT_EQ(v, -25);
  EXPECT_EQ(LoadSave_ReadReal(f, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(LoadSave_ftell(f), 8);
  EXPECT_TRUE(LoadSave_fclose(f));
}

TEST_F(FileLayerTest, BufferFilesGoThroughTheLayer) {
  LoadSave_StartUp();
  WriteFile(program / "pack.bin", "PK");
  int64_t length = 0;
  uint8_t* block = BufferFile_ReadSaveOrBundle("PACK.BIN", &length);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(length, 2);
  MemoryManager::Release(block);
  EXPECT_TRUE(g_BufferFileDouble.writeSaveFile("sub/out.bin", "zz", 2));
  EXPECT_EQ(ReadFile(save / "sub" / "out.bin"), "zz");
  EXPECT_FALSE(g_BufferFileDouble.writeSaveFile("../out.bin", "zz", 2));
}

}  // namespace

namespace {

// A process killed while writing a whole file leaves "<name>.tmp-XXXXXX" behind; opening the save
// area removes those of our own pattern and nothing else.
TEST_F(FileLayerTest, OpeningTheSaveAreaRemovesStaleTemporaries) {
  struct Entry {
    const char* name;
    bool stale;
  };
  const Entry entries[] = {
      {"game.sav.tmp-aB3xZ9", true},
      {"sub/deeper/options.ini.tmp-000000", true},
      {"game.sav", false},
      {"notes.tmp-abc", false},          // too short a tail
      {"notes.tmp-abcdefg", false},      // too long
      {"notes.tmp-ab_def", false},       // not a letter or digit
      {"notes.tmp-", false},
      {".tmp-ABCDEF", false},            // no target name before it
      {"sub/keep.tmp-XYZ12!", false},
  };
  for (const Entry& e : entries) WriteFile(save / e.name, "x");
  // A folder of the pattern is never touched, nor anything a link leads to.
  fs::create_directories(save / "dir.tmp-ABCDEF");
  fs::create_directories(program / "elsewhere");
  WriteFile(program / "elsewhere" / "theirs.tmp-QWERTY", "x");
  fs::create_symlink(program / "elsewhere", save / "link");

  LoadSave_SetGameName("Tarn");  // forgets the cached root: the next use opens the area again
  LoadSave_GetSaveRoot();
  for (const Entry& e : entries) EXPECT_EQ(fs::exists(save / e.name), !e.stale) << e.name;
  EXPECT_TRUE(fs::is_directory(save / "dir.tmp-ABCDEF"));
  EXPECT_TRUE(fs::exists(program / "elsewhere" / "theirs.tmp-QWERTY"));
  EXPECT_EQ(LoadSave_RemoveStaleTemporaries(SaveRoot().c_str()), 0);
}

TEST_F(FileLayerTest, StripTrailingBackslash) {
  const std::pair<const char*, const char*> rows[] = {
      {"C:\\games\\", "C:\\games"}, {"a\\\\", "a\\"}, {"\\", "\\"}, {"", ""}, {"ab", "ab"}, {"a/", "a/"},
  };
  for (const auto& [in, out] : rows) {
    std::string text = in;
    Path_StripTrailingBackslash(text.data());
    EXPECT_STREQ(text.c_str(), out) << in;
  }
  Path_StripTrailingBackslash(nullptr);
}

}  // namespace
