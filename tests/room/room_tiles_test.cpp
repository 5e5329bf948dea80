// Legacy tiles of a running room: ids, look-up with the cached index, depth layers and point tests.
#include <gtest/gtest.h>

#include <vector>

#include "room/room.h"
#include "room/room_table.h"

namespace {

// Exercises a room's legacy tiles through the Room methods that add, find, sort, shift and delete
// them. AddTile takes ids from the global counter g_LastTileId, so each test first holds a TileIds
// to make those ids predictable. Tiles sharing a depth form a layer, which the layer methods
// address by that depth value. Indices are positions in m_tiles, so deleting or sorting can change
// which tile an index means, while its id stays the same.
RoomTile Tile(float x, float y, float depth, int32_t width = 16, int32_t height = 16, float xscale = 1,
              float yscale = 1) {
  RoomTile t{};
  t.x = x;
  t.y = y;
  t.depth = depth;
  t.width = width;
  t.height = height;
  t.xscale = xscale;
  t.yscale = yscale;
  t.visible = true;
  return t;
}

std::vector<float> Depths(const Room& room) {
  std::vector<float> out;
  for (int32_t t = 0; t < room.m_tileCount; ++t) out.push_back(room.m_tiles[t].depth);
  return out;
}

// The member initialiser runs before the constructor body, so saved holds the counter from before
// the reset, and the destructor puts it back for later tests.
struct TileIds {
  int32_t saved = g_LastTileId;
  TileIds() { g_LastTileId = 10000000; }
  ~TileIds() { g_LastTileId = saved; }
};

}  // namespace

TEST(RoomTiles, IdsLookUpAndDeletion) {
  TileIds ids;
  Room room;
  EXPECT_EQ(room.AddTile(Tile(0, 0, 10)), 0);
  for (int32_t k = 1; k < 12; ++k) EXPECT_EQ(room.AddTile(Tile(0, 0, 10)), k);  // grows past 10
  EXPECT_EQ(room.m_tileCount, 12);
  EXPECT_EQ(room.m_tiles[0].id, 10000001);
  EXPECT_EQ(room.m_tiles[11].id, 10000012);
  EXPECT_EQ(room.m_cachedTileIndex, 11);
  EXPECT_EQ(room.FindTileIndex(10000005), 4);
  EXPECT_EQ(room.m_cachedTileIndex, 4);
  EXPECT_EQ(room.FindTileIndex(77), -1);

  room.DeleteTile(4);
  // Indices outside the array, past the end or negative, are ignored: the count only drops from 12
  // to 11.
  room.DeleteTile(99);
  room.DeleteTile(-1);
  EXPECT_EQ(room.m_tileCount, 11);
  // Slot 4 now holds 10000006, so a cached index has to be checked against the id before it is
  // returned.
  EXPECT_EQ(room.FindTileIndex(10000005), -1);
  EXPECT_EQ(room.FindTileIndex(10000006), 4);  // the cached index no longer holds it: a scan
  while (room.m_tileCount > 0) room.DeleteTile(0);
  EXPECT_EQ(room.m_tiles, nullptr);  // the last tile frees the array
  EXPECT_EQ(room.FindTileIndex(10000006), -1);
}

TEST(RoomTiles, DepthLayersAndSorting) {
  TileIds ids;
  Room room;
  for (float d : {5.f, 20.f, 5.f, 20.f, 1.f}) room.AddTile(Tile(0, 0, d));
  // Read before sorting, since index 1 means another tile afterwards. The other tile at depth 20
  // has the higher id and must stay second.
  const int32_t firstOf20 = room.m_tiles[1].id;
  room.SortTiles();
  EXPECT_EQ(Depths(room), (std::vector<float>{20, 20, 5, 5, 1}));
  EXPECT_EQ(room.m_tiles[0].id, firstOf20);  // stable

  room.HideTileLayer(5);
  EXPECT_FALSE(room.m_tiles[2].visible);
  EXPECT_FALSE(room.m_tiles[3].visible);
  EXPECT_TRUE(room.m_tiles[0].visible);
  room.ShowTileLayer(5);
  EXPECT_TRUE(room.m_tiles[3].visible);
  room.ShiftTileLayer(20, 3, -4);
  EXPECT_EQ(room.m_tiles[1].x, 3.0f);
  EXPECT_EQ(room.m_tiles[1].y, -4.0f);
  EXPECT_EQ(room.m_tiles[2].x, 0.0f);
  // Changing a layer's depth does not re-sort: 30 stays last until SortTiles is called.
  room.SetTileLayerDepth(1, 30);
  EXPECT_EQ(Depths(room), (std::vector<float>{20, 20, 5, 5, 30}));
  room.DeleteTileLayer(20);
  EXPECT_EQ(Depths(room), (std::vector<float>{5, 5, 30}));
  room.DeleteTileLayer(5);
  room.DeleteTileLayer(30);
  EXPECT_EQ(room.m_tileCount, 0);
  EXPECT_EQ(room.m_tiles, nullptr);
}

TEST(RoomTiles, PointTestsUseHalfOpenRectanglesAndTheNearestCentre) {
  TileIds ids;
  Room room;
  room.AddTile(Tile(0, 0, 7, 32, 32));          // 0: centre (16, 16)
  room.AddTile(Tile(8, 8, 7, 16, 16));          // 1: centre (16, 16) too: on equal distances the first wins
  room.AddTile(Tile(40, 0, 7, 16, 16, -1, 1));  // 2: mirrored, spans x 24..40
  room.AddTile(Tile(0, 0, 9, 64, 64));          // 3: another depth
  room.m_tiles[0].visible = false;              // visibility is not considered

  struct Case {
    float x, y;
    int32_t found;
  };
  // At (31.9, 8) tiles 0 and 2 both match, and tile 2 wins because its centre (32, 8) is only 0.1
  // away. At (31.9, 16) tile 2 drops out, as its y range 0..16 excludes 16.
  const Case cases[] = {
      {16, 16, 0}, {9, 9, 0}, {31.9f, 8, 2}, {32, 8, 2}, {31.9f, 16, 0}, {39.9f, 1, 2}, {40, 1, -1}, {-1, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(room.FindTileInLayer(7, c.x, c.y), c.found);
  }
  EXPECT_EQ(room.FindTileInLayer(9, 63, 63), 3);
  EXPECT_EQ(room.FindTileInLayer(9, 64, 10), -1);  // the right edge is outside

  // Unlike the look-up, this removes every match at the depth, not just the nearest, leaving old
  // tiles 1 and 3 at indices 0 and 1.
  room.DeleteTilesAt(7, 30, 10);  // inside tiles 0 and 2
  EXPECT_EQ(room.m_tileCount, 2);
  EXPECT_EQ(room.m_tiles[0].x, 8.0f);
  EXPECT_EQ(room.m_tiles[1].depth, 9.0f);
}
