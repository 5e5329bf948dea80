// The world map: one six-character code per room (visited, open top, bottom, left, right, item),
// rebuilt from the room file and the treasures taken, drawn in the key colours, and the teleport
// between the map points of visited rooms.
#include <cmath>
#include <string>

#include "game_link.h"

using gapi::Value;

namespace {

constexpr int32_t kWorld = 16;
constexpr int32_t kRoom = 7;
constexpr double kMapPoint = 12;

// The key colours the palette shader turns into the player's four.
constexpr int32_t kBlack = 0x000000;
constexpr int32_t kBlue = 0xFF0000;
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kWhite = 0xFFFFFF;

std::string RoomSection(int32_t x, int32_t y) {
  return std::string(g.exp_layer.get().Text()) + "_" + std::to_string(x) + "_" + std::to_string(y);
}

// A room's grid and treasure as the open room file holds them. Only a 7 x 7 grid of finite reals
// is taken; anything else is an empty room. The caller destroys the grid.
struct RoomRecord {
  Value grid;
  Value treasure;
};

bool IsRoomGrid(const Value& grid) {
  if (!(bi::ds_grid_width(grid) == Value(kRoom)) || !(bi::ds_grid_height(grid) == Value(kRoom))) return false;
  for (int32_t x = 0; x < kRoom; ++x) {
    for (int32_t y = 0; y < kRoom; ++y) {
      const Value cell = bi::ds_grid_get(grid, x, y);
      if (!cell.IsNumber() || !std::isfinite(cell.Real())) return false;
    }
  }
  return true;
}

RoomRecord ReadRoom(int32_t x, int32_t y) {
  const std::string section = RoomSection(x, y);
  RoomRecord r;
  r.grid = bi::ds_grid_create(kRoom, kRoom);
  const Value text = bi::ini_read_string(section.c_str(), "GRID", "");
  r.treasure = bi::ini_read_real(section.c_str(), "TREASURE", 0);
  if (text.IsString() && text.Text()[0] != '\0') {
    bi::ds_grid_read(r.grid, text);
    if (!IsRoomGrid(r.grid)) {
      bi::ds_grid_destroy(r.grid);
      r.grid = bi::ds_grid_create(kRoom, kRoom);
    }
  }
  return r;
}

// Whether a treasure index names one of the twelve item flags.
bool IsTreasureIndex(double t) { return std::isfinite(t) && std::floor(t) == t && t >= 0 && t <= 11; }

Value Opening(const Value& grid, int32_t x, int32_t y) {
  return gapi::Less(bi::ds_grid_get(grid, x, y).Real(), 2) ? 1 : 0;
}

void Fill(double x1, double y1, double x2, double y2, int32_t colour) {
  bi::draw_set_colour(colour);
  bi::draw_rectangle(x1, y1, x2, y2, false);
}

}  // namespace

GAME_SCRIPT(scr_mapkey) {
  const Value code = s.arg(0);
  std::string out;
  for (int32_t k = 1; k <= 6; ++k) {
    const Value replacement = s.arg(k);
    if (replacement.IsNumber() && replacement == Value(-1)) {
      out += bi::string_char_at(code, k).Text();
    } else {
      out += bi::string(replacement).Text();
    }
  }
  s.ret(out.c_str());
}

// The room file is opened once for the whole rebuild: nothing else touches it meanwhile.
GAME_SCRIPT(scr_pdata_update_map) {
  bi::ini_open("EXPLORE.ini");
  for (int32_t x = 0; x < kWorld; ++x) {
    for (int32_t y = 0; y < kWorld; ++y) {
      const RoomRecord room = ReadRoom(x, y);
      Value top = 0, bottom = 0, left = 0, right = 0;
      for (int32_t k = 0; k < kRoom; ++k) {
        if (Opening(room.grid, k, 0).True()) top = 1;
        if (Opening(room.grid, k, kRoom - 1).True()) bottom = 1;
        if (Opening(room.grid, 0, k).True()) left = 1;
        if (Opening(room.grid, kRoom - 1, k).True()) right = 1;
      }
      // A treasure not yet taken, a map point, or nothing to show.
      Value item = 1;
      const double treasure = room.treasure.Real();
      if (room.treasure == Value(kMapPoint)) {
        item = 2;
      } else if (!IsTreasureIndex(treasure) || g.pdata_item[static_cast<int32_t>(treasure)].get().True()) {
        item = 0;
      }
      if (!bi::ds_grid_value_exists(room.grid, 0, 0, kRoom - 1, kRoom - 1, 4).True()) item = 0;
      bi::ds_grid_destroy(room.grid);
      const Value old = bi::ds_grid_get(g.pdata_worldmap, x, y);
      bi::ds_grid_set(g.pdata_worldmap, x, y, sc::scr_mapkey(old, -1, top, bottom, left, right, item));
    }
  }
  bi::ini_close();
}

GAME_SCRIPT(scr_pdata_draw_worldmap) {
  const double x = s.arg(0).Real(), y = s.arg(1).Real(), size = s.arg(2).Real();
  Fill(x - 1, y - 1, x + kWorld * size, y + kWorld * size, kBlack);
  Fill(x, y, x + kWorld * size - 1, y + kWorld * size - 1, kWhite);
  sc::draw_reset();
  const bool flash = sc::get_flash(sc::get_game_time(), 30).True();
  for (int32_t i = 0; i < kWorld; ++i) {
    for (int32_t j = 0; j < kWorld; ++j) {
      const Value code = bi::ds_grid_get(g.pdata_worldmap, i, j);
      auto at = [&code](int32_t k) { return std::string(bi::string_char_at(code, k).Text()); };
      if (at(1) == "0") continue;
      const double left = x + i * size, top = y + j * size;
      const double right = left + size - 1, bottom = top + size - 1;
      Fill(left, top, right, bottom, kBlue);
      Fill(left + (at(4) == "0" ? 1 : 0), top + (at(2) == "0" ? 1 : 0), right - (at(5) == "0" ? 1 : 0),
           bottom - (at(3) == "0" ? 1 : 0), kBlack);
      if (g.exp_x == Value(i) && g.exp_y == Value(j)) Fill(left + 1, top + 1, right - 1, bottom - 1, kRed);
      if (at(6) == "1" && flash) Fill(left + 1, top + 1, right - 1, bottom - 1, kWhite);
      if (at(6) == "2" && flash) Fill(left + 1, top + 1, right - 1, bottom - 1, kRed);
    }
  }
  sc::draw_reset();
}

// Lands on the map point of a visited map-point room: of several, the last in column order.
GAME_SCRIPT(scr_pdata_teleport_to) {
  s.ret(false);
  const Value x = s.arg(0), y = s.arg(1);
  const int32_t cx = x.Int(), cy = y.Int();
  if (!(x == Value(cx)) || !(y == Value(cy)) || cx < 0 || cx >= kWorld || cy < 0 || cy >= kWorld) return;
  bi::ini_open("EXPLORE.ini");
  const RoomRecord room = ReadRoom(cx, cy);
  bi::ini_close();
  int32_t px = -1, py = -1;
  const bool visited = !(bi::string_char_at(bi::ds_grid_get(g.pdata_worldmap, cx, cy), 1) == Value("0"));
  if (room.treasure == Value(kMapPoint) && visited) {
    for (int32_t i = 0; i < kRoom; ++i) {
      for (int32_t j = 0; j < kRoom; ++j) {
        if (gapi::Floor(bi::ds_grid_get(room.grid, i, j).Real()) == 4) {
          px = i;
          py = j;
        }
      }
    }
  }
  bi::ds_grid_destroy(room.grid);
  if (px == -1 || py == -1) return;
  g.exp_x = cx;
  g.exp_y = cy;
  g.exp_px = px;
  g.exp_py = py;
  sc::scr_caudio_stop_music();
  sc::scr_caudio_play_sound("COMBAT", 1, 0.5);
  g.phase = 1;
  s.ret(true);
}
