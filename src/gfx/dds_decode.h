// Decoding of the DDS images of the runner's image pack (DXT1, DXT3 and DXT5 block compression)
// into the device's 0xAARRGGBB pixel words.
#pragma once
#include <cstddef>
#include <cstdint>

// A new memory-manager block of width x height pixels, or null when the data is no DDS image of a
// supported kind or is shorter than its header says.
uint32_t* Dds_Decode(const uint8_t* data, size_t size, int32_t* width, int32_t* height);
