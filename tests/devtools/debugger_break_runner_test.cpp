// The debugger against the program itself: the bytecode fixture game started with -debugger waits
// for the debugger, runs when told, stops at a breakpoint in its Step code, shows its instance and
// runs to its end once the breakpoint is cleared; with the source lines of its debug file, each step
// mode stops on the next line.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "debugger_link_support.h"
#include "tools/vmasm.h"

extern char** environ;

using namespace debuglink;

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<uint8_t> U64Bytes(uint64_t v) { return Words({static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)}); }

// The program, started by the test and ended by the test only when it overstays (by its own id).
class Program {
 public:
  Program(const fs::path& dir, int32_t port) : dir_(dir) {
    std::vector<std::string> words = {LUMENAR_PROGRAM, "-game", LUMENAR_BYTECODE_ARCHIVE, "-headless",
                                      "-debugger",     std::to_string(port),
                                      "-output",       (dir / "output.txt").string()};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.rfind("SDL_VIDEODRIVER=", 0) != 0 && entry.rfind("SDL_AUDIODRIVER=", 0) != 0) env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    const std::string err = (dir / "stderr.txt").string();
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, words[0].c_str(), &files, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&files);
  }
  ~Program() {
    if (pid_ != 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Started() const { return pid_ != 0; }
  // The login token the program prints on standard error; 0 when none came within 20 s.
  uint32_t Token() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      const std::string text = ReadFile(dir_ / "stderr.txt");
      const size_t at = text.find("login token ");
      if (at != std::string::npos && text.size() >= at + 20) {
        return static_cast<uint32_t>(std::strtoul(text.substr(at + 12, 8).c_str(), nullptr, 16));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
  }
  // The exit status once it ends by itself (at most 30 s); -1 when it did not.
  int Wait() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  std::string Output() const { return ReadFile(dir_ / "output.txt"); }

 private:
  fs::path dir_;
  pid_t pid_ = 0;
};

}  // namespace

TEST(debugger_break_runner, TheGameWaitsStopsAtABreakpointAndRunsOnWhenTold) {
  const fs::path dir = fs::temp_directory_path() / ("debugger_runner_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const int32_t port = FreeLoopbackPort();
  Program program(dir, port);
  ASSERT_TRUE(program.Started());
  const uint32_t token = program.Token();
  ASSERT_NE(token, 0u) << ReadFile(dir / "stderr.txt");

  // The Step code is code 1; its first instruction is where the breakpoint goes.
  const uint64_t step = uint64_t{2} << 32;
  const std::vector<uint8_t> callStack = Packet(11, Words({0}));
  const std::vector<uint8_t> breakpoint = [&] {
    std::vector<uint8_t> b = Words({1});
    const std::vector<uint8_t> h = U64Bytes(step);
    b.insert(b.end(), h.begin(), h.end());
    PutU32(&b, 1);
    return b;
  }();
  std::vector<uint8_t> cleared = breakpoint;
  cleared[12] = 0;
  const std::vector<std::string> commands = {
      "connect",
      "login " + Hex(Login(token)),
      Until(callStack, {{12, Words({1})}}),  // held before the first room
      "quiet " + Hex(Packet(9, breakpoint)),
      "quiet " + Hex(Packet(4)),
      Until(callStack, {{12, Words({1})}, {28, U64Bytes(step)}}),
      "request " + Hex(Packet(7, Words({1, 100001}))),
      "quiet " + Hex(Packet(9, cleared)),
      "quiet " + Hex(Packet(4)),
      Until(callStack, {{12, Words({0})}}),
      "close",
  };
  const ClientRun run = RunClient(port, commands, false);
  EXPECT_EQ(program.Wait(), 0) << "the game ends by itself";
  const std::string output = program.Output();
  fs::remove_all(dir);

  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.lines.size(), commands.size()) << testing::PrintToString(run.lines);
  EXPECT_EQ(run.lines[2].rfind("REPLY ", 0), 0u) << "held while waiting";
  ASSERT_EQ(run.lines[5].rfind("REPLY ", 0), 0u) << "stopped in the Step code";
  Reply held(FromHex(run.lines[5].substr(6)));
  held.Bytes(36);
  EXPECT_EQ(held.U32(), 0u) << "at its first instruction";
  EXPECT_EQ(held.U32(), 100001u) << "self";

  ASSERT_EQ(run.lines[6].rfind("REPLY ", 0), 0u);
  Reply instance(FromHex(run.lines[6].substr(6)));
  instance.Bytes(12);
  EXPECT_EQ(instance.U32(), 1u);
  EXPECT_EQ(instance.U32(), 100001u);
  EXPECT_EQ(instance.U32(), 1u) << "found";
  EXPECT_EQ(instance.U32(), 100001u) << "the record's id";
  EXPECT_EQ(instance.U32(), 0u) << "object_index";
  EXPECT_EQ(instance.F32(), 0.0f) << "x, where the room places it";

  EXPECT_EQ(run.lines[9].rfind("REPLY ", 0), 0u) << "runs on";
  EXPECT_NE(output.find("...Waiting for debugger to connect..."), std::string::npos) << output;
  EXPECT_NE(output.find("6765"), std::string::npos) << "the first room ran its Create code";
}

namespace {

// The fixture's units as vmasm assembles them (the debug file's lines come from the same text).
vmasm::Program FixtureProgram() {
  vmasm::Program program;
  std::string error;
  EXPECT_TRUE(vmasm::Assemble(ReadFile(LUMENAR_BYTECODE_SOURCE), &program, &error)) << error;
  return program;
}

// Where the call stack says the held run is: its unit's handle at 28, the next instruction at 36.
std::string HeldAt(const std::vector<uint8_t>& callStack, uint64_t unit, uint32_t offset) {
  return Until(callStack, {{12, Words({1})}, {28, U64Bytes(unit)}, {36, Words({offset})}});
}

}  // namespace

// Held at the Step code's first line, a step into stops in the script it calls, a step out back in
// the Step code after the call, and two steps over at the start of each of its next two lines.
TEST(debugger_step_modes, IntoOutAndOverEachStopOnTheNextLine) {
  const vmasm::Program program = FixtureProgram();
  const int32_t stepIndex = program.UnitIndex("obj_square_Step");
  const int32_t sizeIndex = program.UnitIndex("step_size");
  ASSERT_GE(stepIndex, 0);
  ASSERT_GE(sizeIndex, 0);
  const vmasm::Unit& step = program.units[static_cast<size_t>(stepIndex)];
  ASSERT_EQ(step.lines.size(), 3u);
  // The first line calls step_size; the run comes back to the instruction after the call.
  uint32_t afterCall = 0;
  for (size_t w = 0; w < step.words.size() && afterCall == 0; ++w) {
    if ((step.words[w] >> 24) == 217) afterCall = static_cast<uint32_t>(w * 4 + 8);
  }
  ASSERT_GT(afterCall, step.lines[0].first);
  ASSERT_LT(afterCall, step.lines[1].first);
  const uint64_t stepUnit = static_cast<uint64_t>(stepIndex + 1) << 32;
  const uint64_t sizeUnit = static_cast<uint64_t>(sizeIndex + 1) << 32;

  const fs::path dir = fs::temp_directory_path() / ("debugger_steps_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const int32_t port = FreeLoopbackPort();
  Program game(dir, port);
  ASSERT_TRUE(game.Started());
  const uint32_t token = game.Token();
  ASSERT_NE(token, 0u) << ReadFile(dir / "stderr.txt");

  const std::vector<uint8_t> callStack = Packet(11, Words({0}));
  // The breakpoint at the Step code's first line, on or off.
  auto breakpoints = [&](uint32_t on) {
    std::vector<uint8_t> b = Words({1});
    const std::vector<uint8_t> h = U64Bytes(stepUnit + step.lines[0].first);
    b.insert(b.end(), h.begin(), h.end());
    PutU32(&b, on);
    return Packet(9, b);
  };
  auto stepMode = [](uint32_t mode) { return "quiet " + Hex(Packet(6, Words({mode}))); };
  const std::vector<std::string> commands = {
      "connect",
      "login " + Hex(Login(token)),
      Until(callStack, {{12, Words({1})}}),  // held before the first room
      "request " + Hex(Packet(21)),
      "quiet " + Hex(breakpoints(1)),
      "quiet " + Hex(Packet(4)),
      HeldAt(callStack, stepUnit, step.lines[0].first),
      "quiet " + Hex(breakpoints(0)),
      stepMode(0),
      HeldAt(callStack, sizeUnit, 0),
      stepMode(2),
      HeldAt(callStack, stepUnit, afterCall),
      stepMode(1),
      HeldAt(callStack, stepUnit, step.lines[1].first),
      stepMode(1),
      HeldAt(callStack, stepUnit, step.lines[2].first),
      "quiet " + Hex(Packet(4)),
      Until(callStack, {{12, Words({0})}}),
      "close",
  };
  const ClientRun run = RunClient(port, commands, false);
  EXPECT_EQ(game.Wait(), 0) << "the game ends by itself";
  const std::string debugFile = ReadFile(fs::path(LUMENAR_BYTECODE_ARCHIVE).replace_extension(".kwdebug"));
  fs::remove_all(dir);

  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.lines.size(), commands.size()) << testing::PrintToString(run.lines);
  // The link hands the debugger the debug file the game loaded.
  ASSERT_EQ(run.lines[3].rfind("REPLY ", 0), 0u);
  Reply kwdebug(FromHex(run.lines[3].substr(6)));
  kwdebug.Bytes(8);
  EXPECT_EQ(kwdebug.Bytes(debugFile.size()), std::vector<uint8_t>(debugFile.begin(), debugFile.end()));
  const char* const stops[] = {"the breakpoint", "into step_size", "out after the call", "over to the second line",
                               "over to the third line"};
  for (size_t i = 0; i < 5; ++i) {
    const size_t line = i == 0 ? 6 : 7 + 2 * i;
    EXPECT_EQ(run.lines[line].rfind("REPLY ", 0), 0u) << stops[i] << ": " << run.lines[line];
  }
  EXPECT_EQ(run.lines[17].rfind("REPLY ", 0), 0u) << "runs on";
}
