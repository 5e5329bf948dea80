// The world map through the running game: map codes, the rebuild over a fixture room file, the
// teleport between map points, and the drawing of the map at both sizes.
#include <string>
#include <tuple>
#include <vector>

#include "game/pdata_support.h"

namespace {

using gapi::Value;
using pdatatest::GridText;
using pdatatest::PdataTest;
using pdatatest::WriteText;
using Cells = std::vector<std::tuple<int32_t, int32_t, double>>;

// A room of layer "fx" for the fixture room file.
struct Room {
  int32_t x, y;
  std::string grid;
  double treasure;
};

// Walls (2) all round a room of empty cells.
Cells Walled() {
  Cells c;
  for (int32_t k = 0; k < 7; ++k) {
    for (auto cell : {std::make_tuple(k, 0, 2.0), std::make_tuple(k, 6, 2.0), std::make_tuple(0, k, 2.0),
                      std::make_tuple(6, k, 2.0)}) {
      c.push_back(cell);
    }
  }
  return c;
}

Cells With(Cells base, const Cells& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

class pdata_Map : public PdataTest {
 protected:
  void SetUp() override {
    PdataTest::SetUp();
    h_.SetVar("exp_layer", "fx");
  }

  // Writes the fixture room file into the program folder, where the game reads it.
  void RoomFile(const std::vector<Room>& rooms) {
    std::string text;
    for (const Room& r : rooms) {
      text += "[fx_" + std::to_string(r.x) + "_" + std::to_string(r.y) + "]\nGRID=\"" + r.grid + "\"\nTREASURE=\"" +
              std::to_string(r.treasure) + "\"\n";
    }
    WriteText(Program() / "EXPLORE.ini", text);
  }
  void Rebuild() { h_.Call(script::scr_pdata_update_map); }
  std::string MapKey(const Value& code, std::vector<Value> n) {
    return h_.Call(script::scr_mapkey, {code, n[0], n[1], n[2], n[3], n[4], n[5]}).Text();
  }
};

TEST_F(pdata_Map, MapKeyReplacesEveryCharacterNotGivenAsMinusOne) {
  const struct {
    const char* code;
    std::vector<Value> n;
    const char* expected;
  } cases[] = {
      {"000000", {1, -1, -1, -1, -1, -1}, "100000"},
      {"100000", {-1, 1, 0, 1, 1, 2}, "110112"},
      {"", {1, -1, -1, -1, -1, -1}, "1"},
      {"123", {-1, -1, -1, -1, 0, -1}, "1230"},
      {"000000", {10, -1, -1, -1, -1, -1}, "1000000"},
      {"000000", {"-1", -1, -1, -1, -1, -1}, "-100000"},
  };
  for (const auto& c : cases) EXPECT_EQ(MapKey(c.code, c.n), c.expected) << c.code;
}

TEST_F(pdata_Map, TheRebuildReadsEdgesAndItemsAndKeepsTheVisit) {
  Cells topWalls;
  for (int32_t k = 0; k < 7; ++k) topWalls.push_back({k, 0, 2});
  Cells topBricksOneTwo;
  for (int32_t k = 0; k < 7; ++k) topBricksOneTwo.push_back({k, 0, k == 3 ? 2.0 : 3.0});
  RoomFile({
      {0, 0, GridText(7, 7, topWalls), 0},
      {1, 0, GridText(7, 7, With(topWalls, {{5, 0, 1.75}})), 0},
      {2, 0, GridText(7, 7, topBricksOneTwo), 0},
      {3, 0, GridText(7, 7, With(Walled(), {{6, 3, 0}, {3, 3, 4}})), 3},
      {4, 0, GridText(7, 7, With(Walled(), {{3, 3, 4}})), 12},
      {5, 0, GridText(7, 7, Walled()), 12},
      {6, 0, GridText(7, 7, With(Walled(), {{3, 3, 4.5}})), 12},
      {7, 0, GridText(7, 7, With(Walled(), {{3, 3, 4}})), 13},
      {8, 0, GridText(9, 9, {}, 2), 0},
      {9, 0, GridText(7, 7, With(Walled(), {{3, 3, 4}})), 2.5},
  });
  ClearMap();
  SetMapCode(0, 0, "100000");
  SetMapCode(15, 15, "111111");
  Rebuild();
  const struct {
    int32_t x, y;
    const char* code;
  } expected[] = {
      {0, 0, "101110"},   // walls only in row 0: closed at the top
      {1, 0, "011110"},   // a floor tile of 1.75 opens it
      {2, 0, "001110"},   // a cell of exactly 2 does not
      {3, 0, "000011"},   // a treasure still to take, open at the right only
      {4, 0, "000002"},   // a map point
      {5, 0, "000000"},   // a map point without a cell of 4
      {6, 0, "000000"},   // 4.5 is not equal to 4 for the map
      {7, 0, "000000"},   // no treasure has index 13
      {8, 0, "011110"},   // a grid of another size is an empty room
      {9, 0, "000000"},   // nor 2.5
      {15, 15, "111110"}, // a room missing from the file: all open, no item, still visited
  };
  for (const auto& e : expected) EXPECT_EQ(MapCode(e.x, e.y), e.code) << e.x << "," << e.y;

  // The treasure once taken; a map point whatever the item flags say.
  for (int32_t i = 0; i < 12; ++i) SetAt(g.pdata_item, i, 1);
  Rebuild();
  EXPECT_EQ(MapCode(3, 0), "000010");
  EXPECT_EQ(MapCode(4, 0), "000002");
}

TEST_F(pdata_Map, TheShippedWorldShowsTwelveTreasuresAndSevenMapPoints) {
  h_.SetVar("exp_layer", "test");
  ClearMap();
  Rebuild();
  // A rebuild marks no room visited.
  EXPECT_EQ(MapCode(8, 8).substr(0, 1), "0");
  int32_t mapPoints = 0, treasures = 0;
  for (int32_t x = 0; x < 16; ++x) {
    for (int32_t y = 0; y < 16; ++y) {
      const std::string code = MapCode(x, y);
      mapPoints += code[5] == '2';
      treasures += code[5] == '1';
    }
  }
  EXPECT_EQ(mapPoints, 7);
  EXPECT_EQ(treasures, 12);
}

class pdata_Teleport : public pdata_Map {
 protected:
  void SetUp() override {
    pdata_Map::SetUp();
    RoomFile({
        {2, 3, GridText(7, 7, With(Walled(), {{2, 5, 4}, {4, 1, 4}})), 12},
        {3, 3, GridText(7, 7, With(Walled(), {{4, 1, 4}, {4, 3, 4.5}})), 12},
        {4, 3, GridText(7, 7, With(Walled(), {{3, 3, 4}})), 5},
        {5, 3, GridText(7, 7, Walled()), 12},
        {6, 3, GridText(7, 7, With(Walled(), {{1, 1, 4}})), 12},
    });
    ClearMap("100000");
    SetMapCode(6, 3, "011110");
    h_.SetVar("exp_x", 8);
    h_.SetVar("exp_y", 8);
    h_.SetVar("exp_px", 3);
    h_.SetVar("exp_py", 3);
    h_.SetVar("phase", 0);
  }
  bool Teleport(const Value& x, const Value& y) { return h_.Call(script::scr_pdata_teleport_to, {x, y}).True(); }
  void ExpectAt(double x, double y, double px, double py) const {
    EXPECT_EQ(h_.Var("exp_x").Real(), x);
    EXPECT_EQ(h_.Var("exp_y").Real(), y);
    EXPECT_EQ(h_.Var("exp_px").Real(), px);
    EXPECT_EQ(h_.Var("exp_py").Real(), py);
  }
  // The grid slot the next grid takes: a grid left behind moves it.
  static double NextGrid() {
    const double id = vm::Call("ds_grid_create", {vm::Num(1), vm::Num(1)}).Real();
    vm::Call("ds_grid_destroy", {vm::Num(id)});
    return id;
  }
  double CombatVoice() const {
    for (int32_t i = 0; i <= h_.Var("csound_count").Int(); ++i) {
      if (std::string(h_.Var("csound_tag", i).Text()) == "COMBAT") return h_.Var("csound_playing", i).Real();
    }
    return -4;
  }
};

TEST_F(pdata_Teleport, LandsOnTheLastMapPointColumnsOuterAndStopsTheMusic) {
  const double grid = NextGrid();
  h_.Call(script::scr_caudio_play_music, {0, 1, 1});
  ASSERT_NE(h_.Var("cmusic_playing").Real(), -4);

  EXPECT_TRUE(Teleport(2, 3));
  ExpectAt(2, 3, 4, 1);
  EXPECT_EQ(h_.Var("phase").Real(), 1);
  EXPECT_EQ(h_.Var("cmusic_playing").Real(), -4);
  const double voice = CombatVoice();
  EXPECT_NE(voice, -4);
  EXPECT_TRUE(vm::Call("audio_is_playing", {vm::Num(voice)}).Real() > 0.5);
  EXPECT_FLOAT_EQ(static_cast<float>(vm::Call("audio_sound_get_pitch", {vm::Num(voice)}).Real()), 0.5f);

  // Of (4, 1) and (4, 3) the greater row; 4.5 counts as a map point here.
  h_.SetVar("phase", 0);
  EXPECT_TRUE(Teleport(3, 3));
  ExpectAt(3, 3, 4, 3);
  // The room the player stands in is a target too.
  h_.SetVar("exp_px", 0);
  EXPECT_TRUE(Teleport(3, 3));
  ExpectAt(3, 3, 4, 3);
  EXPECT_EQ(NextGrid(), grid);
}

TEST_F(pdata_Teleport, RefusesWithNothingChanged) {
  const double grid = NextGrid();
  h_.Call(script::scr_caudio_play_music, {0, 1, 1});
  const double music = h_.Var("cmusic_playing").Real();
  const struct {
    Value x, y;
    const char* why;
  } cases[] = {
      {4, 3, "a treasure room"},
      {5, 3, "no cell of kind 4"},
      {6, 3, "never visited"},
      {7, 3, "not in the room file"},
      {2.5, 3, "not a whole column"},
      {16, 3, "off the map"},
      {2, -1, "off the map"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Teleport(c.x, c.y)) << c.why;
    ExpectAt(8, 8, 3, 3);
    EXPECT_EQ(h_.Var("phase").Real(), 0) << c.why;
    EXPECT_EQ(h_.Var("cmusic_playing").Real(), music) << c.why;
    EXPECT_EQ(CombatVoice(), -4) << c.why;
  }
  EXPECT_EQ(NextGrid(), grid);
}

class pdata_WorldMapDraw : public pdata_Map {
 protected:
  // A map of every kind of room: visited or not, open on each side or closed, the current room,
  // a treasure and a map point, one of each in the current room.
  void FixtureMap() {
    ClearMap();
    const struct {
      int32_t x, y;
      const char* code;
    } rooms[] = {
        {0, 0, "111110"}, {1, 0, "100000"}, {2, 0, "110100"}, {3, 0, "101010"}, {4, 0, "100110"},
        {5, 1, "111111"}, {6, 1, "111112"}, {7, 2, "011111"}, {8, 8, "111111"}, {9, 8, "111112"},
        {15, 15, "111110"}, {0, 15, "100001"}, {15, 0, "100002"}, {10, 10, "110000"}, {11, 10, "101000"},
    };
    for (const auto& r : rooms) SetMapCode(r.x, r.y, r.code);
    h_.SetVar("exp_x", 8);
    h_.SetVar("exp_y", 8);
  }
  // Draws the map into the cleared render surface, as a scene between its target and its reset.
  void Draw(double x, double y, double size) {
    const double surface = h_.Var("surface").Real();
    vm::Call("surface_set_target", {vm::Num(surface)});
    // Grey around the map, so that its black frame shows.
    vm::Call("draw_set_colour", {vm::Num(0x808080)});
    vm::Call("draw_rectangle", {vm::Num(0), vm::Num(0), vm::Num(127), vm::Num(127), vm::Bool(0)});
    h_.Call(script::scr_pdata_draw_worldmap, {x, y, size});
    vm::Call("surface_reset_target", {});
  }
};

TEST_F(pdata_WorldMapDraw, TheMapScreenAndThePauseMenuMapMatchTheirGoldens) {
  FixtureMap();
  // Frames 60 to 89 of the game clock show the item markers, the 30 after them hide them.
  h_.Step(62);
  Draw(0, 0, 8);
  EXPECT_EQ(h_.SurfaceMatchesGolden("pdata_worldmap_screen"), "");
  h_.Step(30);
  Draw(32, 4, 4);
  EXPECT_EQ(h_.SurfaceMatchesGolden("pdata_worldmap_pause"), "");
}

}  // namespace
