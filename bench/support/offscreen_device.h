// Benchmark support: the window and GL device the drawing benchmarks measure on, and the raw-quad
// baseline the sprite benchmarks compare with.
#pragma once
#include <cstdint>

// A window of the given size (on the offscreen video driver unless SDL_VIDEODRIVER says otherwise)
// with the engine's GL device on it; false when either cannot be had. Call it once per program.
bool BenchGL_Open(int32_t width, int32_t height);

// A 256 x 256 grey page of the texture table, made on first use.
int32_t BenchGL_GreyPage();

// Reads one pixel back, so the renderer's work for the frame falls inside the measurement.
void BenchGL_Sync();

// Where quad i of the sprite benchmarks goes on a 640 x 480 window.
inline float BenchGL_QuadX(int32_t i) { return static_cast<float>(i % 600); }
inline float BenchGL_QuadY(int32_t i) { return static_cast<float>((i / 600) * 20 % 460); }

// The baseline: `count` 16 x 16 quads of the page's texture at those places, filled by hand and drawn
// with one device call, past the batcher.
void BenchGL_DrawQuadsByHand(int32_t page, int32_t count);
