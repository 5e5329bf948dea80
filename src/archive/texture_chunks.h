// The texture hand-over of the archive: TPAG (texture regions) and TXTR (texture pages).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// A TPAG region is 22 bytes; its signed 16-bit page field at offset 20 becomes the texture id.
constexpr uint32_t kTextureRegionSize = 22;
constexpr uint32_t kTextureRegionPageField = 20;

// TPAG: u32 count, count u32 offsets of regions; only the chunk is kept (after checking).
bool TexturePages_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize);
// TXTR: u32 count N, N u32 offsets of entries {u32 flags, [u32 extra with Version2Mode], u32 offset
// of the image data}; makes N textures, then rewrites each region's page field to its page's
// texture id. A page outside 0..N-1 writes "what!!!!" and leaves the region as it is.
// Before any page is made, the sizes the pages declare are checked: a page with a side larger than
// the device takes is reported and left out (its texture id is -1), and pages declaring more than
// kArchiveTexturePixelBytes of 32-bit pixels in all make the archive damaged.
bool Texture_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize);
constexpr uint64_t kArchiveTexturePixelBytes = uint64_t{2} << 30;
// Where each page's image data lies, as the TXTR load will hand it to the device: found in a whole
// archive image without reading or changing anything else. False (and nothing listed) when the
// archive has no TXTR chunk or its entries do not read; the load then reports what is wrong.
struct TexturePageSpan {
  const uint8_t* data;
  size_t size;
};
bool Texture_ListPages(const uint8_t* image, size_t imageSize, std::vector<TexturePageSpan>* pages);
// Frees the page-to-texture array.
void Texture_FreePages();
