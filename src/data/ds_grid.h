// Grids: fixed-size two-dimensional arrays of values, cell (x, y) at x + y * width, with operations
// over single cells, rectangles, disks and regions of other grids.
#pragma once
#include <cstdint>

#include "runtime/value.h"

// Cell operations.
enum DsGridOp : int32_t {
  kDsGridSet = 1,
  kDsGridAdd = 2,
  kDsGridMultiply = 3,
};

// Sizes a grid read from a text or a file may take: either side, and the cells in all.
constexpr int64_t kDsGridMaxSide = int64_t{1} << 20;
constexpr int64_t kDsGridMaxCells = int64_t{1} << 24;
bool DsGrid_SizeAllowed(int64_t width, int64_t height);

class DsGrid {
 public:
  DsGrid(int32_t width, int32_t height);
  ~DsGrid();
  DsGrid(const DsGrid&) = delete;
  DsGrid& operator=(const DsGrid&) = delete;

  // Releases every cell; new cells are the real 0. A negative dimension is taken as 0.
  void SetSize(int32_t width, int32_t height);
  void Free() { SetSize(0, 0); }
  void Copy(const DsGrid* source);
  // Keeps the cells of the overlap of the old and new sizes.
  void Resize(int32_t width, int32_t height);
  void Clear(const RValue* value);

  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  bool Inside(int64_t x, int64_t y) const { return x >= 0 && x < m_width && y >= 0 && y < m_height; }
  // No checks: the caller keeps (x, y) inside.
  RValue* Cell(int64_t x, int64_t y) { return &m_cells[x + y * m_width]; }

  // Applies the op to one cell; outside the grid prints the out-of-bounds message with the id.
  void CellOp(int32_t id, int32_t op, int32_t x, int32_t y, const RValue* value);
  void RegionOp(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
  void DiskOp(int32_t op, double xm, double ym, double r, const RValue* value);
  void GridRegionOp(int32_t op, DsGrid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t xpos,
                    int32_t ypos);

  void GetSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RValue* result);
  void GetMean(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RValue* result);
  // warning: the text printed when strings and numbers were compared (debug checks on).
  void GetMax(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RValue* result, const char* warning);
  void GetMin(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RValue* result, const char* warning);
  void GetDiskSum(double xm, double ym, double r, RValue* result);
  void GetDiskMean(double xm, double ym, double r, RValue* result);
  void GetDiskMax(double xm, double ym, double r, RValue* result, const char* warning);
  void GetDiskMin(double xm, double ym, double r, RValue* result, const char* warning);

  // what: 0 exists (1 or 0), 1 the column, 2 the row (-1 when absent).
  void ValueSearch(int32_t what, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value, RValue* result);
  void ValueDiskSearch(int32_t what, double xm, double ym, double r, const RValue* value, RValue* result);

  void Shuffle();
  // direction 1 ascending, -1 descending, by the cells of one column; whole rows move.
  void Sort(int32_t column, int32_t direction);

  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);

  using MarkFn = void (*)(const RValue* value, uint32_t* bitset, int32_t bitCount);
  void MarkValues(MarkFn mark, uint32_t* bitset, int32_t bitCount) const;

 private:
  RValue* m_cells = nullptr;
  int32_t m_width = 0;
  int32_t m_height = 0;
};

// Releases the cell's value and stores a copy; no checks.
void DsGrid_SetCell(DsGrid* grid, int32_t x, int32_t y, const RValue* value);
void DsGrid_ApplyOp(int32_t op, RValue* cell, const RValue* value);

// A new grid in the lowest free slot of the grid table; returns its id.
int32_t CreateDsGrid(int32_t width, int32_t height);

// The direct accessors of compiled scripts. Ids and cells are always checked; with debug checks
// on, a bad id is reported and a cell outside the grid is printed. A read outside gives cell
// (0, 0), or an undefined scratch cell for a grid without cells; a bad id gives null.
RValue* DsGridGetCell(int32_t id, int32_t x, int32_t y);
void DsGridSetCell(int32_t id, int32_t x, int32_t y, const RValue* value);
// Puts the checked (flag != 0) or the quiet handlers behind ds_grid_set and ds_grid_get and sets
// DsDebugChecks.
void Ds_SelectGridAccessors(uint8_t flag);

void DsGrid_RegisterBuiltins();
