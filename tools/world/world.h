// The explored world as the tools see it: 16 x 16 rooms of 7 x 7 cells with their four values, read
// from the room texts of game/assets/world or from the room file EXPLORE.ini, and written as that
// file byte for byte as the runner's INI service writes it.
#pragma once
#include <string>
#include <vector>

namespace worldtool {

constexpr int kWorldSide = 16;
constexpr int kRoomSide = 7;
constexpr int kMonsterCount = 20;
constexpr int kTreasureCount = 12;
constexpr int kDoorway = 12;  // the TREASURE value of a doorway room
constexpr int kTileSets = 8;
constexpr int kMusicTracks = 16;
constexpr int kStartRoomX = 8, kStartRoomY = 8, kStartCellX = 3, kStartCellY = 3;

enum CellKind { kEmpty = 0, kFloor = 1, kWall = 2, kBrick = 3, kItem = 4, kMonster = 5 };

struct Room {
  bool present = false;
  double cells[kRoomSide][kRoomSide] = {};  // [x][y], the cell values as the file holds them
  double tileset = 0, monster = 0, treasure = 0, music = 0;
  int Kind(int x, int y) const;  // floor of the cell value
};

struct World {
  Room rooms[kWorldSide][kWorldSide];  // [x][y]
  Room& At(int x, int y) { return rooms[x][y]; }
  const Room& At(int x, int y) const { return rooms[x][y]; }
};

// "test_<x>_<y>".
std::string SectionName(int x, int y);

// The room texts: every *.txt file of the folder, read in name order. A room is a line
// "room X Y tileset T monster M treasure R music S" and 7 lines of 7 cells ('.' empty, ',' floor,
// '#' wall, 'o' brick, '$' item, 'M' monster); ';' starts a comment line. Every room must appear once.
bool ReadSources(const std::string& folder, World* world, std::string* error);
// One source text; name names it in messages.
bool ParseSourceText(const std::string& text, const std::string& name, World* world, std::string* error);

// EXPLORE.ini: sections test_0_0, test_0_1, ... test_15_15 (columns outer), keys GRID, TILESET,
// MONSTER, TREASURE, MUSIC, lines key="value" ended by CR LF, reals as "%f".
std::string WriteIni(const World& world);
// Reads what the game reads. Problems (missing sections or keys, a GRID text that is no 7 x 7 grid,
// a cell that is not a number) are added to errors; the world holds what could be read.
void ReadIni(const std::string& text, World* world, std::vector<std::string>* errors);

bool ReadFile(const std::string& path, std::string* out);
bool WriteFile(const std::string& path, const std::string& bytes);

}  // namespace worldtool
