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
// The decoded pixels of the page with these bytes (caller-owned, MemoryManager::Release), or null.
// Waits for the worker first.
uint32_t* TexturePagesAhead_Take(const uint8_t* data, size_t size, int32_t* width, int32_t* height);
// Stops the worker after the page it is on, waits for it and frees every page not taken.
void TexturePagesAhead_Discard();
