// The tile data words and the tilemap builtins: the word's bits, sizes a script may ask for, the
// index checks through both masks, and cells found by room position.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "layer_fixture.h"
#include "room/running_room.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "runtime/draw_interface.h"
#include "runtime/value.h"

using layerfix::DebugPrinted;
using layerfix::LayeredRoom;
using layerfix::LayerGame;
using vm::Call;
using vm::Num;
using vm::Str;
using vm::TakeReportedError;

namespace {

// Background 0 is a tile set of ten 16 x 8 tiles; nothing else has one.
constexpr int32_t kTileset = 0;
// Answers only for kTileset and leaves out untouched for any other id, which is how Make(55)
// yields a map without a tile set. Ten tiles make 0 to 9 the valid indexes.
bool FakeTileset(int32_t background, TilesetInfo* out) {
  if (background != kTileset) return false;
  out->tileWidth = 16;
  out->tileHeight = 8;
  out->columns = 5;
  out->framesPerTile = 1;
  out->tileCount = 10;
  return true;
}

// The room "rm" entered, with "Back" (id 1, depth 100) moved by (100, 0).
class TilemapBuiltins : public testing::Test {
 protected:
  // The members are built before this body, so the layer pools and world slots are ready when the
  // room is loaded. The room has to be entered before its elements are initialised and its layer
  // is looked up, because both go through g_RunRoom.
  TilemapBuiltins() : game_(true) {
    EXPECT_TRUE(game_.Rooms().Load({LayeredRoom("rm", {layerfix::InstancesLayer("Back", 1, 100, {})})}));
    roomfix::Enter(0);
    Layer_InitRoomElements(g_RunRoom);
    Layer_RegisterFunctions();
    g_LayerState.targetRoom = -1;
    // The global mask outlives a test, and some tests change it, so it is set here and put back in
    // the destructor. This value lets every bit through except bit 31.
    g_LayerState.tileMask = 0x7FFFFFFF;
    g_Draw.backgroundTileset = &FakeTileset;
    Room_FindLayerById(g_RunRoom, 1)->x = 100;
  }
  ~TilemapBuiltins() override {
    DrawInterface_Reset();
    g_LayerState.tileMask = 0x7FFFFFFF;
  }

  // A 3 x 2 tilemap at (4, 8) on "Back": cells span x 104..152 and y 8..24 in the room.
  int32_t Make(int32_t tileset = kTileset, int32_t width = 3, int32_t height = 2) {
    // Gives the new element's id, or -1 when creation is refused.
    return Call("layer_tilemap_create", {Str("Back"), Num(4), Num(8), Num(tileset), Num(width), Num(height)}).Id();
  }

  ScriptErrorCatcher catcher_;
  LayerGame game_;
};

// The cases pin the layout of a tile word: the index in the low 19 bits (0x7FFFF), mirror in bit
// 28, flip in bit 29 and rotate in bit 30.
TEST_F(TilemapBuiltins, layer_builtins_TileDataWordBits) {
  std::vector<vm::RealCase> cases;
  auto add = [&](const char* fn, std::vector<RValue> args, double expected) {
    cases.push_back({fn, std::move(args), expected});
  };
  // Only the index is replaced: 0x30000001 keeps its mirror and flip bits and index 1 becomes 7.
  add("tile_set_index", {Num(0x30000001), Num(7)}, 0x30000007);
  // An index beyond the index bits spills into the flags.
  add("tile_set_index", {Num(0), Num(0x10000003)}, 0x10000003);
  add("tile_get_mirror", {Num(0x10000003)}, 1);
  add("tile_set_empty", {Num(0x1007FFFF)}, 0x10000000);
  // Flag arguments are numbers read as booleans: 0.6 sets the bit, while 0.5 counts as false and
  // clears it, as the later flip case shows with 0x20000005 becoming 5.
  add("tile_set_mirror", {Num(0), Num(0.6)}, 0x10000000);
  add("tile_set_flip", {Num(0), Num(1)}, 0x20000000);
  add("tile_set_rotate", {Num(0), Num(1)}, 0x40000000);
  add("tile_set_flip", {Num(0x20000005), Num(0.5)}, 5);
  add("tile_get_index", {Num(0x7007FFFF)}, 0x7FFFF);
  // Empty means index 0 whatever the flags are, so a word with all three flags set still counts as
  // empty.
  add("tile_get_empty", {Num(0x70000000)}, 1);
  add("tile_get_empty", {Num(0x70000001)}, 0);
  add("tile_get_flip", {Num(0x20000000)}, 1);
  add("tile_get_rotate", {Num(0x20000000)}, 0);
  add("tile_get_rotate", {Num(0x40000000)}, 1);
  vm::RunRealCases(cases);

  EXPECT_EQ(Call("tile_get_index").Real(), -1);
  EXPECT_EQ(TakeReportedError(), "tilemap_tile_get_index() - wrong number of arguments");
  EXPECT_EQ(Call("tile_set_index", {Num(1)}).Real(), -1);
  EXPECT_EQ(TakeReportedError(), "tile_set_index() - wrong number of arguments");

  // All 32 bits are set, so the getter has to answer an unsigned value; read as signed it would be
  // -1.
  Call("tilemap_set_global_mask", {Num(4294967295.0)});
  EXPECT_EQ(Call("tilemap_get_global_mask").Real(), 4294967295.0);
}

TEST_F(TilemapBuiltins, layer_builtins_CreateRefusesSizesNoAllocationCanServe) {
  const int32_t id = Make();
  ASSERT_GE(id, 0);
  EXPECT_EQ(Call("tilemap_get_width", {Num(id)}).Real(), 3);
  EXPECT_EQ(Call("tilemap_get_height", {Num(id)}).Real(), 2);
  EXPECT_EQ(Call("tilemap_get_x", {Num(id)}).Real(), 4);
  EXPECT_EQ(Call("tilemap_get_tileset", {Num(id)}).Real(), kTileset);
  EXPECT_EQ(Call("tilemap_get_mask", {Num(id)}).Real(), 0x7FFFFFFF);
  EXPECT_EQ(Call("tilemap_get", {Num(id), Num(2), Num(1)}).Real(), 0);  // zero-filled
  EXPECT_EQ(Call("layer_tilemap_exists", {Str("Back"), Num(id)}).Real(), 1);

  // The two large sizes also defeat a 32-bit cell count: 65536 x 65536 is 2^32 and wraps to 0, and
  // 100000 x 100000 wraps to the plausible 1410065408.
  for (auto [w, h] : std::vector<std::pair<int32_t, int32_t>>{{-1, 4}, {4, -1}, {100000, 100000}, {65536, 65536}}) {
    EXPECT_EQ(DebugPrinted([&] { EXPECT_EQ(Make(kTileset, w, h), -1) << w << " x " << h; }),
              "layer_tilemap_create() - tilemap size out of range\n");
  }
  // No cells: the cell builtins say so.
  const int32_t empty = Make(kTileset, 0, 5);
  // A zero width is not refused the way a negative one is: the map gets a valid id but holds no
  // cells.
  ASSERT_GE(empty, 0);
  EXPECT_EQ(DebugPrinted([&] { EXPECT_EQ(Call("tilemap_set", {Num(empty), Num(1), Num(0), Num(0)}).Real(), 0); }),
            "tilemap_set() - tilemap is 0 by 0, not setting anything\n");
  // Reading such a map reports a script error, whereas writing to it only prints to the debug
  // console.
  EXPECT_EQ(Call("tilemap_get", {Num(empty), Num(0), Num(0)}).Real(), -1);
  EXPECT_EQ(TakeReportedError(), "tilemap_get() - tilemap element corrupted");

  EXPECT_EQ(DebugPrinted([] { Call("layer_tilemap_create", {Str("Gone"), Num(0), Num(0), Num(0), Num(1), Num(1)}); }),
            "layer_tilemap_create() - could not find specified layer in current room\n");
  Call("layer_tilemap_destroy", {Num(id)});
  EXPECT_EQ(Call("layer_tilemap_exists", {Str("Back"), Num(id)}).Real(), 0);
}

TEST_F(TilemapBuiltins, layer_builtins_SetChecksTheMaskedIndexAndStoresTheWordUnmasked) {
  const int32_t id = Make();
  // The arguments are map, word, column, row. Column 2, row 1 is the last cell of the 3 x 2 map.
  EXPECT_EQ(Call("tilemap_set", {Num(id), Num(9), Num(2), Num(1)}).Real(), 1);
  EXPECT_EQ(Call("tilemap_get", {Num(id), Num(2), Num(1)}).Real(), 9);

  const double beyond = 0x40010;  // index 0x40010, far past ten tiles
  EXPECT_EQ(DebugPrinted([&] { EXPECT_EQ(Call("tilemap_set", {Num(id), Num(beyond), Num(0), Num(0)}).Real(), 0); }),
            "tilemap_set() - tile index outside tile set size\n");
  // This mask drops bits 4 to 18, and 0x40010 consists of just bits 18 and 4. The checked index is
  // therefore 0, which passes, yet the cell receives the full word.
  Call("tilemap_set_mask", {Num(id), Num(0x7FF8000F)});
  EXPECT_EQ(Call("tilemap_set", {Num(id), Num(beyond), Num(0), Num(0)}).Real(), 1);
  EXPECT_EQ(Call("tilemap_get", {Num(id), Num(0), Num(0)}).Real(), beyond);
  // The global mask takes part as well.
  Call("tilemap_set_mask", {Num(id), Num(0x7FFFFFFF)});
  // The map's own mask is wide open again, so the global one alone brings the index down to 0
  // here.
  Call("tilemap_set_global_mask", {Num(0x7FF8000F)});
  EXPECT_EQ(Call("tilemap_set", {Num(id), Num(beyond), Num(1), Num(0)}).Real(), 1);
  Call("tilemap_set_global_mask", {Num(0x7FFFFFFF)});

  // Bit 31 is masked off for the check, kept in the cell and read back unsigned.
  EXPECT_EQ(Call("tilemap_set", {Num(id), Num(-2147483647.0), Num(1), Num(1)}).Real(), 1);
  // -2147483647 is the bit pattern 0x80000001. Without bit 31 its index is 1, which is in range,
  // and the stored pattern reads back unsigned as 2147483649.
  EXPECT_EQ(Call("tilemap_get", {Num(id), Num(1), Num(1)}).Real(), 2147483649.0);

  // Cells outside the map: nothing, false, -1.
  for (auto [x, y] : std::vector<std::pair<double, double>>{{3, 0}, {0, 2}, {-1, 0}}) {
    // The first two positions equal the width and the height, one past the last valid column and
    // row; the third is negative.
    EXPECT_EQ(Call("tilemap_set", {Num(id), Num(1), Num(x), Num(y)}).Real(), 0);
    EXPECT_EQ(Call("tilemap_get", {Num(id), Num(x), Num(y)}).Real(), -1);
  }
  // Without a tile set any word is stored.
  const int32_t bare = Make(55);
  // With no tile count to compare against, the word refused earlier on the other map goes in
  // without any mask being narrowed.
  EXPECT_EQ(Call("tilemap_set", {Num(bare), Num(beyond), Num(0), Num(0)}).Real(), 1);
  EXPECT_EQ(Call("tilemap_get", {Num(bare), Num(0), Num(0)}).Real(), beyond);
  // A tile size exists only in the tile set, so asking this map for one is a script error as well
  // as -1.
  EXPECT_EQ(Call("tilemap_get_tile_width", {Num(bare)}).Real(), -1);
  EXPECT_EQ(TakeReportedError(), "tilemap_get_tile_width() - could not find tileset for this map");
  EXPECT_EQ(Call("tilemap_get_tile_height", {Num(id)}).Real(), 8);

  // Clearing writes the given word to the cells, replacing the bit 31 word left in this one.
  Call("tilemap_clear", {Num(id), Num(3)});
  EXPECT_EQ(Call("tilemap_get", {Num(id), Num(1), Num(1)}).Real(), 3);
  EXPECT_EQ(DebugPrinted([] { Call("tilemap_get", {Num(424242), Num(0), Num(0)}); }),
            "tilemap_get() - couldn't find specified tilemap\n");
  // The unknown id above was only printed to the console; no script error was raised for it.
  EXPECT_EQ(TakeReportedError(), "");
}

TEST_F(TilemapBuiltins, layer_builtins_PixelPositionsOnTheRightOrBottomEdgeAreOutside) {
  const int32_t id = Make();
  Call("tilemap_set", {Num(id), Num(1), Num(0), Num(0)});
  Call("tilemap_set", {Num(id), Num(6), Num(2), Num(1)});
  struct Case {
    double x, y;
    double word, column, row;
  };
  // Positions are room coordinates, so the layer's 100 and the map's 4 come off x before dividing
  // by the tile size. For 151.5 that is 47.5 / 16, column 2; for 152 it is 48 / 16 = 3, already
  // the width and so outside.
  const Case cases[] = {
      {104, 8, 1, 0, 0},        // the top-left corner
      {151.5, 23.5, 6, 2, 1},   // just inside the far corner
      {152, 8, -1, -1, -1},     // the right edge
      {104, 24, -1, -1, -1},    // the bottom edge
      {103.5, 10, -1, -1, -1},  // left of it
      {4, 8, -1, -1, -1},       // without the layer's offset
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call("tilemap_get_at_pixel", {Num(id), Num(c.x), Num(c.y)}).Real(), c.word) << c.x << "," << c.y;
    EXPECT_EQ(Call("tilemap_get_cell_x_at_pixel", {Num(id), Num(c.x), Num(c.y)}).Real(), c.column);
    EXPECT_EQ(Call("tilemap_get_cell_y_at_pixel", {Num(id), Num(c.x), Num(c.y)}).Real(), c.row);
  }
  // (120 - 104) / 16 = 1 and (16 - 8) / 8 = 1: a position exactly on a border between cells
  // belongs to the cell on its right and below.
  EXPECT_EQ(Call("tilemap_set_at_pixel", {Num(id), Num(4), Num(120), Num(16)}).Real(), 1);
  EXPECT_EQ(Call("tilemap_get", {Num(id), Num(1), Num(1)}).Real(), 4);
  // Index 10 is the first one past the ten tiles. The refused write must leave the 4 in place,
  // which the next read confirms.
  EXPECT_EQ(DebugPrinted([&] { Call("tilemap_set_at_pixel", {Num(id), Num(10), Num(120), Num(16)}); }),
            "tilemap_set_at_pixel() - tile index outside tile set count\n");
  EXPECT_EQ(Call("tilemap_get", {Num(id), Num(1), Num(1)}).Real(), 4);

  const int32_t bare = Make(55);
  // Finding a cell from a position needs the tile size, so without a tile set both pixel builtins
  // fail, even though tilemap_set accepts such a map.
  EXPECT_EQ(Call("tilemap_get_at_pixel", {Num(bare), Num(104), Num(8)}).Real(), -1);
  EXPECT_EQ(TakeReportedError(), "tilemap_get_at_pixel() - could not find tileset for this map");
  EXPECT_EQ(Call("tilemap_set_at_pixel", {Num(bare), Num(1), Num(104), Num(8)}).Real(), 0);
  EXPECT_EQ(TakeReportedError(), "tilemap_set_at_pixel() - could not find tileset for this map\n");
}

// Both setters answer a bool, false until the word is stored, whatever stops them.
using tilemap_results = TilemapBuiltins;
// The table runs in order on shared maps. Its two successful rows hit the same cell (1, 1), first
// with 3 by index and then with 5 by position.
TEST_F(tilemap_results, SettersAnswerABoolThatSaysWhetherTheWordWasStored) {
  const int32_t id = Make();
  const int32_t empty = Make(kTileset, 0, 4);
  const struct {
    const char* what;
    const char* fn;
    std::vector<RValue> args;
    bool stored;
  } cases[] = {
      {"a cell", "tilemap_set", {Num(id), Num(3), Num(1), Num(1)}, true},
      {"a cell outside the map", "tilemap_set", {Num(id), Num(3), Num(3), Num(0)}, false},
      {"an index beyond the tile set", "tilemap_set", {Num(id), Num(10), Num(0), Num(0)}, false},
      {"a missing tilemap", "tilemap_set", {Num(424242), Num(3), Num(0), Num(0)}, false},
      {"a map without cells", "tilemap_set", {Num(empty), Num(3), Num(0), Num(0)}, false},
      {"the wrong argument count", "tilemap_set", {Num(id), Num(3), Num(0)}, false},
      {"a room position", "tilemap_set_at_pixel", {Num(id), Num(5), Num(120), Num(16)}, true},
      {"a position off the map", "tilemap_set_at_pixel", {Num(id), Num(5), Num(152), Num(8)}, false},
      {"an index beyond the tile set at a position", "tilemap_set_at_pixel", {Num(id), Num(10), Num(104), Num(8)},
       false},
      {"a missing tilemap at a position", "tilemap_set_at_pixel", {Num(424242), Num(5), Num(104), Num(8)}, false},
  };
  for (const auto& c : cases) {
    vm::Result r;
    // Capturing the output and then taking the error keeps a failing row's messages from reaching
    // the next one.
    DebugPrinted([&] { r = Call(c.fn, c.args); });
    TakeReportedError();
    // The kind is checked separately because a plain number 0 or 1 would pass the value check
    // below.
    EXPECT_EQ(r.Kind(), static_cast<uint32_t>(VALUE_BOOL)) << c.what;
    EXPECT_EQ(r.Real(), c.stored ? 1 : 0) << c.what;
  }
  // The 5 also shows that the refused rows after it did not touch the cell.
  EXPECT_EQ(Call("tilemap_get", {Num(id), Num(1), Num(1)}).Real(), 5);
}

TEST_F(TilemapBuiltins, layer_builtins_TheLayersOwnTilemapCarriesItsName) {
  const int32_t id = Make();
  // A map created by script is not yet the layer's own, so the lookup finds nothing until the
  // element's name matches the layer's.
  EXPECT_EQ(Call("layer_tilemap_get_id", {Str("Back")}).Real(), -1);
  RoomLayer* back = Room_FindLayerById(g_RunRoom, 1);
  Layer_FindElementById(back, id)->name = back->name;
  // The layer is given by id this time; the builtin takes either a name or a number.
  EXPECT_EQ(Call("layer_tilemap_get_id", {Num(1)}).Real(), id);
  EXPECT_EQ(DebugPrinted([] { Call("layer_tilemap_get_id", {Str("Gone")}); }),
            "layer_tilemap_get_id() - specified tilemap not found\n");
}

}  // namespace
