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

namespace {

constexpr int32_t kGridHeader = 602;
constexpr int32_t kGridHeaderOlder = 601;

RValue* NewCells(int64_t n) { return Ds_NewValueBlock(n); }

void FreeCells(RValue* cells, int64_t n) {
  if (cells == nullptr) return;
  for (int64_t i = 0; i < n; ++i) Value_Free(&cells[i]);
  Memory_Free(cells);
}

// The cells of a rectangle, corners in any order, cut to the grid.
struct Rect {
  int64_t x0, x1, y0, y1;
};

Rect RectOf(const DsGrid& g, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  Rect r;
  r.x0 = x1 < x2 ? x1 : x2;
  r.x1 = x1 < x2 ? x2 : x1;
  r.y0 = y1 < y2 ? y1 : y2;
  r.y1 = y1 < y2 ? y2 : y1;
  if (r.x0 < 0) r.x0 = 0;
  if (r.y0 < 0) r.y0 = 0;
  if (r.x1 > g.Width() - 1) r.x1 = g.Width() - 1;
  if (r.y1 > g.Height() - 1) r.y1 = g.Height() - 1;
  return r;
}

// The bounding box of a disk cut to the grid; empty for NaN inputs.
Rect DiskBox(const DsGrid& g, double xm, double ym, double r) {
  Rect box{0, -1, 0, -1};
  const double lx = std::floor(xm - r);
  const double hx = std::ceil(xm + r);
  const double ly = std::floor(ym - r);
  const double hy = std::ceil(ym + r);
  if (!(lx <= hx) || !(ly <= hy)) return box;
  const double maxX = g.Width() - 1.0;
  const double maxY = g.Height() - 1.0;
  if (hx < 0 || hy < 0 || lx > maxX || ly > maxY) return box;
  box.x0 = lx < 0 ? 0 : static_cast<int64_t>(lx);
  box.x1 = hx > maxX ? static_cast<int64_t>(maxX) : static_cast<int64_t>(hx);
  box.y0 = ly < 0 ? 0 : static_cast<int64_t>(ly);
  box.y1 = hy > maxY ? static_cast<int64_t>(maxY) : static_cast<int64_t>(hy);
  return box;
}

bool InDisk(int64_t i, int64_t j, double xm, double ym, double r) {
  const double dx = static_cast<double>(i) - xm;
  const double dy = static_cast<double>(j) - ym;
  return r * r >= dx * dx + dy * dy;
}

// The column walk for statistics that only read, taken a strip of columns at a time. While every
// cell of a strip passes `plain` (a real of the kind the statistic reads directly), the strip's
// numbers are first copied along the rows into a column-ordered block that stays in the cache,
// and `fast` (x, y, number) sees them in column order; a strip holding any other cell goes to
// `slow` (x, y, cell), also in column order. The order, and so every result, is the column
// walk's; only the memory traffic follows the rows.
template <typename Plain, typename Fast, typename Slow>
void WalkRectNumbers(DsGrid& g, const Rect& r, Plain plain, Fast fast, Slow slow) {
  if (r.x0 > r.x1 || r.y0 > r.y1) return;
  const int64_t rows = r.y1 - r.y0 + 1;
  // About 256 KB of numbers per strip.
  int64_t strip = 32768 / rows;
  if (strip < 1) strip = 1;
  if (strip > 64) strip = 64;
  std::vector<double> block(static_cast<size_t>(strip * rows));
  for (int64_t x0 = r.x0; x0 <= r.x1; x0 += strip) {
    const int64_t width = std::min<int64_t>(strip, r.x1 - x0 + 1);
    bool numbers = true;
    for (int64_t y = 0; y < rows && numbers; ++y) {
      const RValue* row = g.Cell(x0, r.y0 + y);
      for (int64_t k = 0; k < width; ++k) {
        if (!plain(row[k])) {
          numbers = false;
          break;
        }
        block[static_cast<size_t>(k * rows + y)] = row[k].real;
      }
    }
    for (int64_t k = 0; k < width; ++k) {
      for (int64_t y = 0; y < rows; ++y) {
        if (numbers) {
          fast(x0 + k, r.y0 + y, block[static_cast<size_t>(k * rows + y)]);
        } else {
          slow(x0 + k, r.y0 + y, g.Cell(x0 + k, r.y0 + y));
        }
      }
    }
  }
}

template <typename Visit>
void WalkDisk(DsGrid& g, double xm, double ym, double r, Visit visit) {
  const Rect box = DiskBox(g, xm, ym, r);
  for (int64_t x = box.x0; x <= box.x1; ++x) {
    for (int64_t y = box.y0; y <= box.y1; ++y) {
      if (!InDisk(x, y, xm, ym, r)) continue;
      if (!visit(x, y, g.Cell(x, y))) return;
    }
  }
}

bool IsString(const RValue* v) { return v->Kind() == VALUE_STRING; }

// The best cell of a walk by Value_Compare (sign -1 lowest, 1 highest); the earliest of equals.
// It keeps the best cell's place and a raw copy of it (the walk may hand it copies).
struct BestFinder {
  int32_t sign;
  bool any = false;
  RValue best;
  int64_t bx = 0;
  int64_t by = 0;
  bool mixed = false;

  explicit BestFinder(int32_t s) : sign(s) {}
  bool operator()(int64_t x, int64_t y, RValue* cell) {
    if (!any) {
      any = true;
      best = *cell;
      bx = x;
      by = y;
      return true;
    }
    int32_t c;
    if (((best.kind | cell->kind) & kValueKindMask) == VALUE_REAL) {
      // Two reals, as Value_Compare compares them.
      const double d = best.real - cell->real;
      c = DsPrecision >= std::fabs(d) ? 0 : (d < 0 ? -1 : 1);
    } else {
      if (IsString(&best) != IsString(cell)) mixed = true;
      c = Value_Compare(&best, cell, DsPrecision);
    }
    if ((sign > 0 && c < 0) || (sign < 0 && c > 0)) {
      best = *cell;
      bx = x;
      by = y;
    }
    return true;
  }
  // A real cell (x, y) holding d, without the cell at hand.
  void Number(int64_t x, int64_t y, double d, DsGrid& g) {
    if (!any || (best.kind & kValueKindMask) != VALUE_REAL) {
      (*this)(x, y, g.Cell(x, y));
      return;
    }
    const double diff = best.real - d;
    const int32_t c = DsPrecision >= std::fabs(diff) ? 0 : (diff < 0 ? -1 : 1);
    if ((sign > 0 && c < 0) || (sign < 0 && c > 0)) {
      best = *g.Cell(x, y);
      bx = x;
      by = y;
    }
  }
  void Finish(DsGrid& g, RValue* result, const char* warning) const {
    if (mixed && DsDebugChecks != 0 && warning != nullptr) OutputConsole.Output("%s", warning);
    if (any) Ds_ResultCopy(*result, g.Cell(bx, by), 0xFFFFFFFFu);
  }
};

// The mean of the real cells of a walk; other kinds do not count.
struct RealMean {
  double sum = 0;
  int64_t n = 0;

  bool operator()(int64_t, int64_t, RValue* cell) {
    if (cell->kind == VALUE_REAL) {
      sum += cell->real;
      ++n;
    }
    return true;
  }
  double Value() const { return n > 0 ? sum / static_cast<double>(n) : 0.0; }
};

// The first cell of a walk equal to `value`.
struct ValueFinder {
  const RValue* value;
  bool found = false;
  int64_t x = -1;
  int64_t y = -1;

  explicit ValueFinder(const RValue* v) : value(v) {}
  bool operator()(int64_t cx, int64_t cy, RValue* cell) {
    if (Value_Compare(cell, value, DsPrecision) != 0) return true;
    found = true;
    x = cx;
    y = cy;
    return false;
  }
  // `what`: 0 whether found, 1 the column, 2 the row (-1 when not found).
  void Finish(int32_t what, RValue* result) const {
    if (what == 0) {
      Value_SetReal(result, found ? 1.0 : 0.0);
    } else {
      Value_SetReal(result, static_cast<double>(what == 1 ? x : y));
    }
  }
};

// A plain finite real as the number reader gives it (NaN and infinities read as 0).
inline double PlainNumber(double d) { return std::isfinite(d) ? d : 0.0; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Cells

void DsGrid_SetCell(DsGrid* grid, int32_t x, int32_t y, const RValue* value) {
  Ds_Store(grid->Cell(x, y), value, true);
}

void DsGrid_ApplyOp(int32_t op, RValue* cell, const RValue* value) {
  switch (op) {
    case kDsGridSet:
      Ds_Store(cell, value, true);
      break;
    case kDsGridAdd: {
      const bool cellText = cell->kind == VALUE_STRING;
      const bool valueText = value->kind == VALUE_STRING;
      if (cellText && valueText) {
        const char* a = Value_GetText(cell);
        const char* b = Value_GetText(value);
        char* joined = String_Concat(a != nullptr ? a : "", b != nullptr ? b : "");
        Value_SetString(cell, joined);
        Memory_Free(joined);
      } else if (!cellText && !valueText) {
        if (cell->kind == VALUE_REAL && value->kind == VALUE_REAL) {
          cell->real = PlainNumber(cell->real) + PlainNumber(value->real);
          break;
        }
        const double sum = Arg_GetReal(cell, 0) + Arg_GetReal(value, 0);
        Value_SetReal(cell, sum);
        cell->flags = 0;
      } else {
        Ds_Store(cell, value, true);
      }
      break;
    }
    case kDsGridMultiply: {
      if (cell->kind == VALUE_STRING || value->kind == VALUE_STRING) break;
      if (cell->kind == VALUE_REAL && value->kind == VALUE_REAL) {
        cell->real = PlainNumber(cell->real) * PlainNumber(value->real);
        break;
      }
      const double product = Arg_GetReal(cell, 0) * Arg_GetReal(value, 0);
      Value_SetReal(cell, product);
      cell->flags = 0;
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Shape

DsGrid::DsGrid(int32_t width, int32_t height) { SetSize(width, height); }

DsGrid::~DsGrid() { Free(); }

void DsGrid::SetSize(int32_t width, int32_t height) {
  FreeCells(m_cells, static_cast<int64_t>(m_width) * m_height);
  m_cells = nullptr;
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  m_width = width;
  m_height = height;
  if (width != 0 && height != 0) m_cells = NewCells(static_cast<int64_t>(width) * height);
}

void DsGrid::Copy(const DsGrid* source) {
  if (source == this) return;
  SetSize(source->m_width, source->m_height);
  const int64_t n = static_cast<int64_t>(m_width) * m_height;
  for (int64_t i = 0; i < n; ++i) Value_Copy(&m_cells[i], &source->m_cells[i]);
}

void DsGrid::Resize(int32_t width, int32_t height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  RValue* fresh = nullptr;
  if (width != 0 && height != 0) fresh = NewCells(static_cast<int64_t>(width) * height);
  const int32_t keepW = width < m_width ? width : m_width;
  const int32_t keepH = height < m_height ? height : m_height;
  for (int64_t y = 0; y < keepH; ++y) {
    for (int64_t x = 0; x < keepW; ++x) Ds_Store(&fresh[x + y * width], Cell(x, y), true);
  }
  FreeCells(m_cells, static_cast<int64_t>(m_width) * m_height);
  m_cells = fresh;
  m_width = width;
  m_height = height;
}

void DsGrid::Clear(const RValue* value) {
  RValue held;
  held.v64 = 0;
  Value_Copy(&held, value);  // the value may be one of the cells
  // Each cell ends the same whatever the order, so the walk follows memory.
  const int64_t n = static_cast<int64_t>(m_width) * m_height;
  const uint32_t heldKind = held.kind & kValueKindMask;
  const bool plainHeld = heldKind == VALUE_REAL || heldKind == VALUE_BOOL;
  for (int64_t i = 0; i < n; ++i) {
    RValue& cell = m_cells[i];
    const uint32_t k = cell.kind & kValueKindMask;
    if (plainHeld && k != VALUE_STRING && k != VALUE_ARRAY && k != VALUE_PTR) {
      // Nothing to release and an 8-byte payload: the copy is the value itself.
      cell = held;
    } else {
      Ds_Store(&cell, &held, true);
    }
  }
  Value_Free(&held);
}

// ---------------------------------------------------------------------------------------------
// Operations

void DsGrid::CellOp(int32_t id, int32_t op, int32_t x, int32_t y, const RValue* value) {
  if (!Inside(x, y)) {
    OutputConsole.Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", id, x, y, m_width,
                         m_height);
    return;
  }
  DsGrid_ApplyOp(op, Cell(x, y), value);
}

void DsGrid::RegionOp(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) {
  const Rect r = RectOf(*this, x1, y1, x2, y2);
  RValue held;
  held.v64 = 0;
  Value_Copy(&held, value);
  // Each cell's result depends on that cell alone, so the walk goes along the rows of the block.
  for (int64_t y = r.y0; y <= r.y1; ++y) {
    for (int64_t x = r.x0; x <= r.x1; ++x) DsGrid_ApplyOp(op, Cell(x, y), &held);
  }
  Value_Free(&held);
}

void DsGrid::DiskOp(int32_t op, double xm, double ym, double r, const RValue* value) {
  RValue held;
  held.v64 = 0;
  Value_Copy(&held, value);
  WalkDisk(*this, xm, ym, r, [&](int64_t, int64_t, RValue* cell) {
    DsGrid_ApplyOp(op, cell, &held);
    return true;
  });
  Value_Free(&held);
}

void DsGrid::GridRegionOp(int32_t op, DsGrid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t xpos,
                          int32_t ypos) {
  DsGrid& s = *source;
  const Rect from = RectOf(s, x1, y1, x2, y2);
  int64_t sx0 = from.x0;
  int64_t sx1 = from.x1;
  int64_t sy0 = from.y0;
  int64_t sy1 = from.y1;
  int64_t px = xpos;
  int64_t py = ypos;
  if (px < 0) {
    sx0 -= px;
    px = 0;
  }
  if (py < 0) {
    sy0 -= py;
    py = 0;
  }
  if (sx1 + px - sx0 > m_width - 1) sx1 = m_width - 1 + sx0 - px;
  if (sy1 + py - sy0 > m_height - 1) sy1 = m_height - 1 + sy0 - py;
  if (sx0 > sx1 || sy0 > sy1) return;
  // Walking away from the destination lets a grid copy a region onto itself without smearing.
  const bool xDown = px > sx0;
  const bool yDown = py > sy0;
  for (int64_t cx = 0; cx <= sx1 - sx0; ++cx) {
    const int64_t i = xDown ? sx1 - cx : sx0 + cx;
    for (int64_t cy = 0; cy <= sy1 - sy0; ++cy) {
      const int64_t j = yDown ? sy1 - cy : sy0 + cy;
      const int64_t di = i + px - sx0;
      const int64_t dj = j + py - sy0;
      if (!s.Inside(i, j) || !Inside(di, dj)) continue;
      DsGrid_ApplyOp(op, Cell(di, dj), s.Cell(i, j));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Statistics and searches

void DsGrid::GetSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RValue* result) {
  double sum = 0;
  // Reals read as the number reader reads them (NaN and infinities as 0), without the call.
  WalkRectNumbers(
      *this, RectOf(*this, x1, y1, x2, y2), [](const RValue& c) { return (c.kind & kValueKindMask) == VALUE_REAL; },
      [&](int64_t, int64_t, double d) { sum += PlainNumber(d); },
      [&](int64_t, int64_t, RValue* cell) { sum += Arg_GetReal(cell, 0); });
  Value_SetReal(result, sum);
}

void DsGrid::GetMean(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RValue* result) {
  RealMean mean;
  WalkRectNumbers(
      *this, RectOf(*this, x1, y1, x2, y2), [](const RValue& c) { return c.kind == VALUE_REAL; },
      [&](int64_t, int64_t, double d) {
        mean.sum += d;
        ++mean.n;
      },
      [&](int64_t x, int64_t y, RValue* c) { mean(x, y, c); });
  Value_SetReal(result, mean.Value());
}

void DsGrid::GetMax(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RValue* result, const char* warning) {
  BestFinder best(1);
  WalkRectNumbers(
      *this, RectOf(*this, x1, y1, x2, y2), [](const RValue& c) { return (c.kind & kValueKindMask) == VALUE_REAL; },
      [&](int64_t x, int64_t y, double d) { best.Number(x, y, d, *this); },
      [&](int64_t x, int64_t y, RValue* c) { best(x, y, c); });
  best.Finish(*this, result, warning);
}

void DsGrid::GetMin(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RValue* result, const char* warning) {
  BestFinder best(-1);
  WalkRectNumbers(
      *this, RectOf(*this, x1, y1, x2, y2), [](const RValue& c) { return (c.kind & kValueKindMask) == VALUE_REAL; },
      [&](int64_t x, int64_t y, double d) { best.Number(x, y, d, *this); },
      [&](int64_t x, int64_t y, RValue* c) { best(x, y, c); });
  best.Finish(*this, result, warning);
}

void DsGrid::GetDiskSum(double xm, double ym, double r, RValue* result) {
  double sum = 0;
  WalkDisk(*this, xm, ym, r, [&](int64_t, int64_t, RValue* cell) {
    if (cell->kind == VALUE_REAL) sum += cell->real;
    return true;
  });
  Value_SetReal(result, sum);
}

void DsGrid::GetDiskMean(double xm, double ym, double r, RValue* result) {
  RealMean mean;
  WalkDisk(*this, xm, ym, r, [&](int64_t x, int64_t y, RValue* c) { return mean(x, y, c); });
  Value_SetReal(result, mean.Value());
}

void DsGrid::GetDiskMax(double xm, double ym, double r, RValue* result, const char* warning) {
  BestFinder best(1);
  WalkDisk(*this, xm, ym, r, [&](int64_t x, int64_t y, RValue* c) { return best(x, y, c); });
  best.Finish(*this, result, warning);
}

void DsGrid::GetDiskMin(double xm, double ym, double r, RValue* result, const char* warning) {
  BestFinder best(-1);
  WalkDisk(*this, xm, ym, r, [&](int64_t x, int64_t y, RValue* c) { return best(x, y, c); });
  best.Finish(*this, result, warning);
}

void DsGrid::ValueSearch(int32_t what, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value,
                         RValue* result) {
  ValueFinder find(value);
  // The comparison has no effects, so the walk may go along the rows: the cell the column walk
  // meets first is the match in the lowest column, the topmost there. Each row is searched only
  // left of the best column so far, and the first match in a column comes from its topmost row.
  const Rect r = RectOf(*this, x1, y1, x2, y2);
  int64_t limit = r.x1;  // columns still worth searching: r.x0 .. limit
  const bool realValue = (value->kind & kValueKindMask) == VALUE_REAL;
  const double eps = DsPrecision;
  for (int64_t y = r.y0; y <= r.y1 && limit >= r.x0; ++y) {
    const RValue* row = Cell(0, y);
    for (int64_t x = r.x0; x <= limit; ++x) {
      const RValue* cell = &row[x];
      if (realValue && (cell->kind & kValueKindMask) == VALUE_REAL) {
        // Two reals, as Value_Compare compares them.
        if (!(eps >= std::fabs(cell->real - value->real))) continue;
      } else if (Value_Compare(cell, value, eps) != 0) {
        continue;
      }
      find.found = true;
      find.x = x;
      find.y = y;
      limit = x - 1;
      break;
    }
  }
  find.Finish(what, result);
}

void DsGrid::ValueDiskSearch(int32_t what, double xm, double ym, double r, const RValue* value, RValue* result) {
  ValueFinder find(value);
  WalkDisk(*this, xm, ym, r, [&](int64_t x, int64_t y, RValue* c) { return find(x, y, c); });
  find.Finish(what, result);
}

// ---------------------------------------------------------------------------------------------
// Shuffle and sort

void DsGrid::Shuffle() {
  if (m_width <= 0 || m_height <= 0) return;
  const int64_t rounds = static_cast<int64_t>(m_width) * m_height * 8;
  for (int64_t k = 0; k < rounds; ++k) {
    const int32_t x1 = Ds_RandomMod(m_width);
    const int32_t x2 = Ds_RandomMod(m_width);
    const int32_t y1 = Ds_RandomMod(m_height);
    const int32_t y2 = Ds_RandomMod(m_height);
    if (x1 == x2 && y1 == y2) continue;
    RValue* a = Cell(x1, y1);
    RValue* b = Cell(x2, y2);
    const RValue t = *a;
    *a = *b;
    *b = t;
  }
  Ds_RehomeArrays(m_cells, static_cast<int64_t>(m_width) * m_height);
}

namespace {

struct GridSortContext {
  DsGrid* grid;
  int32_t column;
  int32_t direction;
};

bool GridRowRightFirst(int32_t left, int32_t right, void* context) {
  auto* c = static_cast<GridSortContext*>(context);
  const int32_t cmp = Value_Compare(c->grid->Cell(c->column, left), c->grid->Cell(c->column, right), DsPrecision);
  return cmp * c->direction > 0;
}

}  // namespace

void DsGrid::Sort(int32_t column, int32_t direction) {
  if (column < 0 || column >= m_width || m_height < 2) return;
  std::vector<int32_t> order(static_cast<size_t>(m_height));
  GridSortContext context{this, column, direction};
  Ds_MergeSortOrder(order.data(), m_height, GridRowRightFirst, &context);
  const int64_t n = static_cast<int64_t>(m_width) * m_height;
  std::vector<RValue> moved(static_cast<size_t>(n));
  for (int64_t row = 0; row < m_height; ++row) {
    const RValue* from = Cell(0, order[static_cast<size_t>(row)]);
    std::memcpy(static_cast<void*>(&moved[static_cast<size_t>(row * m_width)]), from,
                static_cast<size_t>(m_width) * sizeof(RValue));
  }
  std::memcpy(static_cast<void*>(m_cells), moved.data(), static_cast<size_t>(n) * sizeof(RValue));
  Ds_RehomeArrays(m_cells, n);
}

// ---------------------------------------------------------------------------------------------
// Text form

bool DsGrid_SizeAllowed(int64_t width, int64_t height) {
  if (width < 0 || height < 0 || width > kDsGridMaxSide || height > kDsGridMaxSide) return false;
  return width * height <= kDsGridMaxCells;
}

char* DsGrid::WriteText() const {
  ByteStream s;
  s.WriteInt(kGridHeader);
  s.WriteInt(m_width);
  s.WriteInt(m_height);
  for (int64_t x = 0; x < m_width; ++x) {
    for (int64_t y = 0; y < m_height; ++y) WriteValue(&s, &m_cells[x + y * m_width]);
  }
  return s.ToHex();
}

bool DsGrid::ReadText(const char* text, bool legacy) {
  if (text == nullptr) return false;
  ByteStream s;
  s.FromHex(text);
  const int32_t header = s.ReadInt();
  if (header != kGridHeader && header != kGridHeaderOlder) return false;
  DsReader r;
  r.stream = &s;
  r.mode = Ds_ReadModeFor(header, kGridHeader, legacy);
  const int32_t width = s.ReadInt();
  const int32_t height = s.ReadInt();
  if (!DsGrid_SizeAllowed(width, height)) return false;
  const int64_t n = static_cast<int64_t>(width) * height;
  // Each cell takes at least its kind word; a text cut short reads zeros for the rest.
  if (!Ds_AcceptCount(&r, n, 4)) return false;
  RValue* cells = NewCells(n);
  for (int64_t x = 0; x < width && !r.failed; ++x) {
    for (int64_t y = 0; y < height && !r.failed; ++y) ReadValue(&cells[x + y * width], &r);
  }
  if (r.failed) {
    FreeCells(cells, n);
    return false;
  }
  FreeCells(m_cells, static_cast<int64_t>(m_width) * m_height);
  m_cells = cells;
  m_width = width;
  m_height = height;
  return true;
}

void DsGrid::MarkValues(MarkFn mark, uint32_t* bitmap, int32_t count) const {
  for (int64_t y = 0; y < m_height; ++y) {
    for (int64_t x = 0; x < m_width; ++x) mark(&m_cells[x + y * m_width], bitmap, count);
  }
}

// ---------------------------------------------------------------------------------------------
// Table and direct accessors

int32_t CreateDsGrid(int32_t width, int32_t height) {
  const int32_t id = DsGridTable.TakeSlot();
  DsGridTable.slots[id] = new DsGrid(width, height);
  return id;
}

namespace {

// The target of reads outside a grid without cells.
RValue g_scratchCell;

RValue* ScratchCell() {
  Value_Free(&g_scratchCell);
  Value_Clear(&g_scratchCell);
  return &g_scratchCell;
}

RValue* ReadCell(DsGrid* g, int32_t id, int32_t x, int32_t y, bool report) {
  if (g->Inside(x, y)) return g->Cell(x, y);
  if (report) {
    OutputConsole.Output("Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n", id, x, y, g->Width(),
                         g->Height());
  }
  return g->Inside(0, 0) ? g->Cell(0, 0) : ScratchCell();
}

}  // namespace

RValue* DsGridGetCell(int32_t id, int32_t x, int32_t y) {
  const bool checks = DsDebugChecks != 0;
  auto* g = static_cast<DsGrid*>(checks ? DsGridTable.Find(id) : DsGridTable.Get(id));
  if (g == nullptr) return nullptr;
  return ReadCell(g, id, x, y, checks);
}

void DsGridSetCell(int32_t id, int32_t x, int32_t y, const RValue* value) {
  const bool checks = DsDebugChecks != 0;
  auto* g = static_cast<DsGrid*>(checks ? DsGridTable.Find(id) : DsGridTable.Get(id));
  if (g == nullptr) return;
  if (!g->Inside(x, y)) {
    if (checks) {
      OutputConsole.Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", id, x, y, g->Width(),
                           g->Height());
    }
    return;
  }
  Ds_Store(g->Cell(x, y), value, true);
}
