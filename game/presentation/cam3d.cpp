// The two 3-D cameras of obj_game: their record, placing them at once, softly or around a target,
// switching the device into and out of their view, the listener that follows them, the frustum test
// and the teardown of the palette shader.
#include "game/core/assets.h"
#include "game_link.h"

using gapi::Value;

namespace {

int32_t Camera(const Value& v) { return gapi::TruncInt32(v.Real()); }

double Ease(double current, double wanted, double rate) { return sc::val_tween(current, wanted, rate, 0.01).Real(); }

// Direction and elevation from the eye to the target; the negated heights turn the downward y of a
// direction into an upward z.
void Orient(int32_t c) {
  const double xf = g.cam3d_xfrom[c].real(), yf = g.cam3d_yfrom[c].real();
  const double xt = g.cam3d_xto[c].real(), yt = g.cam3d_yto[c].real();
  g.cam3d_direction[c] = bi::point_direction(xf, yf, xt, yt);
  const Value h = bi::point_distance(xf, yf, xt, yt);
  g.cam3d_zdirection[c] = bi::point_direction(0, -g.cam3d_zfrom[c].real(), h, -g.cam3d_zto[c].real());
}

}  // namespace

GAME_SCRIPT(scr_cam3d_init) {
  for (int32_t i = 0; i < 2; ++i) {
    g.cam3d_xfrom[i] = 0;
    g.cam3d_yfrom[i] = 0;
    g.cam3d_zfrom[i] = 0;
    g.cam3d_xto[i] = 0;
    g.cam3d_yto[i] = 0;
    g.cam3d_zto[i] = 0;
    g.cam3d_angle[i] = 45;
    g.cam3d_direction[i] = 0;
    g.cam3d_zdirection[i] = 0;
  }
  g.cam3d_draw_distance = 90000;
  g.cam3d_fog_on = 0;
}

GAME_SCRIPT(scr_cam3d_set_real) {
  const int32_t c = Camera(s.arg(0));
  g.cam3d_xfrom[c] = s.arg(1);
  g.cam3d_yfrom[c] = s.arg(2);
  g.cam3d_zfrom[c] = s.arg(3);
  g.cam3d_xto[c] = s.arg(4);
  g.cam3d_yto[c] = s.arg(5);
  g.cam3d_zto[c] = s.arg(6);
  g.cam3d_angle[c] = s.arg(7);
  Orient(c);
  sc::scr_cam3d_sync_sound(c);
}

GAME_SCRIPT(scr_cam3d_set_soft) {
  const int32_t c = Camera(s.arg(0));
  g.cam3d_xfrom[c] = Ease(g.cam3d_xfrom[c].real(), s.arg(1).Real(), 0.25);
  g.cam3d_yfrom[c] = Ease(g.cam3d_yfrom[c].real(), s.arg(2).Real(), 0.25);
  g.cam3d_zfrom[c] = Ease(g.cam3d_zfrom[c].real(), s.arg(3).Real(), 0.25);
  g.cam3d_xto[c] = Ease(g.cam3d_xto[c].real(), s.arg(4).Real(), 0.25);
  g.cam3d_yto[c] = Ease(g.cam3d_yto[c].real(), s.arg(5).Real(), 0.25);
  g.cam3d_zto[c] = Ease(g.cam3d_zto[c].real(), s.arg(6).Real(), 0.25);
  g.cam3d_angle[c] = Ease(g.cam3d_angle[c].real(), s.arg(7).Real(), 0.25);
  Orient(c);
  sc::scr_cam3d_sync_sound(c);
}

GAME_SCRIPT(scr_cam3d_set_eye) {
  const int32_t c = Camera(s.arg(0));
  const Value direction = s.arg(1), distance = s.arg(2);
  g.cam3d_xto[c] = Ease(g.cam3d_xto[c].real(), s.arg(4).Real(), 0.3);
  g.cam3d_yto[c] = Ease(g.cam3d_yto[c].real(), s.arg(5).Real(), 0.3);
  g.cam3d_zto[c] = Ease(g.cam3d_zto[c].real(), s.arg(6).Real(), 0.3);
  g.cam3d_angle[c] = Ease(g.cam3d_angle[c].real(), s.arg(7).Real(), 0.3);
  // The eye follows the target as already moved in this call.
  g.cam3d_xfrom[c] =
      Ease(g.cam3d_xfrom[c].real(), g.cam3d_xto[c].real() + bi::lengthdir_x(distance, direction).Real(), 0.3);
  g.cam3d_yfrom[c] =
      Ease(g.cam3d_yfrom[c].real(), g.cam3d_yto[c].real() + bi::lengthdir_y(distance, direction).Real(), 0.3);
  g.cam3d_zfrom[c] = Ease(g.cam3d_zfrom[c].real(), g.cam3d_zto[c].real() + s.arg(3).Real(), 0.3);
  Orient(c);
  sc::scr_cam3d_sync_sound(c);
}

GAME_SCRIPT(scr_cam3d_start) {
  const int32_t c = Camera(s.arg(0));
  const double aspect = s.arg(1).Real() / s.arg(2).Real();
  bi::d3d_start();
  bi::draw_set_alpha_test(true);
  bi::draw_set_alpha_test_ref_value(1);
  bi::texture_set_repeat(true);
  bi::d3d_set_hidden(true);
  bi::d3d_set_culling(true);
  bi::d3d_set_shading(false);
  bi::d3d_set_lighting(false);
  bi::d3d_light_define_ambient(16777215);
  bi::d3d_set_fog(false, 16777215, 1, 9999);
  bi::d3d_set_projection_ext(g.cam3d_xfrom[c], g.cam3d_yfrom[c], g.cam3d_zfrom[c], g.cam3d_xto[c], g.cam3d_yto[c],
                             g.cam3d_zto[c], 0, 0, 1, g.cam3d_angle[c], aspect, 1, g.cam3d_draw_distance);
}

// Alpha testing and texture repeat stay as the start left them.
GAME_SCRIPT(scr_cam3d_end) {
  bi::d3d_set_hidden(false);
  bi::d3d_set_culling(false);
  bi::d3d_set_shading(false);
  bi::d3d_set_lighting(false);
  bi::d3d_light_define_ambient(16777215);
  bi::d3d_set_fog(false, 16777215, 1, 1);
  sc::scr_cam3d_end_fog();
  bi::d3d_set_projection_ortho(0, 0, s.arg(0), s.arg(1), 0);
  bi::d3d_end();
}

// The listener looks from the target back toward the eye.
GAME_SCRIPT(scr_cam3d_sync_sound) {
  const int32_t c = Camera(s.arg(0));
  const double xf = g.cam3d_xfrom[c].real(), yf = g.cam3d_yfrom[c].real(), zf = g.cam3d_zfrom[c].real();
  bi::audio_listener_set_position(c, xf, yf, zf);
  bi::audio_listener_set_orientation(c, xf - g.cam3d_xto[c].real(), yf - g.cam3d_yto[c].real(),
                                     zf - g.cam3d_zto[c].real(), 0, 0, 1);
}

// 1 when (x, y) lies outside camera 0's horizontal view wedge widened by the margin; points near the
// eye always count as inside.
GAME_SCRIPT(scr_cam3d_frutsum) {
  const double x = s.arg(0).Real(), y = s.arg(1).Real(), margin = s.arg(2).Real();
  for (game::With w(obj::obj_game); w.Next();) {
    const double xf = g.cam3d_xfrom[0].real(), yf = g.cam3d_yfrom[0].real();
    const double dir = bi::point_direction(xf, yf, x, y).Real();
    const double dist = bi::point_distance(xf, yf, x, y).Real();
    const double view = bi::point_direction(xf, yf, g.cam3d_xto[0], g.cam3d_yto[0]).Real();
    const double eps = gapi::Epsilon();
    if (dist - 64 <= eps) {
      s.ret(0);
      return;
    }
    const double off = gapi::Abs(bi::angle_difference(dir, view).Real());
    s.ret(off - 2 * (g.cam3d_angle[0].real() + margin) >= -2 * eps ? 1 : 0);
    return;
  }
  s.ret(0);
}

// Ends the palette shader a set-up left in force; a second call in a row resets nothing.
GAME_SCRIPT(scr_cam3d_end_fog) {
  if (g.cam3d_fog_on.truth()) bi::shader_reset();
  g.cam3d_fog_on = 0;
}

GAME_SCRIPT(scr_cam3d_clear_fog) {
  for (game::With w(obj::obj_game); w.Next();) sc::scr_cam3d_end_fog();
}

GAME_SCRIPT(scr_cam3d_reset_fog) {
  for (game::With w(obj::obj_game); w.Next();) sc::scr_cam3d_clear_fog();
}
