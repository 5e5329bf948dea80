/*
 * Grows a room asset's instance and tile records and clears its tile records. Each append copies
 * the present records into a vector, adds one filled from the arguments with a fresh id from the
 * room table's counters, and hands the whole list back through the room's setter, so one append
 * costs a copy of the full list.
 */
#include <vector>

#include "room/room.h"
#include "room/room_table.h"

int32_t Room::AddInstanceRecord(float x, float y, int32_t objectIndex) {
  std::vector<RoomInstanceRecord> records(m_instanceRecords, m_instanceRecords + m_instanceRecordCount);
  RoomInstanceRecord r{};
  // The cast drops the fraction toward zero, so 10.9 becomes 10 and -10.9 becomes -10; callers
  // must pass positions that fit int32_t.
  r.x = static_cast<int32_t>(x);
  r.y = static_cast<int32_t>(y);
  r.objectIndex = objectIndex;
  r.id = ++g_LastInstanceId;
  // -1 is no unit of the instance-code table: position 0 may be another record's code.
  r.creationCode = -1;
  r.preCreationCode = -1;
  r.xscale = 1;
  r.yscale = 1;
  r.colour = 0xFFFFFFFFu;
  r.rotation = 0;
  records.push_back(r);
  SetInstanceRecords(records.data(), static_cast<int32_t>(records.size()));
  m_hasEntry = true;
  return r.id;
}

int32_t Room::AddTileRecord(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height,
                            int32_t x, int32_t y, int32_t depth, float xscale, float yscale, uint32_t colour) {
  std::vector<RoomTileRecord> records(m_tileRecords, m_tileRecords + m_tileRecordCount);
  RoomTileRecord r{};
  r.x = x;
  r.y = y;
  r.background = background;
  r.sourceLeft = left;
  r.sourceTop = top;
  r.width = width;
  r.height = height;
  r.depth = depth;
  r.id = ++g_LastTileId;
  r.xscale = xscale;
  r.yscale = yscale;
  r.colour = colour;
  records.push_back(r);
  SetTileRecords(records.data(), static_cast<int32_t>(records.size()));
  // An asset's tile count mirrors its records until a running copy builds the tile array.
  if (m_tiles == nullptr) m_tileCount = m_tileRecordCount;
  m_hasEntry = true;
  return r.id;
}

void Room::ClearTileRecords() {
  SetTileRecords(nullptr, 0);
  if (m_tiles == nullptr) m_tileCount = 0;
}
