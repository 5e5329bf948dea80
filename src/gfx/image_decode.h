// PNG, JPEG and GIF data in memory to 32-bit pixels: width x height words 0xAARRGGBB (bytes blue,
// green, red, alpha in memory), rows top to bottom, tightly packed. Every decoder keeps its state
// for one call only, never reads outside the data it is given, never ends the process, and refuses
// images that do not fit the size caps of gfx/bitmap.h. Pixels are memory-manager blocks that the
// caller owns (MemoryManager::Release, or ReadPNG_Release for PNG pixels).
#pragma once
#include <cstddef>
#include <cstdint>

// PNG: grey becomes RGB, palettes are expanded (their transparency entries to alpha), images
// without alpha get an opaque one, 16-bit channels are stripped to 8. Null, with width and height
// -1, when the data are not a PNG or do not decode ("Not a PNG" / "ReadPNG :: a PNG error occured"
// on DebugConsole).
uint32_t* ReadPNG_FromMemory(const uint8_t* data, size_t size, int32_t* width, int32_t* height);
// The same decode, saying nothing (for worker threads); *consumed is how many leading bytes of the
// data the decoder read: the bytes after them cannot change the result.
uint32_t* ReadPNG_FromMemoryQuietly(const uint8_t* data, size_t size, int32_t* width, int32_t* height,
                                    size_t* consumed);
bool ReadPNG_GetSizeQuietly(const uint8_t* data, size_t size, int32_t* width, int32_t* height);
// Frees pixels that ReadPNG_FromMemory gave (null is fine).
void ReadPNG_Release(uint32_t* pixels);
// Reads only the header: width / scale and height / scale (integer division; a scale below 1
// counts as 1). false, with -1 for both, when the header does not read.
bool ReadPNG_GetSize(const uint8_t* data, size_t size, int32_t* width, int32_t* height, int32_t scale);

// JPEG: grey, RGB and four-component images (the fourth component becomes alpha). Null for data
// that are not a JPEG, are damaged or end early.
uint32_t* JPEG_Decode(const uint8_t* data, size_t size, int32_t* width, int32_t* height);

// GIF: the first image over the logical screen (parts the image does not cover are transparent),
// coloured by its own colour map or else the global one; the graphics-control extension's
// transparent index gives alpha 0 and an index past the colour map gives transparent black.
// Null when the data do not read or no colour map exists.
uint32_t* GIF_Decode(const uint8_t* data, size_t size, int32_t* width, int32_t* height);

// Picks the decoder by the first bytes (FF D8 FF: JPEG, "GIF8": GIF, anything else PNG) and gives
// caller-owned pixels (MemoryManager::Release) or null. For texture pages and run-time sprites.
uint32_t* Image_Decode(const uint8_t* data, size_t size, int32_t* width, int32_t* height);
