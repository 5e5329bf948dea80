// The room file EXPLORE.ini: one section per room of the world, holding the room's 7 x 7 grid as a
// grid text and its four values. Loading a room also starts its music, marks it visited on the world
// map and saves the progress of the current save file.
#include <cmath>
#include <string>

#include "game/core/assets.h"
#include "game_link.h"

using gapi::Value;

namespace {

constexpr int32_t kRoomCells = 7;
constexpr int32_t kDsKindGridValue = 5;  // ds_exists' kind of a grid

std::string SectionName() {
  return g.exp_layer.text() + "_" + bi::string(g.exp_x).Text() + "_" + bi::string(g.exp_y).Text();
}

void LogRoom(const std::string& section, const std::string& what) {
  bi::show_debug_message(("EXPLORE.ini [" + section + "] " + what).c_str());
}

// The grid text of a section into exp_grid. The text is read into a grid of its own first: only a
// grid of 7 x 7 finite numbers is taken, so a damaged room neither resizes exp_grid nor puts texts
// into the cells every reader floors.
void ReadGrid(const std::string& section, const Value& text) {
  if (!text.IsString() || text.Text()[0] == '\0') return;
  const Value temp = bi::ds_grid_create(1, 1);
  bi::ds_grid_read(temp, text);
  bool ok = bi::ds_grid_width(temp).Int() == kRoomCells && bi::ds_grid_height(temp).Int() == kRoomCells;
  for (int32_t x = 0; ok && x < kRoomCells; ++x) {
    for (int32_t y = 0; ok && y < kRoomCells; ++y) {
      const Value cell = bi::ds_grid_get(temp, x, y);
      ok = cell.IsNumber() && std::isfinite(cell.Real());
    }
  }
  if (ok) {
    for (int32_t x = 0; x < kRoomCells; ++x) {
      for (int32_t y = 0; y < kRoomCells; ++y) bi::ds_grid_set(g.exp_grid, x, y, bi::ds_grid_get(temp, x, y));
    }
  } else {
    LogRoom(section, "GRID is not a grid of 7 x 7 numbers: the room is empty");
  }
  bi::ds_grid_destroy(temp);
}

// A room value: a whole number in 0..highest, else 0 with a line naming the room and the key.
Value ReadValue(const std::string& section, const char* key, double highest) {
  const double v = bi::ini_read_real(section.c_str(), key, 0).Real();
  if (std::isfinite(v) && v == std::floor(v) && v >= 0 && v <= highest) return v;
  LogRoom(section, std::string(key) + " " + bi::string(v).Text() + " is out of range: loaded as 0");
  return 0;
}

}  // namespace

GAME_SCRIPT(scr_load_world) {
  bi::ds_grid_clear(g.exp_grid, 0);
  bi::ini_open("EXPLORE.ini");
  const std::string section = SectionName();
  ReadGrid(section, bi::ini_read_string(section.c_str(), "GRID", ""));
  g.exp_tileset = ReadValue(section, "TILESET", 7);
  g.exp_monster = ReadValue(section, "MONSTER", 19);
  g.exp_treasure = ReadValue(section, "TREASURE", 12);
  g.exp_bgm = ReadValue(section, "MUSIC", g.cmusic_count.real());
  bi::ini_close();

  sc::scr_caudio_play_music(g.exp_bgm, 1, 1);
  // The world map exists once player data has set it up.
  const Value map = g.pdata_worldmap;
  if (map.IsNumber() && bi::ds_exists(map, kDsKindGridValue).True()) {
    const Value code = bi::ds_grid_get(map, g.exp_x, g.exp_y);
    bi::ds_grid_set(map, g.exp_x, g.exp_y, sc::scr_mapkey(code, 1, -1, -1, -1, -1, -1));
  }
  sc::scr_pdata_save_progress(g.pdata_file);
}

GAME_SCRIPT(scr_save_world) {
  bi::ini_open("EXPLORE.ini");
  const std::string section = SectionName();
  bi::ini_write_string(section.c_str(), "GRID", bi::ds_grid_write(g.exp_grid));
  bi::ini_write_real(section.c_str(), "TILESET", g.exp_tileset);
  bi::ini_write_real(section.c_str(), "MONSTER", g.exp_monster);
  bi::ini_write_real(section.c_str(), "TREASURE", g.exp_treasure);
  bi::ini_write_real(section.c_str(), "MUSIC", g.exp_bgm);
  bi::ini_close();
}
