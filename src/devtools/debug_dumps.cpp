/*
 * Answers a debugger's requests to look at and change live data. The senders read a count and its
 * entries, then write a reply whose counts and echoed ids tell the receiver how much follows, so
 * the order of the writes is the format. Structure dumps and single-cell writes find their target
 * through the same slot lookup under DsLock and number the items alike, so a position seen in a
 * dump can be used for a write.
 */
#include "devtools/debug_dumps.h"

#include <string>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_core.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"
#include "devtools/debug_values.h"
#include "devtools/debug_wire.h"
#include "gfx/batch.h"
#include "gfx/device_texture.h"
#include "gfx/readback.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"
#include "vm/vm_breakpoints.h"
#include "vm/vm_debug_run.h"

// The caller must then write the answered number of items from the adjusted *start. With 120
// items, start 100 sends 20, start 200 sends 0, and start -1 becomes 0 but sends none, as 120 is
// over the page limit of 50. The total goes out in each case, so the receiver can ask for pages.
int32_t Debug_WritePageCount(DebugWriter& w, int32_t total, int32_t* start) {
  if (total < 0) total = 0;
  w.U32(static_cast<uint32_t>(total));
  int32_t sent = 0;
  if (*start < 0) {
    *start = 0;
    sent = total <= kDebugPageItems ? total : 0;
  } else {
    const int64_t left = static_cast<int64_t>(total) - *start;
    sent = static_cast<int32_t>(left < 0 ? 0 : (left > kDebugPageItems ? kDebugPageItems : left));
  }
  w.U32(static_cast<uint32_t>(sent));
  return sent;
}

namespace {

// Gives an untyped slot, which the caller must cast by the same kind while it still holds DsLock.
void* SlotOf(int32_t kind, int32_t id) {
  // Indexed by DebugDsKind, so the order here must follow that enum.
  static constexpr int32_t kTableKind[] = {kDsKindList, kDsKindMap,      kDsKindStack,
                                           kDsKindQueue, kDsKindPriority, kDsKindGrid};
  if (kind < 0 || kind > kDebugDsGrid) return nullptr;
  DsSlotTable* table = Ds_TableOfKind(kTableKind[kind]);
  return table != nullptr ? table->Get(id) : nullptr;
}

// The start is reached by stepping over that many entries, so later pages cost a longer walk.
// Debug_WritePageCount may raise the local start from negative to 0 before the walk uses it.
void DumpMap(DebugWriter& w, DsMap* map, int32_t start) {
  const int32_t sent = Debug_WritePageCount(w, map->GetCount(), &start);
  DsMapEntry* e = map->FindFirst();
  for (int32_t i = 0; i < start && e != nullptr; ++i) e = map->Next(e);
  for (int32_t i = 0; i < sent; ++i) {
    if (e == nullptr) {
      DebugConsole.Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", map->GetCount(), start, sent);
      continue;
    }
    Debug_WriteValue(w, &e->key);
    Debug_WriteValue(w, &e->value);
    e = map->Next(e);
  }
}

// Pages by columns, not by cells: start 3 sends column 3 alone, and a start at or past the width
// sends none. A negative start sends the whole grid up to 400 cells, so 20 by 20 goes out and 21
// by 20 answers 0 columns.
void DumpGrid(DebugWriter& w, DsGrid* grid, int32_t start) {
  const int32_t width = grid->Width();
  const int32_t height = grid->Height();
  w.U32(static_cast<uint32_t>(width));
  w.U32(static_cast<uint32_t>(height));
  int32_t first = 0;
  int32_t columns = 0;
  if (start < 0) {
    // Multiplied in 64 bits, since two large sides could overflow 32 bits and pass as small.
    columns = static_cast<int64_t>(width) * height <= kDebugGridCells ? width : 0;
  } else if (start < width) {
    first = start;
    columns = 1;
  }
  w.U32(static_cast<uint32_t>(columns));
  for (int32_t x = first; x < first + columns; ++x) {
    for (int32_t y = 0; y < height; ++y) Debug_WriteValue(w, grid->Cell(x, y));
  }
}

}  // namespace

// The three echoed words go out before anything is checked, so a failed request can still be
// matched to its reply. A kind outside the enum ends the reply there.
void Debug_WriteDataStructure(DebugWriter& w, int32_t kind, int32_t id, int32_t start) {
  w.U32(static_cast<uint32_t>(kind));
  w.U32(static_cast<uint32_t>(id));
  w.U32(static_cast<uint32_t>(start < 0 ? 0 : start));
  if (kind < 0 || kind > kDebugDsGrid) return;
  // Maps may be touched by asynchronous workers; the other kinds only by this thread.
  DsLock lock;
  void* slot = SlotOf(kind, id);
  if (slot == nullptr) {
    w.U32(0xFFFFFFFFu);
    return;
  }
  switch (kind) {
    case kDebugDsList: {
      auto* list = static_cast<CDS_List*>(slot);
      const int32_t sent = Debug_WritePageCount(w, list->GetCount(), &start);
      for (int32_t i = 0; i < sent; ++i) Debug_WriteValue(w, list->GetItem(start + i));
      break;
    }
    case kDebugDsMap:
      DumpMap(w, static_cast<DsMap*>(slot), start);
      break;
    case kDebugDsStack: {
      auto* stack = static_cast<CDS_Stack*>(slot);
      const int32_t sent = Debug_WritePageCount(w, stack->GetCount(), &start);
      RValue* top = stack->Top();
      // Item 0 is the top and later items lie below it in memory, so start 2 begins with the third
      // from the top. An empty stack sends 0 items, and its top pointer is not used.
      for (int32_t i = 0; i < sent; ++i) Debug_WriteValue(w, top - (start + i));
      break;
    }
    case kDebugDsQueue: {
      auto* queue = static_cast<CDS_Queue*>(slot);
      const int32_t sent = Debug_WritePageCount(w, queue->GetCount(), &start);
      RValue* head = queue->Head();
      for (int32_t i = 0; i < sent; ++i) Debug_WriteValue(w, head + start + i);
      break;
    }
    case kDebugDsPriority: {
      auto* priority = static_cast<CDS_Priority*>(slot);
      const int32_t sent = Debug_WritePageCount(w, priority->GetCount(), &start);
      for (int32_t i = 0; i < sent; ++i) {
        // Each counted item is a pair: the value, then its priority as a double.
        Debug_WriteValue(w, priority->ValueAt(start + i));
        w.F64(priority->PriorityAt(start + i)->real);
      }
      break;
    }
    case kDebugDsGrid:
      DumpGrid(w, static_cast<DsGrid*>(slot), start);
      break;
    default:
      break;
  }
}

void Debug_SendDataStructures(DebugReader& in, DebugWriter& out) {
  const uint32_t n = Debug_CountHeld(in.U32(), in, 12);
  out.U32(n);
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t kind = in.S32();
    const int32_t id = in.S32();
    const int32_t start = in.S32();
    Debug_WriteDataStructure(out, kind, id, start);
  }
}

// The order is part of the reply and differs from DebugDsKind: here the stack comes before the
// map.
void Debug_WriteDsCounts(DebugWriter& w) {
  w.U32(static_cast<uint32_t>(DsListTable.count));
  w.U32(static_cast<uint32_t>(DsStackTable.count));
  w.U32(static_cast<uint32_t>(DsMapTable.count));
  w.U32(static_cast<uint32_t>(DsQueueTable.count));
  w.U32(static_cast<uint32_t>(DsPriorityTable.count));
  w.U32(static_cast<uint32_t>(DsGridTable.count));
}

// Pages by whole rows, and each row sent brings all its cells. With 25 rows, a first row of 20
// sends 5, and a negative one sends none because 25 is over the limit of 10.
void Debug_SendArrayRows(DebugReader& in, DebugWriter& out) {
  const uint32_t n = Debug_CountHeld(in.U32(), in, 12);
  out.U32(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t handle = in.U64();
    const int32_t firstRow = in.S32();
    ValueArray* a = DebugHandles_Array(handle);
    // A handle that gives no array counts as 0 rows, so its header fields still go out and the
    // next answer keeps its place.
    const int32_t rows = a != nullptr && a->rows != nullptr && a->rowCount > 0 ? a->rowCount : 0;
    int32_t first = 0;
    int32_t sent = 0;
    if (firstRow < 0) {
      sent = rows <= kDebugArrayRows ? rows : 0;
    } else {
      first = firstRow;
      const int64_t left = static_cast<int64_t>(rows) - firstRow;
      sent = static_cast<int32_t>(left < 0 ? 0 : (left > kDebugArrayRows ? kDebugArrayRows : left));
    }
    out.U64(handle);
    out.U32(static_cast<uint32_t>(rows));
    out.U32(static_cast<uint32_t>(first));
    out.U32(static_cast<uint32_t>(sent));
    for (int32_t r = first; r < first + sent; ++r) {
      const ArrayRow& row = a->rows[r];
      const int32_t length = row.cells != nullptr && row.length > 0 ? row.length : 0;
      out.U32(static_cast<uint32_t>(length));
      for (int32_t c = 0; c < length; ++c) Debug_WriteValue(out, &row.cells[c]);
    }
  }
}

void Debug_SendBufferPages(DebugReader& in, DebugWriter& out, int32_t requestBuffer) {
  const int32_t asked = in.S32();
  // A negative count becomes 0 before the cast, which would turn -1 into about four billion.
  const uint32_t n = Debug_CountHeld(asked < 0 ? 0 : static_cast<uint32_t>(asked), in, 8);
  out.U32(n);
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t id = in.S32();
    const uint32_t page = in.U32();
    out.U32(static_cast<uint32_t>(id));
    IBuffer* b = id != requestBuffer ? Buffer_Get(id) : nullptr;
    if (b == nullptr) {
      out.U32(0xFFFFFFFFu);
      continue;
    }
    const int64_t size = b->size > 0 && b->GetDataPtr() != nullptr ? b->size : 0;
    // In 64 bits: a large page number must not wrap back into the buffer.
    int64_t offset = static_cast<int64_t>(page) * kDebugBufferPage;
    // A page past the end gives the last page instead: for 2500 bytes, page 9 asks for offset 9216
    // and gets 2499 / 1024 * 1024 = 2048, with 452 bytes to send. The offset written below tells
    // the receiver which page it got.
    if (offset >= size) offset = size > 0 ? (size - 1) / kDebugBufferPage * kDebugBufferPage : 0;
    int64_t length = size - offset;
    if (length > kDebugBufferPage) length = kDebugBufferPage;
    if (length < 0) length = 0;
    out.U32(static_cast<uint32_t>(b->size));
    out.U32(static_cast<uint32_t>(b->type));
    out.U32(static_cast<uint32_t>(b->alignment));
    out.U32(static_cast<uint32_t>(b->position));
    out.U32(static_cast<uint32_t>(offset));
    out.U32(static_cast<uint32_t>(length));
    if (length > 0) out.Raw(b->GetDataPtr() + offset, static_cast<size_t>(length));
  }
}

// Each case only finds the cell, or leaves it null when the index is out of range; one store at
// the end does the writing. Stack indexes count from the top and queue indexes from the head, as
// in the dumps, and y matters for grids alone.
bool Debug_SetCell(int32_t kind, int32_t id, int64_t index, int64_t y, const RValue* value) {
  if (kind < 0 || kind > kDebugDsGrid) return false;
  DsLock lock;
  void* slot = SlotOf(kind, id);
  if (slot == nullptr || index < 0) return false;
  RValue* cell = nullptr;
  switch (kind) {
    case kDebugDsList: {
      auto* list = static_cast<CDS_List*>(slot);
      if (index < list->GetCount()) cell = list->GetItem(static_cast<int32_t>(index));
      break;
    }
    case kDebugDsMap: {
      auto* map = static_cast<DsMap*>(slot);
      if (index >= map->GetCount()) break;
      DsMapEntry* e = map->FindFirst();
      // The same walk as in DumpMap, so the index is the pair's position in the dump. The key
      // stays as it is.
      for (int64_t i = 0; i < index && e != nullptr; ++i) e = map->Next(e);
      if (e != nullptr) cell = &e->value;
      break;
    }
    case kDebugDsStack: {
      auto* stack = static_cast<CDS_Stack*>(slot);
      if (index < stack->GetCount()) cell = stack->Top() - index;
      break;
    }
    case kDebugDsQueue: {
      auto* queue = static_cast<CDS_Queue*>(slot);
      if (index < queue->GetCount()) cell = queue->Head() + index;
      break;
    }
    case kDebugDsPriority: {
      auto* priority = static_cast<CDS_Priority*>(slot);
      if (index < priority->GetCount()) cell = priority->ValueAt(static_cast<int32_t>(index));
      break;
    }
    case kDebugDsGrid: {
      auto* grid = static_cast<DsGrid*>(slot);
      if (grid->Inside(index, y)) cell = grid->Cell(index, y);
      break;
    }
    default:
      break;
  }
  if (cell == nullptr) return false;
  Ds_Store(cell, value, false);
  return true;
}

void Debug_SetVariable(DebugReader& in, DebugWriter& out) {
  const int32_t kind = in.S32();
  const int32_t id = in.S32();
  const uint32_t index = in.U32();
  const uint32_t y = in.U32();
  const uint32_t type = in.U32();
  // Made a complete real first, so that it is a valid value whichever branch fills it. Type 1 is
  // read as a string and any other type as a double.
  RValue value;
  value.v64 = 0;
  value.flags = 0;
  value.kind = VALUE_REAL;
  if (type == 1) {
    const std::string text = in.String();
    Value_CreateString(&value, text.c_str());
  } else {
    value.real = in.F64();
  }
  // The indexes are unsigned on the wire: a huge one is out of range, never a negative place.
  const bool written = Debug_SetCell(kind, id, index, y, &value);
  Value_Free(&value);
  out.U32(written ? 1u : 0u);
}

void Debug_SendSurfacePixels(DebugReader& in, DebugWriter& out) {
  const int32_t asked = in.S32();
  const uint32_t n = Debug_CountHeld(asked < 0 ? 0 : static_cast<uint32_t>(asked), in, 8);
  out.U32(n);
  // Drawing still queued must reach the device first, or the pixels read back would lack it.
  if (n > 0) GraphicsFlush();
  for (uint32_t k = 0; k < n; ++k) {
    const int32_t id = in.S32();
    const bool texture = in.U32() != 0;
    int32_t surface = -1;
    int32_t textureId = id;
    if (!texture) {
      surface = id;
      textureId = Surface_Exists(id) ? Surface_GetTexture(id) : -1;
    }
    DeviceTexture* t = textureId >= 0 ? Texture_GetDeviceTexture(textureId) : nullptr;
    uint32_t* pixels = t != nullptr && t->width > 0 && t->height > 0
                           ? Graphics_Texture_ReadPixels(t, 0, 0, t->width, t->height)
                           : nullptr;
    // A failed request is answered by this single word, with no size or pixels after it.
    if (pixels == nullptr) {
      out.S32(-1);
      continue;
    }
    const uint64_t bytes = static_cast<uint64_t>(t->width) * static_cast<uint64_t>(t->height) * 4;
    out.S32(textureId);
    out.S32(surface);
    out.U32(static_cast<uint32_t>(t->width));
    out.U32(static_cast<uint32_t>(t->height));
    out.U32(static_cast<uint32_t>(bytes));
    out.Raw(pixels, static_cast<size_t>(bytes));
    // The pixels are this function's to free, once for each successful read.
    Memory_Free(pixels);
  }
}

void Debug_SetBreakpoints(DebugReader& in) {
  // The smallest possible entry: 8 bytes of handle and 4 of the switch make 12, and the
  // condition's length word makes 16. The condition's own bytes are limited separately below.
  const uint32_t n = Debug_CountHeld(in.U32(), in, Version2Mode ? 16 : 12);
  VMDebug_MarkBreakpointsReceived();
  for (uint32_t k = 0; k < n; ++k) {
    const uint64_t address = in.U64();
    const bool on = in.U32() != 0;
    std::string condition;
    if (Version2Mode) {
      const uint32_t length = in.U32();
      // The condition is kept as sent; only what the request holds is taken.
      const size_t have = in.Remaining() < length ? in.Remaining() : length;
      condition.resize(have);
      for (size_t i = 0; i < have; ++i) condition[i] = static_cast<char>(in.U8());
    }
    // The debugger names places by code handles; a handle of no listed unit is refused.
    int32_t offset = 0;
    const CCode* unit = Debug_CodeFromHandle(address, &offset);
    // Skipped only after the whole entry has been read, so the reader stands at the start of the
    // next one.
    if (unit == nullptr) continue;
    const uint64_t place = VMCode_Address(unit->m_bytecode, offset);
    if (on) {
      Breakpoint_Set(place, static_cast<int32_t>(condition.size()),
                     reinterpret_cast<const uint8_t*>(condition.data()));
    } else {
      Breakpoint_Clear(place);
    }
  }
}
