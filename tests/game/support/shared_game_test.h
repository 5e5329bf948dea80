// A test suite whose tests share one started game: starting the runner costs far more than a test.
#pragma once
#include <gtest/gtest.h>

#include "game/support/game_harness.h"

namespace gametest {

class SharedGameTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    harness_ = new GameHarness;
    ASSERT_TRUE(harness_->Start()) << harness_->Error();
  }
  static void TearDownTestSuite() {
    delete harness_;
    harness_ = nullptr;
  }
  static inline GameHarness* harness_ = nullptr;
};

}  // namespace gametest
