#include <cstdio>

int main() {
  std::printf("\n***************************************\n*     Tavi Games Runner v%d.%d(%d)[r%d]    *\n"
              "***************************************\t \n",
              1, 0, 999, 32908);
  return 0;
}
