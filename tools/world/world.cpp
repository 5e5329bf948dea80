/*
 * Converts a square world of rooms between hand-written room texts and a single INI text.
 * ReadSources passes each text file to ParseSourceText, which fills the shared World, and then
 * requires every place in the square to be filled. WriteIni turns that World into one section per
 * room, and ReadIni rebuilds a World from such a section list. The two readers treat errors
 * differently: the source path stops at the first one, while ReadIni collects messages and carries
 * on. Cells are indexed column first, as cells[x][y], throughout.
 */
#include "tools/world/world.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "data/ds_grid.h"
#include "data/ini_file.h"
#include "runtime/memory_manager.h"

namespace worldtool {

// Cells hold reals, so the kind is the whole part rounded down: 2.75 gives 2, and -0.5 gives -1
// rather than 0.
int Room::Kind(int x, int y) const { return static_cast<int>(std::floor(cells[x][y])); }

std::string SectionName(int x, int y) { return "test_" + std::to_string(x) + "_" + std::to_string(y); }

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

namespace {

// The -1 for an unknown character is what ParseSourceText tests for, so the cell kinds themselves
// must stay non-negative.
int CellFromChar(char c) {
  switch (c) {
    case '.': return kEmpty;
    case ',': return kFloor;
    case '#': return kWall;
    case 'o': return kBrick;
    case '$': return kItem;
    case 'M': return kMonster;
    default: return -1;
  }
}

// Stripping '\r' lets files with CRLF line ends parse, since getline removes only the '\n'. A line
// of blanks alone gives an empty string.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// The whole word must be consumed: "12" passes, while "12a", "1.5", "+3" and an empty word fail. A
// leading minus is accepted, so callers check the range themselves.
bool ParseWhole(const std::string& word, int* out) {
  const char* b = word.data();
  const char* e = b + word.size();
  auto r = std::from_chars(b, e, *out);
  return r.ec == std::errc() && r.ptr == e;
}

// "%f" as the INI service writes reals.
std::string RealText(double v) {
  // The longest finite double in fixed form takes 317 characters (sign, 309 digits, point, 6
  // decimals), so 400 is enough. to_chars writes no terminator, which is why the string is built
  // up to r.ptr.
  char text[400];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text - 1, v, std::chars_format::fixed, 6);
  return std::string(text, r.ptr);
}

}  // namespace

// Works as a two-state line reader: gridRow below kRoomSide means the next line is a grid row, and
// gridRow equal to kRoomSide means a room line is expected. Rooms are added to whatever the World
// already holds, so a failure leaves the rooms read so far in place.
bool ParseSourceText(const std::string& text, const std::string& name, World* world, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  // Captures by reference, so the message carries the line number current at the moment of
  // failure; returning false lets callers write "return fail(...)".
  auto fail = [&](const std::string& what) {
    *error = name + ":" + std::to_string(lineNo) + ": " + what;
    return false;
  };
  Room* room = nullptr;
  int rx = 0, ry = 0, gridRow = kRoomSide;
  while (std::getline(in, line)) {
    ++lineNo;
    line = Trim(line);
    // This test comes before the one for blanks and comments, so neither may appear inside a grid:
    // a blank line there is reported as holding 0 cells.
    if (gridRow < kRoomSide) {
      if (line.size() != kRoomSide) return fail("a grid line of test_" + std::to_string(rx) + "_" + std::to_string(ry) +
                                                " holds " + std::to_string(line.size()) + " cells, not 7");
      for (int x = 0; x < kRoomSide; ++x) {
        const int kind = CellFromChar(line[x]);
        if (kind < 0) return fail(std::string("'") + line[x] + "' is no cell (use . , # o $ M)");
        // The text runs row by row but storage is column first: the third character of a grid's
        // first line goes to cells[2][0].
        room->cells[x][gridRow] = kind;
      }
      ++gridRow;
      continue;
    }
    if (line.empty() || line[0] == ';') continue;
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word != "room") return fail("expected a line \"room X Y tileset T monster M treasure R music S\"");
    std::string xs, ys;
    words >> xs >> ys;
    if (!ParseWhole(xs, &rx) || !ParseWhole(ys, &ry) || rx < 0 || ry < 0 || rx >= kWorldSide || ry >= kWorldSide)
      return fail("the room's place must be two whole numbers 0 to 15");
    room = &world->At(rx, ry);
    // The World is shared by all the files of a folder, so this also catches a room repeated in a
    // different file.
    if (room->present) return fail("room " + SectionName(rx, ry) + " appears twice");
    room->present = true;
    static const char* kKeys[4] = {"tileset", "monster", "treasure", "music"};
    // Entries pair up by index with kKeys, so both arrays must keep the same order. The keys are
    // required in exactly that order on the room line.
    double* values[4] = {&room->tileset, &room->monster, &room->treasure, &room->music};
    for (int k = 0; k < 4; ++k) {
      std::string key, value;
      words >> key >> value;
      int v = 0;
      if (key != kKeys[k] || !ParseWhole(value, &v))
        return fail(std::string("expected \"") + kKeys[k] + " <whole number>\" after the room's place");
      *values[k] = v;
    }
    if (words >> word) return fail("unexpected \"" + word + "\" after the room's values");
    gridRow = 0;
  }
  // Catches a text that stops partway through a grid, which the loop would otherwise leave
  // unnoticed.
  if (gridRow < kRoomSide) return fail("the grid of " + SectionName(rx, ry) + " ends early");
  return true;
}

bool ReadSources(const std::string& folder, World* world, std::string* error) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code overloads report failure through ec instead of throwing. A failed step also
  // ends the loop, so ec has to be checked after it.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".txt") == 0) names.push_back(n);
  }
  if (ec) {
    *error = "cannot read the folder " + folder;
    return false;
  }
  // Directory order is unspecified; sorting makes the first error reported the same on every run.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    std::string text;
    if (!ReadFile(folder + "/" + n, &text)) {
      *error = "cannot read " + folder + "/" + n;
      return false;
    }
    if (!ParseSourceText(text, n, world, error)) return false;
  }
  for (int x = 0; x < kWorldSide; ++x) {
    for (int y = 0; y < kWorldSide; ++y) {
      if (!world->At(x, y).present) {
        *error = "room " + SectionName(x, y) + " is missing from the room texts";
        return false;
      }
    }
  }
  return true;
}

// Writes every place in the square without looking at present, so completeness has to be
// established beforehand, as ReadSources does.
std::string WriteIni(const World& world) {
  // The INI keeps its sections and keys newest first: writing them in reverse gives the file in
  // reading order.
  IniFile* ini = new IniFile();
  IniFile_OpenFromText(ini, "");
  for (int x = kWorldSide - 1; x >= 0; --x) {
    for (int y = kWorldSide - 1; y >= 0; --y) {
      const Room& room = world.At(x, y);
      const std::string section = SectionName(x, y);
      IniFile_SetValue(ini, section.c_str(), "MUSIC", RealText(room.music).c_str());
      IniFile_SetValue(ini, section.c_str(), "TREASURE", RealText(room.treasure).c_str());
      IniFile_SetValue(ini, section.c_str(), "MONSTER", RealText(room.monster).c_str());
      IniFile_SetValue(ini, section.c_str(), "TILESET", RealText(room.tileset).c_str());
      // The grid travels as the text form of a DsGrid, the same form ReadIni parses back through
      // ReadText.
      DsGrid grid(kRoomSide, kRoomSide);
      for (int cx = 0; cx < kRoomSide; ++cx) {
        for (int cy = 0; cy < kRoomSide; ++cy) Value_SetReal(grid.Cell(cx, cy), room.cells[cx][cy]);
      }
      char* gridText = grid.WriteText();
      IniFile_SetValue(ini, section.c_str(), "GRID", gridText);
      MemoryManager::Release(gridText);
    }
  }
  char* text = IniFile_Write(ini);
  // The length comes from the INI object and the bytes are copied into out, so both the text and
  // the object must still be alive here.
  std::string out(text, static_cast<size_t>(IniFile_TextSize(ini)));
  MemoryManager::Release(text);
  IniFile_Destroy(ini);
  return out;
}

// Appends to errors without clearing it and returns nothing, so the caller learns of trouble from
// the list growing.
void ReadIni(const std::string& text, World* world, std::vector<std::string>* errors) {
  IniFile* ini = new IniFile();
  IniFile_OpenFromText(ini, text.c_str());
  for (int x = 0; x < kWorldSide; ++x) {
    for (int y = 0; y < kWorldSide; ++y) {
      Room& room = world->At(x, y);
      // Resetting first means a missing section or key leaves default values, not leftovers from
      // an earlier load.
      room = Room();
      const std::string section = SectionName(x, y);
      if (ini->FindSection(section.c_str()) == nullptr) {
        errors->push_back("section " + section + " is missing");
        continue;
      }
      room.present = true;
      const IniKey* gridKey = ini->FindKey(section.c_str(), "GRID");
      // Starts empty because ReadText sets the size from the text; the size is then checked before
      // any cell is fetched, keeping the loops below within the grid.
      DsGrid grid(0, 0);
      if (gridKey == nullptr) {
        errors->push_back(section + ": the key GRID is missing");
      } else if (!grid.ReadText(gridKey->value, false) || grid.Width() != kRoomSide || grid.Height() != kRoomSide) {
        errors->push_back(section + ": GRID is not the text of a 7 x 7 grid");
      } else {
        for (int cx = 0; cx < kRoomSide; ++cx) {
          for (int cy = 0; cy < kRoomSide; ++cy) {
            RValue* v = grid.Cell(cx, cy);
            if (v->Kind() != VALUE_REAL) {
              errors->push_back(section + ": cell (" + std::to_string(cx) + ", " + std::to_string(cy) +
                                ") is not a number");
              // A wall stands in for the unreadable cell so that the remaining cells can still be
              // checked and reported in the same pass.
              room.cells[cx][cy] = kWall;
            } else {
              room.cells[cx][cy] = v->real;
            }
          }
        }
      }
      static const char* kKeys[4] = {"TILESET", "MONSTER", "TREASURE", "MUSIC"};
      double* values[4] = {&room.tileset, &room.monster, &room.treasure, &room.music};
      for (int k = 0; k < 4; ++k) {
        const IniKey* key = ini->FindKey(section.c_str(), kKeys[k]);
        double v = 0;
        const char* text = key != nullptr ? key->value : "";
        // The number must reach this end, so trailing characters as in "3x" are refused. Empty
        // text needs its own test, because there the parse stops at the end without having read
        // anything.
        const char* end = text + std::strlen(text);
        if (key == nullptr) {
          errors->push_back(section + ": the key " + kKeys[k] + " is missing");
        } else if (std::from_chars(text, end, v).ptr != end || end == text) {
          errors->push_back(section + ": " + kKeys[k] + " \"" + text + "\" is not a number");
        } else {
          *values[k] = v;
        }
      }
    }
  }
  IniFile_Destroy(ini);
}

}  // namespace worldtool
