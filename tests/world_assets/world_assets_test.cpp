// The shipped world: its room file matches its room texts byte for byte, it passes the world's rules,
// the play-through route reaches the exit, and the checker refuses worlds that break the rules.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tools/monster_stamp.h"
#include "tools/world/world.h"
#include "tools/world/world_check.h"

using namespace worldtool;

namespace {

// The directory comes from a macro that the build must define as a string. The paths below append
// "/rooms", "/EXPLORE.ini" or "/route.txt" to it, so it needs no slash at its end.
const std::string kWorldDir = LUMENAR_WORLD_DIR;

// Uses EXPECT rather than ASSERT because ASSERT can only leave a function that returns void. A
// failed read is therefore recorded and the caller goes on with whatever the text holds, so later
// failures in the same test may stem from this one.
std::string Slurp(const std::string& path) {
  std::string text;
  EXPECT_TRUE(ReadFile(path, &text)) << path;
  return text;
}

// Parses the INI file and not the room texts, so the tests built on it check the data as the game
// gets it. The first test ties that file to the texts.
World ShippedWorld() {
  World w;
  std::vector<std::string> errors;
  ReadIni(Slurp(kWorldDir + "/EXPLORE.ini"), &w, &errors);
  // The streamed part runs only when the expectation fails, which means there is at least one
  // error, so front() is not reached on an empty list.
  EXPECT_TRUE(errors.empty()) << errors.front();
  return w;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Sets a room from 7 rows of 7 cells.
void SetRoom(World* w, int rx, int ry, const std::vector<std::string>& rows, int monster = 0, int treasure = 0) {
  // Only presence, monster, treasure and cells are replaced here; the room's tile set and music
  // stay as they were.
  Room& room = w->At(rx, ry);
  room.present = true;
  room.monster = monster;
  room.treasure = treasure;
  // The position of a character is the cell kind: '.' is 0, ',' 1, '#' 2, 'o' 3, '$' 4 and 'M' 5.
  // A character outside this string would give npos, a huge number, so the rows must keep to these
  // six.
  const std::string kinds = ".,#o$M";
  for (int y = 0; y < kRoomSide; ++y) {
    // Rows are written top to bottom, so the text is indexed by y first and the grid by x first.
    // In the row "#M,,,,#" the monster lands in cells[1][y].
    for (int x = 0; x < kRoomSide; ++x) room.cells[x][y] = static_cast<double>(kinds.find(rows[y][x]));
  }
}

// A world of rooms walled all round: only what a test sets can be walked.
World Walled() {
  // Every room is marked present and filled with walls. A test then opens the rooms it needs with
  // SetRoom, and a step anywhere else runs into a wall.
  World w;
  for (int x = 0; x < kWorldSide; ++x) {
    for (int y = 0; y < kWorldSide; ++y) {
      w.At(x, y).present = true;
      for (int cx = 0; cx < kRoomSide; ++cx) {
        for (int cy = 0; cy < kRoomSide; ++cy) w.At(x, y).cells[cx][cy] = kWall;
      }
    }
  }
  return w;
}

// Searches column by column and stops at the first match. Without a match rx and ry stay
// untouched, which is why callers set them to 0 and assert on the result.
bool FindRoom(const World& w, const std::function<bool(const Room&)>& match, int* rx, int* ry) {
  for (int x = 0; x < kWorldSide; ++x) {
    for (int y = 0; y < kWorldSide; ++y) {
      if (match(w.At(x, y))) {
        *rx = x;
        *ry = y;
        return true;
      }
    }
  }
  return false;
}

// Callers pair this with a monster or treasure number. The number alone does not show that the
// thing is there: 0 is a real treasure number and also what SetRoom gives a room without one.
bool HasKind(const Room& r, int kind) {
  for (int x = 0; x < kRoomSide; ++x) {
    for (int y = 0; y < kRoomSide; ++y) {
      if (r.Kind(x, y) == kind) return true;
    }
  }
  return false;
}

}  // namespace

// Builds the INI text from the room sources and holds it against the checked-in file, the build's
// copy, a few fixed positions in the byte form, and finally its own reading back.
TEST(world_Assets, WorldgenWritesTheShippedRoomFile) {
  World fromSources;
  std::string error;
  ASSERT_TRUE(ReadSources(kWorldDir + "/rooms", &fromSources, &error)) << error;
  const std::string written = WriteIni(fromSources);
  // Comparing inside EXPECT_TRUE keeps a mismatch to the one-line message; EXPECT_EQ would print
  // both whole files.
  EXPECT_TRUE(written == Slurp(kWorldDir + "/EXPLORE.ini"))
      << "game/assets/world/EXPLORE.ini is stale: regenerate it with worldgen";
  EXPECT_TRUE(written == Slurp(LUMENAR_BUILT_EXPLORE_INI)) << "the build's EXPLORE.ini differs";

  // The byte form the game's own INI writing gives: the start room's section as the room editor
  // would save it.
  const size_t at = written.find("[test_8_8]\r\nGRID=\"");
  ASSERT_NE(at, std::string::npos);
  // The section name takes 10 characters, the line break 2 and GRID=" another 6, so the grid's hex
  // digits begin 18 characters in.
  const size_t grid = at + 18;
  EXPECT_EQ(written.substr(grid, 24), "5A0200000700000007000000");
  // The digits end after 1200: 24 for the head checked above and 24 for each of the 49 cells, 24 +
  // 49 * 24 = 1200. The closing quote and line break follow.
  EXPECT_EQ(written.substr(grid + 1200, 3), "\"\r\n");
  // Skips the 1200 digits, the quote and the two line-break characters. The four lines are 20, 20,
  // 21 and 18 characters long, 79 together, so a change of key order, decimals or line ends shows
  // here.
  EXPECT_EQ(written.substr(grid + 1203, 79),
            "TILESET=\"0.000000\"\r\nMONSTER=\"0.000000\"\r\nTREASURE=\"0.000000\"\r\nMUSIC=\"1.000000\"\r\n");
  // rfind with a start position of 0 can match only at the very beginning, so this says that the
  // text starts with the section of room 0 0.
  EXPECT_EQ(written.rfind("[test_0_0]\r\n", 0), 0u);
  EXPECT_NE(written.find("[test_15_15]\r\n"), std::string::npos);

  // What the game reads back is what the texts say.
  World back;
  std::vector<std::string> errors;
  ReadIni(written, &back, &errors);
  EXPECT_TRUE(errors.empty());
  for (int x = 0; x < kWorldSide; ++x) {
    for (int y = 0; y < kWorldSide; ++y) {
      const Room& a = fromSources.At(x, y);
      const Room& b = back.At(x, y);
      EXPECT_TRUE(a.tileset == b.tileset && a.monster == b.monster && a.treasure == b.treasure && a.music == b.music)
          << SectionName(x, y);
      for (int cx = 0; cx < kRoomSide; ++cx) {
        // ASSERT leaves the test at the first differing cell, where EXPECT would report every cell
        // of a badly read world.
        for (int cy = 0; cy < kRoomSide; ++cy) ASSERT_EQ(a.cells[cx][cy], b.cells[cx][cy]) << SectionName(x, y);
      }
    }
  }
}

// Each text breaks one rule of the room format, and the error must name that rule. The case with
// monster before tileset shows that the order of the fields on the room line is fixed.
TEST(world_Assets, RoomTextsRefuseWhatIsNoRoom) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"room 1 2 tileset 0 monster 0 treasure 0 music 0\n#######\n#,,,,,#\n", "ends early"},
      {"room 1 2 tileset 0 monster 0 treasure 0 music 0\n#######\n#,,x,,#\n", "'x' is no cell"},
      {"room 1 2 tileset 0 monster 0 treasure 0 music 0\n######\n", "holds 6 cells"},
      {"room 16 2 tileset 0 monster 0 treasure 0 music 0\n", "0 to 15"},
      {"room 1 2 tileset 0.5 monster 0 treasure 0 music 0\n", "tileset <whole number>"},
      {"room 1 2 monster 0 tileset 0 treasure 0 music 0\n", "tileset <whole number>"},
      {"chamber 1 2\n", "expected a line"},
  };
  for (const Case& c : cases) {
    // A new world and error text for each case, so that nothing a refused text left behind can
    // count towards the next one.
    World w;
    std::string error;
    EXPECT_FALSE(ParseSourceText(c.text, "t.txt", &w, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  World w;
  std::string error;
  const std::string room = "room 1 2 tileset 0 monster 0 treasure 0 music 0\n#######\n#######\n#######\n#######\n"
                           "#######\n#######\n#######\n";
  // Room 1 2 is valid by itself, so joining it to itself makes the second copy the only thing to
  // refuse. The world is new, so the clash comes from within this one text.
  EXPECT_FALSE(ParseSourceText(room + room, "t.txt", &w, &error));
  EXPECT_NE(error.find("appears twice"), std::string::npos) << error;
}

// Two independent checks: CheckWorld applies the rules to the rooms as they stand, while
// ReplayRoute walks the written route move by move and must end at the exit.
TEST(world_Assets, WorldcheckPassesTheShippedWorldAndItsRoute) {
  const World w = ShippedWorld();
  const std::vector<std::string> errors = CheckWorld(w);
  EXPECT_TRUE(errors.empty()) << Joined(errors);
  const RouteResult r = ReplayRoute(w, Slurp(kWorldDir + "/route.txt"));
  EXPECT_TRUE(r.reachedExit) << Joined(r.errors);
  EXPECT_GE(r.fights, 7);  // the seven bosses at least
}

// The round clock runs faster with a monster's speed: a newcomer's first fights on the route are
// slow ones, and the fights grow faster along it, up to monster 18; the exit's guard, the last
// fight, is slow again by its own data.
TEST(world_Assets, RouteFightsGrowFasterAlongTheRoute) {
  std::vector<lumarc::MonsterData> monsters;
  std::string error;
  const std::string table = std::string(LUMENAR_ART_DIR) + "/monsters.data";
  ASSERT_TRUE(lumarc::MonsterStamp_Parse(table, Slurp(table), &monsters, &error)) << error;
  const RouteResult r = ReplayRoute(ShippedWorld(), Slurp(kWorldDir + "/route.txt"));
  ASSERT_TRUE(r.reachedExit) << Joined(r.errors);
  // The list must hold one monster per fight, because the comparisons below go through the list
  // and not through the count.
  ASSERT_EQ(static_cast<int>(r.fightMonsters.size()), r.fights);
  // Four fights are the least the checks below can work with: the first three are indexed directly
  // and the last one is treated apart.
  ASSERT_GE(r.fights, 4);
  ASSERT_EQ(r.fightMonsters.back(), 19);
  std::string order;
  // at() throws for a monster number missing from the table instead of reading past its end. The
  // collected text, such as " 3/2" for monster 3 with speed 2, goes into each failure message.
  for (int m : r.fightMonsters) order += " " + std::to_string(m) + "/" + std::to_string(monsters.at(m).speed);
  EXPECT_EQ(monsters.at(r.fightMonsters[0]).speed, 1) << "monster/speed of the route's fights:" << order;
  for (size_t i = 0; i < 3; ++i) EXPECT_LE(monsters.at(r.fightMonsters[i]).speed, 2) << "fight " << i + 1 << ":" << order;
  // Compares neighbours and leaves out the last fight: with 6 fights i runs from 1 to 4. Equal
  // speeds pass, so the fights may stay level but not slow down.
  for (size_t i = 1; i + 1 < r.fightMonsters.size(); ++i)
    EXPECT_GE(monsters.at(r.fightMonsters[i]).speed, monsters.at(r.fightMonsters[i - 1]).speed)
        << "fight " << i + 1 << " is slower than the one before:" << order;
}

// Each case damages a copy of the shipped world in one way and names the error that must follow.
// The cases lean on facts of the shipped rooms, such as where a monster or treasure stands, so a
// redesign of the world may need changes here.
TEST(world_Assets, WorldcheckRefusesBrokenWorlds) {
  const World shipped = ShippedWorld();
  struct Case {
    const char* what;
    std::function<void(World*)> breakIt;
    const char* message;
  } cases[] = {
      {"a wall on the start cell", [](World* w) { w->At(8, 8).cells[3][3] = kWall; }, "the start cell test_8_8 (3, 3)"},
      {"a wall on an entry cell",
       [](World* w) {
         // The start room opens east on row 3: its neighbour is entered on (0, 3).
         ASSERT_EQ(w->At(8, 8).Kind(6, 3), kFloor);
         w->At(9, 8).cells[0][3] = kWall;
       },
       "but the cell it enters, test_9_8 (0, 3), holds a wall"},
      {"a fraction", [](World* w) { w->At(8, 8).cells[1][1] = 1.5; }, "test_8_8 (1, 1) holds 1.5: not a whole kind"},
      {"a kind past 5", [](World* w) { w->At(2, 3).cells[0][0] = 6; }, "holds 6: not a whole kind 0 to 5"},
      {"a tile set past 7", [](World* w) { w->At(2, 3).tileset = 8; }, "test_2_3: TILESET 8 is not a whole number 0 to 7"},
      {"a treasure twice",
       [](World* w) {
         int rx = 0, ry = 0;
         // An ASSERT inside a lambda leaves only the lambda. If the room is not found, the case
         // goes on with an undamaged world and then also fails on the missing message.
         ASSERT_TRUE(FindRoom(*w, [](const Room& r) { return r.treasure == 1 && HasKind(r, kItem); }, &rx, &ry));
         w->At(rx, ry).treasure = 0;
       },
       "treasure 0 is in more than one room"},
      {"a monster behind a brick that could only move onto a floor tile",
       [](World* w) {
         // Boss 3 moves into the start room, behind a brick with floor tiles above and below it.
         int rx = 0, ry = 0;
         ASSERT_TRUE(FindRoom(*w, [](const Room& r) { return r.monster == 3 && HasKind(r, kMonster); }, &rx, &ry));
         // The boss is taken out of its own room first by turning kind 5 cells into floor.
         // Otherwise monster 3 would stand in two rooms at once.
         for (auto& column : w->At(rx, ry).cells) {
           for (double& c : column) {
             if (c == 5.0) c = kFloor;
           }
         }
         // The monster at (1, 4) has walls on its left, above and below, so the brick at (2, 4) is
         // the one way to it.
         SetRoom(w, 8, 8,
                 {"#######",  //
                  "#,,,,,#",  //
                  "#,,,,##",  //
                  "##,,,o,",  //
                  "#Mo,o.#",  //
                  "##,,,##",  //
                  "###,###"},
                 3);
       },
       "monster 3 at test_8_8 (1, 4) is out of reach"},
      {"a room whose bricks can shut the explorer in",
       [](World* w) {
         // Pushed down from (4, 1), the brick blocks (4, 3): the floor tile behind it holds it there.
         SetRoom(w, 8, 8,
                 {"#######",  //
                  "###,,##",  //
                  "###,o##",  //
                  "###,.,,",  //
                  "#######",  //
                  "#######",  //
                  "###,###"});
       },
       "test_8_8 entered on (3, 3): bricks can shut the explorer in at"},
      {"a second way off the world", [](World* w) { w->At(0, 5).cells[0][2] = kFloor; },
       "the world has 2 ways off its edge (test_0_5 (0, 2) left, test_8_0 (3, 0) top)"},
      {"monster 18 not guarding the exit",
       [](World* w) {
         int rx = 0, ry = 0;
         ASSERT_TRUE(FindRoom(*w, [](const Room& r) { return r.monster == 18 && HasKind(r, kMonster); }, &rx, &ry));
         for (auto& column : w->At(rx, ry).cells) {
           for (double& c : column) {
             // Only the monster's cell turns into floor. The room keeps its number 18, so the way
             // to the exit lies open although the room still names its guard.
             if (c == 5.0) c = kFloor;
           }
         }
       },
       "the exit can be reached without beating monster 18"},
      {"a doorway whose landing is walled in",
       [](World* w) {
         int rx = 0, ry = 0;
         ASSERT_TRUE(FindRoom(*w, [](const Room& r) { return r.treasure == 12 && HasKind(r, kItem); }, &rx, &ry));
         Room& r = w->At(rx, ry);
         for (int x = 0; x < kRoomSide; ++x) {
           for (int y = 0; y < kRoomSide; ++y) {
             if (r.Kind(x, y) != kItem) continue;
             for (auto [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}) {
               // Walls in the item's four neighbours. An item on the room's edge has neighbours
               // outside the 7 x 7 grid, and the bounds test keeps the write inside the array.
               if (nx >= 0 && ny >= 0 && nx < kRoomSide && ny < kRoomSide) r.cells[nx][ny] = kWall;
             }
           }
         }
       },
       "has no free neighbour to step off onto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from the shipped world again, so the damage of one case does not reach the next.
    World w = shipped;
    c.breakIt(&w);
    const std::vector<std::string> errors = CheckWorld(w);
    const std::string all = Joined(errors);
    // Searches all errors joined together, because one change can break several rules and the
    // expected message need not come first.
    EXPECT_NE(all.find(c.message), std::string::npos) << all;
  }
}

TEST(world_Assets, WorldcheckRefusesWhatIsNoRoomFile) {
  const std::string shipped = Slurp(kWorldDir + "/EXPLORE.ini");
  struct Case {
    const char* from;
    const char* to;
    const char* message;
  } cases[] = {
      {"[test_3_4]", "[test_3_X]", "section test_3_4 is missing"},
      {"TILESET=\"0.000000\"", "TILESET=\"grey\"", "TILESET \"grey\" is not a number"},
      {"MUSIC=\"", "MUZIC=\"", "the key MUSIC is missing"},
      {"GRID=\"5A02000007000000", "GRID=\"5A02000008000000", "GRID is not the text of a 7 x 7 grid"},
  };
  for (const Case& c : cases) {
    std::string text = shipped;
    // Replaces the first match only, so the other sections stay whole. The text to replace must
    // occur in the shipped file: replace throws when find gives npos.
    text.replace(text.find(c.from), std::strlen(c.from), c.to);
    World w;
    std::vector<std::string> errors;
    ReadIni(text, &w, &errors);
    EXPECT_NE(Joined(errors).find(c.message), std::string::npos) << c.message << "\n" << Joined(errors);
  }
}

// The route replay plays the rules of the rooms: small worlds walled in everywhere but the start room
// and its neighbours, a route through them, and where the explorer must be when each line begins.
TEST(world_Assets, WorldRouteFollowsTheRulesOfTheRooms) {
  struct Case {
    const char* what;
    std::vector<std::string> start;
    int monster;
    // In the first case the push R from (2, 2) moves the brick from (3, 2) to (4, 2) and leaves
    // the explorer standing. D leads to (2, 3), both bricks are gone, and five R end on (0, 3) of
    // the next room. The bare "9 8:" names the room reached.
    const char* route;
    const char* error;  // the first error: where the route ends, or what it breaks
  } cases[] = {
      {"two bricks between walls break after a push",
       {"#######",  //
        "#######",  //
        "##,o.##",  //
        "#,,,o,,",  //
        "#######",  //
        "#######",  //
        "#######"},
       0, "8 8: L U R D R R R R R\n9 8:", "ends in test_9_8 (0, 3)"},
      {"a brick does not move onto a floor tile",
       {"#######",  //
        "#######",  //
        "#######",  //
        "#,,,o,,",  //
        "#######",  //
        "#######",  //
        "#######"},
       0, "8 8: R R R R R", "ends in test_8_8 (3, 3)"},
      {"a brick moves onto empty cells, not out of the room",
       {"#######",  //
        "#######",  //
        "#######",  //
        "#,,,o..",  //
        "#######",  //
        "#######",  //
        "#######"},
       0, "8 8: R R R R R", "ends in test_8_8 (5, 3)"},
      {"a beaten monster leaves its cell free",
       {"#######",  //
        "#######",  //
        "#######",  //
        "#,,,M,,",  //
        "#######",  //
        "#######",  //
        "#######"},
       2, "8 8: R fight R R R R\n9 8:", "ends in test_9_8 (0, 3)"},
      {"a met monster must be fought",
       {"#######",  //
        "#######",  //
        "#######",  //
        "#,,,M,,",  //
        "#######",  //
        "#######",  //
        "#######"},
       2, "8 8: R R", "a monster was met: \"fight\" must follow"},
      {"the sealed monster 18 is never fought",
       {"#######",  //
        "#######",  //
        "#######",  //
        "#,,,M,,",  //
        "#######",  //
        "#######",  //
        "#######"},
       18, "8 8: R fight", "fights the sealed monster 18"},
      {"a room is not entered on a wall",
       {"#######",  //
        "#######",  //
        "#######",  //
        "#,,,,,.",  //
        "#######",  //
        "#######",  //
        "#######"},
       0, "8 8: R R R R", "enters test_9_8 (0, 3) on a wall"},
      {"every line names its room",
       {"#######", "#######", "#######", "#,,,,,,", "#######", "#######", "#######"},
       0, "8 8: R R R R\nR R", "route line 2: a line begins with the room \"X Y:\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w = Walled();
    SetRoom(&w, 8, 8, c.start, c.monster);
    // The neighbour room stays solid for the one case about entering on a wall. The case is picked
    // by its description, so rewording that text also means changing it here.
    if (std::string(c.what) != "a room is not entered on a wall")
      SetRoom(&w, 9, 8, {"#######", "#######", "#######", ",,,,,,#", "#######", "#######", "#######"});
    const RouteResult r = ReplayRoute(w, c.route);
    ASSERT_FALSE(r.errors.empty());  // none of these small worlds has an exit
    EXPECT_NE(r.errors.front().find(c.error), std::string::npos) << r.errors.front();
  }
}

// A room is rebuilt on every entry: an ordinary monster is back, a beaten boss stays away, and a
// treasure once taken is gone for good.
TEST(world_Assets, WorldRoomsAreRebuiltOnEveryEntry) {
  World w = Walled();
  SetRoom(&w, 8, 8, {"#######", "#######", "#######", "#,,,,,,", "#######", "#######", "#######"});
  const std::vector<std::string> next = {"#######", "#######", "#######", ",M,,,,#", "#######", "#######", "#######"};
  const std::vector<std::string> item = {"#######", "#######", "#######", ",$,,,,#", "#######", "#######", "#######"};
  // Captures the world by reference, so each call sees the room last set below. Without an error
  // it returns an empty text, in which find gives npos, and the expectation fails.
  auto firstError = [&](const char* route) {
    const RouteResult r = ReplayRoute(w, route);
    return r.errors.empty() ? std::string() : r.errors.front();
  };
  // The first visit beats monster 2, steps onto its cell and walks back out. On the second visit
  // the first R meets the monster again, and the R after it stands where "fight" is required.
  SetRoom(&w, 9, 8, next, 2);
  EXPECT_NE(firstError("8 8: R R R R\n9 8: R fight R L L\n8 8: R\n9 8: R R").find("a monster was met"),
            std::string::npos);
  // The same walk with boss 3: five R on the second visit cross (1, 3) without a fight and stop at
  // (5, 3), in front of the wall.
  SetRoom(&w, 9, 8, next, 3);  // a boss
  EXPECT_NE(firstError("8 8: R R R R\n9 8: R fight R L L\n8 8: R\n9 8: R R R R R").find("ends in test_9_8 (5, 3)"),
            std::string::npos);
  // The item blocks its cell: R runs against it, A takes it, and the next R steps onto (1, 3). On
  // the second visit five R reach (5, 3), which works only if the item is gone.
  SetRoom(&w, 9, 8, item, 0, 4);
  EXPECT_NE(firstError("8 8: R R R R\n9 8: R A R L L\n8 8: R\n9 8: R R R R R").find("ends in test_9_8 (5, 3)"),
            std::string::npos);
  // A doorway stays; the teleport lands on it, where nothing is built while the explorer stands.
  SetRoom(&w, 9, 8, item, 0, 12);
  EXPECT_NE(firstError("8 8: R R R R\n9 8: R map 9 8\n9 8: L L\n8 8: R\n9 8: R R").find("\"map X Y\" must follow"),
            std::string::npos);
  // Stepping off the doorway and back on within the same visit does not ask for "map": the cell
  // turns into a doorway again only when the room is entered anew, as in the check above.
  EXPECT_NE(firstError("8 8: R R R R\n9 8: R map 9 8\n9 8: L R").find("ends in test_9_8 (1, 3)"), std::string::npos);
  // Room 8 8 was set without any '$' cell, and a teleport to it is refused.
  EXPECT_NE(firstError("8 8: R R R R\n9 8: R map 8 8").find("the teleport to test_8_8 is refused"), std::string::npos);
}
