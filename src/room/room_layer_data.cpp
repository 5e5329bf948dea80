// A room's layers from its entry in the archive, from another room (running copies, duplicates) and
// from a saved game; and their release.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "room/layers.h"
#include "room/running_room.h"
#include "room/saved_fields.h"
#include "archive/archive.h"
#include "archive/chunk_image.h"
#include "data/buffer.h"
#include "runtime/memory_manager.h"
#include "runtime/strings.h"
#include "runtime/value.h"

namespace {

// Nine 4-byte fields: name offset, id, kind, depth, x, y, hspeed, vspeed and visible. What follows
// at +36 depends on the kind at +8.
constexpr uint32_t kLayerHeaderSize = 36;
constexpr uint32_t kTileRecordSize = 48;
// CheckList also uses this size to tell sprite records from tile records, so the two sizes must
// stay different.
constexpr uint32_t kSpriteRecordSize = 44;
// The most cells a saved tilemap may ask for (a 4096 x 4096 map).
constexpr int64_t kMaxSavedTilemapCells = int64_t{4096} * 4096;

// The result of Text is not looked at, because Layer_CheckChunk tests these same name offsets and
// reports a bad one there.
const char* TextAt(const ChunkImage& view, uint32_t offset) {
  const char* text = nullptr;
  view.Text(offset, &text);
  return text;
}

int32_t BlendOf(uint32_t colour) { return static_cast<int32_t>(colour & 0xFFFFFFu); }
// The top byte maps 0-255 to 0-1: a colour of 0x80FF0000 has alpha 128 / 255, about 0.5, and blend
// 0xFF0000.
float AlphaOf(uint32_t colour) { return static_cast<float>(colour >> 24) / 255.0f; }

// A list {count, count offsets}: the count and every record of the given size must lie in the image.
bool CheckList(const ChunkImage& view, uint32_t offset, uint32_t recordSize, int32_t room, int32_t layer,
               const char* what) {
  uint32_t count = 0;
  // The sums are made in 64 bits so that an offset near the 32-bit limit cannot wrap round to a
  // small one that seems to fit. With offset 1000 and count 3, the record offsets take bytes 1004
  // to 1015.
  if (!view.U32(offset, &count) || count > INT32_MAX || !view.Fits(uint64_t{offset} + 4, uint64_t{count} * 4)) {
    return Archive_Damaged("room %d: layer %d: its %s list (offset %u) does not fit the archive", room, layer, what,
                           offset);
  }
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t record = view.Word(uint64_t{offset} + 4 + uint64_t{k} * 4);
    if (!view.Fits(record, recordSize)) {
      return Archive_Damaged("room %d: layer %d: %s record %u (offset %u) does not fit the archive", room, layer, what,
                             k, record);
    }
    // Only sprite records begin with a name offset. The record itself has been found to fit by
    // now, so its first word can be read.
    if (recordSize == kSpriteRecordSize) {
      const char* name = nullptr;
      if (!view.Text(view.Word(record), &name)) {
        return Archive_Damaged("room %d: layer %d: the name of sprite record %u does not end inside the archive", room,
                               layer, k);
      }
    }
  }
  return true;
}

// Tests one layer entry by the same kinds and offsets that Layer_BuildFromChunk reads. A field
// added to one of the builders needs its bytes counted here as well.
bool CheckEntry(const ChunkImage& view, uint32_t at, int32_t room, int32_t index) {
  if (!view.Fits(at, kLayerHeaderSize)) {
    return Archive_Damaged("room %d: layer %d (offset %u) does not fit the archive", room, index, at);
  }
  const char* name = nullptr;
  if (!view.Text(view.Word(at), &name)) {
    return Archive_Damaged("room %d: the name of layer %d does not end inside the archive", room, index);
  }
  switch (view.Int(at + 8)) {
    case 1:
      // Ten more 4-byte fields follow the header, the last being the speed type at +72, which ends
      // at 76 = 36 + 40.
      if (!view.Fits(at, kLayerHeaderSize + 40)) {
        return Archive_Damaged("room %d: background layer %d (offset %u) does not fit the archive", room, index, at);
      }
      return true;
    case 2: {
      uint32_t count = 0;
      // The instance ids stand in the entry itself, count at +36 and ids from +40, and not behind
      // an offset as the asset lists do.
      if (!view.U32(uint64_t{at} + 36, &count) || count > INT32_MAX ||
          !view.Fits(uint64_t{at} + 40, uint64_t{count} * 4)) {
        return Archive_Damaged("room %d: the instance list of layer %d does not fit the archive", room, index);
      }
      return true;
    }
    case 3: {
      if (!view.Fits(at, kLayerHeaderSize + 8)) {
        return Archive_Damaged("room %d: asset layer %d (offset %u) does not fit the archive", room, index, at);
      }
      const uint32_t tiles = view.Word(uint64_t{at} + 36);
      const uint32_t sprites = view.Word(uint64_t{at} + 40);
      // A zero offset means that the layer has no such list and is valid. The tile list is tested
      // first, and damage in it ends the test before the sprites are looked at.
      return (tiles == 0 || CheckList(view, tiles, kTileRecordSize, room, index, "tile")) &&
             (sprites == 0 || CheckList(view, sprites, kSpriteRecordSize, room, index, "sprite"));
    }
    case 4: {
      if (!view.Fits(at, kLayerHeaderSize + 12)) {
        return Archive_Damaged("room %d: tilemap layer %d (offset %u) does not fit the archive", room, index, at);
      }
      const int32_t width = view.Int(uint64_t{at} + 40);
      const int32_t height = view.Int(uint64_t{at} + 44);
      // Negative sides are refused before the casts, which would turn them into huge unsigned
      // ones. For two non-negative sides the byte count stays below 2^64, so it cannot wrap. A map
      // of 20 x 15 needs 300 cells, or 1200 bytes from +48.
      if (width < 0 || height < 0 ||
          !view.Fits(uint64_t{at} + 48, uint64_t(uint32_t(width)) * uint64_t(uint32_t(height)) * 4)) {
        return Archive_Damaged("room %d: the %d x %d cells of tilemap layer %d do not fit the archive", room, width,
                               height, index);
      }
      return true;
    }
    // An unknown kind is no damage: Layer_BuildFromChunk still makes the layer, without elements.
    default: return true;
  }
}

// The list offsets of an asset layer's records.
uint32_t RecordOf(const ChunkImage& view, uint32_t list, uint32_t k) {
  // Skips the count word: for a list at 2000, record 2 has its offset at 2000 + 4 + 8 = 2012.
  return view.Word(uint64_t{list} + 4 + uint64_t{k} * 4);
}

// The entry has no scale fields, so xscale and yscale keep the values a new LayerBackground starts
// with. The element shares the layer's name pointer and makes no copy of it.
void BuildBackground(Room* room, RoomLayer* layer, const ChunkImage& view, uint64_t at) {
  LayerBackgroundElement* e = LayerElementPool_AllocBackground();
  auto* b = new LayerBackground{};
  b->visible = view.Int(at + 36) != 0;
  b->foreground = view.Int(at + 40) != 0;
  b->sprite = view.Int(at + 44);
  b->htiled = view.Int(at + 48) != 0;
  b->vtiled = view.Int(at + 52) != 0;
  b->stretch = view.Int(at + 56) != 0;
  const uint32_t colour = view.Word(at + 60);
  b->blend = BlendOf(colour);
  b->alpha = AlphaOf(colour);
  b->imageIndex = view.Float(at + 64);
  b->imageSpeed = view.Float(at + 68);
  b->speedType = view.Int(at + 72);
  e->data = b;
  e->name = layer->name;
  Layer_AddElement(room, layer, e, false);
}

// Each element gets only the id of its instance. No instance is looked up here, so the elements
// can be built before the instances exist.
void BuildInstances(Room* room, RoomLayer* layer, const ChunkImage& view, uint64_t at) {
  const uint32_t count = view.Word(at + 36);
  for (uint32_t k = 0; k < count; ++k) {
    LayerInstanceElement* e = LayerElementPool_AllocInstance();
    e->id = Layer_NextElementId();
    e->instanceId = view.Int(at + 40 + uint64_t{k} * 4);
    Layer_LinkElement(room, layer, e, false);
  }
}

void BuildAssets(Room* room, RoomLayer* layer, const ChunkImage& view, uint64_t at) {
  const uint32_t tiles = view.Word(at + 36);
  const uint32_t sprites = view.Word(at + 40);
  // A zero list offset stands for an empty list and must not be read as a position, since the word
  // there belongs to something else.
  const uint32_t tileCount = tiles != 0 ? view.Word(tiles) : 0;
  for (uint32_t k = 0; k < tileCount; ++k) {
    const uint64_t r = RecordOf(view, tiles, k);
    LayerTileElement* e = LayerElementPool_AllocTile();
    // Tile records carry no visible flag, so each tile starts out shown. The words at +28 and +32,
    // where RoomTileRecord has its depth and id, are not used: the depth is the layer's.
    e->visible = true;
    e->x = static_cast<float>(view.Int(r));
    e->y = static_cast<float>(view.Int(r + 4));
    e->sprite = view.Int(r + 8);
    e->left = view.Int(r + 12);
    e->top = view.Int(r + 16);
    e->width = view.Int(r + 20);
    e->height = view.Int(r + 24);
    e->xscale = view.Float(r + 36);
    e->yscale = view.Float(r + 40);
    const uint32_t colour = view.Word(r + 44);
    e->blend = BlendOf(colour);
    e->alpha = AlphaOf(colour);
    Layer_AddElement(room, layer, e, false);
  }
  const uint32_t spriteCount = sprites != 0 ? view.Word(sprites) : 0;
  for (uint32_t k = 0; k < spriteCount; ++k) {
    const uint64_t r = RecordOf(view, sprites, k);
    LayerSpriteElement* e = LayerElementPool_AllocSprite();
    // Sprites take their id here and are then linked, as instances are. The tiles above go through
    // Layer_AddElement without an id being set first.
    e->id = Layer_NextElementId();
    e->name = TextAt(view, view.Word(r));
    e->sprite = view.Int(r + 4);
    e->x = static_cast<float>(view.Int(r + 8));
    e->y = static_cast<float>(view.Int(r + 12));
    e->xscale = view.Float(r + 16);
    e->yscale = view.Float(r + 20);
    const uint32_t colour = view.Word(r + 24);
    e->blend = BlendOf(colour);
    e->alpha = AlphaOf(colour);
    e->imageSpeed = view.Float(r + 28);
    e->speedType = view.Int(r + 32);
    e->imageIndex = view.Float(r + 36);
    e->angle = view.Float(r + 40);
    Layer_LinkElement(room, layer, e, false);
  }
}

void BuildTilemap(Room* room, RoomLayer* layer, const ChunkImage& view, uint64_t at) {
  LayerTilemapElement* e = LayerElementPool_AllocTilemap();
  e->tileset = view.Int(at + 36);
  e->width = view.Int(at + 40);
  e->height = view.Int(at + 44);
  e->name = layer->name;
  // Neither side is negative once CheckEntry has passed the entry, so the casts to size_t keep
  // their values.
  const size_t cells = static_cast<size_t>(e->width) * static_cast<size_t>(e->height);
  const uint8_t* words = view.image + at + 48;
  // Words may be read in place only at an address aligned for uint32_t. With the image itself
  // aligned, an entry at 1002 has its cells at 1050, which is no multiple of 4, so they are
  // copied. Only the copy sets ownsCells, as the archive's memory is not the element's to free.
  if (cells > 0 && reinterpret_cast<uintptr_t>(words) % alignof(uint32_t) == 0) {
    // The archive's words serve in place until the room is copied.
    e->cells = const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(words));
  } else if (cells > 0) {
    e->cells = static_cast<uint32_t*>(MEMORY_ALLOC(cells * 4, false));
    std::memcpy(e->cells, words, cells * 4);
    e->ownsCells = true;
  }
  Layer_AddElement(room, layer, e, false);
}

// ---------------------------------------------------------------------------------------------
// Copies

LayerElement* CopyElement(const LayerElement* source) {
  // Copies what belongs to the kind and leaves the id, the name and the linking to
  // Layer_CopyRoomLayers. A null result means there is nothing to copy, and the caller skips the
  // element.
  switch (source->kind) {
    case kLayerElementBackground: {
      const auto* s = static_cast<const LayerBackgroundElement*>(source);
      if (s->data == nullptr) return nullptr;
      LayerBackgroundElement* e = LayerElementPool_AllocBackground();
      // The copy gets its own data block, so a change to a running room's background does not
      // reach the room it was copied from.
      e->data = new LayerBackground(*s->data);
      return e;
    }
    case kLayerElementInstance: {
      LayerInstanceElement* e = LayerElementPool_AllocInstance();
      // Only the id is carried over. The instance pointer is left out because it would lead to the
      // source room's instance.
      e->instanceId = static_cast<const LayerInstanceElement*>(source)->instanceId;
      return e;
    }
    case kLayerElementOldTilemap: {
      const auto* s = static_cast<const LayerOldTilemapElement*>(source);
      LayerOldTilemapElement* e = LayerElementPool_AllocOldTilemap();
      if (s->tiles != nullptr && s->tileCount > 0) {
        const size_t bytes = sizeof(RoomTileRecord) * static_cast<size_t>(s->tileCount);
        e->tiles = static_cast<RoomTileRecord*>(MEMORY_ALLOC(bytes, false));
        std::memcpy(e->tiles, s->tiles, bytes);
        e->tileCount = s->tileCount;
      }
      // Chunks are appended at the tail, which keeps the tiles in their source order. The whole
      // tile array of a chunk is copied whatever its count, and the count then tells how many are
      // in use.
      for (const LayerTileChunk* c = s->chunkFirst; c != nullptr; c = c->next) {
        LayerTileChunk* copy = LayerChunkPool_Alloc();
        std::memcpy(copy->tiles, c->tiles, sizeof c->tiles);
        copy->count = c->count;
        copy->previous = e->chunkLast;
        if (e->chunkLast != nullptr) e->chunkLast->next = copy;
        else e->chunkFirst = copy;
        e->chunkLast = copy;
        ++e->chunkCount;
      }
      // Elements with chunks are marked prepared, as their tiles are already laid out in chunks;
      // one with only the record array is not.
      e->prepared = e->chunkCount > 0;
      return e;
    }
    case kLayerElementSprite: {
      LayerSpriteElement* e = LayerElementPool_AllocSprite();
      const auto* s = static_cast<const LayerSpriteElement*>(source);
      e->sprite = s->sprite;
      e->imageIndex = s->imageIndex;
      e->imageSpeed = s->imageSpeed;
      e->speedType = s->speedType;
      e->xscale = s->xscale;
      e->yscale = s->yscale;
      e->angle = s->angle;
      e->blend = s->blend;
      e->alpha = s->alpha;
      e->x = s->x;
      e->y = s->y;
      return e;
    }
    case kLayerElementTilemap: {
      LayerTilemapElement* e = LayerElementPool_AllocTilemap();
      const auto* s = static_cast<const LayerTilemapElement*>(source);
      e->tileset = s->tileset;
      e->x = s->x;
      e->y = s->y;
      e->width = s->width;
      e->height = s->height;
      e->animationFrame = s->animationFrame;
      e->mask = s->mask;
      // A negative side counts as 0, since a direct cast to size_t would make it enormous. No
      // cells are then allocated.
      const size_t cells = static_cast<size_t>(s->width > 0 ? s->width : 0) *
                           static_cast<size_t>(s->height > 0 ? s->height : 0);
      if (s->cells != nullptr && cells > 0) {
        // The copy owns its cells even when the source's lie in the archive image. This is what
        // lets a running room change its cells without writing to the archive.
        e->cells = static_cast<uint32_t*>(MEMORY_ALLOC(cells * 4, false));
        std::memcpy(e->cells, s->cells, cells * 4);
        e->ownsCells = true;
      }
      return e;
    }
    case kLayerElementParticleSystem: {
      LayerParticleElement* e = LayerElementPool_AllocParticleSystem();
      // The value is taken over as it stands and no new particle system is made, so both elements
      // name the same one.
      e->system = static_cast<const LayerParticleElement*>(source)->system;
      return e;
    }
    case kLayerElementTile: {
      LayerTileElement* e = LayerElementPool_AllocTile();
      const auto* s = static_cast<const LayerTileElement*>(source);
      e->visible = s->visible;
      e->sprite = s->sprite;
      e->x = s->x;
      e->y = s->y;
      e->width = s->width;
      e->height = s->height;
      e->xscale = s->xscale;
      e->yscale = s->yscale;
      e->reserved = s->reserved;
      e->blend = s->blend;
      e->alpha = s->alpha;
      e->left = s->left;
      e->top = s->top;
      return e;
    }
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// Saved games

void PutInt(IBuffer* buffer, int32_t value) { SavedField_Put(buffer, kBufferS32, value); }
void PutFloat(IBuffer* buffer, float value) { SavedField_Put(buffer, kBufferF32, value); }

// The smallest saved forms: a layer header, a background, a tilemap without cells, a sprite, a tile.
constexpr int64_t kSavedLayerMin = 4 + 1 + 4 + 16 + 4 + 4 + 12;
constexpr int64_t kSavedBackgroundMin = 13 * 4;
constexpr int64_t kSavedTilemapMin = 4 + 1 + 8 + 8 + 4 + 4;
constexpr int64_t kSavedSpriteMin = 10 * 4;
constexpr int64_t kSavedTileMin = 13 * 4;

// Links a loaded element at the front with the next id; backgrounds, tilemaps and sprites of the
// current room are prepared at once.
void AddLoaded(Room* room, RoomLayer* layer, LayerElement* e) {
  // Saved games hold no element ids, so each loaded element gets a new one, set before linking.
  // Layers, by contrast, keep their saved ids.
  e->id = Layer_NextElementId();
  Layer_LinkElement(room, layer, e, false);
  if (room == g_RunRoom && e->kind != kLayerElementTile) e->prepared = true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool Layer_CheckChunk(const ChunkImage& view, uint32_t listOffset, int32_t room) {
  // A zero offset is a room without layers, which is valid. Layer_BuildFromChunk treats it the
  // same way.
  if (listOffset == 0) return true;
  uint32_t count = 0;
  if (!view.U32(listOffset, &count) || count > INT32_MAX ||
      !view.Fits(uint64_t{listOffset} + 4, uint64_t{count} * 4)) {
    return Archive_Damaged("room %d: its layer list (offset %u) does not fit the archive", room, listOffset);
  }
  // Stops at the first damaged layer, so one report is made per room.
  for (uint32_t k = 0; k < count; ++k) {
    if (!CheckEntry(view, view.Word(uint64_t{listOffset} + 4 + uint64_t{k} * 4), room, static_cast<int32_t>(k))) {
      return false;
    }
  }
  return true;
}

// Tests no bounds of its own, so the same list must have passed Layer_CheckChunk first. Layers
// already in the room are kept, and the new ones join them.
void Layer_BuildFromChunk(Room* room, const ChunkImage& view, uint32_t listOffset) {
  if (room == nullptr || listOffset == 0) return;
  // The pools have to be there before the first LayerPool_Alloc. This runs for each room with a
  // layer list, so the call is repeated.
  Layer_InitPools();
  const uint32_t count = view.Word(listOffset);
  for (uint32_t k = 0; k < count; ++k) {
    const uint64_t at = view.Word(uint64_t{listOffset} + 4 + uint64_t{k} * 4);
    RoomLayer* layer = LayerPool_Alloc();
    layer->name = TextAt(view, view.Word(at));
    layer->id = view.Int(at + 4);
    layer->depth = view.Int(at + 12);
    layer->x = view.Float(at + 16);
    layer->y = view.Float(at + 20);
    layer->hspeed = view.Float(at + 24);
    layer->vspeed = view.Float(at + 28);
    layer->visible = view.Int(at + 32) != 0;
    // The elements are added while the layer is still outside the room's list; the layer itself
    // goes in afterwards, with its id and depth already set.
    switch (view.Int(at + 8)) {
      case 1: BuildBackground(room, layer, view, at); break;
      case 2: BuildInstances(room, layer, view, at); break;
      case 3: BuildAssets(room, layer, view, at); break;
      case 4: BuildTilemap(room, layer, view, at); break;
      default: break;
    }
    Room_InsertLayer(room, layer);
    // The maximum runs over all rooms built so far: after layers with ids 3, 7 and 5 it stands at
    // 7, if it began lower.
    if (layer->id > g_LayerState.highestDataLayerId) g_LayerState.highestDataLayerId = layer->id;
  }
}

// Empties the room's layer set and gives layers and elements back. It can be called on a room that
// has no layers, and the set can be filled again after RoomLayerSet_Init.
void Layer_FreeRoomLayers(Room* room) {
  if (room == nullptr) return;
  RoomLayerSet& set = room->m_layers;
  while (RoomLayer* layer = set.first) {
    // The loop takes the head anew each time, so it ends only because Layer_ReleaseElement takes
    // the element off this list.
    while (LayerElement* e = layer->elements.first) {
      // Instances are neither destroyed nor touched: a room's instances are gone (or unbound) by now.
      if (e->kind == kLayerElementInstance) static_cast<LayerInstanceElement*>(e)->instance = nullptr;
      // An old tilemap holds tile memory and chunks of its own, so it is reset before the element
      // is released.
      if (e->kind == kLayerElementOldTilemap) Layer_ResetElement(e);
      Layer_ReleaseElement(e);
    }
    // The next pointer is read before the layer goes back to the pool, after which its fields may
    // no longer be used.
    set.first = layer->next;
    LayerPool_Return(layer);
  }
  PropertyMap_Free(&set.layerMap);
  PropertyMap_Free(&set.elementMap);
  PropertyMap_Free(&set.instanceMap);
  // Clears the list ends, the count and the map fields together, so nothing still refers to the
  // freed maps.
  set = RoomLayerSet{};
}

// Replaces the target's layers with copies of the source's. The target is emptied before the
// source is read, so the two must be different rooms. A null source leaves the target with an
// empty, initialised set.
void Layer_CopyRoomLayers(Room* target, const Room* source) {
  if (target == nullptr) return;
  Layer_FreeRoomLayers(target);
  RoomLayerSet_Init(&target->m_layers);
  if (source == nullptr) return;
  RoomLayerSet& set = target->m_layers;
  for (const RoomLayer* s = source->m_layers.first; s != nullptr; s = s->next) {
    RoomLayer* layer = LayerPool_Alloc();
    layer->id = s->id;
    layer->depth = s->depth;
    layer->x = s->x;
    layer->y = s->y;
    layer->hspeed = s->hspeed;
    layer->vspeed = s->vspeed;
    layer->visible = s->visible;
    layer->beginScript = s->beginScript;
    layer->endScript = s->endScript;
    layer->shader = s->shader;
    layer->dynamic = false;
    // An owned name is duplicated because it is freed with its layer, and source and copy can be
    // freed at different times. A name that is not owned is shared.
    if (s->ownsName) {
      layer->name = String_Duplicate(s->name);
      layer->ownsName = true;
    } else {
      layer->name = s->name;
    }
    for (const LayerElement* se = s->elements.first; se != nullptr; se = se->next) {
      LayerElement* e = CopyElement(se);
      if (e == nullptr) continue;
      // Element ids and layer ids are the source's, so an id that finds something in the source
      // room finds its counterpart in the copy.
      e->id = se->id;
      e->name = se->name;
      Layer_LinkElement(target, layer, e, false);
    }
    // Appends at the tail by hand, which keeps the source's order exactly, even among layers of
    // equal depth. The links, the count and the id map all have to be brought up to date here.
    layer->next = nullptr;
    layer->previous = set.last;
    if (set.last != nullptr) set.last->next = layer;
    else set.first = layer;
    set.last = layer;
    ++set.count;
    ProbeHash_Insert(&set.layerMap, layer->id, layer);
  }
}

// Writes the layer count and then each layer: its header fields, followed by counted lists of
// backgrounds, tilemaps, sprites and tiles. Layer_Deserialise reads by position alone, so both
// must change together. Instance, old tilemap and particle elements are not written.
void Layer_SerialiseRoom(const Room* room, IBuffer* buffer) {
  if (room == nullptr || buffer == nullptr) return;
  PutInt(buffer, room->m_layers.count);
  for (const RoomLayer* l = room->m_layers.first; l != nullptr; l = l->next) {
    PutInt(buffer, l->id);
    buffer->WriteString(l->name);
    PutInt(buffer, l->depth);
    PutFloat(buffer, l->x);
    PutFloat(buffer, l->y);
    PutFloat(buffer, l->hspeed);
    PutFloat(buffer, l->vspeed);
    PutInt(buffer, l->visible ? 1 : 0);
    PutInt(buffer, l->dynamic ? 1 : 0);
    PutInt(buffer, l->beginScript);
    PutInt(buffer, l->endScript);
    PutInt(buffer, l->shader);
    // Must pass over the same elements as the loops below, including backgrounds without data. A
    // count that differed from the items written would put the reader out of step for the rest of
    // the buffer.
    auto count = [l](int32_t kind) {
      int32_t n = 0;
      for (const LayerElement* e = l->elements.first; e != nullptr; e = e->next) {
        if (e->kind != kind) continue;
        if (kind == kLayerElementBackground && static_cast<const LayerBackgroundElement*>(e)->data == nullptr) continue;
        ++n;
      }
      return n;
    };
    PutInt(buffer, count(kLayerElementBackground));
    for (const LayerElement* e = l->elements.first; e != nullptr; e = e->next) {
      if (e->kind != kLayerElementBackground) continue;
      const LayerBackground* b = static_cast<const LayerBackgroundElement*>(e)->data;
      if (b == nullptr) continue;
      PutInt(buffer, b->visible ? 1 : 0);
      PutInt(buffer, b->foreground ? 1 : 0);
      PutInt(buffer, b->sprite);
      PutInt(buffer, b->htiled ? 1 : 0);
      PutInt(buffer, b->vtiled ? 1 : 0);
      PutFloat(buffer, b->xscale);
      PutFloat(buffer, b->yscale);
      PutInt(buffer, b->stretch ? 1 : 0);
      PutInt(buffer, b->blend);
      PutFloat(buffer, b->alpha);
      PutFloat(buffer, b->imageIndex);
      PutFloat(buffer, b->imageSpeed);
      PutInt(buffer, b->speedType);
    }
    PutInt(buffer, count(kLayerElementTilemap));
    for (const LayerElement* e = l->elements.first; e != nullptr; e = e->next) {
      if (e->kind != kLayerElementTilemap) continue;
      const auto* t = static_cast<const LayerTilemapElement*>(e);
      PutInt(buffer, t->tileset);
      buffer->WriteString(t->name);
      PutFloat(buffer, t->x);
      PutFloat(buffer, t->y);
      // A map without usable cells is written as 0 x 0, so the reader expects no cell words and
      // goes straight on to the mask.
      const bool hasCells = t->cells != nullptr && t->width > 0 && t->height > 0;
      PutInt(buffer, hasCells ? t->width : 0);
      PutInt(buffer, hasCells ? t->height : 0);
      PutFloat(buffer, t->animationFrame);
      // Multiplied in 64 bits, since two int32_t sides can have a product that does not fit in 32.
      const int64_t cells = hasCells ? int64_t{t->width} * t->height : 0;
      for (int64_t c = 0; c < cells; ++c) SavedField_Put(buffer, kBufferU32, t->cells[c]);
      SavedField_Put(buffer, kBufferU32, t->mask);
    }
    PutInt(buffer, count(kLayerElementSprite));
    for (const LayerElement* e = l->elements.first; e != nullptr; e = e->next) {
      if (e->kind != kLayerElementSprite) continue;
      const auto* s = static_cast<const LayerSpriteElement*>(e);
      PutInt(buffer, s->sprite);
      PutFloat(buffer, s->imageSpeed);
      PutInt(buffer, s->speedType);
      PutFloat(buffer, s->xscale);
      PutFloat(buffer, s->yscale);
      PutFloat(buffer, s->angle);
      SavedField_Put(buffer, kBufferU32, static_cast<uint32_t>(s->blend));
      PutFloat(buffer, s->alpha);
      PutFloat(buffer, s->x);
      PutFloat(buffer, s->y);
    }
    PutInt(buffer, count(kLayerElementTile));
    for (const LayerElement* e = l->elements.first; e != nullptr; e = e->next) {
      if (e->kind != kLayerElementTile) continue;
      const auto* t = static_cast<const LayerTileElement*>(e);
      PutInt(buffer, t->visible ? 1 : 0);
      PutInt(buffer, t->sprite);
      PutFloat(buffer, t->x);
      PutFloat(buffer, t->y);
      PutInt(buffer, t->width);
      PutInt(buffer, t->height);
      PutFloat(buffer, t->xscale);
      PutFloat(buffer, t->yscale);
      PutFloat(buffer, t->reserved);
      SavedField_Put(buffer, kBufferU32, static_cast<uint32_t>(t->blend));
      PutFloat(buffer, t->alpha);
      PutInt(buffer, t->left);
      PutInt(buffer, t->top);
    }
  }
}

// Adds the saved layers to the room without clearing those it has. Layer_Deserialise makes its own
// reader on the same buffer and goes on where the last one stopped. On damage the result is false
// and the layers read up to then stay in the room; a null room or buffer counts as success.
bool Layer_DeserialiseRoom(Room* room, IBuffer* buffer) {
  if (room == nullptr || buffer == nullptr) return true;
  SavedFieldReader in{buffer};
  const int32_t count = in.Count(kSavedLayerMin);
  if (!in.ok) return false;
  for (int32_t k = 0; k < count; ++k) {
    if (!Layer_Deserialise(room, buffer)) return false;
  }
  return true;
}

bool Layer_Deserialise(Room* room, IBuffer* buffer) {
  if (room == nullptr || buffer == nullptr) return true;
  SavedFieldReader in{buffer};
  RoomLayer* layer = LayerPool_Alloc();
  layer->id = in.Int();
  layer->name = in.Text();
  // The text read is the layer's own to free. A null name leaves nothing to own.
  layer->ownsName = layer->name != nullptr;
  layer->depth = in.Int();
  layer->x = in.Float();
  layer->y = in.Float();
  layer->hspeed = in.Float();
  layer->vspeed = in.Float();
  layer->visible = in.Int() != 0;
  layer->dynamic = in.Int() != 0;
  layer->beginScript = in.Int();
  layer->endScript = in.Int();
  layer->shader = in.Int();
  // What was read joins the room even when the block turns out damaged, so it is freed with it.
  Room_InsertLayer(room, layer);
  if (!in.ok) return false;

  // Once a read fails, in.ok is false, and this loop and those after it are skipped. The fields
  // are read in the order Layer_SerialiseRoom writes them.
  for (int32_t n = in.Count(kSavedBackgroundMin), k = 0; in.ok && k < n; ++k) {
    auto* b = new LayerBackground{};
    b->visible = in.Int() != 0;
    b->foreground = in.Int() != 0;
    b->sprite = in.Int();
    b->htiled = in.Int() != 0;
    b->vtiled = in.Int() != 0;
    b->xscale = in.Float();
    b->yscale = in.Float();
    b->stretch = in.Int() != 0;
    b->blend = in.Int();
    b->alpha = in.Float();
    b->imageIndex = in.Float();
    b->imageSpeed = in.Float();
    b->speedType = in.Int();
    LayerBackgroundElement* e = LayerElementPool_AllocBackground();
    e->data = b;
    AddLoaded(room, layer, e);
  }
  for (int32_t n = in.Count(kSavedTilemapMin), k = 0; in.ok && k < n; ++k) {
    LayerTilemapElement* e = LayerElementPool_AllocTilemap();
    // Linked before its fields are read, so that both breaks below leave the element in the room,
    // to be released with it.
    AddLoaded(room, layer, e);
    e->tileset = in.Int();
    e->name = nullptr;
    char* name = in.Text();
    // The element's name is not owned: a loaded tilemap shares its layer's name when it matches.
    if (name != nullptr && layer->name != nullptr && std::strcmp(name, layer->name) == 0) e->name = layer->name;
    // The text was needed only for the comparison. Without a match the element keeps a null name.
    Memory_Free(name);
    e->x = in.Float();
    e->y = in.Float();
    const int32_t width = in.Int();
    const int32_t height = in.Int();
    e->animationFrame = in.Float();
    if (!in.ok) break;
    const int64_t cells = int64_t{width} * height;
    // The signs are tested one by one, as two negative sides have a positive product. The cell
    // limit comes before cells * 4, which could overflow for larger maps. The extra 4 bytes are
    // the mask after the cells: a 20 x 15 map needs 1204 bytes left.
    if (width < 0 || height < 0 || cells > kMaxSavedTilemapCells || cells * 4 + 4 > in.Left()) {
      in.ok = false;
      break;
    }
    // The size is stored only once it has passed, so a refused map never has a size without the
    // cells to go with it.
    e->width = width;
    e->height = height;
    if (cells > 0) {
      e->cells = static_cast<uint32_t*>(MEMORY_ALLOC(static_cast<size_t>(cells) * 4, true));
      e->ownsCells = true;
      for (int64_t c = 0; c < cells; ++c) e->cells[c] = in.U32();
    }
    e->mask = in.U32();
  }
  for (int32_t n = in.Count(kSavedSpriteMin), k = 0; in.ok && k < n; ++k) {
    LayerSpriteElement* e = LayerElementPool_AllocSprite();
    e->sprite = in.Int();
    e->imageSpeed = in.Float();
    e->speedType = in.Int();
    e->xscale = in.Float();
    e->yscale = in.Float();
    e->angle = in.Float();
    e->blend = in.Int();
    e->alpha = in.Float();
    e->x = in.Float();
    e->y = in.Float();
    // Linked after all its fields are read, as nothing leaves this loop halfway; a failed read
    // only stops the next round.
    AddLoaded(room, layer, e);
  }
  for (int32_t n = in.Count(kSavedTileMin), k = 0; in.ok && k < n; ++k) {
    LayerTileElement* e = LayerElementPool_AllocTile();
    e->visible = in.Int() != 0;
    e->sprite = in.Int();
    e->x = in.Float();
    e->y = in.Float();
    e->width = in.Int();
    e->height = in.Int();
    e->xscale = in.Float();
    e->yscale = in.Float();
    e->reserved = in.Float();
    e->blend = static_cast<int32_t>(in.U32());
    e->alpha = in.Float();
    e->left = in.Int();
    e->top = in.Int();
    AddLoaded(room, layer, e);
  }
  // False if any read failed or a tilemap was refused. The layer and what was linked to it remain
  // in the room even then.
  return in.ok;
}
