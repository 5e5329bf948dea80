// RunnerLoadGame: where the image comes from (carried in the program, the game file, the save area,
// the user), options.ini and the debug-information file beside the game file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "archive_support.h"
#include "runtime/compiled_game.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"
#include "runtime/strings.h"

using archfix::Build;
using archfix::Header;
using archfix::Recorded;

namespace {

namespace fs = std::filesystem;

// A static reachable from plain function hooks, which have no access to the fixture. It serves as
// the image carried in the program in one test and as the save area's file in another.
std::vector<uint8_t>& CarriedImage() {
  static std::vector<uint8_t> image;
  return image;
}
// Hands out a pointer to the bytes, not a copy; the test relies on this when it compares
// g_Archive.image with CarriedImage().data().
bool FillCarried(CompiledGameLink* link) {
  link->archive = CarriedImage().data();
  link->archiveSize = CarriedImage().size();
  return true;
}

// What the hooks below were asked, in call order. askedAtAll is separate from `asked` because an
// empty `asked` is itself an answer: the user picked nothing.
struct Paths {
  std::vector<std::string> iniChecks;
  std::vector<std::string> iniLoads;
  std::vector<std::string> bundleChecks;
  std::string asked;
  bool askedAtAll = false;
};
// One shared record for all hooks; SetUp replaces it so that calls from an earlier test do not
// show up.
Paths& Seen() {
  static Paths paths;
  return paths;
}

// Returns a new string from the runtime's allocator, as the other hooks with a char* result do.
char* ProgramPath() { return String_Duplicate("/opt/tarnwhistle/tarnwhistle.x86_64"); }
// Claims that any options file exists, so each path checked is expected to be loaded too.
bool IniExists(const char* path) {
  Seen().iniChecks.emplace_back(path);
  return true;
}
void LoadIni(const char* path) { Seen().iniLoads.emplace_back(path); }
// Records the lookup and denies the file, which sends the loader on to its next source.
bool NoBundleFile(const char* path) {
  Seen().bundleChecks.emplace_back(path);
  return false;
}
// A null result stands for a user who chose no file.
char* Ask() {
  Seen().askedAtAll = true;
  return Seen().asked.empty() ? nullptr : String_Duplicate(Seen().asked.c_str());
}

class RunnerLoadGameTest : public testing::Test {
 protected:
  // The folder name joins the test's name with a random number, so repeated or parallel runs do
  // not write into each other's files.
  void SetUp() override {
    Seen() = Paths{};
    // Test programs run in parallel: every test gets a folder of its own.
    dir_ = fs::path(testing::TempDir()) /
           ("lumenar_load_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    lumarc::ArchiveWriter w;
    w.Header(Header(16));
    // A header chunk alone is enough of a game for the loader here.
    image_ = Build(w);
  }
  // The error_code overload reports a failure instead of throwing out of the teardown.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Binary mode keeps the bytes unchanged on platforms that translate line ends. The stream closes
  // on return, so the file is complete before its path is used.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  // The loader reports its steps on standard output, so the captured text shows which way it went
  // and in what order.
  std::string Run() {
    testing::internal::CaptureStdout();
    RunnerLoadGame();
    return testing::internal::GetCapturedStdout();
  }
  archfix::LoaderScope scope_;
  fs::path dir_;
  std::vector<uint8_t> image_;
};

TEST_F(RunnerLoadGameTest, ACarriedArchiveUsesTheProgramsOwnPath) {
  CarriedImage() = image_;
  g_ArchiveHooks.fillCompiledGame = &FillCarried;
  g_ArchiveHooks.executablePath = &ProgramPath;
  g_ArchiveHooks.fileExistsOnDisk = &IniExists;
  g_ArchiveHooks.loadOptionsIni = &LoadIni;
  g_ArchiveHooks.bundleFileExists = &NoBundleFile;
  // Set to show that a carried image wins: this name appears in the first log line and is then
  // replaced by the program's path.
  Archive_SetGameFile("ignored.win");

  const std::string out = Run();
  EXPECT_EQ(g_Archive.image, CarriedImage().data());
  EXPECT_EQ(g_Archive.size, CarriedImage().size());
  // The image belongs to the program, so the archive must not free it.
  EXPECT_FALSE(g_Archive.ownsImage);
  // The runtime knows the image too: code inside it is never freed with its buffer.
  EXPECT_TRUE(IsInArchive(CarriedImage().data() + CarriedImage().size() - 1));
  EXPECT_FALSE(IsInArchive(CarriedImage().data() + CarriedImage().size()));
  EXPECT_STREQ(g_Archive.gameFile, "/opt/tarnwhistle/tarnwhistle.x86_64");
  EXPECT_EQ(Seen().iniChecks, std::vector<std::string>{"/opt/tarnwhistle/options.ini"});
  EXPECT_EQ(Seen().iniLoads, std::vector<std::string>{"/opt/tarnwhistle/options.ini"});
  // The game file itself is not looked up, since its image is already there. The debug file's name
  // comes from replacing ".x86_64".
  EXPECT_EQ(Seen().bundleChecks, std::vector<std::string>{"/opt/tarnwhistle/tarnwhistle.kwdebug"});
  EXPECT_STREQ(g_Archive.returnPath, "/opt/tarnwhistle/tarnwhistle.x86_64");
  EXPECT_NE(out.find("RunnerLoadGame: ignored.win\n"
                     "KWG Game launching. Game file: /opt/tarnwhistle/tarnwhistle.x86_64\n"
                     "Checking if INIFile exists at /opt/tarnwhistle/options.ini\n"
                     "INIFile /opt/tarnwhistle/options.ini Exists, loading....\n"
                     "Reading File /opt/tarnwhistle/tarnwhistle.x86_64\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(Recorded().exits.empty());
}

TEST_F(RunnerLoadGameTest, AGameFileIsReadWithTheDebugFileBesideIt) {
  const std::string game = Write("game.win", image_);
  lumarc::ArchiveWriter debug;
  // Two little-endian words: the first is 2, the second, 10, is the first one kept as debug lines.
  debug.Raw("DBGI", {2, 0, 0, 0, 10, 0, 0, 0});
  debug.Raw("SCPT", {1, 0, 0, 0, 7, 0, 0, 0});
  debug.Raw("INST", {3, 0, 0, 0, 1, 2, 3, 4});
  // An empty chunk of another tag is listed in the walk and does not stop it.
  debug.Raw("XTRA", {});
  const std::vector<uint8_t> debugImage = Build(debug);
  // Same folder and stem as the game file, which is how the loader finds it.
  Write("game.kwdebug", debugImage);
  Archive_SetGameFile(game.c_str());

  const std::string out = Run();
  ASSERT_NE(g_Archive.image, nullptr);
  EXPECT_TRUE(g_Archive.ownsImage);
  EXPECT_TRUE(IsInArchive(g_Archive.image));
  // The loaded bytes are a copy in memory owned by the archive, so contents are compared and not
  // pointers.
  EXPECT_EQ(std::vector<uint8_t>(g_Archive.image, g_Archive.image + g_Archive.size), image_);
  EXPECT_NE(out.find("RunnerLoadGame() - " + game + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Loaded File " + game + "(" + std::to_string(image_.size()) + ")\n"), std::string::npos) << out;
  // The debug file's own walk, and what it keeps.
  EXPECT_NE(out.find("Process Chunk: DBGI   8\nProcess Chunk: SCPT   8\nProcess Chunk: INST   8\n"
                     "Process Chunk: XTRA   0\n"),
            std::string::npos)
      << out;
  ASSERT_NE(g_Archive.debugImage, nullptr);
  // 8 bytes of file header and 8 of chunk header make 16; another 4 skip the chunk's first word.
  EXPECT_EQ(g_Archive.debugLines, g_Archive.debugImage + 16 + 4);
  EXPECT_EQ(g_Archive.debugLines[0], 10);
  EXPECT_EQ(g_Archive.debugScripts[0], 7);
  EXPECT_EQ(g_Archive.debugInstanceCount, 3);
  // The instance data is read as bytes after the first word, so index 3 is the last of 1, 2, 3, 4.
  EXPECT_EQ(g_Archive.debugInstances[3], 4);
  EXPECT_STREQ(g_Archive.debugFilePath, (dir_ / "game.kwdebug").string().c_str());
  // No options.ini was there.
  EXPECT_NE(out.find("Checking if INIFile exists at " + (dir_ / "options.ini").string() + "\n"), std::string::npos);
  // The check is logged whether or not the file exists; the "Exists" line appears only when it
  // does.
  EXPECT_EQ(out.find("INIFile " + (dir_ / "options.ini").string() + " Exists"), std::string::npos);
}

TEST_F(RunnerLoadGameTest, PathsWithoutSeparatorOrExtensionNameNoOptionsOrDebugFile) {
  g_ArchiveHooks.fileExistsOnDisk = &IniExists;
  g_ArchiveHooks.bundleFileExists = &NoBundleFile;
  // A bare name gives no folder for options.ini. A backslash counts as a separator, though the
  // joined name uses a slash. The dots in ".local" and "a.b" belong to folders and are not taken
  // for an extension.
  const struct {
    const char* gameFile;
    const char* ini;    // "" for none
    const char* debug;  // "" for none
  } cases[] = {
      {"game.win", "", "game.kwdebug"},
      {"C:\\games\\tw\\data", "C:\\games\\tw/options.ini", ""},
      {"/home/p/.local/bin/tarnwhistle", "/home/p/.local/bin/options.ini", ""},
      {"/srv/a.b/data.win", "/srv/a.b/options.ini", "/srv/a.b/data.kwdebug"},
  };
  for (const auto& c : cases) {
    Seen() = Paths{};
    Archive_SetGameFile(c.gameFile);
    Run();
    EXPECT_EQ(Seen().iniChecks, c.ini[0] ? std::vector<std::string>{c.ini} : std::vector<std::string>{}) << c.gameFile;
    // The game file itself is looked up in the bundle first, then the debug file.
    std::vector<std::string> bundle{c.gameFile};
    if (c.debug[0] != '\0') bundle.emplace_back(c.debug);
    EXPECT_EQ(Seen().bundleChecks, bundle) << c.gameFile;
    // No image is found in these cases, so what each run recorded is cleared before the next one.
    Recorded() = archfix::Events{};
  }
}

// Ignores the path and copies the bytes into a block from the runtime's allocator, so the loader
// gets memory separate from the test's own.
uint8_t* ReadFromSaveArea(const char*, size_t* size) {
  auto* block = static_cast<uint8_t*>(MEMORY_ALLOC(CarriedImage().size(), false));
  std::memcpy(block, CarriedImage().data(), CarriedImage().size());
  *size = CarriedImage().size();
  return block;
}
// Prefixes the name, which lets the test tell a save-area path from the one it set.
char* SavePath(const char* path) { return String_Concat("/save/", path); }

TEST_F(RunnerLoadGameTest, AFileOutsideTheBundleComesFromTheSaveArea) {
  CarriedImage() = image_;
  g_ArchiveHooks.bundleFileExists = &NoBundleFile;
  g_ArchiveHooks.savePath = &SavePath;
  g_ArchiveHooks.readSaveFile = &ReadFromSaveArea;
  Archive_SetGameFile("saved.win");
  const std::string out = Run();
  // The stored game file becomes the path in the save area, not the name that was asked for.
  EXPECT_STREQ(g_Archive.gameFile, "/save/saved.win");
  ASSERT_NE(g_Archive.image, nullptr);
  EXPECT_EQ(g_Archive.size, image_.size());
  EXPECT_NE(out.find("Loaded File /save/saved.win("), std::string::npos) << out;
}

TEST_F(RunnerLoadGameTest, AMissingGameIsFatal) {
  const std::string missing = (dir_ / "missing.win").string();
  Archive_SetGameFile(missing.c_str());
  const std::string out = Run();
  EXPECT_EQ(g_Archive.image, nullptr);
  EXPECT_NE(out.find("FAILED to load File " + missing + "\n"), std::string::npos) << out;
  EXPECT_EQ(Recorded().boxes, std::vector<std::string>{"Unable to find game!!: " + missing});
  // The exit is recorded rather than carried out, which is why Run returns and the state can be
  // examined.
  EXPECT_EQ(Recorded().exits, std::vector<int>{1});

  // During a game change the game ends instead.
  Recorded() = archfix::Events{};
  // The same missing file now leads to one recorded game end and no exit code.
  g_ArchiveSettings.gameChangeInProgress = true;
  Run();
  EXPECT_TRUE(Recorded().exits.empty());
  EXPECT_EQ(Recorded().gameEnds, 1);
}

TEST_F(RunnerLoadGameTest, WithoutAGameFileTheUserIsAskedUnlessHeadless) {
  g_ArchiveHooks.askGameFile = &Ask;
  // No one can answer a question in a headless run, so the missing name leads straight to exit
  // code 1.
  g_ConsoleSettings.headless = true;
  Run();
  EXPECT_FALSE(Seen().askedAtAll);
  EXPECT_EQ(Recorded().exits, std::vector<int>{1});

  Recorded() = archfix::Events{};
  g_ConsoleSettings.headless = false;
  // Ask returns this path, and the loader then reads it like a game file that was set beforehand.
  Seen().asked = Write("picked.win", image_);
  const std::string out = Run();
  EXPECT_TRUE(Seen().askedAtAll);
  EXPECT_TRUE(Recorded().exits.empty());
  EXPECT_NE(out.find("RunnerLoadGame() - " + Seen().asked + "\n"), std::string::npos) << out;
  EXPECT_EQ(g_Archive.size, image_.size());
}

TEST_F(RunnerLoadGameTest, ADamagedDebugFileIsFatal) {
  const std::string game = Write("game.win", image_);
  // The sizes agree with each other: 10 is the 8-byte chunk header plus 2 data bytes. INST is
  // damaged because 2 bytes cannot hold its 4-byte first word.
  std::vector<uint8_t> debug = {'F', 'O', 'R', 'M', 10, 0, 0, 0, 'I', 'N', 'S', 'T', 2, 0, 0, 0, 1, 2};
  Write("game.kwdebug", debug);
  Archive_SetGameFile(game.c_str());
  Run();
  EXPECT_EQ(Recorded().exits, std::vector<int>{1});
  ASSERT_EQ(Recorded().boxes.size(), 1u);
  EXPECT_NE(Recorded().boxes[0].find("Damaged debug information file: chunk INST has no first word"), std::string::npos)
      << Recorded().boxes[0];
  EXPECT_EQ(g_Archive.debugInstances, nullptr);
}

// Two loads in one process: gameFile follows the latest, while returnPath keeps the file of the
// first load.
TEST_F(RunnerLoadGameTest, TheReturnPathIsTheFirstGameFile) {
  const std::string first = Write("first.win", image_);
  const std::string second = Write("second.win", image_);
  Archive_SetGameFile(first.c_str());
  Run();
  Archive_SetGameFile(second.c_str());
  Run();
  EXPECT_STREQ(g_Archive.gameFile, second.c_str());
  EXPECT_STREQ(g_Archive.returnPath, first.c_str());
}

}  // namespace
