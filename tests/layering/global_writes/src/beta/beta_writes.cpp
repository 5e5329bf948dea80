// Writes of alpha's globals from another library, and reads that are not writes.
#include "alpha/alpha_state.h"

static void BetaRun(int32_t) {}

void Beta_Writes(int32_t i) {
  g_AlphaCount = 1;
  g_AlphaView.rect[i + 1].x += 3;
  ++g_AlphaCount;
  g_AlphaView
      .dirty = true;
  AlphaView& view = g_AlphaView;
  Alpha_Fill(&g_AlphaView);
  int32_t* counter = &g_AlphaCount;
  AlphaSpelledName <<= 1;
  g_AlphaCursor = nullptr;
  (void)view;
  (void)counter;
}

void Beta_Reads(int32_t i) {
  // g_AlphaCount = 5; in a comment, "g_AlphaCount = 6" in a literal.
  const char* text = "g_AlphaCount = 6";
  int32_t copy = g_AlphaCount;
  if (g_AlphaCount == 2 || g_AlphaView.rect[i].x != 0 || kAlphaLimit <= copy) copy = 0;
  const AlphaView& view = g_AlphaView;
  const int32_t* counter = &g_AlphaCount;
  Alpha_Read(&g_AlphaView);
  *g_AlphaCursor = copy;
  g_AlphaCursor[i] = copy;
  Alpha_Fill(reinterpret_cast<AlphaView*>(&g_AlphaCursor[i]));
  g_AlphaCursor->operator=(copy);
  copy = copy & g_AlphaCount;
  g_AlphaTable.run = BetaRun;
  (void)text;
  (void)view;
  (void)counter;
}
