// The room editor (phase 2 of the explore state): the mouse's cell, the keys, painting and the
// toolbar, moves between rooms, the play-test, where the room file is written, and the view.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "game/pdata_support.h"

namespace {

using gapi::Value;
using Calls = std::vector<game::CallRecord>;
using Cells = std::vector<std::tuple<int32_t, int32_t, double>>;
namespace fs = std::filesystem;

constexpr int32_t kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kSpace = 32, kStart = 13;
constexpr int32_t kQ = 81, kW = 87, kE = 69, kR = 82, kT = 84;
constexpr int32_t kZ = 90, kX = 88, kC = 67, kV = 86, kA = 65, kS = 83, kD = 68, kF = 70;
constexpr int32_t kMouseLeft = 1, kMouseRight = 2, kMouseMiddle = 3;
constexpr int32_t kExploreScene = 138;
constexpr int32_t kExplorerObject = 4;
constexpr int32_t kDsKindGrid = 5;

bool Has(const Calls& calls, const std::string& call) {
  for (const game::CallRecord& c : calls) {
    if (c.call == call) return true;
  }
  return false;
}
// The position of the first call named `call`, or -1.
int32_t At(const Calls& calls, const std::string& call) {
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].call == call) return static_cast<int32_t>(i);
  }
  return -1;
}

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The test body acting as obj_game, as the game's scripts run.
struct AsGame : gapi::Frame {
  AsGame() : gapi::Frame("editor test", game::GameInstance(), game::GameInstance()) {}
};

// A room of the fixture layer "ed": its place, its cells and its values as the file holds them.
struct Room {
  int32_t x, y;
  Cells cells;
  std::string tileset = "0", monster = "0", treasure = "0", music = "0";
};

class EditorTest : public pdatatest::PdataTest {
 protected:
  void SetUp() override {
    PdataTest::SetUp();
    AsGame as;
    if (!(g.exp_grid.get().IsNumber() && bi::ds_exists(g.exp_grid, kDsKindGrid).True())) {
      g.exp_grid = bi::ds_grid_create(7, 7);
    }
    g.pdata_file = "";
    ClearMap();
  }
  void TearDown() override {
    for (const int32_t b : {kMouseLeft, kMouseRight, kMouseMiddle}) h_.MouseButton(b, false);
  }

  // The exploration scene in the state "explore" and the editor's phase, on room (x, y) of "ed"
  // loaded as the editor finds a room, with the editor's own first values.
  void Edit(int32_t x, int32_t y) {
    AsGame as;
    h_.Call(script::scr_game_scene, {kExploreScene, "explore", 2, 0, 1, 1});
    g.exp_layer = "ed";
    g.exp_x = x;
    g.exp_y = y;
    sc::scr_load_world();
    g.edit_cx = 0;
    g.edit_cy = 0;
    g.edit_type = 1;
    g.edit_val = 0;
    g.phase = 2;
  }

  // The program folder's room file of layer "ed".
  void RoomFile(const std::vector<Room>& rooms) {
    std::string text;
    for (const Room& r : rooms) {
      text += "[ed_" + std::to_string(r.x) + "_" + std::to_string(r.y) + "]\r\nGRID=\"" +
              pdatatest::GridText(7, 7, r.cells) + "\"\r\nTILESET=\"" + r.tileset + "\"\r\nMONSTER=\"" + r.monster +
              "\"\r\nTREASURE=\"" + r.treasure + "\"\r\nMUSIC=\"" + r.music + "\"\r\n";
    }
    pdatatest::WriteText(Program() / "EXPLORE.ini", text);
  }

  // One frame with `keys` pressed in it; the script calls of the frame.
  Calls Frame(std::initializer_list<int32_t> keys = {}) {
    for (const int32_t k : keys) h_.Press(k);
    h_.RecordCalls();
    h_.Step();
    return h_.TakeCalls();
  }
  // A quiet frame after a press, so the next press of the same key or button is a new one.
  Calls Tap(std::initializer_list<int32_t> keys) {
    Calls calls = Frame(keys);
    Frame();
    return calls;
  }
  void Click(int32_t button) {
    h_.MouseButton(button, true);
    Frame();
    h_.MouseButton(button, false);
    Frame();
  }

  // The mouse over a pixel of the render surface (the window shows it four times as large).
  void MouseOn(int32_t px, int32_t py) { h_.MouseAt(px * 4, py * 4); }
  // The mouse over the middle of a cell; row 7 is the toolbar.
  void MouseOnCell(int32_t cx, int32_t cy) { MouseOn(16 * cx + 8, 16 * cy + 8); }

  static double Cell(int32_t x, int32_t y) {
    AsGame as;
    return bi::ds_grid_get(g.exp_grid, x, y).Real();
  }
  static void SetCell(int32_t x, int32_t y, double v) {
    AsGame as;
    bi::ds_grid_set(g.exp_grid, x, y, v);
  }

  // A frame of the game drawing the editor view, out of the fade and the bloom, in a palette of four
  // distinct shades.
  void DrawView() {
    g.transition = 0;
    g.transbloom = 0;
    const int32_t pal[4] = {0x281418, 0xFFBE78, 0x966EFF, 0xE4F6FA};
    for (int32_t k = 0; k < 4; ++k) g.pal[k] = pal[k];
    h_.Step();
  }
};

// The mouse and the keys ------------------------------------------------------------------------------

using editor_Step = EditorTest;

TEST_F(editor_Step, TheMouseWorksOnTheCellBelowItAndOnTheToolbarRow) {
  RoomFile({{4, 4, {}}});
  Edit(4, 4);
  const struct {
    int32_t px, py, cx, cy;
  } cases[] = {
      {0, 0, 0, 0},    {15, 15, 0, 0},   {16, 47, 1, 2},   {111, 111, 6, 6},
      {112, 0, 6, 0},  {127, 50, 6, 3},  {40, 112, 2, 7},  {127, 127, 6, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.px) + "," + std::to_string(c.py));
    MouseOn(c.px, c.py);
    Frame();
    EXPECT_EQ(g.edit_cx.real(), c.cx);
    EXPECT_EQ(g.edit_cy.real(), c.cy);
  }
}

TEST_F(editor_Step, QToTChooseTheKindAndTheLaterKeyOfOneStepWins) {
  RoomFile({{4, 4, {}}});
  Edit(4, 4);
  const struct {
    std::initializer_list<int32_t> keys;
    double kind;
  } cases[] = {
      {{kW}, 2}, {{kE}, 3}, {{kR}, 4}, {{kT}, 5}, {{kQ}, 1}, {{kR, kW}, 4}, {{kT, kQ}, 5}, {{kQ, kE, kW}, 3},
  };
  for (const auto& c : cases) {
    Tap(c.keys);
    EXPECT_EQ(g.edit_type.real(), c.kind) << "after key " << *c.keys.begin();
  }
}

TEST_F(editor_Step, ValueKeysStepAndLoopOverTheirRanges) {
  RoomFile({{4, 4, {}}});
  Edit(4, 4);
  const double tracks = g.cmusic_count.real();
  ASSERT_GE(tracks, 1);
  const struct {
    const char* var;
    int32_t key;
    double from, to;
  } cases[] = {
      {"exp_tileset", kZ, 0, 7},   {"exp_tileset", kX, 7, 0},      {"exp_tileset", kX, 3, 4},
      {"exp_tileset", kZ, 3, 2},   {"exp_monster", kA, 0, 19},     {"exp_monster", kS, 19, 0},
      {"exp_monster", kS, 7, 8},   {"exp_treasure", kD, 0, 12},    {"exp_treasure", kF, 12, 0},
      {"exp_treasure", kD, 12, 11}, {"exp_bgm", kC, 0, tracks},    {"exp_bgm", kV, tracks, 0},
      {"exp_bgm", kV, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.var) + " from " + std::to_string(c.from) + " key " + std::to_string(c.key));
    h_.SetVar(c.var, c.from);
    Tap({c.key});
    EXPECT_EQ(h_.Var(c.var).Real(), c.to);
    // The room's new track plays at once.
    if (std::string(c.var) == "exp_bgm") {
      EXPECT_EQ(g.cmusic_track.real(), c.to);
    }
  }
}

TEST_F(editor_Step, AHandEditedRoomWithFractionsStillLoopsToWholeValues) {
  // The fractions a hand-edited file may hold: the load keeps whole values only, and a fraction that
  // reaches the editor otherwise is floored before the step, so the loop lands inside the range.
  Room hand{4, 4, {{2, 2, 3}}};
  hand.tileset = hand.monster = hand.treasure = hand.music = "0.5";
  RoomFile({hand});
  Edit(4, 4);
  for (const char* var : {"exp_tileset", "exp_monster", "exp_treasure", "exp_bgm"}) EXPECT_EQ(h_.Var(var).Real(), 0) << var;
  const double tracks = g.cmusic_count.real();
  const struct {
    const char* var;
    int32_t key;
    double from, to;
  } cases[] = {
      {"exp_tileset", kZ, 0.5, 7},  {"exp_tileset", kX, 7.5, 0},  {"exp_monster", kA, 0.5, 19},
      {"exp_monster", kS, 19.5, 0}, {"exp_treasure", kD, 0.5, 12}, {"exp_treasure", kF, 12.5, 0},
      {"exp_bgm", kC, 0.5, tracks}, {"exp_bgm", kV, tracks + 0.5, 0}, {"exp_tileset", kX, 2.75, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.var) + " from " + std::to_string(c.from));
    h_.SetVar(c.var, c.from);
    Tap({c.key});
    EXPECT_EQ(h_.Var(c.var).Real(), c.to);
  }
  // The toolbar's buttons step the same way.
  g.exp_tileset = 0.5;
  MouseOnCell(1, 7);
  Click(kMouseMiddle);
  EXPECT_EQ(g.exp_tileset.real(), 7);
}

// Painting and the toolbar ----------------------------------------------------------------------------

using editor_Mouse = EditorTest;

TEST_F(editor_Mouse, TheLeftButtonPaintsWhileHeldAndTheRightErases) {
  RoomFile({{4, 4, {}}});
  Edit(4, 4);
  Tap({kE});  // bricks
  // A drag along row 2 paints every cell it passes.
  MouseOnCell(0, 2);
  h_.MouseButton(kMouseLeft, true);
  for (int32_t x = 0; x <= 6; ++x) {
    MouseOnCell(x, 2);
    Frame();
  }
  h_.MouseButton(kMouseLeft, false);
  Frame();
  for (int32_t x = 0; x <= 6; ++x) EXPECT_EQ(Cell(x, 2), 3) << x;
  EXPECT_EQ(Cell(3, 3), 0);

  // The right button erases along its drag.
  h_.MouseButton(kMouseRight, true);
  for (int32_t x = 1; x <= 3; ++x) {
    MouseOnCell(x, 2);
    Frame();
  }
  h_.MouseButton(kMouseRight, false);
  Frame();
  const double row[7] = {3, 0, 0, 0, 3, 3, 3};
  for (int32_t x = 0; x <= 6; ++x) EXPECT_EQ(Cell(x, 2), row[x]) << x;
}

TEST_F(editor_Mouse, BothButtonsEraseAndTheMiddleButtonLeavesTheRoomAlone) {
  RoomFile({{4, 4, {}}});
  Edit(4, 4);
  Tap({kT});  // the monster
  const struct {
    std::initializer_list<int32_t> buttons;
    double before, after;
  } cases[] = {
      {{kMouseLeft}, 2, 5},
      {{kMouseLeft, kMouseRight}, 2, 0},
      {{kMouseMiddle}, 2, 2},
      {{kMouseMiddle, kMouseLeft}, 2, 2},
      {{kMouseMiddle, kMouseRight}, 2, 2},
      {{kMouseRight}, 2.5, 0},
  };
  MouseOnCell(5, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE("first button " + std::to_string(*c.buttons.begin()) + " of " + std::to_string(c.buttons.size()));
    SetCell(5, 1, c.before);
    for (const int32_t b : c.buttons) h_.MouseButton(b, true);
    Frame();
    Frame();
    for (const int32_t b : c.buttons) h_.MouseButton(b, false);
    Frame();
    EXPECT_EQ(Cell(5, 1), c.after);
  }
}

TEST_F(editor_Mouse, ALeftClickOnTheToolbarChoosesTheKindOfItsColumn) {
  RoomFile({{4, 4, {}}});
  Edit(4, 4);
  const struct {
    int32_t column;
    double from, kind;
  } cases[] = {
      {0, 3, 1}, {1, 1, 2}, {2, 1, 3}, {3, 1, 4}, {4, 1, 5}, {5, 2, 2}, {6, 2, 2},
  };
  for (const auto& c : cases) {
    g.edit_type = c.from;
    MouseOnCell(c.column, 7);
    Click(kMouseLeft);
    EXPECT_EQ(g.edit_type.real(), c.kind) << "column " << c.column;
  }
  // Nothing of the room was painted meanwhile.
  for (int32_t x = 0; x <= 6; ++x) EXPECT_EQ(Cell(x, 6), 0) << x;
}

TEST_F(editor_Mouse, TheRightAndMiddleButtonsStepTheToolOnceAPress) {
  RoomFile({{4, 4, {}}});
  Edit(4, 4);
  const double tracks = g.cmusic_count.real();
  const struct {
    int32_t column, button;
    const char* var;
    double from, to;
  } cases[] = {
      {0, kMouseRight, "exp_tileset", 7, 0},   {1, kMouseMiddle, "exp_tileset", 0, 7},
      {2, kMouseRight, "exp_tileset", 2, 3},   {3, kMouseRight, "exp_treasure", 12, 0},
      {3, kMouseMiddle, "exp_treasure", 0, 12}, {4, kMouseRight, "exp_monster", 19, 0},
      {4, kMouseMiddle, "exp_monster", 0, 19}, {5, kMouseRight, "exp_bgm", tracks, 0},
      {5, kMouseMiddle, "exp_bgm", 0, tracks},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.var) + " column " + std::to_string(c.column));
    h_.SetVar(c.var, c.from);
    MouseOnCell(c.column, 7);
    // Held over several frames, the button steps once.
    h_.MouseButton(c.button, true);
    Frame();
    Frame();
    Frame();
    h_.MouseButton(c.button, false);
    Frame();
    EXPECT_EQ(h_.Var(c.var).Real(), c.to);
    if (std::string(c.var) == "exp_bgm") {
      EXPECT_EQ(g.cmusic_track.real(), c.to);
    }
  }
  // The world's slot has no tool.
  g.exp_tileset = 3;
  g.exp_treasure = 4;
  g.exp_monster = 5;
  g.exp_bgm = 0;
  MouseOn(127, 127);
  for (const int32_t b : {kMouseLeft, kMouseRight, kMouseMiddle}) Click(b);
  EXPECT_EQ(g.exp_tileset.real(), 3);
  EXPECT_EQ(g.exp_treasure.real(), 4);
  EXPECT_EQ(g.exp_monster.real(), 5);
  EXPECT_EQ(g.exp_bgm.real(), 0);
  EXPECT_EQ(g.edit_type.real(), 1);
}

// Rooms, the play-test and the room file ----------------------------------------------------------------

using editor_Rooms = EditorTest;

TEST_F(editor_Rooms, AnArrowSavesRebuildsTheMapAndLoadsTheNeighbourOrTheSameRoomAtTheEdge) {
  std::vector<Room> rooms;
  for (const auto& [x, y] : {std::pair{0, 0}, {1, 0}, {0, 1}, {15, 15}, {14, 15}, {15, 14}}) {
    rooms.push_back({x, y, {{x % 7, y % 7, 2}}});
  }
  RoomFile(rooms);
  const struct {
    int32_t x, y, key, toX, toY;
  } cases[] = {
      {0, 0, kLeft, 0, 0},    {0, 0, kUp, 0, 0},       {0, 0, kRight, 1, 0},   {0, 0, kDown, 0, 1},
      {15, 15, kRight, 15, 15}, {15, 15, kDown, 15, 15}, {15, 15, kLeft, 14, 15}, {15, 15, kUp, 15, 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " key " + std::to_string(c.key));
    Edit(c.x, c.y);
    SetCell(3, 3, 4);  // an edit, which the save keeps
    g.exp_tileset = 5;
    const Calls calls = Tap({c.key});
    const int32_t save = At(calls, "scr_save_world()");
    const int32_t map = At(calls, "scr_pdata_update_map()");
    const int32_t load = At(calls, "scr_load_world()");
    ASSERT_GE(save, 0);
    EXPECT_GT(map, save);
    EXPECT_GT(load, map);
    EXPECT_EQ(g.exp_x.real(), c.toX);
    EXPECT_EQ(g.exp_y.real(), c.toY);
    // The loaded room is the file's: the edited one when the move stayed put.
    const bool same = c.toX == c.x && c.toY == c.y;
    EXPECT_EQ(Cell(3, 3), same ? 4 : 0);
    EXPECT_EQ(g.exp_tileset.real(), same ? 5 : 0);
    EXPECT_EQ(Cell(c.toX % 7, c.toY % 7), 2);
    // The rebuilt map knows the saved room's item.
    EXPECT_EQ(MapCode(c.x, c.y).substr(5), "1");
  }
}

TEST_F(editor_Rooms, OnlyTheFirstArrowOfAStepMovesAndTheOtherKeysWait) {
  RoomFile({{5, 5, {}}});
  Edit(5, 5);
  g.exp_tileset = 2;
  Tap({kUp, kRight, kX, kW});
  EXPECT_EQ(g.exp_x.real(), 6);  // right comes before up
  EXPECT_EQ(g.exp_y.real(), 5);
  EXPECT_EQ(g.exp_tileset.real(), 0);  // the new room's, not stepped
  EXPECT_EQ(g.edit_type.real(), 1);
}

TEST_F(editor_Rooms, SpaceSavesAndPlayTestsFromTheCellUnderTheMouse) {
  const struct {
    int32_t px, py;
    double cx, cy;
  } cases[] = {{40, 88, 2, 5}, {70, 120, 4, 6}, {127, 127, 6, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.px) + "," + std::to_string(c.py));
    RoomFile({{4, 4, {{0, 0, 1}}}});
    Edit(4, 4);
    SetCell(1, 1, 3);
    MouseOn(c.px, c.py);
    g.transition = 0;
    const Calls calls = Frame({kSpace});
    EXPECT_GE(At(calls, "scr_save_world()"), 0);
    EXPECT_GT(At(calls, "scr_pdata_update_map()"), At(calls, "scr_save_world()"));
    EXPECT_EQ(g.phase.real(), 0);
    EXPECT_EQ(g.transition.real(), 1);
    EXPECT_EQ(g.exp_px.real(), c.cx);
    EXPECT_EQ(g.exp_py.real(), c.cy);
    // The next step builds the saved room with the explorer on that cell, and play goes on.
    Frame();
    EXPECT_EQ(g.phase.real(), 1);
    int32_t explorers = 0;
    {
      AsGame as;
      for (game::With w(kExplorerObject); w.Next();) {
        ++explorers;
        EXPECT_EQ(bv.x.real(), 16 * c.cx);
        EXPECT_EQ(bv.y.real(), 16 * c.cy);
      }
    }
    EXPECT_EQ(explorers, 1);
    EXPECT_EQ(Cell(1, 1), 3);
    // Play begins once the room has faded in: START opens the pause menu only from the 20th step.
    for (int32_t step = 1; step <= 18; ++step) Frame();
    Frame({kStart});
    EXPECT_EQ(g.phase.real(), 1);
    EXPECT_GT(g.transition.real(), 0);
    Frame({kStart});
    EXPECT_EQ(g.transition.real(), 0);
    EXPECT_EQ(g.phase.real(), 5);
    h_.Call(script::scr_enviro_walk, {"finish"});
  }
}

TEST_F(editor_Rooms, SpaceWhileAButtonIsHeldIsNoPlayTest) {
  RoomFile({{4, 4, {}}});
  Edit(4, 4);
  MouseOnCell(2, 2);
  h_.MouseButton(kMouseMiddle, true);
  const Calls calls = Frame({kSpace});
  EXPECT_FALSE(Has(calls, "scr_save_world()"));
  EXPECT_EQ(g.phase.real(), 2);
}

TEST_F(editor_Rooms, ASaveLeavesTheProgramFoldersFileAloneAndTheNextLoadReadsTheSaveArea) {
  RoomFile({{4, 4, {{0, 0, 1}}}, {5, 4, {}}});
  const fs::path program = Program() / "EXPLORE.ini";
  const std::string before = Bytes(program);
  ASSERT_FALSE(fs::exists(SaveArea() / "EXPLORE.ini"));
  Edit(4, 4);
  SetCell(6, 6, 2);
  g.exp_monster = 9;
  Tap({kRight});
  EXPECT_EQ(Bytes(program), before);
  const pdatatest::IniText saved = pdatatest::ReadIni(SaveArea() / "EXPLORE.ini");
  EXPECT_EQ(saved.At("ed_4_4", "MONSTER"), "9.000000");
  EXPECT_EQ(saved.At("ed_4_4", "GRID").size(), 1200u);
  // Back in the room: the edit comes from the save area's copy.
  Tap({kLeft});
  EXPECT_EQ(g.exp_x.real(), 4);
  EXPECT_EQ(Cell(6, 6), 2);
  EXPECT_EQ(Cell(0, 0), 1);
  EXPECT_EQ(g.exp_monster.real(), 9);
  EXPECT_EQ(Bytes(program), before);
}

// The view --------------------------------------------------------------------------------------------

// Every kind of cell, the monster's figure, and a world map with visited rooms, the edited room and
// the marks that blink.
class editor_View : public EditorTest {
 protected:
  void Scene(const char* treasure) {
    Room room{3, 2,
              {{0, 0, 1}, {1, 0, 1}, {2, 0, 2}, {3, 0, 2}, {4, 0, 3}, {5, 0, 3.5}, {6, 0, 1},
               {0, 1, 2}, {1, 1, 4}, {2, 1, 1}, {3, 1, 5}, {5, 2, 4}, {6, 6, 2}, {0, 6, 3},
               {2, 4, 1}, {3, 4, 1}, {4, 4, 1}, {3, 5, 2}, {6, 3, 6}, {1, 5, 0.9}}};
    room.tileset = "2";
    room.monster = "6";
    room.treasure = treasure;
    room.music = "1";
    RoomFile({room});
    Edit(3, 2);
    for (int32_t x = 0; x < 16; ++x) SetMapCode(x, 0, "100000");
    SetMapCode(5, 5, "110001");
    SetMapCode(9, 12, "100002");
    SetMapCode(3, 2, "100000");
    g.edit_type = 3;
  }
};

TEST_F(editor_View, TheDoorwayShowsWithoutANumberInTheRoomAndTheToolbar) {
  Scene("12");
  // Game-clock frames 60 to 119 hide the blinking marks, 120 to 179 show them.
  h_.Step(130);
  DrawView();
  EXPECT_EQ(h_.SurfaceMatchesGolden("editor_view_doorway"), "");
}

TEST_F(editor_View, ATreasureShowsItsNumberAndTheChosenKindStandsOut) {
  Scene("7");
  g.edit_type = 4;
  h_.Step(70);
  DrawView();
  EXPECT_EQ(h_.SurfaceMatchesGolden("editor_view_treasure"), "");
}

}  // namespace
