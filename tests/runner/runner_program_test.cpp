// The lumenar program as a person starts it, and the start-up's unpacking of "@" files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "runner/startup.h"

namespace {

namespace fs = std::filesystem;

fs::path NewFolder(const std::string& name) {
  const fs::path dir = fs::path(testing::TempDir()) / ("lumenar_" + name + "_" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  return dir;
}

void Touch(const fs::path& path, const std::string& text = "x") { std::ofstream(path) << text; }

std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(UnpackAtFilesTest, MovesPlainNamesIntoFoldersAndNothingElse) {
  const fs::path dir = NewFolder("at");
  fs::create_directories(dir / "outside");
  Touch(dir / "a@b.txt", "ab");
  Touch(dir / "x@y@z.txt", "xyz");
  Touch(dir / "plain.txt");
  Touch(dir / ".hidden@h.txt");
  Touch(dir / "ro@r.txt");
  fs::permissions(dir / "ro@r.txt", fs::perms::owner_write, fs::perm_options::remove);
  Touch(dir / "..@escape.txt");
  Touch(dir / "@absolute.txt");
  Touch(dir / "double@@gap.txt");
  Touch(dir / "trailing@");
  fs::create_directories(dir / "folder@f");
  fs::create_symlink(dir / "plain.txt", dir / "link@l.txt");
  // A folder on the way that is a link leads out of the folder: not followed.
  fs::create_directory_symlink(dir / "outside", dir / "via");
  Touch(dir / "via@v.txt");
  // An existing target is never replaced.
  fs::create_directories(dir / "keep");
  Touch(dir / "keep" / "k.txt", "old");
  Touch(dir / "keep@k.txt", "new");

  EXPECT_EQ(UnpackAtFiles(dir.string().c_str()), 2);
  EXPECT_EQ(Read(dir / "a" / "b.txt"), "ab");
  EXPECT_EQ(Read(dir / "x" / "y" / "z.txt"), "xyz");
  EXPECT_FALSE(fs::exists(dir / "a@b.txt"));
  for (const char* stays : {"plain.txt", ".hidden@h.txt", "ro@r.txt", "..@escape.txt", "@absolute.txt",
                            "double@@gap.txt", "trailing@", "folder@f", "link@l.txt", "via@v.txt", "keep@k.txt"}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir / stays))) << stays;
  }
  EXPECT_FALSE(fs::exists(dir / "outside" / "v.txt"));
  EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.txt"));
  EXPECT_EQ(Read(dir / "keep" / "k.txt"), "old");
  fs::permissions(dir / "ro@r.txt", fs::perms::owner_write, fs::perm_options::add);
  fs::remove_all(dir);
}

// ---------------------------------------------------------------------------------------------
// The program

struct ProgramRun {
  int code;
  std::string out;
  std::string err;
};

// Runs the program with the arguments (already quoted for the shell) and environment prefix.
ProgramRun RunProgram(const std::string& environment, const std::string& arguments) {
  const fs::path dir = NewFolder("run");
  const fs::path out = dir / "out.txt";
  const fs::path err = dir / "err.txt";
  const std::string command = environment + " '" + std::string(LUMENAR_BINARY) + "' " + arguments + " >'" +
                              out.string() + "' 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  ProgramRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(out), Read(err)};
  fs::remove_all(dir);
  return r;
}

const char kBanner[] =
    "\n***************************************\n*     Tavi Games Runner v1.0(999)[r32908]    *\n"
    "***************************************\t \n";

// The start-up labels, each before its step, in this order.
void ExpectInOrder(const std::string& text, std::initializer_list<const char*> lines) {
  size_t at = 0;
  for (const char* line : lines) {
    const size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing \"" << line << "\" after offset " << at << " in:\n" << text;
    at = found + 1;
  }
}

TEST(LumenarProgramTest, HeadlessRunsTheFixtureUntilItsRoomCreationCodeAndExitsZero) {
  const fs::path dir = NewFolder("headless");
  const fs::path log = dir / "startup.log";
  const ProgramRun r = RunProgram("", "-headless -game '" + std::string(LUMENAR_FIXTURE_ARCHIVE) + "' -debugoutput '" +
                                   log.string() + "'");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.rfind(kBanner, 0), 0u) << r.out;
  const std::string text = Read(log);
  // The game file's folder, once, between two rows of 73 "#".
  const std::string row = std::string(73, '#') + "\n";
  const std::string pwd = row + "####!!!!$$$$$$ pwd - " + fs::path(LUMENAR_FIXTURE_ARCHIVE).parent_path().string() +
                          "/\n" + row + "RunnerLoadGame() - ";
  EXPECT_NE(text.find(pwd), std::string::npos) << text;
  EXPECT_EQ(text.find("$$$$$$ pwd"), text.rfind("$$$$$$ pwd"));
  ExpectInOrder(text, {"Create Error Form\n", "RunnerLoadGame: ", "Get Resolution\n", "InitRZLFunctions\n",
                       "HighScore..Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc..DS.."
                       "Sound..Physics..Gamepad..Buffers..Networking..Shaders..Tavi..Fini\n",
                       "Create Window\n", "Init Graphics\n", "IO Init\n", "Process Messages\n", "Splash!\n",
                       "Start Frame\n", "Part Create Textures\n", "Debug Init Remote Interface\n", "VM Init\n",
                       "Create Score Form\n", "Create Load Form\n", "Do The Work\n", "LoadGameData()\n",
                       "PrepareGame()\n", "Extension_Prepare() \n", "Code_Constant_Prepare() \n",
                       "Script_Prepare() \n", "TimeLine_Prepare() \n", "Object_Prepare() \n", "Room_Prepare() \n",
                       "Sound_Prepare() \n", "InitGraphics() \n", "Finished PrepareGame() \n", "Run_Start\n"});
  // -headless ends the process inside the first room, before the main loop.
  EXPECT_EQ(text.find("Entering main loop."), std::string::npos);
  fs::remove_all(dir);
}

TEST(LumenarProgramTest, WithAWindowItRunsFramesUntilTheFixtureEndsTheGame) {
  const fs::path dir = NewFolder("window");
  const fs::path log = dir / "startup.log";
  const ProgramRun r = RunProgram("SDL_VIDEODRIVER=offscreen", "-game '" + std::string(LUMENAR_FIXTURE_ARCHIVE) +
                                                            "' -debugoutput '" + log.string() + "'");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  ExpectInOrder(Read(log), {"Run_Start\n", "Entering main loop.\n"});
  EXPECT_NE(r.out.find("ends itself after"), std::string::npos) << r.out;
  fs::remove_all(dir);
}

TEST(LumenarProgramTest, TheSoundLibraryKeepsItsDiagnosticsOffTheTerminal) {
  // Forced onto the system sound library: without a sound card only our one fallback line shows.
  const ProgramRun r = RunProgram("SDL_AUDIODRIVER=alsa", "-headless -game '" + std::string(LUMENAR_FIXTURE_ARCHIVE) + "'");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << r.err;
  const std::string fallback = "No audio output devices found.  Will fallback to use dummy output.\n";
  const size_t at = r.err.find(fallback);
  if (at != std::string::npos) EXPECT_EQ(r.err, fallback);
}

TEST(LumenarProgramTest, WithoutADisplayItSaysSoAndFails) {
  const ProgramRun r = RunProgram("SDL_VIDEODRIVER=no-such-driver DISPLAY= WAYLAND_DISPLAY=", "");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
}

}  // namespace
