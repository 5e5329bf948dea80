// The owner writes its globals in every way the check knows.
#include "alpha/alpha_state.h"

int32_t g_AlphaCount = 0;
AlphaView g_AlphaView{};
int32_t* g_AlphaCursor = nullptr;
AlphaTable g_AlphaTable{};
int32_t AlphaSpelledName = 0;

void Alpha_Reset() {
  g_AlphaCount = 0;
  ++g_AlphaCount;
  g_AlphaView.rect[0].x += 1;
  AlphaView& view = g_AlphaView;
  Alpha_Fill(&view);
  g_AlphaTable = AlphaTable{};
}
