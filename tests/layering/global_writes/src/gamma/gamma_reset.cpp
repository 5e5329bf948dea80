// A third library puts the table beta fills back to its defaults, and counts down alpha's global.
#include "alpha/alpha_state.h"

void Gamma_Reset() {
  g_AlphaTable = AlphaTable{};
  g_AlphaCount--;
}
