// The graphics back end's one plug-in point: fills the runner's graphics table and registers the
// graphics builtin groups.
#pragma once

void Gfx_Install();
