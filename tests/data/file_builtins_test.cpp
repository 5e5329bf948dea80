/*
 * Runs the file, folder, file name, program start and parameter built-ins against real folders,
 * plus the reader of the Windows options section. Tests put files into a program folder and a save
 * folder, act through Call, then look at the disk: reads may come from either folder, while writes
 * must land in the save folder. Text and binary files are addressed by slot id and the legacy
 * functions by one current file; content reaches the disk at a close, a rewrite or File_CloseAll,
 * so the order of closing and checking matters. Some failures go to the console and need
 * CaptureOutput, others to TakeError.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/file_test_support.h"
#include "data/ini_file.h"
#include "data/parameters.h"

using namespace filetest;
using dst::Call;
using dst::CaptureOutput;
using dst::N;
using dst::S;
using dst::TakeError;

namespace {

class FileBuiltinsTest : public FileTest {
 protected:
  // Gives the slot id, which starts at 1, or -1 when the file could not be opened.
  int32_t Open(const char* builtin, const char* name) { return Call(builtin, {S(name)}).Id(); }
};

TEST_F(FileBuiltinsTest, TextFilesReadLinesTheWayScriptsExpect) {
  WriteFile(program / "lines.txt", "ab\r\nc");
  const int32_t f = Open("file_text_open_read", "lines.txt");
  ASSERT_GE(f, 1);
  // Reading a string stops in front of the line end and leaves it there. That is why eoln is 1
  // next and readln returns just the two line end characters; a script has to call readln to reach
  // the next line.
  EXPECT_EQ(Call("file_text_read_string", {N(f)}).Text(), "ab");
  EXPECT_EQ(Call("file_text_eoln", {N(f)}).Real(), 1);
  EXPECT_EQ(Call("file_text_readln", {N(f)}).Text(), "\r\n");
  EXPECT_EQ(Call("file_text_read_string", {N(f)}).Text(), "c");
  EXPECT_EQ(Call("file_text_eof", {N(f)}).Real(), 1);
  EXPECT_EQ(Call("file_text_readln", {N(f)}).Text(), "");
  Call("file_text_close", {N(f)});

  const int32_t g = Call("file_text_open_from_string", {S("  12.5 x\n7")}).Id();
  // Reading a real skips the leading blanks and stops right after the number, so the blank before
  // x is still there for the string read that follows.
  EXPECT_EQ(Call("file_text_read_real", {N(g)}).Real(), 12.5);
  EXPECT_EQ(Call("file_text_read_string", {N(g)}).Text(), " x");
  Call("file_text_readln", {N(g)});
  EXPECT_EQ(Call("file_text_read_real", {N(g)}).Real(), 7);
  // Writing to a reading slot is refused with its message.
  Call("file_text_write_string", {N(g), S("no")});
  EXPECT_NE(TakeError().find("File not opened for writing."), std::string::npos);
  Call("file_text_close", {N(g)});

  // A number in place of the text is refused with -1. This message and the one for a missing file
  // go to the console, not to the error state, so they have to be captured.
  std::string printed = CaptureOutput([&] { EXPECT_EQ(Call("file_text_open_from_string", {N(3)}).Real(), -1); });
  EXPECT_NE(printed.find("ERROR!!! :: wrong type for filename"), std::string::npos);
  printed = CaptureOutput([&] { EXPECT_EQ(Open("file_text_open_read", "nope.txt"), -1); });
  EXPECT_NE(printed.find("ERROR!!! :: Failed to open file: nope.txt"), std::string::npos);
  // Closing a slot in range that is not open is silent; out of range reports.
  Call("file_text_close", {N(5)});
  EXPECT_EQ(TakeError(), "");
  Call("file_text_close", {N(40)});
  EXPECT_NE(TakeError().find("Trying to close text file that has not been opened."), std::string::npos);
}

TEST_F(FileBuiltinsTest, TextFilesWriteIntoTheSaveAreaAtClose) {
  const int32_t f = Open("file_text_open_write", "out\\notes.txt");
  ASSERT_GE(f, 1);
  // The line feed inside the text is written as a carriage return and line feed, the same as
  // writeln produces, and the real gets a blank after it. The three writes together give a, b and
  // 1.5 with its blank on three lines.
  Call("file_text_write_string", {N(f), S("a\nb")});
  Call("file_text_writeln", {N(f)});
  Call("file_text_write_real", {N(f), N(1.5)});
  // The text is held in memory until the close, which also creates the missing folder.
  EXPECT_FALSE(fs::exists(save / "out" / "notes.txt"));
  Call("file_text_close", {N(f)});
  EXPECT_EQ(ReadFile(save / "out" / "notes.txt"), "a\r\nb\r\n1.5 ");

  // Append to a program-folder file copies it into the save area first; the original stays.
  WriteFile(program / "log.txt", "old\r\n");
  const int32_t a = Open("file_text_open_append", "log.txt");
  Call("file_text_write_string", {N(a), S("new")});
  Call("file_text_close", {N(a)});
  EXPECT_EQ(ReadFile(save / "log.txt"), "old\r\nnew");
  EXPECT_EQ(ReadFile(program / "log.txt"), "old\r\n");

  // A name that may not be written gets no slot, so the game cannot believe it saved.
  EXPECT_EQ(Open("file_text_open_write", "../../escape.txt"), -1);
  EXPECT_EQ(Open("file_text_open_append", "/etc/escape.txt"), -1);

  // Files still open when the game ends are written, not lost.
  const int32_t late = Open("file_text_open_write", "late.txt");
  Call("file_text_write_string", {N(late), S("kept")});
  const int32_t bin = Call("file_bin_open", {S("late.bin"), N(1)}).Id();
  Call("file_bin_write_byte", {N(bin), N(65)});
  // Stands in for the end of the game: it must write back open text files and binary files alike.
  // The byte 65 comes out as the letter A.
  File_CloseAll();
  EXPECT_EQ(ReadFile(save / "late.txt"), "kept");
  EXPECT_EQ(ReadFile(save / "late.bin"), "A");
}

TEST_F(FileBuiltinsTest, SlotsRunOutAt31) {
  for (const char* open : {"file_bin_open", "file_text_open_from_string"}) {
    std::vector<int32_t> ids;
    for (int i = 0; i < 31; ++i) {
      // Mode 1 needs no existing file, and opening the same name again takes a further slot, so
      // one name is enough to fill the table.
      const int32_t id =
          std::string(open) == "file_bin_open" ? Call(open, {S("slot.bin"), N(1)}).Id() : Call(open, {S("text")}).Id();
      ASSERT_EQ(id, i + 1) << open;
      ids.push_back(id);
    }
    // The 32nd open finds no free slot: it returns -1 and reports, and the 31 open files keep
    // theirs.
    const int32_t extra =
        std::string(open) == "file_bin_open" ? Call(open, {S("slot.bin"), N(1)}).Id() : Call(open, {S("text")}).Id();
    EXPECT_EQ(extra, -1);
    EXPECT_NE(TakeError().find("Cannot open another file (maximum exceeded)."), std::string::npos);
    // Frees the slots for the next kind of file, whose first id is expected to be 1 again.
    File_CloseAll();
  }
}

TEST_F(FileBuiltinsTest, BinaryFilesByMode) {
  WriteFile(program / "data.bin", std::string("\x01\x02\x03", 3));
  // Mode 0 reads the program-folder file.
  int32_t f = Call("file_bin_open", {S("data.bin"), N(0)}).Id();
  EXPECT_EQ(Call("file_bin_size", {N(f)}).Real(), 3);
  EXPECT_EQ(Call("file_bin_read_byte", {N(f)}).Real(), 1);
  Call("file_bin_seek", {N(f), N(2)});
  EXPECT_EQ(Call("file_bin_read_byte", {N(f)}).Real(), 3);
  // The previous read took the last of the three bytes, so this one is past the end: it gives 0
  // and reports an error. The 0 alone could not be told from a real zero byte.
  EXPECT_EQ(Call("file_bin_read_byte", {N(f)}).Real(), 0);
  EXPECT_NE(TakeError().find("Error reading byte."), std::string::npos);
  Call("file_bin_write_byte", {N(f), N(9)});  // read-only: ignored
  Call("file_bin_close", {N(f)});
  // A reading handle writes nothing back at its close. The mode 2 open below depends on this,
  // since it must start from the program-folder bytes.
  EXPECT_FALSE(fs::exists(save / "data.bin"));

  // Mode 2 keeps the bytes; the result goes to the save area, the program folder is untouched.
  f = Call("file_bin_open", {S("data.bin"), N(2)}).Id();
  // Only the low eight bits are kept, so 0x1FF is stored as 0xFF. It replaces the first byte and
  // moves the position to 1; bytes 2 and 3 stay.
  Call("file_bin_write_byte", {N(f), N(0x1FF)});
  EXPECT_EQ(Call("file_bin_position", {N(f)}).Real(), 1);
  Call("file_bin_close", {N(f)});
  EXPECT_EQ(ReadFile(save / "data.bin"), std::string("\xFF\x02\x03", 3));
  EXPECT_EQ(ReadFile(program / "data.bin"), std::string("\x01\x02\x03", 3));

  // Mode 1 starts empty; rewrite writes back and starts over.
  f = Call("file_bin_open", {S("data.bin"), N(1)}).Id();
  EXPECT_EQ(Call("file_bin_size", {N(f)}).Real(), 0);
  Call("file_bin_write_byte", {N(f), N(7)});
  // Rewrite puts the 7 on disk at once and then empties the content. The close therefore writes 8
  // alone; without the emptying the file would hold 7 and 8.
  Call("file_bin_rewrite", {N(f)});
  EXPECT_EQ(ReadFile(save / "data.bin"), "\x07");
  Call("file_bin_write_byte", {N(f), N(8)});
  Call("file_bin_close", {N(f)});
  EXPECT_EQ(ReadFile(save / "data.bin"), "\x08");

  EXPECT_EQ(Call("file_bin_open", {S("missing.bin"), N(0)}).Real(), -1);
  EXPECT_EQ(Call("file_bin_open", {S("../x.bin"), N(1)}).Real(), -1);
  // The id in f was closed above, so using it reports. Closing id 0 reports as well, because slots
  // start at 1.
  Call("file_bin_position", {N(f)});
  EXPECT_NE(TakeError().find("File is not opened."), std::string::npos);
  Call("file_bin_close", {N(0)});
  EXPECT_NE(TakeError().find("Trying to close unopened file."), std::string::npos);
}

TEST_F(FileBuiltinsTest, LegacyFileKeepsTextModeBytesAndMapping) {
  Call("file_open_write", {S("legacy.txt")});
  Call("file_write_string", {S("one")});
  Call("file_writeln");
  // The legacy real is written with four decimals and padded with blanks to ten characters, unlike
  // file_text_write_real, which gave 1.5 and one blank.
  Call("file_write_real", {N(2.5)});
  EXPECT_FALSE(fs::exists(save / "legacy.txt"));  // written at the close, in one piece
  Call("file_close");
  EXPECT_EQ(ReadFile(save / "legacy.txt"), "one\r\n    2.5000");
  EXPECT_FALSE(fs::exists(fs::current_path() / "legacy.txt"));

  Call("file_open_append", {S("legacy.txt")});
  Call("file_writeln");
  Call("file_write_string", {S("three")});
  Call("file_close");

  Call("file_open_read", {S("legacy.txt")});
  EXPECT_EQ(Call("file_read_string").Text(), "one");
  // No readln is needed after the string: the real read passes over the line end and the padding
  // blanks by itself.
  EXPECT_EQ(Call("file_read_real").Real(), 2.5);
  // The legacy reader returns the line end as a single line feed although the file holds two
  // characters, while file_text_readln returns both.
  EXPECT_EQ(Call("file_readln").Text(), "\n");
  EXPECT_EQ(Call("file_readln").Text(), "three");
  Call("file_read_string");
  EXPECT_EQ(Call("file_eof").Real(), 1);
  Call("file_close");

  Call("file_read_string");
  EXPECT_NE(TakeError().find("File not opened for reading."), std::string::npos);
  // A refused name leaves no file open, so the write after it reports. Two steps up from the save
  // folder would have reached the parent of data, which is where the last check looks.
  Call("file_open_write", {S("../../outside.txt")});
  Call("file_write_string", {S("x")});
  EXPECT_NE(TakeError().find("File not opened for writing."), std::string::npos);
  EXPECT_FALSE(fs::exists(data.parent_path() / "outside.txt"));
}

TEST_F(FileBuiltinsTest, FindListsTheSaveAreaFirstThenNewNamesEachFolderInByteOrder) {
  WriteFile(save / "b.sav", "");
  WriteFile(save / "A.sav", "");
  WriteFile(program / "c.sav", "");
  WriteFile(program / "b.sav", "");
  WriteFile(program / "Z.sav", "");
  WriteFile(program / "note.txt", "");
  WriteFile(program / ".hidden.sav", "");
  fs::create_directories(program / "d.sav");
  // Collects the names until an empty one marks the end, then closes the search so that the next
  // call starts a fresh one.
  auto list = [&](const char* mask, double attrs) {
    std::vector<std::string> names;
    for (std::string n = Call("file_find_first", {S(mask), N(attrs)}).Text(); !n.empty();
         n = Call("file_find_next").Text()) {
      names.push_back(n);
    }
    Call("file_find_close");
    return names;
  };
  // b.sav is in both places: listed once, where the save area has it.
  EXPECT_EQ(list("*.sav", 0), (std::vector<std::string>{"A.sav", "b.sav", ".hidden.sav", "Z.sav", "c.sav"}));
  // The mask ignores case. Attribute 16 adds folders to the files, so d.sav appears; with 0 it is
  // left out. Attribute 2 below narrows the list to the name with a leading dot, which 0 lists
  // among the others.
  EXPECT_EQ(list("*.SAV", 16),
            (std::vector<std::string>{"A.sav", "b.sav", ".hidden.sav", "Z.sav", "c.sav", "d.sav"}));
  EXPECT_EQ(list("*.sav", 2), (std::vector<std::string>{".hidden.sav"}));
  EXPECT_EQ(list("?.sav", 0), (std::vector<std::string>{"A.sav", "b.sav", "Z.sav", "c.sav"}));
  // Five different .sav files and note.txt make six; b.sav counts once and the folder d.sav not at
  // all.
  EXPECT_EQ(list("*.*", 0).size(), 6u);
  EXPECT_TRUE(list("*.none", 0).empty());
  EXPECT_EQ(Call("file_find_next").Text(), "");
}

TEST_F(FileBuiltinsTest, FileSystemBuiltinsChangeOnlyTheSaveArea) {
  WriteFile(program / "bundle.txt", "b");
  EXPECT_EQ(Call("file_exists", {S("bundle.txt")}).Real(), 1);
  EXPECT_EQ(Call("file_exists", {S("BUNDLE.TXT")}).Real(), 1);
  // A file found only in the program folder gives undefined, neither 1 nor 0, and stays where it
  // is. Renaming such a file below behaves the same way.
  EXPECT_TRUE(Call("file_delete", {S("bundle.txt")}).IsUndefined());
  EXPECT_TRUE(fs::exists(program / "bundle.txt"));

  // The copy reads from the program folder and writes into the save area, creating the folder
  // copies. Success is 0 here and failure -1, whereas file_rename and directory_create return 1
  // and 0.
  EXPECT_EQ(Call("file_copy", {S("bundle.txt"), S("copies/one.txt")}).Real(), 0);
  EXPECT_EQ(ReadFile(save / "copies" / "one.txt"), "b");
  EXPECT_EQ(Call("file_copy", {S("nothing.txt"), S("two.txt")}).Real(), -1);
  EXPECT_EQ(Call("file_copy", {S("bundle.txt"), S("../two.txt")}).Real(), -1);

  EXPECT_EQ(Call("file_rename", {S("copies/one.txt"), S("renamed.txt")}).Real(), 1);
  EXPECT_TRUE(fs::exists(save / "renamed.txt"));
  EXPECT_EQ(Call("file_rename", {S("renamed.txt"), S("../../stolen.txt")}).Real(), 0);
  EXPECT_TRUE(fs::exists(save / "renamed.txt"));
  EXPECT_TRUE(Call("file_rename", {S("bundle.txt"), S("x.txt")}).IsUndefined());
  EXPECT_EQ(Call("file_delete", {S("RENAMED.TXT")}).Real(), 1);
  EXPECT_FALSE(fs::exists(save / "renamed.txt"));

  EXPECT_EQ(Call("directory_create", {S("a\\b")}).Real(), 1);
  // Creating a folder that already exists counts as success.
  EXPECT_EQ(Call("directory_create", {S("a\\b")}).Real(), 1);
  EXPECT_EQ(Call("directory_create", {S("../../evil")}).Real(), 0);
  EXPECT_EQ(Call("directory_exists", {S("A/B")}).Real(), 1);
  fs::create_directories(program / "music");
  EXPECT_EQ(Call("directory_exists", {S("music")}).Real(), 1);
  Call("directory_destroy", {S("music")});
  EXPECT_TRUE(fs::exists(program / "music"));
  // An empty name, a dot and the full save path could each mean the save area itself. None may
  // delete it, which the surviving folder a/b proves before a is really removed.
  Call("directory_destroy", {S("")});
  Call("directory_destroy", {S(".")});
  Call("directory_destroy", {S(SaveRoot().c_str())});
  EXPECT_TRUE(fs::exists(save / "a" / "b"));
  Call("directory_destroy", {S("a")});
  EXPECT_FALSE(fs::exists(save / "a"));
  EXPECT_TRUE(fs::exists(save));

  WriteFile(save / "ro.txt", "r");
  fs::permissions(save / "ro.txt", fs::perms::owner_read);
  // Root may write the file whatever its permissions say, so the read-only result can be checked
  // only for other users. The 33 is the 32 of a plain file plus 1 for read-only.
  if (geteuid() != 0) {
    EXPECT_EQ(Call("file_attributes", {S("ro.txt"), N(0)}).Real(), 33);
  }
  EXPECT_EQ(Call("file_attributes", {S("bundle.txt"), N(0)}).Real(), 32);
  EXPECT_EQ(Call("file_attributes", {S("music"), N(0)}).Real(), 16);
  EXPECT_EQ(Call("file_attributes", {S("none"), N(0)}).Real(), 0);
}

TEST_F(FileBuiltinsTest, FileNameTexts) {
  struct Row {
    const char* builtin;
    std::vector<const char*> args;
    std::string expected;
  };
  // A bare name gets a folder only when the file exists: slot.ini resolves to the save folder,
  // while unknown.ini, which is nowhere, gives an empty text.
  WriteFile(save / "slot.ini", "");
  // In the extension rows the old dot is replaced along with the extension, so a.txt with png
  // becomes apng. A name without an extension gets the dot supplied, and an empty new extension
  // adds nothing.
  const std::vector<Row> rows = {
      {"filename_path", {"C:\\games\\data\\a.txt"}, "C:\\games\\data\\"},
      {"filename_dir", {"C:\\games\\data\\a.txt"}, "C:\\games\\data"},
      {"filename_path", {"slot.ini"}, SaveRoot()},
      {"filename_dir", {"slot.ini"}, save.string()},
      {"filename_path", {"unknown.ini"}, ""},
      {"filename_name", {"a/b\\c.txt"}, "c.txt"},
      {"filename_drive", {"C:\\x"}, "C:"},
      {"filename_ext", {"noext"}, ""},
      {"filename_ext", {"archive.tar.gz"}, ".gz"},
      {"filename_change_ext", {"a.txt", ".png"}, "a.png"},
      {"filename_change_ext", {"a.txt", "png"}, "apng"},
      {"filename_change_ext", {"a", "png"}, "a.png"},
      {"filename_change_ext", {"a", ".png"}, "a.png"},
      {"filename_change_ext", {"a", ""}, "a"},
  };
  for (const Row& r : rows) {
    std::vector<RValue> args;
    for (const char* a : r.args) args.push_back(S(a));
    EXPECT_EQ(Call(r.builtin, args).Text(), r.expected) << r.builtin << " " << r.args[0];
  }
  unsetenv("LUMENAR_NOT_SET_ANYWHERE");
  EXPECT_EQ(Call("environment_get_variable", {S("LUMENAR_NOT_SET_ANYWHERE")}).Text(), "");
  EXPECT_EQ(Call("environment_get_variable", {S("HOME")}).Text(), home.string());
}

TEST_F(FileBuiltinsTest, ProgramsGetAnArgumentVectorNotAShell) {
  // A shell would split at ";" and run the substitution; a direct start passes the word as it is.
  const std::string target = SaveRoot() + "made; $(touch injected) `touch injected2`";
  fs::create_directories(save);
  // The quotes keep each path together as one argument, blanks included, so touch must create
  // exactly two files. The save folder is made first because touch creates no folders.
  const std::string args = "\"" + target + "\" \"" + SaveRoot() + "second\"";
  EXPECT_EQ(Call("execute_program", {S("touch"), S(args.c_str()), N(1)}).Real(), 0);
  EXPECT_TRUE(fs::exists(target));
  EXPECT_TRUE(fs::exists(save / "second"));
  // The injected names are relative, so a shell would have created them in the current folder.
  EXPECT_FALSE(fs::exists("injected"));
  EXPECT_FALSE(fs::exists("injected2"));
  const std::string printed = CaptureOutput([&] {
    EXPECT_EQ(Call("execute_program", {S("no-such-program-here"), S(""), N(1)}).Real(), -1);
  });
  EXPECT_NE(printed.find("Cannot execute no-such-program-here"), std::string::npos);
  EXPECT_EQ(Call("execute_shell", {S("no-such-program-here"), S("x")}).Real(), -1);
}

TEST_F(FileBuiltinsTest, Parameters) {
  // The parameter list outlives a single test, so it is emptied before and after. The program name
  // is entry 0 and is counted: two entries make 0 and 1 valid, and 2 or -1 give an empty text.
  Parameters_Clear();
  Parameters_Add("game");
  Parameters_Add("-debug");
  EXPECT_EQ(Call("parameter_count").Real(), 2);
  EXPECT_EQ(Call("parameter_string", {N(1)}).Text(), "-debug");
  EXPECT_EQ(Call("parameter_string", {N(2)}).Text(), "");
  EXPECT_EQ(Call("parameter_string", {N(-1)}).Text(), "");
  Parameters_Clear();
}

TEST_F(FileBuiltinsTest, OptionsWindowsSection) {
  IniFile* ini = new IniFile();
  IniFile_OpenFromText(ini,
                       "[Windows]\nVertexBufferMethod=2\nSleepMargin=-5\nAlternateSyncMethod=1\n"
                       "CreateTexturesOnDemand=1\n");
  WindowsSectionSettings plain;
  Options_ReadWindowsSection(ini, &plain);
  EXPECT_EQ(plain.vertexBufferMethod, 2);
  // A negative margin is raised to 0, not rejected, so -5 does not leave the default of 10 in
  // place.
  EXPECT_EQ(plain.sleepMargin, 0);
  EXPECT_TRUE(plain.alternateSync);
  EXPECT_TRUE(plain.createTexturesOnDemand);
  // What the command line set stays.
  WindowsSectionSettings fixed;
  fixed.vertexBufferMethod = 1;
  fixed.vertexBufferMethodFromCommandLine = true;
  fixed.sleepMargin = 4;
  fixed.sleepMarginFromCommandLine = true;
  // The same section is read again, but the two command line flags keep 1 and 4 from being
  // replaced by 2 and 0.
  Options_ReadWindowsSection(ini, &fixed);
  EXPECT_EQ(fixed.vertexBufferMethod, 1);
  EXPECT_EQ(fixed.sleepMargin, 4);
  IniFile_Destroy(ini);
  // Out-of-range methods and missing keys change nothing; no INI is fine.
  IniFile* other = new IniFile();
  IniFile_OpenFromText(other, "[Windows]\nVertexBufferMethod=7\n");
  WindowsSectionSettings unchanged;
  Options_ReadWindowsSection(other, &unchanged);
  Options_ReadWindowsSection(nullptr, &unchanged);
  EXPECT_EQ(unchanged.vertexBufferMethod, 0);
  EXPECT_EQ(unchanged.sleepMargin, 10);
  IniFile_Destroy(other);
}

}  // namespace
