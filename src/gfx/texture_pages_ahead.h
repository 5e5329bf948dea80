// The archive's PNG texture pages decoded on a worker thread while the window and the device are
// made, so that the load only sends the pixels. The result is the load's own: a page is taken only
// when the bytes the decoder read are still there unchanged; anything else (a page that does not
// decode, one not decoded yet, any other format) is decoded by the load itself as before, with its
// messages at the same point.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/texture_chunks.h"

// Starts decoding the pages in order (a restart first discards what an earlier start left). The
// pages' bytes must stay alive until TexturePagesAhead_Discard.
void TexturePagesAhead_Start(const std::vector<TexturePageSpan>& pages);
// Waits until the worker has ended; nothing else is read from the pages' bytes after it.
void TexturePagesAhead_Finish();
// A page's pixels as a texture's own pixel copy: the image at the top left of a block of
// power-of-two sides, zeros around it, so the texture adopts the block without copying.
struct AheadPixels {
  uint8_t* block = nullptr;   // Memory_Alloc block, the caller's once taken
  uint32_t* pixels = nullptr; // blockWidth x blockHeight words, 16-byte aligned inside the block
  int32_t width = 0, height = 0, blockWidth = 0, blockHeight = 0;
};
// The pixels of the page with these bytes, or false. Waits for the worker first.
bool TexturePagesAhead_Take(const uint8_t* data, size_t size, AheadPixels* out);
// The side of a texture block for an image side: the next power of two, at most cap.
int32_t TexturePagesAhead_BlockSide(int32_t side, int32_t cap);
// Stops the worker after the page it is on, waits for it and frees every page not taken.
void TexturePagesAhead_Discard();
