// The palette: the flat palette shader's set-up, the key colour of a palette index, and the palette
// editor over every scene.
#include "game/core/assets.h"
#include "game_link.h"

using gapi::Value;

namespace {

// One uniform of the flat shader, looked up afresh: handles are never kept.
void SetUniform(const char* name, std::initializer_list<Value> values) {
  // A braced list of one or three values picks the matching uniform call; a list of another length
  // sets nothing.
  const Value handle = bi::shader_get_uniform(shd::shd_overlord_flat, name);
  const Value* v = values.begin();
  switch (values.size()) {
    case 1: bi::shader_set_uniform_f({handle, v[0]}); break;
    case 3: bi::shader_set_uniform_f({handle, v[0], v[1], v[2]}); break;
    default: break;
  }
}

// Brings the 0 to 255 channels to fractions of 1: 120, 190, 255 becomes about 0.47, 0.75, 1.
void SetPaletteUniform(const char* name, const Value& colour) {
  SetUniform(name, {bi::colour_get_red(colour).Real() / 255, bi::colour_get_green(colour).Real() / 255,
                    bi::colour_get_blue(colour).Real() / 255});
}

// The editor's rows: 0 to 3 the colours, 4 the random draw, 5 the default palette.
constexpr int32_t kRowRandom = 4;
// Also the upper bound of the row selection and the last row drawn, so a new row must move it.
constexpr int32_t kRowDefault = 5;
// The grey that each palette entry's random draw is based on, dark to light.
constexpr int32_t kGreys[4] = {10, 100, 170, 250};
constexpr int32_t kDefaultPalette[4][3] = {{0, 0, 0}, {120, 190, 255}, {255, 160, 220}, {255, 255, 255}};

double Input(const char* name) { return sc::scr_input(0, name).Real(); }

bool KeyTwoPressed() { return bi::keyboard_check_pressed(50).True(); }

// One line of the overlay in the font, a colour and an alignment, on the middle of its row.
void DrawText(double x, double y, int32_t halign, const Value& colour, const Value& text) {
  // Horizontal alignment 0 sets the text's left edge at x, 1 its centre and 2 its right edge.
  sc::draw_setup(global.font_main, halign, 1, colour, 1);
  bi::draw_text(x, y, text);
  sc::draw_reset();
}

void FilledRectangle(const Value& colour, double x1, double y1, double x2, double y2) {
  bi::draw_set_colour(colour);
  bi::draw_rectangle(x1, y1, x2, y2, false);
  sc::draw_reset();
}

}  // namespace

GAME_SCRIPT(scr_start_overlord) {
  for (game::With w(obj::obj_game); w.Next();) {
    if (!(bi::shader_current() == Value(-1))) bi::shader_reset();
    // Shared with the 3-D palette shader: scr_cam3d_end_fog resets the shader only while this is
    // set.
    g.cam3d_fog_on = true;
    // Comes before the uniforms, which go to the shader in force.
    bi::shader_set(shd::shd_overlord_flat);
    SetPaletteUniform("v_vPal0", g.pal[0]);
    SetPaletteUniform("v_vPal1", g.pal[1]);
    SetPaletteUniform("v_vPal2", g.pal[2]);
    SetPaletteUniform("v_vPal3", g.pal[3]);
    SetUniform("v_vTrans", {g.transition});
    SetUniform("v_vBloom", {g.transbloom});
  }
}

// Colours keep blue in the high byte and red in the low one: 1 gives blue, 2 red, 3 magenta,
// anything else black.
GAME_SCRIPT(scr_palshade) {
  const Value index = s.arg(0);
  if (index == Value(1)) {
    s.ret(0xFF0000);
  } else if (index == Value(2)) {
    s.ret(0x0000FF);
  } else if (index == Value(3)) {
    s.ret(0xFF00FF);
  } else {
    s.ret(0);
  }
}

GAME_SCRIPT(scr_paledit_init) {
  g.palediting = false;
  g.paledit_ready = false;
  g.paledit_i = 0;
  g.paledit_v = 0;
  g.paledit_r = 30;
}

// Returns false only while the editor stays closed. The opening call returns at once, so the key
// press that opened it cannot also reach the closing test below.
GAME_SCRIPT(scr_paledit_step) {
  if (!g.palediting.truth()) {
    if (!KeyTwoPressed()) {
      s.ret(false);
      return;
    }
    g.paledit_ready = false;
    g.palediting = true;
    s.ret(true);
    return;
  }

  double dx = 0, dy = 0, dv = 0;
  if (gapi::Abs(Input("X")) == 2) dx = gapi::Sign(Input("X"));
  if (gapi::Abs(Input("Y")) == 2) dy = gapi::Sign(Input("Y"));
  if (gapi::Greater(Input("A"), 0)) dv = 1;
  // B wins when both buttons are down.
  if (gapi::Greater(Input("B"), 0)) dv = -1;
  // A change button still down from the opening waits until it has been let go.
  if (!g.paledit_ready.truth()) {
    if (dv == 0) g.paledit_ready = true;
    dv = 0;
  }

  // The row moves first, so a change made in the same step acts on the newly selected row.
  if (dy != 0) g.paledit_i = sc::wrap(g.paledit_i.real() + dy, 0, kRowDefault);
  const double row = g.paledit_i.real();
  // 0 to 2 select red, green or blue; 3 selects all of them together.
  if (dx != 0 && gapi::Less(row, kRowRandom)) g.paledit_v = sc::wrap(g.paledit_v.real() + dx, 0, 3);
  if (dx != 0 && Value(row) == Value(kRowRandom)) g.paledit_r = bi::clamp(g.paledit_r.real() + 5 * dx, 0, 255);

  if (dv != 0 && gapi::Less(row, kRowRandom)) {
    const Value colour = g.pal[static_cast<int32_t>(row)];
    double channel[3] = {bi::colour_get_red(colour).Real(), bi::colour_get_green(colour).Real(),
                         bi::colour_get_blue(colour).Real()};
    const Value v = g.paledit_v;
    for (int32_t c = 0; c < 3; ++c) {
      // Each channel is clamped on its own, so a shift of all three can lose their spacing: 120,
      // 190, 255 goes up to 121, 191, 255 and back down to 120, 190, 254.
      if (v == Value(c) || v == Value(3)) channel[c] = bi::clamp(channel[c] + dv, 0, 255).Real();
    }
    g.pal[static_cast<int32_t>(row)] = bi::make_colour_rgb(channel[0], channel[1], channel[2]);
  }
  if (Value(row) == Value(kRowRandom) && Input("A") == 2) {
    // Starts from the fixed greys, not the current colours, so repeated draws do not build on one
    // another.
    for (int32_t k = 0; k < 4; ++k) g.pal[k] = sc::color_random(sc::MRGB(kGreys[k], kGreys[k], kGreys[k]), g.paledit_r);
  }
  if (Value(row) == Value(kRowDefault) && Input("A") == 2) {
    for (int32_t k = 0; k < 4; ++k) {
      g.pal[k] = bi::make_colour_rgb(kDefaultPalette[k][0], kDefaultPalette[k][1], kDefaultPalette[k][2]);
    }
  }
  if (Input("START") == 2 || KeyTwoPressed()) {
    // Edits change g.pal at once, but this step saves only here, on closing; there is no way out
    // that restores the earlier colours.
    sc::scr_pdata_save();
    g.palediting = false;
  }
  s.ret(true);
}

GAME_SCRIPT(scr_paledit_draw) {
  if (!g.palediting.truth()) return;
  // Drawn before the scaling is set, since this cover is measured in room pixels.
  bi::draw_set_colour(0);
  bi::draw_set_alpha(0.9);
  bi::draw_rectangle(0, 0, bv.room_width, bv.room_height, false);
  sc::draw_reset();

  // Laid out on the surface's 128 x 128 plane, scaled to the room and lifted by 8 room pixels.
  const double sx = bv.room_width.real() / g.width.real();
  const double sy = bv.room_height.real() / g.height.real();
  bi::d3d_transform_set_identity();
  bi::d3d_transform_add_scaling(sx, sy, 1);
  // Added after the scaling, so the 8 is not scaled: with sy 2, a y of 40 lands at 72.
  bi::d3d_transform_add_translation(0, -8, 0);

  const Value selected = g.paledit_i;
  const Value channel = g.paledit_v;
  for (int32_t i = 0; i <= kRowDefault; ++i) {
    const double x0 = 4, y0 = 32 + 16 * i;
    const bool isSelected = selected == Value(i);
    if (i < 4) {
      // Each swatch runs one frame ahead of the one before: at time 25, swatch 0 shows image 2 and
      // swatch 3 image 5.
      const double image = gapi::Floor(sc::get_game_time().Real() * 0.1 + i);
      bi::draw_sprite_ext(spr::spr_palette, image, 32 + 24 * i, 24, 1, 1, 0, g.pal[i], 1);
    }
    // One pixel larger on every side than the row's own fill, which covers all but a thin frame.
    if (isSelected) FilledRectangle(g.pal[1], x0 - 1, y0 + 1, x0 + 120, y0 + 14);
    FilledRectangle(g.pal[0], x0, y0 + 2, x0 + 119, y0 + 13);

    const Value rowColour = isSelected ? g.pal[2] : g.pal[1];
    const double y = y0 + 8;
    if (i == kRowRandom) {
      DrawText(x0 + 4, y, 0, rowColour, "[RANDOM]");
      const std::string spread = std::string(bi::string(g.paledit_r).Text()) + " +/-";
      DrawText(x0 + 116, y, 2, rowColour, spread.c_str());
    } else if (i == kRowDefault) {
      DrawText(x0 + 4, y, 0, rowColour, "[DEFAULT]");
    } else {
      const std::string label = std::string("COL") + bi::string(i + 1).Text();
      DrawText(x0 + 4, y, 0, rowColour, label.c_str());
      const Value colour = g.pal[i];
      const Value values[3] = {bi::colour_get_red(colour), bi::colour_get_green(colour), bi::colour_get_blue(colour)};
      for (int32_t c = 0; c < 3; ++c) {
        // Channel 3 lights all three numbers of the selected row.
        const bool lit = isSelected && (channel == Value(c) || channel == Value(3));
        DrawText(x0 + 60 + 24 * c, y, 1, lit ? g.pal[2] : g.pal[1], bi::string(values[c]));
      }
    }
  }
  // Keeps the editor's scaling from reaching whatever is drawn next.
  bi::d3d_transform_set_identity();
}
