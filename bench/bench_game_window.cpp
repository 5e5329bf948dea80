// The game as a player runs it: the built program at its own 60 frames a second in its 512 x 512
// window on X11, as the share of one core its process takes (every thread, the renderer's too), on
// the title and in a room, against a plain SDL + GL program in the same kind of window that each
// frame uploads a 128 x 128 picture and draws it once over the window through a four-colour palette
// program, paced to 60 frames a second. Each is a process of its own, measured over the same span
// after it has settled; the three take turns for five rounds:
//   DISPLAY=:N bench_game_window --benchmark_filter=Compare
// BENCH_GAME_PROGRAM=<path> measures another build of the program instead of this tree's.
// The room is reached by playing back input recorded in this process with the game harness (the
// title's first choice, then the room's intro card).
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "game/support/game_harness.h"
#include "game_link.h"
#include "platform/gl_plain_frame.h"
#include "platform/window_sdl.h"
#include "support/rounds.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The plain program: runs until it is stopped.
void BM_PlainPaletteWindow(benchmark::State& state) {
  for (auto _ : state) {
    PlatformWindowDesc desc;
    desc.width = 512;
    desc.height = 512;
    desc.opengl = true;
    desc.visible = true;
    desc.title = "plain";
    if (!PlatformWindow_InitVideo() || !PlatformWindow_Create(desc) || !GLPlain_FirstFrame(PlatformWindow_Handle()) ||
        !GLPlain_Init(PlatformWindow_Handle())) {
      state.SkipWithError("no GL window");
      return;
    }
    // Key colours in bands that move a row a frame, so every upload is new.
    std::vector<uint32_t> picture(128 * 128);
    const uint32_t keys[4] = {0xFF000000u, 0xFF0000FFu, 0xFFFF0000u, 0xFFFF00FFu};
    const uint32_t palette[4] = {0x081820u, 0x346856u, 0x88C070u, 0xE0F8D0u};
    const uint32_t texture = GLPlain_Texture(128, 128, picture.data(), false);
    std::printf("first frame\n");
    std::fflush(stdout);
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int64_t frame = 0; frame < 60 * 600; ++frame) {
      PlatformEvent event;
      while (PlatformWindow_PollEvent(&event)) {
      }
      for (int32_t y = 0; y < 128; ++y) {
        for (int32_t x = 0; x < 128; ++x) {
          picture[static_cast<size_t>(y * 128 + x)] = keys[((x / 16) + (y + frame) / 8) & 3];
        }
      }
      GLPlain_PaletteFrame(texture, picture.data(), palette);
      next.tv_nsec += 16666667;
      if (next.tv_nsec >= 1000000000) {
        next.tv_nsec -= 1000000000;
        ++next.tv_sec;
      }
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
  }
}
BENCHMARK(BM_PlainPaletteWindow)->Name("PlainPaletteWindow")->Iterations(1);

// Processor time of every thread of a process, in nanoseconds.
double ProcessCpuNs(pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/task";
  double total = 0;
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return -1;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(folder + "/" + e->d_name + "/schedstat");
    double ns = 0;
    if (in >> ns) total += ns;
  }
  closedir(d);
  return total;
}

// Launches `words` with `env` added, waits for `marker` on its standard output, lets it run
// `settleMs` more, then answers the percent of one core it took over `spanMs`; -1 when it did not
// start or say its marker within 20 s.
double PercentOfOneCore(const std::vector<std::string>& words, const std::vector<std::string>& env,
                        const std::string& marker, int32_t settleMs, int32_t spanMs) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> argvText = words, envText = env;
  std::vector<char*> argv, envp;
  for (std::string& w : argvText) argv.push_back(w.data());
  argv.push_back(nullptr);
  for (std::string& e : envText) envp.push_back(e.data());
  for (char** e = environ; *e != nullptr; ++e) {
    const bool replaced = std::strncmp(*e, "SDL_VIDEODRIVER=", 16) == 0 || std::strncmp(*e, "XDG_DATA_HOME=", 14) == 0;
    if (!replaced) envp.push_back(*e);
  }
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return -1;
  }
  bool seen = false;
  std::string text;
  char buf[4096];
  const Clock::time_point launched = Clock::now();
  while (!seen && Clock::now() - launched < std::chrono::seconds(20)) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    seen = text.find(marker) != std::string::npos;
  }
  double percent = -1;
  if (seen) {
    // What it prints meanwhile is drained, so it never blocks on a full pipe.
    auto drainFor = [&](int32_t ms) {
      const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
      while (Clock::now() < end) {
        pollfd p{out[0], POLLIN, 0};
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        if (poll(&p, 1, left > 0 ? left : 0) > 0 && read(out[0], buf, sizeof buf) <= 0) {
          std::this_thread::sleep_until(end);
        }
      }
    };
    drainFor(settleMs);
    const double cpu0 = ProcessCpuNs(pid);
    const Clock::time_point t0 = Clock::now();
    drainFor(spanMs);
    const double cpu1 = ProcessCpuNs(pid);
    const double wallNs = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    if (cpu0 >= 0 && cpu1 >= 0) percent = (cpu1 - cpu0) / wallNs * 100.0;
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(out[0]);
  return percent;
}

// Input that takes the game from its title into the first room and past the room's intro: written
// by the game harness's run with -record, read back by the program with -playback.
bool RecordIntoTheRoom(const std::string& path) {
  gametest::GameHarness harness;
  harness.SetExtraArguments({"-record", path});
  if (!harness.Start()) return false;
  harness.Step(20);
  harness.Press(90);  // Z chooses the title's first entry, ESCAPE
  harness.Step(620);
  const bool inRoom = harness.Var("scene") == gapi::Value(script::scr_scene_explore) &&
                      std::string(harness.Var("state").Text()) == "explore";
  harness.Stop();
  return inRoom && std::filesystem::file_size(path) > 0;
}

void BM_Compare(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == 0) {
    state.SkipWithError("no display named (DISPLAY, e.g. a virtual one: Xvfb :57)");
    return;
  }
  const std::string area = "/tmp/lumenar_bench_game_window_" + std::to_string(getpid());
  std::filesystem::create_directories(area);
  const std::string recording = area + "/into_the_room.rec";
  if (!RecordIntoTheRoom(recording)) {
    state.SkipWithError("the recording into the room failed");
    return;
  }
  int32_t run = 0;
  // Every run starts on a save area of its own, as a first start does.
  auto env = [&] {
    const std::string saves = area + "/saves_" + std::to_string(run++);
    std::filesystem::create_directories(saves);
    return std::vector<std::string>{"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + saves};
  };
  // BENCH_GAME_PROGRAM names another build of the program to measure (an earlier one, say).
  const char* program = std::getenv("BENCH_GAME_PROGRAM");
  const std::vector<std::string> title = {program != nullptr ? program : LUMENAR_PROGRAM, "-noaudio", "-debugoutput",
                                          "/dev/stdout"};
  std::vector<std::string> room = title;
  room.insert(room.end(), {"-playback", recording});
  const std::vector<std::string> plain = {"/proc/self/exe", "--benchmark_filter=PlainPaletteWindow"};
  constexpr int32_t kSpanMs = 4000;
  constexpr int kRounds = 5;
  bool failed = false;
  auto measure = [&](const std::vector<std::string>& words, const char* marker, int32_t settleMs) {
    double p = PercentOfOneCore(words, env(), marker, settleMs, kSpanMs);
    // A launch on a machine this busy may stall past the wait once: it is said, and tried again.
    for (int32_t again = 0; p < 0 && again < 2; ++again) {
      std::fprintf(stderr, "%s %s did not reach \"%s\"; launched again\n", words[0].c_str(), words.back().c_str(),
                   marker);
      p = PercentOfOneCore(words, env(), marker, settleMs, kSpanMs);
    }
    failed = failed || p < 0;
    return p;
  };
  const double loadBefore = LoadAverage();
  PairRounds titleRounds{}, roomRounds{};
  for (auto _ : state) {
    titleRounds = MeasureInTurns(
        kRounds, [&] { return measure(title, "Entering main loop.", 1500); },
        [&] { return measure(plain, "first frame", 1500); });
    // The room's intro card takes the first 260 frames after the choice: 11 s are past it.
    roomRounds = MeasureInTurns(
        kRounds, [&] { return measure(room, "Entering main loop.", 11000); },
        [&] { return measure(plain, "first frame", 1500); });
  }
  const double loadAfter = LoadAverage();
  std::error_code ignored;
  std::filesystem::remove_all(area, ignored);
  if (failed) {
    state.SkipWithError("a program did not start or reach its main loop");
    return;
  }
  PrintPairHeader("% of one core, 60 fps, X11", "the game", "plain palette program");
  PrintPair("title", titleRounds);
  PrintPair("in the first room", roomRounds);
  std::printf("%d rounds, %d ms each; load average (1 min) before %.2f, after %.2f\n\n", kRounds, kSpanMs, loadBefore,
              loadAfter);
  std::fflush(stdout);
  state.counters["title_pct"] = titleRounds.ours.median;
  state.counters["room_pct"] = roomRounds.ours.median;
  state.counters["plain_pct"] = titleRounds.theirs.median;
}
BENCHMARK(BM_Compare)->Name("Compare")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
