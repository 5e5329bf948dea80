// save.ini through the running game: a slot's keys and the records, the stored world map, the empty
// slot, the resets, a missing slot, all items, and files the game never wrote.
#include <algorithm>
#include <string>
#include <vector>

#include "game/pdata_support.h"

namespace {

using gapi::Value;
using pdatatest::GridText;
using pdatatest::IniText;
using pdatatest::PdataTest;
using pdatatest::ReadIni;
using pdatatest::WriteText;

// Each test sets the game's variables in memory, calls the save, load or reset scripts, then
// checks save.ini as parsed from disk, the variables, or both. The base fixture starts a game and
// fills the monster records before each test, so a test states only what differs from that start.
class pdata_Save : public PdataTest {
 protected:
  // Parses the file anew on each call, so an IniText kept in a local is a snapshot and does not
  // follow later saves.
  IniText Saved() const { return ReadIni(SaveArea() / "save.ini"); }
  void SaveSlot(const char* slot) { h_.Call(script::scr_pdata_save_progress, {slot}); }
  void LoadSlot(const char* slot) { h_.Call(script::scr_pdata_load_progress, {slot}); }
  double At(const char* var, int32_t i) const { return h_.Var(var, i).Real(); }
  // Changes only the variables in memory; the file sees the place at the next save with a named
  // slot.
  void Place(double x, double y, double px, double py) {
    h_.SetVar("exp_x", x);
    h_.SetVar("exp_y", y);
    h_.SetVar("exp_px", px);
    h_.SetVar("exp_py", py);
  }
  void ExpectPlace(double x, double y, double px, double py) const {
    EXPECT_EQ(h_.Var("exp_x").Real(), x);
    EXPECT_EQ(h_.Var("exp_y").Real(), y);
    EXPECT_EQ(h_.Var("exp_px").Real(), px);
    EXPECT_EQ(h_.Var("exp_py").Real(), py);
  }
};

// Spelled out by hand and not made with ds_grid_write, so a change in the stored format shows as a
// mismatch. The length is 24 + 256 * 28 = 7192 characters.
std::string ClearedMapText() {
  std::string text = "5A0200001000000010000000";
  for (int32_t i = 0; i < 256; ++i) text += "0100000006000000303030303030";
  return text;
}

TEST_F(pdata_Save, ASlotHoldsThePlaceItemsClearsAndTheMapInTableOrder) {
  Place(2, 5, 1, 4);
  // The WORLDMAP text is compared whole, so every cell needs a known value before the save.
  ClearMap();
  SetAt(g.pdata_item, 3, 1);
  SetAt(g.mondata_clear, 19, 1);
  SetAt(g.mondata_best, 2, 12);
  SaveSlot("FILEA");

  const IniText ini = Saved();
  EXPECT_EQ(ini.Names(), (std::vector<std::string>{"FILEA", "GLOBAL"}));
  std::vector<std::string> keys = {"MAPX", "MAPY", "PLAYERX", "PLAYERY", "WORLDMAP"};
  for (int32_t i = 0; i < 12; ++i) keys.push_back("ITEM" + std::to_string(i));
  for (int32_t i = 0; i < 20; ++i) keys.push_back("CLEAR" + std::to_string(i));
  // Keys() returns names in string order, where ITEM10 comes before ITEM2, so the 5 + 12 + 20 = 37
  // expected names must be sorted the same way.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(ini.Keys("FILEA"), keys);
  EXPECT_EQ(ini.At("FILEA", "MAPX"), "2.000000");
  EXPECT_EQ(ini.At("FILEA", "PLAYERY"), "4.000000");
  EXPECT_EQ(ini.At("FILEA", "ITEM3"), "1.000000");
  EXPECT_EQ(ini.At("FILEA", "CLEAR19"), "1.000000");
  // The all-"000000" map: the header, then 256 text cells of six characters.
  EXPECT_EQ(ini.At("FILEA", "WORLDMAP"), ClearedMapText());
  EXPECT_EQ(ini.Keys("GLOBAL").size(), 20u);
  EXPECT_EQ(ini.At("GLOBAL", "BEST2"), "12.000000");
  // Monster 19 was given no record here, so its key holds the 9999 that MonsterTable() set.
  EXPECT_EQ(ini.At("GLOBAL", "BEST19"), "9999.000000");

  // Back in another run of the game.
  SetMapCode(2, 5, "100000");
  SaveSlot("FILEA");
  ASSERT_TRUE(h_.Restart()) << h_.Error();
  // The table goes back in before the load, not after it, since it sets every clear to 0 and every
  // record to 9999 and would wipe the loaded values. It also means the 1 and 12 checked below can
  // come only from the file.
  MonsterTable();
  h_.SetVar("exp_layer", "test");
  LoadSlot("FILEA");
  ExpectPlace(2, 5, 1, 4);
  EXPECT_EQ(At("pdata_item", 3), 1);
  EXPECT_EQ(At("pdata_item", 4), 0);
  EXPECT_EQ(At("mondata_clear", 19), 1);
  EXPECT_EQ(At("mondata_best", 2), 12);
  EXPECT_EQ(MapCode(2, 5)[0], '1');
  EXPECT_EQ(MapCode(2, 6)[0], '0');
}

TEST_F(pdata_Save, TheEmptySlotTouchesOnlyTheRecords) {
  SaveSlot("");
  IniText ini = Saved();
  EXPECT_EQ(ini.Names(), (std::vector<std::string>{"GLOBAL"}));
  std::vector<std::string> best;
  for (int32_t i = 0; i < 20; ++i) best.push_back("BEST" + std::to_string(i));
  std::sort(best.begin(), best.end());
  EXPECT_EQ(ini.Keys("GLOBAL"), best);

  // A slot written before stays as it was; loading with the empty slot reads only the records.
  Place(1, 2, 3, 4);
  SaveSlot("FILEB");
  const std::string before = ReadIni(SaveArea() / "save.ini").At("FILEB", "MAPX");
  // Memory now differs from FILEB's stored place, so a save that wrongly touched the slot would
  // turn its MAPX from 1 into 9.
  Place(9, 9, 0, 0);
  SetAt(g.mondata_best, 5, 7);
  SaveSlot("");
  EXPECT_EQ(Saved().At("FILEB", "MAPX"), before);
  // Overwrites the 7 just saved, so finding 7 after the load proves it was read from the file.
  SetAt(g.mondata_best, 5, 9999);
  LoadSlot("");
  ExpectPlace(9, 9, 0, 0);
  EXPECT_EQ(At("mondata_best", 5), 7);
}

TEST_F(pdata_Save, TheResetsStartASlotAfreshAndClearEveryRecord) {
  // Set before the slot reset, which must carry it through: BEST4 is still 6 in the file
  // afterwards, and only the records reset turns it into 9999.
  SetAt(g.mondata_best, 4, 6);
  h_.SetVar("pdata_file", "FILEA");
  Place(1, 1, 1, 1);
  SetAt(g.pdata_item, 0, 1);
  SetAt(g.mondata_clear, 0, 1);
  h_.Call(script::scr_pdata_reset_progress, {"FILEB"});
  EXPECT_STREQ(h_.Var("pdata_file").Text(), "FILEB");
  ExpectPlace(8, 8, 3, 3);
  EXPECT_EQ(At("pdata_item", 0), 0);
  EXPECT_EQ(At("mondata_clear", 0), 0);
  EXPECT_EQ(Saved().At("FILEB", "MAPX"), "8.000000");
  EXPECT_EQ(Saved().At("GLOBAL", "BEST4"), "6.000000");

  h_.Call(script::scr_pdata_reset_records);
  const IniText ini = Saved();
  for (int32_t i = 0; i < 20; ++i) {
    EXPECT_EQ(ini.At("GLOBAL", "BEST" + std::to_string(i)), "9999.000000") << i;
    EXPECT_EQ(At("mondata_best", i), 9999) << i;
  }
  EXPECT_EQ(ini.At("FILEB", "MAPX"), "8.000000");
}

TEST_F(pdata_Save, AMissingSlotLoadsANewGame) {
  Place(1, 2, 5, 6);
  SetAt(g.pdata_item, 11, 1);
  SetAt(g.mondata_clear, 7, 1);
  SetMapCode(4, 4, "111111");
  // This record is never saved, so the load replaces it with 9999; values in memory do not survive
  // a load that finds no key for them.
  SetAt(g.mondata_best, 0, 3);
  LoadSlot("FILEC");
  ExpectPlace(8, 8, 3, 3);
  EXPECT_EQ(At("pdata_item", 11), 0);
  EXPECT_EQ(At("mondata_clear", 7), 0);
  EXPECT_EQ(At("mondata_best", 0), 9999);
  for (int32_t x = 0; x < 16; ++x) {
    for (int32_t y = 0; y < 16; ++y) ASSERT_EQ(MapCode(x, y)[0], '0') << x << "," << y;
  }
}

TEST_F(pdata_Save, AllItemsWantsEveryOneOfTheTwelve) {
  for (int32_t i = 0; i < 12; ++i) SetAt(g.pdata_item, i, 1);
  EXPECT_TRUE(h_.Call(script::scr_pdata_all_items).True());
  // First, middle and last item, one lacking at a time. An item at exactly 0.5 still counts as not
  // held, and setting it back to 1 ends each round with the full set.
  for (int32_t missing : {0, 5, 11}) {
    SetAt(g.pdata_item, missing, 0);
    EXPECT_FALSE(h_.Call(script::scr_pdata_all_items).True()) << missing;
    SetAt(g.pdata_item, missing, 0.5);
    EXPECT_FALSE(h_.Call(script::scr_pdata_all_items).True()) << missing;
    SetAt(g.pdata_item, missing, 1);
  }
  EXPECT_TRUE(h_.Call(script::scr_pdata_all_items).True());
}

// Values the game never writes load as the key's default.
TEST_F(pdata_Save, HostileValuesLoadTheDefaults) {
  struct Case {
    const char* section;
    const char* key;
    std::string text;
    const char* var;
    // -1 marks a plain variable; otherwise the element of the array to check.
    int32_t index;
    double expected;
  };
  // Accepted values stand beside refused ones to pin the limits: row 15 loads but -1 gives 8, and
  // a best of 9998 loads but 10000 gives 9999. A fraction is refused even inside the range, as 2.5
  // for PLAYERX gives 3.
  const std::vector<Case> cases = {
      {"FILEA", "MAPX", "99.000000", "exp_x", -1, 8},
      {"FILEA", "MAPY", "-1.000000", "exp_y", -1, 8},
      {"FILEA", "MAPY", "15.000000", "exp_y", -1, 15},
      {"FILEA", "PLAYERX", "2.500000", "exp_px", -1, 3},
      {"FILEA", "PLAYERY", "7.000000", "exp_py", -1, 3},
      {"FILEA", "ITEM0", "2.000000", "pdata_item", 0, 0},
      {"FILEA", "ITEM11", "1.000000", "pdata_item", 11, 1},
      {"FILEA", "CLEAR3", "0.500000", "mondata_clear", 3, 0},
      {"GLOBAL", "BEST0", "-1.000000", "mondata_best", 0, 9999},
      {"GLOBAL", "BEST1", "12.500000", "mondata_best", 1, 9999},
      {"GLOBAL", "BEST2", "10000.000000", "mondata_best", 2, 9999},
      {"GLOBAL", "BEST3", "9998.000000", "mondata_best", 3, 9998},
      {"GLOBAL", "BEST4", "inf", "mondata_best", 4, 9999},
  };
  for (const Case& c : cases) {
    // Replaces the whole file, so it holds this one key and nothing from the case before.
    WriteText(SaveArea() / "save.ini", std::string("[") + c.section + "]\n" + c.key + "=\"" + c.text + "\"\n");
    LoadSlot("FILEA");
    const double got = c.index < 0 ? h_.Var(c.var).Real() : At(c.var, c.index);
    EXPECT_EQ(got, c.expected) << c.section << " " << c.key << " = " << c.text;
  }

  // A world map of another size, of other cells or no grid at all: the cleared map, still 16 x 16.
  std::string odd = "5A0200001000000010000000";
  // Same header as ClearedMapText(), but each cell has 26 digits instead of 28.
  for (int32_t i = 0; i < 256; ++i) odd += "01000000050000003130303030";
  // In order: wrong size, right size with numbers for cells, right size with text cells of another
  // length, and text that is no grid.
  const std::vector<std::string> maps = {GridText(3, 3, {}), GridText(16, 16, {{0, 0, 1}}), odd, "NOT A GRID"};
  for (const std::string& map : maps) {
    // Marks the map in memory, so a load that merely kept the old grid would fail the '0' check
    // below.
    SetMapCode(0, 0, "111111");
    WriteText(SaveArea() / "save.ini", "[FILEA]\nWORLDMAP=\"" + map + "\"\n");
    LoadSlot("FILEA");
    // Read after the load, so the checks hold whether the script refills the grid or puts another
    // in its place.
    const double grid = h_.Var("pdata_worldmap").Real();
    EXPECT_EQ(vm::Call("ds_grid_width", {vm::Num(grid)}).Real(), 16) << map.substr(0, 40);
    EXPECT_EQ(vm::Call("ds_grid_height", {vm::Num(grid)}).Real(), 16) << map.substr(0, 40);
    EXPECT_EQ(MapCode(0, 0)[0], '0') << map.substr(0, 40);
  }
}

}  // namespace
