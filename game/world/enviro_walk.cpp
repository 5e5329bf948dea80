// The environment script: its modes, and the room set-up of phase 0.
#include <cstring>

#include "game/world/enviro.h"
#include "game_link.h"

namespace {

bool Is(const gapi::Value& v, const char* text) { return v.IsString() && std::strcmp(v.Text(), text) == 0; }

// The explore phase as a whole number, or -1 for anything else (which every mode ignores).
int32_t Phase() {
  const gapi::Value p = g.phase.get();
  if (!p.IsNumber()) return -1;
  const double r = gapi::Floor(p.Real() + 0.5);
  if (gapi::Less(p.Real(), r) || gapi::Greater(p.Real(), r)) return -1;
  return static_cast<int32_t>(r);
}

void RoomSetUp() {}

}  // namespace

GAME_SCRIPT(scr_enviro_walk) {
  const gapi::Value mode = s.arg(0);
  s.ret(0);
  if (Is(mode, "logic")) {
    const int32_t phase = Phase();
    if (phase == 0) {
      RoomSetUp();
    } else if (phase == 2) {
      gameworld::RoomEditorStep();
    } else if (phase >= 1 && phase <= 6) {
      gameworld::EnviroPlayStep(phase);
    }
  } else if (Is(mode, "draw")) {
    const int32_t phase = Phase();
    if (phase == 2) {
      gameworld::RoomEditorDraw();
    } else if (phase >= 0 && phase <= 6) {
      gameworld::EnviroDraw(phase);
    }
  }
}
