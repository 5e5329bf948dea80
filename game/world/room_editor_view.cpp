// The room editor's view: the room's cells from pixel 0 on a white ground, the black margin on the
// right, and the toolbar below with a one-pixel-per-room picture of the world in its last slot.
#include <string>

#include "game/core/assets.h"
#include "game/world/enviro.h"
#include "game/world/room_editor_layout.h"
#include "game_link.h"

using gapi::Value;

namespace {

using gameworld::kBlue;
using gameworld::kChestColumn;
using gameworld::kDoorway;
using gameworld::kItemSlot;
using gameworld::kMonsterSlot;
using gameworld::kMusicSlot;
using gameworld::kRed;
using gameworld::kToolbarRow;
using gameworld::kWhite;
using gameworld::kWorldSlot;

constexpr double kCell = gameworld::kEditorCellSize;
constexpr int32_t kCells = gameworld::kEditorLastCell + 1;
constexpr double kToolbarY = kCell * kToolbarRow;
constexpr double kWorldX = kCell * kWorldSlot;
constexpr int32_t kWorldRooms = gameworld::kLastRoom + 1;
constexpr uint32_t kBlack = 0;
constexpr int32_t kDsKindGrid = 5;  // ds_exists' kind of a grid
constexpr double kFlashFrames = 60;

bool IsDoorway() {
  const double t = g.exp_treasure.real();
  return !gapi::Less(t, kDoorway) && !gapi::Greater(t, kDoorway);
}

// The top of the room's tile-set row on the explore sheet.
double TilesetTop() { return kCell * gapi::Floor(g.exp_tileset.real()); }

void SheetPart(int32_t column, double x, double y, uint32_t colour) {
  bi::draw_sprite_part_ext(spr::spr_exp_bricks, 0, kCell * column, TilesetTop(), kCell, kCell, x, y, 1, 1, colour, 1);
}

void Doorway(double x, double y) { bi::draw_sprite_ext(spr::spr_exp_doorway, 0, x, y, 1, 1, 0, kWhite, 1); }

// A label in the thin font, centred on (x, y), with a black outline.
void Label(double x, double y, const Value& text, uint32_t colour) {
  sc::draw_setup(global.font_thin, 1, 1, colour, 1);
  sc::draw_text_outline(x, y, text, 1, kBlack);
  sc::draw_reset();
}

// The chest with the treasure's number, or the doorway, which has no number.
void Item(double x, double y, uint32_t colour) {
  if (IsDoorway()) {
    Doorway(x, y);
    return;
  }
  SheetPart(kChestColumn, x, y, colour);
  Label(x + kCell / 2, y + kCell / 2, bi::string(g.exp_treasure), kWhite);
}

void Cells() {
  const Value grid = g.exp_grid;
  for (int32_t i = 0; i < kCells; ++i) {
    for (int32_t j = 0; j < kCells; ++j) {
      const Value cell = bi::ds_grid_get(grid, i, j);
      if (!cell.IsNumber()) continue;
      const double x = kCell * i, y = kCell * j;
      const int32_t kind = gapi::TruncInt32(gapi::Floor(cell.Real()));
      if (kind >= 1 && kind <= 3) {
        SheetPart(kind - 1, x, y, kWhite);
      } else if (kind == 4) {
        Item(x, y, kWhite);
      } else if (kind == 5) {
        // The monster's figure stands out of its cell, as in the room.
        bi::draw_sprite_part_ext(spr::spr_monsters, g.exp_monster, 0, 0, 24, 24, x - 4, y - 8, 1, 1, kWhite, 1);
      }
    }
  }
}

bool CharIs(const Value& code, int32_t at, const char* c) { return bi::string_char_at(code, at) == Value(c); }

// One pixel per room: visited rooms blue, the edited room red, and blinking marks for a treasure
// still to find (white) and for the doorway (red).
void World() {
  const Value map = g.pdata_worldmap;
  const bool hasMap = map.IsNumber() && bi::ds_exists(map, kDsKindGrid).True();
  const bool flash = sc::get_flash(sc::get_game_time(), kFlashFrames).True();
  const double ex = g.exp_x.real(), ey = g.exp_y.real();
  for (int32_t x = 0; x < kWorldRooms; ++x) {
    for (int32_t y = 0; y < kWorldRooms; ++y) {
      uint32_t colour = kBlack;
      const Value code = hasMap ? bi::ds_grid_get(map, x, y) : Value("");
      if (CharIs(code, 1, "1")) colour = kBlue;
      if (!gapi::Less(x, ex) && !gapi::Greater(x, ex) && !gapi::Less(y, ey) && !gapi::Greater(y, ey)) colour = kRed;
      if (flash && CharIs(code, 6, "1")) colour = kWhite;
      if (flash && CharIs(code, 6, "2")) colour = kRed;
      bi::draw_set_colour(colour);
      bi::draw_rectangle(kWorldX + x, kToolbarY + y, kWorldX + x, kToolbarY + y, false);
    }
  }
  sc::draw_reset();
}

// The chosen kind's slot in its own colours, the others as blue silhouettes.
void Toolbar() {
  const double chosen = g.edit_type.real();
  auto colourOf = [chosen](int32_t k) {
    return !gapi::Less(k + 1, chosen) && !gapi::Greater(k + 1, chosen) ? kWhite : kBlue;
  };
  for (int32_t k = 0; k < kItemSlot; ++k) SheetPart(k, kCell * k, kToolbarY, colourOf(k));
  Item(kCell * kItemSlot, kToolbarY, colourOf(kItemSlot));
  bi::draw_sprite_part_ext(spr::spr_monsters, g.exp_monster, 4, 4, 16, 16, kCell * kMonsterSlot, kToolbarY, 1, 1,
                           colourOf(kMonsterSlot), 1);
  const std::string music = std::string("M") + bi::string(g.exp_bgm).Text();
  Label(kCell * kMusicSlot + kCell / 2, kToolbarY + kCell / 2, music.c_str(), colourOf(kMusicSlot));
  World();
}

}  // namespace

namespace gameworld {

void RoomEditorDraw() {
  bi::draw_set_colour(kWhite);
  bi::draw_rectangle(0, 0, g.width, g.height, false);
  sc::draw_reset();
  Cells();
  bi::draw_set_colour(kBlack);
  bi::draw_rectangle(0, kToolbarY, 128, 128, false);
  bi::draw_rectangle(kCell * kCells, 0, 128, 128, false);
  sc::draw_reset();
  Toolbar();
}

}  // namespace gameworld
