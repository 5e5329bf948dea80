// The palette shader of the 3-D view: the flat shader's palette and fades, one light sphere around
// the explorer, nine dark ones, and the waving water line.
#include <string>

#include "game/core/assets.h"
#include "game_link.h"

using gapi::Value;

namespace {

// One uniform of the fog shader, looked up afresh: handles are never kept.
void SetUniform(const char* name, std::initializer_list<double> values) {
  const Value handle = bi::shader_get_uniform(shd::shd_overlord_fog, name);
  const double* v = values.begin();
  switch (values.size()) {
    case 1: bi::shader_set_uniform_f({handle, v[0]}); break;
    case 3: bi::shader_set_uniform_f({handle, v[0], v[1], v[2]}); break;
    case 4: bi::shader_set_uniform_f({handle, v[0], v[1], v[2], v[3]}); break;
    default: break;
  }
}

void SetPaletteUniform(const char* name, const Value& colour) {
  SetUniform(name, {bi::colour_get_red(colour).Real() / 255, bi::colour_get_green(colour).Real() / 255,
                    bi::colour_get_blue(colour).Real() / 255});
}

}  // namespace

GAME_SCRIPT(scr_start_overlord_3D) {
  const double radius = s.arg(0).Real();
  for (game::With w(obj::obj_game); w.Next();) {
    if (!(bi::shader_current() == Value(-1))) bi::shader_reset();
    g.cam3d_fog_on = true;
    bi::shader_set(shd::shd_overlord_fog);
    SetPaletteUniform("v_vPal0", g.pal[0]);
    SetPaletteUniform("v_vPal1", g.pal[1]);
    SetPaletteUniform("v_vPal2", g.pal[2]);
    SetPaletteUniform("v_vPal3", g.pal[3]);
    SetUniform("v_vDarkness", {gapi::Floor(g.bkg_pal.real())});
    SetUniform("v_vLite0", {g.exp_px.real(), g.exp_py.real(), 0, radius});
    for (int32_t i = 1; i <= 9; ++i) {
      const std::string name = std::string("v_vLite") + bi::string(i).Text();
      SetUniform(name.c_str(), {0, 0, 0, 0});
    }
    SetUniform("v_vWaterZ", {3});
    SetUniform("v_vWaterSpd", {0.01});
    SetUniform("v_vWaterXS", {0.001});
    SetUniform("v_vWaterYS", {0.004});
    SetUniform("v_vTrans", {g.transition.real()});
    SetUniform("v_vBloom", {g.transbloom.real()});
    const double time = sc::get_game_time().Real();
    SetUniform("v_vSin", {bi::sin(time * 0.02).Real()});
    SetUniform("v_vGameTime", {time});
  }
}
