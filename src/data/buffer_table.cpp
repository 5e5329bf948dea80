/*
 * Keeps the array that turns buffer ids into buffers. An id is a slot number and the lowest empty
 * slot is taken first, so the id of a deleted buffer soon names a new one. Creating and wrapping
 * both end in Buffer_Add, after which the table holds the buffer until Buffer_DeleteIndex removes
 * it.
 */
#include "data/buffer_table.h"

#include <cstring>

#include "data/buffer.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"

BufferTableRecord BufferTable = {0, nullptr};

int32_t Buffer_FindFreeSlot() {
  for (int32_t i = 0; i < BufferTable.capacity; ++i) {
    if (BufferTable.buffers[i] == nullptr) return i;
  }
  const int32_t first = BufferTable.capacity;
  // The table goes from 0 to 32, then 64, 128 and so on. The first new slot is the old capacity.
  const int32_t grown = first == 0 ? 32 : first * 2;
  // New memory from the reallocation is zero: the new slots are empty.
  void* block = MemoryManager::Reallocate(BufferTable.buffers, static_cast<size_t>(grown) * sizeof(IBuffer*),
                                          __FILE__, __LINE__);
  if (block == nullptr) MemoryManager_OutOfMemory(static_cast<size_t>(grown) * sizeof(IBuffer*));
  BufferTable.buffers = static_cast<IBuffer**>(block);
  // A block that was already large enough comes back unchanged, with whatever it held.
  std::memset(BufferTable.buffers + first, 0, static_cast<size_t>(grown - first) * sizeof(IBuffer*));
  BufferTable.capacity = grown;
  return first;
}

int32_t Buffer_Add(IBuffer* buffer) {
  const int32_t slot = Buffer_FindFreeSlot();
  BufferTable.buffers[slot] = buffer;
  return slot;
}

int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment) {
  // The cast lets one comparison catch negative types too: -1 becomes 4294967295.
  if (static_cast<uint32_t>(type) > kBufferVertex) {
    Error_Raise("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                "buffer_vbuffer");
    return -1;
  }
  IBuffer* buffer;
  if (type == kBufferFast) buffer = new Buffer_Fast(size, type, alignment);
  else buffer = new Buffer_Standard(size, type, alignment);
  return Buffer_Add(buffer);
}

IBuffer* Buffer_Get(int32_t index) {
  if (index < 0 || index >= BufferTable.capacity) return nullptr;
  return BufferTable.buffers[index];
}

int32_t Buffer_WrapMemory(void* memory, int32_t size, bool owns) {
  return Buffer_Add(new Buffer_Standard(memory, size, kBufferFixed, 1, owns));
}

void Buffer_DeleteIndex(int32_t index) {
  IBuffer* buffer = Buffer_Get(index);
  if (buffer == nullptr) return;
  // The slot is emptied before the delete, so a lookup made during destruction finds null and not
  // a half-destroyed buffer.
  BufferTable.buffers[index] = nullptr;
  delete buffer;
}

int32_t Buffer_WriteByIndex(int32_t index, int32_t dataType, RValue* value) {
  IBuffer* buffer = Buffer_Get(index);
  if (buffer == nullptr) {
    Error_Report("Illegal Buffer Index", false);
    return -1;
  }
  return buffer->Write(dataType, value);
}

void Buffer_FreeAll() {
  // Empty slots are passed over by Buffer_DeleteIndex, and buffers still in use are deleted too.
  for (int32_t i = 0; i < BufferTable.capacity; ++i) Buffer_DeleteIndex(i);
}
