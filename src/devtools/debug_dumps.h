// The debugger's views of data: data structures by page, array rows, buffer pages, and the writes
// of single cells. Every start, count and index is held inside the structure it names.
#pragma once
#include <cstdint>

class DebugReader;
class DebugWriter;
struct RValue;

// The structure kinds of the dump and set-cell requests.
enum DebugDsKind : int32_t {
  kDebugDsList = 0,
  kDebugDsMap = 1,
  kDebugDsStack = 2,
  kDebugDsQueue = 3,
  kDebugDsPriority = 4,
  kDebugDsGrid = 5,
};

constexpr int32_t kDebugPageItems = 50;
constexpr int32_t kDebugGridCells = 400;
constexpr int32_t kDebugArrayRows = 10;
constexpr int32_t kDebugBufferPage = 1024;

// u32 total and u32 the number of items sent from *start (a negative start becomes 0 and sends the
// whole structure only when it is small); answers that number.
int32_t Debug_WritePageCount(DebugWriter& w, int32_t total, int32_t* start);

// One dump of command 13: u32 kind, u32 id, u32 start (0 when negative), then the structure's page;
// u32 0xFFFFFFFF after the three words when the id names none.
void Debug_WriteDataStructure(DebugWriter& w, int32_t kind, int32_t id, int32_t start);
// Command 13: u32 n requests {kind, id, start}.
void Debug_SendDataStructures(DebugReader& in, DebugWriter& out);
// The six slot counts: list, stack, map, queue, priority, grid.
void Debug_WriteDsCounts(DebugWriter& w);

// Command 12: u32 n requests {u64 array handle, s32 first row}.
void Debug_SendArrayRows(DebugReader& in, DebugWriter& out);

// Command 16: s32 n requests {s32 buffer id, u32 page}. The buffer that wraps the request itself
// (requestBuffer, -1 when none) counts as no buffer.
void Debug_SendBufferPages(DebugReader& in, DebugWriter& out, int32_t requestBuffer);

// Command 17's targets: the value goes into the cell; false (nothing written) for a bad kind, id or
// index.
bool Debug_SetCell(int32_t kind, int32_t id, int64_t index, int64_t y, const RValue* value);
// Command 17: u32 kind, u32 id, u32 index, u32 y, u32 value type, then a debugger string (type 1)
// or an f64; answers u32 1 when written, else 0.
void Debug_SetVariable(DebugReader& in, DebugWriter& out);

// Command 18: s32 n requests {u32 id, u32 texture flag}; per request the texture and surface ids,
// the size, the byte count and the pixels read back from the device, or s32 -1.
void Debug_SendSurfacePixels(DebugReader& in, DebugWriter& out);

// Command 9: u32 n entries {u64 code handle, u32 on, and for new-style games u32 length and the
// condition's bytes}; on sets the breakpoint, 0 clears it. No reply.
void Debug_SetBreakpoints(DebugReader& in);
