/*
 * Appends each warp to one function-local list, which keeps its entries until a caller clears it.
 */
#include "input/display_warp_double.h"

#include "platform/display_sdl.h"

std::vector<std::array<int32_t, 2>>& DisplayWarpDouble_Moves() {
  static std::vector<std::array<int32_t, 2>> moves;
  return moves;
}

void PlatformDisplay_WarpMouse(int32_t x, int32_t y) { DisplayWarpDouble_Moves().push_back({x, y}); }
