// Skeletal sprites: the wrapper over the skeletal runtime kit (skeleton_kit.h). A SkeletonSprite
// holds a sprite's skeleton data; a SkeletonInstance one instance's posed skeleton, animation state
// and bounding polygons.
#pragma once
#include <cstddef>
#include <cstdint>

class CSprite;
class SkeletonSprite;

// The skeleton of an archive entry: the scrambled skeleton and atlas texts and the atlas page's PNG.
// Null when the kit cannot make skeleton data of them (the platform kit here never can).
SkeletonSprite* SkeletonSprite_LoadFromArchive(const uint8_t* data, size_t size, int32_t jsonLength,
                                               int32_t atlasLength, int32_t imageSize, int32_t imageWidth,
                                               int32_t imageHeight);
void SkeletonSprite_Delete(SkeletonSprite* s);
