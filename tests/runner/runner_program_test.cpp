// The lumenar program as a person starts it, and the start-up's unpacking of "@" files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gfx/image_fixtures.h"
#include "runner/startup.h"
#include "tools/archive_manifest.h"
#include "tools/archive_writer.h"
#include "tools/vector_block.h"

extern char** environ;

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
                       "Sound..Physics..Gamepad..Buffers..Networking..Shaders..InitPushFunctions...Tavi..Fini\n",
                       "Create Window\n", "Init Graphics\n", "GR_D3D_Init()\n", "Background_InitTextures()\n",
                       "Sprite_InitTextures()\n", "Font_InitTextures()\n", "IO Init\n", "Process Messages\n", "Splash!\n",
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

// The carried archive with changes: each manifest text replaced in turn, and the empty raw
// chunks of some tags written by the archive writer instead.
struct ArchiveEdit {
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<std::pair<std::string, std::function<void(lumarc::ArchiveWriter*)>>> chunks;  // in archive order
};

fs::path WriteCarriedArchive(const fs::path& dir, const ArchiveEdit& edit) {
  const std::string folder = std::string(LUMENAR_FIXTURES_DIR) + "/carried";
  std::string text = Read(fs::path(folder) / "archive.txt");
  for (const auto& [from, to] : edit.texts) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  lumarc::ArchiveWriter w;
  std::string error;
  size_t at = 0;
  for (const auto& [tag, write] : edit.chunks) {
    const std::string marker = "chunk " + tag + " raw\nend\n";
    const size_t found = text.find(marker, at);
    EXPECT_NE(found, std::string::npos) << tag;
    EXPECT_TRUE(lumarc::Manifest_ReadText(text.substr(at, found - at), folder, &w, &error)) << error;
    write(&w);
    at = found + marker.size();
  }
  EXPECT_TRUE(lumarc::Manifest_ReadText(text.substr(at), folder, &w, &error)) << error;
  lumarc::BuiltArchive built;
  EXPECT_TRUE(w.Build(&built, &error)) << error;
  const fs::path path = dir / "game.win";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(built.bytes.data()),
                                             static_cast<std::streamsize>(built.bytes.size()));
  return path;
}

lumarc::TextureRegionSpec Region(uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
  lumarc::TextureRegionSpec r;
  const uint16_t f[10] = {x, y, w, h, 0, 0, w, h, w, h};
  std::copy(f, f + 10, r.fields);
  return r;
}

// A precise sprite and a font on one PNG page, and a shader.
ArchiveEdit WithAssets() {
  ArchiveEdit edit;
  edit.chunks.emplace_back("SPRT", [](lumarc::ArchiveWriter* w) {
    lumarc::SpriteSpec s;
    s.name = "spr_leaf";
    s.width = s.height = 8;
    s.bboxRight = s.bboxBottom = 7;
    s.frames = {0};
    s.masks = {std::vector<uint8_t>(8, 0x3C)};
    w->Sprites({s});
  });
  edit.chunks.emplace_back("SHDR", [](lumarc::ArchiveWriter* w) {
    lumarc::ShaderSpec shader;
    shader.name = "shd_plain";
    for (int t : {0, 2}) shader.texts[t] = "attribute vec3 in_Position;\nvoid main() { gl_Position = vec4(in_Position, 1.0); }\n";
    for (int t : {1, 3}) shader.texts[t] = "void main() { gl_FragColor = vec4(1.0); }\n";
    for (int t : {4, 5, 6, 7}) shader.texts[t] = "";
    w->Shaders({shader});
  });
  edit.chunks.emplace_back("FONT", [](lumarc::ArchiveWriter* w) {
    lumarc::FontSpec f;
    f.name = "fnt_small";
    f.region = 1;
    lumarc::FontGlyphSpec a;
    a.character = 'A';
    a.width = a.height = a.advance = 8;
    a.kerning = {{'A', -1}};
    f.glyphs = {a};
    w->Fonts({f});
  });
  edit.chunks.emplace_back("TPAG", [](lumarc::ArchiveWriter* w) { w->TexturePages({Region(0, 0, 8, 8), Region(8, 0, 8, 8)}); });
  edit.chunks.emplace_back("TXTR", [](lumarc::ArchiveWriter* w) {
    imagefix::PngSpec png;
    png.width = 16;
    png.height = 8;
    png.colourType = 6;
    png.rows.assign(16 * 8 * 4, 0xFF);
    lumarc::TextureSpec page;
    page.data = imagefix::MakePng(png);
    w->Textures({page});
  });
  return edit;
}

TEST(LumenarProgramTest, HeadlessRunOfAGameWithAssetsLeavesNothingForTheLeakCheck) {
  const fs::path dir = NewFolder("assets");
  const fs::path game = WriteCarriedArchive(dir, WithAssets());
  const ProgramRun r = RunProgram("ASAN_OPTIONS=detect_leaks=1:halt_on_error=1", "-headless -game '" + game.string() + "'");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
  fs::remove_all(dir);
}

// Texture pages of a few bytes that declare huge images: each is checked by the size it declares
// before anything is decoded. Without a window the device takes sides up to 8192.
TEST(LumenarProgramTest, PageBombsAreRefusedBeforeAnythingIsDecoded) {
  const struct {
    const char* what;
    int pages;
    uint32_t width, height;
    int code;
    const char* message;
  } cases[] = {
      {"pages wider than the device takes", 16, 16384, 4096, 0,
       "Texture page 15 is 16384 x 4096 pixels, larger than the 8192 this device takes: it is left out\n"},
      {"more pixels than an archive may hold", 9, 8192, 8192, 1,
       "the texture pages declare 2304 MiB of pixels, more than the 2048 MiB an archive may"},
  };
  for (const auto& c : cases) {
    const fs::path dir = NewFolder("pages");
    ArchiveEdit edit;
    const imagefix::Bytes page = imagefix::PngHeaderOnly(c.width, c.height);
    const int pages = c.pages;
    edit.chunks.emplace_back("TXTR", [page, pages](lumarc::ArchiveWriter* w) {
      w->Textures(std::vector<lumarc::TextureSpec>(static_cast<size_t>(pages), {0, 0, page}));
    });
    const fs::path game = WriteCarriedArchive(dir, edit);
    EXPECT_LT(fs::file_size(game), 8192u) << c.what;
    const ProgramRun r = RunProgram("", "-headless -game '" + game.string() + "'");
    EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
    fs::remove_all(dir);
  }
}

// A texture page that does not decode is said while TXTR loads, with a window (where the pages are
// decoded ahead on a worker) as without one, and the game still starts.
TEST(LumenarProgramTest, AnUndecodablePageIsReportedWhereTheTexturesLoad) {
  for (const bool headless : {false, true}) {
    const fs::path dir = NewFolder("badpage");
    ArchiveEdit edit = WithAssets();
    for (auto& [tag, write] : edit.chunks) {
      if (tag != "TXTR") continue;
      write = [](lumarc::ArchiveWriter* w) {
        imagefix::PngSpec png;
        png.width = 16;
        png.height = 8;
        png.colourType = 6;
        png.rows.assign(16 * 8 * 4, 0x5A);
        imagefix::Bytes good = imagefix::MakePng(png);
        imagefix::Bytes cut = good;
        cut.resize(cut.size() - 30);  // the image data end early
        w->Textures({{0, 0, cut}, {0, 0, good}});
      };
    }
    const fs::path game = WriteCarriedArchive(dir, edit);
    const fs::path log = dir / "startup.log";
    const ProgramRun r = RunProgram("SDL_VIDEODRIVER=offscreen", std::string(headless ? "-headless " : "") + "-game '" +
                                                                 game.string() + "' -debugoutput '" + log.string() + "'");
    EXPECT_EQ(r.code, 0) << headless << r.out << r.err;
    const std::string text = Read(log);
    ExpectInOrder(text, {"Process Chunk: TXTR", "ReadPNG :: a PNG error occured\n", "Process Chunk: ", "Run_Start\n"});
    const size_t first = text.find("ReadPNG :: a PNG error occured");
    EXPECT_EQ(text.find("ReadPNG :: a PNG error occured", first + 1), std::string::npos) << text;
    fs::remove_all(dir);
  }
}

// The program started directly (no shell between), its output in files of the folder, with
// SDL_VIDEODRIVER=offscreen and the rest of this process's environment; with SIGTERM and SIGINT
// blocked when asked (as a parent may hand them on).
pid_t SpawnProgram(const std::vector<std::string>& arguments, const fs::path& dir, bool stopsBlocked = false) {
  std::vector<std::string> words = {LUMENAR_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<std::string> variables = {"SDL_VIDEODRIVER=offscreen"};
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind("SDL_VIDEODRIVER=", 0) != 0) variables.push_back(*e);
  }
  std::vector<char*> environment;
  for (std::string& v : variables) environment.push_back(v.data());
  environment.push_back(nullptr);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (stopsBlocked) {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    posix_spawnattr_setsigmask(&attributes, &stops);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  }
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, LUMENAR_BINARY, &files, &attributes, argv.data(), environment.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  return spawned == 0 ? pid : -1;
}

// Whether the process still blocks SIGTERM (false once it has ended or unblocked it).
bool StopsBlocked(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigBlk:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1) & 1) != 0;
  }
  return false;
}

// Waits up to the time given for the program to end; -1 (and the program killed) when it did not,
// else its exit code (-2 when a signal ended it).
int WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// The carried archive without room creation code and without the instance that ends the game:
// it runs until something stops it.
ArchiveEdit RunsOn() {
  ArchiveEdit edit = WithAssets();
  edit.texts = {{"  word 0                      # creation code", "  word -1"},
                {"  label instances\n  word 1\n  at instance\n", "  label instances\n  word 0\n"}};
  return edit;
}

// SIGTERM and SIGINT end a run in order, with exit code 0, with a window and without one (where
// no window reads events).
TEST(LumenarProgramTest, StopSignalsEndARunWithCodeZero) {
  const struct {
    int signal;
    bool headless;
  } cases[] = {{SIGTERM, true}, {SIGINT, true}, {SIGTERM, false}};
  for (const auto [signal, headless] : cases) {
    const fs::path dir = NewFolder("signal");
    const fs::path game = WriteCarriedArchive(dir, RunsOn());
    const fs::path log = dir / "startup.log";
    std::vector<std::string> words = {"-game", game.string(), "-debugoutput", log.string()};
    if (headless) words.push_back("-headless");
    const pid_t pid = SpawnProgram(words, dir);
    ASSERT_GT(pid, 0);
    // Sent once frames are running.
    bool looping = false;
    for (int i = 0; i < 600 && !looping; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      looping = Read(log).find("Entering main loop.") != std::string::npos;
    }
    EXPECT_TRUE(looping) << Read(log);
    kill(pid, signal);
    const int code = WaitForExit(pid, std::chrono::seconds(30));
    EXPECT_EQ(code, 0) << "signal " << signal << "\n" << Read(dir / "out.txt") << Read(dir / "err.txt");
    fs::remove_all(dir);
  }
}

// A stop asked for at any moment is acted on: 50 ms after the start, and during a load that takes
// seconds (between its chunks), each run ends with exit code 0 within a second of the signal. The
// early signal is sent with both signals blocked in the mask the program inherits: under the
// sanitizers loading the program alone takes longer than 50 ms here, before any of its code can
// catch anything, and the blocked signal waits for the program to take it.
TEST(LumenarProgramTest, AStopDuringStartUpOrASlowLoadEndsTheRunWithinASecond) {
  // The slow load: 200 texture chunks, each a page that takes a while to decode (a few kilobytes
  // of a blank 1024 x 1024 image).
  ArchiveEdit slow = RunsOn();
  for (auto& [tag, write] : slow.chunks) {
    if (tag != "TXTR") continue;
    write = [](lumarc::ArchiveWriter* w) {
      imagefix::PngSpec png;
      png.width = png.height = 1024;
      png.colourType = 6;
      png.rows.assign(size_t{1024} * 1024 * 4, 0);
      lumarc::TextureSpec page;
      page.data = imagefix::MakePng(png);
      for (int i = 0; i < 200; ++i) w->Textures({page});
    };
  }
  const struct {
    const char* what;
    bool slowLoad;
    int afterMs;  // after the start, or after the load's first texture chunk
  } cases[] = {{"50 ms after the start", false, 50}, {"during a slow load", true, 100}};
  for (const auto& c : cases) {
    const fs::path dir = NewFolder("stop");
    const fs::path game = WriteCarriedArchive(dir, c.slowLoad ? slow : RunsOn());
    const fs::path log = dir / "startup.log";
    const pid_t pid =
        SpawnProgram({"-headless", "-game", game.string(), "-debugoutput", log.string()}, dir, !c.slowLoad);
    ASSERT_GT(pid, 0) << c.what;
    if (c.slowLoad) {
      bool loading = false;
      for (int i = 0; i < 3000 && !loading; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        loading = Read(log).find("Process Chunk: TXTR") != std::string::npos;
      }
      EXPECT_TRUE(loading) << c.what << "\n" << Read(log);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(c.afterMs));
    kill(pid, SIGTERM);
    // A signal held back counts from the moment the program lets it in.
    auto sent = std::chrono::steady_clock::now();
    while (!c.slowLoad && StopsBlocked(pid) && std::chrono::steady_clock::now() - sent < std::chrono::seconds(10)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!c.slowLoad) sent = std::chrono::steady_clock::now();
    const int code = WaitForExit(pid, std::chrono::seconds(10));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    EXPECT_EQ(code, 0) << c.what << "\n" << Read(dir / "out.txt") << Read(dir / "err.txt");
    EXPECT_LT(took.count(), 1000) << c.what;
    if (c.slowLoad) {
      // Stopped inside the load, not after it.
      EXPECT_EQ(Read(log).find("Run_Start"), std::string::npos) << c.what;
    }
    fs::remove_all(dir);
  }
}

// Archives damaged in a chunk after others were read: the run ends with code 1 and the damage
// named, and every exit frees what the chunks before made.
TEST(LumenarProgramTest, DamagedArchivesEndWithCodeOneAndLeaveNothingForTheLeakCheck) {
  auto replacing = [](const char* tag, std::function<void(lumarc::ArchiveWriter*)> write) {
    ArchiveEdit edit = WithAssets();
    bool found = false;
    for (auto& [t, w] : edit.chunks) {
      if (t == tag) w = write, found = true;
    }
    if (!found) edit.chunks.emplace_back(tag, write);
    return edit;
  };
  const auto vectorBomb = [](lumarc::ArchiveWriter* w) {
    lumarc::VectorDataSpec data;
    data.frames.resize(1);
    data.maskWidth = data.maskHeight = 8192;
    data.masks.assign(64, {0x7F});
    lumarc::SpriteSpec s;
    s.versioned = true;
    s.kind = 1;
    s.frames = {0};
    s.vectorData = lumarc::VectorData_Write(data);
    w->Sprites({s});
  };
  const auto pageBomb = [](lumarc::ArchiveWriter* w) {
    const imagefix::Bytes page = imagefix::PngHeaderOnly(8192, 8192);
    w->Textures(std::vector<lumarc::TextureSpec>(9, {0, 0, page}));
  };
  const auto shortFonts = [](lumarc::ArchiveWriter* w) { w->Raw("FONT", {5, 0, 0, 0}); };
  const auto shortShaders = [](lumarc::ArchiveWriter* w) { w->Raw("SHDR", {0xFF, 0xFF, 0, 0, 4, 0, 0, 0}); };
  const struct {
    const char* what;
    ArchiveEdit edit;
    const char* message;
  } cases[] = {
      {"a vector sprite of 4 GiB of masks", replacing("SPRT", vectorBomb),
       "Damaged data archive (chunk SPRT): sprite 0's vector masks and bitmaps need 4096 MiB"},
      {"texture pages of 2304 MiB", replacing("TXTR", pageBomb), "Damaged data archive (chunk TXTR): "},
      {"a font count past its chunk", replacing("FONT", shortFonts), "Damaged data archive (chunk FONT): "},
      {"a shader count past its chunk", replacing("SHDR", shortShaders), "Damaged data archive (chunk SHDR): "},
      {"an object count past its chunk", [] {
         ArchiveEdit e = WithAssets();
         e.texts = {{"chunk OBJT raw\n  word 1\n", "chunk OBJT raw\n  word 70000\n"}};
         return e;
       }(),
       "Damaged data archive (chunk OBJT): "},
  };
  for (const auto& c : cases) {
    const fs::path dir = NewFolder("damaged");
    const fs::path game = WriteCarriedArchive(dir, c.edit);
    EXPECT_LT(fs::file_size(game), 65536u) << c.what;
    const auto started = std::chrono::steady_clock::now();
    const ProgramRun r =
        RunProgram("ASAN_OPTIONS=detect_leaks=1:halt_on_error=1", "-headless -game '" + game.string() + "'");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << c.what;
    EXPECT_EQ(r.code, 1) << c.what << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_EQ(r.err.find("AddressSanitizer"), std::string::npos) << c.what << "\n" << r.err;
    fs::remove_all(dir);
  }
}

// A header of extreme values (every flag set, the collector among them; the largest ids): without
// a window the room creation code ends the run inside the room start, with one the frames run (the
// collector sweeping at each step) until the fixture ends the game. Either exit frees everything
// once, with exit code 0.
TEST(LumenarProgramTest, AnExtremeHeaderRunsAndExitsClean) {
  for (const bool headless : {true, false}) {
    const fs::path dir = NewFolder("extreme");
    ArchiveEdit edit = WithAssets();
    edit.texts = {{"  last_instance_id 100001", "  last_instance_id 4294967295"},
                  {"  last_tile_id 10000000", "  last_tile_id 4294967295"},
                  {"  flags 0x0\n", "  flags 0xFFFFFFFF\n"},
                  {"  steam_app_id 0", "  steam_app_id 4294967295"}};
    const fs::path game = WriteCarriedArchive(dir, edit);
    const ProgramRun r = RunProgram("SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=1:halt_on_error=1",
                                    std::string(headless ? "-headless " : "") + "-game '" + game.string() + "'");
    EXPECT_EQ(r.code, 0) << headless << "\n" << r.out << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << headless << "\n" << r.err;
    fs::remove_all(dir);
  }
}

TEST(LumenarProgramTest, TheSoundLibraryKeepsItsDiagnosticsOffTheTerminal) {
  // Forced onto the system sound library: without a sound card only our one fallback line shows.
  const ProgramRun r = RunProgram("SDL_AUDIODRIVER=alsa", "-headless -game '" + std::string(LUMENAR_FIXTURE_ARCHIVE) + "'");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << r.err;
  const std::string fallback = "No audio output devices found.  Will fallback to use dummy output.\n";
  const size_t at = r.err.find(fallback);
  if (at != std::string::npos) {
    EXPECT_EQ(r.err, fallback);
  }
}

// A window run takes only a driver that shows its window: the off-screen one when the user chose it,
// never as the video layer's fallback for a display without a server.
TEST(LumenarProgramTest, AWindowRunNeedsADisplayItCanReachOrTheDriverTheUserChose) {
  // A display number that no server answers on.
  const char* deadDisplay = ":97";
  if (fs::exists("/tmp/.X11-unix/X97")) GTEST_SKIP() << "a server listens on :97";
  const std::string game = " -game '" + std::string(LUMENAR_FIXTURE_ARCHIVE) + "'";
  const struct {
    const char* what;
    std::string environment;
    std::string arguments;
    bool runs;
  } cases[] = {
      {"a display without a server", std::string("env -u SDL_VIDEODRIVER WAYLAND_DISPLAY= DISPLAY=") + deadDisplay,
       game, false},
      {"no display at all", "env -u SDL_VIDEODRIVER -u DISPLAY -u WAYLAND_DISPLAY", game, false},
      {"a driver that does not exist", "env SDL_VIDEODRIVER=no-such-driver DISPLAY= WAYLAND_DISPLAY=", game, false},
      {"the off-screen driver chosen", std::string("env SDL_VIDEODRIVER=offscreen DISPLAY=") + deadDisplay, game,
       true},
      {"the off-screen driver last in the chosen list",
       std::string("env SDL_VIDEODRIVER=x11,offscreen WAYLAND_DISPLAY= DISPLAY=") + deadDisplay, game, true},
      {"-headless beside a dead display", std::string("env -u SDL_VIDEODRIVER DISPLAY=") + deadDisplay,
       " -headless" + game, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // With a display name set the desktop bus would try to start a session of its own.
    const ProgramRun r = RunProgram(c.environment + " DBUS_SESSION_BUS_ADDRESS=disabled:", c.arguments);
    EXPECT_EQ(r.err.find("Exception detected"), std::string::npos) << r.err;
    if (c.runs) {
      EXPECT_EQ(r.code, 0) << r.out << r.err;
      EXPECT_EQ(r.err.find("no display"), std::string::npos) << r.err;
      continue;
    }
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("Unable to open the game window: no display is available."), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("ends itself after"), std::string::npos) << "the game ran unseen:\n" << r.out;
  }
}

}  // namespace
