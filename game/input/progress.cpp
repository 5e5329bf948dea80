// The three save files and the best records in save.ini: a slot's section holds the explorer's
// place, the treasures, the beaten monsters and the world map; GLOBAL holds the records of every slot.
#include <cmath>
#include <string>

#include "game_link.h"

using gapi::Value;

namespace {

constexpr int32_t kItems = 12;
// A record of this many rounds or more is no record.
constexpr double kNoRecord = 9999;

bool WholeIn(double v, double lo, double hi) { return std::isfinite(v) && std::floor(v) == v && v >= lo && v <= hi; }

std::string Numbered(const char* prefix, int32_t i) { return prefix + std::to_string(i); }

// The number under section/key when it is whole and within lo..hi, else `fallback`.
double ReadWhole(const char* section, const std::string& key, double lo, double hi, double fallback) {
  const double v = bi::ini_read_real(section, key.c_str(), fallback).Real();
  return WholeIn(v, lo, hi) ? v : fallback;
}

bool MoreMonsters(int32_t i) { return i - g.mondata_max.real() <= gapi::Epsilon(); }

// Whether `text` holds the world map as the game writes it: 16 x 16 codes of six digits.
bool IsWorldMapText(const Value& text) {
  const Value grid = bi::ds_grid_create(1, 1);
  bi::ds_grid_read(grid, text);
  bool ok = bi::ds_grid_width(grid) == Value(16) && bi::ds_grid_height(grid) == Value(16);
  for (int32_t x = 0; ok && x < 16; ++x) {
    for (int32_t y = 0; ok && y < 16; ++y) {
      const Value code = bi::ds_grid_get(grid, x, y);
      const std::string s = code.IsString() ? code.Text() : "";
      ok = s.size() == 6 && s.find_first_not_of("0123456789") == std::string::npos;
    }
  }
  bi::ds_grid_destroy(grid);
  return ok;
}

}  // namespace

GAME_SCRIPT(scr_pdata_save_progress) {
  const Value slot = s.arg(0);
  bi::ini_open("save.ini");
  if (!(slot == Value(""))) {
    bi::ini_write_real(slot, "MAPX", g.exp_x);
    bi::ini_write_real(slot, "MAPY", g.exp_y);
    bi::ini_write_real(slot, "PLAYERX", g.exp_px);
    bi::ini_write_real(slot, "PLAYERY", g.exp_py);
    for (int32_t i = 0; i < kItems; ++i) bi::ini_write_real(slot, Numbered("ITEM", i).c_str(), g.pdata_item[i].get());
    for (int32_t i = 0; MoreMonsters(i); ++i) {
      bi::ini_write_real(slot, Numbered("CLEAR", i).c_str(), g.mondata_clear[i].get());
    }
    bi::ini_write_string(slot, "WORLDMAP", bi::ds_grid_write(g.pdata_worldmap));
  }
  for (int32_t i = 0; MoreMonsters(i); ++i) {
    bi::ini_write_real("GLOBAL", Numbered("BEST", i).c_str(), g.mondata_best[i].get());
  }
  bi::ini_close();
}

GAME_SCRIPT(scr_pdata_load_progress) {
  const Value slot = s.arg(0);
  bi::ini_open("save.ini");
  if (!(slot == Value(""))) {
    const std::string section = slot.Text();
    const char* sec = section.c_str();
    g.exp_x = ReadWhole(sec, "MAPX", 0, 15, 8);
    g.exp_y = ReadWhole(sec, "MAPY", 0, 15, 8);
    g.exp_px = ReadWhole(sec, "PLAYERX", 0, 6, 3);
    g.exp_py = ReadWhole(sec, "PLAYERY", 0, 6, 3);
    for (int32_t i = 0; i < kItems; ++i) g.pdata_item[i] = ReadWhole(sec, Numbered("ITEM", i), 0, 1, 0);
    for (int32_t i = 0; MoreMonsters(i); ++i) g.mondata_clear[i] = ReadWhole(sec, Numbered("CLEAR", i), 0, 1, 0);
    const Value map = bi::ini_read_string(slot, "WORLDMAP", "");
    bi::ds_grid_clear(g.pdata_worldmap, "000000");
    if (IsWorldMapText(map)) bi::ds_grid_read(g.pdata_worldmap, map);
  }
  for (int32_t i = 0; MoreMonsters(i); ++i) {
    // Fewer rounds than the mark of no record, or none.
    g.mondata_best[i] = ReadWhole("GLOBAL", Numbered("BEST", i), 0, kNoRecord - 1, kNoRecord);
  }
  bi::ini_close();
  sc::scr_pdata_update_map();
}

GAME_SCRIPT(scr_pdata_reset_progress) {
  g.pdata_file = s.arg(0);
  for (int32_t i = 0; i < kItems; ++i) g.pdata_item[i] = 0;
  for (int32_t i = 0; MoreMonsters(i); ++i) g.mondata_clear[i] = 0;
  g.exp_x = 8;
  g.exp_y = 8;
  g.exp_px = 3;
  g.exp_py = 3;
  bi::ds_grid_clear(g.pdata_worldmap, "000000");
  sc::scr_pdata_update_map();
  sc::scr_pdata_save_progress(g.pdata_file);
}

GAME_SCRIPT(scr_pdata_reset_records) {
  for (int32_t i = 0; MoreMonsters(i); ++i) g.mondata_best[i] = kNoRecord;
  sc::scr_pdata_save_progress("");
}

GAME_SCRIPT(scr_pdata_all_items) {
  s.ret(true);
  for (int32_t i = 0; i < kItems; ++i) {
    if (!g.pdata_item[i].get().True()) {
      s.ret(false);
      return;
    }
  }
}
