// The ds_grid builtins over the grid model.
#include "data/ds_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "data/ds_core.h"
#include "data/ds_handlers.h"
#include "data/ds_serialise.h"
#include "data/ds_sort.h"
#include "data/byte_stream.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/strings.h"
#include "runtime/value.h"

// ---------------------------------------------------------------------------------------------
// Builtins

namespace {

// These texts are handed to the grid's max and min methods, which print them when strings and
// numbers were compared with debug checks on. Passing the text in means the grid model needs no
// knowledge of which builtin called it.
const char kWarnMax[] = "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n";
const char kWarnMin[] = "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n";
const char kWarnDiskMin[] =
    "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n";

// The static_cast does no type check, so the table must hold nothing but DsGrid objects. Callers
// test the result for null before they use it.
DsGrid* GridById(int32_t id) { return static_cast<DsGrid*>(DsGridTable.Find(id)); }
DsGrid* GridArg(RValue* args) { return GridById(Arg_GetInt32(args, 0)); }

RZL_BUILTIN(F_DsGridCreate) {
  Result_Real(result, CreateDsGrid(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)));
}

// Destroying an id that has no grid does nothing further, so a second destroy of the same id stops
// at the null test unless the slot has been filled again in between.
RZL_BUILTIN(F_DsGridDestroy) {
  const int32_t id = Arg_GetInt32(args, 0);
  DsGrid* g = GridById(id);
  if (g == nullptr) return;
  // Releases the cells by setting the size to 0 by 0 while the grid object still exists.
  g->Free();
  // The slot must be emptied as well as the object deleted, or the id would still lead to freed
  // memory. An empty slot can be given out again, so a later ds_grid_create may return this same
  // id. Indexing directly is fine because the lookup above has already found a grid under this id.
  DsGridTable.slots[id] = nullptr;
  delete g;
}

RZL_BUILTIN(F_DsGridCopy) {
  auto* dst = static_cast<DsGrid*>(DsGridTable.Get(Arg_GetInt32(args, 0)));
  auto* src = static_cast<DsGrid*>(DsGridTable.Get(Arg_GetInt32(args, 1)));
  // Both lookups come first, so one report covers either id being bad, and the destination stays
  // untouched in that case.
  if (dst == nullptr || src == nullptr) {
    Ds_ReportBadId();
    return;
  }
  dst->Copy(src);
}

RZL_BUILTIN(F_DsGridResize) {
  DsGrid* g = GridArg(args);
  if (g == nullptr) return;
  const int32_t w = Arg_GetInt32(args, 1);
  const int32_t h = Arg_GetInt32(args, 2);
  // Sizes such as 0 by 5 raise an error and leave the grid with its old size and cells. The check
  // belongs to this builtin: SetSize itself accepts 0, and Free depends on that.
  if (w < 1 || h < 1) {
    Error_Raise("Error: Can not resize a grid with a dimension of <=0\n");
    return;
  }
  g->Resize(w, h);
}

RZL_BUILTIN(F_DsGridWidth) {
  // The 0 is stored first so that an id without a grid still gives a number instead of whatever
  // the result held before.
  Result_Real(result, 0);
  if (DsGrid* g = GridArg(args)) Result_Real(result, g->Width());
}

RZL_BUILTIN(F_DsGridHeight) {
  Result_Real(result, 0);
  if (DsGrid* g = GridArg(args)) Result_Real(result, g->Height());
}

RZL_BUILTIN(F_DsGridClear) {
  // The argument is passed on as a whole value without conversion, so a string can fill the grid
  // as well as a number.
  if (DsGrid* g = GridArg(args)) g->Clear(&args[1]);
}

// Writes a cell through the checked path; the old value goes to `old` when given.
void SetChecked(RValue* args, RValue* old) {
  const int32_t id = Arg_GetInt32(args, 0);
  DsGrid* g = GridById(id);
  if (g == nullptr) return;
  const int32_t x = Arg_GetInt32(args, 1);
  const int32_t y = Arg_GetInt32(args, 2);
  // The check has to cover x and y separately, because a bad x can still give a valid index. In a
  // grid 4 wide and 3 high, (4, 0) becomes 4 + 0 * 4 = 4, which is the cell (0, 1), so the write
  // would land in the next row.
  if (!g->Inside(x, y)) {
    OutputConsole.Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", id, x, y, g->Width(),
                         g->Height());
    return;
  }
  // The copy must come before the store, which replaces the cell's value. When the cell is outside
  // the grid this point is not reached and `old` is left as it was.
  if (old != nullptr) Ds_ResultCopy(*old, g->Cell(x, y), 0xFFFFFFFFu);
  Ds_Store(g->Cell(x, y), &args[3], true);
}

RZL_BUILTIN(F_DsGridSet) {
  SetChecked(args, nullptr);
}

// Release mode: no reports, but still no write outside a live grid.
RZL_BUILTIN(F_DsGridSetQuiet) {
  auto* g = static_cast<DsGrid*>(DsGridTable.Get(Arg_GetInt32(args, 0)));
  if (g == nullptr) return;
  const int32_t x = Arg_GetInt32(args, 1);
  const int32_t y = Arg_GetInt32(args, 2);
  if (g->Inside(x, y)) Ds_Store(g->Cell(x, y), &args[3], true);
}

RZL_BUILTIN(F_DsGridSetPre) {
  const int32_t id = Arg_GetInt32(args, 0);
  DsGrid* g = GridById(id);
  if (g == nullptr) return;
  const int32_t x = Arg_GetInt32(args, 1);
  const int32_t y = Arg_GetInt32(args, 2);
  if (!g->Inside(x, y)) {
    OutputConsole.Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", id, x, y, g->Width(),
                         g->Height());
    return;
  }
  // Pre returns the new value, so the result is copied from the argument after the write. A bad id
  // or a cell outside returns earlier and leaves the result alone.
  Ds_Store(g->Cell(x, y), &args[3], true);
  Ds_ResultCopy(result, &args[3], 0xFFFFFFFFu);
}

RZL_BUILTIN(F_DsGridSetPost) {
  // Post returns the value the cell held before the write, which SetChecked copies out for it.
  SetChecked(args, &result);
}

RZL_BUILTIN(F_DsGridGet) {
  const int32_t id = Arg_GetInt32(args, 0);
  DsGrid* g = GridById(id);
  if (g == nullptr) return;
  const int32_t x = Arg_GetInt32(args, 1);
  const int32_t y = Arg_GetInt32(args, 2);
  if (!g->Inside(x, y)) {
    OutputConsole.Output("Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n", id, x, y, g->Width(),
                         g->Height());
    // A read outside gives undefined explicitly, while a bad id returns above without setting the
    // result.
    Result_Undefined(result);
    return;
  }
  Ds_ResultCopy(result, g->Cell(x, y), 0xFFFFFFFFu);
}

RZL_BUILTIN(F_DsGridGetQuiet) {
  auto* g = static_cast<DsGrid*>(DsGridTable.Get(Arg_GetInt32(args, 0)));
  if (g == nullptr) return;
  const int32_t x = Arg_GetInt32(args, 1);
  const int32_t y = Arg_GetInt32(args, 2);
  // Unlike the checked version, a read outside leaves the result as the caller passed it in, with
  // no message and no undefined stored.
  if (g->Inside(x, y)) Ds_ResultCopy(result, g->Cell(x, y), 0xFFFFFFFFu);
}

void CellOpBuiltin(RValue* args, int32_t op) {
  const int32_t id = Arg_GetInt32(args, 0);
  // The id goes along with the grid because CellOp does the bounds check itself and names the id
  // in its message.
  if (DsGrid* g = GridById(id)) g->CellOp(id, op, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &args[3]);
}

RZL_BUILTIN(F_DsGridAdd) {
  CellOpBuiltin(args, kDsGridAdd);
}

RZL_BUILTIN(F_DsGridMultiply) {
  CellOpBuiltin(args, kDsGridMultiply);
}

// Arguments 1 to 4 are the two corners and 5 is the value, the layout shared by set, add and
// multiply.
void RegionBuiltin(RValue* args, int32_t op) {
  if (DsGrid* g = GridArg(args)) {
    g->RegionOp(op, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                &args[5]);
  }
}

RZL_BUILTIN(F_DsGridSetRegion) {
  RegionBuiltin(args, kDsGridSet);
}

RZL_BUILTIN(F_DsGridAddRegion) {
  RegionBuiltin(args, kDsGridAdd);
}

RZL_BUILTIN(F_DsGridMultiplyRegion) {
  RegionBuiltin(args, kDsGridMultiply);
}

void DiskBuiltin(RValue* args, int32_t op) {
  if (DsGrid* g = GridArg(args)) {
    // Centre and radius are read as reals, so a centre such as (2.5, 2.5) keeps its fraction. A
    // disk takes three numbers where a rectangle takes four, which puts the value at argument 4
    // instead of 5.
    g->DiskOp(op, Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3), &args[4]);
  }
}

RZL_BUILTIN(F_DsGridSetDisk) {
  DiskBuiltin(args, kDsGridSet);
}

RZL_BUILTIN(F_DsGridAddDisk) {
  DiskBuiltin(args, kDsGridAdd);
}

RZL_BUILTIN(F_DsGridMultiplyDisk) {
  DiskBuiltin(args, kDsGridMultiply);
}

void GridRegionBuiltin(RValue* args, int32_t op) {
  auto* dst = static_cast<DsGrid*>(DsGridTable.Get(Arg_GetInt32(args, 0)));
  auto* src = static_cast<DsGrid*>(DsGridTable.Get(Arg_GetInt32(args, 1)));
  if (dst == nullptr || src == nullptr) {
    Ds_ReportBadId();
    return;
  }
  // Arguments 2 to 5 are the rectangle and 6 and 7 the position. Both ids may name the same grid,
  // so GridRegionOp can be given its own object as the source.
  dst->GridRegionOp(op, src, Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                    Arg_GetInt32(args, 5), Arg_GetInt32(args, 6), Arg_GetInt32(args, 7));
}

RZL_BUILTIN(F_DsGridSetGridRegion) {
  GridRegionBuiltin(args, kDsGridSet);
}

RZL_BUILTIN(F_DsGridAddGridRegion) {
  GridRegionBuiltin(args, kDsGridAdd);
}

RZL_BUILTIN(F_DsGridMultiplyGridRegion) {
  GridRegionBuiltin(args, kDsGridMultiply);
}

// Rectangle arguments 1 to 4.
#define DS_GRID_RECT(args) Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4)
// Disk arguments 1 to 3.
#define DS_GRID_DISK(args) Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3)

// The macro expands to four separate arguments, so the result pointer follows as the fifth. For an
// id without a grid the result is not written here; the other region and disk queries below behave
// the same way.
RZL_BUILTIN(F_DsGridGetSum) {
  if (DsGrid* g = GridArg(args)) g->GetSum(DS_GRID_RECT(args), &result);
}

RZL_BUILTIN(F_DsGridGetMax) {
  if (DsGrid* g = GridArg(args)) g->GetMax(DS_GRID_RECT(args), &result, kWarnMax);
}

RZL_BUILTIN(F_DsGridGetMin) {
  if (DsGrid* g = GridArg(args)) g->GetMin(DS_GRID_RECT(args), &result, kWarnMin);
}

RZL_BUILTIN(F_DsGridGetMean) {
  if (DsGrid* g = GridArg(args)) g->GetMean(DS_GRID_RECT(args), &result);
}

RZL_BUILTIN(F_DsGridGetDiskSum) {
  if (DsGrid* g = GridArg(args)) g->GetDiskSum(DS_GRID_DISK(args), &result);
}

RZL_BUILTIN(F_DsGridGetDiskMin) {
  if (DsGrid* g = GridArg(args)) g->GetDiskMin(DS_GRID_DISK(args), &result, kWarnDiskMin);
}

RZL_BUILTIN(F_DsGridGetDiskMax) {
  if (DsGrid* g = GridArg(args)) g->GetDiskMax(DS_GRID_DISK(args), &result, kWarnMax);
}

RZL_BUILTIN(F_DsGridGetDiskMean) {
  if (DsGrid* g = GridArg(args)) g->GetDiskMean(DS_GRID_DISK(args), &result);
}

RZL_BUILTIN(F_DsGridValueExists) {
  // The leading number picks what the search returns: 0 for existence, 1 for the column, 2 for the
  // row. The x and y builtins each run a search of their own.
  if (DsGrid* g = GridArg(args)) g->ValueSearch(0, DS_GRID_RECT(args), &args[5], &result);
}

RZL_BUILTIN(F_DsGridValueX) {
  if (DsGrid* g = GridArg(args)) g->ValueSearch(1, DS_GRID_RECT(args), &args[5], &result);
}

RZL_BUILTIN(F_DsGridValueY) {
  if (DsGrid* g = GridArg(args)) g->ValueSearch(2, DS_GRID_RECT(args), &args[5], &result);
}

RZL_BUILTIN(F_DsGridValueDiskExists) {
  if (DsGrid* g = GridArg(args)) g->ValueDiskSearch(0, DS_GRID_DISK(args), &args[4], &result);
}

RZL_BUILTIN(F_DsGridValueDiskX) {
  if (DsGrid* g = GridArg(args)) g->ValueDiskSearch(1, DS_GRID_DISK(args), &args[4], &result);
}

RZL_BUILTIN(F_DsGridValueDiskY) {
  if (DsGrid* g = GridArg(args)) g->ValueDiskSearch(2, DS_GRID_DISK(args), &args[4], &result);
}

#undef DS_GRID_RECT
#undef DS_GRID_DISK

RZL_BUILTIN(F_DsGridShuffle) {
  if (DsGrid* g = GridArg(args)) g->Shuffle();
}

RZL_BUILTIN(F_DsGridWrite) {
  // The text pointer from WriteText goes straight to Ds_ResultTakeText, and nothing here frees it.
  if (DsGrid* g = GridArg(args)) Ds_ResultTakeText(result, g->WriteText());
}

RZL_BUILTIN(F_DsGridRead) {
  const int32_t id = Arg_GetInt32(args, 0);
  const char* text = Arg_GetString(args, 1);
  // The argument count is tested first, so a call with two arguments never touches args[2]. A
  // third argument of 0 or less also selects the non-legacy reading.
  const bool legacy = argc == 3 && Arg_GetInt32(args, 2) > 0;
  if (DsGrid* g = GridById(id)) g->ReadText(text, legacy);
}

RZL_BUILTIN(F_DsGridSort) {
  DsGrid* g = GridArg(args);
  if (g == nullptr) return;
  const int32_t column = Arg_GetInt32(args, 1);
  // Sort takes a direction, not a flag: true becomes 1 for ascending and false becomes -1 for
  // descending.
  g->Sort(column, Arg_GetBool(args, 2) ? 1 : -1);
}

}  // namespace

// Any nonzero flag is stored as 1. The swap is by name and covers just these two builtins, so
// ds_grid_set_pre and ds_grid_set_post keep their bounds messages in either mode.
void Ds_SelectGridAccessors(uint8_t flag) {
  DsDebugChecks = flag != 0 ? 1 : 0;
  BuiltinFunction_Replace("ds_grid_set", flag != 0 ? F_DsGridSet : F_DsGridSetQuiet);
  BuiltinFunction_Replace("ds_grid_get", flag != 0 ? F_DsGridGet : F_DsGridGetQuiet);
}

// The table lists the checked handlers for ds_grid_set and ds_grid_get; the quiet ones are put in
// place by Ds_SelectGridAccessors with flag 0. The first number in a row must fit the arguments
// its handler reads: a region row has 6, for the id, four corners and the value, and a disk row
// has 5.
void DsGrid_RegisterBuiltins() {
  static const BuiltinRow kRows[] = {
      {"ds_grid_create", F_DsGridCreate, 2, 1},
      {"ds_grid_destroy", F_DsGridDestroy, 1, 1},
      {"ds_grid_copy", F_DsGridCopy, 2, 1},
      {"ds_grid_resize", F_DsGridResize, 3, 1},
      {"ds_grid_width", F_DsGridWidth, 1, 1},
      {"ds_grid_height", F_DsGridHeight, 1, 1},
      {"ds_grid_clear", F_DsGridClear, 2, 1},
      {"ds_grid_set", F_DsGridSet, 4, 1},
      {"ds_grid_set_pre", F_DsGridSetPre, 4, 1},
      {"ds_grid_set_post", F_DsGridSetPost, 4, 1},
      {"ds_grid_get", F_DsGridGet, 3, 1},
      {"ds_grid_add", F_DsGridAdd, 4, 1},
      {"ds_grid_multiply", F_DsGridMultiply, 4, 1},
      {"ds_grid_set_region", F_DsGridSetRegion, 6, 1},
      {"ds_grid_add_region", F_DsGridAddRegion, 6, 1},
      {"ds_grid_multiply_region", F_DsGridMultiplyRegion, 6, 1},
      {"ds_grid_set_disk", F_DsGridSetDisk, 5, 1},
      {"ds_grid_add_disk", F_DsGridAddDisk, 5, 1},
      {"ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5, 1},
      {"ds_grid_set_grid_region", F_DsGridSetGridRegion, 8, 1},
      {"ds_grid_add_grid_region", F_DsGridAddGridRegion, 8, 1},
      {"ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8, 1},
      {"ds_grid_get_sum", F_DsGridGetSum, 5, 1},
      {"ds_grid_get_max", F_DsGridGetMax, 5, 1},
      {"ds_grid_get_min", F_DsGridGetMin, 5, 1},
      {"ds_grid_get_mean", F_DsGridGetMean, 5, 1},
      {"ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4, 1},
      {"ds_grid_get_disk_min", F_DsGridGetDiskMin, 4, 1},
      {"ds_grid_get_disk_max", F_DsGridGetDiskMax, 4, 1},
      {"ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4, 1},
      {"ds_grid_value_exists", F_DsGridValueExists, 6, 1},
      {"ds_grid_value_x", F_DsGridValueX, 6, 1},
      {"ds_grid_value_y", F_DsGridValueY, 6, 1},
      {"ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5, 1},
      {"ds_grid_value_disk_x", F_DsGridValueDiskX, 5, 1},
      {"ds_grid_value_disk_y", F_DsGridValueDiskY, 5, 1},
      {"ds_grid_shuffle", F_DsGridShuffle, 1, 1},
      {"ds_grid_write", F_DsGridWrite, 1, 1},
      {"ds_grid_read", F_DsGridRead, 2, 1},
      {"ds_grid_sort", F_DsGridSort, 3, 1},
  };
  Builtin_AddRows(kRows);
}
