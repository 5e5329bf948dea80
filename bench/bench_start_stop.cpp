// Start-up and stop of the built program with its own game, with the sound device and with
// -noaudio, the two taking turns for five rounds: start is the launch to the line the runner prints
// as it enters its main loop (just before the first step), stop is SIGTERM to the process's exit.
// Prints medians and min-max of each and the ratios of the medians:
//   bench_start_stop --benchmark_filter=Compare
// The sound device is SDL's dummy driver unless SDL_AUDIODRIVER says otherwise ("disk" writes the
// samples to a file); the save area is a folder of its own under /tmp.
// FirstFrame takes turns between the program in a window (-noaudio) and bench_startup's bare SDL
// window with one GL frame, each from its launch to its line ("Entering main loop.", "first
// frame"), on the offscreen video driver and, when a display is named (DISPLAY), on X11:
//   bench_start_stop --benchmark_filter=FirstFrame
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Times {
  double startMs = -1;
  double stopMs = -1;
};

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// One run: launch, wait for the main loop's line on standard output, SIGTERM, wait for the exit.
Times RunOnce(bool sound, std::string* failure) {
  Times times;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    *failure = "pipe";
    return times;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> words = {LUMENAR_PROGRAM, "-headless", "-debugoutput", "/dev/stdout"};
  if (!sound) words.push_back("-noaudio");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const Clock::time_point launched = Clock::now();
  const int spawned = posix_spawn(&pid, LUMENAR_PROGRAM, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    *failure = "cannot start " LUMENAR_PROGRAM;
    return times;
  }
  const std::string marker = "Entering main loop.";
  std::string seen;
  char buf[4096];
  bool ended = false;
  while (times.startMs < 0 && !ended) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) {
      ended = true;
      break;
    }
    seen.append(buf, static_cast<size_t>(n));
    if (seen.find(marker) != std::string::npos) times.startMs = MsSince(launched);
    if (seen.size() > 65536) seen.erase(0, seen.size() - marker.size());
  }
  if (times.startMs < 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(out[0]);
    *failure = "no main loop within 20 s";
    return times;
  }
  const Clock::time_point stopped = Clock::now();
  kill(pid, SIGTERM);
  // The exit is what counts; meanwhile what it still prints is drained so it never blocks on a
  // full pipe.
  int status = 0;
  bool open = true;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    pollfd p{out[0], POLLIN, 0};
    if (!open || poll(&p, 1, 1) <= 0) {
      if (!open) usleep(200);
      continue;
    }
    open = read(out[0], buf, sizeof buf) > 0;
  }
  times.stopMs = MsSince(stopped);
  close(out[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) *failure = "the run did not end with code 0";
  return times;
}

struct Spread {
  double median, min, max;
};

Spread SpreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  const double median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return {median, v.front(), v.back()};
}

// Milliseconds from the launch of `words` to `marker` on its standard output (-1: not within
// 20 s); the process is killed then.
double MsToMarker(const std::vector<std::string>& words, const std::vector<std::string>& env,
                  const std::string& marker) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> argvText = words;
  std::vector<char*> argv;
  for (std::string& w : argvText) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText = env;
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0) envp.push_back(*e);
  }
  envp.push_back(nullptr);
  pid_t pid = -1;
  const Clock::time_point launched = Clock::now();
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return -1;
  }
  double ms = -1;
  std::string seen;
  char buf[4096];
  while (ms < 0) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
    if (seen.find(marker) != std::string::npos) ms = MsSince(launched);
    if (seen.size() > 65536) seen.erase(0, seen.size() - marker.size());
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(out[0]);
  return ms;
}

void BM_FirstFrame(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const std::string area = "/tmp/lumenar_bench_first_frame_" + std::to_string(getpid());
  std::filesystem::create_directories(area);
  setenv("XDG_DATA_HOME", area.c_str(), 1);
  std::vector<std::string> drivers = {"offscreen"};
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && display[0] != 0) drivers.push_back("x11");
  const std::vector<std::string> runner = {LUMENAR_PROGRAM, "-noaudio", "-debugoutput", "/dev/stdout"};
  const std::vector<std::string> bare = {LUMENAR_STARTUP_PROGRAM, "--benchmark_filter=BareWindow"};
  constexpr int kRounds = 7;
  double loadBefore[3] = {}, loadAfter[3] = {};
  getloadavg(loadBefore, 3);
  std::printf("\n%-12s %26s %26s %20s\n", "ms, median", "program to its first step", "bare window, one frame",
              "ratio [min-max]");
  for (auto _ : state) {
    for (const std::string& driver : drivers) {
      const std::vector<std::string> env = {"SDL_VIDEODRIVER=" + driver};
      MsToMarker(runner, env, "Entering main loop.");  // the page cache's warm-up
      MsToMarker(bare, env, "first frame");
      std::vector<double> ours, plain, ratio;
      for (int round = 0; round < kRounds; ++round) {
        double a = 0, b = 0;
        if (round % 2 == 0) {
          a = MsToMarker(runner, env, "Entering main loop.");
          b = MsToMarker(bare, env, "first frame");
        } else {
          b = MsToMarker(bare, env, "first frame");
          a = MsToMarker(runner, env, "Entering main loop.");
        }
        if (a < 0 || b < 0) {
          state.SkipWithError(a < 0 ? "the program did not reach its main loop" : "the bare window did not start");
          return;
        }
        ours.push_back(a);
        plain.push_back(b);
        ratio.push_back(a / b);
      }
      const Spread o = SpreadOf(ours), p = SpreadOf(plain), q = SpreadOf(ratio);
      std::printf("%-12s %8.1f (%6.1f-%6.1f)    %8.1f (%6.1f-%6.1f)    %6.2f [%4.2f-%4.2f]\n", driver.c_str(), o.median,
                  o.min, o.max, p.median, p.min, p.max, q.median, q.min, q.max);
      state.counters["ratio_" + driver] = q.median;
    }
  }
  getloadavg(loadAfter, 3);
  std::printf("%d rounds each; load average (1 min) before %.2f, after %.2f\n\n", kRounds, loadBefore[0],
              loadAfter[0]);
  std::error_code ignored;
  std::filesystem::remove_all(area, ignored);
}
BENCHMARK(BM_FirstFrame)->Name("FirstFrame")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Compare(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const std::string area = "/tmp/lumenar_bench_start_stop_" + std::to_string(getpid());
  std::filesystem::create_directories(area);
  setenv("XDG_DATA_HOME", area.c_str(), 1);
  constexpr int kRounds = 5;
  std::vector<double> start[2], stop[2];  // [0] -noaudio, [1] with sound
  for (auto _ : state) {
    // A warm-up pair: the first launch pays for the page cache.
    for (bool sound : {false, true}) {
      std::string failure;
      RunOnce(sound, &failure);
    }
    for (int round = 0; round < kRounds; ++round) {
      // Alternating which goes first, so neither always follows the other.
      const bool order[2] = {round % 2 == 1, round % 2 == 0};
      for (bool sound : order) {
        std::string failure;
        const Times t = RunOnce(sound, &failure);
        if (!failure.empty()) {
          state.SkipWithError(failure.c_str());
          return;
        }
        start[sound].push_back(t.startMs);
        stop[sound].push_back(t.stopMs);
      }
    }
  }
  const Spread s0 = SpreadOf(start[0]), s1 = SpreadOf(start[1]), t0 = SpreadOf(stop[0]), t1 = SpreadOf(stop[1]);
  std::printf("\n%-26s %22s %22s %8s\n", "ms (median, min-max)", "-noaudio", "sound", "ratio");
  std::printf("%-26s %8.1f (%5.1f-%5.1f) %8.1f (%5.1f-%5.1f) %8.2f\n", "start to the main loop", s0.median, s0.min,
              s0.max, s1.median, s1.min, s1.max, s1.median / s0.median);
  std::printf("%-26s %8.1f (%5.1f-%5.1f) %8.1f (%5.1f-%5.1f) %8.2f\n", "SIGTERM to exit", t0.median, t0.min, t0.max,
              t1.median, t1.min, t1.max, t1.median / t0.median);
  std::printf("sound driver: %s\n\n", std::getenv("SDL_AUDIODRIVER"));
  state.counters["start_noaudio_ms"] = s0.median;
  state.counters["start_sound_ms"] = s1.median;
  state.counters["stop_noaudio_ms"] = t0.median;
  state.counters["stop_sound_ms"] = t1.median;
  std::error_code ignored;
  std::filesystem::remove_all(area, ignored);
}
BENCHMARK(BM_Compare)->Name("Compare")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
