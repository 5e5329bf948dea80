// Whole frames as a player sees them: a 640 x 480 window, a room of N instances of one sprite (a soft
// disc, linear filter, alpha blend, a tint each) that move and bounce every step, drawn by the room's
// default instance draw and presented, against a plain GL program doing the same in the same process
// (one streaming buffer, one draw, straight to the window). Every frame ends with a wait for the GPU.
//   bench_sprite_room --benchmark_filter=LargestN     largest N at 60 fps, engine and plain program
//   bench_sprite_room --benchmark_filter=Small        10,000 sprites of 4 x 4
//   bench_sprite_room --benchmark_filter=Empty        an empty room against a clear and swap
//   bench_sprite_room --benchmark_filter=Sprites/     frame time at fixed N
//   bench_sprite_room --benchmark_filter=Walk         the room's instance walk into the batch, no device
//   bench_sprite_room --benchmark_filter=Compare      all of the above, room and plain program taking
//                                                     turns for five rounds: medians and min-max
// Runs on the offscreen video driver unless SDL_VIDEODRIVER says otherwise; Compare then runs itself
// again on the X11 driver when a display is named (DISPLAY, e.g. a virtual one: Xvfb :57) and
// prints both drivers' tables.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "draw/room_draw.h"
#include "draw/sprite.h"
#include "draw/sprite_lookup.h"
#include "draw/sprite_table.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/render_state_cache.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "platform/gl_device.h"
#include "platform/gl_plain_frame.h"
#include "platform/window_sdl.h"
#include "room/running_room.h"
#include "runtime/instance_ids.h"
#include "support/offscreen_device.h"
#include "tools/archive_writer.h"
#include "world/instance.h"
#include "world/object_type.h"

extern char** environ;

namespace {

constexpr int32_t kWidth = 640, kHeight = 480;
constexpr int32_t kBig = 32, kSmall = 4;
constexpr double kFrameBudgetMs = 1000.0 / 60.0;

// A white disc whose alpha falls off towards the rim.
std::vector<uint32_t> SoftDisc(int32_t size) {
  std::vector<uint32_t> p(static_cast<size_t>(size) * static_cast<size_t>(size));
  const float r = static_cast<float>(size) * 0.5f;
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - r, dy = static_cast<float>(y) + 0.5f - r;
      const float a = std::fmax(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / r);
      p[static_cast<size_t>(y * size + x)] = (static_cast<uint32_t>(a * 255.0f + 0.5f) << 24) | 0xFFFFFFu;
    }
  }
  return p;
}

uint32_t g_plainBig = 0, g_plainSmall = 0;

// Sprites 0 (32 x 32) and 1 (4 x 4), each one frame on its own page, read from an archive's SPRT chunk.
bool LoadSprites() {
  lumarc::ArchiveWriter w;
  std::vector<lumarc::TextureRegionSpec> regions;
  std::vector<lumarc::SpriteSpec> specs;
  for (int32_t size : {kBig, kSmall}) {
    std::vector<uint32_t> pixels = SoftDisc(size);
    const int32_t page =
        Texture_Create(size, size, reinterpret_cast<uint8_t*>(pixels.data()), size * size * 4);
    if (page < 0) return false;
    (size == kBig ? g_plainBig : g_plainSmall) = GLPlain_Texture(size, size, pixels.data(), true);
    lumarc::TextureRegionSpec region;
    const uint16_t s = static_cast<uint16_t>(size);
    const uint16_t fields[10] = {0, 0, s, s, 0, 0, s, s, s, s};
    for (int32_t i = 0; i < 10; ++i) region.fields[i] = fields[i];
    region.page = static_cast<int16_t>(page);
    regions.push_back(region);
    lumarc::SpriteSpec spec;
    spec.name = size == kBig ? "spr_disc" : "spr_dot";
    spec.width = spec.height = size;
    spec.frames = {static_cast<int32_t>(regions.size() - 1)};
    specs.push_back(spec);
  }
  w.TexturePages(regions);
  w.Sprites(specs);
  static lumarc::BuiltArchive built;  // the sprites keep pointing into it
  std::string error;
  if (!w.Build(&built, &error)) return false;
  for (const lumarc::ChunkPlacement& c : built.chunks) {
    if (c.tag == "SPRT") {
      return Sprite_LoadChunk(built.bytes.data() + c.dataOffset, c.size, built.bytes.data(), built.bytes.size()) &&
             Sprite_Get(1) != nullptr;
    }
  }
  return false;
}

Room* g_room = nullptr;

bool Open() {
  static const bool ready = [] {
    if (!BenchGL_Open(kWidth, kHeight) || !GLPlain_Init(PlatformWindow_Handle())) return false;
    Sprite_InitTable();
    if (!LoadSprites()) return false;
    Object_Init();
    Object_Add();
    InstanceIdTable_Init();
    InstanceQueues_Init();
    g_InstanceHooks.spriteExists = &Sprite_Exists;
    g_room = new Room();
    g_room->m_width = kWidth;
    g_room->m_height = kHeight;
    Room_SetCurrent(g_room, 0);
    g_ApplicationSurface.width = kWidth;
    g_ApplicationSurface.height = kHeight;
    Graphics_SetTextureInterpolation(true);
    return true;
  }();
  return ready;
}

// Where every sprite is and where it goes, the same for the room and the plain program.
struct Mover {
  float x, y, vx, vy;
  uint32_t bgr;
};
std::vector<Mover> g_movers;
float g_size = 0;

void MakeMovers(int32_t count, int32_t size) {
  g_size = static_cast<float>(size);
  g_movers.resize(static_cast<size_t>(count));
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (Mover& m : g_movers) {
    m.x = next() * (kWidth - g_size);
    m.y = next() * (kHeight - g_size);
    m.vx = next() * 4.0f - 2.0f;
    m.vy = next() * 4.0f - 2.0f;
    m.bgr = 0x404040u | static_cast<uint32_t>(next() * 16777215.0f);
  }
}

void Bounce(float* p, float* v, float limit) {
  *p += *v;
  if (*p < 0 || *p > limit) {
    *v = -*v;
    *p += 2 * *v;
  }
}

// The room's instances for the movers: one object, sprite 0 or 1, each tinted.
std::vector<CInstance*> g_instances;
void FillRoom(int32_t count, int32_t size) {
  MakeMovers(count, size);
  g_room->DeleteActiveInstances();
  g_instances.clear();
  for (const Mover& m : g_movers) {
    CInstance* inst = g_room->AddInstanceAtDepth(m.x, m.y, 0, 0);
    inst->m_visible = true;
    inst->m_spriteIndex = size == kBig ? 0 : 1;
    inst->m_imageXScale = inst->m_imageYScale = inst->m_imageAlpha = 1.0f;
    inst->m_imageBlend = m.bgr;
    g_instances.push_back(inst);
  }
}

// The room's step (every instance moves and bounces) and its frame, presented.
void RoomFrame() {
  for (CInstance* inst : g_instances) {
    Bounce(&inst->m_x, &inst->m_hspeed, static_cast<float>(kWidth) - g_size);
    Bounce(&inst->m_y, &inst->m_vspeed, static_cast<float>(kHeight) - g_size);
  }
  Frame_Begin();
  DrawRoom();
  Frame_End(true);
  GLDevice_Finish(g_Device);
}

std::vector<GLPlainSprite> g_plain;
void PlainFrame() {
  g_plain.resize(g_movers.size());
  for (size_t i = 0; i < g_movers.size(); ++i) {
    Mover& m = g_movers[i];
    Bounce(&m.x, &m.vx, static_cast<float>(kWidth) - g_size);
    Bounce(&m.y, &m.vy, static_cast<float>(kHeight) - g_size);
    const uint32_t argb = 0xFF000000u | ((m.bgr & 0xFF) << 16) | (m.bgr & 0xFF00u) | ((m.bgr >> 16) & 0xFF);
    g_plain[i] = {m.x, m.y, g_size, argb};
  }
  GLPlain_SpriteFrame(g_size == kBig ? g_plainBig : g_plainSmall, g_plain.data(),
                      static_cast<int32_t>(g_plain.size()));
  GLPlain_Finish();
}

void SetUp(bool room, int32_t count, int32_t size) {
  if (room) {
    FillRoom(count, size);
    for (size_t i = 0; i < g_instances.size(); ++i) {
      g_instances[i]->m_hspeed = g_movers[i].vx;
      g_instances[i]->m_vspeed = g_movers[i].vy;
    }
  } else {
    FillRoom(0, size);
    MakeMovers(count, size);
  }
}

double ProcessCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
          static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0);
}

double MeanFrameMs(bool room, int32_t frames) {
  const auto frame = room ? &RoomFrame : &PlainFrame;
  for (int32_t i = 0; i < 3; ++i) frame();
  const auto start = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < frames; ++i) frame();
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  return took.count() / frames;
}

// range(0): 1 the room, 0 the plain program; range(1): sprite count; range(2): sprite size;
// range(3): 1 linear filtering (the sprites'), 0 the engine's default of none.
void BM_Frame(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  Graphics_SetTextureInterpolation(state.range(3) != 0);
  const bool room = state.range(0) != 0;
  SetUp(room, static_cast<int32_t>(state.range(1)), static_cast<int32_t>(state.range(2)));
  const double before = ProcessCpuMs();
  for (auto _ : state) room ? RoomFrame() : PlainFrame();
  // The renderer's threads too: on a busy machine the time they take varies less than the wall clock.
  state.counters["all_threads_cpu_ms"] = (ProcessCpuMs() - before) / static_cast<double>(state.iterations());
  SetUp(room, 0, kBig);
  Graphics_SetTextureInterpolation(true);
}
BENCHMARK(BM_Frame)
    ->ArgNames({"room", "sprites", "size", "linear"})
    ->ArgsProduct({{1, 0}, {500, 1000, 1500}, {kBig}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->Name("Sprites");
BENCHMARK(BM_Frame)
    ->ArgNames({"room", "sprites", "size", "linear"})
    ->ArgsProduct({{1, 0}, {10000}, {kSmall}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->Name("Small");
BENCHMARK(BM_Frame)
    ->ArgNames({"room", "sprites", "size", "linear"})
    ->ArgsProduct({{1, 0}, {0}, {kBig}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->Name("Empty");

// The main thread's own share of a frame: the room's draw (instance walk, draw choice, batch) with
// the device taken away so nothing reaches the renderer, whose time drowns this on a software one.
void BM_Walk(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  SetUp(true, static_cast<int32_t>(state.range(0)), kSmall);
  RoomFrame();  // leaves the whole window as the visible area: nothing is culled
  GfxDevice* const device = g_Device;
  g_Device = nullptr;
  const double before = ProcessCpuMs();
  for (auto _ : state) DrawRoom();
  state.counters["all_threads_cpu_ms"] = (ProcessCpuMs() - before) / static_cast<double>(state.iterations());
  g_Device = device;
  Graphics_Batch_EndFrame();
  SetUp(true, 0, kBig);
}
BENCHMARK(BM_Walk)->ArgName("sprites")->Arg(10000)->Unit(benchmark::kMicrosecond)->Name("Walk");

// The largest N of 32 x 32 sprites whose mean frame fits a sixtieth of a second, by bisection
// (each probe the mean of 40 frames); reported in the counter N60.
void BM_LargestN(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  const bool room = state.range(0) != 0;
  for (auto _ : state) {
    int32_t low = 0, high = 16384;
    while (high - low > 16) {
      const int32_t mid = (low + high) / 2;
      SetUp(room, mid, kBig);
      if (MeanFrameMs(room, 40) <= kFrameBudgetMs) low = mid; else high = mid;
    }
    state.counters["N60"] = low;
  }
  SetUp(room, 0, kBig);
}
BENCHMARK(BM_LargestN)->ArgName("room")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

// The largest N of 32 x 32 sprites at 60 fps by bisection (each probe the mean of 40 frames).
int32_t LargestN(bool room) {
  int32_t low = 0, high = 16384;
  while (high - low > 16) {
    const int32_t mid = (low + high) / 2;
    SetUp(room, mid, kBig);
    if (MeanFrameMs(room, 40) <= kFrameBudgetMs) low = mid; else high = mid;
  }
  return low;
}

double FixedFrameMs(bool room, int32_t count, int32_t size, int32_t frames) {
  SetUp(room, count, size);
  return MeanFrameMs(room, frames);
}

struct Spread {
  double median, min, max;
};
Spread SpreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return {n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back()};
}

// Every figure of the comparison, the room and the plain program one after the other within each of
// five rounds, so that a change in the machine's load falls on both. The ratios are the room's figure
// over the plain program's per round. Pin it to two cores (taskset -c 2,3, LP_NUM_THREADS=2) to
// compare with earlier runs.
void BM_Compare(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  struct Measure {
    const char* name;
    std::function<double(bool)> run;
    bool larger_is_better;
  };
  const Measure measures[] = {
      {"N60 (32 x 32)", [](bool room) { return static_cast<double>(LargestN(room)); }, true},
      {"ms/frame, 1,000 of 32 x 32", [](bool room) { return FixedFrameMs(room, 1000, kBig, 100); }, false},
      {"ms/frame, 10,000 of 4 x 4", [](bool room) { return FixedFrameMs(room, 10000, kSmall, 100); }, false},
      {"ms/frame, empty", [](bool room) { return FixedFrameMs(room, 0, kBig, 400); }, false},
  };
  constexpr int32_t kRounds = 5;
  std::vector<double> room[4], plain[4], ratio[4];
  // The machine's load over the last minute, before and after: figures from a busy machine say so.
  double loadBefore[3] = {}, loadAfter[3] = {};
  getloadavg(loadBefore, 3);
  for (auto _ : state) {
    for (int32_t r = 0; r < kRounds; ++r) {
      for (int32_t m = 0; m < 4; ++m) {
        // Who goes first alternates too.
        const bool roomFirst = (r % 2) == 0;
        const double first = measures[m].run(roomFirst);
        const double second = measures[m].run(!roomFirst);
        room[m].push_back(roomFirst ? first : second);
        plain[m].push_back(roomFirst ? second : first);
        ratio[m].push_back(room[m].back() / plain[m].back());
      }
    }
  }
  SetUp(true, 0, kBig);
  std::printf("\n%-28s %26s %26s %22s\n", "median [min-max]", "room", "plain", "room / plain");
  for (int32_t m = 0; m < 4; ++m) {
    const Spread a = SpreadOf(room[m]), b = SpreadOf(plain[m]), q = SpreadOf(ratio[m]);
    std::printf("%-28s %9.3f [%6.3f-%6.3f] %9.3f [%6.3f-%6.3f] %6.2f [%4.2f-%4.2f] %s\n", measures[m].name, a.median,
                a.min, a.max, b.median, b.min, b.max, q.median, q.min, q.max,
                measures[m].larger_is_better ? "(larger is better)" : "");
    state.counters[std::string("ratio ") + std::to_string(m)] = q.median;
  }
  std::printf("ratio 0: N60, 1: 1,000 sprites, 2: 10,000 small, 3: empty\n");
  getloadavg(loadAfter, 3);
  // BenchGL_Open names the offscreen driver when nothing else is asked for.
  const char* named = std::getenv("SDL_VIDEODRIVER");
  const char* driver = named != nullptr ? named : "offscreen";
  std::printf("video driver %s; load average (1 min) before %.2f, after %.2f\n", driver, loadBefore[0],
              loadAfter[0]);
  std::fflush(stdout);
  // The same comparison on the X11 driver, in a process of its own (one video driver a process).
  const char* display = std::getenv("DISPLAY");
  if (std::strcmp(driver, "offscreen") == 0 && display != nullptr && display[0] != 0) {
    std::string self = "/proc/self/exe";
    char filter[] = "--benchmark_filter=Compare";
    char* argv[] = {self.data(), filter, nullptr};
    std::vector<std::string> env = {"SDL_VIDEODRIVER=x11"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0) envp.push_back(*e);
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
    } else {
      std::printf("the X11 run did not start\n");
    }
  }
}
BENCHMARK(BM_Compare)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
