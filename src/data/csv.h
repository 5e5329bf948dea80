// CSV files read into grids (load_csv).
#pragma once
#include <cstddef>
#include <cstdint>

// Reads the file (save area, else program folder) into a new grid of strings: one row per line, as
// wide as the first line has cells. -1 when the file is missing or holds no line.
int32_t Csv_Load(const char* name);
// The same over a text already in memory.
int32_t Csv_LoadText(const char* text, size_t length);
