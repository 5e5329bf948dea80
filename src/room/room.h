// Rooms: the record that serves both a room asset read from the archive and the running copy made of
// it when the room is entered, with its legacy backgrounds and tiles and its instance records; the
// extent, views and the two instance lists of a running room are the world's part (WorldRoom).
#pragma once
#include <cstddef>
#include <cstdint>

#include "room/room_layer_set.h"
#include "world/world_room.h"

class CCode;
class CInstance;

constexpr int32_t kRoomBackgroundCount = 8;

// A legacy background slot.
struct RoomBackground {
  bool visible = false;
  bool foreground = false;
  int32_t index = -1;
  float x = 0;
  float y = 0;
  bool htiled = true;
  bool vtiled = true;
  float hspeed = 0;
  float vspeed = 0;
  float xscale = 1;
  float yscale = 1;
  int32_t blend = 0xFFFFFF;
  float alpha = 1;
};

// A legacy tile of a running room's tile array.
struct RoomTile {
  float x;
  float y;
  int32_t background;
  int32_t sourceLeft;
  int32_t sourceTop;
  int32_t width;
  int32_t height;
  float depth;
  int32_t id;
  float xscale;
  float yscale;
  int32_t blend;  // 24-bit
  float alpha;
  bool visible;
};

// The archive's instance record (40 bytes). The two code fields hold positions in the instance-code
// table (Code_Add) once the room is loaded, not code indices.
struct RoomInstanceRecord {
  int32_t x;
  int32_t y;
  int32_t objectIndex;  // negative: the record makes no instance
  int32_t id;
  int32_t creationCode;
  float xscale;
  float yscale;
  uint32_t colour;  // blend in the low 24 bits, alpha 0-255 in the top byte
  float rotation;   // degrees
  int32_t preCreationCode;
};
static_assert(sizeof(RoomInstanceRecord) == 40);

// The archive's tile record (48 bytes).
struct RoomTileRecord {
  int32_t x;
  int32_t y;
  int32_t background;
  int32_t sourceLeft;
  int32_t sourceTop;
  int32_t width;
  int32_t height;
  int32_t depth;
  int32_t id;
  float xscale;
  float yscale;
  uint32_t colour;  // blend in the low 24 bits, alpha in the top byte
};
static_assert(sizeof(RoomTileRecord) == 48);

class Room : public WorldRoom {
 public:
  Room();
  ~Room();
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;

  void SetDefaults();
  void SetName(const char* text);  // a copy
  // A room made by room_add: an empty run-time entry, no records.
  void InitEmptyRecords();
  // Makes this room a copy of the source; with createInstances the source's instance records become
  // instances of this room (with the records' ids, their ids kept as pending creation ids).
  void CopyFrom(const Room* source, bool createInstances);
  // Replaces the room's records with copies of these.
  void SetInstanceRecords(const RoomInstanceRecord* records, int32_t count);
  void SetTileRecords(const RoomTileRecord* records, int32_t count);
  // Records added at run time (room_records.cpp): the new record's id, ++g_LastInstanceId or
  // ++g_LastTileId; an added instance record runs no creation or pre-creation code.
  int32_t AddInstanceRecord(float x, float y, int32_t objectIndex);
  int32_t AddTileRecord(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, int32_t x,
                        int32_t y, int32_t depth, float xscale, float yscale, uint32_t colour);
  void ClearTileRecords();

  // Instances (no events are performed).
  CInstance* AddInstance(float x, float y, int32_t objectIndex);
  CInstance* AddInstanceAtDepth(float x, float y, float depth, int32_t objectIndex);
  // Off its layer, out of the instance-id map, unlinked from the list that holds it, deleted.
  void RemoveInstance(CInstance* instance);
  // Deletes the instances marked destroyed (walks the active list only).
  void PurgeDeletedInstances();
  void DeleteActiveInstances();
  void DeleteDeactivatedInstances();
  // Clean Up on every active persistent instance (game end).
  void CleanUpPersistentInstances();
  // Moves reactivated instances into the active list and newly deactivated ones out of it, with
  // their object lists.
  void ApplyActivationChanges();
  void ScrollBackgrounds();

  // Legacy tiles.
  int32_t AddTile(const RoomTile& tile);
  void DeleteTile(int32_t index);
  int32_t FindTileIndex(int32_t id);
  void SortTiles();
  void HideTileLayer(float depth);
  void ShowTileLayer(float depth);
  void ShiftTileLayer(float depth, float dx, float dy);
  void SetTileLayerDepth(float depth, float newDepth);
  int32_t FindTileInLayer(float depth, float x, float y);
  void DeleteTileLayer(float depth);
  void DeleteTilesAt(float depth, float x, float y);

  int32_t m_cachedTileIndex = -1;
  Room* m_self = this;
  char* m_caption = nullptr;  // owned
  int32_t m_speed = 30;
  int32_t m_colour = 0xC0C0C0;
  bool m_showColour = true;
  RoomBackground m_backgrounds[kRoomBackgroundCount];
  bool m_clearWindowBeforeViews = false;
  bool m_clearDisplayBuffer = false;
  char* m_creationCodeText = nullptr;  // owned; the empty text when the room has a creation code unit
  CCode* m_creationCode = nullptr;     // shared with copies; the room table owns the units
  bool m_physicsWorld = false;
  int32_t m_gravityX = 0;
  int32_t m_gravityY = 0;
  float m_pixelsToMetres = 0;
  void* m_physics = nullptr;  // the physics world object
  int32_t* m_pendingCreationIds = nullptr;  // ids of the instances made from the records, in order
  int32_t m_pendingCreationCount = 0;
  int32_t m_layerFormat = 0;       // the entry's layer format (upper 16 bits of its flags)
  uint32_t m_layerListOffset = 0;  // the entry's layer list, kept for the layer system
  RoomLayerSet m_layers;
  bool m_hasEntry = false;         // has a ROOM entry or a run-time entry (its records count)
  int32_t m_tileCount = 0;
  RoomTile* m_tiles = nullptr;  // the tile array (capacity m_tileCapacity)
  int32_t m_tileCapacity = 0;
  // The room's own copies of its records (the archive is never written). The code fields hold
  // instance-code table positions.
  RoomInstanceRecord* m_instanceRecords = nullptr;
  int32_t m_instanceRecordCount = 0;
  RoomTileRecord* m_tileRecords = nullptr;
  int32_t m_tileRecordCount = 0;
  char* m_name = nullptr;  // owned
  bool m_madeAtRunTime = false;

 private:
  void FreeTiles();
  void FreeRecords();
  void FreePendingCreationIds();
  void CreateInstancesFromRecords();
  void CopyInstancesOf(const Room* source);
  CInstance* MakeInstance(float x, float y, int32_t objectIndex, const float* depth);
};
