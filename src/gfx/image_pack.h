// The runner's own image pack: DDS images kept in the program (the built-in particle shapes and the
// debug overlay's font). Layout, little-endian: u32 count, then per image u32 byte size and u32
// offset from the pack's start, then the images.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t kRunnerImageCount = 16;
constexpr size_t kRunnerImageFirstOffset = 256;

// Takes the pack (not copied; it must outlive its use). false, leaving no pack, when the table does
// not fit the size or an image lies outside it.
bool EmbeddedImage_Init(const uint8_t* pack, size_t size);
int32_t EmbeddedImage_Count();
// Image n's bytes and size, or null for n outside the pack.
const uint8_t* EmbeddedImage_Data(int32_t n, int32_t* size);
// true for a pointer inside [pack start, pack start + the sum of the image sizes): such data are
// never freed.
bool EmbeddedImage_Contains(const void* pointer);

// The pack built into the runner: images 0-14 are 64 x 64 DXT5 DDS files (1-14 the white particle
// shapes pixel, disk, square, line, star, circle, ring, sphere, flare, spark, explosion, cloud,
// smoke and snow, drawn from their formulas at start-up), image 15 a 256 x 128 DXT5 DDS file (the
// debug font, an opaque white page until the font's art replaces it), the first at offset 256.
const uint8_t* ImagePack_Runner(size_t* size);

// The start-up's embedded images: the runner's pack.
void ImagePack_InitRunnerPack();
