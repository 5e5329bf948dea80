#include "runtime/memory_manager.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/message_box.h"
#include "platform/threads.h"
#include "runtime/console.h"

namespace {

// Fixed-size cells carved from large blocks. A block is {next block, owning pool, data area of
// block bytes + cell bytes}; the extra cell of data leaves room to align the first cell.
template <size_t kCell, size_t kBlock, bool kRegistered>
class CBucket final : public CBucketBase {
 public:
  static constexpr size_t kCellsPerBlock = kBlock / kCell - 1;
  static constexpr size_t kDataBytes = kBlock + kCell;
  static constexpr size_t kLinkBytes = 2 * sizeof(void*);

  void Reset() override {
    m_blocks = nullptr;
    m_freeList = nullptr;
    m_used = 0;
  }

  void Verify() override;

  size_t CellSize() const override { return kCell; }

  bool Free(void* cell) override;

  void AddBlock();

  void* Take(bool clear) {
    if (m_freeList == nullptr) AddBlock();
    void* cell = m_freeList;
    m_freeList = *static_cast<void**>(cell);
    ++m_used;
    --m_free;
    if (clear) std::memset(cell, 0, kCell);
    return cell;
  }

  static char* DataStart(void* block) { return static_cast<char*>(block) + kLinkBytes; }
  static char* FirstCell(void* block) {
    auto start = reinterpret_cast<uintptr_t>(DataStart(block));
    return reinterpret_cast<char*>((start / kCell + 1) * kCell);  // strictly above the start
  }

  // Whether the cell lies in the data area of one of this pool's blocks (first kBlock bytes).
  bool Contains(const void* cell) const {
    auto* c = static_cast<const char*>(cell);
    for (void* b = m_blocks; b != nullptr; b = *static_cast<void**>(b)) {
      const char* data = DataStart(b);
      if (c >= data && c < data + kBlock) return true;
    }
    return false;
  }
};

// CBucket::Free of a registered pool, without the virtual call.
inline void PushFreeCell(CBucketBase* pool, void* cell) {
  *static_cast<void**>(cell) = pool->m_freeList;
  pool->m_freeList = cell;
  --pool->m_used;
  ++pool->m_free;
}

// Cells that Verify has checked, over all pools.
std::atomic<int64_t> g_verifiedCells{0};

// Operator-new requests made by the manager itself, so the new-handler can name the size.
thread_local size_t t_pendingNewSize = 0;

template <size_t kCell, size_t kBlock, bool kRegistered>
bool CBucket<kCell, kBlock, kRegistered>::Free(void* cell) {
  if (!kRegistered && !Contains(cell)) return false;
  PushFreeCell(this, cell);
  return true;
}

template <size_t kCell, size_t kBlock, bool kRegistered>
void CBucket<kCell, kBlock, kRegistered>::AddBlock() {
  const size_t bytes = kLinkBytes + kDataBytes;
  t_pendingNewSize = bytes;
  void* block = ::operator new(bytes);
  t_pendingNewSize = 0;
  std::memset(DataStart(block), 0x78, kDataBytes);
  static_cast<void**>(block)[0] = m_blocks;
  static_cast<void**>(block)[1] = static_cast<CBucketBase*>(this);
  m_blocks = block;
  if (kRegistered) MemoryManager::AddPoolRange(block, DataStart(block) + kDataBytes - 1);
  // Pushed in ascending order, so the highest cell is handed out first.
  char* cell = FirstCell(block);
  for (size_t i = 0; i < kCellsPerBlock; ++i, cell += kCell) {
    *reinterpret_cast<void**>(cell) = m_freeList;
    m_freeList = cell;
    ++m_free;
  }
}

template <size_t kCell, size_t kBlock, bool kRegistered>
void CBucket<kCell, kBlock, kRegistered>::Verify() {
  for (void* cell = m_freeList; cell != nullptr; cell = *static_cast<void**>(cell)) {
    bool inside = false;
    for (void* b = m_blocks; b != nullptr && !inside; b = *static_cast<void**>(b)) {
      const char* data = DataStart(b);
      inside = static_cast<char*>(cell) >= data && static_cast<char*>(cell) < data + kDataBytes;
    }
    if (!inside) std::abort();  // a corrupted free list: nothing after this can be trusted
    g_verifiedCells.fetch_add(1, std::memory_order_relaxed);
  }
}

using Pool8 = CBucket<8, 131072, true>;
using Pool16 = CBucket<16, 262144, true>;
using Pool32 = CBucket<32, 262144, true>;
using Pool64 = CBucket<64, 524288, true>;
using Pool128 = CBucket<128, 524288, true>;
using Pool256 = CBucket<256, 1048576, true>;
using Pool16K = CBucket<16384, 262144, true>;
using PropertyCellPool = CBucket<16, 1048576, false>;

// Constant-initialised so that no static constructor can run before them.
constinit Pool8 g_pool8;
constinit Pool16 g_pool16;
constinit Pool32 g_pool32;
constinit Pool64 g_pool64;
constinit Pool128 g_pool128;
constinit Pool256 g_pool256;
constinit Pool16K g_pool16k;
constinit PropertyCellPool g_propertyCells;

// Sorted pairs {block start, last data byte}, flattened.
constinit uintptr_t* g_ranges = nullptr;
constinit int32_t g_rangeCount = 0;
constinit int32_t g_rangeCapacity = 0;

constinit std::atomic<bool> g_poolsEnabled{false};
constinit bool g_poolsInitialised = false;

constinit int64_t g_totalBytes = 0;
constinit int64_t g_totalBlocks = 0;
constinit std::atomic<int64_t> g_frameCounter{0};

constinit Mutex g_lock;
constinit std::atomic<bool> g_lockReady{false};
std::once_flag g_lockOnce;

void EnsureLock() {
  if (g_lockReady.load(std::memory_order_acquire)) return;
  std::call_once(g_lockOnce, [] {
    g_lock.Init("MemoryManagerMutex");
    g_lockReady.store(true, std::memory_order_release);
  });
}

class Locked {
 public:
  Locked() {
    EnsureLock();
    g_lock.Lock();
  }
  ~Locked() { g_lock.Unlock(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

// The block of the previous successful look-up: consecutive releases mostly hit the same block,
// and ranges are never removed, so the entry stays true once made.
constinit uintptr_t g_lastRangeStart = 0;
constinit uintptr_t g_lastRangeEnd = 0;  // last data byte
constinit CBucketBase* g_lastRangePool = nullptr;

CBucketBase* FindPoolUnlocked(const void* address) {
  auto a = reinterpret_cast<uintptr_t>(address);
  if (a - g_lastRangeStart <= g_lastRangeEnd - g_lastRangeStart && g_lastRangePool != nullptr) {
    return a == g_lastRangeStart ? nullptr : g_lastRangePool;
  }
  if (g_rangeCount == 0) return nullptr;
  const uintptr_t* begin = g_ranges;
  const uintptr_t* end = begin + 2 * g_rangeCount;
  const uintptr_t* it = std::lower_bound(begin, end, a);
  if (it == end || ((it - begin) & 1) == 0) return nullptr;
  g_lastRangeStart = it[-1];
  g_lastRangeEnd = it[0];
  g_lastRangePool = static_cast<CBucketBase*>(reinterpret_cast<void**>(it[-1])[1]);
  return g_lastRangePool;
}

void AddPoolRangeUnlocked(void* block, void* lastDataByte) {
  if (g_rangeCount + 1 >= g_rangeCapacity) {
    int32_t capacity = g_rangeCapacity == 0 ? 16 : g_rangeCapacity * 3 / 2;
    size_t bytes = static_cast<size_t>(capacity) * 2 * sizeof(uintptr_t);
    auto* grown = static_cast<uintptr_t*>(std::realloc(g_ranges, bytes));
    if (grown == nullptr) MemoryManager_OutOfMemory(bytes);
    g_ranges = grown;
    g_rangeCapacity = capacity;
  }
  auto start = reinterpret_cast<uintptr_t>(block);
  int32_t at = 0;
  while (at < g_rangeCount && g_ranges[2 * at] != 0 && g_ranges[2 * at] <= start) ++at;
  std::memmove(g_ranges + 2 * (at + 1), g_ranges + 2 * at, sizeof(uintptr_t) * 2 * (g_rangeCount - at));
  g_ranges[2 * at] = start;
  g_ranges[2 * at + 1] = reinterpret_cast<uintptr_t>(lastDataByte);
  ++g_rangeCount;
}

uint32_t ReadWord(const void* p) {
  uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

bool HasMagics(const void* block) {
  auto* h = static_cast<const char*>(block) - sizeof(MemoryBlockHeader);
  return ReadWord(h + offsetof(MemoryBlockHeader, magic1)) == kMemoryMagic1 &&
         ReadWord(h + offsetof(MemoryBlockHeader, magic2)) == kMemoryMagic2;
}

// The word before an aligned block: top bit set, low 31 bits (below 8192) the distance back to the
// address behind a valid header. Returns that distance, or -1.
int32_t AlignedBackOffset(const void* block) {
  uint32_t word = ReadWord(static_cast<const char*>(block) - sizeof(uint32_t));
  if ((word & 0x80000000u) == 0) return -1;
  uint32_t offset = word & 0x7FFFFFFFu;
  if (offset >= 8192) return -1;
  if (!HasMagics(static_cast<const char*>(block) - offset)) return -1;
  return static_cast<int32_t>(offset);
}

// Per-thread caches of free cells of the shared pools. The common Allocate/Release of a small block
// is a pop or push on the calling thread's magazine and takes no lock; a magazine is refilled from
// its pool's free list in a batch, and given back whole when full, under the lock. A magazine is a
// free list of its own, threaded through the cells' first word like the pool's, so refilling and
// flushing splice lists. A cell may be taken on one thread and given back on another: it then joins
// the releasing thread's magazine.
// Counters: a pool counts the cells in magazines as used (they are off its free list), so its
// used/free counts lag behind the program's own use until the magazines flush (when full, at thread
// exit, or through MemoryManager_FlushThreadCache).
constexpr int kClasses = 7;  // the seven shared pools, smallest cell first
constexpr uint32_t kCellBytes[kClasses] = {8, 16, 32, 64, 128, 256, 16384};
// Cells a magazine holds at most; a refill takes half of that. The 16 KB cells are few per block and
// large, so a thread keeps only a handful.
constexpr uint32_t kMagazineLimit[kClasses] = {64, 64, 64, 64, 64, 64, 4};

CBucketBase* const kSharedPools[kClasses] = {&g_pool8,   &g_pool16,  &g_pool32, &g_pool64,
                                             &g_pool128, &g_pool256, &g_pool16k};

// Class of a request of 1..256 bytes: 1-8 -> 0, 9-16 -> 1, ..., 129-256 -> 5.
inline int ClassOfSmall(size_t size) { return 61 - __builtin_clzll((size - 1) | 7); }

int ClassOfPool(const CBucketBase* pool) {
  for (int i = 0; i < kClasses; ++i)
    if (kSharedPools[i] == pool) return i;
  return -1;
}

inline void*& NextOf(void* cell) { return *static_cast<void**>(cell); }

// A thread's remembered pool blocks, so that Release finds a cell's pool without the lock. Entries
// are direct-mapped by address; one covers the addresses (block start, last data byte], as
// FindPool does. Pool blocks never leave the range table, so an entry once made stays true.
constexpr uint32_t kMemoSlots = 64;
constexpr int kMemoShift = 17;  // the smallest pool block is just over 128 KB
struct RangeMemo {
  uintptr_t start1;  // block start + 1; 0 in an empty entry, which then matches address 0 only
  uintptr_t span;    // last data byte - start1
  int32_t cls;
};

struct Magazine {
  void* head;     // next cell handed out
  void* tail;     // last cell of the list, valid while head is not null
  uint32_t room;  // cells it may still take before it must flush; 0 while not set up or retired
};

struct ThreadCache {
  Magazine mag[kClasses];
  bool ready;
  bool retired;  // the thread is ending: cells go straight to the pools
  RangeMemo memo[kMemoSlots];
};

// Zero-initialised and trivially destructible, so the fast paths reach it without a guard.
constinit thread_local ThreadCache t_cache{};

inline RangeMemo& MemoFor(ThreadCache& c, uintptr_t a) { return c.memo[(a >> kMemoShift) & (kMemoSlots - 1)]; }

// Its destructor gives the thread's cells back to the pools when the thread ends.
struct ThreadCacheOwner {
  bool armed = false;
  ~ThreadCacheOwner();
};
thread_local ThreadCacheOwner t_cacheOwner;

// The rest of this section runs with the lock held.

// Gives a magazine's cells back to its pool: the whole list goes on the front of the pool's list.
void FlushMagazine(ThreadCache& c, int cls) {
  Magazine& m = c.mag[cls];
  if (m.head == nullptr) return;
  const auto n = static_cast<int32_t>(kMagazineLimit[cls] - m.room);
  CBucketBase* pool = kSharedPools[cls];
  NextOf(m.tail) = pool->m_freeList;
  pool->m_freeList = m.head;
  pool->m_used -= n;
  pool->m_free += n;
  m.head = nullptr;
  m.tail = nullptr;
  m.room = kMagazineLimit[cls];
}

void FlushAll(ThreadCache& c) {
  if (!c.ready || c.retired) return;
  for (int cls = 0; cls < kClasses; ++cls) FlushMagazine(c, cls);
}

void SetUpCache(ThreadCache& c) {
  c.ready = true;
  for (int cls = 0; cls < kClasses; ++cls) c.mag[cls].room = kMagazineLimit[cls];
  t_cacheOwner.armed = true;  // the first touch registers the flush at thread exit
}

ThreadCacheOwner::~ThreadCacheOwner() {
  if (!armed) return;
  Locked lock;
  ThreadCache& c = t_cache;
  FlushAll(c);
  // Releases after this point (from other thread-local destructors) must not fill it again.
  for (Magazine& m : c.mag) m.room = 0;
  c.retired = true;
}

void AddBlockTo(int cls) {
  switch (cls) {
    case 0: g_pool8.AddBlock(); break;
    case 1: g_pool16.AddBlock(); break;
    case 2: g_pool32.AddBlock(); break;
    case 3: g_pool64.AddBlock(); break;
    case 4: g_pool128.AddBlock(); break;
    case 5: g_pool256.AddBlock(); break;
    default: g_pool16k.AddBlock(); break;
  }
}

// CBucket::Take of a shared pool, without the virtual dispatch.
void* TakeFromPool(int cls, bool clear) {
  CBucketBase* pool = kSharedPools[cls];
  if (pool->m_freeList == nullptr) AddBlockTo(cls);
  void* cell = pool->m_freeList;
  pool->m_freeList = NextOf(cell);
  ++pool->m_used;
  --pool->m_free;
  if (clear) std::memset(cell, 0, kCellBytes[cls]);
  return cell;
}

// A cell of class cls for this thread. An empty magazine takes the first cells of the pool's list
// (half its limit, fewer when the list runs short; the pool adds a block only when its list is
// empty), so it hands them out in the pool's own order: a fresh block's highest cell first.
void* TakeCellLocked(int cls, bool clear) {
  ThreadCache& c = t_cache;
  if (c.retired) return TakeFromPool(cls, clear);
  if (!c.ready) SetUpCache(c);
  Magazine& m = c.mag[cls];
  if (m.head == nullptr) {
    CBucketBase* pool = kSharedPools[cls];
    if (pool->m_freeList == nullptr) AddBlockTo(cls);
    void* first = pool->m_freeList;
    void* last = first;
    int32_t k = 1;
    const auto want = static_cast<int32_t>(kMagazineLimit[cls] / 2);
    while (k < want && NextOf(last) != nullptr) {
      last = NextOf(last);
      ++k;
    }
    pool->m_freeList = NextOf(last);
    pool->m_used += k;
    pool->m_free -= k;
    NextOf(last) = nullptr;
    m.head = first;
    m.tail = last;
    m.room = kMagazineLimit[cls] - static_cast<uint32_t>(k);
  }
  void* cell = m.head;
  m.head = NextOf(cell);
  ++m.room;
  if (clear) std::memset(cell, 0, kCellBytes[cls]);
  return cell;
}

// Gives a cell of class cls back: into this thread's magazine, flushing it first when full.
void PutCellLocked(int cls, void* cell) {
  ThreadCache& c = t_cache;
  if (c.retired) {
    PushFreeCell(kSharedPools[cls], cell);
    return;
  }
  if (!c.ready) SetUpCache(c);
  Magazine& m = c.mag[cls];
  if (m.room == 0) FlushMagazine(c, cls);
  if (m.head == nullptr) m.tail = cell;
  NextOf(cell) = m.head;
  m.head = cell;
  --m.room;
}

// Remembers the block FindPoolUnlocked has just found for this thread's lock-free look-ups.
void RememberLastRange(uintptr_t address, int cls) {
  RangeMemo& m = MemoFor(t_cache, address);
  m.start1 = g_lastRangeStart + 1;
  m.span = g_lastRangeEnd - m.start1;
  m.cls = cls;
}

void NewHandler() { MemoryManager_OutOfMemory(t_pendingNewSize); }

// Runs before the ordinary static constructors, so their allocations already find the pools on.
__attribute__((constructor(101))) void MemoryManagerStartUp() {
  std::set_new_handler(NewHandler);
  MemoryManager::EnablePools();
}

}  // namespace

namespace {

// AllocCore past an empty magazine: the locked pool take, else a headed block.
__attribute__((noinline)) void* AllocLocked(size_t size, bool clear) {
  void* result;
  {
    Locked lock;
    result = MemoryManager::PoolAlloc(size, clear);
    if (result != nullptr) return result;
    // The header's size field is 32 bits wide.
    if (size >= 0xFFFFFFFFu - sizeof(MemoryBlockHeader)) return nullptr;
    void* raw = MemoryManager_HeapAlloc(size + sizeof(MemoryBlockHeader));
    if (raw == nullptr) MemoryManager_OutOfMemory(size);
    auto* header = static_cast<MemoryBlockHeader*>(raw);
    header->size = static_cast<uint32_t>(size);
    header->magic1 = kMemoryMagic1;
    header->magic2 = kMemoryMagic2;
    header->reserved = 0;
    g_totalBytes += static_cast<int64_t>(size);
    ++g_totalBlocks;
    result = header + 1;
  }
  if (clear) std::memset(result, 0, size);
  return result;
}

// Fast path: a cell from this thread's magazine, or null. A magazine holds cells only once the pools
// are on, and they are never switched off again.
inline void* TakeCached(size_t size, bool clear) {
  int cls;
  if (size - 1 < 256) cls = ClassOfSmall(size);
  else if (size == 16384) cls = kClasses - 1;
  else return nullptr;
  Magazine& m = t_cache.mag[cls];
  void* cell = m.head;
  if (cell == nullptr) return nullptr;
  m.head = NextOf(cell);
  ++m.room;
  if (clear) std::memset(cell, 0, kCellBytes[cls]);
  return cell;
}

// A headed block grown through the heap's own resize, which extends it in place where it can
// (at the heap's top, or a mapped block by remapping) instead of taking a new block above it: a
// grown block laid above the one it replaces leaves the heap's top far beyond the final size, and
// the C library hands such a top back to the system when the structure goes, so the next build
// faults in every page again. The new bytes are cleared, the tag is not carried over.
void* GrowHeaded(void* block, size_t capacity, size_t size) {
  // The header's size field is 32 bits wide.
  if (size >= 0xFFFFFFFFu - sizeof(MemoryBlockHeader)) return nullptr;
  auto* header = static_cast<MemoryBlockHeader*>(block) - 1;
  void* raw = MemoryManager_HeapResize(header, capacity + sizeof(MemoryBlockHeader), size + sizeof(MemoryBlockHeader));
  if (raw == nullptr) MemoryManager_OutOfMemory(size);
  header = static_cast<MemoryBlockHeader*>(raw);
  header->size = static_cast<uint32_t>(size);
  header->reserved = 0;
  std::memset(reinterpret_cast<char*>(header + 1) + capacity, 0, size - capacity);
  Locked lock;
  g_totalBytes += static_cast<int64_t>(size - capacity);
  return header + 1;
}

}  // namespace

void* MemoryManager::Allocate(size_t size, const char* /*file*/, int /*line*/, bool clear) {
  if (size == 0) return nullptr;
  if (void* cell = TakeCached(size, clear)) return cell;
  return AllocLocked(size, clear);
}

void* MemoryManager::AllocCore(size_t size, const char* /*file*/, int /*line*/, bool clear) {
  if (void* cell = TakeCached(size, clear)) return cell;
  return AllocLocked(size, clear);
}

void* MemoryManager::PoolAlloc(size_t size, bool clear) {
  if (!g_poolsInitialised) {
    if (!g_poolsEnabled.load(std::memory_order_relaxed)) return nullptr;
    if (g_ranges == nullptr) {
      g_ranges = static_cast<uintptr_t*>(std::malloc(16 * 2 * sizeof(uintptr_t)));
      if (g_ranges == nullptr) MemoryManager_OutOfMemory(16 * 2 * sizeof(uintptr_t));
      g_rangeCapacity = 16;
      g_rangeCount = 0;
    }
    for (CBucketBase* pool : kSharedPools) pool->Reset();
    g_poolsInitialised = true;
  }
  if (size <= 8) return TakeCellLocked(0, clear);
  if (size <= 256) return TakeCellLocked(ClassOfSmall(size), clear);
  if (size == 16384) return TakeCellLocked(kClasses - 1, clear);
  return nullptr;
}

void* MemoryManager::Reallocate(void* block, size_t size, const char* file, int line) {
  if (block == nullptr) {
    if (size == 0) return nullptr;
    return AllocCore(size, file, line, true);
  }
  size_t capacity;
  bool headed = false;
  {
    Locked lock;
    if (CBucketBase* pool = FindPoolUnlocked(block)) {
      capacity = pool->CellSize();
    } else if (HasMagics(block)) {
      capacity = ReadWord(static_cast<char*>(block) - sizeof(MemoryBlockHeader));
      headed = true;
    } else if (AlignedBackOffset(block) >= 0) {
      // The raw word, top bit included: such a block is always handed back unchanged.
      capacity = ReadWord(static_cast<char*>(block) - sizeof(uint32_t));
    } else {
      DebugConsole.Output("Why are we reallocing a block that we didn't alloc?!\n");
      return nullptr;
    }
  }
  if (capacity >= size) return block;  // blocks never shrink
  if (headed && size > 256 && size != 16384) return GrowHeaded(block, capacity, size);
  void* grown = AllocCore(size, file, line, true);
  if (grown == nullptr) return nullptr;  // too large for a header: the old block stays valid
  std::memcpy(grown, block, std::min(size, capacity));
  Release(block);
  return grown;
}

namespace {

// Release past the fast path: a full magazine, a block this thread has not looked up yet, or no cell.
__attribute__((noinline)) void ReleaseLocked(void* block) {
  Locked lock;
  const auto a = reinterpret_cast<uintptr_t>(block);
  const RangeMemo& m = MemoFor(t_cache, a);
  if (a - m.start1 <= m.span) {
    PutCellLocked(m.cls, block);
    return;
  }
  if (CBucketBase* pool = FindPoolUnlocked(block)) {
    // Only registered pools are in the range table, and their Free always takes the cell.
    const int cls = ClassOfPool(pool);
    RememberLastRange(a, cls);
    PutCellLocked(cls, block);
    return;
  }
  if (HasMagics(block)) {
    auto* header = static_cast<MemoryBlockHeader*>(block) - 1;
    g_totalBytes -= header->size;
    --g_totalBlocks;
    MemoryManager_HeapFree(header);
    return;
  }
  if (AlignedBackOffset(block) >= 0) return;
  std::free(block);
}

}  // namespace

void MemoryManager::Release(void* block) {
  if (block == nullptr) return;
  // Fast path: a cell of a block this thread has looked up before, into its magazine.
  const auto a = reinterpret_cast<uintptr_t>(block);
  ThreadCache& c = t_cache;
  const RangeMemo& m = MemoFor(c, a);
  if (a - m.start1 <= m.span) {
    Magazine& mag = c.mag[m.cls];
    if (mag.room != 0) {
      --mag.room;
      void* head = mag.head;
      if (head == nullptr) mag.tail = block;
      NextOf(block) = head;
      mag.head = block;
      return;
    }
  }
  ReleaseLocked(block);
}

size_t MemoryManager::BlockCapacity(const void* block) {
  if (block == nullptr) return 0;
  Locked lock;
  if (CBucketBase* pool = FindPoolUnlocked(block)) return pool->CellSize();
  if (HasMagics(block)) return ReadWord(static_cast<const char*>(block) - sizeof(MemoryBlockHeader));
  return 0;
}

void MemoryManager::SetBlockTag(void* block, uint32_t tag) {
  if (block == nullptr) return;
  Locked lock;
  if (FindPoolUnlocked(block) != nullptr || !HasMagics(block)) return;
  (static_cast<MemoryBlockHeader*>(block) - 1)->reserved = tag;
}

uint32_t MemoryManager::BlockTag(const void* block) {
  if (block == nullptr) return 0;
  Locked lock;
  if (FindPoolUnlocked(block) != nullptr || !HasMagics(block)) return 0;
  return (static_cast<const MemoryBlockHeader*>(block) - 1)->reserved;
}

bool MemoryManager::IsOwnBlock(const void* p) {
  if (p == nullptr) return false;
  Locked lock;
  return HasMagics(p) || AlignedBackOffset(p) >= 0;
}

void MemoryManager::EnablePools() {
  g_poolsEnabled.store(true, std::memory_order_relaxed);
  EnsureLock();
}

bool MemoryManager::PoolsEnabled() { return g_poolsEnabled.load(std::memory_order_relaxed); }

void MemoryManager::PrintTotal() {
  int64_t total = TotalBytes();
  DebugConsole.Output("Total memory used = %d(0x%08lx) bytes\n", static_cast<int>(total),
                      static_cast<unsigned long>(total));
}

void MemoryManager::NextFrame() { g_frameCounter.fetch_add(1, std::memory_order_relaxed); }

void MemoryManager::MarkMainLoop() {}

void MemoryManager::Unlock() {
  if (g_lockReady.load(std::memory_order_acquire)) g_lock.Unlock();
}

void MemoryManager::AddPoolRange(void* block, void* lastDataByte) {
  Locked lock;
  AddPoolRangeUnlocked(block, lastDataByte);
}

CBucketBase* MemoryManager::FindPool(const void* address) {
  Locked lock;
  return FindPoolUnlocked(address);
}

int64_t MemoryManager::TotalBytes() {
  Locked lock;
  return g_totalBytes;
}

int64_t MemoryManager::TotalBlocks() {
  Locked lock;
  return g_totalBlocks;
}

void* Memory_Alloc(size_t size) { return MemoryManager::Allocate(size, __FILE__, __LINE__, false); }
void* Memory_Realloc(void* block, size_t size) { return MemoryManager::Reallocate(block, size, __FILE__, __LINE__); }
void Memory_Free(void* block) { MemoryManager::Release(block); }
void Memory_Free2(void* block) { MemoryManager::Release(block); }

void Memory_PushTag(const char* /*label*/) {}
void Memory_PopTag() {}

void MemoryManager_OutOfMemory(size_t size) {
  if (!g_ConsoleSettings.headless) Platform_ShowMessageBox("Out of Memory!", "Fatal Memory Error");
  std::printf("Out of Memory allocating %zu bytes\n", size);
  std::fflush(stdout);
  std::_Exit(-1);
}

void MemoryManager_FlushThreadCache() {
  Locked lock;
  FlushAll(t_cache);
}

int32_t MemoryManager_ThreadCachedCells(const CBucketBase* pool) {
  const int cls = ClassOfPool(pool);
  const ThreadCache& c = t_cache;
  if (cls < 0 || !c.ready || c.retired) return 0;
  return static_cast<int32_t>(kMagazineLimit[cls] - c.mag[cls].room);
}

// Private to the script-object runtime, which runs on the main thread only: no lock.
void* PropertyCellPool_Take() { return g_propertyCells.Take(false); }
void PropertyCellPool_Give(void* cell) { g_propertyCells.Free(cell); }
void PropertyCellPool_Grow() { g_propertyCells.AddBlock(); }
