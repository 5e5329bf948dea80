// The globals of src/alpha, a record of function pointers src/beta fills, and alpha's functions.
#pragma once
#include <cstdint>

struct AlphaView {
  struct { int32_t x, y; } rect[4];
  bool dirty;
};
struct AlphaTable {
  void (*run)(int32_t value);
};

extern int32_t g_AlphaCount;
extern AlphaView g_AlphaView;
extern int32_t* g_AlphaCursor;
extern const int32_t kAlphaLimit;
extern AlphaTable g_AlphaTable;
extern int32_t AlphaSpelledName;

void Alpha_Read(const AlphaView* view);
void Alpha_Fill(AlphaView* view);
