// How every scene draws: into obj_game's 128 x 128 surface through a palette shader, then stretched
// over the room.
#pragma once

namespace game {

// Re-creates a lost surface, targets it, fills it with pal[0], resets the drawing state, runs
// `setup` (the shader set-up) and `draw` (the scene in key colours; may be null), resets the shader
// and the target and stretches the surface over the room.
void RenderScene(void (*setup)(), void (*draw)());

}  // namespace game
