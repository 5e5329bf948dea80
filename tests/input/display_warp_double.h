// The pointer moves of the display (platform/display_warp.cpp), linked into the input tests in its
// place: each move is written down and none reaches the screen.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

std::vector<std::array<int32_t, 2>>& DisplayWarpDouble_Moves();
