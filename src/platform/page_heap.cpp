#include "platform/page_heap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Mappings are whole huge pages, so the kernel can back them with huge pages where it is allowed to.
constexpr size_t kMapUnit = size_t{2} << 20;
// Page blocks past this many live at once come from malloc, which maps them itself.
constexpr int kLiveSlots = 64;
constexpr int kKeptSlots = 4;

struct Span {
  char* base = nullptr;
  size_t mapped = 0;  // bytes of the mapping
  size_t asked = 0;   // bytes the block's owner asked for (live spans only)
};

std::mutex g_lock;
Span g_live[kLiveSlots];
int g_liveCount = 0;
std::atomic<int> g_liveCountSeen{0};  // lets frees of malloc blocks skip the lock while none is live
uint64_t g_liveBytes = 0;
Span g_kept[kKeptSlots];
int g_keptCount = 0;
uint64_t g_keptBytes = 0;

size_t PageSize() {
  static const size_t size = [] {
    const long n = sysconf(_SC_PAGESIZE);
    return n > 0 ? static_cast<size_t>(n) : size_t{4096};
  }();
  return size;
}

size_t RoundUp(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

size_t MapBytes(size_t size) { return RoundUp(size, kMapUnit); }

void AdviseHuge(char* base, size_t bytes) { madvise(base, bytes, MADV_HUGEPAGE); }

// A mapping that starts on a huge-page boundary: older kernels place large anonymous mappings
// anywhere, and only aligned 2 MiB ranges can be huge pages.
char* MapFresh(size_t bytes) {
  void* p = mmap(nullptr, bytes + kMapUnit, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  char* raw = static_cast<char*>(p);
  char* base = reinterpret_cast<char*>(RoundUp(reinterpret_cast<uintptr_t>(raw), kMapUnit));
  if (base > raw) munmap(raw, static_cast<size_t>(base - raw));
  char* end = base + bytes;
  char* rawEnd = raw + bytes + kMapUnit;
  if (rawEnd > end) munmap(end, static_cast<size_t>(rawEnd - end));
  AdviseHuge(base, bytes);
  return base;
}

// Grows a mapping where it lies, else moves its pages (not their bytes) to the start of a fresh
// aligned mapping: a huge page moved off a 2 MiB boundary would be split.
char* Remap(char* base, size_t oldBytes, size_t bytes) {
  if (mremap(base, oldBytes, bytes, 0) != MAP_FAILED) {
    AdviseHuge(base, bytes);
    return base;
  }
  char* fresh = MapFresh(bytes);
  if (fresh == nullptr) return nullptr;
  if (mremap(base, oldBytes, oldBytes, MREMAP_MAYMOVE | MREMAP_FIXED, fresh) == MAP_FAILED) {
    munmap(fresh, bytes);
    return nullptr;
  }
  return fresh;
}

// The leak check at exit searches malloc's blocks for pointers, not mappings of our own: a live
// page block is shown to it as a root.
void WatchLive(const Span& s) {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_register_root_region(s.base, s.mapped);
#else
  (void)s;
#endif
}

void UnwatchLive(const Span& s) {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_unregister_root_region(s.base, s.mapped);
#else
  (void)s;
#endif
}

int FindLive(const void* block) {
  for (int i = 0; i < g_liveCount; ++i) {
    if (g_live[i].base == block) return i;
  }
  return -1;
}

bool MaybePageBlock(const void* block) {
  return g_liveCountSeen.load(std::memory_order_acquire) > 0 && block != nullptr &&
         (reinterpret_cast<uintptr_t>(block) & (kMapUnit - 1)) == 0;
}

void RemoveKept(int i) {
  g_keptBytes -= g_kept[i].mapped;
  g_kept[i] = g_kept[--g_keptCount];
}

// A mapping of at least `bytes`: the smallest kept one that fits, else the largest kept one grown,
// else a fresh one. Called with the lock held.
Span TakeMapping(size_t bytes) {
  int fit = -1, largest = -1;
  for (int i = 0; i < g_keptCount; ++i) {
    const size_t m = g_kept[i].mapped;
    if (m >= bytes && (fit < 0 || m < g_kept[fit].mapped)) fit = i;
    if (largest < 0 || m > g_kept[largest].mapped) largest = i;
  }
  if (fit >= 0) {
    Span s = g_kept[fit];
    RemoveKept(fit);
    return s;
  }
  if (largest >= 0) {
    Span s = g_kept[largest];
    RemoveKept(largest);
    if (char* grown = Remap(s.base, s.mapped, bytes)) return Span{grown, bytes, 0};
    munmap(s.base, s.mapped);
  }
  return Span{MapFresh(bytes), bytes, 0};
}

void AddLive(const Span& s) {
  g_live[g_liveCount++] = s;
  WatchLive(s);
  g_liveCountSeen.store(g_liveCount, std::memory_order_release);
  g_liveBytes += RoundUp(s.asked, PageSize());
}

// Keeps a freed mapping for the next large block, dropping the smallest kept ones past the limits.
void Keep(const Span& s) {
  if (s.mapped > kPageHeapKeepBytes) {
    munmap(s.base, s.mapped);
    return;
  }
  while (g_keptCount == kKeptSlots || g_keptBytes + s.mapped > kPageHeapKeepBytes) {
    int smallest = 0;
    for (int i = 1; i < g_keptCount; ++i) {
      if (g_kept[i].mapped < g_kept[smallest].mapped) smallest = i;
    }
    munmap(g_kept[smallest].base, g_kept[smallest].mapped);
    RemoveKept(smallest);
  }
  // The pages stay mapped, but the kernel may take them back when it runs short instead of
  // swapping them out; until then the next block reuses them without faults.
  madvise(s.base, s.mapped, MADV_FREE);
  g_kept[g_keptCount++] = Span{s.base, s.mapped, 0};
  g_keptBytes += s.mapped;
}

// A page block, or null when the table is full or the kernel refuses the mapping.
void* AllocPages(size_t size) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_liveCount == kLiveSlots) return nullptr;
  Span s = TakeMapping(MapBytes(size));
  if (s.base == nullptr) return nullptr;
  s.asked = size;
  AddLive(s);
  return s.base;
}

}  // namespace

void* PageHeap_Alloc(size_t size) {
  if (size >= kPageHeapMinBlock) {
    if (void* block = AllocPages(size)) return block;
  }
  return std::malloc(size);
}

void* PageHeap_Resize(void* block, size_t oldSize, size_t size) {
  if (block == nullptr) return PageHeap_Alloc(size);
  if (MaybePageBlock(block)) {
    std::lock_guard<std::mutex> lock(g_lock);
    const int i = FindLive(block);
    if (i >= 0) {
      Span& s = g_live[i];
      if (size > s.mapped) {
        const size_t bytes = MapBytes(size);
        UnwatchLive(s);
        char* grown = Remap(s.base, s.mapped, bytes);
        if (grown != nullptr) {
          s.base = grown;
          s.mapped = bytes;
        }
        WatchLive(s);
        if (grown == nullptr) return nullptr;
      }
      g_liveBytes -= RoundUp(s.asked, PageSize());
      s.asked = size;
      g_liveBytes += RoundUp(s.asked, PageSize());
      return s.base;
    }
  }
  if (size >= kPageHeapMinBlock) {
    if (void* moved = AllocPages(size)) {
      std::memcpy(moved, block, oldSize < size ? oldSize : size);
      std::free(block);
      return moved;
    }
  }
  return std::realloc(block, size);
}

void PageHeap_Free(void* block) {
  if (MaybePageBlock(block)) {
    std::lock_guard<std::mutex> lock(g_lock);
    const int i = FindLive(block);
    if (i >= 0) {
      const Span s = g_live[i];
      UnwatchLive(s);
      g_liveBytes -= RoundUp(s.asked, PageSize());
      g_live[i] = g_live[--g_liveCount];
      g_liveCountSeen.store(g_liveCount, std::memory_order_release);
      Keep(s);
      return;
    }
  }
  std::free(block);
}

uint64_t PageHeap_BytesInUse() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_liveBytes;
}

PageHeapKept PageHeap_Kept() {
  std::lock_guard<std::mutex> lock(g_lock);
  return PageHeapKept{g_keptCount, g_keptBytes};
}

bool PageHeap_IsPageBlock(const void* block) {
  if (!MaybePageBlock(block)) return false;
  std::lock_guard<std::mutex> lock(g_lock);
  return FindLive(block) >= 0;
}
