// The environment script's modes and room set-up, and the explore objects' behaviour: the explorer,
// tiles and walls, bricks, the item and the room monster, on rooms built from small fixture grids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "game/core/assets.h"
#include "game/support/game_harness.h"
#include "game/world/explore_passes.h"
#include "game_link.h"
#include "support/builtin_call.h"
#include "support/value_makers.h"

namespace {

using gametest::GameHarness;
using gapi::Value;

// The arrow keys as the virtual key codes that KeyDown and KeyUp take.
constexpr int32_t kLeft = 37, kUp = 38, kRight = 39, kDown = 40;

// The test body acting as obj_game, as the environment script does.
struct AsGame : gapi::Frame {
  // The frame lasts as long as the object's scope. Each helper below opens its own, and they nest:
  // a draw callback that already runs inside Drawn's frame may call UserEvent, which opens a
  // second one.
  AsGame() : gapi::Frame("explore test", game::GameInstance(), game::GameInstance()) {}
};

// One explore object reduced to its kind and room position in pixels. Positions are compared
// exactly, which holds because the room set-up puts members on whole multiples of 16.
struct Member {
  int32_t object;
  double x, y;
  bool operator==(const Member& o) const { return object == o.object && x == o.x && y == o.y; }
};
// Lets gtest print a readable list when two vectors of members differ.
std::ostream& operator<<(std::ostream& os, const Member& m) {
  return os << "{" << m.object << " at " << m.x << "," << m.y << "}";
}

// Fixture for all the suites here, which reach it through aliases. The game harness is static and
// shared by the tests of a suite, so globals, objects and held keys would carry from one test to
// the next; SetUp and TearDown put them back. The helpers are static too and act on that one
// running game.
class ExploreTest : public testing::Test {
 protected:
  // gtest runs this once per suite name, so each alias used with TEST_F gets a freshly started
  // harness, deleted again by TearDownTestSuite.
  static void SetUpTestSuite() {
    harness_ = new GameHarness;
    // A failed assertion returns from here at once, so no grid is asked of a game that did not
    // start, and the harness's own error text is reported.
    ASSERT_TRUE(harness_->Start()) << harness_->Error();
    // The exploration scene's start-up makes these; the room set-up only needs them to exist.
    H().SetVar("exp_grid", vm::Call("ds_grid_create", {vm::Num(7), vm::Num(7)}).Real());
    H().SetVar("pdata_worldmap", vm::Call("ds_grid_create", {vm::Num(16), vm::Num(16)}).Real());
    // The world map holds text in its cells, so it is filled with strings instead of being left at
    // the grid's numeric zeros.
    vm::Call("ds_grid_clear", {vm::Num(H().Var("pdata_worldmap").Real()), vm::Str("000000")});
  }
  static void TearDownTestSuite() {
    delete harness_;
    harness_ = nullptr;
  }
  // Resets the globals that the tests change. Some values are chosen to make a later change
  // visible: timer starts at 5 so that a reset to 0 shows, and exp_trigger starts at -4, which is
  // no instance's id. The layer and the 1, 1 position must match the section that WriteRoom
  // writes.
  void SetUp() override {
    H().SetVar("transbloom", 0);
    H().SetVar("transition", 0);
    H().SetVar("pdata_file", "");
    H().SetVar("exp_layer", "fixture");
    H().SetVar("exp_x", 1);
    H().SetVar("exp_y", 1);
    H().SetVar("exp_px", 3);
    H().SetVar("exp_py", 3);
    H().SetVar("exp_pface", 3);
    H().SetVar("exp_trigger", -4);
    H().SetVar("exp_tileset", 0);
    H().SetVar("phase", 1);
    H().SetVar("timer", 5);
    AsGame as;
    // The flags live in the shared game and some tests leave them set, such as the beaten boss
    // test with monsters 4 and 5. Uncleared, they would make bosses or chests vanish in later
    // rooms.
    for (int32_t i = 0; i < 12; ++i) g.pdata_item[i] = 0;
    for (int32_t i = 0; i < 20; ++i) g.mondata_clear[i] = 0;
  }
  void TearDown() override {
    // Several tests end with a key still held, which would steer the next test's explorer.
    for (const int32_t key : {kLeft, kUp, kRight, kDown}) H().KeyUp(key);
    // "finish" removes the explore objects and effects, so that Only and Members in the next test
    // see just what that test made.
    H().Call(script::scr_enviro_walk, {"finish"});
  }

 public:
  static GameHarness& H() { return *harness_; }

  // A room section of the room file at (1, 1) of the fixture layer: rows of cell kinds as digits,
  // then single cells set to any value.
  struct Cell {
    // Column and row in the 7 by 7 grid, not pixels.
    int32_t x, y;
    double v;
  };
  // Builds a temporary grid and stores it as text in the section BuildRoom will read. Rows may be
  // short or missing: cells not named stay 0, which makes no member. Calling it again overwrites
  // the same keys, so a loop can write one room after another.
  static void WriteRoom(const std::vector<std::string>& rows, double treasure, double monster,
                        std::initializer_list<Cell> cells = {}, double tileset = 0) {
    AsGame as;
    const Value grid = bi::ds_grid_create(7, 7);
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t c = 0; c < rows[r].size(); ++c) {
        // The character's position in its string is x and the string's position in the list is y,
        // so "4000005" as first row puts 4 at (0, 0) and 5 at (6, 0).
        bi::ds_grid_set(grid, static_cast<int32_t>(c), static_cast<int32_t>(r), rows[r][c] - '0');
      }
    }
    // Applied after the rows, so a single cell wins over the digit there. The golden room uses
    // this to empty (5, 1) and (5, 2), which its rows fill with tiles.
    for (const Cell& c : cells) bi::ds_grid_set(grid, c.x, c.y, c.v);
    bi::ini_open("EXPLORE.ini");
    bi::ini_write_string("fixture_1_1", "GRID", bi::ds_grid_write(grid));
    bi::ini_write_real("fixture_1_1", "TREASURE", treasure);
    bi::ini_write_real("fixture_1_1", "MONSTER", monster);
    bi::ini_write_real("fixture_1_1", "TILESET", tileset);
    bi::ini_write_real("fixture_1_1", "MUSIC", 0);
    // Closing is what puts the ini's contents on disk, so it has to come before the game opens the
    // file to build the room.
    bi::ini_close();
    bi::ds_grid_destroy(grid);
  }
  // Phase 0 of "logic": the room set-up.
  static Value BuildRoom() {
    // The set-up moves phase on to 1 when it is done, so every rebuild has to put it back to 0
    // first.
    H().SetVar("phase", 0);
    return H().Call(script::scr_enviro_walk, {"logic"});
  }
  // The explore objects in the order they were created.
  static std::vector<Member> Members() {
    // Looping over the parent object reaches its children: tiles, walls, bricks, items, monsters
    // and the explorer. Instance ids grow with each creation, so sorting by id gives creation
    // order without relying on the order in which With visits instances.
    AsGame as;
    std::vector<std::pair<double, Member>> found;
    for (game::With w(obj::obj_expobject); w.Next();) {
      found.push_back({bv.id.real(), {bv.object_index.get().Int(), bv.x.real(), bv.y.real()}});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Member> members;
    for (const auto& f : found) members.push_back(f.second);
    return members;
  }
  // Finds the one instance of a kind. Any other count is a non-fatal failure: the test goes on
  // with the last id seen, or with -4 when there was none.
  static double Only(int32_t object) {
    AsGame as;
    double id = -4;
    int32_t count = 0;
    for (game::With w(object); w.Next();) {
      id = bv.id.real();
      ++count;
    }
    EXPECT_EQ(count, 1) << "instances of object " << object;
    return id;
  }
  // The new instance takes values from the globals as it is created, such as its monster number
  // from exp_monster, so a test has to set those before calling this.
  static double Create(double x, double y, int32_t object) {
    AsGame as;
    return bi::instance_create(x, y, object).Real();
  }
  // A variable of an instance, read and written on the instance as its own events do.
  static Value Get(double id, const game::SelfVar& v) {
    AsGame as;
    // Stays NaN when the instance no longer exists. NaN equals nothing, so a comparison on a
    // vanished instance fails instead of passing by chance.
    Value value = std::nan("");
    // The variable refers to whichever instance is current, so it has to be read inside the loop,
    // where With has made this instance the current one.
    for (game::With w(static_cast<int32_t>(id)); w.Next();) value = v.get();
    return value;
  }
  // Writes nothing if the instance is gone, since the loop body then never runs.
  static void Set(double id, game::SelfVar& v, const Value& value) {
    AsGame as;
    for (game::With w(static_cast<int32_t>(id)); w.Next();) v = value;
  }
  static bool Exists(double id) {
    AsGame as;
    return bi::instance_exists(id).True();
  }
  // Runs one user event with the instance itself as the current one. The explore objects use event
  // 0 for their step, 2 for drawing, and 4 to break a brick or to save and remove a beaten
  // monster.
  static void UserEvent(double id, int32_t n) {
    AsGame as;
    for (game::With w(static_cast<int32_t>(id)); w.Next();) bi::event_user(n);
  }
  // User event 0 of one instance, answering the sounds it played.
  static std::vector<std::string> Logic(double id) {
    // Recording starts just before the event, so the list holds this event's calls and not those
    // of the set-up. Calls that are not sounds are dropped.
    H().RecordCalls();
    UserEvent(id, 0);
    std::vector<std::string> sounds;
    for (const game::CallRecord& c : H().TakeCalls()) {
      if (c.call.rfind("scr_caudio_play_sound(", 0) == 0) sounds.push_back(c.call);
    }
    return sounds;
  }

  // Members from rows of letters (W wall, B brick, T tile, I item, M monster, P explorer, . empty).
  static void Place(const std::vector<std::string>& rows) {
    // Creates objects directly, without the room file, so the globals a room set-up would change
    // stay as they are. Empty strings just move down a row: with three of them first, the "P"
    // starting the fourth string lands at x 0, y 48.
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t c = 0; c < rows[r].size(); ++c) {
        int32_t object = -1;
        switch (rows[r][c]) {
          case 'W': object = obj::obj_exp_wall; break;
          case 'B': object = obj::obj_exp_brick; break;
          case 'T': object = obj::obj_exp_tile; break;
          case 'I': object = obj::obj_exp_item; break;
          case 'M': object = obj::obj_exp_monster; break;
          case 'P': object = obj::obj_exp_player; break;
          default: break;
        }
        if (object >= 0) Create(16.0 * static_cast<double>(c), 16.0 * static_cast<double>(r), object);
      }
    }
  }
  // Holds the keys down from the next step on, as a player does.
  static void Hold(std::initializer_list<int32_t> keys) {
    // The keys stay down after this returns, until Release or TearDown lifts them. Tests count the
    // explorer's first event after Hold as step 1, so they rely on the Step here not running that
    // event.
    for (const int32_t key : keys) H().KeyDown(key);
    H().Step(1);
  }
  static void Release() {
    for (const int32_t key : {kLeft, kUp, kRight, kDown}) H().KeyUp(key);
    H().Step(1);
  }
  // The sounds and line checks one user event 0 of the instance made.
  static std::vector<std::string> LogicCalls(double id) {
    // Works like Logic but also keeps the line checks, in the order the calls were made, so a test
    // can tell that the check came before the sound.
    H().RecordCalls();
    UserEvent(id, 0);
    std::vector<std::string> calls;
    for (const game::CallRecord& c : H().TakeCalls()) {
      if (c.call.rfind("scr_caudio_play_sound(", 0) == 0 || c.call.rfind("scr_explore_check_lines(", 0) == 0) {
        calls.push_back(c.call);
      }
    }
    return calls;
  }
  static size_t Count(const std::vector<std::string>& calls, const std::string& prefix) {
    // Counts the calls that begin with the prefix, so a test can name a sound without knowing its
    // random pitch.
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
      return c.rfind(prefix, 0) == 0;
    }));
  }

  // The render surface after `draw` ran into it, cleared to grey, through the palette shader as
  // every scene draws.
  static std::vector<uint32_t> Drawn(const std::function<void()>& draw) {
    {
      // The block ends the frame before the pixels are read. Inside it the order matters: the
      // surface is cleared before the palette shader goes on, so the grey background stays the
      // exact grey that Colours leaves out, and shader and target are both reset before anything
      // reads the surface.
      AsGame as;
      bi::surface_set_target(g.surface);
      bi::draw_clear(0x808080);
      sc::scr_start_overlord();
      draw();
      bi::shader_reset();
      bi::surface_reset_target();
      sc::draw_reset();
    }
    return H().SurfacePixels();
  }
  // Palette colour i as the surface holds it.
  static uint32_t Pal(int32_t i) {
    AsGame as;
    const Value c = g.pal[i];
    // Puts the colour's parts into alpha, red, green, blue order. A game colour of 255 is pure
    // red, because red sits in its lowest byte, and comes out as 0xFFFF0000.
    return 0xFF000000u | static_cast<uint32_t>(bi::colour_get_red(c).Int()) << 16 |
           static_cast<uint32_t>(bi::colour_get_green(c).Int()) << 8 | static_cast<uint32_t>(bi::colour_get_blue(c).Int());
  }
  static std::vector<uint32_t> DrawnEvent(double id) {
    // Event 2 only draws, so it can be run again and again on one instance to compare pictures.
    return Drawn([id] { UserEvent(id, 2); });
  }
  // The key-colour-3 square of a cell at (cx, cy) on the surface, as the members draw it.
  static void Square(double cx, double cy) {
    bi::draw_set_colour(16777215);
    // Both corners belong to the rectangle, so adding 15 gives a 16 pixel side: 56 covers 56 to
    // 71. Callers pass the member's position plus 8, so a brick at (48, 48) has its square at (56,
    // 56).
    bi::draw_rectangle(cx, cy, cx + 15, cy + 15, false);
    sc::draw_reset();
  }
  // The colours other than the grey background.
  static std::set<uint32_t> Colours(const std::vector<uint32_t>& pixels) {
    // Mostly used to show that a picture is not blank, since two empty surfaces would also compare
    // equal.
    std::set<uint32_t> colours;
    for (const uint32_t p : pixels) {
      if (p != 0xFF808080u) colours.insert(p);
    }
    return colours;
  }
  static void AllItems(double v) {
    AsGame as;
    // Covers flags 0 to 11. Treasure 12 is the doorway, which is not something to collect.
    for (int32_t i = 0; i < 12; ++i) g.pdata_item[i] = v;
  }

  // Owned by the suite: made in SetUpTestSuite and deleted in TearDownTestSuite. H() may be used
  // only between the two.
  static GameHarness* harness_;
};
GameHarness* ExploreTest::harness_ = nullptr;

constexpr int32_t kTile = obj::obj_exp_tile, kWall = obj::obj_exp_wall, kBrick = obj::obj_exp_brick,
                  kItem = obj::obj_exp_item, kMonster = obj::obj_exp_monster, kPlayer = obj::obj_exp_player;

// The environment script's modes and the room set-up ------------------------------------------------

using explore_setup = ExploreTest;

TEST_F(explore_setup, ModesAnswerByExactTextAndStartAndFinishDoTheirOwnPartOnly) {
  EXPECT_EQ(H().Call(script::scr_enviro_walk, {"zone"}), Value("MADE BY#THE LUMENAR TEAM"));
  EXPECT_EQ(H().Call(script::scr_enviro_walk, {"name"}), Value("TARNWHISTLE"));

  WriteRoom({"1111111", "1222221", "1333331"}, 3, 2);
  BuildRoom();
  const size_t built = Members().size();
  // Without this, the later checks that the number of objects is unchanged would also pass on an
  // empty room.
  ASSERT_GT(built, 0u);
  // Wrong case, an unknown text and a number leave the room and the phase alone.
  for (const Value& mode : {Value("Logic"), Value("ZONE"), Value("walk"), Value(0)}) {
    // Phase 0 is the one in which "logic" builds the room and moves on to 1. A wrong text taken
    // for "logic" would therefore show as a changed phase.
    H().SetVar("phase", 0);
    EXPECT_EQ(H().Call(script::scr_enviro_walk, {mode}), Value(0));
    EXPECT_EQ(H().Var("phase").Real(), 0);
    EXPECT_EQ(Members().size(), built);
  }

  // "start" resets the editor and the facing, empties the grid and leaves the objects.
  H().SetVar("exp_pface", 1);
  // Set away from what "start" writes, so that the checks below see a real reset: the type goes
  // from 4 to 1 and the column from 5 to 0.
  H().SetVar("edit_type", 4);
  H().SetVar("edit_cx", 5);
  EXPECT_EQ(H().Call(script::scr_enviro_walk, {"start"}), Value(0));
  EXPECT_EQ(H().Var("exp_pface").Real(), 3);
  EXPECT_EQ(H().Var("exp_pframe").Real(), 0);
  EXPECT_EQ(H().Var("edit_cx").Real(), 0);
  EXPECT_EQ(H().Var("edit_cy").Real(), 0);
  EXPECT_EQ(H().Var("edit_type").Real(), 1);
  EXPECT_EQ(H().Var("edit_val").Real(), 0);
  EXPECT_EQ(Members().size(), built);
  const double grid = H().Var("exp_grid").Real();
  // The room's cells were 1, 2 and 3 or empty, so a largest value of 0 over the whole grid means
  // that all of them were cleared.
  EXPECT_EQ(vm::Call("ds_grid_get_max", {vm::Num(grid), vm::Num(0), vm::Num(0), vm::Num(6), vm::Num(6)}).Real(), 0);

  // "finish" takes every object and effect and leaves the grid.
  vm::Call("ds_grid_set", {vm::Num(grid), vm::Num(2), vm::Num(2), vm::Num(3)});
  // A leftover effect and the 3 just written at (2, 2) give "finish" one thing to remove and one
  // to leave alone.
  Create(0, 0, obj::obj_effect);
  EXPECT_EQ(H().Call(script::scr_enviro_walk, {"finish"}), Value(0));
  EXPECT_TRUE(Members().empty());
  EXPECT_EQ(vm::Call("instance_number", {vm::Num(obj::obj_effect)}).Real(), 0);
  EXPECT_EQ(vm::Call("ds_grid_get", {vm::Num(grid), vm::Num(2), vm::Num(2)}).Real(), 3);
}

TEST_F(explore_setup, CellsBecomeMembersColumnByColumnWithTheExplorerLast) {
  // Column 0: 1.7 (tile), 3.0 (brick), 0.9, 6, -1, 2.2 (wall), 7; column 1: 4 (item), 5 (monster);
  // the explorer's cell (3, 3) holds a wall and stays empty.
  WriteRoom({}, 2, 4,
            {{0, 0, 1.7}, {0, 1, 3.0}, {0, 2, 0.9}, {0, 3, 6}, {0, 4, -1}, {0, 5, 2.2}, {0, 6, 7}, {1, 0, 4},
             {1, 6, 5}, {3, 3, 2}, {6, 6, 1.0}});
  // Differs from the 3 that SetUp gives, so the explorer's facing can only have come from this
  // value.
  H().SetVar("exp_pface", 2);
  // An effect and a wall left standing before the build. Neither may survive it: the wall at (64,
  // 64) is missing from the expected list.
  Create(5, 5, obj::obj_effect);
  Create(64, 64, kWall);  // the previous room's
  EXPECT_EQ(BuildRoom(), Value(0));
  // Cells are rounded down to a kind, so 1.7 is a tile and 2.2 a wall, while 0.9, 6, 7 and -1 make
  // nothing. Cell (0, 5) at y 80 comes before cell (1, 0), which shows that columns are the outer
  // loop. The explorer at 3 times 16 comes last even though column 6 lies to its right.
  EXPECT_EQ(Members(), (std::vector<Member>{{kTile, 0, 0},
                                            {kBrick, 0, 16},
                                            {kWall, 0, 80},
                                            {kItem, 16, 0},
                                            {kMonster, 16, 96},
                                            {kTile, 96, 96},
                                            {kPlayer, 48, 48}}));
  EXPECT_EQ(vm::Call("instance_number", {vm::Num(obj::obj_effect)}).Real(), 0);
  EXPECT_EQ(Get(Only(kPlayer), my.facing).Real(), 2);
  EXPECT_EQ(H().Var("phase").Real(), 1);
  EXPECT_EQ(H().Var("transbloom").Real(), 1);
  EXPECT_EQ(Get(Only(kMonster), my.monster).Real(), 4);
}

// The room file is a user's file: finite cells far beyond any kind make nothing (the file's reader
// already empties a room of non-finite cells), and a phase far outside the scene's runs no mode.
TEST_F(explore_setup, room_cells_OutOfRangeValuesMakeNothing) {
  // The values are too large to convert to a 32-bit integer: 2147483650 is already past the limit
  // of 2147483647. The 2.5 at (1, 0) still becomes a wall, which proves that the room was read and
  // not thrown away whole.
  WriteRoom({}, 2, 4,
            {{0, 0, 1e308}, {0, 1, -1e308}, {0, 2, 2147483650.0}, {0, 3, -2147483650.0}, {0, 4, 5.9e18},
             {1, 0, 2.5}});
  EXPECT_EQ(BuildRoom(), Value(0));
  EXPECT_EQ(Members(), (std::vector<Member>{{kWall, 16, 0}, {kPlayer, 48, 48}}));
  // 4294967296 is 2 to the 32nd and would wrap to 0, the set-up phase, if it were cut to 32 bits.
  // That the phase keeps its value shows that no mode ran.
  for (const double phase : {1e308, -1e308, 4294967296.0}) {
    H().SetVar("phase", phase);
    EXPECT_EQ(H().Call(script::scr_enviro_walk, {"logic"}), Value(0)) << phase;
    EXPECT_EQ(H().Call(script::scr_enviro_walk, {"draw"}), Value(0)) << phase;
    EXPECT_EQ(H().Var("phase").Real(), phase);
  }
}

TEST_F(explore_setup, WhateverStandsInTheExplorersCellIsAbsent) {
  for (const int32_t kind : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE(kind);
    // The kind is put into cell (2, 5), the same cell the explorer is sent to below, so the room
    // holds nothing but the explorer, at 2 times 16 and 5 times 16.
    WriteRoom({}, 1, 2, {{2, 5, static_cast<double>(kind)}});
    H().SetVar("exp_px", 2);
    H().SetVar("exp_py", 5);
    BuildRoom();
    EXPECT_EQ(Members(), (std::vector<Member>{{kPlayer, 32, 80}}));
  }
}

TEST_F(explore_setup, CollectedTreasuresAndBeatenBossesStayAway) {
  struct Case {
    const char* why;
    double treasure;
    double itemFlag;  // pdata_item of the treasure
    double monster;   // 3 is a boss, 2 is not
    double cleared;
    size_t items, monsters;
  };
  const Case cases[] = {
      {"a treasure not yet found", 5, 0, 2, 0, 1, 2},
      {"a collected treasure", 5, 1, 2, 0, 0, 2},
      {"the doorway, though flag 12 reads as collected", 12, 1, 2, 0, 1, 2},
      {"a beaten ordinary monster comes back", 0, 0, 2, 1, 1, 2},
      {"a beaten boss", 0, 0, 3, 1, 1, 0},
      {"a boss not yet beaten", 0, 0, 3, 0, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // One item cell at (0, 0) and two monster cells at (6, 0) and (6, 2). The table therefore
    // expects 1 or 0 items, and 2 or 0 monsters, since a beaten boss is missing from both of its
    // cells.
    WriteRoom({"4000005", "0000000", "0000005"}, c.treasure, c.monster);
    {
      AsGame as;
      const int32_t t = static_cast<int32_t>(c.treasure) % 12;
      g.pdata_item[t] = c.itemFlag;
      g.mondata_clear[static_cast<int32_t>(c.monster)] = c.cleared;
    }
    BuildRoom();
    EXPECT_EQ(vm::Call("instance_number", {vm::Num(kItem)}).Real(), c.items);
    EXPECT_EQ(vm::Call("instance_number", {vm::Num(kMonster)}).Real(), c.monsters);
    {
      AsGame as;
      for (game::With w(kMonster); w.Next();) EXPECT_EQ(my.monster.real(), c.monster);
      // Put back so that the next row of the table starts with both flags clear.
      g.pdata_item[static_cast<int32_t>(c.treasure) % 12] = 0;
      g.mondata_clear[static_cast<int32_t>(c.monster)] = 0;
    }
  }
}

// The explorer ---------------------------------------------------------------------------------------

using explore_player = ExploreTest;

// The pitch of a recorded play of `tag`, NaN when the call is another.
double PitchOf(const std::string& call, const char* tag) {
  const std::string head = "scr_caudio_play_sound(\"" + std::string(tag) + "\", 1, ";
  if (call.rfind(head, 0) != 0) return std::nan("");
  // What follows the head is the pitch and a closing bracket, as in "0.45)". stod stops at the
  // bracket.
  return std::stod(call.substr(head.size()));
}

// The first event picks the next cell and plays the sound, and the pixels follow from the second,
// so x is the step number minus 1. At step 17 the explorer stands at 16 and picks the next cell in
// the same event, which is why the sounds fall on 1, 17, 33 and 49 with no pause between cells.
TEST_F(explore_player, AHeldDirectionWalksSixteenStepsACellWithOneMoveAtEachNewCell) {
  Place({"", "", "", "P......"});
  const double p = Only(kPlayer);
  EXPECT_EQ(Get(p, my.facing).Real(), 3);
  Hold({kRight});
  std::vector<int32_t> moveSteps;
  for (int32_t step = 1; step <= 49; ++step) {
    const std::vector<std::string> sounds = Logic(p);
    for (const std::string& c : sounds) {
      const double pitch = PitchOf(c, "MOVE");
      ASSERT_FALSE(std::isnan(pitch)) << c;
      EXPECT_GE(pitch, 0.4);
      EXPECT_LE(pitch, 0.5);
      moveSteps.push_back(step);
    }
    // No step of rest: from the second step on the explorer is one pixel further each step.
    if (step >= 2) {
      ASSERT_EQ(Get(p, bv.x).Real(), step - 1) << step;
    }
  }
  EXPECT_EQ(moveSteps, (std::vector<int32_t>{1, 17, 33, 49}));
  // x2 is the cell being walked to. After 49 steps x is 48 and the fourth move has just begun, so
  // the target is 64.
  EXPECT_EQ(Get(p, my.x2).Real(), 64);
  EXPECT_EQ(Get(p, bv.y).Real(), 48);
  EXPECT_EQ(Get(p, my.facing).Real(), 0);

  // Let go: it walks into the cell and stands with the idle frame.
  Release();
  // Sixteen more events finish the move already begun, from 48 to 64, though no key is down.
  for (int32_t step = 0; step < 16; ++step) UserEvent(p, 0);
  EXPECT_EQ(Get(p, bv.x).Real(), 64);
  EXPECT_TRUE(Logic(p).empty());
  // 0.8 is the frame for standing still. It rounds down to 0 when drawn, so the first picture
  // shows.
  EXPECT_DOUBLE_EQ(Get(p, my.frame).Real(), 0.8);
}

// Facing counts 0 right, 1 up, 2 left and 3 down. From (48, 48), up and right together give facing
// 0 and target (64, 48), so the vertical key is ignored and there is no diagonal step.
TEST_F(explore_player, TheDirectionDecidesFacingAndHorizontalWins) {
  struct Case {
    std::initializer_list<int32_t> keys;
    double facing, x2, y2;
  };
  const Case cases[] = {
      {{kRight}, 0, 64, 48}, {{kUp}, 1, 48, 32},          {{kLeft}, 2, 32, 48},
      {{kDown}, 3, 48, 64},  {{kUp, kRight}, 0, 64, 48}, {{kDown, kLeft}, 2, 32, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.facing);
    // Every case needs a new explorer, as the one before is still on its way to its target.
    // "finish" at the end of the case removes it.
    const double p = Create(48, 48, kPlayer);
    Hold(c.keys);
    EXPECT_EQ(Count(Logic(p), "scr_caudio_play_sound(\"MOVE\""), 1u);
    EXPECT_EQ(Get(p, my.facing).Real(), c.facing);
    EXPECT_EQ(Get(p, my.x2).Real(), c.x2);
    EXPECT_EQ(Get(p, my.y2).Real(), c.y2);
    Release();
    H().Call(script::scr_enviro_walk, {"finish"});
  }
}

TEST_F(explore_player, AWallTurnsTheExplorerAndATileDoesNotStopIt) {
  // The wall is at x 32, the explorer at 48 and the tile at 64. Against the wall the facing
  // changes and the frame falls to the standing 0.8, but the target stays at 48 and there is no
  // sound.
  Place({"", "", "", "..WPT"});
  const double p = Only(kPlayer);
  Set(p, my.frame, 2.4);
  Hold({kLeft});
  EXPECT_TRUE(LogicCalls(p).empty());
  EXPECT_EQ(Get(p, my.facing).Real(), 2);
  EXPECT_DOUBLE_EQ(Get(p, my.frame).Real(), 0.8);
  EXPECT_EQ(Get(p, my.x2).Real(), 48);
  Release();
  Hold({kRight});
  Logic(p);
  EXPECT_EQ(Get(p, my.x2).Real(), 64);
}

// The cell behind the brick has to be free of every kind of member. A tile is enough to block the
// brick, although the explorer itself can walk over one.
TEST_F(explore_player, ABrickMovesOnlyIntoACellWithNothingAtAll) {
  struct Case {
    const char* row;  // the explorer at column 1 pushes right
    bool moves;
  };
  const Case cases[] = {
      {".PB....", true}, {".PBT...", false}, {".PBW...", false}, {".PBB...", false},
      {".PBI...", false}, {".PBM...", false}, {".....PB", false},  // the room's edge behind it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Place({"", "", "", c.row});
    const double p = Only(kPlayer);
    double brick = -4;
    {
      // One row holds two bricks, so Only cannot be used and the first one visited is taken. In
      // the single case where a brick moves there is just one, so the choice cannot be wrong
      // there.
      AsGame as;
      for (game::With w(kBrick); w.Next();) {
        if (brick < 0) brick = bv.id.real();
      }
    }
    const double bx = Get(brick, bv.x).Real();
    const double px = Get(p, bv.x).Real();
    Set(p, my.frame, 1.6);
    Hold({kRight});
    const std::vector<std::string> calls = LogicCalls(p);
    // The target stays on the explorer's own cell: it does not follow the brick in the event that
    // pushes it.
    EXPECT_EQ(Get(p, my.x2).Real(), px);
    EXPECT_EQ(Get(p, my.facing).Real(), 0);
    if (c.moves) {
      ASSERT_EQ(calls.size(), 1u);
      const double pitch = PitchOf(calls[0], "SWAP");
      EXPECT_GE(pitch, 0.6);
      EXPECT_LE(pitch, 0.7);
      // The brick's position jumps a whole cell at once. The bump of -16 makes up for it in the
      // drawing, so the brick appears to start from its old cell and slide.
      EXPECT_EQ(Get(brick, bv.x).Real(), bx + 16);
      EXPECT_EQ(Get(brick, my.bump_x).Real(), -16);
      EXPECT_EQ(Get(brick, my.bump_y).Real(), 0);
      EXPECT_EQ(Get(p, my.pause_timer).Real(), 30);
      EXPECT_EQ(Get(p, my.frame).Real(), 3);
    } else {
      // gtest evaluates the streamed message only when the check fails, so calls[0] is not read
      // while the list is empty.
      EXPECT_TRUE(calls.empty()) << calls[0];
      EXPECT_EQ(Get(brick, bv.x).Real(), bx);
      EXPECT_EQ(Get(brick, my.bump_x).Real(), 0);
      EXPECT_DOUBLE_EQ(Get(p, my.frame).Real(), 0.8);
    }
    Release();
    H().Call(script::scr_enviro_walk, {"finish"});
  }
}

// The push sets the pause to 30 and each event takes one off, leaving 1 after 29. The thirtieth
// checks the lines first and then reads the held key in the same event.
TEST_F(explore_player, AfterAPushTwentyNineStepsIgnoreInputAndTheThirtiethChecksAndActs) {
  Place({"", "", "", ".PB...."});
  const double p = Only(kPlayer);
  Hold({kRight});
  ASSERT_EQ(Count(LogicCalls(p), "scr_caudio_play_sound(\"SWAP\""), 1u);
  for (int32_t step = 1; step <= 29; ++step) {
    ASSERT_TRUE(LogicCalls(p).empty()) << step;
  }
  EXPECT_EQ(Get(p, my.pause_timer).Real(), 1);
  const std::vector<std::string> calls = LogicCalls(p);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], "scr_explore_check_lines()");
  // The explorer kept its cell: the held direction walks into the one the brick left.
  EXPECT_FALSE(std::isnan(PitchOf(calls[1], "MOVE"))) << calls[1];
  EXPECT_EQ(Get(p, my.x2).Real(), 32);
}

// The room is 7 cells wide and high, and the explorer enters on the opposite side in the same row
// or column. Leaving left from (0, 48) lowers exp_x from 5 to 4 and gives entry cell 6, 3, where 3
// is 48 divided by 16. The frame, 2.2 here, and the target stay untouched, so the explorer does
// not appear to move before the room changes.
TEST_F(explore_player, EachEdgeSetsTheNextRoomAndEntryCellWithoutMoveOrSound) {
  struct Case {
    double x, y;
    std::initializer_list<int32_t> keys;
    double exp_x, exp_y, exp_px, exp_py, facing;
  };
  const Case cases[] = {
      {0, 48, {kLeft}, 4, 5, 6, 3, 2},   {96, 32, {kRight}, 6, 5, 0, 2, 0}, {16, 0, {kUp}, 5, 4, 1, 6, 1},
      {80, 96, {kDown}, 5, 6, 5, 0, 3},  {0, 0, {kUp}, 5, 4, 0, 6, 1},      // the corner: up leaves by the top
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    H().SetVar("exp_x", 5);
    H().SetVar("exp_y", 5);
    // Each case ends in phase 3, so it has to be set back before the next one.
    H().SetVar("phase", 1);
    const double p = Create(c.x, c.y, kPlayer);
    Set(p, my.frame, 2.2);
    Hold(c.keys);
    EXPECT_TRUE(LogicCalls(p).empty());
    EXPECT_EQ(H().Var("exp_x").Real(), c.exp_x);
    EXPECT_EQ(H().Var("exp_y").Real(), c.exp_y);
    EXPECT_EQ(H().Var("exp_px").Real(), c.exp_px);
    EXPECT_EQ(H().Var("exp_py").Real(), c.exp_py);
    EXPECT_EQ(H().Var("phase").Real(), 3);
    EXPECT_EQ(Get(p, my.facing).Real(), c.facing);
    EXPECT_EQ(Get(p, my.x2).Real(), c.x);
    EXPECT_EQ(Get(p, my.y2).Real(), c.y);
    EXPECT_DOUBLE_EQ(Get(p, my.frame).Real(), 2.2);
    Release();
    H().Call(script::scr_enviro_walk, {"finish"});
  }
}

TEST_F(explore_player, TheDoorwayOpensTheMapAndStaysATreasureGoesAtOnce) {
  H().SetVar("exp_x", 9);
  H().SetVar("exp_y", 2);
  H().SetVar("exp_treasure", 12);
  Place({"", "", "", "..PI"});
  const double p = Only(kPlayer);
  const double door = Only(kItem);
  Hold({kRight});
  // The second visit repeats the first with the same instance, which shows that using the doorway
  // does not use it up.
  for (int32_t visit = 0; visit < 2; ++visit) {
    H().SetVar("state", "explore");
    H().SetVar("phase", 1);
    EXPECT_TRUE(LogicCalls(p).empty());
    EXPECT_EQ(H().Var("state"), Value("worldmap"));
    EXPECT_EQ(H().Var("phase").Real(), 0);
    EXPECT_EQ(H().Var("timer").Real(), 0);
    EXPECT_EQ(H().Var("cursor_x").Real(), 9);
    EXPECT_EQ(H().Var("cursor_y").Real(), 2);
    EXPECT_TRUE(Exists(door));
    EXPECT_EQ(Get(p, my.x2).Real(), 32);
  }

  // What the item does depends on exp_treasure at the moment of the touch, so changing the global
  // turns the same instance from a doorway into a treasure.
  H().SetVar("exp_treasure", 5);
  H().SetVar("state", "explore");
  H().SetVar("timer", 7);
  EXPECT_TRUE(LogicCalls(p).empty());
  EXPECT_EQ(H().Var("state"), Value("treasure"));
  EXPECT_EQ(H().Var("timer").Real(), 0);
  EXPECT_FALSE(Exists(door));
  EXPECT_EQ(Get(p, my.x2).Real(), 32);
}

// The trigger receives the id of the monster touched. The explorer turns towards it, but its
// frame, target and phase stay as they were, and no sound is played.
TEST_F(explore_player, TouchingTheMonsterSetsOnlyTheTrigger) {
  Place({"", "", "", "..PM"});
  const double p = Only(kPlayer);
  const double m = Only(kMonster);
  Set(p, my.frame, 1.4);
  Hold({kRight});
  EXPECT_TRUE(LogicCalls(p).empty());
  EXPECT_EQ(H().Var("exp_trigger").Real(), m);
  EXPECT_EQ(H().Var("phase").Real(), 1);
  EXPECT_DOUBLE_EQ(Get(p, my.frame).Real(), 1.4);
  EXPECT_EQ(Get(p, my.x2).Real(), 32);
  EXPECT_EQ(Get(p, my.facing).Real(), 0);
}

// Bricks ---------------------------------------------------------------------------------------------

using explore_brick = ExploreTest;

TEST_F(explore_brick, APushedBrickSlidesHomeInTheThirtyThirdEvent) {
  Place({"", "", "", ".PB...."});
  const double p = Only(kPlayer);
  const double b = Only(kBrick);
  Hold({kRight});
  UserEvent(p, 0);
  ASSERT_EQ(Get(b, my.bump_x).Real(), -16);
  // Each event keeps nine tenths of the offset. After 32 events 16 has shrunk to about 0.549,
  // still above the half pixel at which it snaps; the 33rd gives about 0.494 and so 0.
  for (int32_t n = 1; n <= 32; ++n) UserEvent(b, 0);
  EXPECT_LT(Get(b, my.bump_x).Real(), -0.5);
  UserEvent(b, 0);
  EXPECT_EQ(Get(b, my.bump_x).Real(), 0);
}

TEST_F(explore_brick, SmallOffsetsSnapToZeroAfterShrinking) {
  struct Case {
    double bump, after;
  };
  // 0.6 shrinks to 0.54 and stays, while 0.5 shrinks to 0.45 and becomes 0. The vertical offset
  // gets the opposite sign, so both axes and both directions are covered by each case.
  for (const Case& c : {Case{0.5, 0}, Case{-0.5, 0}, Case{0.6, 0.54}, Case{-0.6, -0.54}, Case{16, 14.4}}) {
    const double b = Create(32, 32, kBrick);
    Set(b, my.bump_x, c.bump);
    Set(b, my.bump_y, -c.bump);
    UserEvent(b, 0);
    EXPECT_DOUBLE_EQ(Get(b, my.bump_x).Real(), c.after) << c.bump;
    EXPECT_DOUBLE_EQ(Get(b, my.bump_y).Real(), -c.after) << c.bump;
  }
}

TEST_F(explore_brick, ABustedBrickBreaksIntoFourPuffsAroundItsCellAndLeaves) {
  // The puffs belong to the brick's cell, not to where it is drawn, so a brick still sliding with
  // an offset of -12 has to leave them in the same places.
  for (const double bump : {0.0, -12.0}) {
    SCOPED_TRACE(bump);
    const double b = Create(48, 32, kBrick);
    Set(b, my.bump_x, bump);
    Set(b, my.busted, 1);
    UserEvent(b, 0);
    EXPECT_FALSE(Exists(b));
    std::vector<std::pair<double, std::pair<double, double>>> puffs;
    {
      AsGame as;
      for (game::With w(obj::obj_effect); w.Next();) {
        puffs.push_back({bv.id.real(), {bv.x.real(), bv.y.real()}});
        EXPECT_EQ(my.sprite.real(), spr::spr_fx_smoke);
        EXPECT_EQ(my.color.real(), 255);
        EXPECT_EQ(my.z.real(), -1000);
        EXPECT_EQ(my.anispeed.real(), 0.25);
      }
      // Removes this round's puffs, so that the count of 4 holds for the second round and for the
      // check after the loop.
      bi::instance_destroy({obj::obj_effect});
    }
    // The pairs start with the id, so this sorts by creation and lets each puff be matched with
    // its expected centre.
    std::sort(puffs.begin(), puffs.end());
    ASSERT_EQ(puffs.size(), 4u);
    const double centres[4][2] = {{60, 44}, {68, 44}, {60, 52}, {68, 52}};  // cell (56, 40)
    for (int32_t i = 0; i < 4; ++i) {
      // A puff may lie up to one pixel off its centre in either direction.
      EXPECT_LE(std::fabs(puffs[i].second.first - centres[i][0]), 1) << i;
      EXPECT_LE(std::fabs(puffs[i].second.second - centres[i][1]), 1) << i;
    }
  }
  // User event 4 breaks a brick that is not busted just the same.
  const double b = Create(0, 0, kBrick);
  UserEvent(b, 4);
  EXPECT_FALSE(Exists(b));
  EXPECT_EQ(vm::Call("instance_number", {vm::Num(obj::obj_effect)}).Real(), 4);
}

// Drawing --------------------------------------------------------------------------------------------

using explore_draw = ExploreTest;

// The sheet has one 16 pixel row for each tile set, with the tile in the first column and the wall
// in the second. The set is rounded down before it is multiplied, so 2.5 gives 32 and not 40.
TEST_F(explore_draw, TilesAndWallsTakeTheirRowFromTheFlooredTileSet) {
  const double tile = Create(16, 32, kTile);
  const double wall = Create(48, 32, kWall);
  struct Case {
    double tileset;
    double top;
  };
  for (const Case& c : {Case{0, 0}, Case{7, 112}, Case{2.5, 32}, Case{3, 48}}) {
    SCOPED_TRACE(c.tileset);
    H().SetVar("exp_tileset", c.tileset);
    const std::vector<uint32_t> both = Drawn([&] {
      UserEvent(tile, 2);
      UserEvent(wall, 2);
    });
    const std::vector<uint32_t> sheet = Drawn([&] {
      bi::draw_sprite_part_ext(spr::spr_exp_bricks, 0, 0, c.top, 16, 16, 24, 40, 1, 1, 16777215, 1);
      bi::draw_sprite_part_ext(spr::spr_exp_bricks, 0, 16, c.top, 16, 16, 56, 40, 1, 1, 16777215, 1);
    });
    EXPECT_EQ(both, sheet);
    // Guards against both pictures being blank, which would make the comparison above pass without
    // showing anything.
    EXPECT_GE(Colours(both).size(), 2u);
  }
  H().SetVar("exp_tileset", 2);
  const std::vector<uint32_t> two = DrawnEvent(tile);
  H().SetVar("exp_tileset", 3);
  // Shows that neighbouring rows really look different, so that a wrong row would be noticed.
  EXPECT_NE(DrawnEvent(tile), two);
  // A tile set beyond the sheet's rows (only a hand-edited file has one) shows nothing.
  H().SetVar("exp_tileset", 9);
  EXPECT_EQ(Drawn([&] {
              UserEvent(tile, 2);
              UserEvent(wall, 2);
            }),
            Drawn([] {}));
}

TEST_F(explore_draw, AChestTurnsFromRedToBlueWhenCollectedAndTheDoorwayIsNeverTinted) {
  H().SetVar("exp_tileset", 1);
  H().SetVar("exp_treasure", 5);
  const double item = Create(32, 64, kItem);
  // Draws the chest straight from the sheet: third column after the first, at 48, and row 16 for
  // tile set 1. The tints 255 and 16711680 are pure red and pure blue in the game's colour order,
  // and the palette shader turns them into palette colours 2 and 1.
  const auto chest = [](uint32_t colour) {
    return Drawn([colour] {
      bi::draw_sprite_part_ext(spr::spr_exp_bricks, 0, 48, 16, 16, 16, 40, 72, 1, 1, colour, 1);
    });
  };
  const std::vector<uint32_t> red = DrawnEvent(item);
  EXPECT_EQ(red, chest(255));
  EXPECT_EQ(Colours(red), std::set<uint32_t>{Pal(2)});
  {
    AsGame as;
    // The flag changes after the chest was made, so the drawing has to look it up each time and
    // not remember it.
    g.pdata_item[5] = 1;
  }
  const std::vector<uint32_t> blue = DrawnEvent(item);
  EXPECT_EQ(blue, chest(16711680));
  EXPECT_EQ(Colours(blue), std::set<uint32_t>{Pal(1)});

  H().SetVar("exp_treasure", 12);
  const std::vector<uint32_t> door =
      Drawn([] { bi::draw_sprite_ext(spr::spr_exp_doorway, 0, 40, 72, 1, 1, 0, 16777215, 1); });
  // The doorway has a sprite of its own, and its picture is the same whether every flag is clear
  // or every flag is set.
  for (const double flag : {0.0, 1.0}) {
    AllItems(flag);
    const std::vector<uint32_t> drawn = DrawnEvent(item);
    EXPECT_EQ(drawn, door) << flag;
    EXPECT_GE(Colours(drawn).size(), 2u);
  }
}

TEST_F(explore_draw, BricksAndTheExplorerDrawOverTheirCellSquare) {
  H().SetVar("exp_tileset", 4);
  const double brick = Create(48, 48, kBrick);
  Set(brick, my.bump_x, -9.5);
  Set(brick, my.bump_y, 3);
  // The square stays on the brick's cell at (56, 56) and only the brick's picture follows the
  // offset, to 46.5 across and 56 plus 3 down. Tile set 4 gives row 64.
  EXPECT_EQ(DrawnEvent(brick), Drawn([] {
              Square(56, 56);
              bi::draw_sprite_part_ext(spr::spr_exp_bricks, 0, 32, 64, 16, 16, 56 - 9.5, 59, 1, 1, 16777215, 1);
            }));

  const double p = Create(16, 80, kPlayer);
  struct Case {
    double frame, facing, cleared18, items;
    int32_t sub;
  };
  // The second set of pictures needs both flag 18 and all the treasures: the first row has just
  // the treasures and the second just the flag, and both show picture 0.
  const Case cases[] = {{0.8, 3, 0, 1, 0}, {2.6, 1, 1, 0, 0}, {3.9, 0, 1, 1, 1}, {1.0, 2, 1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    Set(p, my.frame, c.frame);
    Set(p, my.facing, c.facing);
    AllItems(c.items);
    {
      AsGame as;
      g.mondata_clear[18] = c.cleared18;
    }
    EXPECT_EQ(DrawnEvent(p), Drawn([&] {
                Square(24, 88);
                // The frame picks the column and the facing the row, so frame 2.6 starts at 48.
                // The 24 pixel figure begins 4 left of the 16 pixel square and 8 above it, so it
                // is centred and both end on the same bottom line.
                bi::draw_sprite_part_ext(spr::spr_exp_hero, c.sub, 24 * std::floor(c.frame), 24 * c.facing, 24, 24, 20,
                                         80, 1, 1, 16777215, 1);
              }));
  }
}

// Monster 18 shows the face in drawmon until all treasures are found; monster 2 shows itself
// either way. The four frames lie two by two on the sheet: 1.5 is the top right part at (24, 0),
// 2.2 the bottom left at (0, 24).
TEST_F(explore_draw, TheSealedMonsterWearsARandomFaceUntilEveryTreasureIsFound) {
  const auto figure = [](int32_t picture, double left, double top) {
    return Drawn([=] {
      Square(72, 40);
      bi::draw_sprite_part_ext(spr::spr_monsters, picture, left, top, 24, 24, 68, 32, 1, 1, 16777215, 1);
    });
  };
  struct Case {
    double monster, items;
    double frame;
    int32_t shown;
    double left, top;
  };
  const Case cases[] = {
      {18, 0, 0, 3, 0, 0},    {18, 0, 1.5, 3, 24, 0}, {18, 1, 2.2, 18, 0, 24},
      {2, 0, 3.95, 2, 24, 24}, {2, 1, 0, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.monster) + " frame " + std::to_string(c.frame));
    H().SetVar("exp_monster", c.monster);
    const double m = Create(64, 32, kMonster);
    EXPECT_EQ(Get(m, my.monster).Real(), c.monster);
    // The face is normally random, so it is fixed here to have a known picture to compare with.
    Set(m, my.drawmon, 3);
    Set(m, my.frame, c.frame);
    AllItems(c.items);
    EXPECT_EQ(DrawnEvent(m), figure(c.shown, c.left, c.top));
    H().Call(script::scr_enviro_walk, {"finish"});
  }
}

// Everything that varies is fixed before drawing: the bloom, the monster's frame and one brick's
// offset. The random face does not matter, because monster 1 is drawn as itself.
TEST_F(explore_draw, ARoomHoldingEveryMemberMatchesItsGolden) {
  // Walls around, tiles inside, a line of bricks, the chest, the monster and the explorer.
  WriteRoom({"2222222", "2111112", "2131312", "2114112", "2151112", "2113112", "2222222"}, 5, 1, {{5, 1, 0}, {5, 2, 0}},
            2);
  H().SetVar("exp_px", 4);
  H().SetVar("exp_py", 4);
  H().SetVar("exp_pface", 2);
  BuildRoom();
  H().SetVar("transbloom", 0);  // the room has come out of its bloom
  {
    AsGame as;
    for (game::With w(kBrick); w.Next();) {
      if (bv.x.real() == 48 && bv.y.real() == 80) my.bump_y = -7;  // still sliding down into its cell
    }
    for (game::With w(kMonster); w.Next();) my.frame = 1.2;
  }
  Drawn([] {
    // Replaces the grey that Drawn put down. The pixels it returns are not used, as the golden
    // check reads the surface itself.
    bi::draw_clear(16777215);
    gameworld::ExploreDrawPass();
  });
  EXPECT_EQ(H().SurfaceMatchesGolden("explore_room"), "");
}

// The room monster -----------------------------------------------------------------------------------

using explore_monster = ExploreTest;

TEST_F(explore_monster, ItAnimatesAndNowAndThenChangesItsRandomFace) {
  H().SetVar("exp_monster", 7);
  const double m = Create(32, 32, kMonster);
  EXPECT_EQ(Get(m, my.frame).Real(), 0);
  const double first = Get(m, my.drawmon).Real();
  EXPECT_GE(first, 0);
  EXPECT_LE(first, 19);
  std::vector<int32_t> parts;
  int32_t changes = 0;
  double face = first;
  for (int32_t step = 1; step <= 2000; ++step) {
    UserEvent(m, 0);
    // Looks at steps 5, 15, 25, 35 and 45, the middle of each picture's ten steps, so small
    // rounding errors in the adding up of the frame cannot change the result. The last one is back
    // at 0, which shows the wrap after the fourth picture.
    if (step % 10 == 5 && step <= 45) parts.push_back(static_cast<int32_t>(std::floor(Get(m, my.frame).Real())));
    const double now = Get(m, my.drawmon).Real();
    ASSERT_EQ(now, std::floor(now));
    ASSERT_GE(now, 0);
    ASSERT_LE(now, 19);
    if (now != face) ++changes;
    face = now;
  }
  EXPECT_EQ(parts, (std::vector<int32_t>{0, 1, 2, 3, 0}));
  // About one step in twenty draws a face, one in twenty of them the same again: 95 expected.
  EXPECT_GT(changes, 50);
  EXPECT_LT(changes, 150);
}

TEST_F(explore_monster, ABeatenBossVanishesAtItsNextStepWithoutSavingAnOrdinaryOneStays) {
  H().SetVar("exp_monster", 5);  // a boss
  const double boss = Create(16, 16, kMonster);
  H().SetVar("exp_monster", 4);
  const double ordinary = Create(48, 16, kMonster);
  // With its flag still clear the boss survives an event, so its going later is due to the flag
  // alone.
  UserEvent(boss, 0);
  EXPECT_TRUE(Exists(boss));
  {
    AsGame as;
    g.mondata_clear[5] = 1;
    g.mondata_clear[4] = 1;
  }
  H().RecordCalls();
  UserEvent(boss, 0);
  UserEvent(ordinary, 0);
  // Covers the events of both monsters. Disappearing because of an earlier win must not write the
  // save again.
  for (const game::CallRecord& c : H().TakeCalls()) EXPECT_EQ(c.call.find("save"), std::string::npos) << c.call;
  EXPECT_FALSE(Exists(boss));
  EXPECT_TRUE(Exists(ordinary));
}

TEST_F(explore_monster, UserEventFourSavesTheMonsterBeatenWithTheRoomAndRemovesIt) {
  struct Case {
    const char* file;
    double monster;
  };
  for (const Case& c : {Case{"FILEB", 6}, Case{"", 9}}) {
    SCOPED_TRACE(c.file);
    // Deleted before each case, so that a section left by the case before cannot be mistaken for
    // one written now.
    vm::Call("file_delete", {vm::Str("save.ini")});
    H().SetVar("pdata_file", c.file);
    H().SetVar("exp_x", 11);
    H().SetVar("exp_y", 4);
    H().SetVar("exp_px", 2);
    H().SetVar("exp_monster", c.monster);
    const double m = Create(16, 16, kMonster);
    UserEvent(m, 4);
    EXPECT_FALSE(Exists(m));
    EXPECT_EQ(H().Var("mondata_clear", static_cast<int32_t>(c.monster)).Real(), 1);
    // Opened only here, for the ini calls that follow; the helpers above bring their own frame.
    AsGame as;
    bi::ini_open("save.ini");
    EXPECT_TRUE(bi::ini_section_exists("GLOBAL").True());
    if (c.file[0] != '\0') {
      const std::string clear = "CLEAR" + std::to_string(static_cast<int32_t>(c.monster));
      // The default of -1 is a value the save does not hold here, so a missing key differs from a
      // stored 0. That matters for CLEAR0, which has to be there and be 0.
      EXPECT_EQ(bi::ini_read_real(c.file, clear.c_str(), -1).Real(), 1);
      EXPECT_EQ(bi::ini_read_real(c.file, "CLEAR0", -1).Real(), 0);
      EXPECT_EQ(bi::ini_read_real(c.file, "MAPX", -1).Real(), 11);
      EXPECT_EQ(bi::ini_read_real(c.file, "MAPY", -1).Real(), 4);
      EXPECT_EQ(bi::ini_read_real(c.file, "PLAYERX", -1).Real(), 2);
    } else {
      for (const char* slot : {"", "FILEA", "FILEB", "FILEC"}) EXPECT_FALSE(bi::ini_section_exists(slot).True()) << slot;
    }
    bi::ini_close();
  }
}

}  // namespace
