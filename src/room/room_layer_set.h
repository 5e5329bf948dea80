// What a room holds of its layers: the list in ascending depth, the maps from layer id, element id
// and instance id to their records, and the last element found. The records are in layers.h.
#pragma once
#include <cstdint>

#include "runtime/hash.h"

struct RoomLayer;
struct LayerElement;

constexpr int32_t kRoomLayerMapSlots = 128;

struct RoomLayerSet {
  RoomLayer* first = nullptr;
  RoomLayer* last = nullptr;
  int32_t count = 0;
  PropertyMap layerMap;     // layer id -> RoomLayer
  PropertyMap elementMap;   // element id -> LayerElement
  PropertyMap instanceMap;  // instance id -> its instance element
  LayerElement* lastFound = nullptr;
};
