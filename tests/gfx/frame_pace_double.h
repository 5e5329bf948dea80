// The frame pacing's clock, sleep and room speed, linked into the graphics tests in place of the
// library's (frame_pace_double.cpp): the real ones until a test turns the fake clock on; its sleeps
// are written down and move it.
#pragma once
#include <cstdint>
#include <vector>

struct FakePaceClock {
  bool on = false;
  int64_t now = 0;
  std::vector<int64_t> sleeps;
  int32_t speed = 60;
};
extern FakePaceClock g_FakePace;
