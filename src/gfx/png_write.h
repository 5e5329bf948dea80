// Writing 32-bit pixels to a PNG file in the save area.
#pragma once
#include <cstdint>

// Writes width x height pixels, read as red, green, blue, alpha bytes in rows top to bottom, as an
// 8-bit RGBA PNG. The name is mapped into the save area (its folders are made); the file replaces
// any old one only once it is complete. false, with a "[write_png_file] ..." line on DebugConsole,
// when the name is refused, the image is empty or too large, encoding fails or the write fails.
bool write_png_file(const char* name, const void* pixels, int32_t width, int32_t height);
