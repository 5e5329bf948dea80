// Test support: the offscreen window and GL device the drawing tests render on, reading the back
// buffer into a GoldenImage, and the texture page several goldens are drawn from.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "gfx/texture_table.h"
#include "png_golden.h"

// An offscreen SDL window of the given size with a GL context, and nothing on it (for tests that
// make a device of their own). Destroy it with PlatformWindow_Destroy.
testing::AssertionResult GLTest_OpenWindow(int32_t width, int32_t height);

// The window and, through Graphics_Init, the engine's GL device on it (g_Device set).
testing::AssertionResult GLTest_Open(int32_t width, int32_t height);

// Frees every texture, shuts the graphics down and destroys the window.
void GLTest_Close();

// The top-left width x height of the back buffer into *out.
testing::AssertionResult GLTest_ReadBack(int32_t width, int32_t height, GoldenImage* out);

// A 32 x 32 page as a texture (its id, or -1): red across, green down, blue checkered.
int32_t GLTest_CheckerTexture();

// A region of the checker texture: 16 x 12 texels from (4, 4), trimmed to (2, 1) in a 20 x 14 frame.
TextureRegion GLTest_CheckerRegion(int32_t page);
