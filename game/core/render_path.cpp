#include "game/core/render_path.h"

#include "game_link.h"

namespace game {

void RenderScene(void (*setup)(), void (*draw)()) {
  if (!bi::surface_exists(g.surface).True()) g.surface = bi::surface_create(g.width, g.height);
  bi::surface_set_target(g.surface);
  const Value back = g.pal[0];
  bi::draw_clear(back);
  // Drawn before any shader is set, so it shows pal[0] itself whatever the fade. Opaque, unshaded
  // and in the game's only blend mode it is exactly the clear: then it is left out, which saves the
  // frame a draw call.
  if (bi::shader_current() != Value(-1) || bi::draw_get_alpha().Real() < 1) {
    bi::draw_set_colour(back);
    bi::draw_rectangle(0, 0, g.width, g.height, false);
  }
  sc::draw_reset();
  setup();
  if (draw != nullptr) draw();
  bi::shader_reset();
  bi::surface_reset_target();
  bi::draw_surface_stretched(g.surface, 0, 0, bv.room_width, bv.room_height);
}

}  // namespace game
