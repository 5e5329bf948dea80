// Benchmark support: the window and GL device the drawing benchmarks measure on.
#pragma once
#include <cstdint>

// A window of the given size (on the offscreen video driver unless SDL_VIDEODRIVER says otherwise)
// with the engine's GL device on it; false when either cannot be had. Call it once per program.
bool BenchGL_Open(int32_t width, int32_t height);
