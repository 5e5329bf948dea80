#include "gfx/texture_pages_ahead.h"

#include <cstring>

#include "gfx/bitmap.h"
#include "gfx/image_decode.h"
#include "platform/threads.h"
#include "runtime/memory_manager.h"

namespace {

// Decoded pixels are capped in all, so a damaged archive's page sizes cannot make the worker hold
// more than the load would ever keep at once; later pages are left to the load.
constexpr uint64_t kAheadPixelBytes = uint64_t{256} << 20;

struct AheadPage {
  TexturePageSpan span{};
  AheadPixels pixels;
  uint8_t* read = nullptr;  // copy of the bytes the decoder read
  size_t readSize = 0;
};

// Held on the heap and never freed while the worker runs: a process that ends in between leaves
// the worker nothing destroyed to touch.
struct Ahead {
  std::vector<AheadPage> pages;
  Thread thread;
  bool started = false;
};
Ahead* g_ahead = nullptr;

// Laid out as the texture's own pixel copy would be: the block is zeroed and the rows copied in at
// the block's stride (the pages come in touched already, off the main thread).
AheadPixels PadToBlock(const uint32_t* image, int32_t width, int32_t height) {
  AheadPixels a;
  a.width = width;
  a.height = height;
  a.blockWidth = TexturePagesAhead_BlockSide(width, static_cast<int32_t>(kImageMaxSide));
  a.blockHeight = TexturePagesAhead_BlockSide(height, static_cast<int32_t>(kImageMaxSide));
  const size_t bytes = static_cast<size_t>(a.blockWidth) * static_cast<size_t>(a.blockHeight) * 4 + 16;
  a.block = static_cast<uint8_t*>(Memory_Alloc(bytes));
  std::memset(a.block, 0, bytes);
  a.pixels = reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(a.block) + 15) & ~uintptr_t{15});
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(a.pixels + static_cast<size_t>(y) * a.blockWidth, image + static_cast<size_t>(y) * width,
                static_cast<size_t>(width) * 4);
  }
  return a;
}

int DecodePages(Thread* thread) {
  auto* ahead = static_cast<Ahead*>(thread->m_argument);
  uint64_t total = 0;
  for (AheadPage& p : ahead->pages) {
    if (thread->StopRequested()) break;
    int32_t width = 0, height = 0;
    if (!ReadPNG_GetSizeQuietly(p.span.data, p.span.size, &width, &height)) continue;
    const uint64_t bytes = uint64_t{static_cast<uint32_t>(TexturePagesAhead_BlockSide(width, static_cast<int32_t>(kImageMaxSide)))} *
                           static_cast<uint32_t>(TexturePagesAhead_BlockSide(height, static_cast<int32_t>(kImageMaxSide))) * 4;
    if (bytes > kAheadPixelBytes - total) break;
    size_t consumed = 0;
    uint32_t* image = ReadPNG_FromMemoryQuietly(p.span.data, p.span.size, &width, &height, &consumed);
    if (image == nullptr) continue;
    total += bytes;
    p.pixels = PadToBlock(image, width, height);
    ReadPNG_Release(image);
    p.read = static_cast<uint8_t*>(MemoryManager::Allocate(consumed, __FILE__, __LINE__, false));
    std::memcpy(p.read, p.span.data, consumed);
    p.readSize = consumed;
  }
  return 0;
}

void FreePage(AheadPage* p) {
  Memory_Free(p->pixels.block);
  if (p->read != nullptr) MemoryManager::Release(p->read);
  *p = AheadPage{};
}

}  // namespace

void TexturePagesAhead_Start(const std::vector<TexturePageSpan>& pages) {
  TexturePagesAhead_Discard();
  if (pages.empty()) return;
  if (g_ahead == nullptr) g_ahead = new Ahead;
  g_ahead->pages.resize(pages.size());
  for (size_t i = 0; i < pages.size(); ++i) g_ahead->pages[i].span = pages[i];
  g_ahead->thread.m_stopRequest = 0;
  g_ahead->started = g_ahead->thread.Start(&DecodePages, g_ahead);
  // Without a worker the load decodes every page itself.
  if (!g_ahead->started) g_ahead->pages.clear();
}

void TexturePagesAhead_Finish() {
  if (g_ahead == nullptr || !g_ahead->started) return;
  Event_Wait(&g_ahead->thread);
  g_ahead->started = false;
}

int32_t TexturePagesAhead_BlockSide(int32_t side, int32_t cap) {
  int32_t size = 1;
  while (size < side) {
    if (size > cap / 2) return cap;
    size *= 2;
  }
  return size;
}

bool TexturePagesAhead_Take(const uint8_t* data, size_t size, AheadPixels* out) {
  if (g_ahead == nullptr || g_ahead->pages.empty()) return false;
  TexturePagesAhead_Finish();
  for (AheadPage& p : g_ahead->pages) {
    if (p.pixels.block == nullptr || p.span.data != data || p.span.size != size) continue;
    // Bytes changed since (an overlapping chunk written by the load) mean the load's own decode.
    if (p.readSize > size || std::memcmp(p.read, data, p.readSize) != 0) return false;
    *out = p.pixels;
    p.pixels = AheadPixels{};
    FreePage(&p);
    return true;
  }
  return false;
}

void TexturePagesAhead_Discard() {
  if (g_ahead == nullptr) return;
  if (g_ahead->started) g_ahead->thread.RequestStop();
  TexturePagesAhead_Finish();
  for (AheadPage& p : g_ahead->pages) FreePage(&p);
  g_ahead->pages.clear();
}
