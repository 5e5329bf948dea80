// Buffer ids: slots of the buffer table. Runner code (saved games, networking, audio buffer sounds,
// the debugger link) creates, finds and deletes buffers through these routines as the builtins do.
#pragma once
#include <cstdint>

class IBuffer;
struct RValue;

struct BufferTableRecord {
  int32_t capacity;  // 0 at first, then 32, doubling
  IBuffer** buffers;  // null: a free slot
};
extern BufferTableRecord BufferTable;

// The first empty slot, growing the table when there is none.
int32_t Buffer_FindFreeSlot();
// A buffer_fast (type 3) or standard buffer (0, 1, 2, 4) in the first free slot; any other type is
// the fatal error and gives -1.
int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment);
// Puts a buffer made elsewhere into the first free slot; its id.
int32_t Buffer_Add(IBuffer* buffer);
// Null for an index outside the table or an empty slot.
IBuffer* Buffer_Get(int32_t index);
// A fixed standard buffer of alignment 1 over the memory, in the first free slot.
int32_t Buffer_WrapMemory(void* memory, int32_t size, bool owns);
// Deletes the buffer of the slot (no in-use check) and empties the slot.
void Buffer_DeleteIndex(int32_t index);
// Write on the buffer of the index; -1 with the non-fatal "Illegal Buffer Index" for a bad index.
int32_t Buffer_WriteByIndex(int32_t index, int32_t dataType, RValue* value);
// Deletes every buffer; the table keeps its capacity.
void Buffer_FreeAll();

// Registers the buffer builtins.
void Buffer_RegisterFunctions();
