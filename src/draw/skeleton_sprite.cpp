#include "draw/skeleton_sprite.h"

class SkeletonSprite {};

SkeletonSprite* SkeletonSprite_LoadFromArchive(const uint8_t*, size_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  return nullptr;
}

void SkeletonSprite_Delete(SkeletonSprite* s) { delete s; }
