// 10,000 particles of one type stepped and drawn each frame through a particle system, against a
// flat struct-of-arrays loop doing the same arithmetic (ageing, wiggled motion, size, alpha) and
// writing the same quads into the batcher. Each frame ends by reading a pixel back so the
// renderer's work is inside the measurement.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "draw/particles.h"
#include "gfx/batch.h"
#include "gfx/device_texture.h"
#include "gfx/frame.h"
#include "gfx/image_pack.h"
#include "gfx/texture_table.h"
#include "runtime/random.h"
#include "support/offscreen_device.h"

namespace {

constexpr int32_t kParticles = 10000;
// The life also sets the fade: after 1,000 frames alpha has only dropped from 1 to 0.999.
constexpr int32_t kLife = 1000000;  // nobody dies while measured: the count stays put

// Opens the device and builds the tables once for both benchmarks; later calls return the first
// result, a failure included.
bool Open() {
  static const bool opened = [] {
    if (!BenchGL_Open(640, 480)) return false;
    size_t size = 0;
    const uint8_t* pack = ImagePack_Runner(&size);
    EmbeddedImage_Init(pack, size);
    Particle_InitTables();
    ParticleShapes_CreateTextures();
    return true;
  }();
  return opened;
}

// The flat loop repeats these figures by hand (size 0.25, speed 0.2 to 0.5 with a wiggle of 0.1,
// any direction with a wiggle of 10, alpha 1 to 0), so a change here needs the same change there.
int32_t MakeType() {
  const int32_t t = ParticleType_Create();
  ParticleType_SetShape(t, 1);
  ParticleType_SetSize(t, 0.25f, 0.25f, 0, 0);
  ParticleType_SetSpeed(t, 0.2f, 0.5f, 0, 0.1f);
  ParticleType_SetDirection(t, 0, 360, 0, 10);
  ParticleType_SetLife(t, kLife, kLife);
  ParticleType_SetAlpha2(t, 1, 0);
  return t;
}

void BM_ParticleSystemStepAndDraw(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  Random_Seed(1);
  const int32_t t = MakeType();
  const int32_t s = ParticleSystem_Create(-1, true);
  // One particle per call, so that each gets a position of its own.
  for (int32_t i = 0; i < kParticles; ++i) ParticleSystem_CreateParticles(s, BenchGL_QuadX(i), BenchGL_QuadY(i), t, 1);
  for (auto _ : state) {
    Frame_Begin();
    ParticleSystem_Update(s);
    ParticleSystem_Draw(s);
    // Quads still waiting in the batch must be submitted before the read-back, or their drawing
    // would fall outside the frame's time.
    GraphicsFlush();
    BenchGL_Sync();
    Frame_End(false);
  }
  ParticleSystem_Destroy(s);
  ParticleType_Destroy(t);
}
BENCHMARK(BM_ParticleSystemStepAndDraw)->Unit(benchmark::kMillisecond);

// 24 bytes without padding (12 + 4 + 8), matching the stride passed to Graphics_Batch_AllocVerts.
struct Vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

// The same particles as plain arrays, stepped and drawn in one pass.
struct FlatParticles {
  // Index i is the same particle in each array; the seed shifts the phase of its wiggle.
  std::vector<int32_t> age, seed;
  std::vector<float> x, y, speed, direction, size, alpha;
};

// Triangle wave over p from 0 to 4: -1 at 0, 1 at 2, back to -1 at 4.
float Tri(double p) { return static_cast<float>((p > 2 ? 4 - p : p) - 1); }

void BM_FlatLoopBaseline(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  Random_Seed(1);
  FlatParticles f;
  for (int32_t i = 0; i < kParticles; ++i) {
    f.age.push_back(0);
    f.seed.push_back(static_cast<int32_t>(Random_Mod(100000)));
    f.x.push_back(BenchGL_QuadX(i));
    f.y.push_back(BenchGL_QuadY(i));
    f.speed.push_back(0.2f + static_cast<float>(Random_Uniform(0.3)));
    f.direction.push_back(static_cast<float>(Random_Uniform(360)));
    f.size.push_back(0.25f);
    f.alpha.push_back(1);
  }
  TextureEntry* e = Texture_Entry(ParticleShapes_Texture(1));
  // The device handle is read only after this call, as the texture may not have been created yet.
  Graphics_Texture_EnsureCreated(e->texture);
  const uint32_t texture = e->texture->texture;
  constexpr double kRad = 3.1415927 / 180.0;
  for (auto _ : state) {
    Frame_Begin();
    for (int32_t i = 0; i < kParticles; ++i) {
      const int32_t age = ++f.age[i];
      // A 24-frame cycle. Age 1 with seed 5 gives 16 / 6 = 2.67, Tri gives 0.33, and the direction
      // turns by 3.3 degrees.
      const double dir = f.direction[i] + 10 * Tri(((age + int64_t{f.seed[i]} * 3) % 24) / 6.0);
      const double speed = f.speed[i] + 0.1 * Tri(((age + int64_t{f.seed[i]} * 4) % 20) / 5.0);
      f.x[i] += static_cast<float>(std::cos(dir * kRad) * speed);
      // Subtracted, so that 90 degrees moves towards smaller y.
      f.y[i] -= static_cast<float>(std::sin(dir * kRad) * speed);
      // k runs from 0 to 2 over the life; the two halves meet at alpha 0.5.
      const double k = static_cast<double>(age) * 2 / kLife;
      f.alpha[i] = static_cast<float>(k < 1 ? (1 - k) * 1 + k * 0.5 : (2 - k) * 0.5);
      // Whole-pixel centre; the half side is 32 * 0.25 = 8 pixels.
      const float cx = std::trunc(f.x[i]), cy = std::trunc(f.y[i]), h = 32 * f.size[i];
      const uint32_t colour = static_cast<uint32_t>(f.alpha[i] * 255.0f) << 24 | 0xFFFFFF;
      // Six vertices make two triangles, with two corners written twice.
      auto* v = static_cast<Vertex*>(Graphics_Batch_AllocVerts(4, texture, 24, 6));
      v[0] = {cx - h, cy - h, 0, colour, 0, 0};
      v[1] = {cx + h, cy - h, 0, colour, 1, 0};
      v[2] = {cx + h, cy + h, 0, colour, 1, 1};
      v[3] = v[2];
      v[4] = {cx - h, cy + h, 0, colour, 0, 1};
      v[5] = v[0];
    }
    GraphicsFlush();
    BenchGL_Sync();
    Frame_End(false);
  }
}
BENCHMARK(BM_FlatLoopBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
