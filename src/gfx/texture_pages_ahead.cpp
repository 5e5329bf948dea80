#include "gfx/texture_pages_ahead.h"

#include <cstring>

#include "gfx/image_decode.h"
#include "platform/threads.h"
#include "runtime/memory_manager.h"

namespace {

// Decoded pixels are capped in all, so a damaged archive's page sizes cannot make the worker hold
// more than the load would ever keep at once; later pages are left to the load.
constexpr uint64_t kAheadPixelBytes = uint64_t{256} << 20;

struct AheadPage {
  TexturePageSpan span{};
  uint32_t* pixels = nullptr;
  int32_t width = -1;
  int32_t height = -1;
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

int DecodePages(Thread* thread) {
  auto* ahead = static_cast<Ahead*>(thread->m_argument);
  uint64_t total = 0;
  for (AheadPage& p : ahead->pages) {
    if (thread->StopRequested()) break;
    int32_t width = 0, height = 0;
    if (!ReadPNG_GetSizeQuietly(p.span.data, p.span.size, &width, &height)) continue;
    const uint64_t bytes = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 4;
    if (bytes > kAheadPixelBytes - total) break;
    size_t consumed = 0;
    uint32_t* pixels = ReadPNG_FromMemoryQuietly(p.span.data, p.span.size, &width, &height, &consumed);
    if (pixels == nullptr) continue;
    total += bytes;
    p.read = static_cast<uint8_t*>(MemoryManager::Allocate(consumed, __FILE__, __LINE__, false));
    std::memcpy(p.read, p.span.data, consumed);
    p.readSize = consumed;
    p.pixels = pixels;
    p.width = width;
    p.height = height;
  }
  return 0;
}

void FreePage(AheadPage* p) {
  ReadPNG_Release(p->pixels);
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

uint32_t* TexturePagesAhead_Take(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
  if (g_ahead == nullptr || g_ahead->pages.empty()) return nullptr;
  TexturePagesAhead_Finish();
  for (AheadPage& p : g_ahead->pages) {
    if (p.pixels == nullptr || p.span.data != data || p.span.size != size) continue;
    // Bytes changed since (an overlapping chunk written by the load) mean the load's own decode.
    if (p.readSize > size || std::memcmp(p.read, data, p.readSize) != 0) return nullptr;
    uint32_t* pixels = p.pixels;
    *width = p.width;
    *height = p.height;
    p.pixels = nullptr;
    FreePage(&p);
    return pixels;
  }
  return nullptr;
}

void TexturePagesAhead_Discard() {
  if (g_ahead == nullptr) return;
  if (g_ahead->started) g_ahead->thread.RequestStop();
  TexturePagesAhead_Finish();
  for (AheadPage& p : g_ahead->pages) FreePage(&p);
  g_ahead->pages.clear();
}
