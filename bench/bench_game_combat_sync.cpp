// Reading a monster's fighting data from its frame (scr_ccombat_sync_monster: a scratch surface, the
// frame drawn into it, 240 single pixels read back, the first pieces made) beside drawing the same
// frame into a 128 x 72 surface and reading it back whole in one go. The ratio is what reading pixel
// by pixel costs; a reading must stay well inside one frame (16 ms). BM_FrameReadingAMonster against
// BM_FrameParked gives the same cost where the game pays it, in the Draw event of a frame.
//   bench_game_combat_sync
#include <benchmark/benchmark.h>

#include <vector>

#include "game/core/assets.h"
#include "game/support/game_harness.h"
#include "game_link.h"
#include "gfx/device.h"
#include "gfx/device_texture.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"

namespace {

bool StartFight(gametest::GameHarness* harness, benchmark::State& state) {
  if (!harness->Start()) {
    state.SkipWithError(harness->Error().c_str());
    return false;
  }
  harness->SetVar("scene", script::scr_scene_combat);
  harness->SetVar("state", "parked");
  harness->Step(2);
  return true;
}

void BM_SyncMonster(benchmark::State& state) {
  gametest::GameHarness harness;
  if (!StartFight(&harness, state)) return;
  int32_t monster = 0;
  for (auto _ : state) {
    harness.SetVar("cb_monster_load", monster);
    harness.Call(script::scr_ccombat_sync_monster);
    monster = (monster + 1) % 20;
  }
}
BENCHMARK(BM_SyncMonster)->Unit(benchmark::kMicrosecond);

void BM_DrawFrameAndReadItWhole(benchmark::State& state) {
  gametest::GameHarness harness;
  if (!StartFight(&harness, state)) return;
  gapi::Frame frame("bench", game::GameInstance(), game::GameInstance());
  const gapi::Value surface = bi::surface_create(128, 72);
  DeviceTexture* t = Texture_GetDeviceTexture(Surface_GetTexture(surface.Int()));
  std::vector<uint32_t> pixels(128 * 72);
  int32_t monster = 0;
  for (auto _ : state) {
    bi::surface_set_target(surface);
    bi::draw_sprite_ext(spr::spr_monsters, monster, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    bi::surface_reset_target();
    benchmark::DoNotOptimize(g_Device->ReadTexture(t->texture, 0, 0, 128, 72, pixels.data()));
    monster = (monster + 1) % 20;
  }
}
BENCHMARK(BM_DrawFrameAndReadItWhole)->Unit(benchmark::kMicrosecond);

void BM_FrameParked(benchmark::State& state) {
  gametest::GameHarness harness;
  if (!StartFight(&harness, state)) return;
  for (auto _ : state) harness.Step();
}
BENCHMARK(BM_FrameParked)->Unit(benchmark::kMicrosecond);

void BM_FrameReadingAMonster(benchmark::State& state) {
  gametest::GameHarness harness;
  if (!StartFight(&harness, state)) return;
  int32_t monster = 0;
  for (auto _ : state) {
    harness.SetVar("cb_monster_load", monster);
    harness.Step();
    monster = (monster + 1) % 20;
  }
}
BENCHMARK(BM_FrameReadingAMonster)->Unit(benchmark::kMicrosecond);

}  // namespace
