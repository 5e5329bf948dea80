// Drawing in window pixels over the finished frame (the virtual keys): a bracket that sets a plain
// 2-D projection of the whole back buffer with depth, culling, fog and lighting off and blending
// on, and puts the matrices, viewport and render states back afterwards.
#pragma once
#include <cstdint>

void DebugOverlay_BeginDraw();
void DebugOverlay_EndDraw();

// Solid rectangles, corners (x1, y1, x2, y2) in window pixels, four floats each, drawn inside the
// bracket in one batch of triangles.
void DebugOverlay_DrawRectangles(const float* corners, int32_t count, uint32_t argb);
