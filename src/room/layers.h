// Room layers: each room keeps its layers in ascending depth, and each layer its elements of seven
// kinds. Layers and elements come from free-list pools that allocate in growing batches, so a
// running room allocates only when a pool runs dry. A room finds its layers, elements and instance
// elements by id through three maps and keeps the last element found as a one-entry cache.
//
// Every operation accepts null rooms, layers and elements and then does nothing.
#pragma once
#include <cstdint>

#include "room/room.h"
#include "room/room_layer_set.h"

class CInstance;
class Room;

enum LayerElementKind : int32_t {
  kLayerElementBackground = 1,
  kLayerElementInstance = 2,
  kLayerElementOldTilemap = 3,
  kLayerElementSprite = 4,
  kLayerElementTilemap = 5,
  kLayerElementParticleSystem = 6,
  kLayerElementTile = 7,
};

struct LayerElementList {
  LayerElement* first = nullptr;
  LayerElement* last = nullptr;
  int32_t count = 0;
};

struct RoomLayer {
  int32_t id = -1;
  int32_t depth = 0;
  float x = 0;
  float y = 0;
  float hspeed = 0;
  float vspeed = 0;
  bool visible = true;
  bool dynamic = false;     // made for a depth; goes when it is left empty
  const char* name = nullptr;
  bool ownsName = false;    // false: null, or a text of the archive image that is never freed
  int32_t beginScript = -1;
  int32_t endScript = -1;
  int32_t shader = -1;
  LayerElementList elements;
  RoomLayer* next = nullptr;
  RoomLayer* previous = nullptr;
};

struct LayerElement {
  int32_t kind = 0;
  int32_t id = -1;
  bool prepared = false;
  const char* name = nullptr;  // not owned
  RoomLayer* layer = nullptr;
  LayerElement* next = nullptr;
  LayerElement* previous = nullptr;
};

struct LayerBackground {
  bool visible = true;
  bool foreground = false;
  int32_t sprite = -1;
  bool htiled = false;
  bool vtiled = false;
  float xscale = 1;
  float yscale = 1;
  bool stretch = false;
  int32_t blend = 0xFFFFFF;
  float alpha = 1;
  float imageIndex = 0;
  float imageSpeed = 1;
  int32_t speedType = 0;  // 0 frames per second, 1 frames per game frame
};

struct LayerBackgroundElement : LayerElement {
  LayerBackground* data = nullptr;  // owned
};

struct LayerInstanceElement : LayerElement {
  int32_t instanceId = -1;
  CInstance* instance = nullptr;  // null while unbound
};

// An old tilemap's tiles laid out for the running room, 32 to a chunk.
struct LayerTileChunk {
  RoomTile tiles[32];
  int32_t count = 0;
  LayerTileChunk* next = nullptr;
  LayerTileChunk* previous = nullptr;
};

struct LayerOldTilemapElement : LayerElement {
  RoomTileRecord* tiles = nullptr;  // owned
  int32_t tileCount = 0;
  LayerTileChunk* chunkFirst = nullptr;
  LayerTileChunk* chunkLast = nullptr;
  int32_t chunkCount = 0;
};

struct LayerSpriteElement : LayerElement {
  int32_t sprite = -1;
  float imageIndex = 0;
  float imageSpeed = 1;
  int32_t speedType = 0;
  float xscale = 1;
  float yscale = 1;
  float angle = 0;
  int32_t blend = -1;
  float alpha = 1;
  float x = 0;
  float y = 0;
};

struct LayerTilemapElement : LayerElement {
  int32_t tileset = -1;
  float x = 0;
  float y = 0;
  int32_t width = 0;
  int32_t height = 0;
  float animationFrame = 0;
  uint32_t* cells = nullptr;  // width x height words, row by row
  bool ownsCells = false;     // false: the archive's words, used in place
  uint32_t mask = 0x7FFFFFFF;
};

struct LayerParticleElement : LayerElement {
  int32_t system = -1;
};

struct LayerTileElement : LayerElement {
  bool visible = false;
  int32_t sprite = -1;
  float x = 0;
  float y = 0;
  int32_t width = 0;
  int32_t height = 0;
  float xscale = 1;
  float yscale = 1;
  float reserved = 0;  // kept, saved and copied; read by nothing
  int32_t blend = -1;
  float alpha = 1;
  int32_t left = 0;  // the source rectangle's corner in the sprite's first frame
  int32_t top = 0;
};

// The process-wide layer state.
struct LayerState {
  bool poolsMade = false;
  int32_t lastLayerId = 0;         // the last layer id handed out
  int32_t highestDataLayerId = 0;  // the highest layer id read from room data
  int32_t nextElementId = 0;       // one counter for every kind and every room
  int32_t targetRoom = -1;         // the room the layer builtins act on, -1 the current room
  bool forceDrawDepth = false;
  int32_t forcedDrawDepth = 0;
  uint32_t tileMask = 0x7FFFFFFF;
  CInstance* scriptInstance = nullptr;  // self and other of layer scripts, from room start to end
};
extern LayerState g_LayerState;

// Pools. Made at start-up (and by a take that finds them missing); freed at exit, when every layer
// and element is back in its pool. Freeing also puts the ids and counters back to their start.
void Layer_InitPools();
void Layer_FreePools();
RoomLayer* LayerPool_Alloc();
LayerBackgroundElement* LayerElementPool_AllocBackground();
LayerInstanceElement* LayerElementPool_AllocInstance();
LayerOldTilemapElement* LayerElementPool_AllocOldTilemap();
LayerSpriteElement* LayerElementPool_AllocSprite();
LayerTilemapElement* LayerElementPool_AllocTilemap();
LayerParticleElement* LayerElementPool_AllocParticleSystem();
LayerTileElement* LayerElementPool_AllocTile();
LayerTileChunk* LayerChunkPool_Alloc();
// Frees the layer's own name and returns it to its pool; its elements must be gone already.
void LayerPool_Return(RoomLayer* layer);
// Records resting in a pool of that kind (1-7; 0 the layer pool).
int32_t LayerPool_FreeCount(int32_t kind);

// The room's maps and list.
void RoomLayerSet_Init(RoomLayerSet* set);

// Lookups.
RoomLayer* Room_FindLayerById(Room* room, int32_t id);
RoomLayer* Room_FindLayerByName(Room* room, const char* name);
RoomLayer* Room_FindLayerAtDepth(Room* room, int32_t depth, bool dynamicOnly);
LayerElement* Layer_FindElementById(RoomLayer* layer, int32_t id);
LayerElement* Layer_FindElementByName(RoomLayer* layer, const char* name);
LayerElement* Room_FindElement(Room* room, int32_t id, RoomLayer** layerOut);
int32_t Room_GetInstanceLayerId(Room* room, int32_t instanceId);
LayerInstanceElement* InstanceElementMap_Find(Room* room, int32_t instanceId);
Room* Layer_GetTargetRoom();

// Layers.
RoomLayer* Layer_Create(Room* room, int32_t depth, const char* name);
RoomLayer* Layer_CreateDynamic(Room* room, int32_t depth);
void Room_InsertLayer(Room* room, RoomLayer* layer);
void Layer_SetDepth(Room* room, RoomLayer* layer, int32_t depth, bool mergeDynamic);
void Layer_Destroy(Room* room, int32_t layerId);
// The next layer id (max of the last handed out and the highest from room data, plus one).
int32_t Layer_NextId();
int32_t Layer_NextElementId();

// Elements.
// The element list of a layer alone: no maps, no pools.
void Layer_UnlinkElement(LayerElement* element);
void Layer_PushElement(RoomLayer* layer, LayerElement* element, bool atEnd);
void Layer_LinkElement(Room* room, RoomLayer* layer, LayerElement* element, bool atEnd);
int32_t Layer_AddElement(Room* room, RoomLayer* layer, LayerElement* element, bool prepare);
int32_t Layer_AddElementAtDepth(Room* room, int32_t depth, LayerElement* element, bool prepare, bool create);
void Layer_MoveElement(Room* room, LayerElement* element, RoomLayer* target);
void Layer_FreeElement(Room* room, RoomLayer* layer, LayerElement* element, bool destroyInstance);
void Layer_DestroyElement(Room* room, int32_t elementId, bool dropEmptyLayer, bool destroyInstance);
void Layer_InitElement(Room* room, RoomLayer* layer, LayerElement* element);
void Layer_ResetElement(LayerElement* element);
// Unlinks the element from its layer (its maps are the caller's business) and returns it to its
// pool after the kind's own release.
void Layer_ReleaseElement(LayerElement* element);

// A tilemap built from room data reads the archive's words in place, and the archive is never
// written: code that changes cells makes them the tilemap's own first.
void LayerTilemap_OwnCells(LayerTilemapElement* tilemap);

// Room data, copies and saved games (room_layer_data.cpp).
struct ChunkImage;
class IBuffer;
// Checks the layer list of a room entry against the archive image; false (with the reason given to
// the archive's damage report) when a list, entry, asset list or tilemap does not fit.
bool Layer_CheckChunk(const ChunkImage& view, uint32_t listOffset, int32_t room);
// Builds the room's layers from a checked list.
void Layer_BuildFromChunk(Room* room, const ChunkImage& view, uint32_t listOffset);
void Layer_CopyRoomLayers(Room* target, const Room* source);
void Layer_FreeRoomLayers(Room* room);
// The saved-game layer block: the count, then each layer.
void Layer_SerialiseRoom(const Room* room, IBuffer* buffer);
// Reads the count and that many layers; false when the block is damaged (what was read stays).
bool Layer_DeserialiseRoom(Room* room, IBuffer* buffer);
bool Layer_Deserialise(Room* room, IBuffer* buffer);

// Instances on layers and the room start and end hooks (layer_instances.cpp).
void Layer_InitRoomElements(Room* room);
void Layer_ResetRoomElements(Room* room);
void Layer_AddInstance(Room* room, CInstance* instance);
void Layer_AddInstanceToLayer(Room* room, RoomLayer* layer, CInstance* instance);
void Layer_BindInstanceElement(Room* room, RoomLayer* layer, LayerInstanceElement* element);
void Layer_RemoveInstance(Room* room, CInstance* instance);
void Layer_RemoveInstanceFromLayer(Room* room, RoomLayer* layer, CInstance* instance);
void Layer_RemoveInstanceId(Room* room, RoomLayer* layer, int32_t instanceId);
void Layer_UpdateInstanceActivation(Room* room, CInstance* instance);
void Layer_SortDeactivatedToEnd(RoomLayer* layer);
void Layer_ChangeInstanceDepth(Room* room, CInstance* instance);
// The running room's layers: per step their motion and element animation; the layer with that id
// or name (ignoring case) as its id, -1 when none; a new instance put on that layer.
void Layer_UpdateRunningRoom();
int32_t Layer_FindRunning(int32_t id);
int32_t Layer_FindRunningByName(const char* name);
void Layer_AddToRunning(CInstance* instance, int32_t layerId);
// The layer system's slots of the world's interface.
void Layer_InstallWorldSlots();

// The layer and element builtins (layer_builtins.cpp), registered after the platform builtins.
void Layer_RegisterFunctions();
// The element builtins, registered by Layer_RegisterFunctions after the layer builtins: backgrounds
// and sprites, then tile data and tilemaps (tilemap_builtins.cpp), then tiles.
void LayerElement_RegisterBackgroundsAndSprites();
void Tilemap_RegisterFunctions();
void LayerElement_RegisterTiles();
