// The runner's allocator: small blocks from fixed-size cell pools, every other block from the heap
// behind a 16-byte header. One recursive lock makes it usable from every thread; small cells mostly
// move through per-thread caches that need no lock.
#pragma once
#include <cstddef>
#include <cstdint>

// Header in front of every heap block the manager hands out.
struct MemoryBlockHeader {
  uint32_t size;     // the size the caller asked for
  uint32_t magic1;   // 0xDEADC0DE
  uint32_t magic2;   // 0xBAADB00B
  uint32_t reserved; // 0
};
static_assert(sizeof(MemoryBlockHeader) == 16);

constexpr uint32_t kMemoryMagic1 = 0xDEADC0DEu;
constexpr uint32_t kMemoryMagic2 = 0xBAADB00Bu;

// A pool of cells of one size. Blocks are never returned to the system.
class CBucketBase {
 public:
  virtual void Reset() = 0;
  virtual void Verify() = 0;
  virtual size_t CellSize() const = 0;
  virtual bool Free(void* cell) = 0;

  void* m_blocks = nullptr;    // singly linked list of blocks
  void* m_freeList = nullptr;  // threaded through the first word of each free cell
  int32_t m_used = 0;  // cells off the free list: handed out, or held in threads' caches
  int32_t m_free = 0;

 protected:
  ~CBucketBase() = default;
};

class MemoryManager {
 public:
  static void* Allocate(size_t size, const char* file, int line, bool clear);
  static void* AllocCore(size_t size, const char* file, int line, bool clear);
  // A cell of the matching shared pool, or null. Called with the lock held (AllocCore's locked path).
  static void* PoolAlloc(size_t size, bool clear);
  static void* Reallocate(void* block, size_t size, const char* file, int line);
  // Reallocates the block a pointer field holds and stores the result back into the field.
  template <typename T>
  static void ResizeField(T** field, size_t size, const char* file, int line) {
    *field = static_cast<T*>(Reallocate(*field, size, file, line));
  }
  static void Release(void* block);
  static bool IsOwnBlock(const void* p);
  // Bytes a block can hold without moving (a cell's size, a headed block's size); 0 for null and
  // for blocks the manager cannot size. Growable arrays use it to grow by a factor.
  static size_t BlockCapacity(const void* block);
  // A word of the caller's kept in a headed block's header (0 when made, and for cells, which
  // have no header); lets an owner recognise blocks it made itself.
  static void SetBlockTag(void* block, uint32_t tag);
  static uint32_t BlockTag(const void* block);

  static void EnablePools();
  static bool PoolsEnabled();
  static void PrintTotal();
  static void NextFrame();
  static void MarkMainLoop();
  static void Unlock();

  static void AddPoolRange(void* block, void* lastDataByte);
  static CBucketBase* FindPool(const void* address);

  // Totals of headed blocks (requested sizes; pooled cells are not counted).
  static int64_t TotalBytes();
  static int64_t TotalBlocks();
};

// Shorthands most runtime code calls.
void* Memory_Alloc(size_t size);
void* Memory_Realloc(void* block, size_t size);
void Memory_Free(void* block);
void Memory_Free2(void* block);

// Hooks around labelled allocations; they do nothing.
void Memory_PushTag(const char* label);
void Memory_PopTag();

// The process's out-of-memory handler: reports the size and ends the process with exit code -1.
[[noreturn]] void MemoryManager_OutOfMemory(size_t size);
// Unless headless, it first shows "Out of Memory!" in a desktop message box.
// Each thread keeps small caches of free cells of the shared pools (see memory_manager.cpp); a
// pool's used/free counts include the cells in those caches as used. Test seams: give the calling
// thread's cached cells back to their pools, and count the cells of a pool it holds.
void MemoryManager_FlushThreadCache();
int32_t MemoryManager_ThreadCachedCells(const CBucketBase* pool);
// The heap headed blocks come from (platform/page_heap.h: malloc, large blocks on kept pages). It
// sits in a file of its own, so a test program can link its own in place of it and make the heap fail.
void* MemoryManager_HeapAlloc(size_t size);
// Grows a block of that heap (oldSize bytes) in place where it can, else moves it, like realloc;
// null leaves the block as it was.
void* MemoryManager_HeapResize(void* block, size_t oldSize, size_t size);
void MemoryManager_HeapFree(void* block);

// The pool of 16-byte value cells of script-object property maps (not in the range table).
void* PropertyCellPool_Take();
void PropertyCellPool_Give(void* cell);
void PropertyCellPool_Grow();

#define MEMORY_ALLOC(size, clear) MemoryManager::Allocate((size), __FILE__, __LINE__, (clear))
