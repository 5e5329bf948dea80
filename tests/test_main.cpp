#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // Death tests re-run the program from the start, which is safe with the helper threads some
  // tests leave behind.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
