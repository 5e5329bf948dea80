/*
 * Turns CSV text into a new ds grid and returns the grid's id, or -1 on failure. The text is first
 * cut into lines; the first line sets the width and the number of lines the height. After a size
 * check the grid is created and filled row by row. CountColumns and FillRow must agree on quoting,
 * or the width would not match the cells stored.
 */
#include "data/csv.h"

#include <string>
#include <string_view>
#include <vector>

#include "data/ds_core.h"
#include "data/ds_grid.h"
#include "data/file_builtins.h"
#include "data/file_layer.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

namespace {

// Lines end at CR, LF or CR LF; a last line without a line end counts too.
std::vector<std::string_view> SplitLines(std::string_view text) {
  // The views point into the caller's text, which must stay in place until the rows are filled.
  std::vector<std::string_view> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(text.substr(start, i - start));
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  // A text ending in a line end adds no extra row, while an empty line between others still
  // counts.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// A double quote opens a quoted cell at the start of a cell and closes it before a comma or the end.
bool OpensCell(std::string_view line, size_t i, bool atCellStart) { return line[i] == '"' && atCellStart; }
bool ClosesCell(std::string_view line, size_t i) {
  return line[i] == '"' && (i + 1 == line.size() || line[i + 1] == ',');
}

int32_t CountColumns(std::string_view line) {
  int32_t cells = 1;
  bool quoted = false;
  bool cellStart = true;
  for (size_t i = 0; i < line.size(); ++i) {
    if (!quoted && OpensCell(line, i, cellStart)) {
      quoted = true;
      cellStart = false;
      continue;
    }
    if (quoted && ClosesCell(line, i)) {
      quoted = false;
      continue;
    }
    // Commas inside quotes don't separate: "a,b",c counts 2, and an empty line counts 1.
    if (line[i] == ',' && !quoted) {
      ++cells;
      cellStart = true;
    } else {
      cellStart = false;
    }
  }
  return cells;
}

void StoreCell(DsGrid* grid, int32_t x, int32_t y, const std::string& text) {
  if (x >= grid->Width()) return;  // cells beyond the first line's width are dropped
  RValue v;
  Value_Clear(&v);
  Value_SetString(&v, text.c_str());
  DsGrid_SetCell(grid, x, y, &v);
  Value_Free(&v);
}

void FillRow(DsGrid* grid, int32_t row, std::string_view line) {
  std::string cell;
  int32_t column = 0;
  bool quoted = false;
  bool cellStart = true;
  bool pairOpen = false;  // a lone double quote was dropped; the next one is stored
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (!quoted && OpensCell(line, i, cellStart)) {
      quoted = true;
      cellStart = false;
      continue;
    }
    if (quoted && ClosesCell(line, i)) {
      quoted = false;
      continue;
    }
    cellStart = false;
    if (c == ',' && !quoted) {
      StoreCell(grid, column++, row, cell);
      cell.clear();
      cellStart = true;
    } else if (c == '"') {
      // In a quoted cell "a""b" the first inner quote is dropped and the second stored, giving
      // a"b.
      if (pairOpen) cell += '"';
      pairOpen = !pairOpen;
    } else {
      cell += c;
    }
  }
  // The last cell has no comma after it, so it is stored here; a line ending in a comma gets an
  // empty one.
  StoreCell(grid, column, row, cell);
}

}  // namespace

int32_t Csv_LoadText(const char* text, size_t length) {
  if (text == nullptr) return -1;
  const std::vector<std::string_view> lines = SplitLines(std::string_view(text, length));
  if (lines.empty()) return -1;
  const int32_t width = CountColumns(lines[0]);
  // Kept in 64 bits so that the check sees the true line count before it is narrowed for
  // CreateDsGrid.
  const int64_t height = static_cast<int64_t>(lines.size());
  if (!DsGrid_SizeAllowed(width, height)) {
    OutputConsole.Output("load_csv: the file makes a grid of %d x %lld cells, more than a grid may hold\n", width,
                         static_cast<long long>(height));
    return -1;
  }
  const int32_t id = CreateDsGrid(width, static_cast<int32_t>(height));
  auto* grid = static_cast<DsGrid*>(DsGridTable.Get(id));
  if (grid == nullptr) return -1;
  for (size_t j = 0; j < lines.size(); ++j) FillRow(grid, static_cast<int32_t>(j), lines[j]);
  return id;
}

int32_t Csv_Load(const char* name) {
  int64_t size = 0;
  uint8_t* bytes = LoadSave_ReadFile(name, &size);
  if (bytes == nullptr) return -1;
  const int32_t id = Csv_LoadText(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
  // Released only after Csv_LoadText returns, since its line views point into these bytes.
  MemoryManager::Release(bytes);
  return id;
}
