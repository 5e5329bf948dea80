// Drawing's one plug-in point: fills the runner's drawing table and registers the drawing builtins.
#pragma once

void Draw_Install();
