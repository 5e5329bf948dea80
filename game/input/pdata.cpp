// The player data outside the save files: its start values and pdata.ini, which keeps both players'
// bindings, their input modes, the mouse-look switch, the options and the palette.
#include <cmath>
#include <string>

#include "game/core/assets.h"
#include "game_link.h"

using gapi::Value;

namespace {

// What a stored value must be to be used; anything else loads as the key's default.
enum class Range { Any, Unit, KeyCode, PadButton, Colour, Switch };

bool Whole(double v) { return std::isfinite(v) && std::floor(v) == v; }

bool Fits(double v, Range r) {
  switch (r) {
    case Range::Any:
      return true;
    case Range::Unit:
      return v >= 0 && v <= 1;
    case Range::KeyCode:
      // 0 and 1 are "no key" and "any key": bound to a button they would press it by themselves.
      return Whole(v) && v >= 2 && v <= 255;
    case Range::PadButton:
      return Whole(v) && v >= 32769 && v <= 32784;
    case Range::Colour:
      return Whole(v) && v >= 0 && v <= 0xFFFFFF;
    case Range::Switch:
      return v == 0 || v == 1;
  }
  return false;
}

struct Key {
  const char* name;
  game::Var* var;
  Range range;
};

// The keys of KBIND<p> and PBIND<p> in the file's order. SELECT and the joystick are not kept.
const Key kKeyboard[] = {
    {"UP", &g.kbind_up, Range::KeyCode}, {"DN", &g.kbind_dn, Range::KeyCode}, {"LF", &g.kbind_lf, Range::KeyCode},
    {"RT", &g.kbind_rt, Range::KeyCode}, {"A", &g.kbind_a, Range::KeyCode},   {"B", &g.kbind_b, Range::KeyCode},
    {"C", &g.kbind_c, Range::KeyCode},   {"D", &g.kbind_d, Range::KeyCode},   {"L", &g.kbind_l, Range::KeyCode},
    {"R", &g.kbind_r, Range::KeyCode},   {"L2", &g.kbind_l2, Range::KeyCode}, {"R2", &g.kbind_r2, Range::KeyCode},
    {"L3", &g.kbind_l3, Range::KeyCode}, {"R3", &g.kbind_r3, Range::KeyCode}, {"START", &g.kbind_s, Range::KeyCode},
};
const Key kGamepad[] = {
    {"UP", &g.pbind_up, Range::PadButton},      {"DN", &g.pbind_dn, Range::PadButton},
    {"LF", &g.pbind_lf, Range::PadButton},      {"RT", &g.pbind_rt, Range::PadButton},
    {"A", &g.pbind_a, Range::PadButton},        {"B", &g.pbind_b, Range::PadButton},
    {"C", &g.pbind_c, Range::PadButton},        {"D", &g.pbind_d, Range::PadButton},
    {"L", &g.pbind_l, Range::PadButton},        {"R", &g.pbind_r, Range::PadButton},
    {"L2", &g.pbind_l2, Range::PadButton},      {"R2", &g.pbind_r2, Range::PadButton},
    {"L3", &g.pbind_l3, Range::PadButton},      {"R3", &g.pbind_r3, Range::PadButton},
    {"START", &g.pbind_s, Range::PadButton},    {"DEADZONE L", &g.pbind_dedL, Range::Unit},
    {"DEADZONE R", &g.pbind_dedR, Range::Unit},
};
const Key kOptions[] = {
    {"HIT FREEZE", &g.hitfreeze_on, Range::Any},
    {"BGM SPEED", &g.music_speed, Range::Any},
    {"BGM VOL", &g.volume_bgm, Range::Unit},
    {"SFX VOL", &g.volume_sfx, Range::Unit},
};
const char* const kColourKeys[] = {"A", "B", "C", "D"};

// The palette a first start shows, whatever was in memory.
Value DefaultColour(int32_t i) {
  static const int32_t kRgb[4][3] = {{0, 0, 0}, {120, 190, 255}, {255, 160, 220}, {255, 255, 255}};
  return sc::MRGB(kRgb[i][0], kRgb[i][1], kRgb[i][2]);
}

// The stored number of section/key when it fits its range, else `fallback`.
// A value in memory that is no number (not set up yet) counts as 0.
Value ReadKey(const std::string& section, const char* key, const Value& inMemory, Range range) {
  const Value fallback = inMemory.IsNumber() ? inMemory : Value(0);
  const Value v = bi::ini_read_real(section.c_str(), key, fallback);
  return Fits(v.Real(), range) ? v : fallback;
}

// An element that a missing key leaves as it was: made to exist first.
Value Existing(const game::Var& var, int32_t p) {
  if (!bi::is_array(var).True() || bi::array_length_1d(var).Real() <= p) var[p] = 0;
  return var[p].get();
}

}  // namespace

GAME_SCRIPT(scr_pdata_init) {
  g.hitfreeze_on = 1;
  g.music_speed = 1;
  g.volume_bgm = 1;
  g.volume_sfx = 1;
  g.pdata_file = "FILEA";
  for (int32_t i = 0; i <= 11; ++i) g.pdata_item[i] = 0;
  g.pdata_worldmap = bi::ds_grid_create(16, 16);
  bi::ds_grid_clear(g.pdata_worldmap, "000000");
}

GAME_SCRIPT(scr_pdata_save) {
  bi::ini_open("pdata.ini");
  for (game::With w(obj::obj_game); w.Next();) {
    for (int32_t p = 0; p <= 1; ++p) {
      const std::string kbind = "KBIND" + std::to_string(p), pbind = "PBIND" + std::to_string(p);
      for (const Key& k : kKeyboard) bi::ini_write_real(kbind.c_str(), k.name, (*k.var)[p].get());
      for (const Key& k : kGamepad) bi::ini_write_real(pbind.c_str(), k.name, (*k.var)[p].get());
      bi::ini_write_real(("INPUT" + std::to_string(p)).c_str(), "MODE", g.inputmode[p].get());
    }
    bi::ini_write_real("KBIND", "MOUSE", g.kbind_mouse);
    for (const Key& k : kOptions) bi::ini_write_real("OPTIONS", k.name, *k.var);
    for (int32_t i = 0; i < 4; ++i) bi::ini_write_real("COLOR", kColourKeys[i], g.pal[i].get());
  }
  bi::ini_close();
}

GAME_SCRIPT(scr_pdata_load) {
  bi::ini_open("pdata.ini");
  for (game::With w(obj::obj_game); w.Next();) {
    for (int32_t p = 0; p <= 1; ++p) {
      const std::string kbind = "KBIND" + std::to_string(p), pbind = "PBIND" + std::to_string(p);
      for (const Key& k : kKeyboard) (*k.var)[p] = ReadKey(kbind, k.name, Existing(*k.var, p), k.range);
      for (const Key& k : kGamepad) (*k.var)[p] = ReadKey(pbind, k.name, Existing(*k.var, p), k.range);
      // The mode never keeps what was in memory: a missing or unknown one is the keyboard.
      const double mode = bi::ini_read_real(("INPUT" + std::to_string(p)).c_str(), "MODE", 0).Real();
      g.inputmode[p] = (mode == 0 || mode == 1 || mode == 2) ? mode : 0.0;
    }
    g.kbind_mouse = ReadKey("KBIND", "MOUSE", g.kbind_mouse, Range::Switch);
    for (const Key& k : kOptions) *k.var = ReadKey("OPTIONS", k.name, *k.var, k.range);
    for (int32_t i = 0; i < 4; ++i) g.pal[i] = ReadKey("COLOR", kColourKeys[i], DefaultColour(i), Range::Colour);
  }
  bi::ini_close();
}

// Nothing to reset: the player's options stay until the next save overwrites them.
GAME_SCRIPT(scr_pdata_reset) {}
