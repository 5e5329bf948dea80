#include "runner/release_mode.h"

#include "data/ds_grid.h"
#include "gfx/vertex_buffer.h"

namespace {
bool g_releaseModeChecked = true;  // the checked handlers are the ones registered at start-up
}  // namespace

void Code_SetReleaseMode(bool checked) {
  g_releaseModeChecked = checked;
  Ds_SelectGridAccessors(checked ? 1 : 0);
  Vertex_SetReleaseMode(checked);
}

bool Code_GetReleaseMode() { return g_releaseModeChecked; }
