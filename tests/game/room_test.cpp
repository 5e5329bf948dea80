// The monster table, the room file, the explore objects with their passes, the cell queries and the
// brick-line check, run through the game harness.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/file_layer.h"
#include "game/core/assets.h"
#include "game/support/game_harness.h"
#include "game/world/explore_passes.h"
#include "game_link.h"
#include "support/builtin_call.h"
#include "support/value_makers.h"

namespace {

using gametest::GameHarness;
using gapi::Value;

// Drives the exploration's scripts, objects and passes inside a started game and compares the
// globals, grid cells, instances, INI text and recorded script calls they leave behind. The test
// groups below are aliases of this one fixture, so they share its helpers while each alias forms a
// suite with its own harness. A typical test sets the room globals or creates instances, runs a
// script or pass, and then reads the state back through the same helpers. Instances are destroyed
// after each test, but globals, the room grid and EXPLORE.ini carry over to later tests, so a test
// must set whatever it depends on.
class RoomTest : public testing::Test {
 protected:
  // gtest calls this once for each suite name, so every alias used in a TEST_F starts a new
  // harness and sets these globals afresh.
  static void SetUpTestSuite() {
    harness_ = new GameHarness;
    // ASSERT leaves the function on failure, so none of the set-up calls below reach a harness
    // that did not start.
    ASSERT_TRUE(harness_->Start()) << harness_->Error();
    // The exploration's set-up creates these; the room file only needs them to exist.
    harness_->SetVar("exp_grid", vm::Call("ds_grid_create", {vm::Num(7), vm::Num(7)}).Real());
    harness_->SetVar("pdata_worldmap", vm::Call("ds_grid_create", {vm::Num(16), vm::Num(16)}).Real());
    // The map cells are filled with text; a newly created grid would hold the real 0 in them
    // instead.
    vm::Call("ds_grid_clear", {vm::Num(harness_->Var("pdata_worldmap").Real()), vm::Str("000000")});
    harness_->SetVar("pdata_file", "");
    harness_->SetVar("exp_layer", "test");
  }
  static void TearDownTestSuite() {
    delete harness_;
    harness_ = nullptr;
  }
  // Only the instances go here. Without this, objects left by one test would show up in the next
  // one's draw order, cell queries and brick lines.
  void TearDown() override { Clear(); }

 public:
  // Public, like the helpers after it, because the free function CheckRoom needs H and Get from
  // outside the fixture.
  static GameHarness& H() { return *harness_; }

  static double Grid() { return H().Var("exp_grid").Real(); }
  // Gives back the whole Value and not a double, so a caller can either compare the Value itself
  // or read it with Real().
  static Value Cell(int32_t x, int32_t y) {
    vm::Result r = vm::Call("ds_grid_get", {vm::Num(Grid()), vm::Num(x), vm::Num(y)});
    RValue v = r.Take();
    return Value::Adopt(&v);
  }
  static void SetCell(int32_t x, int32_t y, double v) {
    vm::Call("ds_grid_set", {vm::Num(Grid()), vm::Num(x), vm::Num(y), vm::Num(v)});
  }
  // Only selects a room and loads nothing. The three globals together name its INI section: layer
  // "test" at 8, 8 is the section "test_8_8".
  static void Room(int32_t x, int32_t y, const char* layer = "test") {
    H().SetVar("exp_layer", layer);
    H().SetVar("exp_x", x);
    H().SetVar("exp_y", y);
  }
  // Opens and closes the file around each single write. The runner holds one INI file open at a
  // time, and the close puts the change on disk, so the script under test can then open the file
  // itself.
  static void Ini(const char* section, const char* key, const char* value) {
    vm::Call("ini_open", {vm::Str("EXPLORE.ini")});
    vm::Call("ini_write_string", {vm::Str(section), vm::Str(key), vm::Str(value)});
    vm::Call("ini_close");
  }
  static std::string IniRead(const char* section, const char* key) {
    vm::Call("ini_open", {vm::Str("EXPLORE.ini")});
    // The text goes into a std::string before the close, so the answer does not depend on the INI
    // file staying open.
    std::string text = vm::Call("ini_read_string", {vm::Str(section), vm::Str(key), vm::Str("")}).Text();
    vm::Call("ini_close");
    return text;
  }

  // An instance of an explore object (or an effect) at a room position.
  static double Create(double x, double y, int32_t object) {
    return vm::Call("instance_create", {vm::Num(x), vm::Num(y), vm::Num(object)}).Real();
  }
  // A variable of an instance, read on the instance as its own events read it.
  static double Get(double id, const game::SelfVar& v) {
    // Calling builtins and entering a With loop from test code needs a current self and other; the
    // game instance fills both roles.
    gapi::Frame frame("room test", game::GameInstance(), game::GameInstance());
    // If the loop finds no instance, NaN is returned. NaN equals nothing, so an EXPECT_EQ on a
    // vanished instance fails where a default of 0 could pass unnoticed.
    double value = std::nan("");
    // The variable is read inside the loop because the With makes the instance the current self,
    // and v.real() looks the variable up there.
    for (game::With w(static_cast<int32_t>(id)); w.Next();) value = v.real();
    return value;
  }
  static bool Exists(double id) { return vm::Call("instance_exists", {vm::Num(id)}).Real() > 0.5; }
  // Given an object index, instance_destroy also takes the instances of its child objects. Effects
  // are named separately. Tests that build several rooms in a row call this between them.
  static void Clear() {
    gapi::Frame frame("room test", game::GameInstance(), game::GameInstance());
    bi::instance_destroy({obj::obj_expobject});
    bi::instance_destroy({obj::obj_effect});
  }
  static void UserEvent(double id, int32_t n) {
    gapi::Frame frame("room test", game::GameInstance(), game::GameInstance());
    for (game::With w(static_cast<int32_t>(id)); w.Next();) bi::event_user(n);
  }

  // The calls of `script` made by one run of it (depth 1, below the script itself).
  static std::vector<std::string> CallsOf(int32_t script, std::initializer_list<Value> args = {}) {
    // Recording starts right before the call and is emptied by TakeCalls right after it, so
    // earlier set-up calls do not get into the list.
    H().RecordCalls();
    H().Call(script, args);
    std::vector<std::string> calls;
    for (const game::CallRecord& c : H().TakeCalls()) {
      // Keeps the name in front of the bracket, so "scr_mapkey(...)" becomes "scr_mapkey". Deeper
      // calls are dropped, which keeps the expected lists independent of what the called scripts
      // do in turn.
      if (c.depth == 1) calls.push_back(c.call.substr(0, c.call.find('(')));
    }
    return calls;
  }

  // Owned by the suite: created in SetUpTestSuite, deleted and set back to null in
  // TearDownTestSuite.
  static GameHarness* harness_;
};
GameHarness* RoomTest::harness_ = nullptr;

// The monster table ---------------------------------------------------------------------------

using room_Monsters = RoomTest;

// The expected values of one monster. The last three texts are compared with rows 0, 1 and 2 of
// the monster's mondata_responseA.
struct MonsterRow {
  const char* tag;
  const char* info;
  int32_t music;
  int32_t boss;
  const char* intro;
  const char* victory;
  const char* defeat;
};

TEST_F(room_Monsters, TheTableHoldsTheTwentyMonstersAsGiven) {
  const MonsterRow rows[] = {
      {"PASSED", "Ordinary Ghost", 4, 0, "PASSED#appears", "PASSED#haunts#you", "PASSED#steps#aside"},
      {"LONGLEGS", "Lovely Spider", 10, 0, "LONGLEGS#is#hungry", "LONGLEGS#cuts#you#down", "LONGLEGS#steps#aside"},
      {"BEDBUG", "Woeful Neighbor", 11, 0, "BEDBUG#bites#back", "BEDBUG#drains#you", "BEDBUG#steps#aside"},
      {"VOSKE", "Hubristic Gamedev", 14, 1, "VOSKE#made#this#game", "good#luck#next#time", "thanks#for#playing"},
      {"DE-VOTE", "Thoughtless Act", 10, 0, "DE-VOTE#appears", "DE-VOTE#gives#you#shame", "DE-VOTE#steps#aside"},
      {"OLDBONES", "Inevitable Age", 11, 1, "OLDBONES#awaits#you", "OLDBONES#is the#future", "OLDBONES#steps#aside"},
      {"S.CROW", "Builder Unknown", 10, 0, "S.CROW#is here", "S.CROW#stands#tall", "S.CROW#steps#aside"},
      {"EXHAUST", "Static Lifeform", 11, 0, "EXHAUST#blocks#your#path", "EXHAUST#needs to rest",
       "EXHAUST#steps#aside"},
      {"CASHGRAB", "Useless Paper", 10, 0, "CASHGRAB#reaches#out", "CASHGRAB#takes#hold", "CASHGRAB#steps#aside"},
      {"PRESENT", "Unwanted Surprise", 11, 0, "PRESENT#is#a gift", "PRESENT#seals#your#fate", "PRESENT#steps#aside"},
      {"BADMOUTH", "Needless Cruelty", 10, 0, "BADMOUTH#talks#trash", "BADMOUTH#breaks#your#heart",
       "BADMOUTH#steps#aside"},
      {"FITTIN", "Self-Restricted", 11, 1, "FITTIN#feels#claustro#phobic", "FITTIN#wiggles#around",
       "FITTIN#steps#aside"},
      {"GUTROT", "Always Ignored", 10, 0, "GUTROT#fumes#away", "GUTROT#burns#you#up", "GUTROT#steps#aside"},
      {"TICKTOCK", "Constant Panic", 11, 0, "TOCK", "running#out of#time", "TICKTOCK#steps#aside"},
      {"SINK", "Attractive Mask", 13, 1, "SINK#knows#the#secret", "a secret#stays#a secret",
       "you know,#you are#allowed#to change"},
      {"HORNET", "Tired Of Secrets", 10, 0, "HORNET#seems#defensive", "HORNET#stings#deep", "HORNET#steps#aside"},
      {"BUMBLE", "Just Lashing Out", 11, 0, "BUMBLE#seems#angry", "BUMBLE#wants to#change", "BUMBLE#steps#aside"},
      {"LOOK", "A Construction", 13, 1, "LOOK#beholds#you", "back#to#sleep", "gone#for#now"},
      {"SWIM", "Hidden Potential", 12, 1, "SWIM#was#always#waiting", "you#remain#a step#away", "embrace#your#self"},
      {"EXIT", "Rite Of Passage", 0, 1, "it's#locked", "stay#inside", "good#luck#with#life"},
  };
  // mondata_max is the last index and not the count: 19 stands for the twenty rows 0 to 19.
  ASSERT_EQ(H().Var("mondata_max").Real(), 19);
  for (int32_t i = 0; i < 20; ++i) {
    const MonsterRow& m = rows[i];
    SCOPED_TRACE(m.tag);
    EXPECT_EQ(H().Var("mondata_tag", i), Value(m.tag));
    EXPECT_EQ(H().Var("mondata_info", i), Value(m.info));
    EXPECT_EQ(H().Var("mondata_music", i).Real(), m.music);
    EXPECT_EQ(H().Var("mondata_boss", i).Real(), m.boss);
    EXPECT_EQ(H().Var("mondata_clear", i).Real(), 0);
    EXPECT_EQ(H().Var("mondata_best", i).Real(), 9999);
    const char* responses[3] = {m.intro, m.victory, m.defeat};
    for (int32_t r = 0; r < 3; ++r) {
      // The game's two-dimensional arrays are addressed here by one flat index: monster 13, row 2
      // is 13 * kRowStride + 2.
      const int32_t at = i * gapi::kRowStride + r;
      EXPECT_EQ(H().Var("mondata_responseA", at), Value(responses[r])) << "row " << r;
      // Monster 13, TICKTOCK, is the one with a question in its intro row, so the check for empty
      // texts skips that row; its four texts are compared after the loop.
      if (i == 13 && r == 0) continue;
      for (const char* empty : {"mondata_question", "mondata_answerA", "mondata_answerB", "mondata_responseB"}) {
        EXPECT_EQ(H().Var(empty, at), Value("")) << empty << " row " << r;
      }
    }
  }
  const int32_t tick = 13 * gapi::kRowStride;
  EXPECT_EQ(H().Var("mondata_question", tick), Value("TICK#TOCK#TICK#TOCK"));
  EXPECT_EQ(H().Var("mondata_answerA", tick), Value("TICK"));
  EXPECT_EQ(H().Var("mondata_answerB", tick), Value("TOCK"));
  EXPECT_EQ(H().Var("mondata_responseB", tick), Value("TICK"));
}

// The room file --------------------------------------------------------------------------------

using room_File = RoomTest;

TEST_F(room_File, ASavedRoomIsAGridTextThatLoadsBackExactly) {
  Room(8, 8);
  for (int32_t x = 0; x < 7; ++x) {
    // Fills the grid with whole values from 0 to 5, and gives column 3 quarter fractions on top.
    // Cell (3, 6) gets 27 % 6 + 1.5 = 4.5, which shows whether fractions are kept.
    for (int32_t y = 0; y < 7; ++y) SetCell(x, y, (x * 7 + y) % 6 + (x == 3 ? 0.25 * y : 0));
  }
  // The formula gives 0 for this cell. A 1.0 has bytes that are not all zero, so the text
  // comparison below can show their order.
  SetCell(0, 0, 1.0);
  H().SetVar("exp_tileset", 7);
  H().SetVar("exp_monster", 19);
  H().SetVar("exp_treasure", 12);
  H().SetVar("exp_bgm", 0);
  H().Call(script::scr_save_world);

  const std::string grid = IniRead("test_8_8", "GRID");
  // The header takes 24 hex digits and each of the 49 cells another 24: 24 + 49 * 24 = 1200. A
  // change of grid size or cell format breaks this sum.
  ASSERT_EQ(grid.size(), 1200u);
  // Three little-endian 32-bit words, the last two being the width and height, both 7.
  EXPECT_EQ(grid.substr(0, 24), "5A0200000700000007000000");
  EXPECT_EQ(grid.substr(24, 24), "00000000000000000000F03F");  // cell (0, 0): the kind of a real, then 1.0
  EXPECT_EQ(IniRead("test_8_8", "TREASURE"), "12.000000");

  // Copies the cells column by column, so cell (x, y) lands at x * 7 + y, the index used in the
  // comparison after the load.
  std::vector<double> saved;
  for (int32_t x = 0; x < 7; ++x) {
    for (int32_t y = 0; y < 7; ++y) saved.push_back(Cell(x, y).Real());
  }
  // Grid and globals are overwritten with other values before loading. Otherwise a load that did
  // nothing would still find the saved state in place and pass.
  vm::Call("ds_grid_clear", {vm::Num(Grid()), vm::Num(4)});
  for (const char* v : {"exp_tileset", "exp_monster", "exp_treasure", "exp_bgm"}) H().SetVar(v, 3);

  EXPECT_EQ(CallsOf(script::scr_load_world),
            (std::vector<std::string>{"scr_caudio_play_music", "scr_mapkey", "scr_pdata_save_progress"}));
  for (int32_t x = 0; x < 7; ++x) {
    for (int32_t y = 0; y < 7; ++y) EXPECT_EQ(Cell(x, y).Real(), saved[x * 7 + y]) << x << ", " << y;
  }
  EXPECT_EQ(Cell(3, 6).Real(), 3 * 7 % 6 + 6 % 6 + 1.5 - 0);  // a fraction survives the file
  EXPECT_EQ(H().Var("exp_tileset").Real(), 7);
  EXPECT_EQ(H().Var("exp_monster").Real(), 19);
  EXPECT_EQ(H().Var("exp_treasure").Real(), 12);
  EXPECT_EQ(H().Var("exp_bgm").Real(), 0);
}

TEST_F(room_File, AMissingSectionIsAnEmptyRoomOnTrackZeroStillVisitedAndSaved) {
  Room(3, 4, "nowhere");
  // Non-zero values go in first, so the zeros expected at the end must come from the load and not
  // from an earlier state.
  vm::Call("ds_grid_clear", {vm::Num(Grid()), vm::Num(2)});
  for (const char* v : {"exp_tileset", "exp_monster", "exp_treasure", "exp_bgm"}) H().SetVar(v, 5);
  H().RecordCalls();
  H().Call(script::scr_load_world);
  std::vector<std::string> calls;
  // Unlike CallsOf, this keeps the arguments, because the track number and the argument of the
  // save call are part of what is checked.
  for (const game::CallRecord& c : H().TakeCalls()) {
    if (c.depth == 1) calls.push_back(c.call);
  }
  // An ASSERT, since the lines below index the three entries.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], "scr_caudio_play_music(0, 1, 1)");
  EXPECT_EQ(calls[1].substr(0, 11), "scr_mapkey(");
  EXPECT_EQ(calls[2], "scr_pdata_save_progress(\"\")");
  for (int32_t x = 0; x < 7; ++x) {
    for (int32_t y = 0; y < 7; ++y) EXPECT_EQ(Cell(x, y).Real(), 0);
  }
  for (const char* v : {"exp_tileset", "exp_monster", "exp_treasure", "exp_bgm"}) EXPECT_EQ(H().Var(v).Real(), 0) << v;
}

TEST_F(room_File, HostileSectionsLoadAsDefaultsWithALineNamingRoomAndKey) {
  // A well-formed grid text of the wrong size. Reading such a text can resize the target grid,
  // which is why the width and height are checked after every load.
  const std::string nine = [] {
    vm::Result grid = vm::Call("ds_grid_create", {vm::Num(9), vm::Num(9)});
    vm::Call("ds_grid_clear", {vm::Num(grid.Real()), vm::Num(2)});
    return vm::Call("ds_grid_write", {vm::Num(grid.Real())}).Text();
  }();
  // The right size this time, but the cells hold the text "2" and not the number 2.
  const std::string texts = [] {
    vm::Result grid = vm::Call("ds_grid_create", {vm::Num(7), vm::Num(7)});
    vm::Call("ds_grid_clear", {vm::Num(grid.Real()), vm::Str("2")});
    return vm::Call("ds_grid_write", {vm::Num(grid.Real())}).Text();
  }();
  // y is also the room's row, so each case writes a section of its own, such as "hostile_0_3", and
  // cannot pick up keys from another case.
  struct Case {
    int32_t y;
    const char* key;
    std::string value;
    const char* variable;  // nullptr: the grid
  };
  // The values lie just outside or far outside what loads: treasure 13 falls back to 0, while the
  // 12 of the save test is accepted. The monster 2.5 is refused as a fraction.
  const Case cases[] = {
      {0, "GRID", nine, nullptr},
      {1, "GRID", texts, nullptr},
      {2, "GRID", "5A02000007", nullptr},
      {3, "TREASURE", "13", "exp_treasure"},
      {4, "MONSTER", "2.5", "exp_monster"},
      {5, "MUSIC", "99", "exp_bgm"},
      {6, "TILESET", "-1", "exp_tileset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + std::string(" ") + std::to_string(c.y));
    const std::string section = "hostile_0_" + std::to_string(c.y);
    Ini(section.c_str(), c.key, c.value.c_str());
    if (c.variable == nullptr) {
      // A good value beside the bad grid. It must still load as 4, which shows that one refused
      // key does not discard the whole section.
      Ini(section.c_str(), "TREASURE", "4");
    } else {
      Ini(section.c_str(), "GRID", nine.c_str() /* replaced below */);
      // A good grid beside the bad value: only the value falls back.
      vm::Result good = vm::Call("ds_grid_create", {vm::Num(7), vm::Num(7)});
      vm::Call("ds_grid_clear", {vm::Num(good.Real()), vm::Num(3)});
      Ini(section.c_str(), "GRID", vm::Call("ds_grid_write", {vm::Num(good.Real())}).Text().c_str());
    }
    Room(0, c.y, "hostile");
    // All four start at 1, so the 0 expected for the refused key can be told from a variable the
    // load never touched.
    for (const char* v : {"exp_tileset", "exp_monster", "exp_treasure", "exp_bgm"}) H().SetVar(v, 1);
    testing::internal::CaptureStdout();
    H().Call(script::scr_load_world);
    const std::string out = testing::internal::GetCapturedStdout();
    // The printed line must name both section and key, for example "[hostile_0_3] TREASURE".
    EXPECT_NE(out.find("[" + section + "] " + c.key), std::string::npos) << out;
    EXPECT_EQ(vm::Call("ds_grid_width", {vm::Num(Grid())}).Real(), 7);
    EXPECT_EQ(vm::Call("ds_grid_height", {vm::Num(Grid())}).Real(), 7);
    if (c.variable == nullptr) {
      for (int32_t x = 0; x < 7; ++x) {
        for (int32_t y = 0; y < 7; ++y) EXPECT_EQ(Cell(x, y), Value(0)) << x << ", " << y;
      }
      EXPECT_EQ(H().Var("exp_treasure").Real(), 4);
    } else {
      EXPECT_EQ(H().Var(c.variable).Real(), 0);
      EXPECT_EQ(Cell(6, 6).Real(), 3);
    }
  }
}

TEST_F(room_File, TheBundledStartRoomLoadsFromTheProgramFolder) {
  Room(8, 8, "test");
  // The save-area copy written by other tests would shadow the program's file.
  std::remove((std::string(LoadSave_GetSaveRoot()) + "/EXPLORE.ini").c_str());
  H().Call(script::scr_load_world);
  // Counts the cells whose whole part is 2. The fraction is cut off first, so 2.25 counts just
  // like 2.
  int32_t walls = 0;
  for (int32_t x = 0; x < 7; ++x) {
    for (int32_t y = 0; y < 7; ++y) walls += static_cast<int32_t>(std::floor(Cell(x, y).Real())) == 2;
  }
  EXPECT_GT(walls, 0);
  // The expected numbers are read from the same INI file, so the bundled room can change its music
  // or tileset without breaking the test. std::stod throws if the text does not start with a
  // number, which also fails the test.
  EXPECT_EQ(H().Var("exp_bgm").Real(), std::stod(IniRead("test_8_8", "MUSIC")));
  EXPECT_EQ(H().Var("exp_tileset").Real(), std::stod(IniRead("test_8_8", "TILESET")));
}

// The explore family ---------------------------------------------------------------------------

using room_Family = RoomTest;

TEST_F(room_Family, MembersTakeTheirBandsAndVariablesOnCreate) {
  struct Case {
    int32_t object;
    double z;
  };
  // The bands run from back to front: the draw pass test below expects larger z values to be drawn
  // earlier.
  const Case cases[] = {{obj::obj_exp_tile, 1000}, {obj::obj_exp_brick, 800}, {obj::obj_exp_wall, 600},
                        {obj::obj_exp_item, 400},  {obj::obj_exp_player, 0},  {obj::obj_exp_monster, 0}};
  for (const Case& c : cases) {
    const double id = Create(16, 32, c.object);
    EXPECT_EQ(Get(id, my.z), c.z) << c.object;
  }
  const double brick = Create(0, 0, obj::obj_exp_brick);
  EXPECT_EQ(Get(brick, my.busted), 0);
  EXPECT_EQ(Get(brick, my.bump_x), 0);
  EXPECT_EQ(Get(brick, my.bump_y), 0);
}

TEST_F(room_Family, UserEventFourRemovesAMemberAndTheOthersDoNothing) {
  for (const int32_t object : {obj::obj_exp_tile, obj::obj_exp_wall, obj::obj_exp_item, obj::obj_exp_player,
                               obj::obj_exp_brick, obj::obj_exp_monster}) {
    const double id = Create(32, 32, object);
    UserEvent(id, 1);
    UserEvent(id, 3);
    // Checked before event 4 as well, so the removal can be credited to that event and not to 1 or
    // 3.
    EXPECT_TRUE(Exists(id)) << object;
    UserEvent(id, 4);
    EXPECT_FALSE(Exists(id)) << object;
  }
}

TEST_F(room_Family, TheDrawPassGoesByBandThenRowWithEffectsLast) {
  // The instances are created in a mixed order, with the effect first although it must be drawn
  // last, so creation order alone cannot produce the expected list.
  const double effect = Create(0, 0, obj::obj_effect);
  const double explorer = Create(0, 48, obj::obj_exp_player);  // row 3, below the monster
  const double item = Create(64, 64, obj::obj_exp_item);
  const double lowTile = Create(0, 96, obj::obj_exp_tile);
  const double wall = Create(48, 16, obj::obj_exp_wall);
  const double monster = Create(16, 32, obj::obj_exp_monster);  // row 2
  const double brick = Create(32, 80, obj::obj_exp_brick);
  const double highTile = Create(16, 0, obj::obj_exp_tile);
  const double highBrick = Create(32, 0, obj::obj_exp_brick);

  std::vector<double> order;
  {
    gapi::Frame frame("room test", game::GameInstance(), game::GameInstance());
    gameworld::ExploreDrawPass(&order);
  }
  // Within a band the smaller y comes first: the tile at 0 before the one at 96, the brick at 0
  // before the one at 80. Monster and explorer share band 0, so the monster at 32 precedes the
  // explorer at 48.
  EXPECT_EQ(order,
            (std::vector<double>{highTile, lowTile, highBrick, brick, wall, item, monster, explorer, effect}));

  // One row above the monster, the explorer goes first.
  vm::Call("variable_instance_set", {vm::Num(explorer), vm::Str("y"), vm::Num(16)});
  // Emptied so that the size and the positions checked below belong to the second pass alone.
  order.clear();
  {
    gapi::Frame frame("room test", game::GameInstance(), game::GameInstance());
    gameworld::ExploreDrawPass(&order);
  }
  ASSERT_EQ(order.size(), 9u);
  // Two tiles, two bricks, the wall and the item fill places 0 to 5, so band 0 begins at 6. With y
  // now 16 against 32, the explorer takes that place.
  EXPECT_EQ(order[6], explorer);
  EXPECT_EQ(order[7], monster);
}

TEST_F(room_Family, TheLogicPassRunsTheEffectsAndLeavesTheMembersAsTheyAre) {
  const double effect = H().Call(script::scr_effect_create_sprite, {0, 0, 0, spr::spr_fx_smoke, 0, 0.5, 16777215, -1,
                                                                    1, 1, 0, 0, 0, 0, 0, -1})
                            .Real();
  const double brick = Create(32, 32, obj::obj_exp_brick);
  {
    gapi::Frame frame("room test", game::GameInstance(), game::GameInstance());
    gameworld::ExploreLogicPass();
    gameworld::ExploreLogicPass();
  }
  // The effect's frame must stand at 1 after the two passes, while the brick keeps its z and
  // busted values.
  EXPECT_EQ(Get(effect, my.frame), 1);
  EXPECT_TRUE(Exists(brick));
  EXPECT_EQ(Get(brick, my.z), 800);
  EXPECT_EQ(Get(brick, my.busted), 0);
}

TEST_F(room_Family, TheRunnerNeverDrawsTheMonstersSprite) {
  H().Step(2);
  int32_t w = 0;
  int32_t h = 0;
  const std::vector<uint32_t> before = H().WindowPixels(&w, &h);
  const double monster = Create(200, 200, obj::obj_exp_monster);
  // A lower depth is drawn later, so this would put the sprite in front of the room. If the runner
  // drew it at all, nothing at a higher depth could hide it.
  vm::Call("variable_instance_set", {vm::Num(monster), vm::Str("depth"), vm::Num(-10000)});
  H().Step(2);
  // Without this check the pictures would also match if the monster had simply been removed.
  EXPECT_TRUE(Exists(monster));
  EXPECT_EQ(H().WindowPixels(&w, &h), before);
}

// Cell queries ---------------------------------------------------------------------------------

using room_Cells = RoomTest;

TEST_F(room_Cells, TheSearchOrderDecidesWhoStandsAtAPoint) {
  // Tile and wall share cell (1, 1); the explorer stands on the brick's cell (3, 1) and alone at (6, 1).
  const double tileUnder = Create(16, 16, obj::obj_exp_tile);
  const double wall = Create(16, 16, obj::obj_exp_wall);
  const double tile = Create(32, 16, obj::obj_exp_tile);
  // Created before the brick on the same cell, as the monster is before the item. The brick and
  // the item are still expected, so the answer follows the search order by kind and not the age of
  // the instances.
  const double explorerOnBrick = Create(48, 16, obj::obj_exp_player);
  const double brick = Create(48, 16, obj::obj_exp_brick);
  const double monster = Create(64, 16, obj::obj_exp_monster);
  const double item = Create(64, 16, obj::obj_exp_item);
  const double explorer = Create(96, 16, obj::obj_exp_player);
  const double brickBelow = Create(16, 32, obj::obj_exp_brick);
  (void)explorerOnBrick;
  (void)monster;  // behind the item on its cell
  // `touching` is the id expected from scr_explore_touching, which passes over floor tiles; `any`
  // is the one from scr_explore_touching_any, which counts them. noone means that nothing was
  // found.
  struct Case {
    double px, py;
    double touching, any;
  };
  // Cells are 16 pixels wide and own both their edges. The point (48, 24) lies on the tile's cell,
  // x 32 to 48, and on the brick's, x 48 to 64: the first script answers the brick, the second the
  // tile.
  const Case cases[] = {
      {24, 24, wall, tileUnder},    // walls first; floor tiles first for the any form
      {40, 24, noone, tile},        // a floor cell blocks nothing
      {56, 24, brick, brick},       // a brick before the explorer on it
      {72, 24, item, item},         // the item before the monster
      {104, 24, explorer, explorer},
      {88, 24, noone, noone},       // an empty cell
      {24, 32, wall, tileUnder},    // the edge shared by the wall's and the brick's cells
      {24, 40, brickBelow, brickBelow},
      {48, 24, brick, tile},        // tile's and brick's shared edge
      {-8, 24, noone, noone},       // beyond the room's edge
      {24, 120, noone, noone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(H().Call(script::scr_explore_touching, {c.px, c.py}).Real(), c.touching) << c.px << ", " << c.py;
    EXPECT_EQ(H().Call(script::scr_explore_touching_any, {c.px, c.py}).Real(), c.any) << c.px << ", " << c.py;
  }
}

// Brick lines ----------------------------------------------------------------------------------

using room_Lines = RoomTest;

// Builds a room from rows of letters (W wall, B brick, T tile, I item, M monster, P explorer, . empty),
// runs the check and answers the sounds it played; `busted` gets the letters' busted flags, B as 0 or 1.
std::vector<std::string> CheckRoom(const std::vector<std::string>& rows, std::string* busted) {
  std::vector<double> bricks;
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      // Stays -1 for '.' and for letters without an object, and such a cell is left empty.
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
      if (object < 0) continue;
      // The column gives x and the row gives y, in steps of 16 pixels: the bricks of "WBBW" stand
      // at x 16 and 32.
      const double id = vm::Call("instance_create", {vm::Num(16.0 * c), vm::Num(16.0 * r), vm::Num(object)}).Real();
      // Bricks are kept in reading order, row by row from the left, and the busted text follows
      // the same order.
      if (object == obj::obj_exp_brick) bricks.push_back(id);
    }
  }
  std::vector<std::string> sounds;
  // Started after the room is built, so only calls made during the line check can reach the sound
  // list.
  RoomTest::H().RecordCalls();
  RoomTest::H().Call(script::scr_explore_check_lines);
  for (const game::CallRecord& c : RoomTest::H().TakeCalls()) {
    // rfind with position 0 tests for a prefix. The entry is kept whole, so the caller compares
    // the sound's name and its arguments too.
    if (c.call.rfind("scr_caudio_play_sound(", 0) == 0) sounds.push_back(c.call);
  }
  busted->clear();
  // A brick that no longer exists reads as NaN here and therefore yields '0', so a '1' needs a
  // living brick with its flag set.
  for (const double b : bricks) {
    *busted += RoomTest::Get(b, my.busted) == 1 ? '1' : '0';
  }
  return sounds;
}

TEST_F(room_Lines, ClosedRunsBreakWithOneSoundByTheirCount) {
  struct Case {
    std::vector<std::string> rows;
    const char* sound;  // nullptr: none
    const char* busted;
  };
  // The counts noted here are two for each brick of a closed run: 2 bricks give 4, 3 give 6, 4
  // give 8. Runs found in one check are added before the sound is chosen, so two runs of two reach
  // 8 and play CLEAR-D, as one run of four does.
  const Case cases[] = {
      {{"WBBW"}, "CLEAR-B", "11"},                         // count 4
      {{"WBBBW"}, "CLEAR-C", "111"},                       // 6
      {{"WBBBBW"}, "CLEAR-D", "1111"},                     // 8
      {{"WBBW", "....", "WBBW"}, "CLEAR-D", "1111"},       // two runs in one check: 8, one sound
      {{"..W..", "..B..", "WBBBW", "..B..", "..W.."}, "CLEAR-D", "11111"},  // the crossing counts twice
      {{".W.", "WBW"}, nullptr, "0"},                      // a run needs two bricks
      {{"WBBT"}, nullptr, "00"},
      {{"WBB.W"}, nullptr, "00"},
      {{"WBBI"}, nullptr, "00"},
      {{"WBBM"}, nullptr, "00"},
      {{"WBBP"}, nullptr, "00"},
      {{"..WBBBBBB"}, nullptr, "000000"},                  // runs to the room's edge and beyond
      {{"WW", "BB"}, nullptr, "00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows[0] + (c.rows.size() > 1 ? " / " + c.rows[1] : std::string()));
    std::string busted;
    const std::vector<std::string> sounds = CheckRoom(c.rows, &busted);
    if (c.sound == nullptr) {
      // gtest evaluates the streamed part only when the check fails, and then the list has at
      // least one entry, so sounds[0] is not read from an empty list.
      EXPECT_TRUE(sounds.empty()) << sounds[0];
    } else {
      // Comparing the whole list also requires that exactly one sound was played, however many
      // runs broke.
      EXPECT_EQ(sounds, (std::vector<std::string>{"scr_caudio_play_sound(\"" + std::string(c.sound) + "\", 1, 1)"}));
    }
    EXPECT_EQ(busted, c.busted);
    // TearDown runs once, after the whole test, so each case has to remove its room itself;
    // otherwise its walls and bricks would join the lines of the next case.
    Clear();
  }
}

}  // namespace
