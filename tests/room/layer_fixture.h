// Test support for room layers: a room game (room_fixture.h) with the layer pools and ids back at
// their start, the layer slots of the world's interface filled and the layer system switched as
// asked, plus readers of a room's layers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "room/layers.h"
#include "room_fixture.h"

namespace layerfix {

class LayerGame {
 public:
  explicit LayerGame(bool layerSystem);
  ~LayerGame();
  LayerGame(const LayerGame&) = delete;
  LayerGame& operator=(const LayerGame&) = delete;
  roomfix::RoomGame& Rooms() { return rooms_; }

 private:
  // Destroyed after the rooms: their layers are back in the pools by then.
  struct PoolsGuard {
    ~PoolsGuard() { Layer_FreePools(); }
  };
  PoolsGuard pools_;
  bool savedVersion2_;
  roomfix::RoomGame rooms_;
};

// The room's layers from the front: their ids, depths, and each layer's element ids.
std::vector<int32_t> LayerIds(const Room* room);
std::vector<int32_t> LayerDepths(const Room* room);
std::vector<int32_t> ElementIds(const RoomLayer* layer);
// The instance ids of a layer's instance elements in list order.
std::vector<int32_t> InstanceIds(const RoomLayer* layer);
// What the debug console printed while fn ran.
template <class Fn>
std::string DebugPrinted(Fn fn);

// A room spec with the layer format 2 and these layers.
lumarc::RoomSpec LayeredRoom(const char* name, std::vector<lumarc::RoomLayerSpec> layers,
                             std::vector<lumarc::RoomInstanceSpec> instances = {});
lumarc::RoomLayerSpec InstancesLayer(const char* name, int32_t id, int32_t depth, std::vector<int32_t> ids);

}  // namespace layerfix

#include <gtest/gtest.h>

#include "runtime/console.h"

template <class Fn>
std::string layerfix::DebugPrinted(Fn fn) {
  const bool headless = g_ConsoleSettings.headless;
  g_ConsoleSettings.headless = false;
  testing::internal::CaptureStdout();
  fn();
  g_ConsoleSettings.headless = headless;
  return testing::internal::GetCapturedStdout();
}
