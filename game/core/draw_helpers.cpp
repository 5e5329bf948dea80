// Drawing helpers: sprites and texts with outlines, window frames tiled from a 4 x 4 grid of cells,
// and the world transforms that place a drawing or stand it upright as a billboard.
#include "game_link.h"

using gapi::Value;

namespace {

// Outline rings and window cells past these are never seen on the game's screens (a window of
// one-pixel cells 512 wide covers the room); the bounds keep an absurd thickness or window size
// from looping for ever.
constexpr int32_t kMaxOutlineRings = 1024;
constexpr double kMaxWindowCells = 512;

// The text drawn as draw_text or draw_text_ext draws it, at a position.
using TextDraw = void (*)(game::Script& s, double x, double y);

// Rings of eight copies in the outline colour, corners first, then the text in the caller's colour.
void TextOutline(game::Script& s, double x, double y, double thickness, const Value& outline, TextDraw draw) {
  const Value colour = bi::draw_get_colour();
  bi::draw_set_colour(outline);
  for (int32_t i = 1; i <= kMaxOutlineRings && thickness == thickness && !gapi::Greater(i, thickness); ++i) {
    const double offsets[8][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& o : offsets) draw(s, x + o[0] * i, y + o[1] * i);
  }
  bi::draw_set_colour(colour);
  draw(s, x, y);
}

}  // namespace

GAME_SCRIPT(draw_sprite_outline) {
  const Value sprite = s.arg(0), sub = s.arg(1), xscale = s.arg(4), yscale = s.arg(5), angle = s.arg(6);
  const Value colour = s.arg(7), outline = s.arg(8);
  const double x = s.arg(2).Real(), y = s.arg(3).Real();
  const double offsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (const auto& o : offsets) bi::draw_sprite_ext(sprite, sub, x + o[0], y + o[1], xscale, yscale, angle, outline, 1);
  if (colour == Value(-1)) return;
  bi::draw_sprite_ext(sprite, sub, x, y, xscale, yscale, angle, colour, 1);
}

GAME_SCRIPT(draw_sprite_part_outline) {
  const Value sprite = s.arg(0), sub = s.arg(1), left = s.arg(2), top = s.arg(3), width = s.arg(4), height = s.arg(5);
  const Value xscale = s.arg(8), yscale = s.arg(9), colour = s.arg(10), outline = s.arg(11);
  const double x = s.arg(6).Real(), y = s.arg(7).Real();
  // Right, left, down, up: not the order of the whole sprite's outline.
  const double offsets[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const auto& o : offsets) {
    bi::draw_sprite_part_ext(sprite, sub, left, top, width, height, x + o[0], y + o[1], xscale, yscale, outline, 1);
  }
  if (colour == Value(-1)) return;
  bi::draw_sprite_part_ext(sprite, sub, left, top, width, height, x, y, xscale, yscale, colour, 1);
}

GAME_SCRIPT(draw_text_outline) {
  TextOutline(s, s.arg(0).Real(), s.arg(1).Real(), s.arg(3).Real(), s.arg(4),
              [](game::Script& t, double x, double y) { bi::draw_text(x, y, t.arg(2)); });
}

GAME_SCRIPT(draw_text_outline_ext) {
  TextOutline(s, s.arg(0).Real(), s.arg(1).Real(), s.arg(5).Real(), s.arg(6),
              [](game::Script& t, double x, double y) { bi::draw_text_ext(x, y, t.arg(2), t.arg(3), t.arg(4)); });
}

// The grid's columns: 0 a window one cell wide, 1 the left edge, 2 the middle, 3 the right edge;
// its rows the same from the top. Later rules win.
GAME_SCRIPT(draw_window) {
  const Value sprite = s.arg(0), sub = s.arg(1), colour = s.arg(6), alpha = s.arg(7);
  const double x1 = s.arg(2).Real(), y1 = s.arg(3).Real(), x2 = s.arg(4).Real(), y2 = s.arg(5).Real();
  const double cell = bi::sprite_get_width(sprite).Real() / 4;
  const double w = gapi::Floor((x2 - x1) / cell) * cell;
  const double h = gapi::Floor((y2 - y1) / cell) * cell;
  const double columns = gapi::Floor(w / cell);
  const double rows = gapi::Floor(h / cell);
  for (double i = 0; i < columns && i < kMaxWindowCells; ++i) {
    for (double j = 0; j < rows && j < kMaxWindowCells; ++j) {
      double sx = 2, sy = 2;
      if (i == 0) sx = 1;
      if (i == columns - 1) sx = 3;
      if (columns == 1) sx = 0;
      if (j == 0) sy = 1;
      if (j == rows - 1) sy = 3;
      if (rows == 1) sy = 0;
      bi::draw_sprite_part_ext(sprite, sub, sx * cell, sy * cell, cell, cell, x1 + i * cell, y1 + j * cell, 1, 1,
                               colour, alpha);
    }
  }
}

GAME_SCRIPT(d3d_transform_quick) {
  bi::d3d_transform_set_identity();
  bi::d3d_transform_add_scaling(s.arg(0), s.arg(1), s.arg(2));
  bi::d3d_transform_add_rotation_z(s.arg(3));
  bi::d3d_transform_add_rotation_y(s.arg(4));
  bi::d3d_transform_add_rotation_z(s.arg(5));
  bi::d3d_transform_add_translation(s.arg(6), s.arg(7), s.arg(8));
}

// Faces the running 3-D camera.
GAME_SCRIPT(d3d_transform_billboard) {
  const double direction = g.cam3d_direction[gapi::TruncInt32(g.camera_on.real())].real();
  bi::d3d_transform_set_identity();
  bi::d3d_transform_add_rotation_x(90);
  bi::d3d_transform_add_rotation_z(direction - 90);
  bi::d3d_transform_add_rotation_y(s.arg(0));
  bi::d3d_transform_add_rotation_z(s.arg(1));
  bi::d3d_transform_add_translation(s.arg(2), s.arg(3), s.arg(4));
}

// Faces a camera looking along 0 degrees, scaled first.
GAME_SCRIPT(d3d_transform_billboard_ext) {
  bi::d3d_transform_set_identity();
  bi::d3d_transform_add_scaling(s.arg(5), s.arg(6), 1);
  bi::d3d_transform_add_rotation_x(90);
  bi::d3d_transform_add_rotation_z(-90);
  bi::d3d_transform_add_rotation_y(s.arg(0));
  bi::d3d_transform_add_rotation_z(s.arg(1));
  bi::d3d_transform_add_translation(s.arg(2), s.arg(3), s.arg(4));
}

GAME_SCRIPT(d3d_transform_billboard_nonrel) {
  bi::d3d_transform_set_identity();
  bi::d3d_transform_add_rotation_x(90);
  bi::d3d_transform_add_rotation_z(-90);
  bi::d3d_transform_add_rotation_y(s.arg(0));
  bi::d3d_transform_add_rotation_z(s.arg(1));
  bi::d3d_transform_add_translation(s.arg(2), s.arg(3), s.arg(4));
}
